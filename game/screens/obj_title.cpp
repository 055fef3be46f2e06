// obj_title: the title screen of room 1. A camera car drives the current cup's first
// stage behind a dimmed veil; over it stand the logo, the seven menu entries, the
// optional social-page link icon (mouse or keys) and the build text. Starts the menu
// music; leads to the selection (race or single stage), the chase and LAN menus, the
// high scores, the options, or ends the game.
#include "controls/controls.h"
#include "persist/persist.h"
#include "screens/front_end.h"
#include "track/track.h"
#include "track/track_build.h"

using namespace front_end;

namespace {

// Runs the menu from two parallel arrays, `menu` with the labels and `acts` with the action words,
// joined by the index `sel`. The link icon takes the index after the last entry, so keys, mouse
// and drawing share one selection. Step moves the selection by keys, then lets the mouse claim it,
// then acts on start; Draw reads what Create and Step left. The road built here lives in globals,
// where the selection screen can take it over.
GameFunc f_array_push{"array_push"}, f_max{"max"}, f_room_goto{"room_goto"}, f_game_end{"game_end"},
    f_audio_stop_all{"audio_stop_all"}, f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"},
    f_draw_sprite_ext{"draw_sprite_ext"}, f_window_set_cursor{"window_set_cursor"},
    f_mouse_check_button_pressed{"mouse_check_button_pressed"};

BuiltinVar b_mouse_x{"mouse_x"}, b_mouse_y{"mouse_y"};

GameVar v_mode{"mode"}, v_input_lock{"input_lock"}, v_k_up{"k_up"}, v_k_down{"k_down"},
    v_k_start_pressed{"k_start_pressed"}, v_theme{"theme"}, v_water{"water"}, v_feature{"feature"},
    // the screen's variables
    v_th{"th"}, v_menu{"menu"}, v_acts{"acts"}, v_sel{"sel"}, v_blink{"blink"}, v_like_on{"like_on"},
    v_like_i{"like_i"}, v_like_n{"like_n"}, v_like_x{"like_x"}, v_like_y{"like_y"}, v_like_w{"like_w"},
    v_like_h{"like_h"}, v_like_hit{"like_hit"}, v_like_msg{"like_msg"}, v_like_mx{"like_mx"}, v_like_my{"like_my"};

constexpr double kAttractSpeed = 6240;
constexpr int kMenuTop = 78, kMenuPitch = 18;
// How long the note below the icon stays, counted down by kDt in each step.
constexpr double kBrowserNote = 2.6;
// GameMaker's cursor numbers: -21 is the pointing hand, 0 the default cursor.
constexpr int kCursorHand = -21, kCursorArrow = 0;
constexpr int kColLabel = 0xC3A596, kColLabelSelected = 0xA0F0FF, kColMarker = 0x5078FF, kColNote = 0xFFDC8C,
              kColBuild = 0x967A6E;
const char* const kBuildText = "ALPHA 0.2.0 BUILD 58";

QFRValue& Var(CInstance* self, const GameVar& var) { return Own(self, var); }

// Pushes to both arrays together, since a label without its action would shift the later entries
// onto wrong actions. `action` has to be one of the words compared at the end of Step, or choosing
// the entry leads nowhere.
void AddEntry(CInstance* self, CInstance* other, const char* key, const char* action)
{
    Call(self, other, f_array_push, Var(self, v_menu), L(self, other, key));
    Call(self, other, f_array_push, Var(self, v_acts), action);
}

}  // namespace

