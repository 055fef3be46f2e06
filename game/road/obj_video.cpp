// The video settings screen: window size, full screen, filter and its strength, each
// change applied and saved at once; back (or the back row) returns to the options.
#include "road/hud.h"

#include "music/music.h"
#include "persist/persist.h"
#include "screens/screens.h"

namespace {

GameFunc f_clamp{"clamp"}, f_room_goto{"room_goto"}, f_string{"string"};

// The ROW_ names, row_count and sel are stored on the instance; win_scale, fullscreen, filter,
// filter_amt and the k_ key flags are globals.
GameVar v_ROW_SCALE{"ROW_SCALE"}, v_ROW_FULL{"ROW_FULL"}, v_ROW_FILTER{"ROW_FILTER"}, v_ROW_AMOUNT{"ROW_AMOUNT"},
    v_ROW_BACK{"ROW_BACK"}, v_row_count{"row_count"}, v_sel{"sel"}, v_win_scale{"win_scale"},
    v_fullscreen{"fullscreen"}, v_filter{"filter"}, v_filter_amt{"filter_amt"}, v_k_left_pressed{"k_left_pressed"},
    v_k_right_pressed{"k_right_pressed"}, v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"};

constexpr int kSndMove = 30, kSndConfirm = 33, kMenuPriority = 6;

void Sound(CInstance* self, CInstance* other, int sound)
{
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, sound), kMenuPriority, false);
}

}  // namespace

void tws_Object_obj_video_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_video_Create_0", 1);
    // n hands out row indices in display order and ends as the row count. Normally the rows are 0
    // to 4 and row_count is 5; when im_browser is true the size row gets -1, ROW_FULL becomes 0
    // and row_count is 4.
    int n = 0;
    if (bool(Run(self, other, tws_Script_im_browser))) SetOwn(self, v_ROW_SCALE, -1);
    else SetOwn(self, v_ROW_SCALE, n++);
    frame.line = 2;
    SetOwn(self, v_ROW_FULL, n++);
    SetOwn(self, v_ROW_FILTER, n++);
    SetOwn(self, v_ROW_AMOUNT, n++);
    SetOwn(self, v_ROW_BACK, n++);
    SetOwn(self, v_row_count, n);
    SetOwn(self, v_sel, 0);
}

void tws_Object_obj_video_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_video_Step_0", 1);
    // Runs before sel is read below, so a key pressed in the same step acts on the newly selected
    // row.
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Own(self, v_sel), Own(self, v_row_count)));
    frame.line = 2;
    // -1, 0 or 1; left and right pressed together cancel out to 0.
    const int dx = (bool(Global(v_k_right_pressed)) ? 1 : 0) - (bool(Global(v_k_left_pressed)) ? 1 : 0);
    const bool ok = bool(Global(v_k_start_pressed));
    const QFRValue sel = Own(self, v_sel);
    frame.line = 3;
    if (sel == Own(self, v_ROW_SCALE)) {
        // The size is locked in full screen, matching the dash that the Draw event shows for it.
        if (!bool(Global(v_fullscreen)) && dx != 0) {
            // At either end the clamp keeps the value, yet the apply, the save and the sound still
            // run.
            SetGlobal(v_win_scale, Call(self, other, f_clamp, Global(v_win_scale) + dx, 1, 5));
            Run(self, other, tws_Script_video_apply);
            Run(self, other, tws_Script_save_store);
            Sound(self, other, kSndMove);
        }
    } else if (sel == Own(self, v_ROW_FULL)) {
        frame.line = 4;
        if (dx != 0 || ok) {
            // Left, right and start all toggle, so the direction does not matter here.
            SetGlobal(v_fullscreen, !bool(Global(v_fullscreen)));
            Run(self, other, tws_Script_video_apply);
            Run(self, other, tws_Script_save_store);
            Sound(self, other, kSndConfirm);
        }
    } else if (sel == Own(self, v_ROW_FILTER)) {
        frame.line = 5;
        if (dx != 0 || ok) {
            // Start steps forward like the right key.
            const int step = dx != 0 ? dx : 1;
            // Wraps within 0 to 5. Adding 6 keeps the left operand of % from going negative: left
            // from 0 gives (0 - 1 + 6) % 6 = 5, right from 5 gives 12 % 6 = 0.
            SetGlobal(v_filter, (Global(v_filter) + step + 6) % QFRValue(6));
            Run(self, other, tws_Script_save_store);
            Sound(self, other, kSndConfirm);
        }
    } else if (sel == Own(self, v_ROW_AMOUNT)) {
        frame.line = 6;
        // Filter 0 has no adjustable strength; Draw passes the same condition to its row.
        if (Global(v_filter) != 0 && dx != 0) {
            // Steps of a tenth; the lower bound of 0.1 means this row cannot bring the strength
            // down to 0.
            SetGlobal(v_filter_amt, Call(self, other, f_clamp, Global(v_filter_amt) + dx * 0.1, 0.1, 1));
            Run(self, other, tws_Script_save_store);
            Sound(self, other, kSndMove);
        }
    } else if (ok) {
        // Reached by elimination: with the other rows tested above, what remains is the back row,
        // which reacts to start only.
        frame.line = 7;
        Sound(self, other, kSndConfirm);
        Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
    }
    frame.line = 8;
    // Outside the row chain, so the back key leaves from whichever row is selected, without the
    // confirm sound.
    if (bool(Global(v_k_back_pressed))) Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
}

void tws_Object_obj_video_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_video_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, hud::L(self, other, "opt_video"));
    frame.line = 3;
    const QFRValue scale = Global(v_win_scale), sel = Own(self, v_sel);
    const bool full = bool(Global(v_fullscreen));
    // Scale 3 reads "960X672".
    const QFRValue size = Call(self, other, f_string, scale * 320) + Str("X") + Call(self, other, f_string, scale * 224);
    frame.line = 4;
    // Skips the size row when Create gave it -1.
    if (Own(self, v_ROW_SCALE) >= 0)
        Run(self, other, tws_Script_menu_row, Own(self, v_ROW_SCALE), hud::L(self, other, "win_size"), full ? Str("-") : size,
            sel, full);
    frame.line = 5;
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_FULL), hud::L(self, other, "fullscreen"),
        full ? hud::L(self, other, "on") : hud::L(self, other, "filter_off"), sel, false,
        Run(self, other, tws_Script_menu_onoff, full));
    frame.line = 6;
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_FILTER), hud::L(self, other, "filter"),
        Run(self, other, tws_Script_video_filter_label), sel);
    frame.line = 7;
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_AMOUNT), hud::L(self, other, "filter_strength"),
        Run(self, other, tws_Script_vol_bar, Global(v_filter_amt)), sel, Global(v_filter) == 0);
    frame.line = 8;
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_BACK), hud::L(self, other, "act_back"), Str(""), sel);
    frame.line = 9;
    Run(self, other, tws_Script_menu_hint, hud::L(self, other, "hint_lr_change"), Run(self, other, tws_Script_video_filter_desc));
}
