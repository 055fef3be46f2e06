// The main window as the rest of the runtime sees it: its size, position and
// full-screen state.
// TODO: the window comes with the platform shell over SDL2; until then no window
// exists, the size is 0 by 0 at (0, 0) and the game is not full-screen.
#pragma once

#include <cstdint>

extern int32_t g_WindowWidth;                     // window size as the runtime knows it, pixels
extern int32_t g_WindowHeight;
extern uint8_t wind_fullscreen;                   // the runtime's full-screen state
extern uint8_t wind_fullscreen_borderless;        // the borderless full-screen option

int GetWindowX();                                 // the window's left edge on its screen
int GetWindowY();                                 // the window's top edge, measured from the top of its screen