void tws_Object_obj_title_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_title_Create_0", 1);
    Run(self, other, tws_Script_track_build, 0);
    const QFRValue st = Run(self, other, tws_Script_stage_get, 0);
    SetOwn(self, v_th, Run(self, other, tws_Script_theme_set, Member(st, v_theme), Member(st, v_water), Member(st, v_feature)));
    frame.line = 2;
    Run(self, other, tws_Script_player_reset);
    Run(self, other, tws_Script_traffic_init, 10);
    SetMember(Global(v_pl), v_speed, kAttractSpeed);
    SetGlobal(v_bg_far_off, 0);
    SetGlobal(v_bg_near_off, 0);
    frame.line = 5;
    // These three labels and the three actions below are paired by position only, so a change of
    // order has to be made in both.
    SetOwn(self, v_menu, Array(self, other, L(self, other, "race"), L(self, other, "section"), L(self, other, "chase_title")));
    SetOwn(self, v_acts, Array(self, other, "race", "stage", "chase"));
    AddEntry(self, other, "lan_title", "lan");
    AddEntry(self, other, "sc_title", "scores");
    AddEntry(self, other, "options", "options");
    AddEntry(self, other, "quit", "quit");
    frame.line = 6;
    SetOwn(self, v_sel, 0);
    SetOwn(self, v_blink, 0);
    frame.line = 7;
    SetOwn(self, v_like_on, Run(self, other, tws_Script_like_enabled));
    const QFRValue entries = Call(self, other, f_array_length, Var(self, v_menu));
    // Taken after the last AddEntry: with seven entries the icon is index 7. like_n, the number of
    // selectable places, is 8 with the icon and 7 without it, so the keys cannot reach index 7
    // when the icon is off.
    SetOwn(self, v_like_i, entries);
    SetOwn(self, v_like_n, entries + (bool(Var(self, v_like_on)) ? 1 : 0));
    frame.line = 8;
    SetOwn(self, v_like_x, 298);
    SetOwn(self, v_like_y, 184);
    SetOwn(self, v_like_w, 16);
    SetOwn(self, v_like_h, 16);
    SetOwn(self, v_like_hit, false);
    SetOwn(self, v_like_msg, 0);
    // Starts from the present pointer position, so a pointer already resting on the icon does not
    // count as moved in the first Step and the selection stays on the first entry.
    SetOwn(self, v_like_mx, BuiltinValue(self, b_mouse_x));
    SetOwn(self, v_like_my, BuiltinValue(self, b_mouse_y));
    frame.line = 9;
    SetGlobal(v_input_lock, false);
    Run(self, other, tws_Script_music_play, Snd(kSndMenu));
}

void tws_Object_obj_title_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_title_Step_0", 1);
    PreviewDrive(self, other, true);
    frame.line = 2;
    SetOwn(self, v_blink, Var(self, v_blink) + kDt);
    const QFRValue n = Var(self, v_like_n);
    if (bool(Global(v_k_up))) {
        // Wraps over like_n, not over the menu's length: up from entry 0 gives (0 - 1 + 8) % 8 =
        // 7, the icon, or 6, the quit entry, when the icon is off.
        SetOwn(self, v_sel, (Var(self, v_sel) - 1 + n) % n);
        MenuSound(self, other, kSndMenuMove);
    }
    if (bool(Global(v_k_down))) {
        SetOwn(self, v_sel, (Var(self, v_sel) + 1) % n);
        MenuSound(self, other, kSndMenuMove);
    }
    frame.line = 5;
    // Counts down before a click is handled, so a new note starts with its full 2.6; max stops it
    // at 0.
    SetOwn(self, v_like_msg, Call(self, other, f_max, 0, Var(self, v_like_msg) - kDt));
    bool click = false;
    frame.line = 7;
    if (bool(Var(self, v_like_on)) && !bool(Run(self, other, tws_Script_touch_active))) {
        const QFRValue mx = BuiltinValue(self, b_mouse_x), my = BuiltinValue(self, b_mouse_y);
        const QFRValue lx = Var(self, v_like_x), ly = Var(self, v_like_y);
        // The edges count as inside: x 298 to 314 and y 184 to 200.
        SetOwn(self, v_like_hit, QFRValue(mx >= lx && mx <= lx + Var(self, v_like_w) && my >= ly &&
                                          my <= ly + Var(self, v_like_h)));
        // Hovering takes the selection only when the mouse moved, so a resting pointer
        // does not take it back from the keys.
        if (mx != Var(self, v_like_mx) || my != Var(self, v_like_my)) {
            SetOwn(self, v_like_mx, mx);
            SetOwn(self, v_like_my, my);
            if (bool(Var(self, v_like_hit))) SetOwn(self, v_sel, Var(self, v_like_i));
        }
        Call(self, other, f_window_set_cursor, bool(Var(self, v_like_hit)) ? kCursorHand : kCursorArrow);
        // Button 1 is the left one. The click works wherever the selection stands, even after the
        // keys have moved it away from under a resting pointer.
        if (bool(Var(self, v_like_hit)) && bool(Call(self, other, f_mouse_check_button_pressed, 1))) click = true;
    }
    frame.line = 8;
    const bool start = bool(Global(v_k_start_pressed));
    const bool on_link = Var(self, v_sel) == Var(self, v_like_i);
    // Start and mouse meet in one flag, so both in the same step open the link once.
    if (start && on_link) click = true;
    if (click) {
        MenuSound(self, other, kSndMenuConfirm);
        Run(self, other, tws_Script_like_open);
        SetOwn(self, v_like_msg, kBrowserNote);
    }
    frame.line = 10;
    // On the icon `sel` is one past the end of `acts`, so the step has to end here, before the
    // Index below.
    if (!start || on_link) return;
    MenuSound(self, other, kSndMenuConfirm);
    // The cursor belongs to the window and not to the room, so a hand left from hovering would go
    // along to the next screen.
    Call(self, other, f_window_set_cursor, kCursorArrow);
    const QFRValue act = Index(Var(self, v_acts), Var(self, v_sel));
    // Both lead to the same room; the mode tells that screen's Create whether to offer the stage
    // line.
    if (act == Str("race") || act == Str("stage")) {
        SetGlobal(v_mode, act == Str("race") ? kModeCup : kModeSingle);
        Call(self, other, f_room_goto, Room(kRoomSelect));
    } else if (act == Str("chase")) {
        Call(self, other, f_room_goto, Room(kRoomChaseMenu));
    } else if (act == Str("lan")) {
        Call(self, other, f_room_goto, Room(kRoomLanMenu));
    } else if (act == Str("scores")) {
        Call(self, other, f_room_goto, Room(kRoomHighScores));
    } else if (act == Str("options")) {
        Call(self, other, f_room_goto, Room(kRoomOptions));
    } else if (act == Str("quit")) {
        Call(self, other, f_audio_stop_all);
        Call(self, other, f_game_end);
    }
}

