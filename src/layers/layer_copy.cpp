// Recreating a room's layers from another source: a copy of another room's layers
// (room copies and the running copy of a room), and the saved-game layer record with
// its writer.
//
// The saved form is outside data: every count and size is checked against the bytes
// left before anything is made, and a damaged record adds nothing.
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/instance.h"
#include "core/object_type.h"
#include "core/room.h"
#include "data/buffer.h"
#include "draw/effects_manager.h"
#include "layers/layer_manager.h"
#include "layers/tilemap.h"

namespace {

// ---------------------------------------------------------------- saved-game values

void PutS32(IBuffer* b, int32_t v) { b->Write(&v, 4, 1); }
// Values go out as their raw four bytes in the machine's own byte order, and Reader takes them
// back the same way.
void PutU32(IBuffer* b, uint32_t v) { b->Write(&v, 4, 1); }
void PutF32(IBuffer* b, float v) { b->Write(&v, 4, 1); }
// A flag takes four bytes like any number, which lets the record sizes below be counted as fields
// times four. Reader::Bool takes any value but zero as true.
void PutBool(IBuffer* b, bool v) { PutS32(b, v ? 1 : 0); }
// A text and its zero byte; no text is the one-byte text "\x04", as every saved text.
void PutText(IBuffer* b, const char* text)
{
    // Null and empty stay distinct: null is written as two bytes, the control character and the
    // zero, and an empty text as the zero byte alone. TextOrNone relies on this difference.
    const char* t = text != nullptr ? text : "\x04";
    b->Write(t, 1, std::strlen(t) + 1);
}

// Reads that fail once the record runs past the buffer's end.
struct Reader {
    // The position lives in the buffer, not in the Reader. Two Readers on one buffer therefore
    // continue from each other, which is what lets CBackTW2::DeSerialise make its own in the
    // middle of a layer record.
    IBuffer* b;
    // Once false it stays false: later reads give zero and leave the buffer alone. Callers can so
    // read a run of fields and test ok once at the end. The flag belongs to this Reader only, and
    // another one on the same buffer does not see it.
    bool ok = true;

    // A position that is negative or past the end counts as nothing left. Without that test the
    // unsigned subtraction would wrap to a huge number and let every count pass.
    uint32_t Left() const { return b->m_Tell >= 0 && uint32_t(b->m_Tell) < b->m_Size ? b->m_Size - uint32_t(b->m_Tell) : 0; }
    // A short read may have filled part of v, so the failing call returns a fresh zero value and
    // not the partial bytes.
    template <typename T>
    T Get()
    {
        T v{};
        if (ok && b->Read(&v, sizeof v, 1) != sizeof v) ok = false;
        return ok ? v : T{};
    }
    int32_t S32() { return Get<int32_t>(); }
    uint32_t U32() { return Get<uint32_t>(); }
    float F32() { return Get<float>(); }
    bool Bool() { return S32() != 0; }
    // A terminated text as a new copy, read as it was written.
    char* Text()
    {
        // Collected byte by byte, because the length is not stored. A text whose zero byte is
        // missing runs to the end of the buffer, clears ok and returns null before anything is
        // duplicated, so a failed read leaves nothing to free.
        std::vector<char> bytes;
        for (;;) {
            const char c = Get<char>();
            if (!ok) return nullptr;
            if (c == '\0') break;
            bytes.push_back(c);
        }
        bytes.push_back('\0');
        return QFStrDup(bytes.data());
    }
    // A name PutText wrote, null where it wrote none: read as Text, a layer or tilemap
    // without a name came back named by that one control character.
    char* TextOrNone() { return IBuffer_TextOrNone(Text()); }
    // A count of records of recordBytes each that the bytes left can hold.
    int32_t Count(uint32_t recordBytes)
    {
        // The product is taken in 64 bits so that a huge count cannot wrap to a small one. With
        // 100 bytes left and records of 52, a count of 1 passes (52) and a count of 2 is refused
        // (104). A refused count returns 0, so the caller's loop does not run.
        const int32_t n = S32();
        if (ok && (n < 0 || uint64_t(n) * recordBytes > Left())) ok = false;
        return ok ? n : 0;
    }
};

// The saved record has room for a number only, so a script held as an object is written as -1, the
// same as no script. Code that must tell these two apart has to look at the kind first, as
// DuplicateRoomLayers does.
int32_t ScriptIndex(const RValue& v)
{
    if (v.Kind() == VALUE_OBJECT) return -1;
    return int32_t(v.asInt64());
}

// Text that lies in the loaded layer data is shared by pointer, and any other text is duplicated
// for the new holder. Null passes through as null.
char* CopyUnlessInData(char* text)
{
    return text == nullptr || LayerDataHolds(text) ? text : QFStrDup(text);
}

// These sizes are what Count multiplies by, so they have to follow the writers: a field added to
// CBackTW2::Serialise makes this 14 * 4. A size left too large would refuse good records near the
// end of the buffer, and one too small would let a count through that the bytes cannot fill.
constexpr uint32_t kBackgroundRecord = 13 * 4;
// The least one tilemap can take: 29 bytes, with no cells. It only bounds the number of tilemaps;
// the cells are checked for each map once its width and height are known.
constexpr uint32_t kTilemapMinimum = 7 * 4 + 1;   // fields, an empty name, the mask
constexpr uint32_t kSpriteCopyRecord = 10 * 4;
constexpr uint32_t kTileCopyRecord = 13 * 4;

}  // namespace

