// The profiler's hook table and flag, empty until the profiler fills them.
#include "core/profiler_hooks.h"

ProfilerHooks g_ProfilerHooks = {nullptr, nullptr};
bool g_bProfile = false;
