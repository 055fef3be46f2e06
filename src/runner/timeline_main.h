// Time lines as the rest of the runtime sees them. Not built yet: the time-line
// table comes with the game data loader.
#pragma once

#include <cstdint>

const char* TimeLine_Name(int32_t index);         // "<undefined>" when no such time line
