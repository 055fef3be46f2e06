// scr_input: the nine input actions and their bindings (stored in "pelmont.ini",
// section "keys"), the gamepad the game drives with and the names of its buttons, the
// action queries the per-step poll (obj_input) is made of, and the rebinding scans with
// the keys' display names.
#include "controls/controls.h"
#include "foundation/foundation.h"

namespace {

// Turns an action number into a yes or no by looking up its key and pad button in two parallel
// global arrays, bind_key and bind_pad. Those arrays are filled with defaults, overlaid from the
// settings file, and written back under names built from the action ids. The pad side rests on
// pad_slot, which pad_refresh keeps up to date, and on pad_ok, which the poll sets from its
// result. The scans work the other way round and report which key or button was just pressed, and
// the name functions turn such codes into text.
GameFunc f_string{"string"}, f_array_length{"array_length"}, f_ini_read_real{"ini_read_real"},
    f_ini_write_real{"ini_write_real"}, f_keyboard_check{"keyboard_check"},
    f_keyboard_check_pressed{"keyboard_check_pressed"}, f_gamepad_is_connected{"gamepad_is_connected"},
    f_gamepad_get_device_count{"gamepad_get_device_count"}, f_gamepad_get_description{"gamepad_get_description"},
    f_gamepad_button_check{"gamepad_button_check"}, f_gamepad_button_check_pressed{"gamepad_button_check_pressed"},
    f_string_upper{"string_upper"}, f_string_length{"string_length"}, f_string_char_at{"string_char_at"},
    f_string_pos{"string_pos"}, f_string_trim{"string_trim"}, f_chr{"chr"}, f_min{"min"};

BuiltinVar b_keyboard_key{"keyboard_key"}, b_keyboard_lastkey{"keyboard_lastkey"};

GameVar v_bind_key{"bind_key"}, v_bind_pad{"bind_pad"}, v_input_lock{"input_lock"}, v_pad_ok{"pad_ok"},
    v_pad_slot{"pad_slot"}, v_action_ids{"action_ids"}, v_action_names{"action_names"},
    v_input_defaults{"input_defaults"}, v_input_load_bindings{"input_load_bindings"},
    v_input_save_bindings{"input_save_bindings"}, v_pad_refresh{"pad_refresh"},
    v_pad_log_devices{"pad_log_devices"}, v_pad_device_name{"pad_device_name"},
    v_pad_button_list{"pad_button_list"}, v_pad_name{"pad_name"}, v_input_down{"input_down"},
    v_input_pressed{"input_pressed"}, v_key_scan{"key_scan"}, v_pad_scan{"pad_scan"}, v_key_name{"key_name"};

// The id and label tables, both default binding arrays and the load and save loops all cover this
// many actions, so a new action has to be added to each of them and to the poll's enum.
constexpr int kActions = 9;
constexpr int kPadFirst = 32769;                  // A; the sixteen buttons up to d-pad right
constexpr int kPadLast = 32784;
// GameMaker's keyboard checks take code 1 to mean any key.
constexpr int kAnyKey = 1;

// These texts become part of the entry names in the settings file, such as "k_gas" and "p_gas".
// Renaming one makes the stored binding unreachable, and the action falls back to its default.
const char* const kActionIds[kActions] = {"left", "right", "gas", "brake", "drift", "reset", "horn", "start", "back"};
// Text keys in the same order as the ids, though the wording differs: drift is shown through
// "act_turbo" and start through "act_confirm".
const char* const kActionLabels[kActions] = {"act_left",  "act_right", "act_gas",     "act_brake", "act_turbo",
                                             "act_reset", "act_horn",  "act_confirm", "act_back"};

// Names of the pad buttons 32769.. in order; the d-pad's are text keys.
const char* const kPadNames[] = {"A", "B", "X", "Y", "LB", "RB", "LT", "RT", "BACK", "START", "LS", "RS"};
// These follow straight on from the twelve fixed names, so the first one belongs to 32769 + 12 =
// 32781.
const char* const kDpadKeys[] = {"pad_dpad_u", "pad_dpad_d", "pad_dpad_l", "pad_dpad_r"};

// The characters the sprite font draws, for the pad's name on the controls screen.
const char* const kFontChars = " !\"'(),-./0123456789:;<=>?+*%ABCDEFGHIJKLMNOPQRSTUVWXYZ[]@";

// Key names: fixed texts, and text keys that follow the language.
struct KeyName {
    // GameMaker's virtual key code, compared with the code stored in a binding.
    int code;
    const char* text;
    bool lookup;                                  // text is a key for L
};
// Searched before the number ranges in key_name. It holds keys whose code gives no usable text by
// itself; letters, digits, number pad and function keys are worked out there instead.
constexpr KeyName kKeyNames[] = {
    {8, "BACK", false},       {9, "TAB", false},        {13, "ENTER", false},    {16, "SHIFT", false},
    {17, "key_ctrl", true},   {18, "key_alt", true},    {27, "ESC", false},      {32, "key_space", true},
    {33, "key_pgup", true},   {34, "key_pgdn", true},   {35, "key_end", true},   {36, "key_home", true},
    {37, "key_left", true},   {38, "key_up", true},     {39, "key_right", true}, {40, "key_down", true},
    {46, "key_del", true},
};

// The check passed in decides between held and just pressed. With no pad the answer is false, and
// the slot is not used.
bool PadButton(CInstance* self, CInstance* other, const GameFunc& check, const QFRValue& code)
{
    return bool(Global(v_pad_ok)) && bool(Call(self, other, check, Global(v_pad_slot), code));
}

// input_down / input_pressed over the keyboard and pad checks given.
QFRValue ActionQuery(CInstance* self, CInstance* other, const QFRValue& action, const GameFunc& key, const GameFunc& pad)
{
    // The lock is tested before either device, so every action reads as neither held nor pressed
    // while it is on.
    if (bool(Global(v_input_lock))) return QFRValue(false);
    const QFRValue bound = Index(Global(v_bind_key), action);
    // A code of 0 or less means no key is bound. It must not reach the check, because 0 is
    // GameMaker's vk_nokey, which is true while no key is down.
    if (bound > QFRValue(0) && bool(Call(self, other, key, bound))) return QFRValue(true);
    // Reached only if the key did not answer, so one action works from keyboard and pad side by
    // side.
    return QFRValue(PadButton(self, other, pad, Index(Global(v_bind_pad), action)));
}

}  // namespace

