// Nine-slice drawing: the 3 x 3 grid of a frame at a drawn size, each cell stretched
// or tiled by its mode, kept as triangles in the settings' cache and emitted into the
// vertex batch moved, rotated and tinted. The all-stretch grid skips the cache.
//
// A tile cut at the cell's edge keeps the slice's leading part; a mirrored tile is that
// part flipped.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/qf_matrix.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

// A cell needing more tiles than this (a tiny slice over a huge size) is cut short,
// so that one draw cannot take the machine's memory.
constexpr int64_t kMaxTilesPerCell = 65536;

// What a frame is drawn from: its texture and how frame pixels map onto it.
struct FrameSource {
    Texture* texture = nullptr;
    const void* key = nullptr;                    // the page entry or texture entry, for the cache key
    float px = 0, py = 0, pw = 1, ph = 1;         // the frame's rectangle on the texture
    float xoff = 0, yoff = 0, cw = 1, ch = 1;     // the part of the frame the rectangle holds (trim)
    float texelW = 1, texelH = 1;

    float U(float sx) const { return (px + (sx - xoff) * pw / cw) * texelW; }
    float V(float sy) const { return (py + (sy - yoff) * ph / ch) * texelH; }
};

// Frame f (already wrapped) of a bitmap sprite; false when its texture is missing.
bool OpenFrame(const CSprite* s, int f, FrameSource& out)
{
    if (!s->i_tpe.empty()) {
        const QFTPageEntry* e = size_t(f) < s->i_tpe.size() ? s->i_tpe[size_t(f)] : nullptr;
        if (e == nullptr) return false;
        QFTPageEntry p;
        std::memcpy(&p, e, sizeof p);             // entries in the game data need not be aligned
        RTexture* t = GR_Texture_Get(p.tp, false, false, false, true);
        if (t == nullptr) return false;
        out = {t->pTexture, e, float(p.x), float(p.y), float(p.w), float(p.h), float(p.xOffset), float(p.yOffset),
               float(std::max<int16_t>(p.cropWidth, 1)), float(std::max<int16_t>(p.cropHeight, 1)), t->texelW,
               t->texelH};
        return true;
    }
    const int32_t id = size_t(f) < s->i_textures.size() ? s->i_textures[size_t(f)] : -1;
    if (!GR_Texture_Exists(id, false, false, false, true)) return false;
    RTexture* t = GR_Texture_Get(id, false, false, false, true);
    if (t == nullptr) return false;
    out = {t->pTexture, t, 0, 0, float(t->width), float(t->height), 0, 0, float(s->i_width), float(s->i_height),
           t->texelW, t->texelH};
    return true;
}

// One column or row of the grid: where it goes (d) and what it shows (s), in pixels.
struct Span {
    float d0, d1, s0, s1;
};

// The three columns (or rows) of a drawn size W for margins L and R of a frame side S:
// a size below the first margin cuts the first slice, one below both margins shows the
// last slice's leading part, and only a larger one has a centre.
void Columns(float W, float L, float R, float S, Span out[3])
{
    const float C = S - L - R;
    float first = L, last = R, centre = W - L - R;
    if (W < L) {
        first = W;
        last = centre = 0;
    } else if (W < L + R) {
        last = W - L;
        centre = 0;
    }
    out[0] = {0, first, 0, first};
    out[1] = {first, first + centre, first, first + C};
    out[2] = {first + centre, first + centre + last, first + C, first + C + last};
}

// Cuts a quad's source range [a, b] to the trimmed part [lo, hi], moving the matching
// destination edge by the quad's scale; flipped quads map a onto d1. False when
// nothing is left.
bool Trim(float& d0, float& d1, float& a, float& b, float lo, float hi, bool flipped)
{
    if (!(b > a) || !(d1 > d0)) return false;
    const float k = (d1 - d0) / (b - a);
    if (a < lo) {
        (flipped ? d1 : d0) += (flipped ? -1.0f : 1.0f) * (lo - a) * k;
        a = lo;
    }
    if (b > hi) {
        (flipped ? d0 : d1) -= (flipped ? -1.0f : 1.0f) * (b - hi) * k;
        b = hi;
    }
    return b > a && d1 > d0;
}

// Builds the grid's triangles into geo (already reset): positions mirrored by the
// signs, relative to the grid's top-left.
class GridBuilder {
public:
    GridBuilder(CNineSliceCacheData& geo, const FrameSource& src, float xsign, float ysign)
        : m_geo(geo), m_src(src), m_xsign(xsign), m_ysign(ysign), m_reversed((xsign < 0) != (ysign < 0))
    {
    }

