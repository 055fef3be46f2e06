// obj_cheats: the cheat entry of room 17. A code is typed into a one-line field (space,
// A-Z, 0-9 and hyphen, lower case taken as capitals) and tried with cheat_try; below it
// every cheat found so far can be switched on and off with Enter, left or right, each
// switch stored at once.
//
// Enter together with left or right on a cheat row switches it twice: it ends as it
// was, stored twice. The field holds thirteen characters, not twelve, because a code of
// the table (HARVESTMOONLY) has thirteen and could not be typed otherwise. W and S are
// menu keys too: each types its letter and then moves the selection, since typing is
// read before the menu moves.
#include "controls/controls.h"
#include "core/instance.h"
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "screens/screens.h"

namespace {

// Row 0 is the code field, the found cheats follow from row 1, and the last row leads back;
// ListFound rebuilds this arrangement at the start of each step. Step then takes the typed
// characters, moves the selection and acts on the keys, in that order. Found flags, switches and
// the message with its timer are globals shared with the rest of the game, while the entry,
// selection and caret clock belong to the instance. Draw uses the list as Step left it, and
// CleanUp undoes the on-screen keyboard that Create may have opened.
GameFunc f_room_goto{"room_goto"}, f_max{"max"}, f_clamp{"clamp"}, f_array_push{"array_push"},
    f_array_length{"array_length"}, f_string_length{"string_length"}, f_string_char_at{"string_char_at"},
    f_string_upper{"string_upper"}, f_string_pos{"string_pos"}, f_string_delete{"string_delete"},
    f_keyboard_check_pressed{"keyboard_check_pressed"}, f_keyboard_virtual_show{"keyboard_virtual_show"},
    f_keyboard_virtual_hide{"keyboard_virtual_hide"}, f_draw_rectangle_colour{"draw_rectangle_colour"};

// The runner gathers typed characters in this built-in variable. Whoever reads it has to empty it,
// or the same characters would be read again in the next step.
BuiltinVar b_keyboard_string{"keyboard_string"};

GameVar v_defs{"defs"}, v_found{"found"}, v_row_count{"row_count"}, v_ROW_BACK{"ROW_BACK"}, v_CHEAT_TOP{"CHEAT_TOP"},
    v_CHEAT_ROW_H{"CHEAT_ROW_H"}, v_entry{"entry"}, v_blink{"blink"}, v_sel{"sel"}, v_name{"name"}, v_desc{"desc"},
    v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_cheat_msg{"cheat_msg"}, v_cheat_msg_t{"cheat_msg_t"},
    v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"};

// A character is accepted if string_pos finds it here; positions count from 1, so 0 means it is
// not allowed. Lower-case letters are missing because input is raised to capitals before the test.
constexpr const char* kCodeChars = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
constexpr int kBackspace = 8;
constexpr int kBarLeft = 0x683826, kBarRight = 0x4C261C, kMarker = 0x3C3CE6, kLabelSelected = 0xA0F0FF,
              kLabel = 0xDCC3B4, kFieldTop = 0x221210, kFieldBottom = 0x301A18, kFieldText = 0xFFFFFF,
              kCaret = 0x5AC8FF, kDesc = 0xA88A7E, kWarning = 0x788CFF, kSuccess = 0x96FF78;

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void SetKeyboardString(CInstance* self, const QFRValue& text)
{
    // The setter takes a pointer to a value it may write to, so the const argument is copied
    // first.
    QFRValue value = text;
    Variable_SetBuiltIn_Direct(self, b_keyboard_string.id(), ARRAY_INDEX_NO_INDEX, &value);
}
int Length(CInstance* self, CInstance* other, const QFRValue& array)
{
    return int(Call(self, other, f_array_length, array).val);
}
// The found cheats' indices, ascending, and the rows that follow from them.
void ListFound(CInstance* self, CInstance* other)
{
    // The list starts empty on each call; pushing onto the old one would add the same cheats again
    // in every step.
    SetOwn(self, v_found, Array(self, other));
    const int n = Length(self, other, Own(self, v_defs));
    for (int i = 0; i < n; ++i)
        if (bool(Index(Global(v_cheat_found), i))) Call(self, other, f_array_push, Own(self, v_found), i);
    // Two rows are added for the code field and the way back. With cheats 2 and 5 found, the list
    // is [2, 5], there are 4 rows, and ROW_BACK is 3.
    SetOwn(self, v_row_count, Length(self, other, Own(self, v_found)) + 2);
    SetOwn(self, v_ROW_BACK, Own(self, v_row_count) - 1);
}
// Switches the selected cheat. The selection must be on a cheat row, as both callers see to: row 0
// would look up index -1, and the back row would look past the end of the list.
void Toggle(CInstance* self, CInstance* other)
{
    // Rows count from 1 and the list from 0: with [2, 5] found, row 2 reads entry 1 and so
    // switches cheat 5.
    const QFRValue i = Index(Own(self, v_found), Own(self, v_sel) - 1);
    SetIndex(Global(v_cheat_on), i, !bool(Index(Global(v_cheat_on), i)));
    // Saving comes after the flip, so that the new state is what gets stored.
    Run(self, other, tws_Script_save_store);
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndMenuConfirm), 6, false);
}

}  // namespace

