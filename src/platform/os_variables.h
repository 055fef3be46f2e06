// The platform's built-in variables: which system the game runs on and the size
// of the display it would have in a browser.
#pragma once

#include <cstdint>

extern int32_t g_DeviceWidth;                     // display size, pixels; 0 until the shell knows it
extern int32_t g_DeviceHeight;

// Registers the read-only built-ins os_type, os_device, os_version, os_browser,
// browser_width and browser_height.
void InitQuenforBuiltInVariables();
