/*
 * Turns requests for points, lines, filled and outlined shapes, health bars and script-built
 * primitives into vertices in the graphics batch, and clears the render target. The public shape
 * functions settle the colours, usually by putting the draw alpha into the top byte, and pass them
 * to helpers that shift the coordinates, ask Graphics::AllocVerts for room and write the vertices
 * in place; a null answer means that nothing is drawn. Script-built primitives instead gather in
 * one shared vertex list between a begin and an end, and the end copies the list into the batch.
 * Clears flush the batch first, so that earlier drawing stays earlier.
 */
#include "draw/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/text_nursery.h"
#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/surfaces.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "script/code_error.h"

// A begin sets these globals, the vertex calls append to prim_v, and the end reads them without
// resetting them. There is one list, so a second begin discards what the first one gathered.
int g_PrimType = 0;
int g_PrimTexture = -1;
// Null unless the primitive was begun with a page entry; u and v are remapped just in that case.
QFTPageEntry* g_pPrimTPE = nullptr;
// Set by the page-entry begin and read only while g_pPrimTPE is set, so sizes left over from an
// earlier primitive do no harm. Zero means the texture was not found.
float g_PrimTexturewidth = 0.0f, g_PrimTextureheight = 0.0f;
int g_NumPrims = 0;
TexturedVertex prim_v[kMaxPrimVerts];

