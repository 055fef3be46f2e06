// Drawing and measuring one line of code points in a font. Texture fonts write one
// quad per glyph into the vertex batch, covering the cell and a one-pixel border;
// sprite fonts draw each glyph's frame. Every form of sprite-font text puts the
// sprite's origin on the pen, rotated or not, coloured or not; the transformed
// coloured form measures the origin's y along the x scale.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/colour.h"
#include "core/rvalue_convert.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "draw/texture_draw.h"
#include "draw/transforms.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

namespace {

constexpr float kFontDegToRad = 0.017453292f;

struct GlyphPoint {
    float x, y;
};

// The texture a texture font's glyphs are cut from, and where its region starts.
struct GlyphSheet {
    Texture* texture = nullptr;
    float texelW = 0.0f, texelH = 0.0f;           // 1 / GPU size
    float left = 0.0f, top = 0.0f;                // of the page entry's region; 0 without one
    float spread = 0.0f;                          // distance-field spread of SDF fonts, else 0
};

bool OpenSheet(CFontTW& font, GlyphSheet& sheet)
{
    const int64_t value = font.GetTexture();
    int32_t id = -1;
    if (font.m_pTPE != nullptr) {
        QFTPageEntry p;
        std::memcpy(&p, font.m_pTPE, sizeof p);
        id = p.tp;
        sheet.left = p.x;
        sheet.top = p.y;
    } else {
        id = int32_t(value);
    }
    RTexture* e = GR_Texture_Get(id, false, false, false, true);
    if (e == nullptr || e->pTexture == nullptr) return false;
    sheet.texture = e->pTexture;
    sheet.texelW = e->texelW;
    sheet.texelH = e->texelH;
    sheet.spread = font.m_SDF ? float(font.m_SDFSpread) : 0.0f;
    return true;
}

uint32_t AlphaByte(float alpha) { return uint32_t(std::clamp(RealToInt32(double(alpha * 255.0f)), 0, 255)); }

// Corner colours top-left, top-right, bottom-right, bottom-left with the alpha byte,
// tagged with their corner numbers when the batch marks corners.
void CornerColours(uint32_t out[4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    static const uint32_t kMarks[4] = {0x00000, 0x00001, 0x10000, 0x10001};
    const uint32_t in[4] = {c1, c2, c3, c4};
    for (int i = 0; i < 4; ++i) {
        out[i] = AlphaByte(alpha) << 24 | (in[i] & 0xFFFFFF);
        if (g_MarkVerts == 1) out[i] = (out[i] & ~0x10001u) | kMarks[i];
    }
}

// The local-to-screen map of transformed text: scales, then a rotation by the angle.
struct Frame {
    float c = 1.0f, s = 0.0f, X = 1.0f, Y = 1.0f;
    Frame(float xscale, float yscale, float angleDeg) : X(xscale), Y(yscale)
    {
        if (std::fabs(angleDeg) >= 0.001f) {
            c = std::cos(angleDeg * kFontDegToRad);
            s = std::sin(angleDeg * kFontDegToRad);
        }
    }
    GlyphPoint R(float dx, float dy) const { return {c * X * dx + s * Y * dy, -s * X * dx + c * Y * dy}; }
};

GlyphPoint Add(GlyphPoint a, GlyphPoint b) { return {a.x + b.x, a.y + b.y}; }
GlyphPoint Sub(GlyphPoint a, GlyphPoint b) { return {a.x - b.x, a.y - b.y}; }

// A texture glyph's quad with its one-pixel border (scaled with the text), the pen at
// the start of the glyph's line position.
void GlyphCorners(GlyphPoint out[4], const Frame& f, GlyphPoint pen, const QFGlyph2* g, float spread, float inset)
{
    const float b = spread + 1.0f;
    const float l = float(g->xOffset) - b, t = float(g->yOffset) - b;
    const float r = l + float(g->width) + 2.0f, bt = t + float(g->height) + 2.0f;
    out[0] = Add(pen, f.R(l, t));
    out[1] = Add(pen, f.R(r, t));
    out[2] = Add(pen, f.R(r, bt));
    out[3] = Add(pen, f.R(l, bt));
    if (inset != 0.0f) {                          // grows the quad on every side, unrotated
        out[0].x -= inset, out[0].y -= inset, out[1].x += inset, out[1].y -= inset;
        out[2].x += inset, out[2].y += inset, out[3].x -= inset, out[3].y += inset;
    }
}

// One glyph cell with its border at the pen, unless the glyph is empty.
void EmitGlyph(const CFontTW& font, const GlyphSheet& sheet, const Frame& f, GlyphPoint pen, const QFGlyph2* g,
               const uint32_t colours[4])
{
    if (int(g->width) * int(g->height) < 1) return;
    if (font.IsUsingFreetype() && g->x == -1 && g->y == -1) return;   // not in the glyph cache this frame
    GlyphPoint c[4];
    GlyphCorners(c, f, pen, g, sheet.spread, font.m_TexelInset);
    const float a = font.m_TexelInset;
    const float u0 = (sheet.left + float(g->x) - 1.0f - a) * sheet.texelW;
    const float v0 = (sheet.top + float(g->y) - 1.0f - a) * sheet.texelH;
    const float u1 = (sheet.left + float(g->x) + float(g->width) + 1.0f + a) * sheet.texelW;
    const float v1 = (sheet.top + float(g->y) + float(g->height) + 1.0f + a) * sheet.texelH;
    DrawIt_Color(sheet.texture, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, u0, v0, u1, v1,
                 colours[0], colours[1], colours[2], colours[3]);
}

// One glyph cell with its border on the corners top-left, top-right, bottom-right,
// bottom-left, unless the glyph is empty.
void EmitGlyphQuad(const CFontTW& font, const GlyphSheet& sheet, const GlyphPoint c[4], const QFGlyph2* g,
                   const uint32_t colours[4])
{
    if (int(g->width) * int(g->height) < 1) return;
    if (font.IsUsingFreetype() && g->x == -1 && g->y == -1) return;   // not in the glyph cache this frame
    const float a = font.m_TexelInset;
    const float u0 = (sheet.left + float(g->x) - 1.0f - a) * sheet.texelW;
    const float v0 = (sheet.top + float(g->y) - 1.0f - a) * sheet.texelH;
    const float u1 = (sheet.left + float(g->x) + float(g->width) + 1.0f + a) * sheet.texelW;
    const float v1 = (sheet.top + float(g->y) + float(g->height) + 1.0f + a) * sheet.texelH;
    DrawIt_Color(sheet.texture, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, u0, v0, u1, v1,
                 colours[0], colours[1], colours[2], colours[3]);
}

// The same over the rectangle left, top, right, bottom.
void EmitGlyphRect(const CFontTW& font, const GlyphSheet& sheet, float left, float top, float right, float bottom,
                   const QFGlyph2* g, const uint32_t colours[4])
{
    const GlyphPoint c[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    EmitGlyphQuad(font, sheet, c, g, colours);
}

// ---- sprite-font glyphs: the sprite's own drawers, which know every kind of sprite
// and every kind of frame (the file's page entries, entries made while running, bare
// textures).

// The frame with the sprite's origin at (x, y).
void DrawSpriteFrame(CSprite* s, int frame, float x, float y, float xs, float ys, float angleDeg, uint32_t colour,
                     float alpha)
{
    s->Draw(float(frame), x, y, xs, ys, angleDeg, colour, alpha);
}

// The whole frame with its top-left at (x, y) and a colour per corner.
void DrawSpriteFrameColoured(CSprite* s, int frame, float x, float y, float xs, float ys, float angleDeg,
                             const uint32_t c[4], float alpha)
{
    s->DrawGeneral(float(frame), 0.0f, 0.0f, float(s->i_width), float(s->i_height), x, y, xs, ys, angleDeg, c[0],
                   c[1], c[2], c[3], alpha);
}

// The corner colours of a line's glyphs: a gradient from the left end colours to the
// right ones across the line's width. Ends alike left and right give every glyph their
// colours wherever it stands (a colour merged with itself is that colour, alpha byte
// dropped), so such a line, as most text is, is not measured for it.
class LineGradient {
public:
    // Colours top-left, top-right, bottom-right, bottom-left.
    LineGradient(const CFontTW& font, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
        : m_ends{c1, c2, c3, c4}, m_varies(((c1 ^ c2) | (c3 ^ c4)) & 0xFFFFFF),
          m_width(m_varies ? float(font.TextWidth(text, 0.0f)) : 0.0f)
    {
    }

    // The colours for a glyph from p to p + a along the line.
    void At(uint32_t out[4], float p, float a) const
    {
        const uint32_t* c = m_ends;
        if (!m_varies) {
            out[0] = out[1] = c[0] & 0xFFFFFF;
            out[2] = out[3] = c[3] & 0xFFFFFF;
            return;
        }
        const float W = m_width;
        const float t0 = W != 0.0f ? p / W : 0.0f, t1 = W != 0.0f ? (p + a) / W : 0.0f;
        out[0] = Color_Merge(c[0], c[1], t0);
        out[1] = Color_Merge(c[0], c[1], t1);
        out[2] = Color_Merge(c[3], c[2], t1);
        out[3] = Color_Merge(c[3], c[2], t0);
    }

private:
    uint32_t m_ends[4];
    bool m_varies;
    float m_width;
};

// The walk every drawer shares: for each code point with a glyph, kerning first (times
// the x scale, along the baseline), then the visit, then the advance. A code point
// without a glyph is passed over and clears the kerning predecessor. Glyphs of fonts
// from font files enter the glyph cache as they are met.
template <class Visit>
void WalkLine(CFontTW& font, const uint32_t* text, bool kerning, Visit visit)
{
    const QFGlyph2* previous = nullptr;
    for (; *text != 0; ++text) {
        const QFGlyph2* g = font.GetGlyph(int(*text), true);
        if (g == nullptr) {
            previous = nullptr;
            continue;
        }
        const float kern =
            kerning && previous != nullptr && g->pairCount > 0 ? CFontTW::GetKerning(previous->code, g) : 0.0f;
        visit(*text, g, kern);
        previous = g;
    }
}

}  // namespace

// ---------------------------------------------------------------- drawing

void CFontTW::Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha)
{
    if (IsSpriteFont()) {
        Draw_String_Transformed(x, y, text, m_ScaleX, m_ScaleY, 0.0f, colour, alpha);
        return;
    }
    GlyphSheet sheet;
    if (!OpenSheet(*this, sheet)) return;
    uint32_t colours[4];
    CornerColours(colours, colour, colour, colour, colour, alpha);
    // The glyph's offsets and spread scale with the font; its one-pixel border does not.
    const float s = sheet.spread, a = m_TexelInset;
    const float y0 = y - float(m_AscenderOffset) * m_ScaleY;
    float pen = x;
    WalkLine(*this, text, true, [&](uint32_t, const QFGlyph2* g, float kern) {
        pen += kern * m_ScaleX;
        const float l = pen + (float(g->xOffset) - s) * m_ScaleX - 1.0f;
        const float t = y0 + (float(g->yOffset) - s) * m_ScaleY - 1.0f;
        EmitGlyphRect(*this, sheet, l - a, t - a, l + a + m_ScaleX * float(g->width + 2),
                      t + a + m_ScaleY * float(g->height + 2), g, colours);
        pen += float(g->advance) * m_ScaleX;
    });
}

void CFontTW::Draw_String_Color(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha)
{
    if (!IsSpriteFont()) {
        GlyphSheet sheet;
        if (!OpenSheet(*this, sheet)) return;
        const LineGradient gradient(*this, text, c1, c2, c3, c4);
        // Each glyph's part of the page entry at the font's scale, placed by its unscaled
        // offsets; a texture without a page entry at scale 1.
        const float sx = m_pTPE != nullptr ? m_ScaleX : 1.0f, sy = m_pTPE != nullptr ? m_ScaleY : 1.0f;
        const float sp = sheet.spread;
        const float y0 = y - float(m_AscenderOffset) * m_ScaleY - 1.0f - sp;
        float pen = x, p = 0.0f;
        WalkLine(*this, text, true, [&](uint32_t, const QFGlyph2* g, float kern) {
            pen += kern * m_ScaleX;
            const float a = float(g->advance) * m_ScaleX;
            uint32_t merged[4], colours[4];
            gradient.At(merged, p, a);
            CornerColours(colours, merged[0], merged[1], merged[2], merged[3], alpha);
            const float l = pen + float(g->xOffset) - sp - 1.0f, t = y0 + float(g->yOffset);
            EmitGlyphRect(*this, sheet, l, t, l + sx * float(g->width + 2), t + sy * float(g->height + 2), g,
                          colours);
            p += a;
            pen += a;
        });
        return;
    }
    CSprite* s = Sprite_Data(m_Sprite);
    if (s == nullptr) return;
    // Unlike the transformed form, the gradient runs over every glyph, spaces included:
    // a glyph's colours are those of where it stands on the line.
    const LineGradient gradient(*this, text, c1, c2, c3, c4);
    const float x0 = x - float(s->i_xorig) * m_ScaleX;
    const float y0 = y - float(m_AscenderOffset) * m_ScaleY - float(s->i_yorig) * m_ScaleY;
    float p = 0.0f;
    WalkLine(*this, text, false, [&](uint32_t code, const QFGlyph2* g, float) {
        const float a = float(g->advance) * m_ScaleX;
        if (code != ' ') {
            uint32_t merged[4];
            gradient.At(merged, p, a);
            // Placed along the line by the distance covered (the pen), as the plain form
            // places them: at x0 alone every glyph would land on the first.
            DrawSpriteFrameColoured(s, g->width, x0 + p + float(g->xOffset) * m_ScaleX,
                                    y0 + float(g->yOffset) * m_ScaleY, m_ScaleX, m_ScaleY, 0.0f, merged, alpha);
        }
        p += a;
    });
}

void CFontTW::Draw_String_Transformed(float x, float y, const uint32_t* text, float xscale, float yscale,
                                      float angle, uint32_t colour, float alpha)
{
    const Frame f(xscale, yscale, angle);
    GlyphPoint pen = Add(GlyphPoint{x, y}, f.R(0.0f, -float(m_AscenderOffset)));
    if (IsSpriteFont()) {
        CSprite* s = Sprite_Data(m_Sprite);
        if (s == nullptr) return;
        WalkLine(*this, text, false, [&](uint32_t code, const QFGlyph2* g, float) {
            if (code != ' ') {
                const GlyphPoint at = Add(pen, f.R(g->xOffset, g->yOffset));
                DrawSpriteFrame(s, g->width, at.x, at.y, xscale, yscale, angle, colour, alpha);
            }
            pen = Add(pen, f.R(g->advance, 0.0f));
        });
        return;
    }
    GlyphSheet sheet;
    if (!OpenSheet(*this, sheet)) return;
    uint32_t colours[4];
    CornerColours(colours, colour, colour, colour, colour, alpha);
    WalkLine(*this, text, true, [&](uint32_t, const QFGlyph2* g, float kern) {
        pen = Add(pen, f.R(kern, 0.0f));
        EmitGlyph(*this, sheet, f, pen, g, colours);
        pen = Add(pen, f.R(g->advance, 0.0f));
    });
}

void CFontTW::Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xscale, float yscale,
                                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                            float alpha)
{
    const Frame f(xscale, yscale, angle);
    const LineGradient gradient(*this, text, c1, c2, c3, c4);
    float p = 0.0f;
    GlyphPoint pen = Add(GlyphPoint{x, y}, f.R(0.0f, -float(m_AscenderOffset)));
    if (IsSpriteFont()) {
        CSprite* s = Sprite_Data(m_Sprite);
        if (s == nullptr) return;
        // The origin is rotated with both of its components taken along the x scale.
        const float xo = float(s->i_xorig) * f.X, yo = float(s->i_yorig) * f.X;
        const GlyphPoint origin{f.c * xo + f.s * yo, -f.s * xo + f.c * yo};
        WalkLine(*this, text, false, [&](uint32_t code, const QFGlyph2* g, float) {
            const float a = float(g->advance) * m_ScaleX;
            if (code != ' ') {
                uint32_t merged[4];
                gradient.At(merged, p, a);
                const GlyphPoint at = Sub(Add(pen, f.R(g->xOffset, g->yOffset)), origin);
                DrawSpriteFrameColoured(s, g->width, at.x, at.y, xscale, yscale, angle, merged, alpha);
                p += a;                           // the gradient runs over the drawn glyphs only
            }
            pen = Add(pen, f.R(g->advance, 0.0f));
        });
        return;
    }
    GlyphSheet sheet;
    if (!OpenSheet(*this, sheet)) return;
    WalkLine(*this, text, true, [&](uint32_t, const QFGlyph2* g, float kern) {
        pen = Add(pen, f.R(kern, 0.0f));
        const float a = float(g->advance) * m_ScaleX;
        uint32_t merged[4], colours[4];
        gradient.At(merged, p, a);
        CornerColours(colours, merged[0], merged[1], merged[2], merged[3], alpha);
        // The glyph's part at the pen, its y offset taken along the x scale and its
        // border and spread along the y scale.
        const float b = sheet.spread + 1.0f, ox = float(g->xOffset) - b, oy = float(g->yOffset);
        GlyphPoint c[4];
        c[0] = Add(pen, {f.c * f.X * ox + f.s * f.X * oy - f.s * f.Y * b,
                         -f.s * f.X * ox + f.c * f.X * oy - f.c * f.Y * b});
        c[1] = Add(c[0], f.R(float(g->width) + 2.0f, 0.0f));
        c[2] = Add(c[1], f.R(0.0f, float(g->height) + 2.0f));
        c[3] = Add(c[0], f.R(0.0f, float(g->height) + 2.0f));
        EmitGlyphQuad(*this, sheet, c, g, colours);
        p += a;
        pen = Add(pen, f.R(g->advance, 0.0f));
    });
}

void CFontTW::Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                                   float spacing, float spaceExtra, float, float, const FontEffectParams*,
                                   bool ascender)
{
    if (ascender) y += float(m_LineHeight - m_AscenderOffset - m_Ascender) * m_ScaleY;
    if (IsSpriteFont()) {
        CSprite* s = Sprite_Data(m_Sprite);
        if (s == nullptr) return;
        // The frame's top-left lands on the pen.
        float pen = x + float(s->i_xorig) * m_ScaleX;
        const float top = y + float(s->i_yorig) * m_ScaleY;
        for (; *text != 0; ++text) {
            const QFGlyph2* g = GetGlyph(int(*text));
            if (g == nullptr) {
                pen += spacing + (*text == ' ' ? spaceExtra : 0.0f);
                continue;
            }
            if (*text != ' ')
                DrawSpriteFrame(s, g->width, pen + float(g->xOffset) * m_ScaleX, top + float(g->yOffset) * m_ScaleY,
                                m_ScaleX, m_ScaleY, 0.0f, colour, alpha);
            pen += float(g->advance) * m_ScaleX + spacing;
        }
        return;
    }
    GlyphSheet sheet;
    if (!OpenSheet(*this, sheet)) return;
    uint32_t colours[4];
    CornerColours(colours, colour, colour, colour, colour, alpha);
    // The x offset scales with the font, the y offset does not; no ascender offset.
    const float s = sheet.spread, a = m_TexelInset;
    float pen = x;
    const QFGlyph2* previous = nullptr;
    for (; *text != 0; ++text) {
        const float extra = *text == ' ' ? spaceExtra : 0.0f;
        const QFGlyph2* g = GetGlyph(int(*text), true);
        if (g == nullptr) {
            pen += spacing + extra;
            previous = nullptr;
            continue;
        }
        if (previous != nullptr && g->pairCount > 0) pen += GetKerning(previous->code, g) * m_ScaleX;
        const float l = pen + (float(g->xOffset) - s) * m_ScaleX - 1.0f;
        const float t = y - 1.0f - s + float(g->yOffset);
        EmitGlyphRect(*this, sheet, l - a, t - a, l + a + m_ScaleX * float(g->width + 2),
                      t + a + m_ScaleY * float(g->height + 2), g, colours);
        pen += float(g->advance) * m_ScaleX + spacing + extra;
        previous = g;
    }
}

// ---------------------------------------------------------------- measuring

int CFontTW::TextWidth(const uint32_t* text, float spacing) const
{
    if (text == nullptr || *text == 0) return 0;
    // Scales and spacings come from files and scripts: truncations saturate.
    int z = 0;
    float w = 0.0f;
    for (int i = 0; text[i] != 0; ++i) {
        const int a = GetShiftWithKerning(i > 0 ? int(text[i - 1]) : -1, int(text[i]));
        w = float(z) + float(a) * m_ScaleX;
        if (text[i + 1] != 0) z = RealToInt32(double(RealToInt32(w)) + double(spacing));
    }
    return RealToInt32(w);
}

float CFontTW::TextWidthN(const uint32_t* text, int count, float spacing) const
{
    float w = 0.0f;
    for (int i = 0; text != nullptr && i < count && text[i] != 0; ++i) {
        w += float(GetShiftWithKerning(i > 0 ? int(text[i - 1]) : -1, int(text[i]))) * m_ScaleX;
        if (text[i + 1] != 0) w += spacing;
    }
    return w;
}

int CFontTW::TextHeight() const { return RealToInt32(double(float(m_LineHeight) * m_ScaleY)); }
