// obj_audio: the sound settings of room 15: music on or off, the music choice (matched
// to the stage, one of three tracks, or the player's own folder), the music volume,
// effects on or off and the effect volume. Each change is heard and stored at once.
// The own folder is chosen by picking any music file in it with the file-open panel;
// the game's options turn the file sandbox off, so the scan reads that folder.
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "screens/screens.h"

namespace {

// Runs a six-row menu: Create numbers the rows, Step moves the selection and lets the selected row
// act on the keys, and Draw shows the same rows from the same globals. The settings live in
// globals, while the instance holds only the row numbers and the selection. A row's action changes
// its global first and then calls the scripts that store it and make it heard, since those take no
// value from here.
GameFunc f_room_goto{"room_goto"}, f_clamp{"clamp"}, f_get_open_filename{"get_open_filename"},
    f_filename_dir{"filename_dir"};

GameVar v_ROW_MUSIC{"ROW_MUSIC"}, v_ROW_CHOICE{"ROW_CHOICE"}, v_ROW_VMUS{"ROW_VMUS"}, v_ROW_SFX{"ROW_SFX"},
    v_ROW_VSFX{"ROW_VSFX"}, v_ROW_BACK{"ROW_BACK"}, v_row_count{"row_count"}, v_sel{"sel"}, v_music_on{"music_on"},
    v_music_choice{"music_choice"}, v_custom_dir{"custom_dir"}, v_vol_music{"vol_music"}, v_sfx_on{"sfx_on"},
    v_vol_sfx{"vol_sfx"}, v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"};

// The choices run from 0 to 4, and Step wraps around at both ends.
constexpr int kChoices = 5;

QFRValue Sound(int index) { return AssetRef(kAssetSound, index); }
QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void Play(CInstance* self, CInstance* other, int sound) { Run(self, other, tws_Script_sfx_play, Sound(sound), 6, false); }
// The music of the choice now in force, from the start: all audio stops first.
void Restart(CInstance* self, CInstance* other)
{
    Run(self, other, tws_Script_music_switch, Run(self, other, tws_Script_music_menu_track), Undefined());
}

// The player's folder in force: stored, scanned, heard.
void UseFolder(CInstance* self, CInstance* other, const QFRValue& folder)
{
    // Neither the scan nor the store is handed the folder, so the global has to hold it before
    // they run.
    SetGlobal(v_custom_dir, folder);
    Run(self, other, tws_Script_music_custom_free);
    Run(self, other, tws_Script_music_custom_scan);
    Run(self, other, tws_Script_save_store);
    Play(self, other, kSndMenuConfirm);
    Restart(self, other);
}

// The modal file-open panel; a picked file's folder becomes the music folder, a
// cancelled panel changes nothing.
void PickFolder(CInstance* self, CInstance* other)
{
    // The part before the bar is the text shown for the file type, the part after it the patterns
    // the panel lists.
    const QFRValue picked =
        Call(self, other, f_get_open_filename, Text(self, other, "pick_custom") + Str("|*.ogg;*.wav;*.mp3"), "");
    if (picked == Str("")) return;
    // Only the folder is kept, not the file that was picked: Music\lap.ogg gives Music.
    UseFolder(self, other, Call(self, other, f_filename_dir, picked));
}

}  // namespace

void tws_Object_obj_audio_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_audio_Create_0", 1);
    // The row numbers follow the order in which Draw lists the rows. Adding a row means changing
    // these, row_count, the chain in Step and the list in Draw together.
    SetOwn(self, v_ROW_MUSIC, 0);
    SetOwn(self, v_ROW_CHOICE, 1);
    SetOwn(self, v_ROW_VMUS, 2);
    SetOwn(self, v_ROW_SFX, 3);
    SetOwn(self, v_ROW_VSFX, 4);
    SetOwn(self, v_ROW_BACK, 5);
    SetOwn(self, v_row_count, 6);
    SetOwn(self, v_sel, 0);
}

