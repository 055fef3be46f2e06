// The built-ins of legacy tile elements (one region of a sprite's image on a layer)
// and of instance elements.
#include <string>

#include "core/room.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "layers/layer_builtin_args.h"
#include "layers/layer_builtins.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Creates, changes, queries and destroys tile elements, and looks up the instance behind an
// instance element. Single-value setters and getters go through TileSetter and TileGetter, which
// write the preset answer, check the count and find the element in the target room; the caller
// then touches one field. The region functions do these steps themselves, because they handle four
// values at once. Creation reads all its arguments first, then takes an element from the pool,
// fills it and adds it to the layer.
CRoom* TileTargetRoom() { return CLayerManager::GetTargetRoomObj(); }

// Setters and getters put the name in quotes in their count message.
bool TileCount(const char* name, int argc, int expected)
{
    // The count must match exactly: a surplus argument is refused just like a missing one.
    if (argc == expected) return true;
    QFError("\"%s\"() - wrong number of arguments", name);
    return false;
}

// The tile setters all share the preset -1, and it is not overwritten afterwards, so it is also
// the answer when the change succeeded.
CLayerTileElement* TileSetter(const char* name, RValue& result, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!TileCount(name, argc, 2)) return nullptr;
    return static_cast<CLayerTileElement*>(ElementArg(TileTargetRoom(), args, 0, eLayerElementType_Tile));
}

// A wrong count answers -1, a missing element answers absent, and the caller overwrites that with
// the value when one is found. With layer_tile_get_xscale these are -1, 1 and the stored scale.
CLayerTileElement* TileGetter(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!TileCount(name, argc, 1)) return nullptr;
    SetResultReal(result, absent);
    return static_cast<CLayerTileElement*>(ElementArg(TileTargetRoom(), args, 0, eLayerElementType_Tile));
}

// The value is converted only after the element is found. The field is a template argument, so the
// name serves the count message alone.
template <float CLayerTileElement::*Field>
void SetTileFloat(const char* name, RValue& result, int argc, RValue* args)
{
    if (CLayerTileElement* t = TileSetter(name, result, argc, args)) t->*Field = QFGetFloat(args, 1);
}
// The stored float is widened to double, so 0.1 comes back as about 0.1000000015.
template <float CLayerTileElement::*Field>
void GetTileFloat(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    if (CLayerTileElement* t = TileGetter(name, result, absent, argc, args)) SetResultReal(result, double(t->*Field));
}

}  // namespace

void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_tile_create", argc, 8)) return;
    CRoom* room = TileTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    // A missing layer gives a warning and leaves the answer at -1. No element has been taken from
    // the pool yet, so nothing needs to be returned to it.
    if (layer == nullptr) {
        QFWarning("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element leaves its pool: a reported error
    // may leave by an exception.
    const int32_t sprite = QFGetInt32(args, 3);
    // The arguments run layer, x, y, sprite, left, top, width, height, from index 0 to 7. The
    // order of the reads does not follow that order.
    const float x = QFGetFloat(args, 1), y = QFGetFloat(args, 2);
    const int32_t left = QFGetInt32(args, 4), top = QFGetInt32(args, 5);
    const int32_t width = QFGetInt32(args, 6), height = QFGetInt32(args, 7);
    // All conversions are done by now, and the element goes straight from the pool to the layer.
    // Fields not set below, such as the scales and the blend, keep what GetNewTileElement
    // supplied.
    CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    tile->m_index = sprite;
    tile->m_x = x;
    tile->m_y = y;
    // The region is a corner and a size, not two corners: left 16, top 32, width 8 and height 8
    // cover the image from (16, 32) up to (24, 40).
    tile->m_xo = left;
    tile->m_yo = top;
    tile->m_w = width;
    tile->m_h = height;
    tile->m_visible = true;
    SetResultReal(result, AddScriptElement(room, layer, tile));
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_tile_destroy", argc, 1)) return;
    CRoom* room = TileTargetRoom();
    if (room == nullptr) return;
    const int32_t id = QFGetInt32(args, 0);
    // In the running room an id that is not found is ignored. For another target room the id goes
    // to DestroyScriptElement without that lookup. The answer is -1 in either case.
    if (room != Run_Room || CLayerManager::GetElementFromID(room, id) != nullptr) DestroyScriptElement(room, id);
}

void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    // The two forms put the id in different places: alone it is argument 0, but after a layer it
    // is argument 1. Other counts are reported and answer 0.
    if (argc < 1 || argc > 2) {
        QFErrorC("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoom* room = TileTargetRoom();
    if (room == nullptr) return;
    if (argc == 1) {
        // Without a layer, the id is looked up in the whole room.
        if (CLayerManager::GetElementFromID(room, QFGetInt32(args, 0)) != nullptr) SetResultReal(result, 1.0);
        return;
    }
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) return;
    const int32_t id = QFGetInt32(args, 1);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id) {
            // The first element with this id ends the walk. If it is not a tile, the answer stays
            // 0.
            if (e->m_type == eLayerElementType_Tile) SetResultReal(result, 1.0);
            return;
        }
}

