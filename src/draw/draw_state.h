// The drawing colour and alpha, the colour helpers every drawer shares, the circle
// tables and the corner colours of quads.
//
// A colour word holds red in bits 0-7, green 8-15, blue 16-23 and alpha 24-31.
#pragma once

#include <algorithm>
#include <cstdint>

#include "draw/transforms.h"

extern uint32_t Draw_Color;                       // alpha byte always equals Draw_Alpha
extern uint32_t Draw_Alpha;                       // 0..255
extern float g_GLCoordFixScaleY;                  // y nudge: 0 on a surface, -1 on the screen
extern int g_circle_steps;
extern float g_circle_cos[68];
extern float g_circle_sin[68];
extern int32_t g_MarkVerts;                       // 1: corner numbers in the low bits of red and blue

void INITIALIZE_Graphics_Draw();                  // 24 circle steps and their tables

// Alpha 0..1 to 0..255: clamped, scaled, truncated. NaN counts as transparent rather
// than reaching an undefined conversion. Inline: every vertex colour of the script-built
// primitives goes through it.
inline uint32_t ConvertAlpha(float alpha)
{
    return alpha > 0.0f ? uint32_t(std::min(alpha, 1.0f) * 255.0f) : 0u;
}
void QFTWS_draw_set_colour(uint32_t colour);
void QFTWS_draw_set_alpha(float alpha);
uint32_t GR_Draw_Get_Color();
float GR_Draw_Get_Alpha();
void GR_Draw_Set_Color4(uint32_t a, uint32_t b, uint32_t c, float alpha);
void GR_Draw_Set_Color3(uint32_t a, uint32_t b, uint32_t c);
// Bits 16-23, 8-15 and 0-7 of the drawing colour: the packer's three arguments.
uint32_t GR_Draw_Get_Color_Red();
uint32_t GR_Draw_Get_Color_Green();
uint32_t GR_Draw_Get_Color_Blue();
uint32_t GR_Draw_Get_D3DColor();
uint32_t GR_Draw_Create_Color(uint32_t r, uint32_t g, uint32_t b);
// alpha << 24 with a in bits 16-23, b in 8-15 and c in 0-7.
uint32_t GR_RGBA_To_D3DColor(uint32_t a, uint32_t b, uint32_t c, uint32_t alpha);
uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha);
uint32_t GR_D3DColor_Change_Alpha(uint32_t colour, uint32_t alpha);
uint32_t GR_D3DColor_To_Color(uint32_t colour);
// Per channel c1 x (1 - t) + c2 x t rounded to nearest even; alpha 0; t not clamped.
uint32_t GR_Color_Merge(uint32_t c1, uint32_t c2, float t);

void GR_Draw_Circle_Precision(int steps);         // 4..64, a multiple of 4
int GR_Draw_Get_Circle_Precision();

namespace Graphics {
// Four corner colours (top-left, top-right, bottom-right, bottom-left) for a colour
// 0xBBGGRR and an alpha 0..1; shared, valid until the next call.
const uint32_t* GetColourArray(uint32_t colour, float alpha);
}
