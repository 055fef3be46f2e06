// Display mode of the game window.
#pragma once

// Leaves full-screen display, if active, so that a message window can be seen.
void ExitFullScreen();
void DisplayReset();
