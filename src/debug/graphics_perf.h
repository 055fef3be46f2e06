// The debug overlay's state as the command line and options file set it.
// Not done yet: the overlay itself comes with the debugging tools.
#pragma once

#include <cstdint>

struct GraphicsPerf {
    static uint32_t ms_DisplayFlags;              // panels shown
    static uint32_t ms_MinimisedFlags;            // panels minimised
};
