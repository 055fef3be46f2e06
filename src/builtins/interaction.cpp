/*
 * Answers scripts' questions about keyboard, mouse button and wheel state, clears or remaps that
 * state, and registers these built-ins together with the dialog, highscore and gesture ones. A
 * check handler reads its argument with Int, passes it with an IO_ state function to KeyCheck or
 * ButtonCheck, and stores the answer as a real. The input state itself lives behind the IO_ calls;
 * the state written directly here is the double-click flag and the window caption.
 * InitInteractionFunctions copies the game's display name, so that name has to be loaded before it
 * runs.
 */
#include "builtins/interaction.h"

#include "builtins/dialogs.h"
#include "builtins/highscores.h"
#include "core/rvalue_convert.h"
#include "core/shell_hooks.h"
#include "draw/window_views.h"
#include "platform/input/io_state.h"
#include "runner/game_header.h"
#include "runner/gestures.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"

// On from the start, and changed by device_mouse_dbclick_enable.
bool g_fDoubleClickAsMbRight = true;

namespace {

// Key 0: no key in the state; 1: any key; 2 to 255: that key; others 0.
int32_t KeyCheck(int32_t key, bool (*state)(int32_t))
{
    // Both special keys need the same scan, which stops at the first key in the state. With only
    // key 65 down, the scan ends after k = 65 with any true, so key 1 gives 1 and key 0 gives 0.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = state(k);
        return key == 1 ? any : !any;
    }
    // The range test comes first, so state is never called with a key below 2 or past the table
    // from here: -1 and 300 give 0 without a lookup.
    return key >= 2 && key < IO_KEY_COUNT && state(key);
}

// Button -1: any of 1 to 5 in the state; 0: none; 1 to 5: that button; others 0.
// A device outside 0 to 9 gives 0 whatever the button: it has no buttons to be "none".
void ButtonCheck(RValue& result, int32_t button, int32_t device, bool (*state)(int32_t, int32_t))
{
    // Tested before the button, since the "none" case below would otherwise turn a device with
    // nothing pressed into a 1. Button 0 on device 10 gives 0, while button 0 on an idle device 0
    // gives 1.
    if (device < 0 || device >= MAX_MOUSE_DEVICES) {
        SetResultReal(result, 0.0);
        return;
    }
    bool answer = false;
    if (button == 0 || button == -1) {
        bool any = false;
        for (int32_t b = 1; b <= IO_BUTTON_COUNT && !any; ++b) any = state(b, device);
        answer = button == -1 ? any : !any;
    } else {
        // The button is passed on without a range test, so for values such as 7 or -2 the answer
        // is whatever the state function returns.
        answer = state(button, device);
    }
    SetResultReal(result, answer ? 1.0 : 0.0);
}

// Reads the first argument as an int32 for the handlers that take a single number, so they need
// not index args themselves.
int32_t Int(int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    return QFGetInt32(a.get(), 0);
}

}  // namespace

int32_t QFTWS_keyboard_check(int32_t key) { return KeyCheck(key, IO_Key_Down); }

// Reads the same key-down state as QFTWS_keyboard_check and differs only in returning a bool.
bool QFTWS_keyboard_check_direct(int32_t key) { return KeyCheck(key, IO_Key_Down) != 0; }

void F_CheckKey(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(r, KeyCheck(Int(argc, args), IO_Key_Down));
}
void F_CheckKeyPressed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(r, KeyCheck(Int(argc, args), IO_Key_Pressed));
}
void F_CheckKeyReleased(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(r, KeyCheck(Int(argc, args), IO_Key_Released));
}
// Forwards to F_CheckKey, so a change to keyboard_check changes the direct check as well.
void F_CheckKeyDirect(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_CheckKey(r, self, other, argc, args);
}

// Passes both keys on in script order, with no range test here, and leaves the result unwritten.
void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    IO_Keymap_Set(QFGetInt32(a.get(), 0), QFGetInt32(a.get(), 1));
}

