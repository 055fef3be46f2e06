// The built-ins of tilemap elements (create, find, destroy, tileset, position, size,
// collision-mask sprite, cells by cell or by pixel, masks, drawing) and of tile values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/room.h"
#include "core/rvalue_convert.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/graphics_frame.h"
#include "layers/layer_builtin_args.h"
#include "layers/layer_builtins.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// The reference kind that tilemap_get_tileset puts on the tileset index it returns.
constexpr int32_t REF_TILESET = 0x0100000D;

// The room the layer manager currently targets, which need not be the running room;
// layer_tilemap_destroy tells the two apart.
CRoom* TilemapTargetRoom() { return CLayerManager::GetTargetRoomObj(); }

CLayerTilemapElement* TilemapArg(RValue* args, int i = 0)
{
    // The cast relies on ElementArg being asked for tilemap elements; a null result stays null
    // through it.
    return static_cast<CLayerTilemapElement*>(ElementArg(TilemapTargetRoom(), args, i, eLayerElementType_Tilemap));
}

// The tilemap of argument 0 after the preset and the count test; `missing` is warned
// when there is none.
CLayerTilemapElement* Tilemap(const char* name, RValue& result, double preset, int argc, RValue* args, int expected,
                              const char* missing = nullptr, const char* countMessage = nullptr)
{
    // The preset goes in first, so a wrong count or an unknown tilemap still leaves the script a
    // defined result. Setters that write nothing more return this preset on success as well.
    SetResultReal(result, preset);
    // A wrong count returns null without the `missing` warning, so callers just stop on null and
    // need not know the cause.
    if (!LayerArgCount(name, argc, expected, countMessage)) return nullptr;
    CLayerTilemapElement* t = TilemapArg(args);
    if (t == nullptr && missing != nullptr) QFWarning("%s", missing);
    return t;
}

// The cells, decoded when they still lie in the game data; null (reported as
// corrupted when a text is given) when there are none.
uint32_t* Cells(CLayerTilemapElement* t, const char* corrupted = nullptr)
{
    // May decode the map as a side effect, so the element's cell pointer can differ after this
    // call; take the pointer from here rather than one read earlier.
    uint32_t* cells = TilemapElementCells(t);
    if (cells == nullptr && corrupted != nullptr) QFErrorC(corrupted);
    return cells;
}

// Cells a tilemap may have: a script's width and height are any 32-bit sizes, and every
// cell is allocated and zeroed at once, so a huge map would take the machine's memory
// (2^27 cells are 512 MiB, a map of 11,585 by 11,585).
constexpr int64_t kMaxTilemapCells = int64_t(1) << 27;

bool TooManyCells(int32_t width, int32_t height)
{
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. Sizes
    // of zero or less are not too many; the callers deal with those.
    return width > 0 && height > 0 && int64_t(width) * height > kMaxTilemapCells;
}

// Whether the built-in name refuses a map of width by height cells, reporting it.
bool RefusedSize(const char* name, int32_t width, int32_t height)
{
    // Called before anything is allocated or changed, so a refused size leaves the map as it was.
    if (!TooManyCells(width, height)) return false;
    QFError("%s() - a tilemap of %d by %d cells is too large\n", name, width, height);
    return true;
}

// The index left after the global mask, the tilemap's own mask and the index bits. With an own
// mask of 0xFF, a value of 0x105 counts as tile 5. It serves the range tests; the cells keep the
// unmasked value.
uint32_t MaskedIndex(const CLayerTilemapElement* t, uint32_t value)
{
    return CLayerManager::m_TiledataMask & t->m_tiledataMask & value & TILE_INDEX_MASK;
}

// Gives a cell as a positive number even with its top bit set: 0x80000000 becomes 2147483648. The
// tile_set_* built-ins answer through SetTileResult, which is signed.
void SetResultUnsigned(RValue& result, uint32_t value) { SetResultReal(result, double(value)); }

float DrawingDepth(float depth)
{
    // A forced depth is used exactly as set; an ordinary one goes through ClampDepth first.
    return CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : ClampDepth(depth);
}

}  // namespace

// ---------------------------------------------------------------- tilemaps on layers

