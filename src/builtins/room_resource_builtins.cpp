// Room resource built-ins over the room table, the run-time room copies, the layer
// records and the camera manager.
#include "builtins/room_resource_builtins.h"

#include <cmath>
#include <cstring>

#include "builtins/methods.h"
#include "core/layer_elements.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/camera_manager.h"
#include "layers/tilemap.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "script/builtin_args.h"
#include "script/code_entry.h"
#include "script/code_error.h"

namespace {

// Asset reference types room_get_info writes that no other built-in here names.
constexpr int32_t kRoomRefFont = 0x01000006;
// The low byte of these reference types is the eAssetType value: 8 is a shader, 9 a sequence, 0x0B
// (11) a particle system and 0x0D (13) a tile set. They must change together with that enum.
constexpr int32_t kRefShader = 0x01000008;
constexpr int32_t kRefSequence = 0x01000009;
constexpr int32_t kRefParticleSystem = 0x0100000B;
constexpr int32_t kRefTileset = 0x0100000D;
// Has to equal the boundary that ResourceGetName uses for scripts, or the code ids reported here
// would be read as built-in functions.
constexpr int32_t kRoomScriptBase = 100000;

// Room_Number() is asked on each call, so the limit follows rooms added while the program runs.
// Callers still test what Room_Data gives for the index.
int32_t StrictRoom(RValue* a, int i) { return QFGetRef(a, i, REF_ROOM, Room_Number(), nullptr, false, false); }

// The view of a stored room; null for an index outside 0..7.
CViewTW* ViewOf(CRoom* room, int32_t view)
{
    // Accepting a null room lets callers pass Room_Data's result straight in and test just the
    // view.
    if (room == nullptr || view < 0 || view >= MAX_VIEWS) return nullptr;
    return &room->m_Views[view];
}

// ---------------------------------------------------------------- room_get_info

// A fresh plain struct in value.
QFObjectBase* NewStruct(RValue& value, CInstance* self, CInstance* other)
{
    // The old content of value is overwritten here, so a caller whose value still holds something
    // must free it first, as F_RoomGetInfo does with result. The returned pointer is the object
    // inside value and is meant for filling it in before value is handed on.
    SetUndefined(&value);
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, self, other, 0, nullptr);
    return value.pObj;
}

// Hands a built value to the struct's member and lets the local go.
void Put(QFObjectBase* owner, const char* key, RValue& value)
{
    // Add comes before the release: the member has to hold the value by the time the local lets go
    // of it. The caller must not use the local's content afterwards.
    owner->Add(key, value, 0);
    FREE_RValue(&value);
}

// Needs no release step, unlike Put, because a reference is just a type and an index packed into
// the value.
void PutRef(QFObjectBase* owner, const char* key, int32_t type, int32_t index)
{
    RValue ref = MakeRef(type, index);
    owner->Add(key, ref, 0);
}

// Writes at the current length, which grows the array by one: with three items present the new one
// goes to index 3. The array must already have been made with MakeArrayValue, since its pArray is
// read here, and item is released once stored.
void Append(RValue& array, RValue& item, QFObjectBase* owner)
{
    SET_RValue_Array(&array, &item, owner, array.pArray->length);
    FREE_RValue(&item);
}

// A code entry's id for scripts: its code index + 100000, -1 for none.
int32_t CodeId(const CCode* code) { return code != nullptr ? code->i_CodeIndex + kRoomScriptBase : -1; }

// Reads a code entry number from a raw instance record. The bytes are copied out because nothing
// promises that the address is aligned for an int32_t. A negative entry means no code, and an
// entry that Code_GetEntry can't resolve to an object also ends as -1 through CodeId. A code
// object with i_CodeIndex 12 is reported as 100012.
int32_t StoredCodeId(const uint8_t* record, size_t at)
{
    int32_t entry;
    std::memcpy(&entry, record + at, 4);
    return entry < 0 ? -1 : CodeId(Code_GetEntry(entry));
}

