// The game's controls: bindings, gamepads and the touch overlay.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_input_defaults);
DECLARE_SCRIPT(tws_Script_pad_log_devices);
DECLARE_SCRIPT(tws_Script_touch_init);
