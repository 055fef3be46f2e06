// Drawing state other subsystems read, and the small helpers they share.
//
// Not done yet: drawing itself; only the state exists.
#pragma once

extern float GR_Depth;   // the current drawing depth

// Wraps value into 0..limit (limit excluded) as a float modulus. A value already
// in range, or a limit that is not positive, comes back unchanged.
float fwrap(float value, float limit);

// The drawing module's start-up state. Not done yet: drawing; nothing to set.
void INITIALIZE_Graphics_Draw();

#include <cstdint>

extern int32_t g_MarkVerts;                       // 1: corner numbers in the low bits of red and blue
// The drawing alpha, 0 to 1. Not done yet: draw_set_alpha; it stays 1.
float GR_Draw_Get_Alpha();

namespace Graphics {
// Four corner colours (top-left, top-right, bottom-right, bottom-left) for a colour
// 0xBBGGRR and an alpha 0..1; shared, valid until the next call.
const uint32_t* GetColourArray(uint32_t colour, float alpha);
}

// A 2-D orthographic view of the rectangle, its up vector turned by -angle degrees;
// sprite culling is switched off. Not done yet: culling; nothing to switch.
void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle);
