// Texture drawing: every member writes its vertices straight into the batch.
#include "draw/texture_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "draw/draw_state.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

// Turns texture ids and page entries into coloured, textured triangles written straight into
// memory handed out by Graphics::AllocVerts. A draw first resolves its texture, through ReadyEntry
// for ids or OpenPage for page entries, then works out corner positions and passes them to Quad,
// which stamps GR_Depth on each vertex. Positions in the texture are pixel counts multiplied by
// the entry's texelW and texelH. Page entries are handled as local copies, and a repaired crop is
// the one thing written back to them. The tiled members skip Quad when they repeat a picture and
// fill their own vertices.
bool (*g_pActiveCameraIs2D)() = nullptr;

namespace {

using Vertex = TexturedVertex;
constexpr int kVertexFormat = 24;

struct Point { float x, y; };

// Page entries lie in the game file image, where they need not be aligned.
QFTPageEntry ReadPage(const QFTPageEntry* page)
{
    // The bytes are copied because a direct field read through a misaligned pointer is undefined.
    // Changes to the copy do not reach the image unless they are stored separately, as FixCrop
    // does.
    QFTPageEntry p;
    std::memcpy(&p, page, sizeof p);
    return p;
}

// A crop of 0 is stored back as 1, so the entry reads 1 afterwards.
void FixCrop(QFTPageEntry* page, QFTPageEntry& p)
{
    // A crop of at least 1 matters to GR_Texture_Draw_Part, which divides the stored size by the
    // crop. The copy and the image are both changed, so the current draw and later reads agree.
    const int16_t one = 1;
    if (p.cropWidth == 0) {
        p.cropWidth = 1;
        // Written as two bytes at the field's offset, again because the entry may not be aligned.
        std::memcpy(reinterpret_cast<uint8_t*>(page) + offsetof(QFTPageEntry, cropWidth), &one, 2);
    }
    if (p.cropHeight == 0) {
        p.cropHeight = 1;
        std::memcpy(reinterpret_cast<uint8_t*>(page) + offsetof(QFTPageEntry, cropHeight), &one, 2);
    }
}

// A page entry's copy and its texture (lent when not loaded), or null; fixCrop stores a
// crop of 0 back as 1.
RTexture* OpenPage(QFTPageEntry* page, QFTPageEntry& p, bool fixCrop)
{
    // On a null page p is left unfilled, so callers must test the result before they read p.
    if (page == nullptr) return nullptr;
    p = ReadPage(page);
    RTexture* e = GR_Texture_Get(p.tp, false, false, false, true);
    // The repair waits until a texture is found, so a failed draw leaves the image as it was.
    if (e != nullptr && fixCrop) FixCrop(page, p);
    return e;
}

// Id members need a ready texture; they never draw a lent one.
RTexture* ReadyEntry(int32_t id)
{
    if (!GR_Texture_Exists(id, false, false, false, true)) return nullptr;
    return GR_Texture_Get(id, false, false, false, true);
}

// Two triangles top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
void Quad(Texture* texture, const Point c[4], float u0, float v0, float u1, float v1, const uint32_t colours[4])
{
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(ePT_TriangleList, texture, kVertexFormat, 6));
    // The depth is read when the quad is written, so GR_Depth must be set before the draw call; a
    // later change does not move vertices already in the batch.
    const float z = GR_Depth;
    // Texture coordinates follow the corner's role, not its position. A rotated or mirrored quad
    // therefore carries the picture round with it.
    const Vertex tl{c[0].x, c[0].y, z, colours[0], u0, v0}, tr{c[1].x, c[1].y, z, colours[1], u1, v0},
        br{c[2].x, c[2].y, z, colours[2], u1, v1}, bl{c[3].x, c[3].y, z, colours[3], u0, v1};
    // Both triangles share the diagonal from top-left to bottom-right, and all six allocated
    // vertices are filled.
    v[0] = tl;
    v[1] = tr;
    v[2] = br;
    v[3] = br;
    v[4] = bl;
    v[5] = tl;
}