namespace {

// Three floats and a colour word make 16 bytes, the vertex size Alloc16 passes to AllocVerts; the
// two have to change together.
struct V16 {
    float x, y, z;
    uint32_t colour;
};
struct Point {
    float x, y;
};

// Replaces the top byte instead of blending with it: colour 0x0000FF under a draw alpha of 128
// gives 0x800000FF. Applying it to a colour that already has its alpha is therefore harmless.
uint32_t WithDrawAlpha(uint32_t colour) { return (colour & 0xFFFFFFu) | Draw_Alpha << 24; }
// A vertex's colour word: the colour's channels under the alpha given with it.
uint32_t VertexColour(uint32_t colour, float alpha) { return (colour & 0xFFFFFFu) | ConvertAlpha(alpha) << 24; }

// Points, lines, triangles, arrows and bevels get the y nudge; ellipses do not.
Point Nudged(float x, float y)
{
    return {x + g_CoordFixScaleX, y + g_CoordFixScaleY + 0.01f * g_GLCoordFixScaleY};
}
Point Offset(float x, float y) { return {x + g_CoordFixScaleX, y + g_CoordFixScaleY}; }

// Picks out edges that lie exactly on a whole coordinate, which the box functions then push out by
// a hundredth of the pixel offset.
bool Whole(float v) { return v == std::floor(v); }

// The solid white texture lets untextured shapes go through the textured batch with their vertex
// colours unchanged. The result can be null, and callers test it before writing.
V16* Alloc16(int kind, int count)
{
    return static_cast<V16*>(Graphics::AllocVerts(kind, g_SolidWhiteTexturePtr, 16, count));
}
TexturedVertex* Alloc24(int kind, int count)
{
    return static_cast<TexturedVertex*>(Graphics::AllocVerts(kind, g_SolidWhiteTexturePtr, 24, count));
}

// The depth is GR_Depth at the moment of writing, so a later change of depth does not move
// vertices already in the batch.
void Put(V16& v, Point p, uint32_t colour) { v = {p.x, p.y, GR_Depth, colour}; }
void Put(TexturedVertex& v, Point p, uint32_t colour) { v = {p.x, p.y, GR_Depth, colour, 0.0f, 0.0f}; }

// Colours already carry their alpha. Only the second corner takes the pixel offset, so
// under the legacy offsets a box given with swapped corners is a pixel smaller.
void Rectangle(float x1, float y1, float x2, float y2, const uint32_t c[4], bool outline)
{
    const Point a{x1, y1}, b{x2 + g_CoordFixScaleX, y2 + g_CoordFixScaleY};
    const float left = std::min(a.x, b.x);
    float right = std::max(a.x, b.x), top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // With a pixel offset of 1, an x2 of 10 becomes 11 above and 11.01 here. With an offset of 0
    // the edge stays where it is.
    if (Whole(right)) right += 0.01f * g_CoordFixScaleX;
    if (Whole(bottom)) bottom += 0.01f * g_CoordFixScaleY;
    top += 0.01f * g_GLCoordFixScaleY;
    bottom += 0.01f * g_GLCoordFixScaleY;
    // Clockwise from the top left, and c[] follows the same order. The colours belong to the
    // sorted corners, so swapping the two given points does not swap the colours.
    const Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (outline) {
        // Five vertices close the loop: index 4 wraps round to corner 0.
        TexturedVertex* v = Alloc24(ePT_LineStrip, 5);
        if (v == nullptr) return;
        for (int i = 0; i < 5; ++i) Put(v[i], corners[i % 4], c[i % 4]);
        // A line's last pixel may be left unlit by the rasteriser, so the four corners are drawn
        // again as points.
        TexturedVertex* p = Alloc24(ePT_PointList, 4);
        if (p == nullptr) return;
        for (int i = 0; i < 4; ++i) Put(p[i], corners[i], c[i]);
        return;
    }
    // Two triangles that share the diagonal from the top-left to the bottom-right corner.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    TexturedVertex* v = Alloc24(ePT_TriangleList, 6);
    if (v == nullptr) return;
    for (int i = 0; i < 6; ++i) Put(v[i], corners[kOrder[i]], c[kOrder[i]]);
}

void FilledRectangle(float x1, float y1, float x2, float y2, uint32_t colour)
{
    const uint32_t c[4] = {colour, colour, colour, colour};
    Rectangle(x1, y1, x2, y2, c, false);
}

void BlackOutline(float x1, float y1, float x2, float y2)
{
    const uint32_t black = WithDrawAlpha(0);
    const uint32_t c[4] = {black, black, black, black};
    Rectangle(x1, y1, x2, y2, c, true);
}

void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A line without length has no direction, and the division by len below would give NaN
    // positions.
    if (len == 0.0f) return;
    const Point a = Nudged(x1, y1), b = Nudged(x2, y2);
    // (ex, ey) is the line's direction scaled to half the width; turned by a quarter it gives the
    // offset to either side. For (0, 0) to (10, 0) with width 4, ex is 2 and ey 0, so the corners
    // are (0, 2), (10, 2), (10, -2) and (0, -2), before the nudge.
    const float h = width / 2.0f, ex = h * (b.x - a.x) / len, ey = h * (b.y - a.y) / len;
    const Point p{a.x - ey, a.y + ex}, q{b.x - ey, b.y + ex}, r{b.x + ey, b.y - ex}, s{a.x + ey, a.y - ex};
    V16* v = Alloc16(ePT_TriangleList, 6);
    if (v == nullptr) return;
    // c1 sits on both corners of the start and c2 on both of the end, so the colour runs along the
    // line and not across it.
    Put(v[0], p, c1);
    Put(v[1], q, c2);
    Put(v[2], r, c2);
    Put(v[3], r, c2);
    Put(v[4], s, c1);
    Put(v[5], p, c1);
}

void Triangle(const Point (&p)[3], const uint32_t (&c)[3], bool outline)
{
    // An outline is a strip of four vertices whose last one repeats the first; a filled triangle
    // needs just its three.
    const int count = outline ? 4 : 3;
    TexturedVertex* v = Alloc24(outline ? ePT_LineStrip : ePT_TriangleList, count);
    if (v == nullptr) return;
    for (int i = 0; i < count; ++i) Put(v[i], p[i % 3], c[i % 3]);
}

