// The grid built-ins' table of the motion planning, empty until it fills it.
#include "data/motion_grid_hooks.h"

#include <cstdlib>

#include "core/console.h"

MotionGridHooks g_MotionGridHooks = {nullptr};

void MotionGridHookMissing(const char* entry)
{
    dbg_csol->Output("MotionGridHooks.%s is empty: the motion planning fills it as the program starts, so the world "
                     "is not linked\n",
                     entry);
    std::abort();
}
