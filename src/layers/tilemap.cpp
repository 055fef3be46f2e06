// Tile values, run-length grids and tile drawing.
#include "layers/tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/game_chunk.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "layers/layer_manager.h"
#include "layers/tileset.h"

namespace {

using Vertex = TexturedVertex;
constexpr int kVertexFormat = 24;
// A tile takes six vertices, so this is the largest number of whole tiles one AllocVerts request
// may ask for; DrawTilemapCells splits larger grids into several requests.
constexpr int kMaxTilesPerAlloc = Graphics::GetMaxDynamicVertexCount() / 6;

// Where one tileset's tiles lie, as CalcLayerTilemapParams works it out.
struct TileSpace {
    // Stays null when CalcLayerTilemapParams finds no usable texture. The drawers test it before
    // they use the other fields, which then hold just their defaults.
    RTexture* texture = nullptr;
    float uOrigin = 0, vOrigin = 0, tileU = 0, tileV = 0, stepU = 0, stepV = 0, scaleX = 1, scaleY = 1;
    // Picks the drawing path. When false, the scales alone have been worked out and the u and v
    // fields are still zero, so EmitTile must not be used.
    bool whole = false;

    explicit TileSpace(CTileset* tileset)
    {
        CalcLayerTilemapParams(tileset, &texture, uOrigin, vOrigin, tileU, tileV, stepU, stepV, scaleX, scaleY, whole);
    }
};

// The six vertices of tile t at (x, y)-(x + w, y + h): top-left, top-right, bottom-left,
// bottom-left, top-right, bottom-right; colours c are top-left, top-right, bottom-right,
// bottom-left.
void EmitTile(Vertex* v, const TileSpace& s, int32_t columns, uint32_t t, uint32_t value, float x, float y, float w,
              float h, float z, const uint32_t* c)
{
    // Tiles are numbered row by row: with 8 columns, tile 19 is column 3, row 2. Without a column
    // count all tiles count as one row, which also avoids dividing by zero.
    const uint32_t col = columns > 0 ? t % uint32_t(columns) : t;
    const uint32_t row = columns > 0 ? t / uint32_t(columns) : 0;
    const float uL = s.uOrigin + float(col) * s.stepU, uR = uL + s.tileU;
    const float vT = s.vOrigin + float(row) * s.stepV, vB = vT + s.tileV;
    // Mirror and flip swap texture coordinates and leave the corners where they are, so the quad
    // covers the same area and keeps its winding.
    const bool mirror = (value & TILE_MIRROR) != 0, flip = (value & TILE_FLIP) != 0;
    const float L = mirror ? uR : uL, R = mirror ? uL : uR;
    const float T = flip ? vB : vT, B = flip ? vT : vB;
    struct UV { float u, v; } tl{L, T}, tr{R, T}, bl{L, B}, br{R, B};
    // Applied after mirror and flip, since L, R, T and B are already swapped here. The top-left
    // corner takes the picture's bottom-left, a quarter turn clockwise; the quad itself stays w by
    // h.
    if ((value & TILE_ROTATE) != 0) tl = {L, B}, tr = {L, T}, bl = {R, B}, br = {R, T};
    const Vertex vtl{x, y, z, c[0], tl.u, tl.v}, vtr{x + w, y, z, c[1], tr.u, tr.v},
        vbl{x, y + h, z, c[3], bl.u, bl.v}, vbr{x + w, y + h, z, c[2], br.u, br.v};
    v[0] = vtl;
    v[1] = vtr;
    v[2] = vbl;
    v[3] = vbl;
    v[4] = vtr;
    v[5] = vbr;
}

// One tile through the tileset's general drawer, placed at the cell (x, y).
void DrawGeneralTile(CTileset* tileset, const TileSpace& s, uint32_t t, uint32_t value, float x, float y,
                     uint32_t colour, float alpha)
{
    const int32_t columns = tileset->m_columns;
    const uint32_t col = columns > 0 ? t % uint32_t(columns) : t;
    const uint32_t row = columns > 0 ? t / uint32_t(columns) : 0;
    const float tw = float(tileset->m_tileWidth), th = float(tileset->m_tileHeight);
    const float bx = float(tileset->m_outputBorderX), by = float(tileset->m_outputBorderY);
    // The step between tiles is the tile plus a border on both sides, in stored pixels. With
    // 16-pixel tiles, a border of 2 and scale 1, column 3 starts at 3 * 20 + 2 = 62.
    const float left = float(col) * s.scaleX * (tw + 2 * bx) + s.scaleX * bx;
    const float top = float(row) * s.scaleY * (th + 2 * by) + s.scaleY * by;
    const bool mirror = (value & TILE_MIRROR) != 0, flip = (value & TILE_FLIP) != 0;
    const bool rotate = (value & TILE_ROTATE) != 0;
    // The source rectangle was multiplied by the stored scale, so dividing by it here brings the
    // tile back to its full size; a negative sign mirrors or flips it.
    const float xscale = (mirror ? -1.0f : 1.0f) / s.scaleX, yscale = (flip ? -1.0f : 1.0f) / s.scaleY;
    float dx, dy;
    // A negative scale draws back from the anchor, so the anchor moves one tile along to keep the
    // picture inside its cell.
    if (!rotate) {
        dx = mirror ? tw : 0.0f;
        dy = flip ? th : 0.0f;
    } else {
        // Turned by -90 degrees, the tile's height runs along x and its width along y. The shifts
        // therefore trade places: flip decides dx and mirror decides dy.
        dx = flip ? 0.0f : th;
        dy = mirror ? tw : 0.0f;
    }
    tileset->DrawGeneral(left, top, s.scaleX * tw, s.scaleY * th, x + dx, y + dy, xscale, yscale,
                         rotate ? -90.0f : 0.0f, colour, colour, colour, colour, alpha);
}

// A float position divided into cells, truncated and held inside the int range.
int32_t CellOf(double position, int32_t size)
{
    // Truncation goes toward zero: with cells of 16, pixel -5 gives cell 0 and pixel -20 gives
    // cell -1. VisibleTileCells then holds the results inside the grid.
    const double cell = std::trunc(position / double(size));
    return int32_t(std::clamp(cell, -2147483648.0, 2147483647.0));
}

// Drops the fraction of an animation frame. NaN and infinities become frame 0, and the bounds lie
// just inside the int64 range because converting a larger float would be undefined.
int64_t FrameOf(float frame)
{
    if (!std::isfinite(frame)) return 0;
    return int64_t(std::clamp(double(frame), -9.0e18, 9.0e18));
}

}  // namespace