// ---------------------------------------------------------------- actions and bindings

QFRValue& tws_Script_action_ids(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_action_ids", 1);
    return result = Array(self, other, kActionIds[0], kActionIds[1], kActionIds[2], kActionIds[3], kActionIds[4],
                          kActionIds[5], kActionIds[6], kActionIds[7], kActionIds[8]);
}

QFRValue& tws_Script_action_names(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_action_names", 1);
    QFRValue names = Array(self, other);
    // Looks each label up at the time of the call. A caller that keeps the array also keeps the
    // texts of that moment.
    for (int i = 0; i < kActions; ++i) SetIndex(names, i, Run(self, other, tws_Script_L, kActionLabels[i]));
    return result = names;
}

// Actions in order: left, right, gas, brake, drift, reset, horn, start, back.
QFRValue& tws_Script_input_defaults(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_input_defaults", 1);
    // In action order: left arrow, right arrow, Z, X, Space, R, H, Enter and Escape.
    SetGlobal(v_bind_key, Array(self, other, 37, 39, 90, 88, 32, 82, 72, 13, 27));
    frame.line = 2;
    // In the same order: d-pad left, d-pad right, A, X, RB, BACK, LB, START and Y.
    SetGlobal(v_bind_pad, Array(self, other, 32783, 32784, 32769, 32771, 32774, 32777, 32773, 32778, 32772));
    return result = Undefined();
}

// The settings file is open; a missing entry keeps its default.
QFRValue& tws_Script_input_load_bindings(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_input_load_bindings", 1);
    // Has to run before the reads below, because each read passes the current array entry as its
    // fallback. It also discards bindings changed since the last save.
    Run(self, other, tws_Script_input_defaults);
    frame.line = 2;
    const QFRValue ids = Run(self, other, tws_Script_action_ids);
    for (QFRValue i = 0; i < QFRValue(kActions); ++i) {
        frame.line = 4;
        const QFRValue id = Index(ids, i);
        // For i = 2 this reads "k_gas" and falls back to 90. The loop then does the same for the
        // pad under "p_gas".
        SetIndex(Global(v_bind_key), i,
                 Call(self, other, f_ini_read_real, "keys", Str("k_") + id, Index(Global(v_bind_key), i)));
        SetIndex(Global(v_bind_pad), i,
                 Call(self, other, f_ini_read_real, "keys", Str("p_") + id, Index(Global(v_bind_pad), i)));
    }
    return result = Undefined();
}

// Mirrors the load: same section, same prefixes, same order. As with loading, the caller must have
// the settings file open, since GameMaker's ini functions work on the open file.
QFRValue& tws_Script_input_save_bindings(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_input_save_bindings", 1);
    const QFRValue ids = Run(self, other, tws_Script_action_ids);
    for (QFRValue i = 0; i < QFRValue(kActions); ++i) {
        frame.line = 3;
        const QFRValue id = Index(ids, i);
        Call(self, other, f_ini_write_real, "keys", Str("k_") + id, Index(Global(v_bind_key), i));
        Call(self, other, f_ini_write_real, "keys", Str("p_") + id, Index(Global(v_bind_pad), i));
    }
    return result = Undefined();
}

