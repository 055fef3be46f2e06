// Display mode. TODO: the window and its full-screen state come with the rendering
// back end; until then there is no full screen to leave.
#include "gfx/display_mode.h"

void ExitFullScreen() {}