// ---------------------------------------------------------------- run-length data

int64_t DecodeTileMap(const uint8_t* source, size_t sourceBytes, uint32_t* target, int64_t count)
{
    if (count <= 0) return 0;
    int64_t produced = 0;                         // values the packets covered
    size_t at = 0;
    while (produced < count) {
        if (at >= sourceBytes) break;
        const uint8_t b = source[at++];
        // A repeat packet: 0x83 stores the next value 0x03 + 1 = 4 times, so one packet covers 1
        // to 128 cells.
        if ((b & 0x80) != 0) {
            if (sourceBytes - at < 4) break;
            uint32_t value;
            // Control bytes put the values at odd offsets, so they are copied out rather than read
            // through a uint32_t pointer.
            std::memcpy(&value, source + at, 4);
            at += 4;
            const int64_t n = (b & 0x7F) + 1;
            // The write is cut to the room left, but produced grows by the full run, which is how
            // the overshoot is noticed after the loop.
            std::fill_n(target + produced, std::min(n, count - produced), value);
            produced += n;
        } else {
            const int64_t n = b;
            // The whole packet must lie in the source, even if the grid needs just part of it. A
            // length of 0 stores nothing and still moves on by its control byte, so the loop
            // cannot stall.
            if (uint64_t(sourceBytes - at) < uint64_t(n) * 4) break;
            const int64_t kept = std::min(n, count - produced);
            std::memcpy(target + produced, source + at, size_t(kept) * 4);
            at += size_t(n) * 4;
            produced += n;
        }
    }
    // With count 10, runs of 8 and 4 bring produced to 12: ten values are stored, the message
    // shows -2 and 10 is returned.
    if (produced > count) {
        dbg_csol->Output("size mismatch got %d expected %d - sz=%d\n", int(produced), int(count), int(count - produced));
        return count;
    }
    // Data that ends before the grid is covered: the packets would be read past the
    // game data's end. The cells left are empty tiles.
    if (produced < count) {
        std::fill(target + produced, target + count, 0u);
        dbg_csol->Output("tile data ends after %d of %d values\n", int(produced), int(count));
    }
    return produced;
}

void DecodeTileMap(const uint32_t* source, uint32_t* target, int64_t count)
{
    const auto* p = reinterpret_cast<const uint8_t*>(source);
    // Cells outside the loaded game data have no known end here, so the limit is set out of reach
    // and count alone ends the decoding.
    const size_t bytes = MemoryInWad(p) ? size_t(g_pWADBaseAddress + g_nWADSize - p) : SIZE_MAX / 2;
    DecodeTileMap(p, bytes, target, count);
}

// ---------------------------------------------------------------- texture space

