// obj_chasemenu: the chase set-up of room 11: the side the player drives (runner or
// patrol car), the stage of the current cup, start and back. Below the rows a panel
// shows the side's vehicle (its first frame), its task and how it wins.
#include "foundation/foundation.h"
#include "music/music.h"
#include "race/race.h"
#include "screens/screens.h"

namespace {

// Create numbers the four rows and brings the stored stage into range, Step changes the selection
// and the two choices, and Draw shows them. Side and stage live in globals, which chase_begin runs
// after and Draw reads back, while the selection belongs to the instance. Within a step the
// selection moves first, so left, right and start act on the row just reached. Draw works out the
// vehicle and the texts from the side again on each frame, so a change shows without further
// bookkeeping.
GameFunc f_room_goto{"room_goto"}, f_clamp{"clamp"}, f_min{"min"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_set_alpha{"draw_set_alpha"}, f_draw_rectangle{"draw_rectangle"}, f_draw_sprite_ext{"draw_sprite_ext"},
    f_sprite_get_width{"sprite_get_width"}, f_sprite_get_height{"sprite_get_height"};

GameVar v_ROW_SIDE{"ROW_SIDE"}, v_ROW_STAGE{"ROW_STAGE"}, v_ROW_START{"ROW_START"}, v_ROW_BACK{"ROW_BACK"},
    v_row_count{"row_count"}, v_sel{"sel"}, v_input_lock{"input_lock"}, v_chase_side{"chase_side"},
    v_chase_stage{"chase_stage"}, v_stage_names{"stage_names"}, v_img{"img"}, v_name{"name"},
    v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"};

// kStages bounds both the clamp in Create and the wrap in Step, and Draw indexes stage_names with
// the result, so that list needs at least fifteen entries.
constexpr int kStages = 15, kPanelFrame = 0;
// Colours are in blue, green, red order: kRunner 0x5ABEFF is an orange and kPatrol 0xFFC878 a
// light blue.
constexpr int kRunner = 0x5ABEFF, kPatrol = 0xFFC878, kPanel = 0x3A1E14, kVehicleName = 0xA0F0FF, kTask = 0xF0D7C8,
              kWin = 0xFFDC8C;

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void Play(CInstance* self, CInstance* other, int sound)
{
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, sound), 6, false);
}

}  // namespace

void tws_Object_obj_chasemenu_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_chasemenu_Create_0", 1);
    SetOwn(self, v_ROW_SIDE, 0);
    SetOwn(self, v_ROW_STAGE, 1);
    SetOwn(self, v_ROW_START, 2);
    SetOwn(self, v_ROW_BACK, 3);
    SetOwn(self, v_row_count, 4);
    SetOwn(self, v_sel, 0);
    // The lock is a global, so one left set before this screen opened would otherwise carry over
    // into it.
    SetGlobal(v_input_lock, false);
    // A stage from elsewhere may be out of range: 20 becomes 14, and a negative one becomes 0.
    SetGlobal(v_chase_stage, Call(self, other, f_clamp, Global(v_chase_stage), 0, kStages - 1));
}

