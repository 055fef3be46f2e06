// Motion-planning grids, as other subsystems hand cells to them.
//
// Not done yet: the motion-planning grids themselves; until they exist no motion
// grid id is valid, and a hand-over is refused with the grids' own error.
#pragma once

struct RValue;

// Sets every cell of motion grid mpGrid from data-structure grid dsGrid (forbidden
// where the cell, or the function's result for it, reads as true).
void Motion_Grid_from_dsGrid(int mpGrid, int dsGrid, RValue* function);

// Frees every motion grid at shut-down. Not done yet: the grid table; nothing to free.
void FINALIZE_Motion_Grid();