void F_LayerTileChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Only the sprite index changes; the region, position and scale stay as they were and now
    // apply to the new sprite.
    if (CLayerTileElement* t = TileSetter("layer_tile_change", result, argc, args)) t->m_index = QFGetInt32(args, 1);
}
void F_LayerTileBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The signed value keeps its bits, so -1 is stored as 4294967295.
    if (CLayerTileElement* t = TileSetter("layer_tile_blend", result, argc, args)) t->m_blend = uint32_t(QFGetInt32(args, 1));
}
void F_LayerTileVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument is read as a number, and any value other than zero shows the tile, 0.5 and -1
    // included.
    if (CLayerTileElement* t = TileSetter("layer_tile_visible", result, argc, args)) t->m_visible = QFGetFloat(args, 1) != 0.0f;
}
void F_LayerTileXScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFloat<&CLayerTileElement::m_xscale>("layer_tile_xscale", r, n, a); }
void F_LayerTileYScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFloat<&CLayerTileElement::m_yscale>("layer_tile_yscale", r, n, a); }
void F_LayerTileAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFloat<&CLayerTileElement::m_alpha>("layer_tile_alpha", r, n, a); }
// Tile positions are stored directly, without the UI hooks that text positions go through.
void F_LayerTileX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFloat<&CLayerTileElement::m_x>("layer_tile_x", r, n, a); }
void F_LayerTileY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFloat<&CLayerTileElement::m_y>("layer_tile_y", r, n, a); }

void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_tile_region", argc, 5)) return;
    // TileSetter accepts exactly two arguments, so this five-argument call does its own lookup,
    // with the same type constant and cast.
    auto* t = static_cast<CLayerTileElement*>(ElementArg(TileTargetRoom(), args, 0, eLayerElementType_Tile));
    if (t == nullptr) return;
    // The four values are taken in the order in which layer_tile_get_region returns them, so
    // elements 0 to 3 of that array can be passed back as arguments 1 to 4.
    t->m_xo = QFGetInt32(args, 1);
    t->m_yo = QFGetInt32(args, 2);
    t->m_w = QFGetInt32(args, 3);
    t->m_h = QFGetInt32(args, 4);
}

void F_LayerTileGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The preset for a missing tile is -1, the same as for a wrong count.
    if (CLayerTileElement* t = TileGetter("layer_tile_get_sprite", result, -1.0, argc, args)) SetResultReal(result, t->m_index);
}
void F_LayerTileGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTileElement* t = TileGetter("layer_tile_get_blend", result, 0.0, argc, args)) SetResultReal(result, double(t->m_blend));
}
void F_LayerTileGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTileElement* t = TileGetter("layer_tile_get_visible", result, 0.0, argc, args)) SetResultReal(result, t->m_visible ? 1.0 : 0.0);
}
void F_LayerTileGetXScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFloat<&CLayerTileElement::m_xscale>("layer_tile_get_xscale", r, 1.0, n, a); }
void F_LayerTileGetYScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFloat<&CLayerTileElement::m_yscale>("layer_tile_get_yscale", r, 1.0, n, a); }
// A missing tile reads as alpha 0, while the scale getters answer 1 for it.
void F_LayerTileGetAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFloat<&CLayerTileElement::m_alpha>("layer_tile_get_alpha", r, 0.0, n, a); }
void F_LayerTileGetX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFloat<&CLayerTileElement::m_x>("layer_tile_get_x", r, 0.0, n, a); }
void F_LayerTileGetY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFloat<&CLayerTileElement::m_y>("layer_tile_get_y", r, 0.0, n, a); }

void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Remains a plain number when the count is wrong or no tile is found, so a script can test
    // whether it got an array.
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_tile_get_region", argc, 1)) return;
    auto* t = static_cast<CLayerTileElement*>(ElementArg(TileTargetRoom(), args, 0, eLayerElementType_Tile));
    if (t == nullptr) return;
    const int32_t values[4] = {t->m_xo, t->m_yo, t->m_w, t->m_h};
    // The result already holds the preset, so it is released before it is turned into an array.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // Counting down makes the first store go to index 3, the highest one, so the later stores fall
    // within the length already reached.
    for (int i = 3; i >= 0; --i) {
        RValue v;
        SetReal(&v, values[i]);
        SET_RValue_Array(&result, &v, nullptr, i);
    }
}

// ---------------------------------------------------------------- instance elements

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The answer is an instance reference in every case: -4 stays when the count is wrong or no
    // instance element is found.
    SetResultRef(result, REF_INSTANCE, -4);
    if (!LayerArgCount("layer_instance_get_instance", argc, 1)) return;
    auto* e = static_cast<CLayerInstanceElement*>(ElementArg(TileTargetRoom(), args, 0, eLayerElementType_Instance));
    if (e != nullptr) SetResultRef(result, REF_INSTANCE, e->m_instanceID);
}
