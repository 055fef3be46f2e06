// The window built-ins' state (see window_functions.h).
#include "builtins/window_functions.h"

int32_t g_WindowMinWidth = -1;
int32_t g_WindowMaxWidth = -1;
int32_t g_WindowMinHeight = -1;
int32_t g_WindowMaxHeight = -1;
