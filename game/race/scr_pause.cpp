// scr_pause: the race's pause menu and its cheat page. While global.paused holds, the race
// object runs race_pause_step instead of its own step and ends its draw with
// race_pause_draw, so every clock of the race stands still.
//
// Two choices of the cheat page's own: the code takes thirteen characters, so every code
// can be typed (HARVESTMOONLY has thirteen); and the registry's answer fades 3.5 s after
// it was given instead of staying on the page for good.
#include "race/race.h"

#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "road/road.h"
#include "screens/screens.h"

DECLARE_SCRIPT(tws_Script_race_pause_end);
// The two cheat page scripts are called by race_pause_step and race_pause_draw above their
// definitions, so they have to be declared up here.
DECLARE_SCRIPT(tws_Script_race_pause_cheats_step);
DECLARE_SCRIPT(tws_Script_race_pause_cheats_draw);

namespace {

GameFunc f_audio_is_playing{"audio_is_playing"}, f_audio_stop_sound{"audio_stop_sound"},
    f_audio_sound_gain{"audio_sound_gain"}, f_audio_pause_sound{"audio_pause_sound"},
    f_audio_resume_sound{"audio_resume_sound"}, f_audio_stop_all{"audio_stop_all"}, f_room_goto{"room_goto"},
    f_clamp{"clamp"}, f_max{"max"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_rectangle_colour{"draw_rectangle_colour"}, f_array_push{"array_push"}, f_array_length{"array_length"},
    f_string_length{"string_length"}, f_string_char_at{"string_char_at"}, f_string_upper{"string_upper"},
    f_string_pos{"string_pos"}, f_string_delete{"string_delete"}, f_keyboard_check_pressed{"keyboard_check_pressed"};

// keyboard_string is where the engine gathers typed characters. The cheat page reads and empties
// it on each of its steps.
BuiltinVar b_keyboard_string{"keyboard_string"}, b_current_time{"current_time"};

// The pause keeps its state in globals, since step and draw are separate scripts: pause_sel is the
// row of the main page, pause_csel the row of the cheat page, pause_cheats says which page is up,
// and pause_centry holds the code typed so far.
GameVar v_paused{"paused"}, v_pause_sel{"pause_sel"}, v_pause_cheats{"pause_cheats"}, v_pause_csel{"pause_csel"},
    v_siren_on{"siren_on"},
    v_pause_centry{"pause_centry"}, v_eng{"eng"}, v_filter{"filter"}, v_filter_amt{"filter_amt"},
    v_music_choice{"music_choice"}, v_music_snd{"music_snd"}, v_cur_stage{"cur_stage"}, v_vol_music{"vol_music"},
    v_vol_sfx{"vol_sfx"}, v_music_on{"music_on"}, v_sfx_on{"sfx_on"}, v_cheat_found{"cheat_found"},
    v_cheat_on{"cheat_on"}, v_cheat_msg{"cheat_msg"}, v_cheat_msg_t{"cheat_msg_t"}, v_name{"name"}, v_desc{"desc"},
    v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"}, v_k_up{"k_up"}, v_k_down{"k_down"}, v_race_pause_begin{"race_pause_begin"},
    v_race_pause_end{"race_pause_end"}, v_race_pause_step{"race_pause_step"}, v_race_pause_draw{"race_pause_draw"},
    v_race_pause_cheats_step{"race_pause_cheats_step"}, v_race_pause_cheats_draw{"race_pause_cheats_draw"},
    v_mode{"mode"}, v_rival{"rival"}, v_active{"active"};

// Only capitals are listed; a typed small letter still passes, because it is turned into a capital
// before the lookup.
constexpr const char* kCodeChars = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
// kRows has to agree with the cases 0 to 7 of race_pause_step and with the rows race_pause_draw
// puts out. A new row needs all three changed.
constexpr int kBackspace = 8, kRows = 8;
// Colours are in the engine's order of blue, green, red: 0x5AC8FF is blue 90, green 200, red 255,
// an amber.
constexpr int kCheatActive = 0x5AC8FF, kNoColour = -1, kLabelSelected = 0xA0F0FF, kLabel = 0xDCC3B4,
              kFieldTop = 0x221210, kFieldBottom = 0x301A18, kFieldText = 0xFFFFFF, kCaret = 0x5AC8FF,
              kDesc = 0xA88A7E, kAnswer = 0x96FF78;
// The answer's time is counted in steps of a sixtieth, not by the clock, so 3.5 s come to about
// 210 steps.
constexpr double kAnswerTime = 3.5, kStep = 1.0 / 60;

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void Sfx(CInstance* self, CInstance* other, int sound)
{
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, sound), 6, false);
}
void SetKeyboardString(CInstance* self, const QFRValue& text) { SetBuiltinValue(self, b_keyboard_string, text); }
// The indices of the cheats found so far, ascending.
QFRValue FoundList(CInstance* self, CInstance* other)
{
    QFRValue found = Array(self, other);
    const int n = int(Call(self, other, f_array_length, Global(v_cheat_found)).val);
    // The index is pushed, not the flag, so a row can be led back to its cheat: with flags 0, 1,
    // 0, 1 the list is 1, 3, and the second cheat row stands for cheat 3.
    for (int i = 0; i < n; ++i)
        if (bool(Index(Global(v_cheat_found), i))) Call(self, other, f_array_push, found, i);
    return found;
}
int Length(CInstance* self, CInstance* other, const QFRValue& array)
{
    return int(Call(self, other, f_array_length, array).val);
}
// Precondition: sel is a cheat row, 1 to the length of found. Row 0 (the code field) and the last
// row (back) have no entry in the list, so both callers rule them out first. The switch is saved
// at once, not when the page closes.
void ToggleCheat(CInstance* self, CInstance* other, const QFRValue& found, const QFRValue& sel)
{
    const QFRValue i = Index(found, sel - 1);
    SetIndex(Global(v_cheat_on), i, !bool(Index(Global(v_cheat_on), i)));
    Run(self, other, tws_Script_save_store);
    Sfx(self, other, kSndMenuConfirm);
}

}  // namespace

