// obj_controls: rebinding in room 14. Nine actions, each with a key and a pad button;
// Enter on a cell waits for the next key (or pad button) with the input locked, so the
// press that is bound does not also act on the menu; Escape cancels. Every binding is
// stored the moment it is made.
#include "controls/controls.h"
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "screens/screens.h"

namespace {

// The screen is in one of two states, told apart by capturing. Normally Step moves between rows
// and columns, and start on an action turns capturing on; while it is on, Step does nothing but
// scan for a key or button and returns early. A capture ends through EndCapture, either directly
// on Escape or by way of Bind, which also writes the code into the global binding array and saves.
// Row and column stay put meanwhile, since they say which binding is being replaced. Draw reads
// the same three values to mark the cell and choose the hint.
GameFunc f_room_goto{"room_goto"}, f_keyboard_check_pressed{"keyboard_check_pressed"}, f_floor{"floor"},
    f_draw_rectangle_colour{"draw_rectangle_colour"};

GameVar v_acts{"acts"}, v_ROW_DEFAULT{"ROW_DEFAULT"}, v_ROW_BACK{"ROW_BACK"}, v_row_count{"row_count"}, v_sel{"sel"},
    v_col{"col"}, v_capturing{"capturing"}, v_blink{"blink"}, v_ACT_ROW_H{"ACT_ROW_H"}, v_SPC_TOP{"SPC_TOP"},
    v_input_lock{"input_lock"}, v_bind_key{"bind_key"}, v_bind_pad{"bind_pad"}, v_pad_ok{"pad_ok"},
    v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"};

// Rows 0 to 8 are the actions, and a row's number is also its index in the names and in both
// binding arrays.
constexpr int kActions = 9;
constexpr int kEscape = 27;
constexpr int kHeading = 0xFFDC78, kMarker = 0x3C3CE6, kLabelSelected = 0xA0F0FF, kLabel = 0xDCC3B4;
constexpr int kCellActive = 0x5AC8FF, kCell = 0xFFFFFF;
constexpr int kBarLeft = 0x683826, kBarRight = 0x4C261C;
// Actions start at 32 and lie 11 apart, so the last is at 32 + 8 * 11 = 120. The two special rows
// follow at 139 and 153.
constexpr int kActionX = 26, kKeyX = 168, kPadX = 248, kHeadingY = 22, kFirstActionY = 32, kSpecialPitch = 14;

QFRValue Sound(int index) { return AssetRef(kAssetSound, index); }
QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void Play(CInstance* self, CInstance* other, int sound) { Run(self, other, tws_Script_sfx_play, Sound(sound), 6, false); }
void Say(CInstance* self, CInstance* other, int x, const QFRValue& y, const QFRValue& text, int colour)
{
    Run(self, other, tws_Script_draw_px_shadow, x, y, text, 1, colour);
}
void Bar(CInstance* self, CInstance* other, const QFRValue& top, const QFRValue& bottom)
{
    // Corner colours go clockwise from the top left, so this order shades the bar from left to
    // right.
    Call(self, other, f_draw_rectangle_colour, 8, top, 312, bottom, kBarLeft, kBarRight, kBarRight, kBarLeft, false);
}
// The flag and the lock are cleared together: a lock left set after the capture would keep the
// menu from receiving its keys.
void EndCapture(CInstance* self)
{
    SetOwn(self, v_capturing, false);
    SetGlobal(v_input_lock, false);
}
// A bound key or button: stored in its array, the capture over, heard and saved.
void Bind(CInstance* self, CInstance* other, const GameVar& binds, const QFRValue& code)
{
    // The selection serves as the action's index. That holds because a capture starts on an action
    // row and the selection does not move until it is over.
    SetIndex(Global(binds), Own(self, v_sel), code);
    EndCapture(self);
    Play(self, other, kSndMenuConfirm);
    // Saving comes last, so the new binding is part of what is stored.
    Run(self, other, tws_Script_save_store);
}

}  // namespace

void tws_Object_obj_controls_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_controls_Create_0", 1);
    SetOwn(self, v_acts, Run(self, other, tws_Script_action_names));
    // The special rows follow straight after the nine actions. These numbers are literals, as is
    // the 9 in the drawing of the special rows, so a change to kActions has to reach them too.
    SetOwn(self, v_ROW_DEFAULT, 9);
    SetOwn(self, v_ROW_BACK, 10);
    SetOwn(self, v_row_count, 11);
    SetOwn(self, v_sel, 0);
    SetOwn(self, v_col, 0);
    SetOwn(self, v_capturing, false);
    SetOwn(self, v_blink, 0);
    SetOwn(self, v_ACT_ROW_H, 11);
    SetOwn(self, v_SPC_TOP, 139);
    frame.line = 2;
    // A lock left over from elsewhere would make this menu deaf from the start.
    SetGlobal(v_input_lock, false);
}