void tws_Object_obj_title_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_title_Draw_0", 1);
    DimmedRoad(self, other, Var(self, v_th), 0.4);
    frame.line = 3;
    Call(self, other, f_draw_sprite_ext, Spr(kSprLogo), 0, 160, 4, 0.66, 0.66, 0, 0xFFFFFF, 1);
    frame.line = 4;
    const QFRValue menu = Var(self, v_menu), sel = Var(self, v_sel);
    const QFRValue count = Call(self, other, f_array_length, menu);
    // The marker shows for 1.4 of each 2, or 70 percent of a cycle: at blink 0.5 the term is 1.5
    // and it is hidden.
    const bool marker_on = (Var(self, v_blink) * 3) % 2 < QFRValue(1.4);
    for (QFRValue i = 0; i < count; ++i) {
        const QFRValue y = i * kMenuPitch + kMenuTop, label = Index(menu, i);
        // With the icon selected `sel` equals `count`, so no entry is highlighted. For a selected
        // label 60 wide the marker stands at 160 - 30 - 12 = 118.
        const bool selected = sel == i;
        if (selected && marker_on)
            Text(self, other, QFRValue(160) - Run(self, other, tws_Script_px_width, label, 2) * 0.5 - 12, y, ">", 2,
                 kColMarker);
        Text(self, other, 160, y, label, 2, selected ? kColLabelSelected : kColLabel, kAlignCentre);
    }
    frame.line = 7;
    if (bool(Var(self, v_like_on))) {
        const QFRValue lx = Var(self, v_like_x), ly = Var(self, v_like_y);
        const bool s = sel == Var(self, v_like_i);
        Call(self, other, f_draw_sprite_ext, Spr(kSprLinkIcon), 0, lx, ly, 1, 1, 0, 0xFFFFFF, s ? 1.0 : 0.72);
        if (s) {
            Call(self, other, f_draw_set_colour, kColLabelSelected);
            // Leaves one pixel free around the icon: it covers x 298 to 313, and the frame runs
            // from 296 to 315. The last argument asks for the outline alone.
            Call(self, other, f_draw_rectangle, lx - 2, ly - 2, lx + Var(self, v_like_w) + 1, ly + Var(self, v_like_h) + 1,
                 true);
        }
        frame.line = 8;
        // Aligned to the icon's right edge at x 314, since text starting at the icon would soon
        // run off the 320 pixel wide surface.
        if (Var(self, v_like_msg) > QFRValue(0))
            Text(self, other, lx + Var(self, v_like_w), ly + Var(self, v_like_h) + 3, L(self, other, "in_browser"), 1,
                 kColNote, kAlignRight);
    }
    frame.line = 9;
    Text(self, other, 4, 215, kBuildText, 1, kColBuild);
}