// The three tests run in this order so that m_kind is read only from a real object, and
// MethodGetIndex sees nothing but method values. A layer without a script thus reports -1.
int32_t MethodOrNone(const RValue& value)
{
    const bool method = value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    return method ? MethodGetIndex(value) : -1;
}

// Builds one view's struct and appends it to views. The item is filled completely before Append,
// which releases the local value.
void AddView(RValue& views, const CViewTW& v, QFObjectBase* owner, CInstance* self, CInstance* other)
{
    RValue item;
    QFObjectBase* s = NewStruct(item, self, other);
    s->Add("visible", v.m_visible, 0);
    s->Add("xview", double(v.m_viewX), 0);
    s->Add("yview", double(v.m_viewY), 0);
    s->Add("wview", double(v.m_viewW), 0);
    s->Add("hview", double(v.m_viewH), 0);
    s->Add("xport", v.m_portX, 0);
    s->Add("yport", v.m_portY, 0);
    s->Add("wport", v.m_portW, 0);
    s->Add("hport", v.m_portH, 0);
    s->Add("hborder", v.m_hborder, 0);
    s->Add("vborder", v.m_vborder, 0);
    s->Add("hspeed", v.m_hspeed, 0);
    s->Add("vspeed", v.m_vspeed, 0);
    // A packed reference: objects up to 99999, instances above.
    const int64_t type = v.m_object <= 99999 ? REF_OBJECT : REF_INSTANCE;
    // The type fills the upper 32 bits and the object number the lower. The cast to uint32_t stops
    // sign extension: an m_object of -1 becomes 0xFFFFFFFF in the lower half, where a plain
    // widening would set the upper bits too and wipe out the type.
    s->Add("object", static_cast<long long>(type << 32 | int64_t(uint32_t(v.m_object))), 0);
    s->Add("cameraID", v.m_cameraId, 0);
    Append(views, item, owner);
}

// Nests four levels: the effect struct holds an array of parameters, each parameter is a struct,
// and that struct holds an array of values. The inner containers are finished first and then
// handed to their parent with Put or Append, which release the local, so nothing may be added to a
// container after that call.
void AddEffectInfo(QFObjectBase* layer, const CLayerEffectInfo& info, CInstance* self, CInstance* other)
{
    RValue value;
    QFObjectBase* s = NewStruct(value, self, other);
    s->Add("name", info.m_pEffectName != nullptr ? info.m_pEffectName : "", 0);
    s->Add("singleLayerOnly", info.m_bAffectsSingleLayerOnly, 0);
    RValue params;
    SetUndefined(&params);
    // Each array is made with the struct it will belong to as its owner, the same one passed to
    // Append later.
    MakeArrayValue(&params, s);
    for (int32_t p = 0; p < info.m_numParams; ++p) {
        const CLayerEffectParam& param = info.m_pParams[p];
        RValue item;
        QFObjectBase* ps = NewStruct(item, self, other);
        ps->Add("name", param.m_pName != nullptr ? param.m_pName : "", 0);
        RValue values;
        SetUndefined(&values);
        MakeArrayValue(&values, ps);
        // The null test sits in the loop condition, so a parameter without stored values still
        // gets its array, with no elements.
        for (int32_t k = 0; k < param.m_count && param.m_pValues != nullptr; ++k) {
            RValue one;
            // m_type decides how the untyped value block is read, and with it the step from one
            // value to the next: 1 is floats, 2 is 32-bit integers, 3 is single bytes used as
            // flags, and 4 is string pointers. Reading with the wrong case would misplace the
            // values after the first.
            switch (param.m_type) {
            case 1: SetReal(&one, double(static_cast<const float*>(param.m_pValues)[k])); break;
            case 2:
                // v64 is cleared before v32 is set, so no leftover bits stay in the half that the
                // 32-bit value doesn't cover.
                one.v64 = 0;
                one.v32 = static_cast<const int32_t*>(param.m_pValues)[k];
                one.flags = 0;
                one.kind = VALUE_INT32;
                break;
            case 3:
                SetReal(&one, static_cast<const uint8_t*>(param.m_pValues)[k] != 0 ? 1.0 : 0.0);
                // SetReal has stored 1.0 or 0.0 and marked the value as a real; only the kind is
                // changed, so the boolean keeps its number in floating-point form.
                one.kind = VALUE_BOOL;
                break;
            case 4: {
                const char* text = static_cast<char* const*>(param.m_pValues)[k];
                SetUndefined(&one);
                QFSetString(&one, text != nullptr ? text : "");
                break;
            }
            // An unknown type yields one zero per value, which keeps the array as long as m_count
            // says.
            default: SetReal(&one, 0.0); break;
            }
            Append(values, one, ps);
        }
        Put(ps, "values", values);
        Append(params, item, s);
    }
    Put(s, "effectParams", params);
    Put(layer, "effectInfo", value);
}

