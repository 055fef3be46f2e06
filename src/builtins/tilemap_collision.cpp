// Tilemap collision tests: the common walk over the cells under a query, each cell's
// room and texture corners, and the choice of the collision sprite's tile test per shape.
#include "builtins/tilemap_collision.h"

#include <algorithm>
#include <cmath>

#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/rvalue_convert.h"
#include "data/ds_list.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"
#include "script/code_error.h"

namespace {

// What every test needs of one tilemap element.
struct TileFrame {
    CLayerTilemapElement* element = nullptr;
    const uint32_t* cells = nullptr;
    const CTileset* tileset = nullptr;
    const CSprite* sprite = nullptr;              // collision sprite
    const uint8_t* mask = nullptr;                // its frame-0 mask; null when tiles collide whole
    int32_t tilesPerRow = 0;
    float ox = 0.0f, oy = 0.0f;                   // room position of cell (0, 0)
    int32_t tw = 0, th = 0;                       // tile size
    int32_t width = 0, height = 0;                // cells
};

// Columns [c0, c1] and rows [r0, r1].
struct CellRange {
    int32_t c0, c1, r0, r1;
};

bool OpenFrame(int32_t id, const char* who, TileFrame& f)
{
    CLayer* layer = nullptr;
    CLayerElementBase* base = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoomObj(), id, &layer);
    if (base == nullptr || (base->m_type & 0xFFFF) != eLayerElementType_Tilemap || layer == nullptr) return false;
    auto* element = static_cast<CLayerTilemapElement*>(base);
    f.element = element;
    f.cells = TilemapElementCells(element);
    if (f.cells == nullptr || element->m_mapWidth <= 0 || element->m_mapHeight <= 0) return false;
    f.tileset = Tileset_Data(element->m_backgroundIndex);
    if (f.tileset == nullptr) {
        QFError("%s() - could not find tileset for this map", who);
        return false;
    }
    f.tw = f.tileset->m_tileWidth;
    f.th = f.tileset->m_tileHeight;
    if (f.tw <= 0 || f.th <= 0) return false;
    const int32_t spriteIndex =
        element->m_collisionMaskSprite != -1 ? element->m_collisionMaskSprite : f.tileset->m_colMaskSprite;
    f.sprite = Sprite_Data(spriteIndex);
    if (f.sprite == nullptr || f.sprite->i_numb <= 0) return false;
    if (f.sprite->i_colkind == COLKIND_PRECISE) f.mask = f.sprite->GetMaskData(0);
    const int32_t step = f.tw + f.tileset->m_tileSepX;
    f.tilesPerRow = step > 0 ? f.sprite->i_width / step : 0;
    f.ox = element->m_x + layer->m_xoffset;
    f.oy = element->m_y + layer->m_yoffset;
    f.width = element->m_mapWidth;
    f.height = element->m_mapHeight;
    return true;
}

// The cells the box covers; false when none. The ends are whole cells before they are
// compared: a box whose near edge lies inside the last column or row (2.5 cells in, on
// a map of 3) would otherwise start past that column's index and meet nothing there.
bool RangeOf(const TileFrame& f, float x1, float y1, float x2, float y2, CellRange& out)
{
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return false;
    const float cx0 = std::max(0.0f, std::floor((std::min(x1, x2) - f.ox) / float(f.tw)));
    const float cx1 = std::min(float(f.width - 1), std::floor((std::max(x1, x2) - f.ox) / float(f.tw)));
    const float cy0 = std::max(0.0f, std::floor((std::min(y1, y2) - f.oy) / float(f.th)));
    const float cy1 = std::min(float(f.height - 1), std::floor((std::max(y1, y2) - f.oy) / float(f.th)));
    if (!(cx0 <= cx1 && cy0 <= cy1)) return false;
    out = {int32_t(cx0), int32_t(cx1), int32_t(cy0), int32_t(cy1)};
    return true;
}

// The cell's value after the masks when it shows a tile, else 0.
uint32_t CellValue(const TileFrame& f, int32_t c, int32_t r, uint32_t& shown)
{
    const uint32_t value = f.cells[int64_t(r) * f.width + c] & CLayerManager::m_TiledataMask &
                           f.element->m_tiledataMask;
    const uint32_t tile = value & TILE_INDEX_MASK;
    if (tile == 0) return 0;
    shown = f.tileset->FrameEntry(tile, int64_t(f.element->m_animationFrame));
    return shown != 0 ? value : 0;
}

// A cell's quad in the room and, after the tile's mirror, flip and turn, in the
// collision sprite.
struct TileCorners {
    ColVertPos pos;
    ColVertTex tex;
};

TileCorners CornersOf(const TileFrame& f, int32_t c, int32_t r, uint32_t value, uint32_t shown)
{
    const float left = f.ox + float(c) * float(f.tw), top = f.oy + float(r) * float(f.th);
    const float right = left + float(f.tw), bottom = top + float(f.th);
    TileCorners t = {{{left, right, right, left}, {top, top, bottom, bottom}}, {}};
    GenerateTileMapUVs(t.tex, shown, f.tilesPerRow, f.tw, f.th, value, f.tileset);
    return t;
}

