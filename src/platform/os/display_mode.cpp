// Display mode. A message box shows over the game's window, full screen or not, so
// there is nothing to leave or reset here.
#include "platform/os/display_mode.h"

void ExitFullScreen() {}
void DisplayReset() {}
