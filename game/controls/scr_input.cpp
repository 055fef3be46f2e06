// scr_input: the default bindings of the nine input actions and the touch overlay's
// state. Gamepads are not read yet (their back end is not built), so the device list
// in the developer log shows no slots.
#include "controls/controls.h"
#include "foundation/foundation.h"

namespace {

GameFunc f_string{"string"};

GameVar v_bind_key{"bind_key"}, v_bind_pad{"bind_pad"}, v_touch_on{"touch_on"}, v_touch_dbg{"touch_dbg"},
    v_touch_now{"touch_now"}, v_touch_prev{"touch_prev"}, v_input_defaults{"input_defaults"},
    v_pad_log_devices{"pad_log_devices"}, v_touch_init{"touch_init"};

}  // namespace

// Actions in order: left, right, gas, brake, drift, reset, horn, start, back.
QFRValue& tws_Script_input_defaults(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_input_defaults", 1);
    SetGlobal(v_bind_key, Array(self, other, 37, 39, 90, 88, 32, 82, 72, 13, 27));
    frame.line = 2;
    SetGlobal(v_bind_pad, Array(self, other, 32783, 32784, 32769, 32771, 32774, 32777, 32773, 32778, 32772));
    return result;
}

QFRValue& tws_Script_pad_log_devices(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_pad_log_devices", 1);
    Run(self, other, tws_Script_dev_log, Str("Gamepad-Plaetze insgesamt: ") + Call(self, other, f_string, 0));
    return result;
}

QFRValue& tws_Script_touch_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_init", 1);
    SetGlobal(v_touch_on, 0);
    SetGlobal(v_touch_dbg, false);
    SetGlobal(v_touch_now, NewEmptyStruct(self, other));
    SetGlobal(v_touch_prev, NewEmptyStruct(self, other));
    return result;
}

QFRValue& tws_GlobalScript_scr_input(SCRIPT_PARAMS)
{
    BindGlobal(v_input_defaults, tws_Script_input_defaults);
    BindGlobal(v_pad_log_devices, tws_Script_pad_log_devices);
    BindGlobal(v_touch_init, tws_Script_touch_init);
    return result;
}