void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(r, IO_Keymap_Get(Int(argc, args)));
}

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_Keymap_Clear(); }

// The key is read first, then waiting window messages are handled, and only then is the key
// cleared. With the clear ahead of the messages, a press still in the queue could set the key
// again straight afterwards.
void F_KeyboardClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t key = Int(argc, args);
    ShellProcessMessages();
    IO_Key_Clear(key);
}

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int argc, RValue* args) { FakeKeyDown(Int(argc, args)); }
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int argc, RValue* args) { FakeKeyUp(Int(argc, args)); }
// Leaves the result untouched, so a built-in that forwards here returns whatever the caller had
// put in it.
void F_KeyboardNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Numlock, the virtual keyboard and the browser's input capture: nothing on this platform.
void F_KeyboardGetNumlock(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_KeyboardNothing(r, s, o, c, a); }
void F_KeyboardSetNumlock(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_KeyboardNothing(r, s, o, c, a); }
void F_KeyboardVirtualShow(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_KeyboardNothing(r, s, o, c, a); }
void F_KeyboardVirtualHide(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_KeyboardNothing(r, s, o, c, a); }
void F_KeyboardVirtualGetStatus(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_KeyboardNothing(r, s, o, c, a); }
void F_KeyboardVirtualSetPosition(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_KeyboardNothing(r, s, o, c, a); }
void F_BrowserInputCapture(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_KeyboardNothing(r, s, o, c, a); }
// Unlike its neighbours this one writes a result, so scripts that use the height in layout sums
// get a real 0.
void F_KeyboardVirtualGetHeight(RValue& r, CInstance*, CInstance*, int, RValue*) { SetResultReal(r, 0.0); }

// The three _Common functions take the device as a parameter and ignore both instances; they
// differ only in the state function handed to ButtonCheck.
void F_CheckMouseButton_Common(RValue& result, CInstance*, CInstance*, int32_t button, int32_t device)
{
    ButtonCheck(result, button, device, IO_Button_Down);
}
void F_CheckMouseButtonPressed_Common(RValue& result, CInstance*, CInstance*, int32_t button, int32_t device)
{
    ButtonCheck(result, button, device, IO_Button_Pressed);
}
void F_CheckMouseButtonReleased_Common(RValue& result, CInstance*, CInstance*, int32_t button, int32_t device)
{
    ButtonCheck(result, button, device, IO_Button_Released);
}

// The plain mouse checks carry no device argument and are fixed to device 0.
void F_CheckMouseButton(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_CheckMouseButton_Common(r, self, other, Int(argc, args), 0);
}
void F_CheckMouseButtonPressed(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_CheckMouseButtonPressed_Common(r, self, other, Int(argc, args), 0);
}
void F_CheckMouseButtonReleased(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_CheckMouseButtonReleased_Common(r, self, other, Int(argc, args), 0);
}

// The wheel is read from device 0 only, and the answer is a real 1 or 0.
void F_MouseWheelUp(RValue& r, CInstance*, CInstance*, int, RValue*) { SetResultReal(r, IO_Wheel_Up(0) ? 1.0 : 0.0); }
void F_MouseWheelDown(RValue& r, CInstance*, CInstance*, int, RValue*) { SetResultReal(r, IO_Wheel_Down(0) ? 1.0 : 0.0); }

// Clears on device 0 only. Here -1 means each button from 1 to IO_BUTTON_COUNT, but 0 has no
// "none" meaning as it has in the checks: it goes to IO_Button_Clear like any other number.
void F_MouseClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t button = Int(argc, args);
    // Handled before the clear for the same reason as in F_KeyboardClear: queued clicks should be
    // dropped too.
    ShellProcessMessages();
    if (button == -1) {
        for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) IO_Button_Clear(b, 0);
    } else {
        IO_Button_Clear(button, 0);
    }
}

// Messages first, then the wipe, so input that was still queued does not outlive it.
void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ShellProcessMessages();
    IO_Clear();
}