// Escape is never bound as a key: it cancels. Two actions may share a key or button.
void tws_Object_obj_controls_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_controls_Step_0", 1);
    // The clock advances before the capture branch returns, because the blinking mark needs it
    // during a capture.
    SetOwn(self, v_blink, Own(self, v_blink) + QFRValue(1.0 / 60));
    if (bool(Own(self, v_capturing))) {
        frame.line = 2;
        // The lock is set again in each step of the capture, so it holds even if something else
        // cleared it in between.
        SetGlobal(v_input_lock, true);
        if (Own(self, v_col) == 0) {
            const QFRValue k = Run(self, other, tws_Script_key_scan);
            // Escape has to be tested first: its code, 27, is above 0 and would otherwise be bound
            // like any other key. A result of 0 or less means no key yet, and the capture goes on.
            if (k == kEscape) EndCapture(self);
            else if (k > QFRValue(0)) Bind(self, other, v_bind_key, k);
        } else if (Own(self, v_col) == 1) {
            frame.line = 3;
            // While a button is awaited, the keyboard is asked for Escape directly, since what
            // pad_scan returns is taken as a button.
            if (bool(Call(self, other, f_keyboard_check_pressed, kEscape))) EndCapture(self);
            else {
                const QFRValue b = Run(self, other, tws_Script_pad_scan);
                // Buttons count from 0, unlike keys, so 0 is a valid result here and a negative
                // one means none was pressed.
                if (b >= QFRValue(0)) Bind(self, other, v_bind_pad, b);
            }
        }
        // Leaving here keeps the menu code below from running, so the Escape that cancels a
        // capture does not also leave the room in the same step.
        return;
    }
    frame.line = 4;
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Own(self, v_sel), Own(self, v_row_count)));
    const bool on_action = Own(self, v_sel) < QFRValue(kActions);
    if (on_action) {
        // The column stops at either end rather than wrapping, and it is kept while a special row
        // is selected.
        if (bool(Global(v_k_left_pressed)) && Own(self, v_col) == 1) {
            SetOwn(self, v_col, 0);
            Play(self, other, kSndMenuMove);
        }
        // The column is read again after the left key was handled, so with both keys pressed the
        // selection ends on the pad column.
        if (bool(Global(v_k_right_pressed)) && Own(self, v_col) == 0) {
            SetOwn(self, v_col, 1);
            Play(self, other, kSndMenuMove);
        }
    }
    frame.line = 5;
    if (bool(Global(v_k_start_pressed))) {
        if (on_action) {
            // Scanning begins in the next step, so the press that starts the capture is not itself
            // taken as the new binding.
            SetOwn(self, v_capturing, true);
            SetGlobal(v_input_lock, true);
            Play(self, other, kSndMenuMove);
        } else if (Own(self, v_sel) == Own(self, v_ROW_DEFAULT)) {
            // The defaults are put in place first and then saved, which replaces the player's own
            // bindings in the stored data as well.
            Run(self, other, tws_Script_input_defaults);
            Run(self, other, tws_Script_save_store);
            Play(self, other, kSndMenuConfirm);
        } else {
            Play(self, other, kSndMenuConfirm);
            Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
        }
    }
    frame.line = 6;
    // Back is reached only outside a capture, and it works from any row.
    if (bool(Global(v_k_back_pressed))) Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
}

void tws_Object_obj_controls_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_controls_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, "opt_controls"), Undefined());
    Say(self, other, kActionX, kHeadingY, Text(self, other, "col_action"), kHeading);
    Say(self, other, kKeyX, kHeadingY, Text(self, other, "col_key"), kHeading);
    Say(self, other, kPadX, kHeadingY, Text(self, other, "col_pad"), kHeading);
    frame.line = 2;
    const bool capturing = bool(Own(self, v_capturing));
    const QFRValue col = Own(self, v_col);
    // The capture mark is hidden while floor(blink * 6) is even: 10 steps off, 10 on.
    const bool mark_hidden = int(Call(self, other, f_floor, Own(self, v_blink) * 6).val) % 2 == 0;
    for (int i = 0; i < kActions; ++i) {
        const QFRValue y = Own(self, v_ACT_ROW_H) * i + kFirstActionY;
        const bool selected = Own(self, v_sel) == i;
        if (selected) {
            Bar(self, other, y - 1, y + 9);
            Say(self, other, 14, y, Str(">"), kMarker);
        }
        Say(self, other, kActionX, y, Index(Own(self, v_acts), i), selected ? kLabelSelected : kLabel);
        // During a capture the question mark stands in for the old name of the one cell being
        // changed; the other cell in the row keeps its name.
        QFRValue key_text = capturing && selected && col == 0 ? Str("?")
                                                              : Run(self, other, tws_Script_key_name, Index(Global(v_bind_key), i));
        QFRValue pad_text = capturing && selected && col == 1 ? Str("?")
                                                              : Run(self, other, tws_Script_pad_name, Index(Global(v_bind_pad), i));
        // In the hidden half of the blink the cell is left blank rather than showing its old
        // binding.
        if (capturing && selected && mark_hidden) {
            if (col == 0) key_text = Str("");
            else pad_text = Str("");
        }
        // The highlight follows the column even when nothing is being captured, showing which cell
        // start would open.
        Say(self, other, kKeyX, y, key_text, selected && col == 0 ? kCellActive : kCell);
        Say(self, other, kPadX, y, pad_text, selected && col == 1 ? kCellActive : kCell);
    }
    frame.line = 3;
    // The order matches rows 9 and 10: entry i is drawn for row 9 + i, and Step tells them apart
    // by those numbers.
    const char* special[] = {"restore_default", "act_back"};
    for (int i = 0; i < 2; ++i) {
        const QFRValue y = Own(self, v_SPC_TOP) + i * kSpecialPitch;
        const bool selected = Own(self, v_sel) == 9 + i;
        if (selected) {
            Bar(self, other, y - 3, y + 11);
            Say(self, other, 14, y, Str(">"), kMarker);
        }
        Say(self, other, kActionX, y, Text(self, other, special[i]), selected ? kLabelSelected : kLabel);
    }
    frame.line = 4;
    // The second hint line names the connected pad, or says that there is none.
    const QFRValue second =
        bool(Global(v_pad_ok)) ? Run(self, other, tws_Script_pad_device_name) : Text(self, other, "no_pad");
    // The first hint explains the columns in normal use and, during a capture, asks for a key or a
    // button according to the column.
    const char* first = !capturing ? "hint_bind_col" : col == 0 ? "press_key" : "press_pad";
    Run(self, other, tws_Script_menu_hint, Text(self, other, first), second);
}
