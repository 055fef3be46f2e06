// The display's sizes and refresh rate as the shell measures them, kept here so the
// libraries below the shell (the renderer, drawing, the UI, the debugger) read them
// without the window.
#pragma once

#include <cstdint>

extern int32_t g_DeviceWidth;                     // display size, pixels; 0 until the shell knows it
extern int32_t g_DeviceHeight;
extern int32_t g_ClientWidth;                     // the drawable size, pixels
extern int32_t g_ClientHeight;
extern int32_t g_DisplayWidth;                    // the main screen's size, points
extern int32_t g_DisplayHeight;
extern double g_DisplayRefresh;                   // the display's refresh rate, Hz (60 until known)
