// The script light records: one set for the whole runner, written by the light
// built-ins and read when the light uniforms of a user shader are filled. The lit
// shader of the device keeps its own copies (gl_device.h).
#pragma once

#include <cstdint>

constexpr int kLightCount = 8;

extern float g_Light_Direction[kLightCount][4];   // directional: -direction normalised, 1; else zeros
extern float g_Light_Point[kLightCount][4];       // point: x, y, z, range; else zeros
extern float g_Light_Colours[kLightCount][4];     // red, green, blue as byte/255, alpha 1
extern float g_Light_Enable[kLightCount];         // 1.0 or 0.0
extern int32_t g_Light_Type[kLightCount];         // 0 directional, 1 point
extern uint32_t g_AmbientColour;                  // colour word, red in the low byte
extern bool g_LightingEnabled;
