// The window built-ins' state that the platform's window reads.
// Not done yet: the window built-ins themselves (window_set_min_width and kin); until
// they come the limits stay unset.
#pragma once

#include <cstdint>

extern int32_t g_WindowMinWidth;                  // content size limits, pixels; -1 when unset
extern int32_t g_WindowMaxWidth;
extern int32_t g_WindowMinHeight;
extern int32_t g_WindowMaxHeight;