    void Cell(const Span& col, const Span& row, int mode)
    {
        const float cw = col.d1 - col.d0, ch = row.d1 - row.d0;
        const float sw = col.s1 - col.s0, sh = row.s1 - row.s0;
        if (!(cw > 0) || !(ch > 0) || !(sw > 0) || !(sh > 0)) return;
        switch (mode) {
        case NINESLICE_STRETCH: Quad(col.d0, row.d0, col.d1, row.d1, col.s0, row.s0, col.s1, row.s1, false, false); return;
        case NINESLICE_REPEAT:
        case NINESLICE_MIRROR:
        case NINESLICE_SINGLE: break;
        default: return;                          // hidden, or a mode no slice knows
        }
        int64_t nx = 1, ny = 1;
        if (mode != NINESLICE_SINGLE) {
            nx = int64_t(std::min(std::ceil(double(cw) / sw), double(kMaxTilesPerCell)));
            ny = int64_t(std::min(std::ceil(double(ch) / sh), double(std::max<int64_t>(kMaxTilesPerCell / nx, 1))));
        }
        const bool mirror = mode == NINESLICE_MIRROR;
        for (int64_t j = 0; j < ny; ++j) {
            const float y0 = row.d0 + float(j) * sh, y1 = std::min(y0 + sh, row.d1);
            const bool fy = mirror && (j & 1) != 0;
            // A cut tile shows the slice's leading part; a flipped one shows that part flipped.
            const float ty0 = row.s0, ty1 = row.s0 + (y1 - y0);
            for (int64_t i = 0; i < nx; ++i) {
                const float x0 = col.d0 + float(i) * sw, x1 = std::min(x0 + sw, col.d1);
                const bool fx = mirror && (i & 1) != 0;
                const float tx0 = col.s0, tx1 = col.s0 + (x1 - x0);
                Quad(x0, y0, x1, y1, tx0, ty0, tx1, ty1, fx, fy);
            }
        }
    }

private:
    // A quad of destination (x0, y0)-(x1, y1) showing source (a, c)-(b, d), each
    // axis mapped reversed when flipped, cut to the trimmed part of the frame.
    void Quad(float x0, float y0, float x1, float y1, float a, float c, float b, float d, bool fx, bool fy)
    {
        if (!Trim(x0, x1, a, b, m_src.xoff, m_src.xoff + m_src.cw, fx)) return;
        if (!Trim(y0, y1, c, d, m_src.yoff, m_src.yoff + m_src.ch, fy)) return;
        const float u0 = m_src.U(fx ? b : a), u1 = m_src.U(fx ? a : b);
        const float v0 = m_src.V(fy ? d : c), v1 = m_src.V(fy ? c : d);
        x0 *= m_xsign;
        x1 *= m_xsign;
        y0 *= m_ysign;
        y1 *= m_ysign;
        // Top-left, top-right, bottom-right twice, bottom-left, top-left; reversed
        // when the grid is mirrored on one axis only, so it still faces the camera.
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
        static const int kReversed[6] = {0, 3, 2, 2, 1, 0};
        for (int k : m_reversed ? kReversed : kOrder) m_geo.AddVert(xs[k], ys[k], us[k], vs[k]);
    }

    CNineSliceCacheData& m_geo;
    const FrameSource& m_src;
    float m_xsign, m_ysign;
    bool m_reversed;
};

float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// The offset that puts the sprite's origin, scaled with the drawn size, on (x, y).
void ScaledOrigin(const CSprite* s, float width, float height, float& ox, float& oy)
{
    ox = Sign(width) * std::fabs(width) / float(s->i_width) * float(s->i_xorig);
    oy = Sign(height) * std::fabs(height) / float(s->i_height) * float(s->i_yorig);
}

void BuildGrid(CNineSliceCacheData& geo, const CNineSliceData& n, const FrameSource& src, const CSprite* s,
               float width, float height, bool allStretch)
{
    Span cols[3], rows[3];
    Columns(std::fabs(width), float(n.left), float(n.right), float(s->i_width), cols);
    Columns(std::fabs(height), float(n.top), float(n.bottom), float(s->i_height), rows);
    GridBuilder grid(geo, src, Sign(width), Sign(height));
    // Cells in reading order with their slice's mode; corners always stretch (and, at
    // scale 1, are only ever cut).
    const int32_t* m = n.tilemode;
    const int modes[9] = {NINESLICE_STRETCH, m[NINESLICE_TOP],    NINESLICE_STRETCH,
                          m[NINESLICE_LEFT], m[NINESLICE_CENTRE], m[NINESLICE_RIGHT],
                          NINESLICE_STRETCH, m[NINESLICE_BOTTOM], NINESLICE_STRETCH};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) grid.Cell(cols[c], rows[r], allStretch ? NINESLICE_STRETCH : modes[r * 3 + c]);
}

