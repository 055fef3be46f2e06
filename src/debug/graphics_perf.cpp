// Settings of the debug overlay.
#include "debug/graphics_perf.h"

namespace GraphicsPerf {
uint32_t ms_DisplayFlags = 0;
uint32_t ms_MinimisedFlags = 0;
float ms_frameScale = 1.0f;
float ms_debugAlpha = 0.8f;
bool ms_debugGamepadEnable = true;
int32_t ms_debugGamepadIndex = -1;
}  // namespace GraphicsPerf
