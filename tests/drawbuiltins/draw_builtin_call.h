// The drawing built-ins registered once for the test program, called by name as
// compiled code calls the built-in table.
#pragma once

#include "builtins/builtin_call.h"
#include "builtins/draw_builtins.h"

inline void RegisterDrawingRows()
{
    int id = -1;
    if (!Code_Function_Find("draw_set_colour", &id)) InitDrawingFunctions();
}