// Writes the map as one flat array in the order of the cell block, width times height entries
// long. A map with a zero dimension gives an empty array, and a map whose cells can't be had gives
// zeros, so a script can still rely on the length.
void AddTiles(QFObjectBase* s, CLayerTilemapElement* tm)
{
    const int64_t count = int64_t(tm->m_mapWidth) * int64_t(tm->m_mapHeight);
    RValue tiles;
    SetUndefined(&tiles);
    MakeArrayValue(&tiles, s);
    const uint32_t* cells = count > 0 ? TilemapElementCells(tm) : nullptr;
    if (count > 0) {
        // Sized by its last element first.
        for (int64_t i = count - 1; i >= 0; --i) {
            // Cells are unsigned 32-bit numbers and are widened to a 64-bit integer, so one with
            // its top bit set stays positive: 0x80000001 becomes 2147483649 and not a negative
            // number.
            RValue cell;
            cell.v64 = cells != nullptr ? int64_t(cells[i]) : 0;
            cell.flags = 0;
            cell.kind = VALUE_INT64;
            SET_RValue_Array(&tiles, &cell, s, int(i));
        }
    }
    Put(s, "tiles", tiles);
}

// Writes the members shared by the element kinds, then those that belong to the kind. Each cast in
// the switch relies on Kind() matching the object's real class, so a new kind needs a case with
// its own cast. A kind without a case still appears in the list, with its id and type.
void AddElement(RValue& elements, CLayerElementBase* e, bool withTiles, QFObjectBase* owner, CInstance* self,
                CInstance* other)
{
    RValue item;
    QFObjectBase* s = NewStruct(item, self, other);
    // An element without a name gets no "name" member, whereas AddLayer always writes one.
    if (e->m_pName != nullptr) s->Add("name", e->m_pName, 0);
    s->Add("id", e->m_id, 0);
    s->Add("type", e->Kind(), 0);
    switch (e->Kind()) {
    case eLayerElementType_Background: {
        // Stands in when the element has no background record, so the struct has the same members
        // either way, filled with a default-built record's values. It must live as long as b,
        // which may point to it.
        const CBackTW2 empty;
        const CBackTW2* b = static_cast<CLayerBackgroundElement*>(e)->m_pBackground;
        if (b == nullptr) b = &empty;
        s->Add("visible", b->visible, 0);
        PutRef(s, "sprite_index", REF_SPRITE, b->index);
        s->Add("htiled", b->htiled, 0);
        s->Add("vtiled", b->vtiled, 0);
        s->Add("xscale", double(b->xscale), 0);
        s->Add("yscale", double(b->yscale), 0);
        s->Add("stretch", b->stretch, 0);
        s->Add("blendColour", int(b->blend), 0);
        s->Add("blendAlpha", double(b->alpha), 0);
        s->Add("image_index", double(b->imageIndex), 0);
        s->Add("image_speed", double(b->imageSpeed), 0);
        s->Add("speed_type", b->speedType, 0);
        break;
    }
    case eLayerElementType_Instance:
        // Only the instance's id is reported, as a reference; its position and settings are in the
        // "instances" list when they were stored with the room.
        PutRef(s, "inst_id", REF_INSTANCE, static_cast<CLayerInstanceElement*>(e)->m_instanceID);
        break;
    case eLayerElementType_Sprite: {
        const auto* sp = static_cast<CLayerSpriteElement*>(e);
        PutRef(s, "sprite_index", REF_SPRITE, sp->m_spriteIndex);
        s->Add("image_index", double(sp->m_imageIndex), 0);
        s->Add("image_speed", double(sp->m_imageSpeed), 0);
        s->Add("speed_type", sp->m_playbackspeedtype, 0);
        s->Add("image_xscale", double(sp->m_imageScaleX), 0);
        s->Add("image_yscale", double(sp->m_imageScaleY), 0);
        s->Add("image_angle", double(sp->m_imageAngle), 0);
        s->Add("image_blend", int(sp->m_imageBlend), 0);
        s->Add("image_alpha", double(sp->m_imageAlpha), 0);
        s->Add("x", double(sp->m_x), 0);
        s->Add("y", double(sp->m_y), 0);
        break;
    }
    case eLayerElementType_Tilemap: {
        auto* tm = static_cast<CLayerTilemapElement*>(e);
        s->Add("x", double(tm->m_x), 0);
        s->Add("y", double(tm->m_y), 0);
        s->Add("width", tm->m_mapWidth, 0);
        s->Add("height", tm->m_mapHeight, 0);
        s->Add("data_mask", int(tm->m_tiledataMask), 0);
        PutRef(s, "tileset_index", kRefTileset, tm->m_backgroundIndex);
        // The tile data can be far larger than the rest of the info, with one array entry per
        // cell, so the caller can leave it out. The member is then missing, not empty.
        if (withTiles) AddTiles(s, tm);
        break;
    }
    case eLayerElementType_ParticleSystem: {
        const auto* p = static_cast<CLayerParticleElement*>(e);
        s->Add("x", double(p->m_x), 0);
        s->Add("y", double(p->m_y), 0);
        PutRef(s, "ps", kRefParticleSystem, p->m_psIndex);
        s->Add("xscale", double(p->m_imageScaleX), 0);
        s->Add("yscale", double(p->m_imageScaleY), 0);
        s->Add("angle", double(p->m_imageAngle), 0);
        s->Add("blend", int(p->m_imageBlend), 0);
        s->Add("alpha", double(p->m_imageAlpha), 0);
        break;
    }
    case eLayerElementType_Tile: {
        const auto* t = static_cast<CLayerTileElement*>(e);
        s->Add("visible", t->m_visible, 0);
        PutRef(s, "sprite_index", REF_SPRITE, t->m_index);
        s->Add("x", double(t->m_x), 0);
        s->Add("y", double(t->m_y), 0);
        s->Add("width", t->m_w, 0);
        s->Add("height", t->m_h, 0);
        s->Add("image_xscale", double(t->m_xscale), 0);
        s->Add("image_yscale", double(t->m_yscale), 0);
        // Written as a fixed zero, so tiles offer the same image members as sprites.
        s->Add("image_angle", 0.0, 0);
        s->Add("image_blend", int(t->m_blend), 0);
        // Cut to a whole number: an alpha of 0.75 is reported as 0 and 1.0 as 1. Sprite elements
        // report theirs with the fraction.
        s->Add("image_alpha", int(std::trunc(t->m_alpha)), 0);
        s->Add("xo", t->m_xo, 0);
        s->Add("yo", t->m_yo, 0);
        break;
    }
    case eLayerElementType_Sequence: {
        const auto* q = static_cast<CLayerSequenceElement*>(e);
        PutRef(s, "seq_id", kRefSequence, q->m_sequenceIndex);
        s->Add("image_speed", double(q->m_sequenceSpeed), 0);
        s->Add("speedType", q->m_playbackspeedtype, 0);
        s->Add("image_xscale", double(q->m_imageScaleX), 0);
        s->Add("image_yscale", double(q->m_imageScaleY), 0);
        s->Add("image_angle", double(q->m_imageAngle), 0);
        s->Add("image_blend", int(q->m_imageBlend), 0);
        s->Add("image_alpha", int(std::trunc(q->m_imageAlpha)), 0);
        // Position and head position are cut toward zero for sequences, so 12.9 gives 12 and -12.9
        // gives -12. The scales, angle and speed above keep their fractions.
        s->Add("x", int(std::trunc(q->m_x)), 0);
        s->Add("y", int(std::trunc(q->m_y)), 0);
        s->Add("head_position", int(std::trunc(q->m_headPosition)), 0);
        break;
    }
    case eLayerElementType_Text: {
        const auto* t = static_cast<CLayerTextElement*>(e);
        s->Add("x", double(t->m_x), 0);
        s->Add("y", double(t->m_y), 0);
        PutRef(s, "font_index", kRoomRefFont, t->m_fontIndex);
        s->Add("xscale", double(t->m_xscale), 0);
        s->Add("yscale", double(t->m_yscale), 0);
        s->Add("angle", double(t->m_angle), 0);
        s->Add("blend", int(t->m_blend), 0);
        s->Add("alpha", double(t->m_alpha), 0);
        s->Add("xorigin", double(t->m_xorigin), 0);
        s->Add("yorigin", double(t->m_yorigin), 0);
        s->Add("origin", t->m_origin, 0);
        s->Add("text", t->m_pText != nullptr ? t->m_pText : "", 0);
        s->Add("h_align", int(t->m_halign), 0);
        s->Add("v_align", int(t->m_valign), 0);
        s->Add("char_spacing", double(t->m_charSpacing), 0);
        s->Add("line_spacing", double(t->m_lineSpacing), 0);
        s->Add("frame_width", double(t->m_frameW), 0);
        s->Add("frame_height", double(t->m_frameH), 0);
        s->Add("wrap", t->m_wrap, 0);
        s->Add("wrap_mode", t->m_wrapMode, 0);
        break;
    }
    default: break;
    }
    Append(elements, item, owner);
}