// Whether a precise test of this frame reads the tiles' masks.
bool ReadsMasks(const TileFrame& f, bool precise) { return precise && f.sprite->i_colkind == COLKIND_PRECISE; }

// Whether a normalised box whose left edge lies in the cell's column (top t, right r,
// bottom b) reaches the cell.
bool BoxMeetsCell(const ColVertPos& pos, float t, float r, float b)
{
    return !(r < pos.x[0] || b < pos.y[0] || pos.y[2] <= t);
}

// The pixel of a tile nearest a room point inside it (ties to even, kept in the tile).
int32_t ClampPixel(float offset, int32_t size)
{
    return std::clamp(int32_t(std::nearbyint(std::clamp(offset, -1.0f, float(size)))), 0, size - 1);
}

// A room point: the cell it lies in (a miss outside the map) and the tile pixel it
// rounds to there, read through the tile sprite's point test so that a mirrored, flipped
// or turned tile reads its pixels where they are shown.
bool PointHits(const TileFrame& f, float x, float y)
{
    const float fc = (x - f.ox) / float(f.tw), fr = (y - f.oy) / float(f.th);
    if (!(fc >= 0.0f && fr >= 0.0f && fc < float(f.width) && fr < float(f.height))) return false;
    const int32_t c = int32_t(fc), r = int32_t(fr);
    uint32_t shown = 0;
    const uint32_t value = CellValue(f, c, r, shown);
    if (value == 0) return false;
    if (!ReadsMasks(f, true)) return true;
    const TileCorners t = CornersOf(f, c, r, value, shown);
    const float px = t.pos.x[0] + float(ClampPixel(x - t.pos.x[0], f.tw));
    const float py = t.pos.y[0] + float(ClampPixel(y - t.pos.y[0], f.th));
    return f.sprite->PreciseCollisionTilemapLine(f.mask, t.pos, t.tex, px, py, px, py);
}

// Every cell in range that shows a tile, until `test(value, shown, c, r)` says hit.
template <typename Test>
bool WalkCells(const TileFrame& f, const CellRange& range, Test test)
{
    for (int32_t c = range.c0; c <= range.c1; ++c) {
        for (int32_t r = range.r0; r <= range.r1; ++r) {
            uint32_t shown = 0;
            const uint32_t value = CellValue(f, c, r, shown);
            if (value != 0 && test(value, shown, c, r)) return true;
        }
    }
    return false;
}

bool Report(bool hit, int32_t tilemap, CDS_List* list)
{
    if (hit && list != nullptr) {
        const RValue ref = MakeRef(REF_TILEMAP, tilemap);
        list->Add(&ref);
    }
    return hit;
}

}  // namespace

void GenerateTileMapUVs(ColVertTex& out, uint32_t shownTile, int32_t tilesPerRow, int32_t tileWidth,
                        int32_t tileHeight, uint32_t cell, const CTileset* tileset)
{
    const uint32_t c = tilesPerRow > 0 ? shownTile % uint32_t(tilesPerRow) : 0;
    const uint32_t r = tilesPerRow > 0 ? shownTile / uint32_t(tilesPerRow) : 0;
    const float uL = float(c) * float(tileWidth + tileset->m_tileSepX), uR = uL + float(tileWidth);
    const float vT = float(r) * float(tileHeight + tileset->m_tileSepY), vB = vT + float(tileHeight);
    ColVertTex t = {{uL, uR, uR, uL}, {vT, vT, vB, vB}};
    const auto reorder = [&t](int a, int b, int c2, int d) {
        t = {{t.u[a], t.u[b], t.u[c2], t.u[d]}, {t.v[a], t.v[b], t.v[c2], t.v[d]}};
    };
    if ((cell & TILE_MIRROR) != 0) reorder(1, 0, 3, 2);
    if ((cell & TILE_FLIP) != 0) reorder(3, 2, 1, 0);
    if ((cell & TILE_ROTATE) != 0) reorder(3, 0, 1, 2);
    out = t;
}

bool ValidBBoxOverlap(float l1, float r1, float t1, float b1, float l2, float r2, float t2, float b2)
{
    return std::floor(std::max(l1, l2) + 0.49999f) != std::floor(std::min(r1, r2) + 0.5f) &&
           std::floor(std::max(t1, t2) + 0.49999f) != std::floor(std::min(b1, b2) + 0.5f);
}