// Corners of the edges around (x, y), rotated by angle unless |angle| is below threshold.
void Corners(Point out[4], float x, float y, float left, float top, float right, float bottom, float angle,
             float threshold)
{
    // The edges are offsets from the pivot (x, y), in the order top-left, top-right, bottom-right,
    // bottom-left that Quad expects.
    const Point offsets[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) out[i] = {x + offsets[i].x, y + offsets[i].y};
        return;
    }
    // With y growing downwards a positive angle turns anticlockwise: at a quarter turn s is 1 and
    // c is 0, so offset (10, 0) becomes (0, -10), straight up.
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i)
        out[i] = {x + c * offsets[i].x + s * offsets[i].y, y - s * offsets[i].x + c * offsets[i].y};
}

// Converts alpha 0..1 to 0..255, either cut or rounded: 0.5 gives 127.5, which becomes 127 when
// cut and 128 when rounded.
uint32_t AlphaByte(float alpha, bool round)
{
    const float a = alpha * 255.0f;
    // Within the byte a half added in double precision is exact, so the cut rounds half
    // away from zero as lround does, without its call for every glyph.
    if (round && a >= 0.0f && a <= 255.0f) return uint32_t(double(a) + 0.5);
    // Cut values and those outside the byte come here. An alpha of 1.5 gives 382 and is held at
    // 255, and a negative one becomes 0.
    return uint32_t(std::clamp(round ? int(std::lround(a)) : int(a), 0, 255));
}

// Four given corner colours with the alpha byte, marked with their corner numbers when on.
void CornerColours(uint32_t out[4], const uint32_t in[4], uint32_t alpha)
{
    // The corner number 0..3 is spread over two colour bits, bit 0 and bit 16, so a mark changes
    // two channels by at most one step each.
    static const uint32_t kMarks[4] = {0x00000, 0x00001, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) {
        out[i] = alpha << 24 | (in[i] & 0xFFFFFF);
        // Both bits are cleared first, or the given colour could show a wrong number. Corner 2 of
        // 0xFFFFFF becomes 0xFEFFFE and then 0xFFFFFE; the alpha byte is kept.
        if (g_MarkVerts == 1) out[i] = (out[i] & ~0x10001u) | kMarks[i];
    }
}

// What remains of a part after its left and top are cut to the crop: the start inside the crop,
// the size before scaling, and the pivot to draw at. The size can be zero or negative when the
// part lies wholly before the crop.
struct PartClip {
    float startX, startY, width, height, x, y;
};

// A part's left and top are in original-image pixels; the crop starts at the offsets.
PartClip ClipPart(const QFTPageEntry& p, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float angle)
{
    // A part within the crop (every glyph of a font) moves nothing: no rotation to work out.
    if (left >= p.xOffset && top >= p.yOffset)
        return PartClip{left - float(p.xOffset), top - float(p.yOffset), width, height, x, y};
    const float s = std::sin(angle), c = std::cos(angle);
    PartClip r{0, 0, width, height, x, y};
    if (left < p.xOffset) {
        // The trimmed-away strip has no stored pixels, so it is cut off and the pivot moves past
        // it. With xOffset 10, left 4 and width 20, d is 6 and width becomes 14; at angle 0 the
        // pivot moves right by 6 * xscale.
        const float d = float(p.xOffset) - left;
        r.width -= d;
        r.x += c * d * xscale;
        r.y -= s * d * yscale;
    } else {
        // The part starts inside the crop, so the pivot stays and the read position moves: left 15
        // with xOffset 10 gives startX 5.
        r.startX = left - float(p.xOffset);
    }
    // The vertical cut adds to any shift the horizontal cut has already made, so a part
    // overlapping the crop's corner is moved by both.
    if (top < p.yOffset) {
        const float d = float(p.yOffset) - top;
        r.height -= d;
        r.x += s * d * xscale;
        r.y += c * d * yscale;
    } else {
        r.startY = top - float(p.yOffset);
    }
    return r;
}

}  // namespace

