// The data-structure maps, as events hand them to scripts.
//
// Not done yet: the maps themselves and the ds_map built-ins. Until they exist only
// the indices of the two maps that the event dispatch fills are kept here.
#pragma once

#include <cstdint>

extern int32_t g_AsyncLoadMap;                    // the running asynchronous event's data map; -1 none
extern int32_t g_EventDataMap;                    // the generic event data map; -1 none