// ---------------------------------------------------------------- background settings

void CBackTW2::Serialise(IBuffer* b) const
{
    // The order of these lines is the format. DeSerialise reads the same thirteen values in the
    // same order, and nothing in the bytes marks where a field begins, so both must change
    // together.
    PutBool(b, visible);
    PutBool(b, foreground);
    PutS32(b, index);
    PutBool(b, htiled);
    PutBool(b, vtiled);
    PutF32(b, xscale);
    PutF32(b, yscale);
    PutBool(b, stretch);
    PutS32(b, int32_t(blend));
    PutF32(b, alpha);
    PutF32(b, imageIndex);
    PutF32(b, imageSpeed);
    PutS32(b, speedType);
}

void CBackTW2::DeSerialise(IBuffer* b)
{
    Reader r{b};
    // Read into a temporary first and assigned only when every field arrived, so a short buffer
    // leaves the object with the settings it had.
    CBackTW2 v;
    v.visible = r.Bool();
    v.foreground = r.Bool();
    v.index = r.S32();
    v.htiled = r.Bool();
    v.vtiled = r.Bool();
    v.xscale = r.F32();
    v.yscale = r.F32();
    v.stretch = r.Bool();
    v.blend = uint32_t(r.S32());
    v.alpha = r.F32();
    v.imageIndex = r.F32();
    v.imageSpeed = r.F32();
    v.speedType = r.S32();
    if (r.ok) *this = v;
}

// ---------------------------------------------------------------- the saved record

