// The debug overlay's side of the frame: plain 2-D debug drawing in device pixels, and
// whether the overlay takes the mouse or the keyboard. The frame's timing and the
// overlay's settings are the GL frame's (gfx/frame_timing.h); the overlay's GUI frame
// starts and ends with the timing frame (debug_overlay.h).
#pragma once

#include <cstdint>

#include "gfx/frame_timing.h"

namespace GraphicsPerf {
// Plain 2-D drawing in device pixels with the debug font bound to the default stage;
// End unbinds it and restores the states and matrices Begin saved.
void BeginDebugDraw();
void EndDebugDraw();
bool IsMouseOverDebugOverlay();
bool IsKeyboardDebugOverlay();
}  // namespace GraphicsPerf

extern int32_t g_DebugDrawDepth;                  // debug-draw brackets open
