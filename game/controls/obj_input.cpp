// obj_input's Begin Step event: the per-step poll. It makes the thirteen input flags the
// race and the screens read, from the bound keys and pad buttons, the fixed menu keys
// and d-pad, the left stick and, last, the on-screen buttons, and handles the two
// function keys that work on every screen (F4 full screen, F7 the touch overlay's switch).
#include "controls/controls.h"

namespace {

// Rebuilds the shared input flags from scratch on each poll, so no press carries over from the
// step before. The pad slot is settled first, because the action queries and the d-pad checks both
// depend on it. Steering then mixes bound inputs with the stick, the menu flags add fixed keys,
// and the lock clears the menu directions. The touch pass comes last and can only add to what was
// made here.
GameFunc f_keyboard_check_pressed{"keyboard_check_pressed"}, f_gamepad_axis_value{"gamepad_axis_value"},
    f_gamepad_button_check_pressed{"gamepad_button_check_pressed"}, f_abs{"abs"},
    f_window_set_fullscreen{"window_set_fullscreen"}, f_window_get_fullscreen{"window_get_fullscreen"};

GameVar v_pad_ok{"pad_ok"}, v_input_lock{"input_lock"}, v_touch_dbg{"touch_dbg"},
    v_k_left{"k_left"}, v_k_right{"k_right"}, v_k_gas{"k_gas"}, v_k_brake{"k_brake"}, v_k_drift{"k_drift"},
    v_k_horn_pressed{"k_horn_pressed"}, v_k_reset_pressed{"k_reset_pressed"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"}, v_k_up{"k_up"}, v_k_down{"k_down"}, v_k_left_pressed{"k_left_pressed"},
    v_k_right_pressed{"k_right_pressed"};

// These values index bind_key and bind_pad, so their order must match the arrays in scr_input. For
// example kHorn is 6, and entry 6 of the default keys is 72, the H key.
enum Action { kLeft, kRight, kGas, kBrake, kDrift, kReset, kHorn, kStart, kBack };
// Unnumbered entries count on from the one before: kArrowUp is 38, kArrowRight 39 and kArrowDown
// 40.
enum Key { kEnter = 13, kEscape = 27, kArrowLeft = 37, kArrowUp, kArrowRight, kArrowDown, kKeyS = 83, kKeyW = 87,
           kF4 = 115, kF7 = 118 };
enum Pad { kDpadUp = 32781, kDpadDown, kDpadLeft, kDpadRight, kStickX = 32785 };

// Both stick tests are strict, so a reading of exactly 0.25 steers neither way, while 0.3 steers
// right.
const double kStickDead = 0.25;

bool Down(CInstance* self, CInstance* other, int action) { return bool(Run(self, other, tws_Script_input_down, action)); }
bool Pressed(CInstance* self, CInstance* other, int action)
{
    return bool(Run(self, other, tws_Script_input_pressed, action));
}
// Asks for the key directly and knows nothing of input_lock, so callers that must respect the lock
// test it themselves.
bool KeyPressed(CInstance* self, CInstance* other, int key)
{
    return bool(Call(self, other, f_keyboard_check_pressed, key));
}
// pad_ok is tested first, so the button check is never made with the slot of -1 that means no pad.
bool PadPressed(CInstance* self, CInstance* other, const QFRValue& pad, int button)
{
    return bool(Global(v_pad_ok)) && bool(Call(self, other, f_gamepad_button_check_pressed, pad, button));
}

}  // namespace

void tws_Object_obj_input_Step_1(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_input_Step_1", 1);
    // Must come before any action query: they read pad_ok and the slot that this call stores.
    const QFRValue pad = Run(self, other, tws_Script_pad_refresh);
    SetGlobal(v_pad_ok, QFRValue(pad >= QFRValue(0)));
    frame.line = 2;
    QFRValue stick = 0;
    if (bool(Global(v_pad_ok))) stick = Call(self, other, f_gamepad_axis_value, pad, kStickX);
    if (Call(self, other, f_abs, stick) < QFRValue(kStickDead)) stick = 0;
    frame.line = 3;
    // Either source is enough. Left and right can both be true, as when both keys are held.
    SetGlobal(v_k_left, QFRValue(Down(self, other, kLeft) || stick < QFRValue(-kStickDead)));
    SetGlobal(v_k_right, QFRValue(Down(self, other, kRight) || stick > QFRValue(kStickDead)));
    frame.line = 5;
    SetGlobal(v_k_gas, QFRValue(Down(self, other, kGas)));
    SetGlobal(v_k_brake, QFRValue(Down(self, other, kBrake)));
    SetGlobal(v_k_drift, QFRValue(Down(self, other, kDrift)));
    frame.line = 6;
    SetGlobal(v_k_horn_pressed, QFRValue(Pressed(self, other, kHorn)));
    SetGlobal(v_k_reset_pressed, QFRValue(Pressed(self, other, kReset)));
    frame.line = 7;
    const bool locked = bool(Global(v_input_lock));
    // Enter and Escape work here whatever the bindings say, so menus stay usable after a rebind.
    SetGlobal(v_k_start_pressed, QFRValue(Pressed(self, other, kStart) || (!locked && KeyPressed(self, other, kEnter))));
    SetGlobal(v_k_back_pressed, QFRValue(Pressed(self, other, kBack) || (!locked && KeyPressed(self, other, kEscape))));
    frame.line = 9;
    SetGlobal(v_k_up, QFRValue(KeyPressed(self, other, kArrowUp) || KeyPressed(self, other, kKeyW) ||
                               PadPressed(self, other, pad, kDpadUp)));
    SetGlobal(v_k_down, QFRValue(KeyPressed(self, other, kArrowDown) || KeyPressed(self, other, kKeyS) ||
                                 PadPressed(self, other, pad, kDpadDown)));
    SetGlobal(v_k_left_pressed, QFRValue(KeyPressed(self, other, kArrowLeft) || PadPressed(self, other, pad, kDpadLeft)));
    SetGlobal(v_k_right_pressed,
              QFRValue(KeyPressed(self, other, kArrowRight) || PadPressed(self, other, pad, kDpadRight)));
    frame.line = 13;
    // The four direction flags come from direct checks that ignore the lock, so they are cleared
    // here.
    if (locked) {
        SetGlobal(v_k_up, false);
        SetGlobal(v_k_down, false);
        SetGlobal(v_k_left_pressed, false);
        SetGlobal(v_k_right_pressed, false);
    }
    frame.line = 14;
    if (KeyPressed(self, other, kF4))
        Call(self, other, f_window_set_fullscreen, !bool(Call(self, other, f_window_get_fullscreen)));
    // Switched before the touch pass below, so the overlay takes effect in this same step.
    if (KeyPressed(self, other, kF7)) SetGlobal(v_touch_dbg, !bool(Global(v_touch_dbg)));
    frame.line = 16;
    // Has to stay last: it only sets flags to true, and any assignment after it would wipe out a
    // touch.
    Run(self, other, tws_Script_touch_apply);
}