bool Tilemap_PointPlace(int32_t tilemap, CDS_List* list, float x, float y)
{
    TileFrame f;
    if (!OpenFrame(tilemap, "Tilemap_PointPlace", f)) return false;
    return Report(PointHits(f, x, y), tilemap, list);
}

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise)
{
    TileFrame f;
    CellRange range;
    if (!OpenFrame(tilemap, "Tilemap_CollisionRect", f) || !RangeOf(f, x1, y1, x2, y2, range)) return false;
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    const bool masks = ReadsMasks(f, precise);
    const bool hit = WalkCells(f, range, [&](uint32_t value, uint32_t shown, int32_t c, int32_t row) {
        if (!masks) return true;
        const TileCorners q = CornersOf(f, c, row, value, shown);
        return BoxMeetsCell(q.pos, t, r, b) && f.sprite->PreciseCollisionTilemapRect(f.mask, q.pos, q.tex, l, t, r, b);
    });
    return Report(hit, tilemap, list);
}

bool Tilemap_CollisionEllipse(int32_t tilemap, CDS_List* list, bool precise, float x1, float y1, float x2, float y2)
{
    TileFrame f;
    CellRange range;
    if (!OpenFrame(tilemap, "Tilemap_CollisionEllipse", f) || !RangeOf(f, x1, y1, x2, y2, range)) return false;
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    const bool masks = ReadsMasks(f, precise);
    const bool hit = WalkCells(f, range, [&](uint32_t value, uint32_t shown, int32_t c, int32_t row) {
        const TileCorners q = CornersOf(f, c, row, value, shown);
        if (!masks) return CSprite::CollisionTilemapEllipse(q.pos, x1, y1, x2, y2);
        if (q.pos.x[1] <= l || !BoxMeetsCell(q.pos, t, r, b)) return false;
        return f.sprite->PreciseCollisionTilemapEllipse(f.mask, q.pos, q.tex, l, t, r, b);
    });
    return Report(hit, tilemap, list);
}

bool Tilemap_CollisionLine(int32_t tilemap, CDS_List* list, bool precise, float x1, float y1, float x2, float y2)
{
    TileFrame f;
    CellRange range;
    if (!OpenFrame(tilemap, "Tilemap_CollisionLine", f) || !RangeOf(f, x1, y1, x2, y2, range)) return false;
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    const bool masks = ReadsMasks(f, precise);
    const bool hit = WalkCells(f, range, [&](uint32_t value, uint32_t shown, int32_t c, int32_t row) {
        const TileCorners q = CornersOf(f, c, row, value, shown);
        if (!masks) return CSprite::CollisionTilemapLine(q.pos, x1, y1, x2, y2);
        if (q.pos.x[1] <= x1) return false;
        // The segment clipped to the cell's column.
        float ax = x1, ay = y1, bx = x2, by = y2;
        if (x1 != x2) {
            const float slope = (y2 - y1) / (x2 - x1);
            if (ax < q.pos.x[0]) ax = q.pos.x[0], ay = y1 + (ax - x1) * slope;
            if (bx > q.pos.x[1]) bx = q.pos.x[1], by = y1 + (bx - x1) * slope;
        }
        if (std::max(ay, by) < q.pos.y[0] || std::min(ay, by) > q.pos.y[2]) return false;
        return f.sprite->PreciseCollisionTilemapLine(f.mask, q.pos, q.tex, ax, ay, bx, by);
    });
    return Report(hit, tilemap, list);
}

bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t tilemap, CDS_List* list, bool precise)
{
    if ((instance->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(true);
    const tagQFRECT savedBox = instance->i_bbox;
    const float savedX = instance->i_x, savedY = instance->i_y;
    instance->SetPosition(x, y);
    if ((instance->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(false);
    const tagQFRECT box = instance->i_bbox;

    bool hit = false;
    const CSprite* own = Sprite_Data(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
    TileFrame f;
    CellRange range;
    if (own != nullptr && own->i_numb > 0 && OpenFrame(tilemap, "Tilemap_InstancePlace", f) &&
        RangeOf(f, box.left, box.top, box.right, box.bottom, range)) {
        const bool ownPrecise = own->i_colkind == COLKIND_PRECISE;
        const float index = std::trunc(instance->i_imageindex);
        const int frame = std::fabs(index) < 2147483648.0f ? int(index) : 0;
        hit = WalkCells(f, range, [&](uint32_t value, uint32_t shown, int32_t c, int32_t r) {
            const TileCorners q = CornersOf(f, c, r, value, shown);
            if (!ReadsMasks(f, precise) && !(precise && ownPrecise))
                return ValidBBoxOverlap(box.left, box.right, box.top, box.bottom, q.pos.x[0], q.pos.x[1], q.pos.y[0],
                                        q.pos.y[2]);
            return own->PreciseCollisionTilemap(frame, box, instance->i_x, instance->i_y, instance->i_imagescalex,
                                                instance->i_imagescaley, instance->i_imageangle, q.pos, q.tex, f.mask,
                                                f.sprite);
        });
    }
    instance->SetPosition(savedX, savedY);
    instance->i_bbox = savedBox;
    return Report(hit, tilemap, list);
}