// Builds one layer's struct and, if wanted, its elements. withTiles is merely passed on to
// AddElement and has no effect when withElements is false.
void AddLayer(RValue& layers, CLayer* layer, bool withElements, bool withTiles, QFObjectBase* owner, CInstance* self,
              CInstance* other)
{
    RValue item;
    QFObjectBase* s = NewStruct(item, self, other);
    s->Add("id", layer->m_id, 0);
    s->Add("name", layer->m_pName != nullptr ? layer->m_pName : "", 0);
    s->Add("depth", layer->m_depth, 0);
    s->Add("xoffset", double(layer->m_xoffset), 0);
    s->Add("yoffset", double(layer->m_yoffset), 0);
    s->Add("hspeed", double(layer->m_hspeed), 0);
    s->Add("vspeed", double(layer->m_vspeed), 0);
    s->Add("visible", layer->m_visible, 0);
    s->Add("beginScript", MethodOrNone(layer->m_beginScript), 0);
    s->Add("endScript", MethodOrNone(layer->m_endScript), 0);
    s->Add("effect", MethodOrNone(layer->m_effect), 0);
    s->Add("effectEnabled", layer->m_effectEnabled, 0);
    s->Add("effectToBeEnabled", layer->m_effectToBeEnabled, 0);
    PutRef(s, "shaderID", kRefShader, layer->m_shaderId);
    // "effectInfo" exists only on layers that carry initial effect data, so a script has to test
    // for the member before reading it.
    if (layer->m_pInitialEffectInfo != nullptr) AddEffectInfo(s, *layer->m_pInitialEffectInfo, self, other);
    if (withElements) {
        RValue elements;
        SetUndefined(&elements);
        MakeArrayValue(&elements, s);
        // Follows the layer's linked list from its first element, so the array keeps the list's
        // order.
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            AddElement(elements, e, withTiles, s, self, other);
        Put(s, "elements", elements);
    }
    Append(layers, item, owner);
}