void _Draw_Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const Point a = Offset(x1, y1), b = Offset(x2, y2);
    const float cx = (a.x + b.x) / 2.0f, cy = (a.y + b.y) / 2.0f;
    // The absolute values make the order of the two corners irrelevant to the radii.
    const float rx = std::fabs(a.x - b.x) / 2.0f, ry = std::fabs(a.y - b.y) / 2.0f;
    const int n = g_circle_steps;
    // Called with i up to and including n, so the cosine and sine tables need n + 1 entries, with
    // entry n closing the curve.
    auto at = [&](int i) { return Point{cx + rx * g_circle_cos[i], cy + ry * g_circle_sin[i]}; };
    if (outline) {
        V16* v = Alloc16(ePT_LineStrip, n + 1);
        if (v == nullptr) return;
        for (int i = 0; i <= n; ++i) Put(v[i], at(i), edge);
        return;
    }
    // A fan around the centre written as separate triangles: 24 steps take 72 vertices, where the
    // outline takes 25. The colour blends from centre to edge within each triangle.
    V16* v = Alloc16(ePT_TriangleList, 3 * n);
    if (v == nullptr) return;
    for (int i = 0; i < n; ++i) {
        Put(v[3 * i], {cx, cy}, centre);
        Put(v[3 * i + 1], at(i), edge);
        Put(v[3 * i + 2], at(i + 1), edge);
    }
}

void _Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centre, uint32_t edge,
               bool outline)
{
    const Point a = Offset(x1, y1), b = Offset(x2, y2);
    const float w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
    // The corner sizes are full widths and heights, halved below, and are capped at the box so
    // that opposite corners cannot overlap. A box 20 wide with cornerW 30 gets 20, which makes its
    // top and bottom plain half-ellipses.
    const float cw = std::min(w, cornerW), ch = std::min(h, cornerH);
    const float cx = (a.x + b.x) / 2.0f, cy = (a.y + b.y) / 2.0f;
    // The distance from the box's centre to the arcs' centres. A box 100 wide with corners of 20
    // has dx 40, and an arc radius of 10 then reaches the edge at 50.
    const float dx = w / 2.0f - cw / 2.0f, dy = h / 2.0f - ch / 2.0f;
    const int n = g_circle_steps, q = n / 4, half = n / 2;
    // The scratch size below counts 8 bytes a point. With 24 steps the four arcs have 7 points
    // each and one more closes the outline: 29 points, 232 bytes, within the 240 asked for.
    static_assert(sizeof(Point) == 8);
    // The per-step scratch: n + 5 points fit in 8n + 48 bytes.
    auto* perimeter = static_cast<Point*>(NurseryAlloc(8 * size_t(n) + 48));
    int count = 0;
    auto arc = [&](float ox, float oy, int from, int to) {
        for (int i = from; i <= to; ++i)
            perimeter[count++] = {ox + cw / 2.0f * g_circle_cos[i], oy + ch / 2.0f * g_circle_sin[i]};
    };
    // With y growing downwards: bottom-right, bottom-left, top-left, top-right.
    arc(cx + dx, cy + dy, 0, q);
    // Neighbouring arcs share their boundary step but have different centres; the jump from the
    // end of one to the start of the next is the box's straight side.
    arc(cx - dx, cy + dy, q, half);
    arc(cx - dx, cy - dy, half, 3 * q);
    arc(cx + dx, cy - dy, 3 * q, n);
    // The last arc ends at the top of the right side and the first begins at its bottom, so this
    // point adds the right side and closes the shape.
    perimeter[count++] = perimeter[0];
    if (outline) {
        if (TexturedVertex* v = Alloc24(ePT_LineStrip, count))
            for (int i = 0; i < count; ++i) Put(v[i], perimeter[i], edge);
    } else if (TexturedVertex* v = Alloc24(ePT_TriangleList, 3 * (count - 1))) {
        // Each pair of neighbouring perimeter points makes a triangle with the centre, so count
        // points give count - 1 triangles.
        for (int j = 0; j < count - 1; ++j) {
            Put(v[3 * j], {cx, cy}, centre);
            Put(v[3 * j + 1], perimeter[j], edge);
            Put(v[3 * j + 2], perimeter[j + 1], edge);
        }
    }
    // Reached when AllocVerts gave nothing too, which is why the branches above test the pointer
    // instead of returning early.
    NurseryFree(perimeter);
}