void F_LayerTilemapGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_TILEMAP, -1);
    if (!LayerArgCount("layer_tilemap_get_id", argc, 1)) return;
    CLayer* layer = LayerArg(TilemapTargetRoom(), args, 0);
    if (layer == nullptr) {
        QFWarning("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    CLayerElementBase* e = NamedOrLastElement(layer, eLayerElementType_Tilemap);
    if (e == nullptr) return;
    // Has the cells decoded before the script gets the id. The returned pointer is not needed, and
    // a map without cells still gives its id.
    TilemapElementCells(static_cast<CLayerTilemapElement*>(e));
    SetResultRef(result, REF_TILEMAP, e->m_id);
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!LayerArgCount("layer_tilemap_exists", argc, 2)) return;
    CLayer* layer = LayerArg(TilemapTargetRoom(), args, 0);
    if (layer == nullptr) {
        QFWarning("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const int32_t id = QFGetInt32(args, 1);
    // Looks through the given layer alone, so a tilemap on another layer counts as missing. A
    // matching id on an element of another type ends the search with 0.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id) {
            if (e->m_type == eLayerElementType_Tilemap) SetResultReal(result, 1.0);
            return;
        }
}

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_TILEMAP, -1);
    if (!LayerArgCount("layer_tilemap_create", argc, 6)) return;
    CRoom* room = TilemapTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        QFErrorC("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // Read before the element leaves its pool: a reported error may leave by an exception.
    const int32_t tileset = QFGetInt32(args, 3);
    const float x = QFGetFloat(args, 1), y = QFGetFloat(args, 2);
    const int32_t width = QFGetInt32(args, 4), height = QFGetInt32(args, 5);
    // Comes before GetNewTilemapElement, so a refused size takes no element from the pool.
    if (RefusedSize("layer_tilemap_create", width, height)) return;
    // A negative size makes no cells rather than a product that wraps.
    const int64_t count = width > 0 && height > 0 ? int64_t(width) * height : 0;
    CLayerTilemapElement* t = CLayerManager::GetNewTilemapElement();
    t->m_backgroundIndex = tileset;
    t->m_x = x;
    t->m_y = y;
    t->m_mapWidth = width;
    t->m_mapHeight = height;
    // The trailing parentheses zero the block, which makes each cell the empty tile. A map without
    // cells keeps a null pointer, which tilemap_set later reports as 0 by 0.
    t->m_pTiles = count > 0 ? new uint32_t[size_t(count)]() : nullptr;
    // The element is filled in before it is added to the layer, so it is not on the list half set.
    // The id comes from this call.
    SetResultRef(result, REF_TILEMAP, AddScriptElement(room, layer, t));
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_tilemap_destroy", argc, 1)) return;
    CRoom* room = TilemapTargetRoom();
    if (room == nullptr) return;
    const int32_t id = QFGetInt32(args, 0);
    // In the running room the id must belong to an element; for another target room it is handed
    // on without that lookup. The result stays -1 in both cases.
    if (room != Run_Room || CLayerManager::GetElementFromID(room, id) != nullptr) DestroyScriptElement(room, id);
}

namespace {

// The tilemap of a 64-bit id cut to 32 bits, with a layer and cells.
CLayerTilemapElement* ColmaskTilemap(int argc, RValue* args)
{
    // Returns quietly on a missing argument: the collision-mask built-ins do not report a wrong
    // count.
    if (argc < 1) return nullptr;
    CRoom* room = TilemapTargetRoom();
    if (room == nullptr) return nullptr;
    CLayerElementBase* e = CLayerManager::GetElementFromID(room, int32_t(QFGetInt64(args, 0)));
    if (e == nullptr || e->m_type != eLayerElementType_Tilemap || e->m_pLayer == nullptr) return nullptr;
    auto* t = static_cast<CLayerTilemapElement*>(e);
    // A map without usable cells counts as not found. Asking also decodes cells still in
    // run-length form.
    return TilemapElementCells(t) != nullptr ? t : nullptr;
}

}  // namespace

void F_LayerTilemapGetColmask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_SPRITE, -1);
    CLayerTilemapElement* t = ColmaskTilemap(argc, args);
    if (t == nullptr) return;
    // A sprite of the map's own comes first; a negative value means none was set, and the
    // tileset's mask sprite answers instead. Without either, the reference stays -1.
    if (t->m_collisionMaskSprite >= 0) {
        SetResultRef(result, REF_SPRITE, t->m_collisionMaskSprite);
        return;
    }
    if (const CTileset* tileset = Tileset_Data(t->m_backgroundIndex)) SetResultRef(result, REF_SPRITE, tileset->m_colMaskSprite);
}

