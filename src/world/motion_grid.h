// Motion planning: grids of free and forbidden cells over a room area with a
// breadth-first route search written into a path, and the linear and potential-field
// steppers that walk an instance towards a goal around obstacles.
//
// Grids are addressed by index; an invalid index or cell is ignored (or gives -1 /
// false). Grids with no cells or cells of no size are refused when made (-1).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class CPath;

// ---- grids
int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                           int32_t cellHeight);       // -1 for no cells or a cell size below 1
void Motion_Grid_Destroy(int32_t index);
bool Motion_Grid_Exists(int32_t index);
void Motion_Grid_ClearAll(int32_t index);
void Motion_Grid_ClearCell(int32_t index, int32_t h, int32_t v);
void Motion_Grid_AddCell(int32_t index, int32_t h, int32_t v);
int32_t Motion_Grid_GetCell(int32_t index, int32_t h, int32_t v);   // -1 forbidden or invalid
void Motion_Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Motion_Grid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Motion_Grid_AddInstance(int32_t index, CInstance* instance, bool precise);
// A breadth-first route from (x1, y1) to (x2, y2), written into the path; false (the
// path untouched) when there is none or either end is outside or forbidden.
bool Motion_Grid_Path(int32_t index, CPath* path, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool diagonal);
void Motion_Grid_Draw(int32_t index);
void Motion_Grid_to_dsGrid(int32_t index, int32_t dsGrid);
// Sets every cell from a ds grid: forbidden where the cell, or the function's result
// for it, reads as true.
void Motion_Grid_from_dsGrid(int32_t index, int32_t dsGrid, RValue* function);
int32_t CountMpGridEntries(int32_t& maxIndex, int32_t& allocated);
void FINALIZE_Motion_Grid();

// ---- stepping (obj -3: every instance, checkall choosing solid ones or all)
bool Motion_Linear_Step(CInstance* instance, float x, float y, float stepsize, int32_t obj, bool checkall);
bool Motion_Linear_Path(CInstance* instance, CPath* path, float x, float y, float stepsize, int32_t obj, bool checkall);
void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onspot);
bool Motion_Potential_Step(CInstance* instance, float x, float y, float stepsize, int32_t obj, bool checkall);
bool Motion_Potential_Path(CInstance* instance, CPath* path, float x, float y, float stepsize, float factor,
                           int32_t obj, bool checkall);

namespace Motion_Potential {
extern float Pot_Maxrot, Pot_Step, Pot_Ahead;
extern bool Pot_OnSpot;
}  // namespace Motion_Potential