// Decodes one stored instance from its raw record. The fields are 4 bytes each: x, y, object and
// id from 0 to 15, creation code at 16, the two scales at 20 and 24, speed, image index, colour
// and angle from 28 to 43, and the pre-creation code at 44. The record must therefore hold at
// least 48 bytes, and whatever writes these records has to keep the same offsets.
void AddStoredInstance(RValue& instances, const uint8_t* r, QFObjectBase* owner, CInstance* self, CInstance* other)
{
    int32_t x, y, object, id, index, colour;
    float scaleX, scaleY, speed, angle;
    // memcpy reads integers and floats from the byte buffer without breaking the alignment or
    // aliasing rules that a pointer cast would.
    std::memcpy(&x, r, 4);
    std::memcpy(&y, r + 4, 4);
    std::memcpy(&object, r + 8, 4);
    std::memcpy(&id, r + 12, 4);
    std::memcpy(&scaleX, r + 20, 4);
    std::memcpy(&scaleY, r + 24, 4);
    std::memcpy(&speed, r + 28, 4);
    std::memcpy(&index, r + 32, 4);
    std::memcpy(&colour, r + 36, 4);
    std::memcpy(&angle, r + 40, 4);
    RValue item;
    QFObjectBase* s = NewStruct(item, self, other);
    s->Add("x", x, 0);
    s->Add("y", y, 0);
    // Holds the object's name as text, not its number, in spite of the member's name.
    s->Add("object_index", Object_Name(object), 0);
    s->Add("creation_code", StoredCodeId(r, 16), 0);
    s->Add("pre_creation_code", StoredCodeId(r, 44), 0);
    s->Add("xscale", double(scaleX), 0);
    s->Add("yscale", double(scaleY), 0);
    s->Add("image_speed", double(speed), 0);
    s->Add("image_index", index, 0);
    s->Add("colour", colour, 0);
    s->Add("angle", double(angle), 0);
    PutRef(s, "id", REF_INSTANCE, id);
    Append(instances, item, owner);
}

