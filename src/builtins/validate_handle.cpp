// ValidateHandle; see validate_handle.h.
#include "builtins/validate_handle.h"

#include <cstring>

#include "builtins/resources.h"
#include "core/instance.h"
#include "data/buffer_manager.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "data/ds_tables.h"
#include "sequence/time_source.h"

bool ValidateHandle(int32_t refType, int32_t index)
{
    using namespace Function_Data_Structures;
    DS_AutoMutex lock;
    switch (refType) {
    case REF_DS_LIST: return thelists.Get(index) != nullptr;
    case REF_DS_MAP_TYPE: return themaps.Get(index) != nullptr;
    case REF_DS_GRID: return thegrids.Get(index) != nullptr;
    case REF_DS_QUEUE: return thequeues.Get(index) != nullptr;
    case REF_DS_STACK: return thestacks.Get(index) != nullptr;
    case REF_DS_PRIORITY: return theprio.Get(index) != nullptr;
    case 0x4000001: return index == -4 || (index > 99999 && CInstance::Find(index) != nullptr);
    case 0x8000001: return index < g_BufferCount;   // signed: a negative index passes, as the table test does
    case REF_TIME_SOURCE: return TimeSource_Exists(index);
    default: break;
    }
    if (((uint32_t(refType) >> 24) & 0xFF) == 1) {
        const char* name = ResourceGetName(index, refType & 0xFFFF);
        return name != nullptr && std::strcmp(name, "<undefined>") != 0;
    }
    // The other runtime and engine objects (debug references, particles, vertex
    // buffers and formats, surfaces, layers, flex panels) have no table
    // to ask here yet, and kinds outside the groups are valid.
    return true;
}