bool GR_Texture_Draw_Simple(int32_t id, float x, float y)
{
    RTexture* e = ReadyEntry(id);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(0xFFFFFF, GR_Draw_Get_Alpha());
    Point c[4];
    // Angle 0 under a threshold of 1 always takes the unrotated path, so no sine or cosine is
    // computed.
    Corners(c, x, y, 0, 0, e->width, e->height, 0, 1);
    // The right and bottom coordinates stop at the image's own size, which can be less than the
    // texture's: width 100 with texelW 1/128 ends at about 0.78.
    Quad(e->pTexture, c, 0, 0, e->width * e->texelW, e->height * e->texelH, colours);
    return true;
}

bool GR_Texture_Draw_Simple(QFTPageEntry* page, float x, float y)
{
    QFTPageEntry p;
    RTexture* e = OpenPage(page, p, true);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(0xFFFFFF, GR_Draw_Get_Alpha());
    Point c[4];
    // The crop is drawn where it sat in the original image, hence the offsets. The quad has the
    // crop's size while the coordinates cover p.w by p.h, so an entry stored at another size is
    // stretched to fit.
    Corners(c, x + p.xOffset, y + p.yOffset, 0, 0, p.cropWidth, p.cropHeight, 0, 1);
    Quad(e->pTexture, c, p.x * e->texelW, p.y * e->texelH, (p.x + p.w) * e->texelW, (p.y + p.h) * e->texelH, colours);
    return true;
}

bool GR_Texture_Draw_Pos(QFTPageEntry* page, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha)
{
    QFTPageEntry p;
    // The crop is not repaired because it is not used: the caller's four corners fix the size, and
    // no offset is added.
    RTexture* e = OpenPage(page, p, false);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    const Point c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    Quad(e->pTexture, c, p.x * e->texelW, p.y * e->texelH, (p.x + p.w) * e->texelW, (p.y + p.h) * e->texelH, colours);
    return true;
}

bool GR_Texture_Draw_Stretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    RTexture* e = ReadyEntry(id);
    if (e == nullptr) return false;
    // Any top byte in colour is masked off so that it cannot mix with the alpha, which is cut
    // rather than rounded here.
    const uint32_t word = AlphaByte(alpha, false) << 24 | (colour & 0xFFFFFF);
    const uint32_t colours[4] = {word, word, word, word};
    Point c[4];
    Corners(c, x, y, 0, 0, width, height, 0, 1);
    Quad(e->pTexture, c, 0, 0, e->width * e->texelW, e->height * e->texelH, colours);
    return true;
}

bool GR_Texture_Draw(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha)
{
    RTexture* e = ReadyEntry(id);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    // An entry without a size becomes 8 by 8 for good, as the table entry itself is changed. With
    // a texel size of 1/8 the coordinates then run from 0 to 1.
    if (e->width == 0 || e->height == 0) {
        e->width = e->height = e->textureWidth = e->textureHeight = 8;
        e->texelW = e->texelH = 0.125f;
    }
    // The origin lands on (x, y), so it is also the pivot of the rotation. With xorig 16, width 32
    // and xscale -1 the edges are 16 and -16, which mirrors the picture about its origin.
    const float left = -xscale * xorig, top = -yscale * yorig;
    Point c[4];
    Corners(c, x, y, left, top, left + xscale * e->width, top + yscale * e->height, angle, 0.001f);
    Quad(e->pTexture, c, 0, 0, e->width * e->texelW, e->height * e->texelH, colours);
    return true;
}

bool GR_Texture_Draw(QFTPageEntry* page, float xorig, float yorig, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha)
{
    QFTPageEntry p;
    RTexture* e = OpenPage(page, p, true);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    // The origin is given in original-image pixels and the quad starts at the crop, so the offset
    // is taken off first: xorig 16 with xOffset 4 at scale 1 puts the left edge at -12.
    const float left = -xscale * (xorig - p.xOffset), top = -yscale * (yorig - p.yOffset);
    Point c[4];
    Corners(c, x, y, left, top, left + xscale * p.cropWidth, top + yscale * p.cropHeight, angle, 0.001f);
    Quad(e->pTexture, c, p.x * e->texelW, p.y * e->texelH, (p.x + p.w) * e->texelW, (p.y + p.h) * e->texelH, colours);
    return true;
}