// Every pause opens on the first row of the main page with an empty code, whatever the last one
// left behind. The three race sounds are each quieted differently, and race_pause_end takes back
// only the siren's pause. The music is not touched.
QFRValue& tws_Script_race_pause_begin(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_race_pause_begin", 1);
    SetGlobal(v_paused, true);
    SetGlobal(v_pause_sel, 0);
    SetGlobal(v_pause_cheats, false);
    SetGlobal(v_pause_csel, 0);
    SetGlobal(v_pause_centry, Str(""));
    frame.line = 2;
    const QFRValue rumble = AssetRef(kAssetSound, kSndRumble), siren = AssetRef(kAssetSound, kSndSiren);
    if (bool(Call(self, other, f_audio_is_playing, rumble))) Call(self, other, f_audio_stop_sound, rumble);
    const QFRValue eng = Global(v_eng);
    // A negative eng is no sound handle, and the test comes first so that the engine is not asked
    // about one. The loop is not stopped but set to gain 0 with a fade time of 0, so it falls
    // silent at once and its handle stays good.
    if (eng >= QFRValue(0) && bool(Call(self, other, f_audio_is_playing, eng)))
        Call(self, other, f_audio_sound_gain, eng, 0, 0);
    // Paused and not stopped, so that race_pause_end can let it go on from the same point.
    if (bool(Call(self, other, f_audio_is_playing, siren))) Call(self, other, f_audio_pause_sound, siren);
    frame.line = 3;
    Sfx(self, other, kSndMenuConfirm);
    return result = Undefined();
}

// Reached from the resume row and from the back key on the main page. Giving up the race does not
// come through here, as that would set the siren going again. The selection is left as it is,
// because race_pause_begin resets it.
QFRValue& tws_Script_race_pause_end(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_race_pause_end", 1);
    SetGlobal(v_paused, false);
    Call(self, other, f_audio_resume_sound, AssetRef(kAssetSound, kSndSiren));
    Sfx(self, other, kSndMenuConfirm);
    return result = Undefined();
}

