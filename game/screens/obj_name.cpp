// obj_name: the name entry of room 6. Sixteen slots, filled by typing or by turning a
// letter wheel on each with up and down. In score mode (from the result screen) the
// name enters the cup's local list and is sent online, then the title follows; in
// profile mode (from the profile screen) it becomes the driver name. No cancel.
#include "persist/persist.h"
#include "screens/front_end.h"

using namespace front_end;

namespace {

// Create fills an array of one-character slots from the stored driver name, Step edits it at the
// cursor, and Confirm joins it into a name and takes one of two ways out. The mode is read once on
// entry and kept in prof, which then decides the music, the rank, the texts and the way out.
// Within a step, typing comes first, then Backspace, cursor keys, the wheel and last the confirm,
// so each stage works on what the ones before it left.
GameFunc f_array_push{"array_push"}, f_min{"min"}, f_max{"max"}, f_string_length{"string_length"},
    f_string_char_at{"string_char_at"}, f_string_pos{"string_pos"}, f_string_upper{"string_upper"},
    f_string_trim{"string_trim"}, f_keyboard_check_pressed{"keyboard_check_pressed"}, f_room_goto{"room_goto"},
    f_audio_stop_all{"audio_stop_all"}, f_string{"string"};

BuiltinVar b_keyboard_string{"keyboard_string"};

GameVar v_name_mode{"name_mode"}, v_profile_name{"profile_name"}, v_run_score{"run_score"}, v_ending{"ending"},
    v_vehicle{"vehicle"}, v_cup{"cup"}, v_k_left_pressed{"k_left_pressed"},
    v_k_right_pressed{"k_right_pressed"}, v_k_up{"k_up"}, v_k_down{"k_down"}, v_k_start_pressed{"k_start_pressed"},
    // the screen's variables
    v_CHARS{"CHARS"}, v_prof{"prof"}, v_chars{"chars"}, v_cur{"cur"}, v_blink{"blink"}, v_rank{"rank"};

// Serves both as the set of characters that may be typed and as the order of the wheel. The blank
// comes first, so one turn down from an empty slot gives A.
const char* const kAlphabet = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-!?";
constexpr int kSlots = 16;
constexpr int kBackspace = 8;
constexpr int kArrowUp = 38, kArrowDown = 40;
// Centres the row in 320 pixels: 16 slots of 17 take 272, which leaves (320 - 272) / 2 = 24 on the
// left.
constexpr int kSlotPitch = 17, kSlotsLeft = (320 - kSlots * kSlotPitch) / 2, kSlotsTop = 92, kSlotsBottom = 114;
constexpr int kBandTop = 0x4E1826, kBandBottom = 0x7854C4;
constexpr int kColHead = 0x78E2FF, kColWhite = 0xFFFFFF, kColPrompt = 0xFFDC8C, kColHint = 0xF0D6C8,
              kColHint2 = 0xD2AFA0, kColBoxTop = 0x281214, kColBoxBottom = 0x381A1E, kColCursor = 0x5AC8FF,
              kColActive = 0xA0F0FF;

QFRValue& Var(CInstance* self, const GameVar& var) { return Own(self, var); }

// Var hands out a reference, so the write lands in the instance's own array.
void SetSlot(CInstance* self, const QFRValue& slot, const QFRValue& text) { SetIndex(Var(self, v_chars), slot, text); }

void Leave(CInstance* self, CInstance* other, int room) { Call(self, other, f_room_goto, Room(room)); }

void Confirm(CInstance* self, CInstance* other)
{
    QFRValue name = Str("");
    for (int i = 0; i < kSlots; ++i) name = name + Index(Var(self, v_chars), i);
    // Only the ends are trimmed: blanks between letters stay, and a row of nothing but blanks
    // becomes the empty string.
    name = Call(self, other, f_string_trim, name);
    if (bool(Var(self, v_prof))) {
        // An empty name is accepted here, unlike in score mode; the options screen shows its
        // "no_name" text for it. The global is set before save_store runs, so the new name is in
        // place by then.
        SetGlobal(v_profile_name, name);
        Run(self, other, tws_Script_save_store);
        MenuSound(self, other, kSndMenuConfirm);
        Leave(self, other, kRoomProfile);
        // room_goto does not end the function, so without this return a profile change would go on
        // into the score list.
        return;
    }
    // Replaced before the two calls below, so the local list and the online entry get the same
    // name.
    if (name == Str("")) name = L(self, other, "noname_entry");
    Run(self, other, tws_Script_score_insert, name, Global(v_run_score), Global(v_ending), Global(v_vehicle));
    Run(self, other, tws_Script_dev_log, Str("obj_name: Lauf mit lokalem Platz, melde als ") + name);
    Run(self, other, tws_Script_online_submit, Global(v_cup), name, Global(v_run_score), Global(v_ending),
        Global(v_vehicle));
    // The chime starts after everything else stopped, so it is heard over the change
    // of room instead of being cut in the step it starts.
    Call(self, other, f_audio_stop_all);
    Run(self, other, tws_Script_sfx_play, Snd(kSndNameStored), 7, false);
    Leave(self, other, kRoomTitle);
}

}  // namespace