void CalcLayerTilemapParams(CTileset* tileset, RTexture** texture, float& uOrigin, float& vOrigin, float& tileU,
                            float& tileV, float& stepU, float& stepV, float& scaleX, float& scaleY, bool& whole)
{
    if (texture == nullptr) return;
    *texture = nullptr;
    // The output was cleared just before, so each early return from here on leaves a null texture
    // for the caller to test.
    if (tileset == nullptr) return;
    const float tw = float(tileset->m_tileWidth), th = float(tileset->m_tileHeight);
    const float bx = float(tileset->m_outputBorderX), by = float(tileset->m_outputBorderY);
    if (tileset->m_pTPE == nullptr) {
        const int32_t id = tileset->m_textureId;
        const float W = float(tileset->GetWidth()), H = float(tileset->GetHeight());
        if (id < 0 || W <= 0 || H <= 0 || !GR_Texture_Exists(id, false, false, false, true)) return;
        *texture = GR_Texture_Get(id, false, false, false, true);
        // Without a page entry the texture is the tileset's own image, so positions are plain
        // fractions of its size. At 256 wide with 16-pixel tiles and a border of 2, the origin is
        // 2/256, a tile 16/256 and a step 20/256.
        uOrigin = bx / W;
        vOrigin = by / H;
        tileU = tw / W;
        tileV = th / H;
        stepU = 2 * uOrigin + tileU;
        stepV = 2 * vOrigin + tileV;
        scaleX = scaleY = 1.0f;
        whole = true;
        return;
    }
    QFTPageEntry p;
    std::memcpy(&p, tileset->m_pTPE, sizeof p);
    RTexture* page = GR_Texture_Get(p.tp, false, false, false, true);
    if (page == nullptr) return;
    // Nothing was trimmed: the crop starts at the corner and has the original size, so tile
    // positions map straight onto the page.
    if (p.xOffset == 0 && p.yOffset == 0 && p.cropWidth == p.originalWidth && p.cropHeight == p.originalHeight) {
        if (p.cropWidth <= 0 || p.cropHeight <= 0) return;
        // Stored pixels per image pixel: an image 512 wide kept 256 wide on the page gives 0.5,
        // and tile sizes and borders shrink with it.
        scaleX = float(p.w) / float(p.cropWidth);
        scaleY = float(p.h) / float(p.cropHeight);
        const float su = page->texelW, sv = page->texelH;
        tileU = su * tw * scaleX;
        tileV = sv * th * scaleY;
        uOrigin = su * (float(p.x) + bx * scaleX);
        vOrigin = sv * (float(p.y) + by * scaleY);
        stepU = 2 * su * bx * scaleX + tileU;
        stepV = 2 * sv * by * scaleY + tileV;
        whole = true;
    } else {
        // A trimmed entry: the page holds the crop, so page pixels per image pixel are
        // its size over the crop's (the original size counts the trimmed margins too).
        if (p.cropWidth <= 0 || p.cropHeight <= 0) return;
        scaleX = float(p.w) / float(p.cropWidth);
        scaleY = float(p.h) / float(p.cropHeight);
        // The texture coordinates are left as the caller had them; DrawGeneralTile works from the
        // two scales instead.
        whole = false;
    }
    *texture = page;
}

// ---------------------------------------------------------------- drawing

TileCellRange VisibleTileCells(const tagQFRECT& visible, float ox, float oy, int32_t tileWidth, int32_t tileHeight,
                               int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (tileWidth <= 0 || tileHeight <= 0) return {0, 0, 0, 0};
    const double x0 = std::trunc(double(ox)), y0 = std::trunc(double(oy));
    TileCellRange r;
    r.firstCol = std::max(0, CellOf(double(visible.left) - x0, tileWidth));
    r.firstRow = std::max(0, CellOf(double(visible.top) - y0, tileHeight));
    // One tile is added before dividing so that a partly shown last column counts. For a view from
    // 40 to 100 over 16-pixel tiles at origin 0, the columns are 2 up to but not including 7.
    r.endCol = std::min(width, CellOf(double(visible.right) - x0 + tileWidth, tileWidth));
    r.endRow = std::min(height, CellOf(double(visible.bottom) - y0 + tileHeight, tileHeight));
    // An empty range is brought to zeros: two negative spans would otherwise multiply into a
    // positive cell count in DrawTilemapCells.
    if (r.endCol <= r.firstCol || r.endRow <= r.firstRow) return {0, 0, 0, 0};
    return r;
}

