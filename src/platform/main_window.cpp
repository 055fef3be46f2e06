// The main window's state. TODO: the SDL2 window replaces these fixed answers.
#include "platform/main_window.h"

int32_t g_WindowWidth = 0;
int32_t g_WindowHeight = 0;
uint8_t wind_fullscreen = 0;
uint8_t wind_fullscreen_borderless = 0;

int GetWindowX() { return 0; }

int GetWindowY() { return 0; }

void* g_pMainWindow = nullptr;
bool g_WindowVisible = false;

namespace {
int s_windowRecord = 0;                           // stands for the window until SDL makes one
}

bool CreateDesktopWindow(int width, int height)
{
    g_WindowWidth = width;
    g_WindowHeight = height;
    g_pMainWindow = &s_windowRecord;
    return true;
}

void qfDestroyWindow(void*)
{
    g_WindowVisible = false;
}

double g_DisplayRefresh = 60.0;
bool g_bSwapWaitsForDisplay = false;
