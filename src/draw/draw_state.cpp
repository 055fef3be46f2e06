/*
 * Holds the current drawing colour and alpha, and packs, splits and mixes colour words. The
 * setters write Draw_Color with the byte held in Draw_Alpha, so the two stay in step. The circle
 * tables are refilled whenever the step count changes, and GetColourArray turns one colour into
 * four corner colours.
 */
#include "draw/draw_state.h"

#include <algorithm>
#include <cmath>

uint32_t Draw_Color = 0xFF000000u;
uint32_t Draw_Alpha = 255;
float g_GLCoordFixScaleY = 1.0f;
int g_circle_steps = 24;
// Sized for 64 steps and the closing entry, which take 65.
float g_circle_cos[68];
float g_circle_sin[68];
int32_t g_MarkVerts = 0;

namespace {

void FillCircleTables(int steps)
{
    g_circle_steps = steps;
    // Runs to steps inclusive, so that the last entry closes the circle back at angle 0, but for
    // rounding.
    for (int i = 0; i <= steps; ++i) {
        // Single precision throughout: the closing entry's sine is a tiny non-zero value.
        const float angle = float(2 * i) * 3.1415927f / float(steps);
        g_circle_cos[i] = std::cos(angle);
        g_circle_sin[i] = std::sin(angle);
    }
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFFu) | (alpha & 255u) << 24; }

}  // namespace

void INITIALIZE_Graphics_Draw() { FillCircleTables(24); }

// The top byte of the given colour is dropped in favour of the current alpha.
void QFTWS_draw_set_colour(uint32_t colour) { Draw_Color = WithAlpha(colour, Draw_Alpha); }

void QFTWS_draw_set_alpha(float alpha)
{
    // Truncated to a byte: 0.5 becomes 127 and reads back as about 0.498.
    Draw_Alpha = ConvertAlpha(alpha);
    Draw_Color = WithAlpha(Draw_Color, Draw_Alpha);
}

uint32_t GR_Draw_Get_Color() { return Draw_Color; }
float GR_Draw_Get_Alpha() { return float(Draw_Alpha) / 255.0f; }

void GR_Draw_Set_Color4(uint32_t a, uint32_t b, uint32_t c, float alpha)
{
    Draw_Alpha = ConvertAlpha(alpha);
    Draw_Color = GR_RGBA_To_D3DColor(a, b, c, Draw_Alpha);
}

void GR_Draw_Set_Color3(uint32_t a, uint32_t b, uint32_t c) { Draw_Color = GR_RGBA_To_D3DColor(a, b, c, Draw_Alpha); }

// The getters read the packer's bit positions: its first argument in bits 16-23.
uint32_t GR_Draw_Get_Color_Red() { return (Draw_Color >> 16) & 255u; }
uint32_t GR_Draw_Get_Color_Green() { return (Draw_Color >> 8) & 255u; }
uint32_t GR_Draw_Get_Color_Blue() { return Draw_Color & 255u; }
uint32_t GR_Draw_Get_D3DColor() { return Draw_Color; }

// The first argument goes in the low byte, opposite to GR_RGBA_To_D3DColor: 255, 0, 0 gives
// 0x0000FF here and 0xFF0000 in the colour bits there.
uint32_t GR_Draw_Create_Color(uint32_t r, uint32_t g, uint32_t b) { return (r & 255u) | (g & 255u) << 8 | (b & 255u) << 16; }

uint32_t GR_RGBA_To_D3DColor(uint32_t a, uint32_t b, uint32_t c, uint32_t alpha)
{
    return (alpha & 255u) << 24 | (a & 255u) << 16 | (b & 255u) << 8 | (c & 255u);
}

uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha) { return WithAlpha(colour, alpha); }
uint32_t GR_D3DColor_Change_Alpha(uint32_t colour, uint32_t alpha) { return WithAlpha(colour, alpha); }
uint32_t GR_D3DColor_To_Color(uint32_t colour) { return colour; }

uint32_t GR_Color_Merge(uint32_t c1, uint32_t c2, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float a = float((c1 >> shift) & 255u), b = float((c2 >> shift) & 255u);
        // Halves go to the even neighbour: 255 and 0 at t 0.5 make 127.5, stored as 128.
        out |= (uint32_t(std::nearbyint(a * (1.0f - t) + b * t)) & 255u) << shift;
    }
    return out;
}

void GR_Draw_Circle_Precision(int steps)
{
    steps = std::clamp(steps, 4, 64);
    // 30 steps become 28. Clamping first keeps the result at 4 or more, so the table's division
    // never sees zero.
    FillCircleTables(steps - steps % 4);
}

int GR_Draw_Get_Circle_Precision() { return g_circle_steps; }

const uint32_t* Graphics::GetColourArray(uint32_t colour, float alpha)
{
    // Corner k keeps k & 1 in red's lowest bit and k >> 1 in blue's.
    static const uint32_t kMarks[4] = {0x00000, 0x00001, 0x10000, 0x10001};
    static const uint32_t UnMarkedColArray[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    static const uint32_t MarkedColArray[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    static uint32_t CustomColArray[4];
    // Opaque white skips the shared buffer and gets a constant table, whose marked form matches
    // what the loop below would produce.
    if ((colour & 0xFFFFFF) == 0xFFFFFF && alpha >= 1.0f) return g_MarkVerts ? MarkedColArray : UnMarkedColArray;
    const uint32_t word = ConvertAlpha(alpha) << 24 | (colour & 0xFFFFFF);
    // Bits 0 and 16 are cleared before the mark goes in: 0xFF336699 becomes 0xFF326698 for corner
    // 0 and 0xFF326699 for corner 1.
    for (int i = 0; i < 4; ++i) CustomColArray[i] = g_MarkVerts ? (word & ~0x10001u) | kMarks[i] : word;
    return CustomColArray;
}