// A volume step does not ask whether the value moved: at a limit it still clamps,
// applies, stores and plays.
void tws_Object_obj_audio_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_audio_Step_0", 1);
    // The selection moves first and is read again below, so a key pressed in the same step acts on
    // the row just reached.
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Own(self, v_sel), Own(self, v_row_count)));
    frame.line = 2;
    // 1 for right, -1 for left; both pressed in one step cancel out to 0.
    const int d = int(bool(Global(v_k_right_pressed))) - int(bool(Global(v_k_left_pressed)));
    const bool ok = bool(Global(v_k_start_pressed));
    const QFRValue sel = Own(self, v_sel);
    frame.line = 3;
    if (sel == Own(self, v_ROW_MUSIC)) {
        // An on/off row has no direction: left, right and start all toggle it.
        if (d != 0 || ok) {
            Run(self, other, tws_Script_music_toggle);
            Run(self, other, tws_Script_save_store);
            Play(self, other, kSndMenuConfirm);
            // Read after the toggle, so the menu track starts only when music has just been
            // switched on.
            if (bool(Global(v_music_on))) Run(self, other, tws_Script_music_play, Sound(kSndMenu), Undefined());
        }
    } else if (sel == Own(self, v_ROW_CHOICE)) {
        frame.line = 4;
        if (bool(Global(v_music_on)) && d != 0) {
            // Adding kChoices keeps the left side from going negative, as % would then give a
            // negative choice: from 0, left gives (0 - 1 + 5) % 5 = 4, and from 4, right gives 10
            // % 5 = 0.
            SetGlobal(v_music_choice, (Global(v_music_choice) + d + kChoices) % kChoices);
            // The folder is scanned before Restart asks for the track of the new choice.
            if (Global(v_music_choice) == kChoiceCustom) Run(self, other, tws_Script_music_custom_scan);
            Run(self, other, tws_Script_save_store);
            Play(self, other, kSndMenuConfirm);
            Restart(self, other);
        }
        frame.line = 5;
        // A separate test, not an else: it sees the choice as the lines above left it. Start opens
        // the panel on the own-folder choice alone and does nothing on the others.
        if (bool(Global(v_music_on)) && ok && Global(v_music_choice) == kChoiceCustom) PickFolder(self, other);
    } else if (sel == Own(self, v_ROW_VMUS)) {
        frame.line = 6;
        if (bool(Global(v_music_on)) && d != 0) {
            // Steps of a tenth, held within 0 to 1: 0.95 and right gives 1.05, which is cut to 1.
            SetGlobal(v_vol_music, Call(self, other, f_clamp, Global(v_vol_music) + QFRValue(d) * QFRValue(0.1), 0, 1));
            // Music is already playing, so the new level has to be applied to it; the effect
            // volume row below makes no such call.
            Run(self, other, tws_Script_audio_apply_volume);
            Run(self, other, tws_Script_save_store);
            Play(self, other, kSndMenuMove);
        }
    } else if (sel == Own(self, v_ROW_SFX)) {
        frame.line = 7;
        if (d != 0 || ok) {
            Run(self, other, tws_Script_sfx_toggle);
            Run(self, other, tws_Script_save_store);
            // The flag is read after the toggle, so switching effects off gives no confirm sound.
            if (bool(Global(v_sfx_on))) Play(self, other, kSndMenuConfirm);
        }
    } else if (sel == Own(self, v_ROW_VSFX)) {
        frame.line = 8;
        // The volume rows ignore the keys while their kind of sound is off; Draw passes the same
        // condition to menu_row.
        if (bool(Global(v_sfx_on)) && d != 0) {
            SetGlobal(v_vol_sfx, Call(self, other, f_clamp, Global(v_vol_sfx) + QFRValue(d) * QFRValue(0.1), 0, 1));
            Run(self, other, tws_Script_save_store);
            Play(self, other, kSndMenuConfirm);
        }
    } else if (ok) {
        // The last branch takes any selection not matched above, which with the numbers set in
        // Create is the back row.
        frame.line = 9;
        Play(self, other, kSndMenuConfirm);
        Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
    }
    frame.line = 10;
    // Outside the row chain, so the back key leaves from every row, after that row's action for
    // this step has run. No sound is played here.
    if (bool(Global(v_k_back_pressed))) Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
}

void tws_Object_obj_audio_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_audio_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, "opt_audio"), Undefined());
    frame.line = 2;
    // Read once, so a row's text and the rows that depend on the flag agree within the frame.
    const bool music_on = bool(Global(v_music_on)), sfx_on = bool(Global(v_sfx_on));
    const QFRValue sel = Own(self, v_sel);
    // The off text borrows the key of the display filter's off entry, so changing that text
    // changes these rows too.
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_MUSIC), Text(self, other, "music"),
        Text(self, other, music_on ? "on" : "filter_off"), sel, false, Run(self, other, tws_Script_menu_onoff, music_on));
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_CHOICE), Text(self, other, "music_pick"),
        Run(self, other, tws_Script_music_choice_name), sel, !music_on, Undefined());
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_VMUS), Text(self, other, "vol_music"),
        Run(self, other, tws_Script_vol_bar, Global(v_vol_music)), sel, !music_on, Undefined());
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_SFX), Text(self, other, "sfx"),
        Text(self, other, sfx_on ? "on" : "filter_off"), sel, false, Run(self, other, tws_Script_menu_onoff, sfx_on));
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_VSFX), Text(self, other, "vol_sfx"),
        Run(self, other, tws_Script_vol_bar, Global(v_vol_sfx)), sel, !sfx_on, Undefined());
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_BACK), Text(self, other, "act_back"), "", sel, Undefined(),
        Undefined());
    frame.line = 3;
    // The first match wins, so the effect rows show their own hint whatever the music choice is.
    // With choice 2 the music row shows pick_fixed, and with choice 0 it keeps hint_audio.
    const char* second = "hint_audio";
    if (sel == Own(self, v_ROW_SFX) || sel == Own(self, v_ROW_VSFX)) second = "sfx_list";
    else if (sel == Own(self, v_ROW_CHOICE) && Global(v_music_choice) == kChoiceCustom) second = "custom_hint";
    else if (Global(v_music_choice) > QFRValue(0)) second = "pick_fixed";
    Run(self, other, tws_Script_menu_hint, Text(self, other, "hint_lr_open"), Text(self, other, second));
}