void F_LayerTilemapSetColmask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    CLayerTilemapElement* t = ColmaskTilemap(argc, args);
    if (t == nullptr || argc < 2) return;
    const int32_t index =
        QFGetRef(args, 1, REF_SPRITE, Sprite_Number(), reinterpret_cast<void* const*>(g_SpriteItems.items), false, false);
    const CSprite* sprite = Sprite_Data(index);
    const CTileset* tileset = Tileset_Data(t->m_backgroundIndex);
    // The tileset's own mask sprite is the measure for the new one, so a map whose tileset or mask
    // sprite is missing takes no replacement and returns -1.
    const CSprite* own = tileset != nullptr ? Sprite_Data(tileset->m_colMaskSprite) : nullptr;
    if (sprite == nullptr || own == nullptr) return;
    if (sprite->i_width != own->i_width || sprite->i_height != own->i_height) {
        // Set all the same once the report returns.
        t->m_collisionMaskSprite = index;
        // Sprite and result are both stored before the mismatch is reported, so they stand even if
        // the report does not return here.
        SetResultReal(result, 0.0);
        QFError("layer_tilemap_set_colmask size mismatch, expecting %d by %d and received %d by %d\n", own->i_width,
                own->i_height, sprite->i_width, sprite->i_height);
        return;
    }
    // Sizes match: the sprite now takes precedence over the tileset's in
    // layer_tilemap_get_colmask, and 0 instead of -1 tells the script that it was set.
    t->m_collisionMaskSprite = index;
    SetResultReal(result, 0.0);
}

// ---------------------------------------------------------------- properties

void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The index is stored without being looked up. Code that needs the tileset finds it through
    // Tileset_Data and handles a null there.
    if (CLayerTilemapElement* t = Tilemap("tilemap_tileset", result, -1.0, argc, args, 2)) t->m_backgroundIndex = QFGetInt32(args, 1);
}
void F_TilemapX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The position is relative to the layer: CellAtPixel adds the layer's offset to it.
    if (CLayerTilemapElement* t = Tilemap("tilemap_x", result, -1.0, argc, args, 2)) t->m_x = QFGetFloat(args, 1);
}
void F_TilemapY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* t = Tilemap("tilemap_y", result, -1.0, argc, args, 2)) t->m_y = QFGetFloat(args, 1);
}
void F_TilemapGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The stored position without the layer's offset, so it matches what tilemap_x last set.
    if (CLayerTilemapElement* t = Tilemap("tilemap_get_x", result, -1.0, argc, args, 1)) SetResultReal(result, t->m_x);
}
void F_TilemapGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* t = Tilemap("tilemap_get_y", result, -1.0, argc, args, 1)) SetResultReal(result, t->m_y);
}
void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* t = Tilemap("tilemap_get_tileset", result, -1.0, argc, args, 1))
        SetResultRef(result, REF_TILESET, t->m_backgroundIndex);
}
void F_TilemapGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Counted in cells; the width in pixels is this times the tile width of the tileset.
    if (CLayerTilemapElement* t = Tilemap("tilemap_get_width", result, -1.0, argc, args, 1)) SetResultReal(result, t->m_mapWidth);
}
void F_TilemapGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* t = Tilemap("tilemap_get_height", result, -1.0, argc, args, 1)) SetResultReal(result, t->m_mapHeight);
}

namespace {

void TileSize(const char* name, RValue& result, int argc, RValue* args, bool width)
{
    CLayerTilemapElement* t = Tilemap(name, result, -1.0, argc, args, 1);
    if (t == nullptr) return;
    // Tile sizes belong to the tileset and not to the map, so a map whose tileset is missing
    // reports an error and leaves -1.
    const CTileset* tileset = Tileset_Data(t->m_backgroundIndex);
    if (tileset == nullptr) {
        QFError("%s() - could not find tileset for this map", name);
        return;
    }
    SetResultReal(result, width ? tileset->m_tileWidth : tileset->m_tileHeight);
}

}  // namespace

