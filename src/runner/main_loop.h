// The main loop's shared counters.
#pragma once

#include <cstdint>

extern int64_t g_GlobalGameFrame;                 // frames run since start-up
