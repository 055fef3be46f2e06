// Motion_Grid_from_dsGrid; see motion_grid.h.
#include "world/motion_grid.h"

#include "script/code_error.h"

void Motion_Grid_from_dsGrid(int, int, RValue*)
{
    QFError("ds_grid_to_mp_grid :: Invalid source or destination grid");
}

void FINALIZE_Motion_Grid() {}