void F_TilemapGetTileWidth(RValue& r, CInstance*, CInstance*, int n, RValue* a) { TileSize("tilemap_get_tile_width", r, n, a, true); }
void F_TilemapGetTileHeight(RValue& r, CInstance*, CInstance*, int n, RValue* a) { TileSize("tilemap_get_tile_height", r, n, a, false); }

// Builds a new zeroed grid, copies the part both sizes share and then swaps it in. Cells keep
// their column and row; those cut off are lost, and new ones are empty tiles.
void CLayerTilemapElement::Resize(int32_t width, int32_t height)
{
    CLayerTilemapElement* t = this;
    if (width == t->m_mapWidth && height == t->m_mapHeight) return;
    // The grid keeps at least one cell in each direction, so a script's 0 or negative size becomes
    // 1.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (TooManyCells(width, height)) return;      // the built-ins report it
    uint32_t* cells = new uint32_t[size_t(width) * size_t(height)]();
    // Must come before the size fields change, because run-length cells are decoded by the old
    // width and height. It may also replace m_pTiles, which is why the pointer is freed further
    // down and not before.
    const uint32_t* old = TilemapElementCells(t);
    if (old != nullptr && t->m_mapHeight > 0) {
        const int32_t rows = std::min(height, t->m_mapHeight);
        const int32_t columns = std::min(width, t->m_mapWidth);
        // Copied row by row because the rows differ in length. From 4 by 3 to 6 by 2, two rows of
        // 4 cells are copied; row 1 moves from offset 4 to offset 6, and its last two cells stay
        // 0.
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(cells + size_t(y) * size_t(width), old + size_t(y) * size_t(t->m_mapWidth),
                        size_t(std::max(columns, 0)) * sizeof(uint32_t));
    }
    // Cells that still lie in the layer data were not allocated with new[], so deleting them would
    // corrupt the heap; other blocks belong to the element.
    if (t->m_pTiles != nullptr && !LayerDataHolds(t->m_pTiles)) delete[] t->m_pTiles;
    // Pointer and sizes change together: the cell built-ins check their coordinates against the
    // sizes and then index this block.
    t->m_pTiles = cells;
    t->m_mapWidth = width;
    t->m_mapHeight = height;
}

void F_TilemapSetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t = Tilemap("tilemap_set_width", result, -1.0, argc, args, 2);
    if (t == nullptr) return;
    const int32_t width = QFGetInt32(args, 1);
    // The other side is raised to 1 as Resize does it, so this tests the size that would really be
    // allocated. Resize gives up silently on a size too large, so the report has to come from
    // here.
    if (width != t->m_mapWidth && RefusedSize("tilemap_set_width", width, std::max(t->m_mapHeight, 1))) return;
    if (width != t->m_mapWidth) t->Resize(width, t->m_mapHeight);
}

void F_TilemapSetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t = Tilemap("tilemap_set_height", result, -1.0, argc, args, 2);
    if (t == nullptr) return;
    const int32_t height = QFGetInt32(args, 1);
    // The same order as for the width: an unchanged height is neither refused nor resized.
    if (height != t->m_mapHeight && RefusedSize("tilemap_set_height", std::max(t->m_mapWidth, 1), height)) return;
    if (height != t->m_mapHeight) t->Resize(t->m_mapWidth, height);
}

void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* t = Tilemap("tilemap_get_frame", result, -1.0, argc, args, 1,
                                          "tilemap_get_frame() - couldn't find specified tilemap\n"))
        SetResultReal(result, t->m_animationFrame);
}

void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* t = Tilemap("tilemap_set_mask", result, -1.0, argc, args, 2,
                                          "tilemap_set_mask() - couldn't find specified tilemap\n"))
        t->m_tiledataMask = QFGetUint32(args, 1);
}

void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* t = Tilemap("tilemap_get_mask", result, -1.0, argc, args, 1)) SetResultUnsigned(result, t->m_tiledataMask);
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("tilemap_set_global_mask", argc, 1)) return;
    // Shared by all tilemaps and also by draw_tile; it combines with each map's own mask instead
    // of replacing it.
    CLayerManager::m_TiledataMask = QFGetUint32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Answers whatever the argument count, unlike its setter.
    SetResultUnsigned(result, CLayerManager::m_TiledataMask);
}

// ---------------------------------------------------------------- cells

