// obj_garage: the vehicle choice of room 18, opened from the selection screen. The open
// vehicles stand in a 3 x 2 grid of cells with a picture each; below it the highlighted
// one's name, description, figures as bars and horn action. Enter makes it the current
// vehicle; both Enter and Escape go back to room 2. Nothing is stored.
#include "foundation/foundation.h"
#include "music/music.h"
#include "race/race.h"
#include "screens/screens.h"

namespace {

// Create lays down the grid measures and fetches the list of open vehicles once; Step then moves
// sel, a position in that list, and Draw turns each position into a cell and a vehicle record. All
// three share these values as variables of the instance, so Create has to run first. The list
// holds vehicle ids, and sel must go through it before it is compared with or handed on as a
// vehicle. Step changes nothing but sel until Enter is pressed, which is why Escape leaves the
// current vehicle alone.
GameFunc f_room_goto{"room_goto"}, f_clamp{"clamp"}, f_min{"min"}, f_string{"string"}, f_array_length{"array_length"},
    f_draw_set_colour{"draw_set_colour"}, f_draw_set_alpha{"draw_set_alpha"}, f_draw_rectangle{"draw_rectangle"},
    f_draw_rectangle_colour{"draw_rectangle_colour"}, f_draw_ellipse{"draw_ellipse"},
    f_draw_sprite_ext{"draw_sprite_ext"}, f_sprite_get_width{"sprite_get_width"},
    f_sprite_get_height{"sprite_get_height"};

GameVar v_COLS{"COLS"}, v_ROWS{"ROWS"}, v_CELL_W{"CELL_W"}, v_CELL_H{"CELL_H"}, v_GRID_X{"GRID_X"}, v_GRID_Y{"GRID_Y"},
    v_PREV_W{"PREV_W"}, v_PREV_H{"PREV_H"}, v_PREV_MAX{"PREV_MAX"}, v_VAL_LO{"VAL_LO"}, v_VAL_HI{"VAL_HI"},
    v_open_list{"open_list"}, v_open_n{"open_n"}, v_sel{"sel"}, v_vehicle{"vehicle"}, v_name{"name"}, v_desc{"desc"},
    v_img{"img"}, v_accel{"accel"}, v_steer{"steer"}, v_top{"top"}, v_spin{"spin"}, v_siren{"siren"},
    v_gesture{"gesture"}, v_warp{"warp"}, v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"},
    v_k_up{"k_up"}, v_k_down{"k_down"}, v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"};

constexpr int kStraightFrame = 6;
// The runtime reads colours as blue, green, red from the high byte down, so kBetter 0x96EB78 is a
// green and kWorse 0x5AAAFF an orange.
constexpr int kFillActive = 0xD2825A, kFill = 0x3E2A26, kFrame = 0x5AD2FF, kNameActive = 0xA0F0FF, kName = 0xBEA296;
constexpr int kTitle = 0x78E2FF, kDesc = 0xE8CEBE, kHorn = 0xCCAEA0, kFigure = 0xFFDC8C, kBetter = 0x96EB78,
              kWorse = 0x5AAAFF;
constexpr int kWhite = 0xFFFFFF;

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void Play(CInstance* self, CInstance* other, int sound)
{
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, sound), 6, false);
}
// Takes a position in open_list, not a vehicle id; the entry found there is the id that
// vehicle_get wants. Draw uses it both for the cells, with the loop counter, and for the details,
// with sel.
QFRValue Vehicle(CInstance* self, CInstance* other, const QFRValue& position)
{
    return Run(self, other, tws_Script_vehicle_get, Index(Own(self, v_open_list), position));
}

}  // namespace

void tws_Object_obj_garage_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_garage_Create_0", 1);
    SetOwn(self, v_COLS, 3);
    SetOwn(self, v_ROWS, 2);
    SetOwn(self, v_CELL_W, 101);
    SetOwn(self, v_CELL_H, 47);
    SetOwn(self, v_GRID_X, 8);
    SetOwn(self, v_GRID_Y, 22);
    frame.line = 2;
    SetOwn(self, v_open_list, Run(self, other, tws_Script_vehicle_open_list));
    SetOwn(self, v_open_n, Call(self, other, f_array_length, Own(self, v_open_list)));
    frame.line = 3;
    // Runs before the search below, so sel is found from whatever value the global vehicle has
    // after this call.
    Run(self, other, tws_Script_vehicle_guard);
    frame.line = 4;
    // Stays 0, the first open vehicle, when the current one is not in the list.
    SetOwn(self, v_sel, 0);
    for (int i = 0; QFRValue(i) < Own(self, v_open_n); ++i)
        if (Index(Own(self, v_open_list), i) == Global(v_vehicle)) SetOwn(self, v_sel, i);
    frame.line = 5;
    // Derived from the cell size, so these follow the SetOwn calls for CELL_W and CELL_H: 101 - 14
    // = 87 and 47 - 20 = 27 pixels for a picture.
    SetOwn(self, v_PREV_W, Own(self, v_CELL_W) - 14);
    SetOwn(self, v_PREV_H, Own(self, v_CELL_H) - 20);
    SetOwn(self, v_PREV_MAX, 0.62);
    // VAL_LO and VAL_HI are the two ends of the figure bars: 0.6 draws an empty bar, 1.6 a full
    // one.
    SetOwn(self, v_VAL_LO, 0.6);
    SetOwn(self, v_VAL_HI, 1.6);
}

