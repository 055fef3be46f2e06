// Settings of the debug overlay that scripts switch and the overlay reads each frame.
//
// Not done yet: the overlay itself; these are only its settings.
#pragma once

#include <cstdint>

namespace GraphicsPerf {
constexpr uint32_t kOverlayOpen = 0x40000000;     // the overlay is open
constexpr uint32_t kFpsWindow = 2;                // the "FPS" window
constexpr uint32_t kLogWindow = 4;                // the "Log" window

extern uint32_t ms_DisplayFlags;                  // windows shown
extern uint32_t ms_MinimisedFlags;                // windows collapsed
extern float ms_frameScale;                       // frame-time graph scale, 0.5 to 4
extern float ms_debugAlpha;                       // overlay opacity, 0 to 1
extern bool ms_debugGamepadEnable;                // a gamepad may drive the overlay
extern int32_t ms_debugGamepadIndex;              // that gamepad, -1 for any
}  // namespace GraphicsPerf
