// Heap figures for the debugger and the memory report, from the memory manager's
// tracked totals and its buckets' free lists.
#include "core/debug_memory.h"

#include "core/memory_manager.h"

void Debug_QueryHeapMem(int64_t* inUse, int64_t* freeBytes, int64_t* peak)
{
    int64_t held = int64_t(bucketFreeSize()) + int64_t(_rvalue.m_free) * int64_t(_rvalue.GetSize());
    *freeBytes = held;
    *inUse = int64_t(MemoryManager::m_Total) - held;
    *peak = int64_t(MemoryManager::m_Peak);
}