void tws_Object_obj_cheats_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_cheats_Create_0", 1);
    SetOwn(self, v_defs, Run(self, other, tws_Script_cheat_defs));
    // The definitions must already be set, because ListFound takes the number of cheats from them.
    ListFound(self, other);
    SetOwn(self, v_CHEAT_TOP, 56);
    SetOwn(self, v_CHEAT_ROW_H, 26);
    SetOwn(self, v_entry, Str(""));
    SetOwn(self, v_blink, 0);
    SetOwn(self, v_sel, 0);
    frame.line = 2;
    // Characters typed before this screen opened are dropped, so they do not turn up in the field.
    SetKeyboardString(self, Str(""));
    if (bool(Run(self, other, tws_Script_touch_active))) Call(self, other, f_keyboard_virtual_show, 0, 0, 3, false);
}

void tws_Object_obj_cheats_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_cheats_Step_0", 1);
    // The clock counts seconds on the assumption of 60 steps a second.
    SetOwn(self, v_blink, Own(self, v_blink) + QFRValue(1.0 / 60));
    // The message timer runs down to 0 and stops there.
    SetGlobal(v_cheat_msg_t, Call(self, other, f_max, 0, Global(v_cheat_msg_t) - QFRValue(1.0 / 60)));
    // Rebuilding here lets a cheat found by the last step's code gain its row, and the clamp that
    // follows keeps the selection valid if the number of rows has changed.
    ListFound(self, other);
    SetOwn(self, v_sel, Call(self, other, f_clamp, Own(self, v_sel), 0, Own(self, v_row_count) - 1));
    frame.line = 2;
    if (Own(self, v_sel) == 0) {
        const QFRValue typed = BuiltinValue(self, b_keyboard_string);
        // The text is copied out and the buffer emptied at once, so each character is handled in a
        // single step.
        SetKeyboardString(self, Str(""));
        const int n = int(Call(self, other, f_string_length, typed).val);
        // String positions count from 1, hence the loop from 1 up to and including n.
        for (int k = 1; k <= n; ++k) {
            const QFRValue c = Call(self, other, f_string_upper, Call(self, other, f_string_char_at, typed, k));
            // 13 characters where the field was to take 12: the longest code has 13.
            if (Call(self, other, f_string_pos, c, kCodeChars) > QFRValue(0) &&
                Call(self, other, f_string_length, Own(self, v_entry)) < QFRValue(kCheatCodeMax))
                SetOwn(self, v_entry, Own(self, v_entry) + c);
        }
        // The entry is read again after the typed characters went in, so backspace removes the
        // newest of them.
        const QFRValue entry = Own(self, v_entry);
        // Deleting one character at the position equal to the length takes off the last: for AB-1
        // that is position 4, leaving AB-. An empty entry has no such position and is skipped.
        if (bool(Call(self, other, f_keyboard_check_pressed, kBackspace)) && !(entry == Str("")))
            SetOwn(self, v_entry, Call(self, other, f_string_delete, entry, Call(self, other, f_string_length, entry), 1));
    } else {
        // On other rows typing is thrown away; otherwise letters pressed there would pour into the
        // field on returning to it.
        SetKeyboardString(self, Str(""));
    }
    frame.line = 3;
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Own(self, v_sel), Own(self, v_row_count)));
    const QFRValue sel = Own(self, v_sel);
    // This is judged after the selection has moved, and it keeps left and right from acting on the
    // field and the back row.
    const bool on_cheat = sel > QFRValue(0) && sel < Own(self, v_ROW_BACK);
    if (bool(Global(v_k_start_pressed))) {
        if (sel == 0) {
            // What cheat_try returns is the message to show, and the entry is cleared whether or
            // not the code was accepted.
            SetGlobal(v_cheat_msg, Run(self, other, tws_Script_cheat_try, Own(self, v_entry)));
            // Seconds: at 1/60 a step the message stays for 210 steps.
            SetGlobal(v_cheat_msg_t, 3.5);
            SetOwn(self, v_entry, Str(""));
        } else if (sel == Own(self, v_ROW_BACK)) {
            Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndMenuConfirm), 6, false);
            Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
        } else {
            Toggle(self, other);
        }
    }
    frame.line = 4;
    if (on_cheat && (bool(Global(v_k_left_pressed)) || bool(Global(v_k_right_pressed))))
        Toggle(self, other);
    frame.line = 5;
    if (bool(Global(v_k_back_pressed))) {
        // On the field, back first clears what was typed and leaves on the next press. On other
        // rows it leaves at once, even with text still in the field.
        if (Own(self, v_sel) == 0 && !(Own(self, v_entry) == Str(""))) SetOwn(self, v_entry, Str(""));
        else Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
    }
}