QFRValue& tws_Script_race_pause_step(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_race_pause_step", 1);
    // The cheat registry's answer runs out on the race's own steps, paused ones included.
    SetGlobal(v_cheat_msg_t, Call(self, other, f_max, 0, Global(v_cheat_msg_t) - QFRValue(kStep)));
    // The cheat page takes the whole step, its own back key included. Without the return, the back
    // press that leaves the page would also reach the test at the end of this script and close the
    // pause.
    if (bool(Global(v_pause_cheats))) {
        Run(self, other, tws_Script_race_pause_cheats_step);
        return result = Undefined();
    }
    frame.line = 2;
    SetGlobal(v_pause_sel, Run(self, other, tws_Script_menu_navigate, Global(v_pause_sel), kRows));
    const int sel = int(Global(v_pause_sel).val);
    // Left and right pressed in the same step cancel out to 0, which counts as no change.
    const int dx = (bool(Global(v_k_right_pressed)) ? 1 : 0) - (bool(Global(v_k_left_pressed)) ? 1 : 0);
    const bool ok = bool(Global(v_k_start_pressed));
    frame.line = 3;
    switch (sel) {
    case 0:
        if (ok) {
            // The return keeps a back press in the same step from ending the pause a second time
            // and repeating its sound.
            Run(self, other, tws_Script_race_pause_end);
            return result = Undefined();
        }
        break;
    case 1:
        if (dx != 0 || ok) {
            // Start steps forward like right. The added 6 keeps the left operand from going
            // negative: left from filter 0 gives (0 - 1 + 6) % 6 = 5, and right from 5 gives 12 %
            // 6 = 0.
            SetGlobal(v_filter, (Global(v_filter) + (dx != 0 ? dx : 1) + 6) % QFRValue(6));
            Run(self, other, tws_Script_save_store);
            Sfx(self, other, kSndMenuConfirm);
        }
        break;
    case 2:
        // Filter 0 locks the strength, the same condition that race_pause_draw hands to this row.
        // The lower bound is 0.1, so the strength can't be turned down to nothing here.
        if (!(Global(v_filter) == 0) && dx != 0) {
            SetGlobal(v_filter_amt, Call(self, other, f_clamp, Global(v_filter_amt) + QFRValue(0.1) * dx, 0.1, 1));
            Run(self, other, tws_Script_save_store);
            Sfx(self, other, kSndMenuMove);
        }
        break;
    case 3:
        if (bool(Global(v_music_on)) && dx != 0) {
            // Five choices that wrap round: left from 0 gives 4. The choice must be stored before
            // music_for_stage runs, since that call is handed only the stage and can learn of the
            // new choice only from the global.
            SetGlobal(v_music_choice, (Global(v_music_choice) + dx + 5) % QFRValue(5));
            SetGlobal(v_music_snd, Run(self, other, tws_Script_music_for_stage, Global(v_cur_stage)));
            Run(self, other, tws_Script_music_switch_soft, Global(v_music_snd));
            Run(self, other, tws_Script_save_store);
            Sfx(self, other, kSndMenuConfirm);
        }
        break;
    case 4:
        if (bool(Global(v_music_on)) && dx != 0) {
            // Steps of a tenth, held between 0 and 1. A press at either end changes nothing but
            // still saves and sounds.
            SetGlobal(v_vol_music, Call(self, other, f_clamp, Global(v_vol_music) + QFRValue(0.1) * dx, 0, 1));
            Run(self, other, tws_Script_audio_apply_volume);
            Run(self, other, tws_Script_save_store);
            Sfx(self, other, kSndMenuMove);
        }
        break;
    case 5:
        if (bool(Global(v_sfx_on)) && dx != 0) {
            // The new volume is stored before the sound below is played. Unlike the music row,
            // this one makes no call to audio_apply_volume.
            SetGlobal(v_vol_sfx, Call(self, other, f_clamp, Global(v_vol_sfx) + QFRValue(0.1) * dx, 0, 1));
            Run(self, other, tws_Script_save_store);
            Sfx(self, other, kSndMenuConfirm);
        }
        break;
    case 6:
        if (ok) {
            SetGlobal(v_pause_cheats, true);
            SetGlobal(v_pause_csel, 0);
            SetGlobal(v_pause_centry, Str(""));
            // Keys pressed during the race or on the main page have gathered in keyboard_string;
            // without this they would turn up in the code field on the page's first step.
            SetKeyboardString(self, Str(""));
            Sfx(self, other, kSndMenuConfirm);
            return result = Undefined();
        }
        break;
    case 7:
        if (ok) {
            // The flag is global and so outlives the room; it has to be cleared here because this
            // way out skips race_pause_end.
            SetGlobal(v_paused, false);
            // A chase given up takes its rival car out of play, as a chase's end does:
            // left in play, the road of every later race and the title drew it.
            if (Global(v_mode) == kModeChase) SetMember(Global(v_rival), v_active, false);
            // The siren's switch goes off with its loop, as when the race is left by back.
            SetGlobal(v_siren_on, false);
            Call(self, other, f_audio_stop_all);
            Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomTitle));
            // room_goto changes rooms only once the running event is over, so the code after it
            // would still run. The return keeps a back press in this step from resuming the siren
            // and playing a sound after everything was stopped.
            return result = Undefined();
        }
        break;
    default: break;
    }
    frame.line = 4;
    // Tested after the rows, so a setting changed in the same step has already been stored and
    // saved.
    if (bool(Global(v_k_back_pressed))) Run(self, other, tws_Script_race_pause_end);
    return result = Undefined();
}