// An optional flag: absent or undefined takes the default.
bool FlagArg(int argc, RValue* args, int i, bool byDefault)
{
    // The argc test comes first, as args has no entry at i when the script passed fewer arguments.
    // Passing undefined lets a script skip one flag and still set a later one.
    if (i >= argc || args[i].Kind() == VALUE_UNDEFINED || args[i].Kind() == VALUE_UNSET) return byDefault;
    return QFGetBool(args, i);
}

}  // namespace

// ---------------------------------------------------------------- rooms

void F_RoomExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Room_Exists(QFGetRef(a.get(), 0, REF_ROOM, Room_Number(), nullptr, true, true)) ? 1.0 : 0.0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The name is fetched before result is released, so the argument has been read by the time
    // result changes.
    const char* name = Room_Name(QFGetRef(a.get(), 0, REF_ROOM, 0, nullptr, true, false));
    FREE_RValue(&result);
    QFSetString(&result, name);
}

void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CRoom* room = Room_Data(StrictRoom(a.get(), 0));
    // The value is converted before the room is tested, so the argument is checked in the same way
    // whether or not the room exists. The other room setters here follow this order; for a missing
    // room they do nothing.
    const int32_t width = QFGetInt32(a.get(), 1);
    if (room != nullptr) room->m_width = width;
}

void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CRoom* room = Room_Data(StrictRoom(a.get(), 0));
    const int32_t height = QFGetInt32(a.get(), 1);
    if (room != nullptr) room->m_height = height;
}