// ---------------------------------------------------------------- the gamepad

QFRValue& tws_Script_pad_refresh(SCRIPT_PARAMS)
{
    // Returns the slot in use or -1, and leaves the same value in pad_slot. Calling it on each
    // poll is cheap while the pad stays connected, as the first test then ends it.
    SQFStackTrace frame("tws_Script_pad_refresh", 1);
    // A pad that stays connected keeps its slot.
    if (Global(v_pad_slot) >= QFRValue(0) && bool(Call(self, other, f_gamepad_is_connected, Global(v_pad_slot))))
        return result = Global(v_pad_slot);
    // Reached when no pad was in use or the one in use has gone. The lowest connected slot wins:
    // if slot 4 drops out while slot 0 is connected, the game moves to 0.
    frame.line = 2;
    const QFRValue n = Call(self, other, f_gamepad_get_device_count);
    for (QFRValue i = 0; i < n; ++i) {
        if (!bool(Call(self, other, f_gamepad_is_connected, i))) continue;
        frame.line = 4;
        if (i != Global(v_pad_slot))
            Run(self, other, tws_Script_dev_log,
                Str("Gamepad gefunden: Platz ") + Call(self, other, f_string, i) + Str(" - ") +
                    Call(self, other, f_gamepad_get_description, i));
        SetGlobal(v_pad_slot, i);
        return result = i;
    }
    frame.line = 6;
    // pad_slot still holds the lost slot here, so the message has to come before the reset to -1.
    // That reset also keeps the message to once per loss, as the next poll finds -1 and skips it.
    if (Global(v_pad_slot) >= QFRValue(0))
        Run(self, other, tws_Script_dev_log,
            Str("Gamepad weg (war Platz ") + Call(self, other, f_string, Global(v_pad_slot)) + Str(")"));
    SetGlobal(v_pad_slot, -1);
    return result = -1;
}

// The count is of slots, not of pads, so the total logged first can be larger than the number of
// entries listed after it.
QFRValue& tws_Script_pad_log_devices(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_pad_log_devices", 1);
    const QFRValue n = Call(self, other, f_gamepad_get_device_count);
    Run(self, other, tws_Script_dev_log, Str("Gamepad-Plaetze insgesamt: ") + Call(self, other, f_string, n));
    for (QFRValue i = 0; i < n; ++i) {
        frame.line = 3;
        if (bool(Call(self, other, f_gamepad_is_connected, i)))
            Run(self, other, tws_Script_dev_log,
                Str("  Platz ") + Call(self, other, f_string, i) + Str(": ") +
                    Call(self, other, f_gamepad_get_description, i));
    }
    return result = Undefined();
}

// The pad's description in the characters the font draws, at most 30 of them.
QFRValue& tws_Script_pad_device_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_pad_device_name", 1);
    if (Global(v_pad_slot) < QFRValue(0)) return result = Str("");
    frame.line = 2;
    // Upper case comes first because the font's character list has capitals only; small letters
    // would otherwise all turn into spaces.
    const QFRValue text = Call(self, other, f_string_upper, Call(self, other, f_gamepad_get_description, Global(v_pad_slot)));
    const QFRValue count = Call(self, other, f_min, Call(self, other, f_string_length, text), 30);
    QFRValue out = Str("");
    // GameMaker counts string positions from 1, so the loop includes count itself.
    for (QFRValue i = 1; i <= count; ++i) {
        frame.line = 4;
        const QFRValue ch = Call(self, other, f_string_char_at, text, i);
        // A character the font lacks becomes a space, so "Pad_1" ends up as "PAD 1".
        out = out + (Call(self, other, f_string_pos, ch, kFontChars) > QFRValue(0) ? ch : Str(" "));
    }
    // Trimmed last, since replaced characters at either end have become spaces. The result can be
    // shorter than 30 characters, or empty.
    return result = Call(self, other, f_string_trim, out);
}

// Gives the codes pad_scan tries, from 32769 at index 0 to 32784 at index 15. The stick axes are
// not among them, so a stick movement can't be picked up as a binding.
QFRValue& tws_Script_pad_button_list(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_pad_button_list", 1);
    QFRValue list = Array(self, other);
    for (int code = kPadFirst; code <= kPadLast; ++code) SetIndex(list, code - kPadFirst, code);
    return result = list;
}

QFRValue& tws_Script_pad_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_pad_name", 1);
    const QFRValue code = Arg(argc, args, 0);
    for (int i = 0; i < 12; ++i)
        if (code == QFRValue(kPadFirst + i)) return result = Str(kPadNames[i]);
    // 32783 is 32769 + 12 + 2, which picks "pad_dpad_l". These go through L, while the names above
    // are shown as they are.
    for (int i = 0; i < 4; ++i)
        if (code == QFRValue(kPadFirst + 12 + i)) return result = Run(self, other, tws_Script_L, kDpadKeys[i]);
    // Any code outside the sixteen buttons, such as 0, shows as a dash.
    return result = Str("-");
}

