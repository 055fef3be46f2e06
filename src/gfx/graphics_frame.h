// The renderer's frame control as the runner's start-up, main loop and shut-down
// call it: initialising and ending the device, starting and finishing frames,
// device resets.
//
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

namespace Graphics {
void EndInit();
}  // namespace Graphics

// ---------------------------------------------------------------- what the platform's view reads
extern int32_t g_UsingGL2;                        // 1: the device draws with shaders; 0: fixed function
extern uint8_t g_InterpolatePixels;               // linear texture filtering

void SetLastTextureDirty();                       // a texture was bound behind the device's back
