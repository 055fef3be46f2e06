// Time-line names. TODO: from the time-line table once the game data loader builds
// it; until then no time line exists.
#include "runner/timeline_main.h"

const char* TimeLine_Name(int32_t) { return "<undefined>"; }
