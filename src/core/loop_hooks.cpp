// The main loop's hook tables, empty until the libraries above fill them.
#include "core/loop_hooks.h"

LoopHooks g_LoopHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
RoomRootHooks g_RoomRootHooks = {nullptr, nullptr, nullptr};
