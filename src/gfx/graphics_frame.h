// The renderer's frame control as the runner's start-up, main loop and shut-down
// call it: initialising and ending the device, starting and finishing frames,
// device resets, and the state switches the drawing front end calls.
//
// Not done yet: opening the device (GR_D3D_Init), resets and shut-down keep their
// stand-ins; frames run the device's scene bracket, which waits for an open device.
#pragma once

#include <cstdint>

#include "gfx/gl_device.h"

extern int32_t g_DoReset;                         // >1: partial resets to do; 1: one full reset
extern int64_t g_FramesStarted;                   // frames started, for tests
extern int64_t g_FramesPresented;                 // frames finished with presentation

bool GR_D3D_Init(void* window, int width, int height, uint32_t flags);
void GR_D3D_End();
bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool present);
void GR_D3D_Reset();
void GR_D3D_PartialReset();
int64_t GR_D3D_PrePresentTime();                  // clock at the last frame's pre-present point, µs
void FINALIZE_Graphics_Display();
void FINALIZE_VertexFormats();

// State switches: each writes pending values of the render-state cache.
void GR_D3D_Set_Blend_Ext(uint32_t source, uint32_t destination);   // eBlend factors
void GR_D3D_Set_Blend(int mode);                  // 1 additive, 2 and 3 the subtractive pair, else normal
void GR_D3D_Set_Culling(bool on);
void GR_D3D_Set_Shading(bool smooth);
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Fog(bool enable, uint32_t colour, int16_t start, int16_t end);   // colour 0xBBGGRR
void GR_D3D_Set_Alpha_Test_Ref(uint32_t reference);
void GR_D3D_Set_Alpha_Test_Func(uint32_t function);
bool GR_D3D_Get_Alpha_Test_Enable();
uint32_t GR_D3D_Get_Alpha_Test_Ref();
uint32_t GR_D3D_Get_Alpha_Test_Func();
void GR_D3D_Set_Texture_Interpolation(bool linear);
void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear);
void GR_D3D_Set_Texture_Repeat(bool repeat);
void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool repeat);
bool GR_D3D_Get_Texture_Interpolation();
bool GR_D3D_Get_Texture_Repeat();
bool GR_D3D_Get_Texture_Repeat_Ext(int stage);

namespace Graphics {
void EndInit();
}  // namespace Graphics

// ---------------------------------------------------------------- what the platform's view reads
extern int32_t g_UsingGL2;                        // 1: the device draws with shaders; 0: fixed function
extern uint8_t g_InterpolatePixels;               // linear texture filtering

void SetLastTextureDirty();                       // a texture was bound behind the device's back