// Draws over the finished race picture: a black sheet at 62 % across the 320 by 224 view, then one
// of the two pages. The alpha is a lasting draw state and goes back to 1 before any text is drawn.
QFRValue& tws_Script_race_pause_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_race_pause_draw", 1);
    Call(self, other, f_draw_set_alpha, 0.62);
    Call(self, other, f_draw_rectangle_colour, 0, 0, 320, 224, 0, 0, 0, 0, false);
    Call(self, other, f_draw_set_alpha, 1);
    if (bool(Global(v_pause_cheats))) {
        Run(self, other, tws_Script_race_pause_cheats_draw);
        return result = Undefined();
    }
    frame.line = 2;
    Run(self, other, tws_Script_menu_title, Text(self, other, "pause"));
    const QFRValue sel = Global(v_pause_sel);
    const bool music_on = bool(Global(v_music_on)), sfx_on = bool(Global(v_sfx_on));
    const bool cheats = bool(Run(self, other, tws_Script_cheat_any));
    frame.line = 3;
    // Row numbers here are the case numbers of race_pause_step, and the conditions passed for rows
    // 2 to 5 mirror the ones under which that script ignores left and right.
    Run(self, other, tws_Script_menu_row, 0, Text(self, other, "act_resume"), "", sel, false, kNoColour);
    Run(self, other, tws_Script_menu_row, 1, Text(self, other, "filter"), Run(self, other, tws_Script_video_filter_label),
        sel, false, kNoColour);
    Run(self, other, tws_Script_menu_row, 2, Text(self, other, "filter_strength"),
        Run(self, other, tws_Script_vol_bar, Global(v_filter_amt)), sel, QFRValue(Global(v_filter) == 0), kNoColour);
    Run(self, other, tws_Script_menu_row, 3, Text(self, other, "music_pick"),
        Run(self, other, tws_Script_music_choice_name), sel, !music_on, kNoColour);
    Run(self, other, tws_Script_menu_row, 4, Text(self, other, "vol_music"),
        Run(self, other, tws_Script_vol_bar, Global(v_vol_music)), sel, !music_on, kNoColour);
    Run(self, other, tws_Script_menu_row, 5, Text(self, other, "vol_sfx"),
        Run(self, other, tws_Script_vol_bar, Global(v_vol_sfx)), sel, !sfx_on, kNoColour);
    Run(self, other, tws_Script_menu_row, 6, Text(self, other, "opt_cheats"), Run(self, other, tws_Script_cheat_summary),
        sel, false, cheats ? kCheatActive : kNoColour);
    Run(self, other, tws_Script_menu_row, 7, Text(self, other, "act_giveup"), "", sel, false, kNoColour);
    frame.line = 4;
    // Only the two filter rows show a description in the hint; the others pass an empty text.
    const bool filter_rows = sel == 1 || sel == 2;
    Run(self, other, tws_Script_menu_hint, Text(self, other, "hint_lr_change"),
        filter_rows ? Run(self, other, tws_Script_video_filter_desc) : Str(""));
    return result = Undefined();
}

