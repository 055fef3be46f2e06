// The indices of the event data maps; see ds_map.h.
#include "data/ds_map.h"

int32_t g_AsyncLoadMap = -1;
int32_t g_EventDataMap = -1;