// Emits the triangles at (x, y), less the origin offset, rotated by angle degrees.
void Emit(const CNineSliceCacheData& geo, Texture* texture, float x, float y, float ox, float oy, float angle,
          uint32_t colour, float alpha)
{
    const int32_t count = geo.Count();
    if (count == 0) return;
    const float a = alpha * 255.0f;
    const uint32_t alphaByte = a >= 255.0f ? 255u : a >= 0.0f ? uint32_t(a) : 0u;
    const uint32_t word = alphaByte << 24 | (colour & 0xFFFFFF);
    const float z = GR_Depth;
    float m0 = 1, m1 = 0, m4 = 0, m5 = 1;
    if (angle != 0.0f) {
        qfMatrix r;
        qfMatrix::SetZRotation(r, angle * 3.1415927f / 180.0f);
        m0 = r.m[0];
        m1 = r.m[1];
        m4 = r.m[4];
        m5 = r.m[5];
    }
    constexpr int32_t kChunk = Graphics::GetMaxDynamicVertexCount() / 3 * 3;
    const float* p = geo.positions.data();
    const float* uv = geo.uvs.data();
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kChunk, count - done);
        auto* v = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_TriangleList, texture, 24, n));
        for (int32_t i = 0; i < n; ++i, ++done) {
            const float lx = p[2 * done] - ox, ly = p[2 * done + 1] - oy;
            v[i] = {x + lx * m0 + ly * m4, y + lx * m1 + ly * m5, z, word, uv[2 * done], uv[2 * done + 1]};
        }
    }
}

int WrappedFrame(int frame, int count)
{
    const int f = frame % count;
    return f < 0 ? f + count : f;
}

// A sprite less than one pixel wide or high draws nothing too: the origin offset and
// the centre's stretch divide by its size, and would put NaN or infinite positions
// (and tile counts) into the batch.
bool DrawableBitmap(const CSprite* s)
{
    return s != nullptr && s->i_kind == SPRITE_KIND_BITMAP && s->i_numb >= 1 && s->i_width >= 1 && s->i_height >= 1;
}

}  // namespace

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int frame, CSprite* sprite, bool ignoreOrigin)
{
    // A NaN or infinite size draws nothing: it would reach the float-to-int tile
    // counts, whose result is then undefined.
    if (!DrawableBitmap(sprite) || !std::isfinite(width) || !std::isfinite(height)) return;
    const int f = WrappedFrame(frame, sprite->i_numb);
    FrameSource src;
    if (!OpenFrame(sprite, f, src)) return;
    if (std::all_of(tilemode, tilemode + kNineSliceModes, [](int32_t m) { return m == NINESLICE_STRETCH; })) {
        // A trimmed frame is cut here as the cache's grid cuts it, each cell's edge moved
        // by the cell's own scale. Laying the edges again from the clamped source edges,
        // side columns unscaled, would move the right column (and the bottom row) inward
        // whenever the trim cuts into the stretched centre.
        // Drawing runs on the main thread only; the scratch grid keeps its storage.
        static CNineSliceCacheData scratch;
        scratch.Reset(width, height, sprite->i_index, f);
        BuildGrid(scratch, *this, src, sprite, width, height, true);
        float ox = 0, oy = 0;
        if (!ignoreOrigin) ScaledOrigin(sprite, width, height, ox, oy);
        Emit(scratch, src.texture, x, y, ox, oy, angle, colour, alpha);
        return;
    }
    DrawComplex(x, y, width, height, angle, colour, alpha, frame, sprite, ignoreOrigin);
}

void CNineSliceData::DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour,
                                 float alpha, int frame, CSprite* sprite, bool ignoreOrigin)
{
    // Not finite: nothing (see Draw).
    if (!DrawableBitmap(sprite) || !std::isfinite(width) || !std::isfinite(height)) return;
    const int f = WrappedFrame(frame, sprite->i_numb);
    FrameSource src;
    if (!OpenFrame(sprite, f, src)) return;
    float ox, oy;
    ScaledOrigin(sprite, width, height, ox, oy);
    // The origin and the frame's source join the key: a moved origin or a replaced
    // frame must not draw the old geometry.
    if (cache.dirty != 0 || cache.width != width || cache.height != height || cache.spriteId != sprite->i_index ||
        cache.frame != f || cache.source != src.key || cache.xorigin != ox || cache.yorigin != oy)
        GenerateCacheData(width, height, f, sprite);
    DrawFromCache(x, y, angle, colour, alpha, sprite, ignoreOrigin);
}

void CNineSliceData::GenerateCacheData(float width, float height, int frame, CSprite* sprite)
{
    cache.Reset(width, height, sprite != nullptr ? sprite->i_index : -1, frame);
    cache.dirty = 0;
    cache.source = nullptr;
    if (!DrawableBitmap(sprite)) return;
    ScaledOrigin(sprite, width, height, cache.xorigin, cache.yorigin);
    FrameSource src;
    if (!OpenFrame(sprite, WrappedFrame(frame, sprite->i_numb), src)) return;
    cache.source = src.key;
    BuildGrid(cache, *this, src, sprite, width, height, false);
}

void CNineSliceData::DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                                   bool ignoreOrigin)
{
    FrameSource src;
    if (!DrawableBitmap(sprite) || !OpenFrame(sprite, WrappedFrame(cache.frame, sprite->i_numb), src)) return;
    Emit(cache, src.texture, x, y, ignoreOrigin ? 0.0f : cache.xorigin, ignoreOrigin ? 0.0f : cache.yorigin, angle,
         colour, alpha);
}
