// The built-in variables that describe the system: which system the game runs on and
// the size of the display it would have in a browser.
#pragma once

// Registers the read-only built-ins os_type, os_device, os_version, os_browser,
// browser_width and browser_height.
void InitQuenforBuiltInVariables();
