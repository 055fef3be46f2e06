// What the grid built-ins ask of the motion planning above them (world/motion_grid.h):
// ds_grid_to_mp_grid's copy of a data grid into a motion grid. world/motion_grid.cpp
// fills the table as the program starts. An empty entry stops the program with a
// message: a copy that silently did nothing would hide a program built without the world.
#pragma once

#include <cstdint>

struct RValue;

struct MotionGridHooks {
    // Motion_Grid_from_dsGrid: the motion grid's cells from the data grid's values, or
    // from what function answers for each when one is given.
    void (*fromDsGrid)(int32_t index, int32_t dsGrid, RValue* function);
};
extern MotionGridHooks g_MotionGridHooks;

[[noreturn]] void MotionGridHookMissing(const char* entry);   // stops the program, naming the entry

inline void MotionGridFromDsGrid(int32_t index, int32_t dsGrid, RValue* function)
{
    if (g_MotionGridHooks.fromDsGrid == nullptr) MotionGridHookMissing("fromDsGrid");
    g_MotionGridHooks.fromDsGrid(index, dsGrid, function);
}
