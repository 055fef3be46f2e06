// obj_options: the settings hub of room 5. The language is changed in place, developer
// mode toggled in place, and every other row links to its screen; each row shows the
// state of what it leads to. The two settings changed here are stored by lang_apply and
// dev_toggle themselves, so leaving stores nothing.
#include <algorithm>
#include <iterator>

#include "foundation/foundation.h"
#include "music/music.h"
#include "rewards/rewards.h"
#include "road/road.h"
#include "screens/screens.h"

namespace {

// Create numbers the rows, Step moves the selection and acts on the row it stands on, and Draw
// builds a table of the same rows with their present state. Rows are told apart by the ids kept in
// the instance, never by their place in the table. A new row therefore has to be added in three
// places: the id list in Create, the links or branches in Step, and the table in Draw with its
// loop count.
GameFunc f_room_goto{"room_goto"}, f_string{"string"};

GameVar v_ROW_LANG{"ROW_LANG"}, v_ROW_CONTROLS{"ROW_CONTROLS"}, v_ROW_PROFILE{"ROW_PROFILE"}, v_ROW_AUDIO{"ROW_AUDIO"},
    v_ROW_VIDEO{"ROW_VIDEO"}, v_ROW_CHEATS{"ROW_CHEATS"}, v_ROW_AWARDS{"ROW_AWARDS"}, v_ROW_HELP{"ROW_HELP"},
    v_ROW_CREDITS{"ROW_CREDITS"}, v_ROW_DEV{"ROW_DEV"}, v_ROW_BACK{"ROW_BACK"}, v_row_count{"row_count"}, v_sel{"sel"},
    v_input_lock{"input_lock"}, v_lang{"lang"}, v_profile_name{"profile_name"}, v_music_on{"music_on"},
    v_dev_mode{"dev_mode"}, v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"};

// kNoColour goes into the colour column of rows that ask for no colour of their own.
constexpr int kNoColour = -1, kLangColour = 0xFFDC8C, kCheatsActive = 0x5AC8FF;
constexpr int kRowsTop = 30, kRowsPitch = 16;

QFRValue Sound(int index) { return AssetRef(kAssetSound, index); }
QFRValue Room(int index) { return AssetRef(kAssetRoom, index); }
QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }

}  // namespace

// The row ids come from a running counter, in the order of the rows on screen.
void tws_Object_obj_options_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_options_Create_0", 1);
    int row = 0;
    // A row's id is its place in this list, from 0 for the language to 10 for the way back.
    // Changing the order here changes the order in which the selection moves, so the table in Draw
    // has to follow it.
    for (const GameVar* id : {&v_ROW_LANG, &v_ROW_CONTROLS, &v_ROW_PROFILE, &v_ROW_AUDIO, &v_ROW_VIDEO, &v_ROW_CHEATS,
                              &v_ROW_AWARDS, &v_ROW_HELP, &v_ROW_CREDITS, &v_ROW_DEV, &v_ROW_BACK})
        SetOwn(self, *id, row++);
    // After the loop the counter equals the number of rows, 11, which is the count menu_navigate
    // gets.
    SetOwn(self, v_row_count, row);
    SetOwn(self, v_sel, 0);
    frame.line = 2;
    SetGlobal(v_input_lock, false);
}

void tws_Object_obj_options_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_options_Step_0", 1);
    // Runs first, so the tests below act on the row selected in this step, not on the one before.
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Own(self, v_sel), Own(self, v_row_count)));
    frame.line = 2;
    const QFRValue sel = Own(self, v_sel);
    if (sel == Own(self, v_ROW_LANG)) {
        // Both keys together give 0: no change and no sound.
        const int d = int(bool(Global(v_k_right_pressed))) - int(bool(Global(v_k_left_pressed)));
        if (d != 0) {
            // Adding 3 keeps the remainder from going negative: left from language 0 gives (0 - 1
            // + 3) % 3 = 2. The count of three languages is fixed in this line.
            Run(self, other, tws_Script_lang_apply, (Global(v_lang) + d + 3) % 3);
            Run(self, other, tws_Script_sfx_play, Sound(kSndMenuMove), 6, false);
        }
    }
    frame.line = 3;
    if (bool(Global(v_k_start_pressed))) {
        // Played before the row is looked at, so every row confirms with the same sound, the
        // language row included.
        Run(self, other, tws_Script_sfx_play, Sound(kSndMenuConfirm), 6, false);
        // The rows in the order they are compared; the first equal one acts.
        const struct { const GameVar* row; int room; } links[] = {
            {&v_ROW_CONTROLS, kRoomControls}, {&v_ROW_PROFILE, kRoomProfile}, {&v_ROW_AUDIO, kRoomAudio},
            {&v_ROW_VIDEO, kRoomVideo},       {&v_ROW_CHEATS, kRoomCheats},   {&v_ROW_AWARDS, kRoomAwards},
            {&v_ROW_HELP, kRoomHelp},         {&v_ROW_CREDITS, kRoomCredits},
        };
        // Finds the end of the table for the three rows without a screen of their own: language,
        // developer mode and the way back. The branches below tell those apart.
        const auto link = std::find_if(std::begin(links), std::end(links),
                                       [&](const auto& l) { return sel == Own(self, *l.row); });
        if (sel == Own(self, v_ROW_LANG)) {
            // Only the confirm sound.
        } else if (link != std::end(links)) {
            Call(self, other, f_room_goto, Room(link->room));
        } else if (sel == Own(self, v_ROW_DEV)) {
            Run(self, other, tws_Script_dev_toggle);
        } else {
            Call(self, other, f_room_goto, Room(kRoomTitle));
        }
    }
    frame.line = 4;
    // Leaves from any row and, unlike Enter, without a sound.
    if (bool(Global(v_k_back_pressed))) Call(self, other, f_room_goto, Room(kRoomTitle));
}