bool GR_Texture_Draw_Part(int32_t id, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    RTexture* e = ReadyEntry(id);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    Point c[4];
    // The pivot is the part's own top-left corner. The part is not clipped here, so the caller
    // must keep it within the image.
    Corners(c, x, y, 0, 0, width * xscale, height * yscale, angle, 0.001f);
    Quad(e->pTexture, c, left * e->texelW, top * e->texelH, (left + width) * e->texelW, (top + height) * e->texelH,
         colours);
    return true;
}

bool GR_Texture_Draw_Part(QFTPageEntry* page, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    QFTPageEntry p;
    RTexture* e = OpenPage(page, p, true);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    // ClipPart cuts the left and top only; the right and bottom are cut next and need its startX
    // and startY.
    PartClip r = ClipPart(p, left, top, width, height, x, y, xscale, yscale, angle);
    // Limits the part to what is left of the crop: with cropWidth 32 and startX 20, a width of 20
    // becomes 12.
    r.width = std::min(r.width, float(p.cropWidth) - r.startX);
    r.height = std::min(r.height, float(p.cropHeight) - r.startY);
    // A part lying entirely in the trimmed border has nothing to draw, which still counts as
    // success.
    if (r.width <= 0 || r.height <= 0) return true;
    // A side stored at its cropped size, as most are, maps at 1: the quotient, without
    // the division.
    const auto ratio = [](int16_t stored, int16_t crop) {
        return stored == crop ? 1.0f : float(stored) / float(crop);
    };
    // Crop pixels are converted to stored pixels: an entry 16 wide for a crop of 32 gives kx 0.5,
    // so startX 20 reads 10 pixels into the entry.
    const float kx = ratio(p.w, p.cropWidth), ky = ratio(p.h, p.cropHeight);
    Point c[4];
    Corners(c, r.x, r.y, 0, 0, r.width * xscale, r.height * yscale, angle, 0.001f);
    Quad(e->pTexture, c, (p.x + kx * r.startX) * e->texelW, (p.y + ky * r.startY) * e->texelH,
         (p.x + kx * (r.startX + r.width)) * e->texelW, (p.y + ky * (r.startY + r.height)) * e->texelH, colours);
    return true;
}

bool GR_Texture_Draw_Part_Color(int32_t id, float left, float top, float width, float height, float x, float y,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha)
{
    RTexture* e = ReadyEntry(id);
    if (e == nullptr) return false;
    const uint32_t given[4] = {c1, c2, c3, c4};
    uint32_t colours[4];
    // This overload cuts the alpha and the page overload rounds it, so 0.5 gives 127 here and 128
    // there.
    CornerColours(colours, given, AlphaByte(alpha, false));
    Point c[4];
    // The threshold is a tenth of the one in GR_Texture_Draw_Part, so smaller angles already
    // rotate.
    Corners(c, x, y, 0, 0, width * xscale, height * yscale, angle, 0.0001f);
    Quad(e->pTexture, c, left * e->texelW, top * e->texelH, (left + width) * e->texelW, (top + height) * e->texelH,
         colours);
    return true;
}