// Row 0 is the code field, rows 1 to n the cheats found, row n + 1 the way back. With two cheats
// found that makes rows 0 to 3. The list is built anew each step, so a cheat unlocked by a code
// has its row from the next step on.
QFRValue& tws_Script_race_pause_cheats_step(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_race_pause_cheats_step", 1);
    const QFRValue found = FoundList(self, other);
    const int n = Length(self, other, found), last = n + 1;
    // Brings the stored row into the range of the present list before anything relies on it.
    SetGlobal(v_pause_csel, Call(self, other, f_clamp, Global(v_pause_csel), 0, last));
    frame.line = 2;
    const QFRValue typed = BuiltinValue(self, b_keyboard_string);
    // Emptied right after reading, so that each character is taken once. This happens on every
    // row: what is typed while a cheat is selected is dropped and does not appear later in the
    // field.
    SetKeyboardString(self, Str(""));
    if (Global(v_pause_csel) == 0) {
        const int count = int(Call(self, other, f_string_length, typed).val);
        // Character positions in the engine's strings count from 1, hence the bounds.
        for (int k = 1; k <= count; ++k) {
            const QFRValue c = Call(self, other, f_string_upper, Call(self, other, f_string_char_at, typed, k));
            // Characters outside the set, and those beyond the length limit, are passed over
            // silently. The length is measured again for each character, so several arriving in
            // one step can't overrun the limit.
            if (Call(self, other, f_string_pos, c, kCodeChars) > QFRValue(0) &&
                Call(self, other, f_string_length, Global(v_pause_centry)) < QFRValue(kCheatCodeMax))
                SetGlobal(v_pause_centry, Global(v_pause_centry) + c);
        }
        // Read after the typed characters were added, so backspace removes the newest one even if
        // it came in this step. For ABC the length 3 is also the position of the last character;
        // the test for an empty entry avoids a delete at position 0.
        const QFRValue entry = Global(v_pause_centry);
        if (bool(Call(self, other, f_keyboard_check_pressed, kBackspace)) && !(entry == Str("")))
            SetGlobal(v_pause_centry,
                      Call(self, other, f_string_delete, entry, Call(self, other, f_string_length, entry), 1));
    }
    frame.line = 3;
    // W and S are up and down keys as well: typed into the code they also move the
    // selection, and the player comes back to the entry row to go on typing.
    SetGlobal(v_pause_csel, Run(self, other, tws_Script_menu_navigate, Global(v_pause_csel), n + 2));
    // Read after the navigation, so start acts on the row just moved to.
    const QFRValue sel = Global(v_pause_csel);
    frame.line = 4;
    if (bool(Global(v_k_start_pressed))) {
        if (sel == 0) {
            SetGlobal(v_cheat_msg, Run(self, other, tws_Script_cheat_try, Global(v_pause_centry)));
            SetGlobal(v_cheat_msg_t, kAnswerTime);
            // The field is cleared whatever cheat_try answered, so a wrong code has to be typed
            // afresh.
            SetGlobal(v_pause_centry, Str(""));
        } else if (sel == last) {
            // pause_sel was not changed by this page, so the main page comes back with its cheat
            // row still selected.
            SetGlobal(v_pause_cheats, false);
            Sfx(self, other, kSndMenuConfirm);
        } else {
            ToggleCheat(self, other, found, sel);
        }
        // Start uses up the step; left, right and back pressed along with it are ignored.
        return result = Undefined();
    }
    frame.line = 5;
    // Left and right do the same thing here: either one flips the cheat, whatever state it is in.
    if (sel > QFRValue(0) && sel < QFRValue(last) &&
        (bool(Global(v_k_left_pressed)) || bool(Global(v_k_right_pressed))))
        ToggleCheat(self, other, found, sel);
    // On the code field the first back press only empties a code already begun, and a second one
    // leaves the page. On other rows back leaves at once; a half-typed code is then cleared when
    // the page is next opened.
    if (bool(Global(v_k_back_pressed))) {
        if (sel == 0 && !(Global(v_pause_centry) == Str(""))) SetGlobal(v_pause_centry, Str(""));
        else SetGlobal(v_pause_cheats, false);
    }
    return result = Undefined();
}

