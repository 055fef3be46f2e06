// The drawing state's colour and coordinate fix-up scales.
#include "draw/draw_chunks.h"

uint32_t g_InitialDrawColour = 0xFF000000u;   // Draw_Color's own start: opaque black
float g_CoordFixScaleX = 1.0f;
float g_CoordFixScaleY = 1.0f;
