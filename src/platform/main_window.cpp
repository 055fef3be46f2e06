// The main window's state. TODO: the SDL2 window replaces these fixed answers.
#include "platform/main_window.h"

int32_t g_WindowWidth = 0;
int32_t g_WindowHeight = 0;
uint8_t wind_fullscreen = 0;
uint8_t wind_fullscreen_borderless = 0;

int GetWindowX() { return 0; }

int GetWindowY() { return 0; }
