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

// The desktop window the first start-up pass creates. Not done yet: the SDL window;
// without it a created window is only recorded (headless runs never show one).
extern void* g_pMainWindow;                       // null: none
extern bool g_WindowVisible;                      // the window is shown (mouse events need it)
bool CreateDesktopWindow(int width, int height);
void qfDestroyWindow(void* window);
extern double g_DisplayRefresh;                   // the display's refresh rate, Hz
// Presenting a frame waits for the display (a window with a synchronised swap), so
// the swap interval can pace the game. False without a window.
extern bool g_bSwapWaitsForDisplay;