// Sorts the corners first, so that the nudge lands on the right and bottom edges. Unlike
// Rectangle, it tests for whole coordinates before the pixel offset is added, and _Draw_RoundRect
// then offsets both corners.
void RoundRectOrdered(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centre,
                      uint32_t edge, bool outline)
{
    float right = std::max(x1, x2), bottom = std::max(y1, y2);
    if (Whole(right)) right += 0.01f * g_CoordFixScaleX;
    if (Whole(bottom)) bottom += 0.01f * g_CoordFixScaleY;
    _Draw_RoundRect(std::min(x1, x2), std::min(y1, y2), right, bottom, cornerW, cornerH, centre, edge, outline);
}

// An untextured vertex: u and v are 0, whatever page entry the primitive has.
void AddPlainVertex(float x, float y, uint32_t colour)
{
    // When the list is full, further vertices are dropped silently and the end draws those that
    // fit.
    if (g_NumPrims >= kMaxPrimVerts) return;
    prim_v[g_NumPrims++] = {x, y, GR_Depth, colour, 0.0f, 0.0f};
}

// A textured vertex, u and v mapped into the primitive's page entry when it has one.
void AddVertex(float x, float y, uint32_t colour, float u, float v)
{
    if (g_NumPrims >= kMaxPrimVerts) return;
    // The entry of a sprite deleted since the begin is gone: its vertices keep their
    // coordinates rather than read freed memory.
    if (g_pPrimTPE != nullptr && !GR_Texture_PageEntryAlive(g_pPrimTPE)) g_pPrimTPE = nullptr;
    // A size of zero means that the texture was not found; u and v then stay as given and nothing
    // is divided by zero.
    if (g_pPrimTPE != nullptr && g_PrimTexturewidth != 0.0f && g_PrimTextureheight != 0.0f) {
        // Maps 0..1 onto the entry's rectangle. With x 64, cropWidth 32 and a texture 256 wide, a
        // u of 0.5 becomes (64 + 16) / 256 = 0.3125.
        u = (float(g_pPrimTPE->x) + u * float(g_pPrimTPE->cropWidth)) / g_PrimTexturewidth;
        v = (float(g_pPrimTPE->y) + v * float(g_pPrimTPE->cropHeight)) / g_PrimTextureheight;
    }
    prim_v[g_NumPrims++] = {x, y, GR_Depth, colour, u, v};
}

}  // namespace

// ---------------------------------------------------------------- clears

void GR_Draw_Clear(uint32_t colour)
{
    constexpr int kAll = eClear_Colour | eClear_Depth | eClear_Stencil;
    // Vertices still waiting in the batch were drawn before the clear; without the flush they
    // would appear on top of it.
    Graphics::Flush();
    // A surface in a larger texture is cleared one pixel beyond its size and no
    // further, so that what lies past it in the texture keeps its contents.
    const RSurface* s = currenttargets[0] != -1 ? GR_Surface_Get(currenttargets[0]) : nullptr;
    const Texture* t = s != nullptr ? GR_Texture_Get_Surface(s->m_texture) : nullptr;
    // The plain clear serves when there is no surface texture, when the viewport is not exactly
    // the surface, or when the texture is no larger than the surface.
    if (t == nullptr || g_ViewPortX != 0 || g_ViewPortY != 0 || g_ViewPortW != s->m_width ||
        g_ViewPortH != s->m_height || (t->width == s->m_width && t->height == s->m_height)) {
        Graphics::Clear(colour, 1.0f, 0, kAll);
        return;
    }
    // Kept aside because the viewport is changed for the clear and has to be put back afterwards.
    const int x = g_ViewPortX, y = g_ViewPortY, w = g_ViewPortW, h = g_ViewPortH;
    // A 100 x 50 surface in a 128 x 64 texture is cleared over 101 x 51 pixels. The minimum keeps
    // the extra pixel inside the texture where the surface already fills one side.
    GR_D3D_Set_View_Port(0, 0, std::min(s->m_width + 1, t->width), std::min(s->m_height + 1, t->height));
    Graphics::Clear(colour, 1.0f, 0, kAll);
    GR_D3D_Set_View_Port(x, y, w, h);
}

// The alpha is combined by OR, so the colour's top byte has to be zero for the result to carry
// exactly this alpha.
void GR_Draw_Clear_Alpha(uint32_t colour, float alpha) { GR_Draw_Clear(colour | ConvertAlpha(alpha) << 24); }

