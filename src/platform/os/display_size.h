// The display's sizes and refresh rate and the window's state as the shell measures
// them, kept here so the libraries below the shell (the renderer, drawing, the UI, the
// runner, the debugger) read them without the window.
#pragma once

#include <cstdint>

extern int32_t g_DeviceWidth;                     // display size, pixels; 0 until the shell knows it
extern int32_t g_DeviceHeight;
extern int32_t g_ClientWidth;                     // the drawable size, pixels
extern int32_t g_ClientHeight;
extern int32_t g_DisplayWidth;                    // the main screen's size, points
extern int32_t g_DisplayHeight;
extern double g_DisplayRefresh;                   // the display's refresh rate, Hz (60 until known)
extern bool g_WindowVisible;                      // the window is shown (mouse events need it)
// Presenting a frame waits for the display (a window whose swap was measured to
// wait), so the swap interval can pace the game. False without a window.
extern bool g_bSwapWaitsForDisplay;
extern uint8_t wind_fullscreen;                   // the runtime's full-screen state
extern uint8_t wind_fullscreen_borderless;        // the borderless full-screen option
extern void* g_pMainWindow;                       // non-null once the window exists

float GetCurrentDisplayFrequency();               // the window's display's rate, Hz; 0 without a display
