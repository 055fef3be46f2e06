// The renderer's frame control as the runner's start-up, main loop and shut-down
// call it: initialising and ending the device, starting and finishing frames,
// device resets.
//
// Not done yet: the OpenGL device comes with the rendering back end; until then
// frames are counted and nothing is drawn or presented.
#pragma once

#include <cstdint>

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
// Not done yet: the device's render targets; until they exist the view's frame
// bracket has no stack to save, and no texture binding to invalidate.

extern uint8_t g_fFlip;                           // a frame was finished (set by Finish_Frame, cleared by Start_Frame)
extern int32_t g_UsingGL2;                        // 1: the device draws with shaders; 0: fixed function
extern uint8_t g_InterpolatePixels;               // linear texture filtering

void pushRenderBufferStack();                     // saves the framebuffer, viewport and format
void popRenderBufferStack();                      // rebinds what the matching push saved
void bindFBO(int framebuffer, int width, int height);  // 0: the default framebuffer
void SetLastTextureDirty();                       // a texture was bound behind the device's back