void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CRoom* room = Room_Data(StrictRoom(a.get(), 0));
    const bool persistent = QFGetBool(a.get(), 1);
    if (room != nullptr) room->m_persistent = persistent;
}

// Changes the stored room's view, reached through Room_Data. All seven arguments are read before
// the view test, and then the five fields are set together, so a bad view index leaves nothing
// half changed.
void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    CRoom* room = Room_Data(StrictRoom(a.get(), 0));
    CViewTW* view = ViewOf(room, QFGetInt32(a.get(), 1));
    const bool visible = QFGetBool(a.get(), 2);
    const int32_t x = QFGetInt32(a.get(), 3), y = QFGetInt32(a.get(), 4);
    const int32_t w = QFGetInt32(a.get(), 5), h = QFGetInt32(a.get(), 6);
    if (view == nullptr) return;
    view->m_visible = visible;
    view->m_portX = x;
    view->m_portY = y;
    view->m_portW = w;
    view->m_portH = h;
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CRoom* room = Room_Data(StrictRoom(a.get(), 0));
    const CViewTW* view = ViewOf(room, QFGetInt32(a.get(), 1));
    // The zeros are what a script gets for a missing room or view. It always receives five numbers
    // in the order visible, x, y, width, height, so a zero width is the sign to look for.
    double values[5] = {0, 0, 0, 0, 0};
    if (view != nullptr) {
        values[0] = view->m_visible ? 1.0 : 0.0;
        values[1] = view->m_portX;
        values[2] = view->m_portY;
        values[3] = view->m_portW;
        values[4] = view->m_portH;
    }
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    for (int i = 0; i < 5; ++i) {
        RValue v;
        SetReal(&v, values[i]);
        // The values are plain reals, which own no storage, so v needs no release after being
        // stored.
        SET_RValue_Array(&result, &v, nullptr, i);
    }
}

void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CRoom* room = Room_Data(StrictRoom(a.get(), 0));
    const bool enabled = QFGetBool(a.get(), 1);
    if (room != nullptr) room->m_enableViews = enabled;
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const CViewTW* view = ViewOf(Room_Data(StrictRoom(a.get(), 0)), QFGetInt32(a.get(), 1));
    // -1 stands both for a missing view and for a view whose camera id is -1, which
    // F_RoomDuplicate treats as no camera.
    SetResultReal(result, view != nullptr ? double(view->m_cameraId) : -1.0);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    CViewTW* view = ViewOf(Room_Data(StrictRoom(a.get(), 0)), QFGetInt32(a.get(), 1));
    const int32_t camera = QFGetInt32(a.get(), 2);
    // The id is stored as given; this code doesn't ask the camera manager whether such a camera
    // exists.
    if (view != nullptr) view->m_cameraId = camera;
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetRefResult(result, REF_ROOM, Room_Add()); }

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t source = StrictRoom(a.get(), 0);
    // Tested up front so that Room_Duplicate is only called with a room that exists; the script
    // gets a room reference with index -1 otherwise.
    if (Room_Data(source) == nullptr) {
        SetRefResult(result, REF_ROOM, -1);
        return;
    }
    // The copy is looked up by its index afterwards to reach its views. Views with camera id -1
    // are skipped, and so is the whole step when there is no camera manager.
    const int32_t copy = Room_Duplicate(source);
    // The copy's cameras outlive the room that is running now.
    if (CRoom* room = Room_Data(copy); room != nullptr && g_CM != nullptr)
        for (const CViewTW& view : room->m_Views)
            if (CCamera* camera = view.m_cameraId != -1 ? g_CM->GetCamera(view.m_cameraId) : nullptr)
                camera->m_roomClone = false;
    SetRefResult(result, REF_ROOM, copy);
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t dest = StrictRoom(a.get(), 0);
    // The destination is the first argument and the source the second, and Room_Assign takes them
    // in that order. Swapping them would overwrite the wrong room.
    const int32_t source = StrictRoom(a.get(), 1);
    if (!Room_Assign(dest, source)) QFError("Error assigning a room.");
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    CRoom* room = Room_Data(StrictRoom(a.get(), 0));
    const float x = QFGetFloat(a.get(), 1), y = QFGetFloat(a.get(), 2);
    const int32_t object = QFGetInt32(a.get(), 3);
    // With no such room nothing is added, and the script gets an instance reference with index -1.
    SetRefResult(result, REF_INSTANCE, room != nullptr ? room->AddInstanceToStorage(x, y, object) : -1);
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (CRoom* room = Room_Data(StrictRoom(a.get(), 0)); room != nullptr) room->ClearStorageInstances();
}