void tws_Object_obj_name_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_name_Create_0", 1);
    SetOwn(self, v_CHARS, Str(kAlphabet));
    SetOwn(self, v_prof, QFRValue(Global(v_name_mode) == 1));
    frame.line = 3;
    SetOwn(self, v_chars, Array(self, other));
    // All sixteen slots exist from the start, so reading, joining and drawing need no length
    // check.
    for (int i = 0; i < kSlots; ++i) Call(self, other, f_array_push, Var(self, v_chars), " ");
    frame.line = 4;
    const QFRValue driver = Global(v_profile_name);
    // A longer driver name is cut to its first 16 characters; a shorter one leaves blanks behind
    // it.
    const QFRValue n = Call(self, other, f_min, Call(self, other, f_string_length, driver), kSlots);
    for (QFRValue i = 0; i < n; ++i) SetSlot(self, i, Call(self, other, f_string_char_at, driver, i + 1));
    frame.line = 5;
    SetOwn(self, v_cur, 0);
    SetOwn(self, v_blink, 0);
    // Worked out once, before Confirm inserts the score. It counts from 0, and -1 stands for
    // profile mode, where Draw does not show it.
    SetOwn(self, v_rank, bool(Var(self, v_prof)) ? QFRValue(-1) : Run(self, other, tws_Script_score_rank, Global(v_run_score)));
    frame.line = 7;
    // Drops what was typed before this screen opened, which would otherwise fill the first slots.
    SetBuiltinValue(self, b_keyboard_string, Str(""));
    frame.line = 8;
    if (!bool(Var(self, v_prof))) Run(self, other, tws_Script_music_switch, Snd(kSndNewRecord), false);
}

void tws_Object_obj_name_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_name_Step_0", 1);
    SetOwn(self, v_blink, Var(self, v_blink) + kDt);
    frame.line = 2;
    const QFRValue chars = Var(self, v_CHARS);
    const QFRValue typed = BuiltinValue(self, b_keyboard_string);
    // Emptied right after reading, so each character is handled in one step only.
    SetBuiltinValue(self, b_keyboard_string, Str(""));
    const QFRValue typed_count = Call(self, other, f_string_length, typed);
    bool typed_w = false, typed_s = false;
    for (QFRValue i = 1; i <= typed_count; ++i) {
        const QFRValue c = Call(self, other, f_string_upper, Call(self, other, f_string_char_at, typed, i));
        typed_w = typed_w || c == Str("W");
        typed_s = typed_s || c == Str("S");
        // Characters outside the alphabet are skipped without moving the cursor. Lower case has
        // been raised above, so "a" is accepted as A.
        if (Call(self, other, f_string_pos, c, chars) > 0) {
            SetSlot(self, Var(self, v_cur), c);
            // Typing stops at the last slot and does not wrap: a seventeenth letter overwrites the
            // sixteenth.
            SetOwn(self, v_cur, Call(self, other, f_min, Var(self, v_cur) + 1, kSlots - 1));
        }
    }
    frame.line = 3;
    if (bool(Call(self, other, f_keyboard_check_pressed, kBackspace))) {
        // Steps back first and then blanks the slot it lands on: from slot 5 it clears slot 4. At
        // slot 0 it clears that one. Letters further right do not close up.
        SetOwn(self, v_cur, Call(self, other, f_max, 0, Var(self, v_cur) - 1));
        SetSlot(self, Var(self, v_cur), Str(" "));
    }
    frame.line = 4;
    // Unlike typing, the cursor keys wrap: left from slot 0 gives (0 - 1 + 16) % 16 = 15.
    if (bool(Global(v_k_left_pressed))) SetOwn(self, v_cur, (Var(self, v_cur) - 1 + kSlots) % kSlots);
    if (bool(Global(v_k_right_pressed))) SetOwn(self, v_cur, (Var(self, v_cur) + 1) % kSlots);
    frame.line = 6;
    // W and S are menu up and down as well as letters: a typed W or S has written its
    // slot and moved the cursor, and turning the wheel too would change the next slot
    // ("S" would leave "SA"). Only the arrow keys turn the wheel in such a step.
    const bool down = bool(Global(v_k_down)) &&
                      (!typed_s || bool(Call(self, other, f_keyboard_check_pressed, kArrowDown)));
    const bool up = bool(Global(v_k_up)) &&
                    (!typed_w || bool(Call(self, other, f_keyboard_check_pressed, kArrowUp)));
    if (down || up) {
        const QFRValue cur = Var(self, v_cur);
        // string_pos counts from 1 and gives 0 for a character it does not find, so a letter of
        // the stored name that is not in the alphabet comes out as -1 and is treated as the blank.
        QFRValue idx = Call(self, other, f_string_pos, Index(Var(self, v_chars), cur), chars) - 1;
        if (idx < 0) idx = 0;
        const QFRValue n = Call(self, other, f_string_length, chars);
        // Down goes forward through the alphabet and wins when both are held. Up from the blank
        // gives (0 - 1 + 41) % 41 = 40, the question mark.
        idx = (idx + (down ? 1 : -1) + n) % n;
        SetSlot(self, cur, Call(self, other, f_string_char_at, chars, idx + 1));
        MenuSound(self, other, kSndMenuMove);
    }
    frame.line = 7;
    // Comes last, so a letter typed in the same step as Enter is part of the name.
    if (bool(Global(v_k_start_pressed))) Confirm(self, other);
}

