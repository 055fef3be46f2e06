// The game's controls: bindings, gamepads and the touch overlay.
#pragma once

#include "support/game_support.h"

// scr_input: actions and bindings, the gamepad in use, the action queries, rebinding.
DECLARE_SCRIPT(tws_Script_action_ids);
DECLARE_SCRIPT(tws_Script_action_names);
DECLARE_SCRIPT(tws_Script_input_defaults);
DECLARE_SCRIPT(tws_Script_input_load_bindings);
DECLARE_SCRIPT(tws_Script_input_save_bindings);
DECLARE_SCRIPT(tws_Script_pad_refresh);
DECLARE_SCRIPT(tws_Script_pad_log_devices);
DECLARE_SCRIPT(tws_Script_pad_device_name);
DECLARE_SCRIPT(tws_Script_pad_button_list);
DECLARE_SCRIPT(tws_Script_pad_name);
DECLARE_SCRIPT(tws_Script_input_down);
DECLARE_SCRIPT(tws_Script_input_pressed);
DECLARE_SCRIPT(tws_Script_key_scan);
DECLARE_SCRIPT(tws_Script_pad_scan);
DECLARE_SCRIPT(tws_Script_key_name);

// scr_touch: the on-screen buttons and the flags they drive.
DECLARE_SCRIPT(tws_Script_touch_init);
DECLARE_SCRIPT(tws_Script_touch_active);
DECLARE_SCRIPT(tws_Script_touch_zone);
DECLARE_SCRIPT(tws_Script_touch_zones);
DECLARE_SCRIPT(tws_Script_touch_down);
DECLARE_SCRIPT(tws_Script_touch_edge);
DECLARE_SCRIPT(tws_Script_touch_apply);
DECLARE_SCRIPT(tws_Script_touch_draw);

// obj_input: the per-step poll, in its Begin Step event.
void tws_Object_obj_input_Step_1(CInstance* self, CInstance* other);

// obj_touch: the on-screen buttons, in its Draw GUI event.
void tws_Object_obj_touch_Draw_64(CInstance* self, CInstance* other);
