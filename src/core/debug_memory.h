// The heap figures of the debugger and the memory report.
#pragma once

#include <cstdint>

// Bytes in use, bytes held free by the small-block buckets and value slots, and the peak.
// Called under the memory lock.
void Debug_QueryHeapMem(int64_t* inUse, int64_t* freeBytes, int64_t* peak);