bool GR_Texture_Draw_Part_Color(QFTPageEntry* page, float left, float top, float width, float height, float x,
                                float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha)
{
    QFTPageEntry p;
    RTexture* e = OpenPage(page, p, true);
    if (e == nullptr) return false;
    const uint32_t given[4] = {c1, c2, c3, c4};
    uint32_t colours[4];
    CornerColours(colours, given, AlphaByte(alpha, true));
    PartClip r = ClipPart(p, left, top, width, height, x, y, xscale, yscale, angle);
    r.width = std::min(r.width, float(p.cropWidth));
    r.height = std::min(r.height, float(p.cropHeight));
    Point c[4];
    Corners(c, r.x, r.y, 0, 0, r.width * xscale, r.height * yscale, angle, 0.0001f);
    Quad(e->pTexture, c, (p.x + r.startX) * e->texelW, (p.y + r.startY) * e->texelH,
         (p.x + r.startX + r.width) * e->texelW, (p.y + r.startY + r.height) * e->texelH, colours);
    return true;
}

namespace {
// The first tile position on a tiled axis: the last step of the lattice through pos
// that starts at or before the region's start.
int FirstTile(int pos, int step, float regionStart)
{
    // The remainder takes the sign of pos, so zero and negative ones are raised by a step and p
    // starts in 1..step. For pos 5, step 32 and regionStart 100, p goes from 5 to 101 and the
    // result is 69.
    const int r = pos % step;
    int p = r > 0 ? r : r + step;
    if (float(p) < regionStart) p += int(std::ceil((regionStart - float(p)) / float(step))) * step;
    while (float(p) < regionStart) p += step;
    return p - step;
}
}  // namespace

bool GR_Texture_Draw_Tiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float rleft, float rtop, float rwidth, float rheight,
                           uint32_t colour, float alpha)
{
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    RTexture* e = ReadyEntry(id);
    if (e == nullptr) return false;
    // The step is cut to whole pixels while the tile keeps its full size: width 10 at scale 1.25
    // steps by 12 and draws 12.5, so neighbours overlap slightly.
    const int w = int(float(e->width) * xscale), h = int(float(e->height) * yscale);
    // A step below 1 would make FirstTile divide by zero or the loops never advance. Negative
    // scales end here too, with false.
    if (w < 1 || h < 1) return false;
    const int ix = int(std::lround(x)), iy = int(std::lround(y));
    const int firstCol = htiled ? FirstTile(ix, w, rleft) : ix;
    const int firstRow = vtiled ? FirstTile(iy, h, rtop) : iy;
    const float u1 = e->width * e->texelW, v1 = e->height * e->texelH;
    // On an axis that is not tiled the condition holds for the first value only, so the loop body
    // runs once.
    for (int row = firstRow; vtiled ? rtop + rheight > float(row) : row == firstRow; row += h)
        for (int col = firstCol; htiled ? rleft + rwidth > float(col) : col == firstCol; col += w) {
            const float l = float(col) - xscale * xorig, r = float(col) + xscale * (float(e->width) - xorig);
            const float t = float(row) - yscale * yorig, b = float(row) + yscale * (float(e->height) - yorig);
            // A fan needs only the four corners in order, with no repeats, and each tile is
            // allocated separately.
            auto* v = static_cast<Vertex*>(Graphics::AllocVerts(ePT_TriangleFan, e->pTexture, kVertexFormat, 4));
            v[0] = {l, t, GR_Depth, colours[0], 0, 0};
            v[1] = {r, t, GR_Depth, colours[1], u1, 0};
            v[2] = {r, b, GR_Depth, colours[2], u1, v1};
            v[3] = {l, b, GR_Depth, colours[3], 0, v1};
        }
    return true;
}

