// The main loop. TODO: the loop itself comes with the game runtime; for now only
// the frame counter that the memory manager stamps into its blocks.
#include "runner/main_loop.h"

int64_t g_GlobalGameFrame = 0;
bool Run_Running = false;
int64_t g_lasttime = 0;
int64_t g_durationToPreFlip = -1;
bool g_fHeadless = false;
double g_TWS_DeltaTime = 0.0;