void GR_Draw_Clear_Depth(float depth)
{
    Graphics::Flush();
    // The mask names the depth buffer alone, so the colour and stencil arguments are placeholders.
    Graphics::Clear(0, depth, 0, eClear_Depth);
}

void GR_Draw_Clear_Stencil(int value)
{
    Graphics::Flush();
    Graphics::Clear(0, 1.0f, value, eClear_Stencil);
}

// Each buffer is cleared only if its flag is set. This form passes the values straight on and does
// not narrow the viewport as GR_Draw_Clear does.
void GR_Draw_Clear_Ext(bool doColour, uint32_t colour, bool doDepth, float depth, bool doStencil, int stencil)
{
    Graphics::Flush();
    Graphics::Clear(colour, depth, stencil,
                    (doColour ? eClear_Colour : 0) | (doDepth ? eClear_Depth : 0) | (doStencil ? eClear_Stencil : 0));
}

// ---------------------------------------------------------------- points, lines, triangles

void QFTWS_draw_point_ext(float x, float y, uint32_t colour)
{
    V16* v = Alloc16(ePT_PointList, 1);
    if (v != nullptr) Put(v[0], Nudged(x, y), WithDrawAlpha(colour));
}

void QFTWS_draw_point(float x, float y) { QFTWS_draw_point_ext(x, y, Draw_Color); }

void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    V16* v = Alloc16(ePT_LineList, 2);
    if (v == nullptr) return;
    Put(v[0], Nudged(x1, y1), WithDrawAlpha(c1));
    Put(v[1], Nudged(x2, y2), WithDrawAlpha(c2));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) { GR_Draw_Line_Ext(x1, y1, x2, y2, Draw_Color, Draw_Color); }

void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width)
{
    // WideLine writes colours as they come, so Draw_Color goes in with its own top byte; the
    // extended form puts the draw alpha in first.
    WideLine(x1, y1, x2, y2, width, Draw_Color, Draw_Color);
}

void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    WideLine(x1, y1, x2, y2, width, WithDrawAlpha(c1), WithDrawAlpha(c2));
}

void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline)
{
    Triangle({Nudged(x1, y1), Nudged(x2, y2), Nudged(x3, y3)}, {WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3)},
             outline);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    GR_Draw_Triangle_Ext(x1, y1, x2, y2, x3, y3, Draw_Color, Draw_Color, Draw_Color, outline);
}

// ---------------------------------------------------------------- rectangles and ellipses

void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, bool outline)
{
    // The colours run clockwise from the top-left corner, the order Rectangle gives its corners.
    const uint32_t c[4] = {WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), WithDrawAlpha(c4)};
    Rectangle(x1, y1, x2, y2, c, outline);
}