bool GR_Texture_Draw_Tiled(QFTPageEntry* page, float xorig, float yorig, float x, float y, float xscale,
                           float yscale, bool htiled, bool vtiled, float, float, float, float, uint32_t colour,
                           float alpha)
{
    if (page == nullptr) return false;
    // A scale this small would give a step near zero and a huge tile count, so nothing is drawn
    // and the call succeeds.
    if (std::fabs(xscale) < 0.0001f || std::fabs(yscale) < 0.0001f) return true;
    // Tiles cover the view's extent, which a perspective view does not have.
    if (g_pActiveCameraIs2D != nullptr && !g_pActiveCameraIs2D()) htiled = vtiled = false;
    if (!htiled && !vtiled) return GR_Texture_Draw(page, xorig, yorig, x, y, xscale, yscale, 0.0f, colour, alpha);
    QFTPageEntry p;
    RTexture* e = OpenPage(page, p, true);
    if (e == nullptr) return false;
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    // Steps use the original size, so the trimmed border stays as a gap between tiles, and the
    // absolute scale keeps them positive for mirrored tiles.
    const float stepX = std::fabs(xscale) * p.originalWidth, stepY = std::fabs(yscale) * p.originalHeight;
    // An entry of original size 0 has no step: the tile count would divide by zero.
    if (!(stepX > 0.0f) || !(stepY > 0.0f)) return true;
    const auto axis = [](bool tiled, float pos, float step, float scale, float start, float end, float* first) {
        // An untiled axis gives one tile at the position itself.
        if (!tiled) {
            *first = pos;
            return 1;
        }
        *first = start + std::fmod(pos - start, step) - (scale >= 0.0f ? step : 0.0f);
        // Spare tiles cover the step back and a negative remainder. With step 32, extent 0 to 100
        // and pos 5, the first tile is at -27 and the count is int(131 / 32 + 2) = 6. A mirrored
        // tile reaches left of its position, so it needs no step back.
        return int(step * ((step - 1.0f + end - start) / step + 2.0f) / step);
    };
    float firstX, firstY;
    const int cols = axis(htiled, x, stepX, xscale, g_roomExtents.left, g_roomExtents.right, &firstX);
    const int rows = axis(vtiled, y, stepY, yscale, g_roomExtents.top, g_roomExtents.bottom, &firstY);
    if (cols < 1 || rows < 1) return true;
    const float u0 = p.x * e->texelW, v0 = p.y * e->texelH, u1 = (p.x + p.w) * e->texelW, v1 = (p.y + p.h) * e->texelH;
    const float tw = p.cropWidth * xscale, th = p.cropHeight * yscale;
    const float ox = p.xOffset * std::fabs(xscale), oy = p.yOffset * std::fabs(yscale);
    // Counted in 64 bits, since 20000 by 20000 tiles need 2.4 billion vertices, more than an int
    // holds.
    int64_t remaining = int64_t(cols) * rows * 6;
    int tile = 0;
    while (remaining > 0) {
        int chunk = int(std::min<int64_t>(remaining, Graphics::GetMaxDynamicVertexCount()));
        // A chunk must end on a whole tile, or a quad would be split between allocations: a limit
        // of 1000 becomes 996, which is 166 tiles.
        if (chunk > 6) chunk -= chunk % 6;
        auto* v = static_cast<Vertex*>(Graphics::AllocVerts(ePT_TriangleList, e->pTexture, kVertexFormat, chunk));
        for (int i = 0; i < chunk / 6; ++i, ++tile) {
            // tile keeps counting across chunks, so the next one carries on where the last
            // stopped. With 6 columns, tile 8 is column 2 of row 1. Multiplying by the index
            // avoids the error that repeated adding would build up.
            const float l = firstX + float(tile % cols) * stepX + ox, t = firstY + float(tile / cols) * stepY + oy;
            const Vertex tl{l, t, GR_Depth, colours[0], u0, v0}, tr{l + tw, t, GR_Depth, colours[1], u1, v0},
                br{l + tw, t + th, GR_Depth, colours[2], u1, v1}, bl{l, t + th, GR_Depth, colours[3], u0, v1};
            v[6 * i] = tl;
            v[6 * i + 1] = tr;
            v[6 * i + 2] = br;
            v[6 * i + 3] = tl;
            v[6 * i + 4] = br;
            v[6 * i + 5] = bl;
        }
        remaining -= chunk;
    }
    return true;
}

void DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float u0, float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    const Point c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    // The colours go in unchanged, so the caller supplies the alpha in each top byte and no corner
    // marks are applied.
    const uint32_t colours[4] = {c1, c2, c3, c4};
    Quad(texture, c, u0, v0, u1, v1, colours);
}
