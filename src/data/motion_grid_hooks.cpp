// The grid built-ins' table of the motion planning, empty until it fills it.
#include "data/motion_grid_hooks.h"

#include "core/hook_missing.h"

MotionGridHooks g_MotionGridHooks = {nullptr};

void MotionGridHookMissing(const char* entry) { HookMissing("MotionGridHooks", entry, "the motion planning"); }