void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBoolResult(result, false);
    if (!LayerArgCount("tilemap_set", argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    CLayerTilemapElement* t = TilemapArg(args);
    if (t == nullptr) {
        QFWarning("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    // No corrupted text is given here, so a map without cells gets the warning below instead of an
    // error.
    uint32_t* cells = Cells(t);
    if (cells == nullptr) {
        QFWarning("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const int32_t x = QFGetInt32(args, 2), y = QFGetInt32(args, 3);
    // A cell outside the map is not reported; the script sees it from the false result.
    if (x < 0 || x >= t->m_mapWidth || y < 0 || y >= t->m_mapHeight) return;
    const uint32_t value = uint32_t(QFGetInt32(args, 1));
    const CTileset* tileset = Tileset_Data(t->m_backgroundIndex);
    // Valid indices run from 0 to m_tileCount - 1. Without a tileset there is no count to compare
    // with, and the value is accepted.
    if (tileset != nullptr && int64_t(MaskedIndex(t, value)) >= tileset->m_tileCount) {
        QFWarning("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    SetBoolResult(result, true);
    // Cells are stored row after row: in a map 10 wide, column 3 of row 2 is cell 23. The value
    // goes in with its flag bits and without the masks.
    cells[size_t(x) + size_t(y) * size_t(t->m_mapWidth)] = value;
}

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t = Tilemap("tilemap_get", result, -1.0, argc, args, 3, "tilemap_get() - couldn't find specified tilemap\n");
    if (t == nullptr) return;
    const uint32_t* cells = Cells(t, "tilemap_get() - tilemap element corrupted");
    if (cells == nullptr) return;
    const int32_t x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    if (x < 0 || x >= t->m_mapWidth || y < 0 || y >= t->m_mapHeight) return;
    // The value as stored, flag bits included and masks not applied. The coordinates were checked
    // against the map size, as this index is not clamped.
    SetResultUnsigned(result, cells[size_t(x) + size_t(y) * size_t(t->m_mapWidth)]);
}

namespace {

// The cell under a pixel: false when the pixel lies outside the map.
struct PixelCell {
    CLayerTilemapElement* t;
    // Points into the element's block, so it holds only until the map is resized or destroyed; the
    // built-ins use it within a single call.
    uint32_t* cells;
    // The computed column and row before clamping; ClampedCell holds them inside the map when a
    // cell is read or written.
    int32_t cx, cy;
};

// The setter (4 arguments) presets false and ends its reports with a line end.
bool CellAtPixel(const char* name, RValue& result, double preset, int argc, RValue* args, int expected, PixelCell* out)
{
    // The expected count also tells the setter from the getters, so a new getter taking four
    // arguments would be treated as a setter here.
    const bool setter = expected == 4;
    const char* end = setter ? "\n" : "";
    if (setter) SetBoolResult(result, false);
    else SetResultReal(result, preset);
    if (!LayerArgCount(name, argc, expected)) return false;
    CLayerTilemapElement* t = TilemapArg(args);
    // One on no layer counts as absent.
    if (t == nullptr || t->m_pLayer == nullptr) {
        QFWarning("%s() - couldn't find specified tilemap\n", name);
        return false;
    }
    // Fetched before the bounds test, so a map without cells is reported as corrupted wherever the
    // pixel lies.
    uint32_t* cells = TilemapElementCells(t);
    if (cells == nullptr) {
        QFError("%s() - tilemap element corrupted%s", name, end);
        return false;
    }
    const CTileset* tileset = Tileset_Data(t->m_backgroundIndex);
    if (tileset == nullptr) {
        QFError("%s() - could not find tileset for this map%s", name, end);
        return false;
    }
    // The setter carries the tile value as argument 1, which moves its pixel pair to arguments 2
    // and 3.
    const int pixel = setter ? 2 : 1;
    // Room pixels become map pixels by taking off the map's position and its layer's offset. With
    // 100 and 20, pixel 155 is map pixel 35, which is column 2 for tiles 16 wide.
    const float lx = QFGetFloat(args, pixel) - (t->m_x + t->m_pLayer->m_xoffset);
    const float ly = QFGetFloat(args, pixel + 1) - (t->m_y + t->m_pLayer->m_yoffset);
    const float tw = float(tileset->m_tileWidth), th = float(tileset->m_tileHeight);
    // The far edges are outside. A tile size or map size of zero makes the limit 0 and is turned
    // away here, before the division below and before ClampedCell needs a size of at least 1.
    if (lx < 0.0f || lx >= tw * float(t->m_mapWidth) || ly < 0.0f || ly >= th * float(t->m_mapHeight)) return false;
    const float rx = 1.0f / tw, ry = 1.0f / th;
    *out = {t, cells, int32_t(std::floor(lx * rx)), int32_t(std::floor(ly * ry))};
    return true;
}

// Multiplying by a rounded reciprocal can put a pixel just inside the far edge one cell too far,
// so the cell is held inside the grid. The reference lets the setter write the cell in place.
uint32_t& ClampedCell(PixelCell& c)
{
    const int32_t x = std::clamp(c.cx, 0, c.t->m_mapWidth - 1);
    const int32_t y = std::clamp(c.cy, 0, c.t->m_mapHeight - 1);
    return c.cells[size_t(x) + size_t(y) * size_t(c.t->m_mapWidth)];
}

}  // namespace

void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PixelCell c;
    if (!CellAtPixel("tilemap_set_at_pixel", result, -1.0, argc, args, 4, &c)) return;
    const uint32_t value = uint32_t(QFGetInt32(args, 1));
    // The tileset needs no null test here, as CellAtPixel returns true only after finding it.
    if (int64_t(MaskedIndex(c.t, value)) >= Tileset_Data(c.t->m_backgroundIndex)->m_tileCount) {
        QFWarning("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    // Set only after both tests, so true means that the cell was written.
    SetBoolResult(result, true);
    ClampedCell(c) = value;
}

void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PixelCell c;
    // Outside the map the result stays -1, which no stored value can produce because cells are
    // returned unsigned.
    if (CellAtPixel("tilemap_get_at_pixel", result, -1.0, argc, args, 3, &c)) SetResultUnsigned(result, ClampedCell(c));
}

void F_TilemapGetCellXAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PixelCell c;
    // The column alone, counted from 0; the cell's content plays no part, and -1 means that the
    // pixel is outside.
    if (CellAtPixel("tilemap_get_cell_x_at_pixel", result, -1.0, argc, args, 3, &c)) SetResultReal(result, c.cx);
}

void F_TilemapGetCellYAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PixelCell c;
    if (CellAtPixel("tilemap_get_cell_y_at_pixel", result, -1.0, argc, args, 3, &c)) SetResultReal(result, c.cy);
}

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t = Tilemap("tilemap_clear", result, -1.0, argc, args, 2);
    // A tilemap that is on no layer is left as it is, without a message.
    if (t == nullptr || t->m_pLayer == nullptr) return;
    uint32_t* cells = Cells(t, "tilemap_clear() - tilemap element corrupted");
    if (cells == nullptr) return;
    const uint32_t value = uint32_t(QFGetInt32(args, 1));
    // One value, flag bits included, goes into width times height cells; passing 0 empties the
    // map.
    std::fill(cells, cells + size_t(t->m_mapWidth) * size_t(t->m_mapHeight), value);
}

// ---------------------------------------------------------------- drawing

void F_DrawTilemap(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t =
        Tilemap("draw_tilemap", result, -1.0, argc, args, 3, "draw_tilemap() - couldn't find specified tilemap\n");
    // Called for its check and to have the cells decoded; the drawer gets the element and not the
    // pointer.
    if (t == nullptr || Cells(t, "draw_tilemap() - tilemap element corrupted") == nullptr) return;
    const float x = QFGetFloat(args, 1), y = QFGetFloat(args, 2);
    // The null layer makes the map draw at the given x and y instead of its own position, at the
    // current drawing depth unless a depth is forced.
    DrawLayerTilemapElement(&g_roomExtents, nullptr, t, x, y, DrawingDepth(GR_Depth));
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("draw_tile", argc, 5)) return;
    CTileset* tileset = Tileset_Data(QFGetInt32(args, 0));
    if (tileset == nullptr) {
        QFWarning("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t value = uint32_t(QFGetInt32(args, 1));
    // Compares the index before any mask, while DrawTile applies the global mask afterwards; a
    // value refused here might still have been in range once masked.
    if (int64_t(value & TILE_INDEX_MASK) >= tileset->m_tileCount) {
        QFWarning("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int frame = QFGetInt32(args, 2);
    const float x = QFGetFloat(args, 3), y = QFGetFloat(args, 4);
    // The depth is that of the calling instance, where draw_tilemap uses the current drawing
    // depth; a forced depth replaces both.
    DrawTile(&g_roomExtents, tileset, value, frame, x, y, DrawingDepth(GetInstanceDepth(self)));
}

// ---------------------------------------------------------------- tile values

namespace {

// A tile built-in's value argument; false after the count message.
bool TileArgs(const char* message, RValue& result, int argc, int expected)
{
    // Set before the count is checked, so a wrong call returns -1 after its message.
    SetResultReal(result, -1.0);
    if (argc == expected) return true;
    QFErrorC(message);
    return false;
}

// The same 32 bits read as a signed number: a value with the top bit set comes out negative, which
// fits the int32 that the tile built-ins read their argument as.
void SetTileResult(RValue& result, uint32_t value) { SetResultReal(result, double(int32_t(value))); }

void SetTileFlag(const char* message, RValue& result, int argc, RValue* args, uint32_t bit)
{
    if (!TileArgs(message, result, argc, 2)) return;
    const uint32_t t = uint32_t(QFGetInt32(args, 0));
    // More than 0.5 counts as true, so 1 sets the bit while 0, 0.5 and negative numbers clear it.
    const bool set = QFGetFloat(args, 1) > 0.5f;
    // The other bits stay as they are: setting mirror on tile 5 gives 0x10000005, and clearing it
    // gives 5 again.
    SetTileResult(result, set ? (t | bit) : (t & ~bit));
}

void GetTileFlag(const char* message, RValue& result, int argc, RValue* args, uint32_t bit)
{
    if (!TileArgs(message, result, argc, 1)) return;
    // Answers 1 or 0 and not the bit itself, which for mirror would be 268435456.
    SetResultReal(result, (uint32_t(QFGetInt32(args, 0)) & bit) != 0 ? 1.0 : 0.0);
}

}  // namespace

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!TileArgs("tile_set_empty() - wrong number of arguments", result, argc, 1)) return;
    // Clears the index alone: 0x10000005 becomes 0x10000000, an empty tile that still carries its
    // mirror bit.
    SetTileResult(result, uint32_t(QFGetInt32(args, 0)) & ~TILE_INDEX_MASK);
}

void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!TileArgs("tile_set_index() - wrong number of arguments", result, argc, 2)) return;
    const uint32_t t = uint32_t(QFGetInt32(args, 0));
    // The constant is the complement of TILE_INDEX_MASK, so the old index goes and the flags stay:
    // 0x20000007 with index 3 becomes 0x20000003.
    SetTileResult(result, (t & 0xFFF80000u) | uint32_t(QFGetInt32(args, 1)));
}

void F_TileSetFlip(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFlag("tile_set_flip() - wrong number of arguments", r, n, a, TILE_FLIP); }
void F_TileSetMirror(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFlag("tile_set_mirror() - wrong number of arguments", r, n, a, TILE_MIRROR); }
void F_TileSetRotate(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTileFlag("tile_set_rotate() - wrong number of arguments", r, n, a, TILE_ROTATE); }

void F_TilemapTileGetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!TileArgs("tilemap_tile_get_empty() - wrong number of arguments", result, argc, 1)) return;
    // Empty depends on the index alone: 0x10000000 gives 1 although its mirror bit is set, which
    // is also how the drawing code skips it.
    SetResultReal(result, (uint32_t(QFGetInt32(args, 0)) & TILE_INDEX_MASK) == 0 ? 1.0 : 0.0);
}

void F_TilemapTileGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!TileArgs("tilemap_tile_get_index() - wrong number of arguments", result, argc, 1)) return;
    // Cuts off the flag bits, so 0x20000003 gives 3; the tilemap masks play no part, as a bare
    // value belongs to no map.
    SetResultReal(result, double(uint32_t(QFGetInt32(args, 0)) & TILE_INDEX_MASK));
}

void F_TilemapTileGetFlip(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFlag("tilemap_tile_get_flip() - wrong number of arguments", r, n, a, TILE_FLIP); }
void F_TilemapTileGetMirror(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFlag("tilemap_tile_get_mirror() - wrong number of arguments", r, n, a, TILE_MIRROR); }
void F_TilemapTileGetRotate(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTileFlag("tilemap_tile_get_rotate() - wrong number of arguments", r, n, a, TILE_ROTATE); }