// When start on the start row and back come in one step, the chase is set up and the
// later room request, the title, wins.
void tws_Object_obj_chasemenu_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_chasemenu_Step_0", 1);
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Own(self, v_sel), Own(self, v_row_count)));
    // d is 1 for right, -1 for left, and 0 when neither or both are pressed, so opposite keys
    // cancel out.
    const int d = int(bool(Global(v_k_right_pressed))) - int(bool(Global(v_k_left_pressed)));
    const QFRValue sel = Own(self, v_sel);
    frame.line = 2;
    if (d != 0) {
        if (sel == Own(self, v_ROW_SIDE)) {
            // With two sides, left and right do the same thing. Any side other than 0 turns to 0,
            // just as the drawing treats any such value as the patrol car.
            SetGlobal(v_chase_side, Global(v_chase_side) == 0 ? 1 : 0);
            Play(self, other, kSndMenuMove);
        } else if (sel == Own(self, v_ROW_STAGE)) {
            // Adding kStages first keeps the remainder from going negative: from stage 0, left
            // gives (0 - 1 + 15) % 15 = 14, and from stage 14, right gives 30 % 15 = 0.
            SetGlobal(v_chase_stage, (Global(v_chase_stage) + d + kStages) % kStages);
            Play(self, other, kSndMenuMove);
        }
    }
    frame.line = 3;
    if (bool(Global(v_k_start_pressed))) {
        // The confirm sound is heard on whichever row is selected, though start does nothing more
        // on the side and stage rows.
        Play(self, other, kSndMenuConfirm);
        if (sel == Own(self, v_ROW_START)) Run(self, other, tws_Script_chase_begin);
        else if (sel == Own(self, v_ROW_BACK)) Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomTitle));
    }
    frame.line = 4;
    // Back leaves from any row and, unlike start, plays no sound here.
    if (bool(Global(v_k_back_pressed))) Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomTitle));
}

void tws_Object_obj_chasemenu_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_chasemenu_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, "chase_title"), Text(self, other, "chase_sub"));
    const bool runner = Global(v_chase_side) == 0;
    const QFRValue sel = Own(self, v_sel);
    frame.line = 2;
    // The side row passes two arguments more than the other rows, the last being the colour that
    // tells the sides apart.
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_SIDE), Text(self, other, "chase_side"),
        Text(self, other, runner ? "chase_runner" : "chase_cop"), sel, false, runner ? kRunner : kPatrol);
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_STAGE), Text(self, other, "lan_stage"),
        Index(Global(v_stage_names), Global(v_chase_stage)), sel);
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_START), Text(self, other, "chase_go"), "", sel);
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_BACK), Text(self, other, "back"), "", sel);
    frame.line = 3;
    // The panel follows the rows: four of 18 pixels, counted from 34, plus a gap of 10, give 72 +
    // 44 = 116. A further row would push the panel and its contents down by 18.
    const QFRValue py = Own(self, v_row_count) * 18 + 34 + 10;
    Call(self, other, f_draw_set_colour, kPanel);
    Call(self, other, f_draw_set_alpha, 0.28);
    Call(self, other, f_draw_rectangle, 8, py, 312, py + 52, false);
    // The faint alpha is meant for the panel alone and would otherwise stay in force for later
    // drawing.
    Call(self, other, f_draw_set_alpha, 1);
    frame.line = 4;
    // The side is first mapped to a vehicle and that to its record, from which both the picture
    // and the name are taken.
    const QFRValue vehicle =
        Run(self, other, tws_Script_vehicle_get, Run(self, other, tws_Script_chase_vehicle_for, Global(v_chase_side)));
    const QFRValue img = Member(vehicle, v_img);
    // The smallest of three scales fits the picture into 86 by 44 without distorting it. A 200 by
    // 80 sprite gets min(0.43, 0.55, 0.62) = 0.43; a 64 by 40 one would fit at 1.1 but is held at
    // 0.62.
    const QFRValue sc = Call(self, other, f_min, QFRValue(86) / Call(self, other, f_sprite_get_width, img),
                             QFRValue(44) / Call(self, other, f_sprite_get_height, img), 0.62);
    Call(self, other, f_draw_sprite_ext, img, kPanelFrame, 52, py + 44, sc, sc, 0, 0xFFFFFF, 1);
    Run(self, other, tws_Script_draw_px_shadow, 104, py + 6, Member(vehicle, v_name), 2, kVehicleName);
    Run(self, other, tws_Script_draw_px_shadow, 104, py + 25, Text(self, other, runner ? "chase_task_run" : "chase_task_cop"),
        1, kTask);
    Run(self, other, tws_Script_draw_px_shadow, 104, py + 36, Text(self, other, runner ? "chase_win_run" : "chase_win_cop"),
        1, kWin);
    frame.line = 5;
    Run(self, other, tws_Script_menu_hint, Text(self, other, "hint_select"), Text(self, other, "chase_hint"));
}