QFRValue& tws_Script_race_pause_cheats_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_race_pause_cheats_draw", 1);
    const QFRValue sel = Global(v_pause_csel);
    const QFRValue found = FoundList(self, other);
    const int n = Length(self, other, found);
    const QFRValue defs = Run(self, other, tws_Script_cheat_defs);
    frame.line = 2;
    Run(self, other, tws_Script_menu_title, Text(self, other, "opt_cheats"));
    Run(self, other, tws_Script_draw_px_shadow, 14, 34, Text(self, other, "cheat_code"), 1,
        sel == 0 ? kLabelSelected : kLabel);
    Call(self, other, f_draw_rectangle_colour, 78, 31, 306, 45, kFieldTop, kFieldTop, kFieldBottom, kFieldBottom, false);
    Run(self, other, tws_Script_draw_px_shadow, 82, 34, Global(v_pause_centry), 1, kFieldText);
    frame.line = 3;
    const QFRValue now = BuiltinValue(self, b_current_time);
    // The caret shows for 400 ms and hides for 400 ms: at 1000 ms the quotient is cut to 2, even,
    // so it is drawn; at 1300 ms it is 3 and it is not.
    if (sel == 0 && int(now.val / 400) % 2 == 0) {
        // The text starts at x 82, so the caret at w + 83 stands one pixel clear of its measured
        // width and moves along as the code grows.
        const QFRValue w = Run(self, other, tws_Script_px_width, Global(v_pause_centry), 1);
        Call(self, other, f_draw_rectangle_colour, w + 83, 34, w + 87, 42, kCaret, kCaret, kCaret, kCaret, false);
    }
    frame.line = 4;
    for (int k = 1; k <= n; ++k) {
        const QFRValue i = Index(found, k - 1);
        // The same index serves the definitions and the on flags, so both arrays must keep the
        // order of cheat_found.
        const QFRValue d = Index(defs, i);
        const bool on = bool(Index(Global(v_cheat_on), i));
        // Each cheat takes 26 pixels, its name and its description 11 below: the first stands at
        // 56, the second at 82. The back row follows at the next place, 108 with two cheats.
        const int y = 56 + 26 * (k - 1);
        Run(self, other, tws_Script_menu_row_at, y, Member(d, v_name), Text(self, other, on ? "on" : "filter_off"),
            QFRValue(sel == k), false, Run(self, other, tws_Script_menu_onoff, on));
        Run(self, other, tws_Script_draw_px_shadow, 30, y + 11, Member(d, v_desc), 1, kDesc);
    }
    frame.line = 5;
    Run(self, other, tws_Script_menu_row_at, 56 + 26 * n, Text(self, other, "act_back"), "", QFRValue(sel == n + 1));
    const QFRValue msg = Global(v_cheat_msg);
    // The message itself stays in its global after its time is up; it is the timer, run down in
    // race_pause_step, that takes it off the page.
    if (Global(v_cheat_msg_t) > QFRValue(0) && !(msg == Str("")))
        Run(self, other, tws_Script_draw_px_shadow, 160, 180, msg, 1, kAnswer, 1);
    frame.line = 6;
    Run(self, other, tws_Script_menu_hint, Text(self, other, "cheat_hint"), Text(self, other, "cheat_noscore"));
    return result = Undefined();
}

// Ties each script to the global variable of the same name, so that it can also be reached through
// that variable.
QFRValue& tws_GlobalScript_scr_pause(SCRIPT_PARAMS)
{
    BindGlobal(v_race_pause_begin, tws_Script_race_pause_begin);
    BindGlobal(v_race_pause_end, tws_Script_race_pause_end);
    BindGlobal(v_race_pause_step, tws_Script_race_pause_step);
    BindGlobal(v_race_pause_draw, tws_Script_race_pause_draw);
    BindGlobal(v_race_pause_cheats_step, tws_Script_race_pause_cheats_step);
    BindGlobal(v_race_pause_cheats_draw, tws_Script_race_pause_cheats_draw);
    return result;
}
