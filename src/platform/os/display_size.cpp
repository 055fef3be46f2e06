// The display's sizes and the window's state, set by the shell's window and view.
#include "platform/os/display_size.h"

#include "platform/os/backend.h"

int32_t g_DeviceWidth = 0;
int32_t g_DeviceHeight = 0;
int32_t g_ClientWidth = 0;
int32_t g_ClientHeight = 0;
int32_t g_DisplayWidth = 1024;
int32_t g_DisplayHeight = 768;
double g_DisplayRefresh = 60.0;
bool g_WindowVisible = false;
bool g_bSwapWaitsForDisplay = false;
uint8_t wind_fullscreen = 0;
uint8_t wind_fullscreen_borderless = 0;
void* g_pMainWindow = nullptr;

// The main display's, wherever the window is: SDL's display 0 is the main one.
float GetCurrentDisplayFrequency()
{
    if (Backend::DisplayCount() < 1) return 0.0f;
    return Backend::DisplayRefreshRate(0);
}
