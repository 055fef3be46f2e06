// The main loop's shared counters.
#pragma once

#include <cstdint>

extern int64_t g_GlobalGameFrame;                 // frames run since start-up
extern bool Run_Running;                          // set while the game runs
extern int64_t g_lasttime;                        // the frame's start time, µs
extern int64_t g_durationToPreFlip;               // µs from frame start to the pre-flip point; negative: unknown
extern bool g_fHeadless;                          // "-headless": no full collections
extern double g_TWS_DeltaTime;                    // µs between the last two step updates
