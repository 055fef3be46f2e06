// Tilemap collision tests: the common walk over the cells under a query, the mapping of
// a tile's pixels into its collision sprite's mask, and the pixel tests per shape.
#include "builtins/tilemap_collision.h"

#include <algorithm>
#include <cmath>

#include "core/instance.h"
#include "core/rvalue_convert.h"
#include "data/ds_list.h"
#include "draw/sprite.h"
#include "layers/layer_elements.h"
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
    size_t maskLength = 0;
    tagQFRECT maskLayout = {0.0f, 0.0f, 0.0f, 0.0f};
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
    if (f.sprite->i_colkind == COLKIND_PRECISE) f.mask = f.sprite->GetMaskData(0, &f.maskLength, &f.maskLayout);
    const int32_t step = f.tw + f.tileset->m_tileSepX;
    f.tilesPerRow = step > 0 ? f.sprite->i_width / step : 0;
    f.ox = element->m_x + layer->m_xoffset;
    f.oy = element->m_y + layer->m_yoffset;
    f.width = element->m_mapWidth;
    f.height = element->m_mapHeight;
    return true;
}

// The cells the box covers; false when none.
bool RangeOf(const TileFrame& f, float x1, float y1, float x2, float y2, CellRange& out)
{
    const float cx0 = std::max(0.0f, std::floor((std::min(x1, x2) - f.ox) / float(f.tw)));
    const float cx1 = std::min(float(f.width - 1), std::floor((std::max(x1, x2) - f.ox) / float(f.tw)));
    const float cy0 = std::max(0.0f, std::floor((std::min(y1, y2) - f.oy) / float(f.th)));
    const float cy1 = std::min(float(f.height - 1), std::floor((std::max(y1, y2) - f.oy) / float(f.th)));
    if (!(cx0 <= cx1 && cy0 <= cy1)) return false;  // also false for NaN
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

// One tile's pixels as its collision sprite's mask gives them.
class TilePixels {
public:
    TilePixels(const TileFrame& f, uint32_t value, uint32_t shown) : m_f(f)
    {
        if (f.mask != nullptr) GenerateTileMapUVs(m_uv, shown, f.tilesPerRow, f.tw, f.th, value, f.tileset);
    }

    // Pixel (k, m) of the tile, both inside it. It is read at its centre through the
    // corners so that a mirrored, flipped or turned tile reads the mirror pixel exactly.
    bool Set(int32_t k, int32_t m) const
    {
        if (m_f.mask == nullptr) return true;
        const float fx = (float(k) + 0.5f) / float(m_f.tw), fy = (float(m) + 0.5f) / float(m_f.th);
        const float u = m_uv[0] + fx * (m_uv[2] - m_uv[0]) + fy * (m_uv[6] - m_uv[0]);
        const float v = m_uv[1] + fx * (m_uv[3] - m_uv[1]) + fy * (m_uv[7] - m_uv[1]);
        const float uMin = std::min({m_uv[0], m_uv[2], m_uv[4]}), uMax = std::max({m_uv[0], m_uv[2], m_uv[4]});
        const float vMin = std::min({m_uv[1], m_uv[3], m_uv[5]}), vMax = std::max({m_uv[1], m_uv[3], m_uv[5]});
        const float px = std::clamp(std::floor(u), uMin, uMax - 1.0f);
        const float py = std::clamp(std::floor(v), vMin, vMax - 1.0f);
        return m_f.sprite->ColMaskSet(px, py, m_f.mask, m_f.maskLength, m_f.maskLayout, 1.0f, 1.0f, true);
    }

private:
    const TileFrame& m_f;
    ColVert m_uv{};
};

int32_t ClampPixel(float offset, int32_t size)
{
    return std::clamp(int32_t(std::nearbyint(std::clamp(offset, -1.0f, float(size)))), 0, size - 1);
}

// A room point: the cell it lies in (a miss outside the map) and its pixel there.
bool PointHits(const TileFrame& f, float x, float y, bool precise)
{
    const float fc = (x - f.ox) / float(f.tw), fr = (y - f.oy) / float(f.th);
    if (!(fc >= 0.0f && fr >= 0.0f && fc < float(f.width) && fr < float(f.height))) return false;
    const int32_t c = int32_t(fc), r = int32_t(fr);
    uint32_t shown = 0;
    const uint32_t value = CellValue(f, c, r, shown);
    if (value == 0) return false;
    if (!precise || f.mask == nullptr) return true;
    const float left = f.ox + float(c) * float(f.tw), top = f.oy + float(r) * float(f.th);
    return TilePixels(f, value, shown).Set(ClampPixel(x - left, f.tw), ClampPixel(y - top, f.th));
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

// The tile's pixels whose room points (left + k, top + m) pass `inside`, k in [k0, k1].
template <typename Inside>
bool AnyPixel(const TilePixels& pixels, int32_t tw, int32_t th, float left, float top, float x1, float x2,
              Inside inside)
{
    const float lo = x1 - left, hi = x2 - left;
    if (!(lo <= hi)) return false;                // also for NaN
    const int32_t k0 = int32_t(std::ceil(std::clamp(lo, 0.0f, float(tw))));
    const int32_t k1 = std::min(tw - 1, int32_t(std::floor(std::clamp(hi, -1.0f, float(tw)))));
    for (int32_t k = k0; k <= k1; ++k)
        for (int32_t m = 0; m < th; ++m)
            if (inside(left + float(k), top + float(m)) && pixels.Set(k, m)) return true;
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

void GenerateTileMapUVs(ColVert& out, uint32_t shownTile, int32_t tilesPerRow, int32_t tileWidth,
                        int32_t tileHeight, uint32_t cell, const CTileset* tileset)
{
    const uint32_t c = tilesPerRow > 0 ? shownTile % uint32_t(tilesPerRow) : 0;
    const uint32_t r = tilesPerRow > 0 ? shownTile / uint32_t(tilesPerRow) : 0;
    const float uL = float(c) * float(tileWidth + tileset->m_tileSepX), uR = uL + float(tileWidth);
    const float vT = float(r) * float(tileHeight + tileset->m_tileSepY), vB = vT + float(tileHeight);
    ColVert v = {uL, vT, uR, vT, uR, vB, uL, vB};
    auto corner = [&](int i) { return std::array<float, 2>{v[2 * i], v[2 * i + 1]}; };
    auto reorder = [&](int a, int b, int cc, int d) {
        const std::array<float, 2> p[4] = {corner(a), corner(b), corner(cc), corner(d)};
        for (int i = 0; i < 4; ++i) v[2 * i] = p[i][0], v[2 * i + 1] = p[i][1];
    };
    if ((cell & TILE_MIRROR) != 0) reorder(1, 0, 3, 2);
    if ((cell & TILE_FLIP) != 0) reorder(3, 2, 1, 0);
    if ((cell & TILE_ROTATE) != 0) reorder(3, 0, 1, 2);
    out = v;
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
    return Report(PointHits(f, x, y, true), tilemap, list);
}

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise)
{
    TileFrame f;
    CellRange range;
    if (!OpenFrame(tilemap, "Tilemap_CollisionRect", f) || !RangeOf(f, x1, y1, x2, y2, range)) return false;
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    const bool hit = WalkCells(f, range, [&](uint32_t value, uint32_t shown, int32_t c, int32_t row) {
        if (!precise || f.mask == nullptr) return true;
        const float left = f.ox + float(c) * float(f.tw), top = f.oy + float(row) * float(f.th);
        return AnyPixel(TilePixels(f, value, shown), f.tw, f.th, left, top, l, r,
                        [&](float, float y) { return y >= t && y <= b; });
    });
    return Report(hit, tilemap, list);
}

bool Tilemap_CollisionEllipse(int32_t tilemap, CDS_List* list, bool precise, float x1, float y1, float x2, float y2)
{
    TileFrame f;
    CellRange range;
    if (!OpenFrame(tilemap, "Tilemap_CollisionEllipse", f) || !RangeOf(f, x1, y1, x2, y2, range)) return false;
    // The ellipse spans the pixels x1 to x2, so it reaches half a pixel past each.
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    const float a = std::fabs(x2 - x1) * 0.5f + 0.5f, b = std::fabs(y2 - y1) * 0.5f + 0.5f;
    auto inside = [&](float x, float y) {
        const float dx = (x - cx) / a, dy = (y - cy) / b;
        return dx * dx + dy * dy <= 1.0f;
    };
    const bool wholeTiles = !precise || f.mask == nullptr;
    const bool hit = WalkCells(f, range, [&](uint32_t value, uint32_t shown, int32_t c, int32_t r) {
        const float left = f.ox + float(c) * float(f.tw), top = f.oy + float(r) * float(f.th);
        if (wholeTiles) {
            // The pixel nearest the centre on each axis is the one most inside.
            const float nx = left + std::clamp(std::nearbyint(cx - left), 0.0f, float(f.tw - 1));
            const float ny = top + std::clamp(std::nearbyint(cy - top), 0.0f, float(f.th - 1));
            return inside(nx, ny);
        }
        return AnyPixel(TilePixels(f, value, shown), f.tw, f.th, left, top, cx - a, cx + a, inside);
    });
    return Report(hit, tilemap, list);
}

bool Tilemap_CollisionLine(int32_t tilemap, CDS_List* list, bool precise, float x1, float y1, float x2, float y2)
{
    TileFrame f;
    CellRange range;
    if (!OpenFrame(tilemap, "Tilemap_CollisionLine", f) || !RangeOf(f, x1, y1, x2, y2, range)) return false;
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    // One sample per pixel step along the longer axis, each rounded to the pixel it
    // falls in and tested as a point there; only the samples near the map are taken.
    const float dx = x2 - x1, dy = y2 - y1;
    const float span = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
    const int32_t steps = span < 1.0f ? 0 : int32_t(std::min(span, 1e7f));
    float t0 = 0.0f, t1 = 1.0f;
    const auto clip = [&](float p, float d, float lo, float hi) {
        if (d == 0.0f) return p >= lo && p <= hi;
        float a = (lo - p) / d, b = (hi - p) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    if (!clip(x1, dx, f.ox - 1.0f, f.ox + float(f.width) * float(f.tw) + 1.0f) ||
        !clip(y1, dy, f.oy - 1.0f, f.oy + float(f.height) * float(f.th) + 1.0f))
        return false;
    const int32_t first = std::max(0, int32_t(std::floor(t0 * float(steps))));
    const int32_t last = std::min(steps, int32_t(std::ceil(t1 * float(steps))));
    bool hit = false;
    for (int32_t i = first; i <= last && !hit; ++i) {
        const float t = steps == 0 ? 0.0f : float(i) / float(steps);
        hit = PointHits(f, std::nearbyint(x1 + dx * t), std::nearbyint(y1 + dy * t), precise);
    }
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
            const float left = f.ox + float(c) * float(f.tw), top = f.oy + float(r) * float(f.th);
            const float right = left + float(f.tw), bottom = top + float(f.th);
            if (!(precise && (f.mask != nullptr || ownPrecise)))
                return ValidBBoxOverlap(box.left, box.right, box.top, box.bottom, left, right, top, bottom);
            // The instance's mask against the tile's, through the tile's room and texture corners.
            ColVert uv;
            GenerateTileMapUVs(uv, shown, f.tilesPerRow, f.tw, f.th, value, f.tileset);
            const ColVertPos pos = {{left, right, right, left}, {top, top, bottom, bottom}};
            const ColVertTex tex = {{uv[0], uv[2], uv[4], uv[6]}, {uv[1], uv[3], uv[5], uv[7]}};
            return own->PreciseCollisionTilemap(frame, box, instance->i_x, instance->i_y, instance->i_imagescalex,
                                                instance->i_imagescaley, instance->i_imageangle, pos, tex, f.mask,
                                                f.sprite);
        });
    }
    instance->SetPosition(savedX, savedY);
    instance->i_bbox = savedBox;
    return Report(hit, tilemap, list);
}