void DrawTilemapCells(const tagQFRECT* visible, CTileset* tileset, const uint32_t* cells, int32_t width,
                      int32_t height, uint32_t mask, float frame, float x, float y, float depth)
{
    if (tileset == nullptr || cells == nullptr || width <= 0 || height <= 0) return;
    const TileSpace s(tileset);
    if (s.texture == nullptr) return;
    const int32_t tw = tileset->m_tileWidth, th = tileset->m_tileHeight;
    if (tw <= 0 || th <= 0) return;
    const int64_t f = FrameOf(frame);
    if (!s.whole) {
        for (int32_t row = 0; row < height; ++row)
            for (int32_t col = 0; col < width; ++col) {
                const uint32_t value = cells[size_t(row) * size_t(width) + size_t(col)] & mask;
                const uint32_t t = tileset->FrameEntry(value & TILE_INDEX_MASK, f);
                if ((value & TILE_INDEX_MASK) == 0 || t == 0) continue;
                DrawGeneralTile(tileset, s, t, value, x + float(col) * float(tw), y + float(row) * float(th), 0xFFFFFF, 1.0f);
            }
        return;
    }
    TileCellRange r{0, 0, width, height};
    if (!CSprite::ms_ignoreCull) {
        // The rectangle is needed for culling alone, so a null one is accepted when culling is off
        // and draws nothing when it is on.
        if (visible == nullptr) return;
        r = VisibleTileCells(*visible, x, y, tw, th, width, height);
    }
    const uint32_t* colours = Graphics::GetColourArray(0xFFFFFF, 1.0f);
    // Cells still to visit, the current one included. Skipped cells count down too, so this is
    // never less than the tiles still to be drawn.
    int64_t remaining = int64_t(r.endCol - r.firstCol) * int64_t(r.endRow - r.firstRow);
    Vertex* v = nullptr;
    int64_t room = 0;                             // tiles left in the allocation
    for (int32_t row = r.firstRow; row < r.endRow; ++row)
        for (int32_t col = r.firstCol; col < r.endCol; ++col, --remaining) {
            const uint32_t value = cells[size_t(row) * size_t(width) + size_t(col)] & mask;
            const uint32_t t = tileset->FrameEntry(value & TILE_INDEX_MASK, f);
            if ((value & TILE_INDEX_MASK) == 0 || t == 0) continue;
            // Vertices are requested at the first tile that really draws, so an empty grid
            // requests none. The size assumes that each remaining cell draws.
            if (room == 0) {
                room = std::min<int64_t>(remaining, kMaxTilesPerAlloc);
                v = static_cast<Vertex*>(Graphics::AllocVerts(ePT_TriangleList, s.texture->pTexture, kVertexFormat,
                                                              int(room * 6)));
            }
            EmitTile(v, s, tileset->m_columns, t, value, x + float(col) * float(tw), y + float(row) * float(th), float(tw),
                     float(th), depth, colours);
            v += 6;
            --room;
        }
    // Returns the unused tail of the last request; earlier ones were filled before a new one was
    // made. If 10 cells were reserved and 3 were empty, 18 vertices go back.
    if (room > 0) Graphics::FreeVerts(int(room * 6));
}

void DrawTile(tagQFRECT* visible, CTileset* tileset, uint32_t value, int frame, float x, float y, float depth)
{
    if (visible == nullptr || tileset == nullptr) return;
    const TileSpace s(tileset);
    const int32_t tw = tileset->m_tileWidth, th = tileset->m_tileHeight;
    if (s.texture == nullptr || tw <= 0 || th <= 0) return;
    // A lone value belongs to no element, so the global mask is the only one applied.
    value &= CLayerManager::m_TiledataMask;
    const uint32_t t = tileset->FrameEntry(value & TILE_INDEX_MASK, frame);
    if ((value & TILE_INDEX_MASK) == 0 || t == 0) return;
    const uint32_t colour = Draw_Color & 0xFFFFFF;
    const float alpha = float(Draw_Alpha) / 255.0f;
    if (!s.whole) {
        DrawGeneralTile(tileset, s, t, value, x, y, colour, alpha);
        return;
    }
    // The rectangle was tested for null but is not used to cull: six vertices are requested and
    // filled even for a tile outside the view.
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(ePT_TriangleList, s.texture->pTexture, kVertexFormat, 6));
    EmitTile(v, s, tileset->m_columns, t, value, x, y, float(tw), float(th), depth,
             Graphics::GetColourArray(colour, alpha));
}

float AdvanceTilemapFrame(float frame, const CTileset* tileset, double framesPerSecond)
{
    // No frame time or no frames per second: the step would be infinite and the frame NaN.
    if (tileset == nullptr || tileset->m_framesPerTile < 1 || tileset->m_frameLength <= 0 || framesPerSecond <= 0)
        return frame;
    // The step in double precision; the sum and the remainder in single, as stored.
    const float step = float(1000000.0 / double(tileset->m_frameLength) / framesPerSecond);
    // With a frame length of 100000 and 50 frames per second the step is 0.2, so frame 3.9 of 4
    // goes on to 4.1 and wraps to 0.1.
    return std::fmod(frame + step, float(tileset->m_framesPerTile));
}