void tws_Object_obj_name_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_name_Draw_0", 1);
    Bands(self, other, kBandTop, kBandBottom);
    frame.line = 2;
    const bool prof = bool(Var(self, v_prof));
    Text(self, other, 160, 16, L(self, other, prof ? "driver_name" : "msg_record"), 3, kColHead, kAlignCentre);
    const QFRValue line =
        prof ? L(self, other, "driver_name")
             : L(self, other, "rank_word") + Call(self, other, f_string, Var(self, v_rank) + 1) + Str("   ") +
                   L(self, other, "hud_score") + Str(" ") + Run(self, other, tws_Script_num_pad, Global(v_run_score), 7);
    Text(self, other, 160, 48, line, 1, kColWhite, kAlignCentre);
    Text(self, other, 160, 74, L(self, other, "name_enter"), 1, kColPrompt, kAlignCentre);
    frame.line = 3;
    const QFRValue blink = Var(self, v_blink), cur = Var(self, v_cur);
    // The cursor is on for 1.2 out of every 2, which at three times the speed of blink is 0.4 out
    // of every 0.67. The prompt at the bottom uses a factor of 2 and so blinks more slowly.
    const bool cursor_on = (blink * 3) % 2 < QFRValue(1.2);
    for (int i = 0; i < kSlots; ++i) {
        const int xx = kSlotsLeft + i * kSlotPitch;
        const bool active = cur == i;
        Call(self, other, f_draw_rectangle_colour, xx, kSlotsTop, xx + 14, kSlotsBottom, kColBoxTop, kColBoxTop,
             kColBoxBottom, kColBoxBottom, false);
        if (active && cursor_on)
            Call(self, other, f_draw_rectangle_colour, xx, 112, xx + 14, kSlotsBottom, kColCursor, kColCursor, kColCursor,
                 kColCursor, false);
        Run(self, other, tws_Script_draw_px, xx + 7, 97, Index(Var(self, v_chars), i), 2, active ? kColActive : kColWhite,
            kAlignCentre);
    }
    frame.line = 4;
    Text(self, other, 160, 134, L(self, other, "hint_name"), 1, kColHint, kAlignCentre);
    Text(self, other, 160, 146, L(self, other, "hint_name_col"), 1, kColHint2, kAlignCentre);
    if ((blink * 2) % 2 < QFRValue(1.2))
        Text(self, other, 160, 176, L(self, other, prof ? "enter_apply" : "enter_store"), 2, kColHead, kAlignCentre);
}
