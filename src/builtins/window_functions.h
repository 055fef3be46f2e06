// The window size limits that the window operations (draw/window_views.h) store and
// the platform's window applies when it is shown.
// Not done yet: the window built-ins themselves (window_set_min_width and kin).
#pragma once

#include <cstdint>

extern int32_t g_WindowMinWidth;                  // content size limits, pixels; -1 when unset
extern int32_t g_WindowMaxWidth;
extern int32_t g_WindowMinHeight;
extern int32_t g_WindowMaxHeight;