// Moves wrap within the list of open vehicles, so with fewer than six a step of a whole
// row lands where the remainder puts it.
void tws_Object_obj_garage_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_garage_Step_0", 1);
    // The moves below take a remainder by n, so the list needs at least one vehicle.
    const QFRValue n = Own(self, v_open_n), cols = Own(self, v_COLS);
    if (bool(Global(v_k_left_pressed))) {
        // Adding n before the remainder keeps the value from going negative: with four vehicles,
        // left from 0 gives (0 - 1 + 4) % 4 = 3.
        SetOwn(self, v_sel, (Own(self, v_sel) - 1 + n) % n);
        Play(self, other, kSndMenuMove);
    }
    if (bool(Global(v_k_right_pressed))) {
        SetOwn(self, v_sel, (Own(self, v_sel) + 1) % n);
        Play(self, other, kSndMenuMove);
    }
    frame.line = 2;
    if (bool(Global(v_k_up))) {
        // One n would not do here, since a row of three can be longer than the list: with two
        // vehicles, up from 0 gives (0 - 3 + 4) % 2 = 1, while a single n would leave -1.
        SetOwn(self, v_sel, (Own(self, v_sel) - cols + n * 2) % n);
        Play(self, other, kSndMenuMove);
    }
    if (bool(Global(v_k_down))) {
        // With four vehicles, down from 3 gives (3 + 3) % 4 = 2, not the cell below, which is
        // empty.
        SetOwn(self, v_sel, (Own(self, v_sel) + cols) % n);
        Play(self, other, kSndMenuMove);
    }
    frame.line = 3;
    SetOwn(self, v_sel, Call(self, other, f_clamp, Own(self, v_sel), 0, n - 1));
    if (bool(Global(v_k_start_pressed))) {
        // Runs after the moves and the clamp, so an arrow pressed in the same step as Enter counts
        // towards the choice.
        Run(self, other, tws_Script_vehicle_set, Index(Own(self, v_open_list), Own(self, v_sel)));
        Play(self, other, kSndMenuConfirm);
        Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomSelect));
    }
    frame.line = 4;
    if (bool(Global(v_k_back_pressed))) {
        Play(self, other, kSndMenuMove);
        Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomSelect));
    }
}

