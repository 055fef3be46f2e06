// Registers the rows under test once for the whole program.
#pragma once

#include "builtins/buffers.h"
#include "builtins/display_builtins.h"
#include "builtins/maths.h"
#include "builtins/screen_capture.h"
#include "builtins/surface_builtins.h"
#include "builtins/window_functions.h"
#include "script/code_function.h"

// Looks up surface_create as its done mark and returns if that row exists; otherwise it runs the
// registrations in turn, adding the buffer rows only when buffer_create is not found yet.
inline void RegisterRowsOnce()
{
    int id = -1;
    if (Code_Function_Find("surface_create", &id)) return;
    InitMathFunctions();
    InitDisplayFunctions();
    InitWindowFunctions();
    InitScreenCaptureFunctions();
    InitSurfaceFunctions();
    if (!Code_Function_Find("buffer_create", &id)) InitBufferFunctions();
}