void QFTWS_draw_rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_Rectangle_Ext(x1, y1, x2, y2, Draw_Color, Draw_Color, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    _Draw_Ellipse(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    _Draw_Ellipse(x1, y1, x2, y2, Draw_Color, Draw_Color, outline);
}

// Passes the circle's bounding box on. The ellipse takes absolute radii, so a radius of -5 draws
// the same circle as 5.
void GR_Draw_Circle_Ext(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline)
{
    GR_Draw_Ellipse_Ext(x - r, y - r, x + r, y + r, centre, edge, outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) { GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerW, float cornerH, bool outline)
{
    RoundRectOrdered(x1, y1, x2, y2, cornerW, cornerH, Draw_Color, Draw_Color, outline);
}

void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centre,
                           uint32_t edge, bool outline)
{
    RoundRectOrdered(x1, y1, x2, y2, cornerW, cornerH, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// ---------------------------------------------------------------- arrows, buttons, health bars

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0f) return;
    // The head is no longer than the line: size 10 on a line of length 4 gives 4. (ux, uy) points
    // along the line with that length.
    const float s = std::min(size, len), ux = dx * s / len, uy = dy * s / len;
    GR_Draw_Line(x1, y1, x2, y2);
    // The middle of the head's base; its corners lie a third of the head's length to either side.
    // From (0, 0) to (10, 0) with size 6 the base is at x 4, with corners at y 2 and -2, before
    // the nudge.
    const float bx = x2 - ux, by = y2 - uy;
    Triangle({Nudged(bx - uy / 3.0f, by + ux / 3.0f), Nudged(x2, y2), Nudged(bx + uy / 3.0f, by - ux / 3.0f)},
             {Draw_Color, Draw_Color, Draw_Color}, false);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t white = WithDrawAlpha(0xFFFFFF), grey = WithDrawAlpha(0x808080);
    const uint32_t lit = up ? white : grey, shaded = up ? grey : white;
    // The two triangles cover the whole button, split from top right to bottom left. The face is
    // drawn last and leaves two pixels of them showing as the bevel, so the order matters.
    Triangle({Nudged(x1, y1), Nudged(x2, y1), Nudged(x1, y2)}, {lit, lit, lit}, false);
    Triangle({Nudged(x1, y2), Nudged(x2, y1), Nudged(x2, y2)}, {shaded, shaded, shaded}, false);
    FilledRectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, Draw_Color);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder)
{
    if (showBack) {
        FilledRectangle(x1, y1, x2, y2, WithDrawAlpha(back));
        // Drawn here as well as at the end, because an empty bar returns before the second
        // outline.
        if (showBorder) BlackOutline(x1, y1, x2, y2);
    }
    // NaN counts as empty, like an amount of 0.
    amount = amount > 0.0f ? std::min(amount, 100.0f) : 0.0f;
    if (amount == 0.0f) return;
    const float f = amount / 100.0f;
    // Moves one edge so that the box covers the filled share. For a bar from 0 to 200 at 25, the
    // default fills 0 to 50 and direction 1 fills 150 to 200; 2 fills from the top and 3 from the
    // bottom.
    switch (direction) {
    case 1: x1 = x2 - f * (x2 - x1); break;
    case 2: y2 = y1 + f * (y2 - y1); break;
    case 3: y1 = y2 - f * (y2 - y1); break;
    default: x2 = x1 + f * (x2 - x1); break;
    }
    // The lower half blends from minColour to midColour and the upper half from midColour to
    // maxColour. An amount of 75 gives a factor of 0.5 in the upper half; exactly 50 takes the
    // lower branch with factor 1.
    const uint32_t colour = amount > 50.0f ? GR_Color_Merge(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                           : GR_Color_Merge(minColour, midColour, amount / 50.0f);
    FilledRectangle(x1, y1, x2, y2, WithDrawAlpha(colour));
    // The box has been cut down by now, so this outline surrounds the filled part and not the
    // whole bar.
    if (showBorder) BlackOutline(x1, y1, x2, y2);
}

// ---------------------------------------------------------------- script-built primitives

void GR_Draw_Primitive_Begin(int kind, int texture)
{
    g_NumPrims = 0;
    g_PrimType = kind;
    g_PrimTexture = texture;
    g_pPrimTPE = nullptr;
    // Page entries come through the other form; a number is never taken as a pointer.
    if (texture != -1 && !GR_Texture_Exists(texture, false, false, true, true)) QFError("Illegal texture supplied.");
}

void GR_Draw_Primitive_Begin(int kind, QFTPageEntry* page)
{
    // Without a page entry the primitive is begun as an untextured one.
    if (page == nullptr) return GR_Draw_Primitive_Begin(kind, -1);
    g_NumPrims = 0;
    g_PrimType = kind;
    g_pPrimTPE = page;
    g_PrimTexture = page->tp;
    // The size is read once here for AddVertex to divide by; a missing texture leaves 0, which
    // turns the mapping off.
    const RTexture* entry = GR_Texture_Get(page->tp);
    g_PrimTexturewidth = entry != nullptr ? float(entry->width) : 0.0f;
    g_PrimTextureheight = entry != nullptr ? float(entry->height) : 0.0f;
}

void GR_Draw_Vertex(float x, float y) { AddPlainVertex(x, y, Draw_Color); }

void GR_Draw_Vertex_Color(float x, float y, uint32_t colour, float alpha)
{
    AddPlainVertex(x, y, VertexColour(colour, alpha));
}

namespace {
// Vertices one at a time, each with AddPlainVertex's check: apart, so that the common
// way below saves no registers for it.
[[gnu::noinline]] void AddVertices(const float* xy, int count, uint32_t word)
{
    for (int i = 0; i < count; ++i) AddPlainVertex(xy[2 * i], xy[2 * i + 1], word);
}
}  // namespace

void GR_Draw_Vertices_Color(const float* xy, int count, uint32_t colour, float alpha)
{
    const uint32_t word = VertexColour(colour, alpha);
    // Room for all: each vertex as AddPlainVertex writes it, without its check a vertex
    // at a time. The road's strips come here four vertices at a time.
    if (count > 0 && count <= kMaxPrimVerts - g_NumPrims) [[likely]] {
        const float z = GR_Depth;
        TexturedVertex* out = prim_v + g_NumPrims;
        // out already points at the old end of the list, so the count can move on before the
        // vertices are written.
        g_NumPrims += count;
        // A quad's strip, the common request: its figures read first (they are the
        // caller's, never the builder's vertices), then written in one run.
        if (count == 4) {
            float f[8];
            std::memcpy(f, xy, sizeof f);
            for (int i = 0; i < 4; ++i) out[i] = {f[2 * i], f[2 * i + 1], z, word, 0.0f, 0.0f};
            return;
        }
        for (int i = 0; i < count; ++i) out[i] = {xy[2 * i], xy[2 * i + 1], z, word, 0.0f, 0.0f};
        return;
    }
    // Reached when count is zero or negative, where the loop does nothing, or when there is not
    // room for the whole run: with 2 places left and 4 vertices asked for, the first 2 are kept.
    AddVertices(xy, count, word);
}
void GR_Draw_Strip_Color(const float (&xy)[8], uint32_t colour, float alpha)
{
    // What the begin, the four vertices and the end leave behind: the builder's kind,
    // no texture and the four vertices, which another end submits again.
    g_PrimType = ePT_TriangleStrip;
    g_PrimTexture = -1;
    g_pPrimTPE = nullptr;
    const uint32_t word = VertexColour(colour, alpha);
    const float z = GR_Depth;
    static_assert(kMaxPrimVerts >= 4);
    for (int i = 0; i < 4; ++i) prim_v[i] = {xy[2 * i], xy[2 * i + 1], z, word, 0.0f, 0.0f};
    // Set outright, not added to: whatever an earlier begin had gathered is replaced by this
    // strip.
    g_NumPrims = 4;
    void* out = Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 24, 4);
    // A copy of a known size, made in place rather than by the library's call.
    if (out != nullptr) std::memcpy(out, prim_v, 4 * sizeof(TexturedVertex));
}