// ---------------------------------------------------------------- queries

QFRValue& tws_Script_input_down(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_input_down", 1);
    // The keyboard and pad checks must be of the same kind: both for held here, both for just
    // pressed in input_pressed.
    return result = ActionQuery(self, other, Arg(argc, args, 0), f_keyboard_check, f_gamepad_button_check);
}

QFRValue& tws_Script_input_pressed(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_input_pressed", 1);
    return result = ActionQuery(self, other, Arg(argc, args, 0), f_keyboard_check_pressed, f_gamepad_button_check_pressed);
}

// ---------------------------------------------------------------- rebinding

QFRValue& tws_Script_key_scan(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_key_scan", 1);
    // Returns -1 unless some key went down in this step. Neither scan looks at input_lock, so a
    // new binding can be caught while the action queries are silenced.
    if (!bool(Call(self, other, f_keyboard_check_pressed, kAnyKey))) return result = -1;
    frame.line = 2;
    QFRValue k = BuiltinValue(self, b_keyboard_key);
    // keyboard_key can already be 0, for instance when the key was let go again at once; the last
    // key pressed then stands in for it.
    if (k <= QFRValue(0)) k = BuiltinValue(self, b_keyboard_lastkey);
    return result = k > QFRValue(0) ? k : QFRValue(-1);
}

// Returns the first button pressed in this step, in code order, so A wins over B if both go down
// together. The result is -1 with no pad or no press.
QFRValue& tws_Script_pad_scan(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_pad_scan", 1);
    if (!bool(Global(v_pad_ok))) return result = -1;
    const QFRValue list = Run(self, other, tws_Script_pad_button_list);
    const QFRValue count = Call(self, other, f_array_length, list);
    for (QFRValue i = 0; i < count; ++i) {
        frame.line = 3;
        if (bool(Call(self, other, f_gamepad_button_check_pressed, Global(v_pad_slot), Index(list, i))))
            return result = Index(list, i);
    }
    return result = -1;
}

QFRValue& tws_Script_key_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_key_name", 1);
    const QFRValue code = Arg(argc, args, 0);
    for (const KeyName& name : kKeyNames)
        if (code == QFRValue(name.code))
            return result = name.lookup ? Run(self, other, tws_Script_L, name.text) : Str(name.text);
    frame.line = 2;
    // Digits and capital letters have their own character as key code, so 90 gives "Z".
    if ((code >= QFRValue(48) && code <= QFRValue(57)) || (code >= QFRValue(65) && code <= QFRValue(90)))
        return result = Call(self, other, f_chr, code);
    // The number pad starts at 96, so 101 gives "NUM5".
    if (code >= QFRValue(96) && code <= QFRValue(105))
        return result = Str("NUM") + Call(self, other, f_string, code - QFRValue(96));
    // F1 is 112, hence the 111: 115 gives "F4".
    if (code >= QFRValue(112) && code <= QFRValue(123))
        return result = Str("F") + Call(self, other, f_string, code - QFRValue(111));
    // 0 stands for no key, the same meaning ActionQuery gives it.
    if (code == QFRValue(0)) return result = Str("-");
    // Any other key still gets a distinct text, such as "#186", so it can be bound and shown
    // without a table entry.
    return result = Str("#") + Call(self, other, f_string, code);
}

// Ties the global script names to the functions above. The C++ callers run those functions
// directly and don't go through these names.
QFRValue& tws_GlobalScript_scr_input(SCRIPT_PARAMS)
{
    BindGlobal(v_action_ids, tws_Script_action_ids);
    BindGlobal(v_action_names, tws_Script_action_names);
    BindGlobal(v_input_defaults, tws_Script_input_defaults);
    BindGlobal(v_input_load_bindings, tws_Script_input_load_bindings);
    BindGlobal(v_input_save_bindings, tws_Script_input_save_bindings);
    BindGlobal(v_pad_refresh, tws_Script_pad_refresh);
    BindGlobal(v_pad_log_devices, tws_Script_pad_log_devices);
    BindGlobal(v_pad_device_name, tws_Script_pad_device_name);
    BindGlobal(v_pad_button_list, tws_Script_pad_button_list);
    BindGlobal(v_pad_name, tws_Script_pad_name);
    BindGlobal(v_input_down, tws_Script_input_down);
    BindGlobal(v_input_pressed, tws_Script_input_pressed);
    BindGlobal(v_key_scan, tws_Script_key_scan);
    BindGlobal(v_pad_scan, tws_Script_pad_scan);
    BindGlobal(v_key_name, tws_Script_key_name);
    return result;
}
