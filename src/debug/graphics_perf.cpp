// The debug overlay's flags. TODO: the overlay with the debugging tools.
#include "debug/graphics_perf.h"

uint32_t GraphicsPerf::ms_DisplayFlags = 0;
uint32_t GraphicsPerf::ms_MinimisedFlags = 0;