// The row list is made afresh on every draw, so a language change shows at once.
void tws_Object_obj_options_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_options_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, "options"), Undefined());
    frame.line = 2;
    const QFRValue n = Run(self, other, tws_Script_award_done_count);
    const bool music_on = bool(Global(v_music_on)), dev_mode = bool(Global(v_dev_mode));
    // An empty driver name, which the name entry can store, would leave the column blank, so a
    // text stands in for it.
    const QFRValue profile = Global(v_profile_name) == Str("") ? Text(self, other, "no_name") : Global(v_profile_name);
    const QFRValue cheats_colour = bool(Run(self, other, tws_Script_cheat_any)) ? kCheatsActive : kNoColour;
    frame.line = 3;
    // Each entry holds the row id, label, state text and colour, in that order; the loop below
    // reads them by position. Rows with no state to show still carry an empty string, so the
    // colour stays in fourth place.
    const QFRValue rows = Array(
        self, other,
        Array(self, other, Own(self, v_ROW_LANG), Text(self, other, "opt_language"),
              Run(self, other, tws_Script_lang_label, Global(v_lang)), kLangColour),
        Array(self, other, Own(self, v_ROW_CONTROLS), Text(self, other, "opt_controls"), Text(self, other, "kb_or_pad"),
              kNoColour),
        Array(self, other, Own(self, v_ROW_PROFILE), Text(self, other, "opt_profile"), profile, kNoColour),
        Array(self, other, Own(self, v_ROW_AUDIO), Text(self, other, "opt_audio"),
              Text(self, other, music_on ? "music_on" : "music_off"), Run(self, other, tws_Script_menu_onoff, music_on)),
        Array(self, other, Own(self, v_ROW_VIDEO), Text(self, other, "opt_video"),
              Run(self, other, tws_Script_video_filter_name), kNoColour),
        Array(self, other, Own(self, v_ROW_CHEATS), Text(self, other, "opt_cheats"),
              Run(self, other, tws_Script_cheat_summary), cheats_colour),
        Array(self, other, Own(self, v_ROW_AWARDS), Text(self, other, "aw_title"),
              Call(self, other, f_string, n) + Str("/") + Str("8"), kNoColour),
        Array(self, other, Own(self, v_ROW_HELP), Text(self, other, "opt_help"), Text(self, other, "help_sub"),
              kNoColour),
        Array(self, other, Own(self, v_ROW_CREDITS), Text(self, other, "opt_credits"), "", kNoColour),
        Array(self, other, Own(self, v_ROW_DEV), Text(self, other, "opt_dev"), Text(self, other, dev_mode ? "on" : "off"),
              Run(self, other, tws_Script_menu_onoff, dev_mode)),
        Array(self, other, Own(self, v_ROW_BACK), Text(self, other, "opt_back_title"), "", kNoColour));
    frame.line = 4;
    // The count matches the table above by hand, not through row_count. The rows stand at y 30 to
    // 30 + 10 * 16 = 190.
    for (int k = 0; k < 11; ++k) {
        const QFRValue row = Index(rows, k);
        // The highlight compares the row's id with sel, not the loop counter.
        Run(self, other, tws_Script_menu_row_at, kRowsTop + k * kRowsPitch, Index(row, 1), Index(row, 2),
            QFRValue(Own(self, v_sel) == Index(row, 0)), false, Index(row, 3));
    }
    frame.line = 5;
    // The language row is the only one where left and right do something, so it gets a hint of its
    // own.
    if (Own(self, v_sel) == Own(self, v_ROW_LANG))
        Run(self, other, tws_Script_menu_hint, Text(self, other, "hint_lr_change"), Text(self, other, "lang_hint"));
    else
        Run(self, other, tws_Script_menu_hint, Text(self, other, "hint_options"), Text(self, other, "hint_esc_title"));
}