void tws_Object_obj_garage_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_garage_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, "veh_title"));
    const QFRValue d = Vehicle(self, other, Own(self, v_sel));
    const QFRValue cols = Own(self, v_COLS), cell_w = Own(self, v_CELL_W), cell_h = Own(self, v_CELL_H);
    frame.line = 2;
    // The loop runs over the list, not over ROWS: a seventh vehicle would open a third row at y 22
    // + 2 * 47 = 116 and run into the details, which start at 120.
    for (int i = 0; QFRValue(i) < Own(self, v_open_n); ++i) {
        const QFRValue vv = Vehicle(self, other, i);
        const bool act = Own(self, v_sel) == i;
        const QFRValue cx = Own(self, v_GRID_X) + (QFRValue(i) % cols) * cell_w;
        // The quotient is cut to a whole row number. Position 4 gives 4 / 3, cut to 1, and column
        // 4 % 3 = 1, so its cell starts at x 8 + 101 = 109 and y 22 + 47 = 69.
        const QFRValue cy = Own(self, v_GRID_Y) + QFRValue(double(int(QFRValue(i) / cols))) * cell_h;
        // Half of the drawn width, which is the cell less a gap of 4, centres picture, shadow and
        // name in the box.
        const QFRValue px = cx + (cell_w - 4) * QFRValue(0.5), py = cy + cell_h - 17;
        Call(self, other, f_draw_set_colour, act ? kFillActive : kFill);
        Call(self, other, f_draw_set_alpha, act ? 0.42 : 0.16);
        Call(self, other, f_draw_rectangle, cx, cy, cx + cell_w - 4, cy + cell_h - 4, false);
        // Alpha is drawing state that outlasts the call, so it goes back to 1 before the frame and
        // again after the shadow; otherwise later shapes, the figure bars among them, would be
        // see-through.
        Call(self, other, f_draw_set_alpha, 1);
        if (act) {
            Call(self, other, f_draw_set_colour, kFrame);
            Call(self, other, f_draw_rectangle, cx, cy, cx + cell_w - 4, cy + cell_h - 4, true);
        }
        // The shadow takes whatever colour is current: the frame's or the fill's.
        Call(self, other, f_draw_set_alpha, 0.35);
        Call(self, other, f_draw_ellipse, px - 18, py - 3, px + 18, py + 2, false);
        Call(self, other, f_draw_set_alpha, 1);
        const QFRValue img = Member(vv, v_img);
        // The smallest of the three scales wins, so the picture fits both ways and is never drawn
        // larger than PREV_MAX. A 100 x 60 sprite gives 0.87, 0.45 and 0.62 and is drawn at 0.45.
        const QFRValue sc = Call(self, other, f_min, Own(self, v_PREV_W) / Call(self, other, f_sprite_get_width, img),
                                 Own(self, v_PREV_H) / Call(self, other, f_sprite_get_height, img),
                                 Own(self, v_PREV_MAX));
        Call(self, other, f_draw_sprite_ext, img, kStraightFrame, px, py, sc, sc, 0, kWhite, act ? 1.0 : 0.72);
        Run(self, other, tws_Script_draw_px_shadow, px, cy + cell_h - 15, Member(vv, v_name), 1,
            act ? kNameActive : kName, 1);
    }
    frame.line = 3;
    // Hangs the details under the full grid, even when its second row is empty: 22 + 2 * 47 + 4 =
    // 120.
    const QFRValue yb = Own(self, v_GRID_Y) + Own(self, v_ROWS) * cell_h + 4;
    Run(self, other, tws_Script_draw_px_shadow, 160, yb, Member(d, v_name), 2, kTitle, 1);
    Run(self, other, tws_Script_draw_px_shadow, 160, yb + 18, Member(d, v_desc), 1, kDesc, 1);
    // The horn line: the first of siren, gesture and time jump the vehicle has, else the horn.
    const char* horn = bool(Member(d, v_siren))     ? "veh_siren"
                       : bool(Member(d, v_gesture)) ? "veh_hand"
                       : bool(Member(d, v_warp))    ? "veh_warp"
                                                    : "veh_horn";
    Run(self, other, tws_Script_draw_px_shadow, 160, yb + 60, Text(self, other, horn), 1, kHorn, 1);
    frame.line = 4;
    // The last column tells which side of 1 is the good one; for spin a low figure is. The fields
    // are pointers to the file's own GameVars, which outlive the table.
    const struct { const char* label; const GameVar* field; bool higher_better; } figures[] = {
        {"stat_accel", &v_accel, true}, {"stat_steer", &v_steer, true},
        {"stat_top", &v_top, true},     {"stat_spin", &v_spin, false},
    };
    for (int k = 0; k < 4; ++k) {
        const QFRValue figure = Member(d, *figures[k].field);
        // Maps the figure onto 0 to 1 and cuts off what lies outside: 0.8 gives 0.2, a bar of 8 of
        // the 40 pixels, and 1.9 gives a full bar.
        const QFRValue f = Call(self, other, f_clamp,
                                (figure - Own(self, v_VAL_LO)) / (Own(self, v_VAL_HI) - Own(self, v_VAL_LO)), 0, 1);
        // Only the colour follows the direction, not the length: a spin of 0.8 is as short a bar
        // as an acceleration of 0.8, but in the better colour. Exactly 1 counts as better both
        // ways.
        const bool better = figures[k].higher_better ? figure >= QFRValue(1) : figure <= QFRValue(1);
        const int c = better ? kBetter : kWorse;
        // Two columns of two, filled across: k = 0 and 1 share the first line at x 14 and 168, and
        // k = 2 and 3 the second, 13 pixels lower.
        const int sx = k % 2 != 0 ? 168 : 14;
        const QFRValue sy = yb + 32 + (k / 2) * 13;
        const int bx = sx + 62;
        Run(self, other, tws_Script_draw_px_shadow, sx, sy, Text(self, other, figures[k].label), 1, kFigure);
        Call(self, other, f_draw_rectangle_colour, bx, sy + 1, bx + 42, sy + 7, 0, 0, 0, 0, false);
        Call(self, other, f_draw_rectangle_colour, bx + 1, sy + 2, QFRValue(bx + 1) + f * 40, sy + 6, c, c, c, c, false);
    }
    frame.line = 6;
    // The total is written out as text, apart from COLS and ROWS, so it has to be changed by hand
    // with the number of vehicles.
    Run(self, other, tws_Script_menu_hint, Text(self, other, "hint_garage_nav"),
        Text(self, other, "veh_count") + Call(self, other, f_string, Own(self, v_open_n)) + Str("/") + Str("6") +
            Str("   ") + Text(self, other, "esc_nochange"));
}
