// The drawing state's colour and coordinate fix-up scales.
#include "draw/draw_chunks.h"

uint32_t g_DrawColour = 0xFFFFFFFF;
uint32_t g_InitialDrawColour = 0xFFFFFFFF;
float g_CoordFixScaleX = 1.0f;
float g_CoordFixScaleY = 1.0f;
