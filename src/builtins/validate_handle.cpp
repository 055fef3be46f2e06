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
#include "data/json_reference_hooks.h"
#include "draw/surfaces.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_format.h"
#include "runner/room_main.h"
#include "sequence/time_source.h"
#include "world/particle_system.h"
#include "world/particle_type.h"

// Decides whether an index of a given reference kind names something that exists, by splitting the
// kind into a group and asking that group's table, lookup or counter. The same check is hooked
// into the JSON reader at program start, so a changed rule affects both users.
int32_t (*g_dbgRefCapacity)() = nullptr;

bool ValidateHandle(int32_t refType, int32_t index)
{
    using namespace Function_Data_Structures;
    // The top byte less one is the group: 0x4000001 gives 3. The subtraction is unsigned, so a
    // kind below 0x1000000 wraps to a high group and ends in the default, which accepts it.
    const uint32_t group = (uint32_t(refType) - 0x1000000u) >> 24;
    switch (group) {
    case 0: {
        const char* name = ResourceGetName(index, refType & 0xFFFFFF);
        // A missing asset shows either as null or as the placeholder name, so both are tested.
        return name != nullptr && std::strcmp(name, "<undefined>") != 0;
    }
    case 1: {
        // Held until the return, so the slot lookup runs entirely under the data structure lock.
        DS_AutoMutex lock;
        switch (refType) {
        case REF_DS_LIST: return thelists.Get(index) != nullptr;
        case REF_DS_MAP_TYPE: return themaps.Get(index) != nullptr;
        case REF_DS_GRID: return thegrids.Get(index) != nullptr;
        case REF_DS_QUEUE: return thequeues.Get(index) != nullptr;
        case REF_DS_STACK: return thestacks.Get(index) != nullptr;
        case REF_DS_PRIORITY: return theprio.Get(index) != nullptr;
        default: return false;
        }
    }
    case 3:
        switch (refType) {
        case 0x4000001: return index == -4 || (index > 99999 && index <= room_maxid);
        // An unset hook counts as a capacity of 0, which refuses every index from 0 up.
        case 0x4000002: return index < (g_dbgRefCapacity != nullptr ? g_dbgRefCapacity() : 0);
        case 0x4000004: return index < ParticleSystem_Number();
        case 0x4000010: return index < ParticleType_Number();
        default: return true;
        }
    case 7:
        switch (refType) {
        case 0x8000001: return index < g_BufferCount;
        case 0x8000002: return index < g_VertexBufferCount;
        case 0x8000003: return index < VertexFormatNextId();
        case 0x8000004: return index < g_currSurfID;
        case REF_TIME_SOURCE: return TimeSource_Exists(index);
        default: return true;
        }
    default: return true;
    }
}

namespace {

// Filled as the program starts, so that the JSON reader checks the handles it reads back.
const bool g_validateHandleJsonReferenceHooksFilled = (g_JsonReferenceHooks.handleValid = ValidateHandle, true);

}  // namespace