void GR_Draw_Vertex_Texture(float x, float y, float u, float v) { AddVertex(x, y, Draw_Color, u, v); }

void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    AddVertex(x, y, VertexColour(colour, alpha), u, v);
}

void GR_Draw_Primitive_End()
{
    const int n = g_NumPrims;
    // Lists submit whole elements only: a partial element would stay in the open
    // batch and join the next primitive's vertices.
    int count = 0;
    // Seven vertices give 6 for a line list or a triangle list, while a strip or fan takes all 7.
    // A strip too short for one element gives 0, and an unknown kind draws nothing.
    switch (g_PrimType) {
    case ePT_PointList: count = n; break;
    case ePT_LineList: count = n / 2 * 2; break;
    case ePT_LineStrip: count = n >= 2 ? n : 0; break;
    case ePT_TriangleList: count = n / 3 * 3; break;
    case ePT_TriangleStrip:
    case ePT_TriangleFan: count = n >= 3 ? n : 0; break;
    default: return;
    }
    // The list stays until the next begin: another end submits it again.
    if (count == 0) return;
    // A negative number means no texture and is not looked up; a number whose entry is missing is
    // drawn with a null texture as well.
    const RTexture* entry = g_PrimTexture >= 0 ? GR_Texture_Get(g_PrimTexture) : nullptr;
    void* out = Graphics::AllocVerts(g_PrimType, entry != nullptr ? entry->pTexture : nullptr, 24, count);
    if (out != nullptr) std::copy_n(prim_v, count, static_cast<TexturedVertex*>(out));
}