void F_IoEnableDbClickAsMbRight(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Replaces the flag with the argument taken as a bool, so the same built-in turns the
    // behaviour on and off.
    g_fDoubleClickAsMbRight = QFGetBool(a.get(), 0);
}

void InitInteractionFunctions()
{
    // The dialogs' title until window_set_caption.
    QFStrFree(g_pWindowCaption);
    // Takes a copy of its own rather than sharing the pointer: the caption is released with
    // QFStrFree when it is replaced, and sharing would free the display name along with it.
    // Freeing the old caption first keeps a repeated call from leaking.
    g_pWindowCaption = QFStrDup(g_pGameDisplayName);
    // Each row ties a script name to its handler and a number for RegisterRows. Names must match
    // what scripts call exactly. The dialog and highscore handlers are defined in their own
    // modules and only registered here.
    static const BuiltinRow rows[] = {
        {"show_message", F_ShowMessage, 1},
        {"show_question", F_ShowQuestion, 1},
        {"show_message_async", F_ShowMessageASync, 1},
        {"show_question_async", F_ShowQuestionASync, 1},
        {"show_error", F_ShowError, 2},
        {"show_info", F_ShowInfo, 0},
        {"load_info", F_LoadInfo, 1},
        {"highscore_clear", F_HighscoreClear, 0},
        {"highscore_add", F_HighscoreAdd, 2},
        {"highscore_value", F_HighscoreValue, 1},
        {"highscore_name", F_HighscoreName, 1},
        {"draw_highscore", F_DrawHighscore, 4},
        {"get_integer", F_GetInteger, 2},
        {"get_integer_async", F_GetIntegerAsync, 2},
        {"get_string", F_GetString, 2},
        {"get_string_async", F_GetStringAsync, 2},
        {"get_login_async", F_GetLoginAsync, 2},
        {"get_open_filename", F_GetOpenFileName, 2},
        {"get_save_filename", F_GetSaveFileName, 2},
        {"get_open_filename_ext", F_GetOpenFileNameExt, 4},
        {"get_save_filename_ext", F_GetSaveFileNameExt, 4},
        {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
        {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
        {"keyboard_key_press", F_KeyboardKeyPress, 1},
        {"keyboard_key_release", F_KeyboardKeyRelease, 1},
        {"keyboard_set_map", F_KeyboardSetMap, 2},
        {"keyboard_get_map", F_KeyboardGetMap, 1},
        {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
        {"keyboard_check", F_CheckKey, 1},
        {"keyboard_check_pressed", F_CheckKeyPressed, 1},
        {"keyboard_check_released", F_CheckKeyReleased, 1},
        {"keyboard_check_direct", F_CheckKeyDirect, 1},
        {"mouse_check_button", F_CheckMouseButton, 1},
        {"mouse_check_button_pressed", F_CheckMouseButtonPressed, 1},
        {"mouse_check_button_released", F_CheckMouseButtonReleased, 1},
        {"mouse_wheel_up", F_MouseWheelUp, 0},
        {"mouse_wheel_down", F_MouseWheelDown, 0},
        {"keyboard_virtual_show", F_KeyboardVirtualShow, 4},
        {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0},
        {"keyboard_virtual_status", F_KeyboardVirtualGetStatus, 0},
        {"keyboard_virtual_height", F_KeyboardVirtualGetHeight, 0},
        {"keyboard_virtual_set_position", F_KeyboardVirtualSetPosition, 2},
        {"keyboard_clear", F_KeyboardClear, 1},
        {"mouse_clear", F_MouseClear, 1},
        {"io_clear", F_IoClear, 0},
        {"device_mouse_dbclick_enable", F_IoEnableDbClickAsMbRight, 0},
        {"browser_input_capture", F_BrowserInputCapture, 1},
    };
    RegisterRows(rows);
    // Gesture built-ins are not in the table above; this call adds them.
    AddGestureFunctions();
}