void tws_Object_obj_cheats_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_cheats_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, "opt_cheats"));
    frame.line = 2;
    const bool selected = Own(self, v_sel) == 0;
    if (selected) {
        // The four colours go clockwise from the top left, so left, right, right, left shades the
        // bar sideways, while the field below shades from top to bottom.
        Call(self, other, f_draw_rectangle_colour, 8, 30, 312, 46, kBarLeft, kBarRight, kBarRight, kBarLeft, false);
        Run(self, other, tws_Script_draw_px_shadow, 14, 34, ">", 1, kMarker);
    }
    Run(self, other, tws_Script_draw_px_shadow, 26, 34, Text(self, other, "cheat_code"), 1,
        selected ? kLabelSelected : kLabel);
    Call(self, other, f_draw_rectangle_colour, 78, 31, 306, 45, kFieldTop, kFieldTop, kFieldBottom, kFieldBottom, false);
    Run(self, other, tws_Script_draw_px_shadow, 82, 34, Own(self, v_entry), 1, kFieldText);
    // The caret shows 0.55 s of every second.
    const QFRValue phase = Own(self, v_blink) * 2;
    // The phase is twice the seconds, and whole pairs are taken off. At 1.3 s it is 2.6 - 2 = 0.6,
    // below 1.1, so the caret shows; at 1.7 s it is 3.4 - 2 = 1.4, so it is hidden.
    if (selected && phase - QFRValue(double(int(phase.val / 2) * 2)) < QFRValue(1.1)) {
        const QFRValue w = Run(self, other, tws_Script_px_width, Own(self, v_entry), 1);
        Call(self, other, f_draw_rectangle_colour, w + 83, 34, w + 87, 42, kCaret, kCaret, kCaret, kCaret, false);
    }
    frame.line = 3;
    const QFRValue found = Own(self, v_found);
    const int n = Length(self, other, found);
    for (int k = 0; k < n; ++k) {
        // k is the place in the list and sets the row; i is the cheat's own index and selects its
        // definition and switch. The two differ as soon as an earlier cheat is still unfound.
        const QFRValue i = Index(found, k);
        const QFRValue d = Index(Own(self, v_defs), i);
        const bool on = bool(Index(Global(v_cheat_on), i));
        const QFRValue y = Own(self, v_CHEAT_TOP) + Own(self, v_CHEAT_ROW_H) * k;
        Run(self, other, tws_Script_menu_row_at, y, Member(d, v_name), Text(self, other, on ? "on" : "filter_off"),
            QFRValue(Own(self, v_sel) == k + 1), false, Run(self, other, tws_Script_menu_onoff, on));
        Run(self, other, tws_Script_draw_px_shadow, 30, y + 11, Member(d, v_desc), 1, kDesc);
    }
    frame.line = 4;
    // The back row takes the place after the last cheat: 56 with none found, 56 + 2 * 26 = 108
    // with two.
    Run(self, other, tws_Script_menu_row_at, Own(self, v_CHEAT_TOP) + Own(self, v_CHEAT_ROW_H) * n,
        Text(self, other, "act_back"), "", QFRValue(Own(self, v_sel) == Own(self, v_ROW_BACK)));
    frame.line = 5;
    const QFRValue msg = Global(v_cheat_msg);
    if (Global(v_cheat_msg_t) > QFRValue(0) && !(msg == Str(""))) {
        // Failure is recognised by the translated key_unknown text occurring in the message, so
        // the colour depends on cheat_try using that same text when it refuses a code.
        const bool unknown = !(Call(self, other, f_string_pos, Text(self, other, "key_unknown"), msg) == 0);
        Run(self, other, tws_Script_draw_px_shadow, 160, 180, msg, 1, unknown ? kWarning : kSuccess, 1);
    }
    frame.line = 6;
    Run(self, other, tws_Script_menu_hint, Text(self, other, "cheat_hint"), Text(self, other, n > 0 ? "cheat_hint2" : "cheat_none"));
}

void tws_Object_obj_cheats_CleanUp_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_cheats_CleanUp_0", 1);
    // This is the same test as in Create, so the keyboard is hidden where it was shown.
    if (bool(Run(self, other, tws_Script_touch_active))) Call(self, other, f_keyboard_virtual_hide);
}