void CLayer::Serialize(IBuffer* b)
{
    // DeSerializeLayer reads these fields back in exactly this order. The element lists follow in
    // a fixed order of kinds: backgrounds, tilemaps, sprites, tiles.
    PutS32(b, m_id);
    PutText(b, m_pName);
    PutS32(b, m_depth);
    PutF32(b, m_xoffset);
    PutF32(b, m_yoffset);
    PutF32(b, m_hspeed);
    PutF32(b, m_vspeed);
    PutBool(b, m_visible);
    PutBool(b, m_dynamic);
    PutS32(b, ScriptIndex(m_beginScript));
    PutS32(b, ScriptIndex(m_endScript));
    const uint32_t fx = m_effect.Kind();
    // An unset effect and one held as an object both become -1, since only a number fits here.
    // ScriptIndex tests for the object kind alone, so the undefined case is handled here.
    PutS32(b, fx == VALUE_UNDEFINED || fx == VALUE_OBJECT ? -1 : int32_t(m_effect.asInt64()));
    PutS32(b, m_shaderId);
    // Walks the list twice for each kind, first to write the count and then the records, because
    // the reader needs the count up front. Elements are thus grouped by kind: a list of sprite,
    // tile, sprite is saved as two sprites and then one tile. The order within a kind is kept.
    auto each = [&](int32_t type, auto&& write) {
        int32_t n = 0;
        for (CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext) n += e->m_type == type;
        PutS32(b, n);
        for (CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (e->m_type == type) write(e);
    };
    each(eLayerElementType_Background, [&](CLayerElementBase* e) {
        // An element without settings has already been counted, so it must still write a full
        // record. Default settings are written in its place, which keeps the values after it
        // aligned.
        const CBackTW2* s = static_cast<CLayerBackgroundElement*>(e)->m_pBackground;
        (s != nullptr ? *s : CBackTW2{}).Serialise(b);
    });
    each(eLayerElementType_Tilemap, [&](CLayerElementBase* base) {
        auto* e = static_cast<CLayerTilemapElement*>(base);
        PutS32(b, e->m_backgroundIndex);
        PutText(b, e->m_pName);
        PutF32(b, e->m_x);
        PutF32(b, e->m_y);
        PutS32(b, e->m_mapWidth);
        PutS32(b, e->m_mapHeight);
        PutF32(b, e->m_animationFrame);
        // Widened before multiplying, since the product of two 32-bit sizes may not fit in 32
        // bits.
        const int64_t count = int64_t(e->m_mapWidth) * e->m_mapHeight;
        const uint32_t* cells = TilemapElementCells(e);
        // The reader derives the number of cells from width and height, so exactly that many are
        // written, as zeros when the element has no cells.
        for (int64_t i = 0; i < count; ++i) PutU32(b, cells != nullptr ? cells[i] : 0);
        // The mask comes after the cells, so its place depends on the size of the map. The extra 4
        // in the loader's size check stands for it.
        PutU32(b, e->m_tiledataMask);
    });
    each(eLayerElementType_Sprite, [&](CLayerElementBase* base) {
        auto* e = static_cast<CLayerSpriteElement*>(base);
        PutS32(b, e->m_spriteIndex);
        PutF32(b, e->m_imageSpeed);
        PutS32(b, e->m_playbackspeedtype);
        PutF32(b, e->m_imageScaleX);
        PutF32(b, e->m_imageScaleY);
        PutF32(b, e->m_imageAngle);
        PutU32(b, e->m_imageBlend);
        PutF32(b, e->m_imageAlpha);
        PutF32(b, e->m_x);
        PutF32(b, e->m_y);
    });
    each(eLayerElementType_Tile, [&](CLayerElementBase* base) {
        auto* e = static_cast<CLayerTileElement*>(base);
        PutBool(b, e->m_visible);
        PutS32(b, e->m_index);
        PutF32(b, e->m_x);
        PutF32(b, e->m_y);
        PutS32(b, e->m_w);
        PutS32(b, e->m_h);
        PutF32(b, e->m_xscale);
        PutF32(b, e->m_yscale);
        PutF32(b, e->m_imageIndex);
        PutU32(b, e->m_blend);
        PutF32(b, e->m_alpha);
        PutS32(b, e->m_xo);
        PutS32(b, e->m_yo);
    });
}

// Reads one record in two stages. The layer and its elements are first built unattached, with
// every failure leading to refuse; only when the whole record has been read are the scripts set
// and the layer and elements linked in. A new step that can fail belongs in the first stage.
// Returns false for a null buffer or a record that was refused.
bool CLayerManager::DeSerializeLayer(CRoom* room, IBuffer* buffer)
{
    if (buffer == nullptr) return false;
    if (!m_bInitialised) Init();
    Reader r{buffer};
    CLayer* layer = m_LayerPool.GetFromPool();
    // The elements wait here, not in the layer's list, until the record is known to be whole. It
    // also keeps the order in which they were read, which the linking loop at the end follows.
    std::vector<CLayerElementBase*> elements;
    // Undoes the first stage. Because the elements are not yet linked to the layer, freeing the
    // layer alone would not reach them, so each is freed from the vector first.
    auto refuse = [&]() {
        for (CLayerElementBase* e : elements) FreeElement(e);
        FreeLayer(layer);
        return false;
    };
    layer->m_id = r.S32();
    layer->m_pName = r.TextOrNone();
    layer->m_depth = r.S32();
    layer->m_xoffset = r.F32();
    layer->m_yoffset = r.F32();
    layer->m_hspeed = r.F32();
    layer->m_vspeed = r.F32();
    layer->m_visible = r.Bool();
    layer->m_dynamic = r.Bool();
    // Each declarator is complete before the next one starts, so the three reads happen from left
    // to right, matching the order in which Serialize wrote them. As arguments of one function
    // call they would have no such guarantee.
    const int32_t begin = r.S32(), end = r.S32(), effect = r.S32();
    layer->m_shaderId = r.S32();
    if (!r.ok) return refuse();

    const int32_t backgrounds = r.Count(kBackgroundRecord);
    for (int32_t i = 0; r.ok && i < backgrounds; ++i) {
        CLayerBackgroundElement* e = GetNewBackgroundElement();
        // Recorded before its fields are read, here and in the loops below, so that refuse also
        // frees an element that is only partly filled.
        elements.push_back(e);
        e->m_pBackground = new CBackTW2();
        // This reads with a Reader of its own, whose failure r would not see. Count has already
        // checked that all the background records fit in the bytes left, so these reads do not run
        // short.
        e->m_pBackground->DeSerialise(buffer);
    }
    const int32_t tilemaps = r.Count(kTilemapMinimum);
    for (int32_t i = 0; r.ok && i < tilemaps; ++i) {
        CLayerTilemapElement* e = GetNewTilemapElement();
        elements.push_back(e);
        e->m_backgroundIndex = r.S32();
        e->m_pName = r.TextOrNone();
        e->m_x = r.F32();
        e->m_y = r.F32();
        e->m_mapWidth = r.S32();
        e->m_mapHeight = r.S32();
        e->m_animationFrame = r.F32();
        const int64_t count = int64_t(e->m_mapWidth) * e->m_mapHeight;
        // Each size is tested for its sign because two negative ones give a positive product. A
        // map of 20 by 15 has 300 cells and needs 300 * 4 + 4 = 1204 bytes left, the last 4 for
        // the mask. The check comes before the allocation, so a damaged size cannot ask for a huge
        // array.
        if (!r.ok || e->m_mapWidth < 0 || e->m_mapHeight < 0 || uint64_t(count) * 4 + 4 > r.Left()) {
            // The element is already in the vector and has no cell array, so its sizes are brought
            // back in line with that before refuse frees it.
            e->m_mapWidth = e->m_mapHeight = 0;
            r.ok = false;
            // Leaves the tilemap loop only. With ok cleared, the counts below come back as 0,
            // their loops are skipped, and the test after them refuses the record.
            break;
        }
        // A map with a zero width or height gets no array.
        if (count > 0) {
            e->m_pTiles = new uint32_t[size_t(count)]();
            for (int64_t k = 0; k < count; ++k) e->m_pTiles[k] = r.U32();
        }
        e->m_tiledataMask = r.U32();
    }
    const int32_t sprites = r.Count(kSpriteCopyRecord);
    for (int32_t i = 0; r.ok && i < sprites; ++i) {
        CLayerSpriteElement* e = GetNewSpriteElement();
        elements.push_back(e);
        e->m_spriteIndex = r.S32();
        e->m_imageSpeed = r.F32();
        e->m_playbackspeedtype = r.S32();
        e->m_imageScaleX = r.F32();
        e->m_imageScaleY = r.F32();
        e->m_imageAngle = r.F32();
        // The blend was written as unsigned; reading it signed and casting back gives the same 32
        // bits.
        e->m_imageBlend = uint32_t(r.S32());
        e->m_imageAlpha = r.F32();
        e->m_x = r.F32();
        e->m_y = r.F32();
    }
    const int32_t tiles = r.Count(kTileCopyRecord);
    for (int32_t i = 0; r.ok && i < tiles; ++i) {
        CLayerTileElement* e = GetNewTileElement();
        elements.push_back(e);
        e->m_visible = r.Bool();
        e->m_index = r.S32();
        e->m_x = r.F32();
        e->m_y = r.F32();
        e->m_w = r.S32();
        e->m_h = r.S32();
        e->m_xscale = r.F32();
        e->m_yscale = r.F32();
        e->m_imageIndex = r.F32();
        e->m_blend = r.U32();
        e->m_alpha = r.F32();
        e->m_xo = r.S32();
        e->m_yo = r.S32();
    }
    // The last point at which the record can be refused. Past it, the layer becomes reachable from
    // the outside.
    if (!r.ok) return refuse();

    RValue v;
    SetReal(&v, begin);
    layer->SetBeginScript(&v);
    SetReal(&v, end);
    layer->SetEndScript(&v);
    // v still holds the real set for the end script. All 64 bits are cleared before the 32-bit
    // number goes in, so nothing of that real remains beside it.
    v.v64 = 0;
    v.v32 = effect;
    v.flags = 0;
    v.kind = VALUE_INT32;
    layer->SetEffect(&v);
    // One script instance serves the whole manager. It is made the first time a layer with a
    // script appears and reused from then on; an index of -1 for both scripts means there is no
    // need for it.
    if ((begin >= 0 || end >= 0) && m_pScriptInstance == nullptr)
        m_pScriptInstance = new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
    InsertLayerIntoActiveList(room, layer);
    // Appended in the saved order: linking each at the head would turn every
    // kind's order round at each load.
    for (CLayerElementBase* e : elements) {
        // Without a room the elements are only tied to the layer itself: they get no new id and no
        // runtime data is built.
        if (room == nullptr) {
            e->m_pLayer = layer;
            layer->m_elements.Add(e);
            continue;
        }
        // The record holds no element ids, so each element takes the next one from the manager's
        // running counter. An id that a script kept from before the save does not carry over
        // through this record.
        e->m_id = m_CurrentElementID++;
        AddElementToLayer(room, layer, e, true);
        // Runtime data is built here only when the layer goes into the room that is running.
        if (room == Run_Room) BuildElementRuntimeData(room, layer, e);
    }
    return true;
}

// ---------------------------------------------------------------- room copies

void CLayerManager::DuplicateRoomLayers(CRoom* target, CRoom* source)
{
    // The test for the same room matters most: the target is emptied before copying starts, so a
    // room copied onto itself would lose its layers.
    if (target == nullptr || source == nullptr || target == source) return;
    if (!m_bInitialised) Init();
    CleanRoomLayers(target);
    // The list of effect layers is filled anew in the loop below. Ids left over from the old
    // layers would otherwise stand beside the new ones.
    target->ClearEffectLayerIDs();
    for (CLayer* from = source->m_Layers.m_pFirst; from != nullptr; from = from->m_pNext) {
        CLayer* layer = m_LayerPool.GetFromPool();
        // The copy keeps the layer id of the source, and further down the element ids too, so an
        // id valid in the source room finds its counterpart in the target. DeSerializeLayer, by
        // contrast, gives elements new ids.
        layer->m_id = from->m_id;
        layer->m_depth = from->m_depth;
        layer->m_type = from->m_type;
        layer->m_xoffset = from->m_xoffset;
        layer->m_yoffset = from->m_yoffset;
        layer->m_hspeed = from->m_hspeed;
        layer->m_vspeed = from->m_vspeed;
        layer->m_visible = from->m_visible;
        layer->m_flags = from->m_flags;
        layer->SetBeginScript(&from->m_beginScript);
        layer->SetEndScript(&from->m_endScript);
        layer->m_effectEnabled = from->m_effectEnabled;
        layer->m_effectToBeEnabled = from->m_effectToBeEnabled;
        layer->SetEffect(&from->m_effect);
        // Asked of the copy after SetEffect, so the list reflects the value the new layer really
        // holds.
        if (g_EffectsManager.IsRValueAnEffect(&layer->m_effect)) target->AddEffectLayerID(layer->m_id);
        layer->m_shaderId = from->m_shaderId;
        if (from->m_pInitialEffectInfo != nullptr)
            layer->m_pInitialEffectInfo = new CLayerEffectInfo(*from->m_pInitialEffectInfo);
        // ScriptIndex returns -1 for an object, so a script held as an object is tested by its
        // kind; going by the index alone, a layer with such a script would look as if it had none.
        const bool hasScript = (layer->m_beginScript.Kind() != VALUE_OBJECT && ScriptIndex(layer->m_beginScript) >= 0) ||
                               (layer->m_endScript.Kind() != VALUE_OBJECT && ScriptIndex(layer->m_endScript) >= 0) ||
                               layer->m_beginScript.Kind() == VALUE_OBJECT || layer->m_endScript.Kind() == VALUE_OBJECT;
        if (hasScript && m_pScriptInstance == nullptr)
            m_pScriptInstance = new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        layer->m_pName = CopyUnlessInData(from->m_pName);

        for (CLayerElementBase* fe = from->m_elements.m_pFirst; fe != nullptr; fe = fe->m_pNext) {
            // Stays null when the kind has no case below or the source element is empty, and such
            // an element is then skipped. A case that makes an element has to set copy, or the new
            // element is never linked to the layer.
            CLayerElementBase* copy = nullptr;
            switch (fe->m_type) {
            case eLayerElementType_Background: {
                auto* s = static_cast<CLayerBackgroundElement*>(fe);
                // This break leaves the switch with copy still null, so a background without
                // settings is not carried over.
                if (s->m_pBackground == nullptr) break;
                CLayerBackgroundElement* e = GetNewBackgroundElement();
                e->m_pBackground = new CBackTW2(*s->m_pBackground);
                copy = e;
                break;
            }
            case eLayerElementType_Instance: {
                CLayerInstanceElement* e = GetNewInstanceElement();
                // Only the id is carried over. No instance is made or looked up here.
                e->m_instanceID = static_cast<CLayerInstanceElement*>(fe)->m_instanceID;
                copy = e;
                break;
            }
            case eLayerElementType_OldTilemap: {
                auto* s = static_cast<CLayerOldTilemapElement*>(fe);
                // An old tilemap can keep tiles in two places, the table and the list of slabs. It
                // is dropped only when both are empty; otherwise whichever exist are copied.
                if (s->m_pTiles == nullptr && s->m_tiles.m_pFirst == nullptr) break;
                CLayerOldTilemapElement* e = GetNewOldTilemapElement();
                if (s->m_pTiles != nullptr) {
                    const int32_t n = s->m_pTiles->count;
                    // The table is one block: the header, then n record pointers, then the n
                    // records themselves. It is taken with ::operator new as a whole, so it has to
                    // be released as a whole too, never record by record.
                    const size_t bytes = sizeof(CLegacyTileTable) + sizeof(CLegacyTileRecord*) * size_t(n) +
                                         sizeof(CLegacyTileRecord) * size_t(n);
                    e->m_pTiles = static_cast<CLegacyTileTable*>(::operator new(bytes));
                    e->m_pTiles->count = n;
                    // The records start right behind the last pointer. With n = 3 the pointers
                    // fill slots 0 to 2, and the first record lies where slot 3 would be.
                    auto* records = reinterpret_cast<CLegacyTileRecord*>(e->m_pTiles->records() + n);
                    for (int32_t i = 0; i < n; ++i) {
                        records[i] = *s->m_pTiles->records()[i];
                        // The pointers must aim at the records in the new block. Copied as they
                        // stand, they would still lead into the source's table and dangle once
                        // that is freed.
                        e->m_pTiles->records()[i] = &records[i];
                    }
                }
                e->m_numTiles = s->m_numTiles;
                for (CTileSlab* slab = s->m_tiles.m_pFirst; slab != nullptr; slab = slab->m_pNext) {
                    CTileSlab* c = m_TilePool.GetFromPool();
                    // The whole fixed array is copied whatever the slab's count, and the count is
                    // then carried over, so used and unused places match the source.
                    std::memcpy(c->m_tiles, slab->m_tiles, sizeof c->m_tiles);
                    c->m_count = slab->m_count;
                    e->m_tiles.Add(c);
                }
                // Set only when slabs were copied, since those are the runtime tiles. A copy that
                // has just the table stays marked as not yet initialised.
                e->m_bRuntimeDataInitialised = s->m_tiles.m_pFirst != nullptr;
                copy = e;
                break;
            }
            case eLayerElementType_Sprite: {
                auto* s = static_cast<CLayerSpriteElement*>(fe);
                CLayerSpriteElement* e = GetNewSpriteElement();
                e->m_spriteIndex = s->m_spriteIndex;
                // The sequence position starts from the image index of the source; the source's
                // own sequence position is not taken over.
                e->m_imageIndex = e->m_sequencePos = s->m_imageIndex;
                e->m_imageSpeed = s->m_imageSpeed;
                e->m_playbackspeedtype = s->m_playbackspeedtype;
                e->m_imageScaleX = s->m_imageScaleX;
                e->m_imageScaleY = s->m_imageScaleY;
                e->m_imageAngle = s->m_imageAngle;
                e->m_imageBlend = s->m_imageBlend;
                e->m_imageAlpha = s->m_imageAlpha;
                e->m_x = s->m_x;
                e->m_y = s->m_y;
                copy = e;
                break;
            }
            case eLayerElementType_Tilemap: {
                auto* s = static_cast<CLayerTilemapElement*>(fe);
                CLayerTilemapElement* e = GetNewTilemapElement();
                e->m_backgroundIndex = s->m_backgroundIndex;
                e->m_x = s->m_x;
                e->m_y = s->m_y;
                e->m_mapWidth = s->m_mapWidth;
                e->m_mapHeight = s->m_mapHeight;
                e->m_animationFrame = s->m_animationFrame;
                // Only the cells are copied: the value mask and the collision sprite
                // start afresh.
                e->m_tiledataMask = 0x7FFFFFFF;
                e->m_collisionMaskSprite = -1;
                const int64_t count = int64_t(s->m_mapWidth) * s->m_mapHeight;
                const uint32_t* cells = TilemapElementCells(s);
                if (cells != nullptr && count > 0) {
                    // Needs no zero fill, unlike the array in DeSerializeLayer, because the memcpy
                    // on the next line covers every cell. If the source has no cells the copy
                    // keeps the width and height without an array.
                    e->m_pTiles = new uint32_t[size_t(count)];
                    std::memcpy(e->m_pTiles, cells, size_t(count) * 4);
                }
                copy = e;
                break;
            }
            case eLayerElementType_ParticleSystem: {
                auto* s = static_cast<CLayerParticleElement*>(fe);
                CLayerParticleElement* e = GetNewParticleElement();
                // The same system id is stored in the copy. No new particle system is made here,
                // so both elements name the same one.
                e->m_systemID = s->m_systemID;
                e->m_psIndex = s->m_psIndex;
                e->m_imageScaleX = s->m_imageScaleX;
                e->m_imageScaleY = s->m_imageScaleY;
                e->m_imageAngle = s->m_imageAngle;
                e->m_imageBlend = s->m_imageBlend;
                e->m_imageAlpha = s->m_imageAlpha;
                e->m_x = s->m_x;
                e->m_y = s->m_y;
                copy = e;
                break;
            }
            case eLayerElementType_Tile: {
                auto* s = static_cast<CLayerTileElement*>(fe);
                CLayerTileElement* e = GetNewTileElement();
                e->m_visible = s->m_visible;
                e->m_index = s->m_index;
                e->m_x = s->m_x;
                e->m_y = s->m_y;
                e->m_w = s->m_w;
                e->m_h = s->m_h;
                e->m_xscale = s->m_xscale;
                e->m_yscale = s->m_yscale;
                e->m_imageIndex = s->m_imageIndex;
                e->m_blend = s->m_blend;
                e->m_alpha = s->m_alpha;
                e->m_xo = s->m_xo;
                e->m_yo = s->m_yo;
                copy = e;
                break;
            }
            case eLayerElementType_Sequence: {
                auto* s = static_cast<CLayerSequenceElement*>(fe);
                CLayerSequenceElement* e = GetNewSequenceElement();
                e->m_sequenceIndex = s->m_sequenceIndex;
                // Carried over as a plain number, like the particle system id above: this code
                // makes no new sequence instance for the copy.
                e->m_instanceIndex = s->m_instanceIndex;
                e->m_sequenceSpeed = s->m_sequenceSpeed;
                e->m_playbackspeedtype = s->m_playbackspeedtype;
                e->m_imageScaleX = s->m_imageScaleX;
                e->m_imageScaleY = s->m_imageScaleY;
                e->m_imageAngle = s->m_imageAngle;
                e->m_imageBlend = s->m_imageBlend;
                e->m_imageAlpha = s->m_imageAlpha;
                e->m_x = s->m_x;
                e->m_y = s->m_y;
                e->m_headPosition = s->m_headPosition;
                copy = e;
                break;
            }
            case eLayerElementType_Text: {
                auto* s = static_cast<CLayerTextElement*>(fe);
                CLayerTextElement* e = GetNewTextElement();
                e->m_x = s->m_x;
                e->m_y = s->m_y;
                e->m_fontIndex = s->m_fontIndex;
                e->m_xscale = s->m_xscale;
                e->m_yscale = s->m_yscale;
                e->m_angle = s->m_angle;
                e->m_blend = s->m_blend;
                e->m_alpha = s->m_alpha;
                e->m_xorigin = s->m_xorigin;
                e->m_yorigin = s->m_yorigin;
                e->m_origin = s->m_origin;
                e->m_halign = s->m_halign;
                e->m_valign = s->m_valign;
                e->m_charSpacing = s->m_charSpacing;
                e->m_lineSpacing = s->m_lineSpacing;
                e->m_paragraphSpacing = s->m_paragraphSpacing;
                e->m_frameW = s->m_frameW;
                e->m_frameH = s->m_frameH;
                e->m_wrap = s->m_wrap;
                e->m_wrapMode = s->m_wrapMode;
                // The text follows the same ownership rule as the names: shared when it lies in
                // the layer data, otherwise a duplicate that belongs to the copy.
                e->m_pText = CopyUnlessInData(s->m_pText);
                copy = e;
                break;
            }
            default: break;
            }
            if (copy == nullptr) continue;
            copy->m_id = fe->m_id;
            // A copied name is the copy's own, so each side frees only its own.
            copy->m_pName = CopyUnlessInData(fe->m_pName);
            copy->m_bVisible = fe->m_bVisible;   // a hidden element stays hidden in the copy
            AddElementToLayer(target, layer, copy, false);
        }
        // The layer goes into both the room's list and its lookup by id. With one of them missing,
        // the layer would be found by walking the room but not by its id, or the other way round.
        target->m_Layers.Add(layer);
        target->m_LayerLookup.Insert(layer->m_id, layer);
    }
}