// Picks the room to describe, writes its plain members, then adds the views, layers and instances
// that the flags ask for. Each list is built in a local array and handed over when complete. A
// list that is switched off has no member at all.
void F_RoomGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t index = StrictRoom(a.get(), 0);
    // The flags are read from args with the real argc, because a pads only the first argument.
    // Flags 1 to 5 default to true and flag 6 to false, so passing just a room gives everything
    // from the stored room, and a second argument of false drops the views alone.
    const bool views = FlagArg(argc, args, 1, true), instances = FlagArg(argc, args, 2, true);
    const bool layers = FlagArg(argc, args, 3, true), elements = FlagArg(argc, args, 4, true);
    const bool tiles = FlagArg(argc, args, 5, true), live = FlagArg(argc, args, 6, false);
    CRoom* room = nullptr;
    // Live data is looked for in the running room first, then in the list of run-time copies,
    // where an index may lie past the end or have no entry. If neither has the room, the stored
    // one is used, so asking for live data still gives an answer for a room that was never
    // entered.
    if (live && index == Current_Room && Run_Room != nullptr) room = Run_Room;
    else if (live && index >= 0 && size_t(index) < Run_Room_List.size() && Run_Room_List[size_t(index)] != nullptr)
        room = Run_Room_List[size_t(index)];
    else room = Room_Data(index);
    // Returns before result is touched, so it keeps whatever value it had on entry.
    if (room == nullptr) return;

    // NewStruct overwrites the value it is given, so the old content has to go first.
    FREE_RValue(&result);
    QFObjectBase* s = NewStruct(result, self, other);
    s->Add("width", room->m_width, 0);
    s->Add("height", room->m_height, 0);
    s->Add("persistent", room->m_persistent, 0);
    s->Add("creationCode", CodeId(room->m_pCreationCode), 0);
    s->Add("physicsWorld", room->m_physicsEnabled, 0);
    // Gravity is converted to whole numbers, toward zero: 9.8 is reported as 9. The pixel scale
    // below keeps its fraction.
    s->Add("physicsGravityX", int(room->m_gravityX), 0);
    s->Add("physicsGravityY", int(room->m_gravityY), 0);
    s->Add("physicsPixToMeters", double(room->m_pixelsToMetres), 0);
    s->Add("enableViews", room->m_enableViews, 0);
    s->Add("clearViewportBackground", room->m_clearViewBackground, 0);
    if (views) {
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, s);
        // Covers the whole view array, hidden views included, so an index in the list is also the
        // view number.
        for (const CViewTW& v : room->m_Views) AddView(list, v, s, self, other);
        Put(s, "views", list);
    }
    if (layers) {
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, s);
        // Layers come in the order of the room's own list, which the code doesn't sort by depth.
        for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
            AddLayer(list, layer, elements, tiles, s, self, other);
        Put(s, "layers", list);
    }
    if (instances) {
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, s);
        // Empty slots are skipped, so positions in the script's array can differ from those in
        // m_storedInstances; the "id" member identifies an instance.
        for (const uint8_t* r : room->m_storedInstances)
            if (r != nullptr) AddStoredInstance(list, r, s, self, other);
        Put(s, "instances", list);
    }
}
