// obj_select: the cup and stage selection of room 2, between the title and a run. The
// player picks the cup, the traffic and (single stage) the stage, may open the garage,
// and starts the run, which sets the run's globals and enters the race. Behind the menu
// the chosen cup's first stage drives by; the route map shows the pick.
#include "screens/front_end.h"
#include "track/track.h"
#include "track/track_build.h"

using namespace front_end;

namespace {

// Works on copies: Create takes cup, difficulty, stage and last row from the globals into the
// instance, Step edits the copies, and Draw reads them. A new cup is the exception: it goes to
// track_use_cup at once, so that the preview can be rebuilt on it. StartRun writes the choices to
// the globals and resets the run's counters before it enters the race. The start line has no Row
// of its own: it is number `rows`, one past the last line, and the tests in Step and Draw build on
// that.
GameFunc f_clamp{"clamp"}, f_room_goto{"room_goto"}, f_audio_stop_all{"audio_stop_all"}, f_string{"string"};

GameVar v_difficulty{"difficulty"}, v_stage_pick{"stage_pick"}, v_cup{"cup"}, v_mode{"mode"},
    v_select_row{"select_row"}, v_veh{"veh"}, v_stage_names{"stage_names"}, v_stage_themes{"stage_themes"},
    v_cur_stage{"cur_stage"}, v_path{"path"}, v_stage_times{"stage_times"}, v_new_veh{"new_veh"},
    v_run_score{"run_score"}, v_run_time{"run_time"}, v_crashes{"crashes"}, v_run_dist{"run_dist"},
    v_run_time_left{"run_time_left"}, v_ending{"ending"}, v_result_ok{"result_ok"}, v_k_up{"k_up"},
    v_k_down{"k_down"}, v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"}, v_name{"name"}, v_theme{"theme"},
    v_water{"water"}, v_feature{"feature"},
    // the screen's variables (its own `cup` shares the global's name)
    v_diff_names{"diff_names"}, v_diff_desc{"diff_desc"}, v_diff{"diff"}, v_pick{"pick"},
    v_stage_mode{"stage_mode"}, v_ROW_CUP{"ROW_CUP"}, v_ROW_DIFF{"ROW_DIFF"}, v_ROW_VEH{"ROW_VEH"},
    v_ROW_STAGE{"ROW_STAGE"}, v_rows{"rows"}, v_sel{"sel"}, v_start_row{"start_row"}, v_th{"th"}, v_blink{"blink"};

// In race mode the stage line is left out and the start line takes number 3, the same as
// kRowStage, so a selection of 3 means the stage only when stage_mode is set. The stage line has
// to stay last for the others to keep their numbers in both modes.
enum Row { kRowCup = 0, kRowDiff = 1, kRowVeh = 2, kRowStage = 3 };
// `pick` runs from 0 to 14 and indexes stage_names and stage_themes, so both need at least this
// many entries.
constexpr int kStages = 15;
constexpr double kPreviewSpeed = 6000;
constexpr int kFirstLineY = 26, kLinePitch = 28;
constexpr int kColTitle = 0x78E2FF, kColMarker = 0x343EF0, kColLabel = 0xFFDC8C, kColSelected = 0xA0F0FF,
              kColValue = 0xC3A596, kColArrow = 0x5AB0FF, kColHint = 0xDCBEAA, kColStageFooter = 0x8CA0BE,
              kColRaceFooter = 0xBEA096;
// Indexed by the same `diff` as difficulty_names, whose length sets the upper limit in Step. A
// further difficulty needs a further text here and in the array built in Create.
const char* const kDiffDesc[] = {"6-10 AUTOS, SOLL 70%, PUNKTE X1.0", "12-20 AUTOS, SOLL 80%, PUNKTE X1.2",
                                 "22-34 AUTOS, SOLL 90%, PUNKTE X1.35"};

QFRValue& Var(CInstance* self, const GameVar& var) { return Own(self, var); }

// The preview's palette: the first stage of the current cup.
void PreviewTheme(CInstance* self, CInstance* other)
{
    // The result is kept in `th`, which Draw hands to DimmedRoad. This has to run again after a
    // change of cup, or Draw goes on with the old one.
    const QFRValue st = Run(self, other, tws_Script_stage_get, 0);
    SetOwn(self, v_th, Run(self, other, tws_Script_theme_set, Member(st, v_theme), Member(st, v_water), Member(st, v_feature)));
}

// A fresh preview road: the current cup's first stage with ten cars and the camera car.
void PreviewRoad(CInstance* self, CInstance* other)
{
    Run(self, other, tws_Script_track_build, 0);
    Run(self, other, tws_Script_player_reset);
    Run(self, other, tws_Script_traffic_init, 10);
    // Set after player_reset, so that the reset cannot overwrite the speed.
    SetMember(Global(v_pl), v_speed, kPreviewSpeed);
}

// Label, value and hint of menu line `row`.
struct Line {
    // Draw shows the label small, the value large, and the hint only for the selected line, below
    // the start line.
    QFRValue label, value, hint;
};
Line LineOf(CInstance* self, CInstance* other, int row)
{
    const QFRValue cup = Var(self, v_cup), diff = Var(self, v_diff), pick = Var(self, v_pick);
    switch (row) {
    case kRowCup:
        return {L(self, other, "cup"), Run(self, other, tws_Script_cup_name, cup), Run(self, other, tws_Script_cup_desc, cup)};
    case kRowDiff:
        return {L(self, other, "traffic"), Index(Var(self, v_diff_names), diff), Index(Var(self, v_diff_desc), diff)};
    case kRowVeh:
        return {L(self, other, "veh_title"), Member(Global(v_veh), v_name), L(self, other, "hint_garage")};
    default:
        // Levels count from 0 and are shown from 1. The number goes through `string` first because
        // GML does not add a number to a string.
        return {L(self, other, "section"), Index(Global(v_stage_names), pick),
                L(self, other, "level_word") + Call(self, other, f_string, Run(self, other, tws_Script_stage_level_of, pick) + 1) +
                    Str(" - ") + Run(self, other, tws_Script_theme_label, Index(Global(v_stage_themes), pick))};
    }
}

// Sets the run's globals as a run starts, and enters the race.
void StartRun(CInstance* self, CInstance* other)
{
    Run(self, other, tws_Script_track_use_cup, Var(self, v_cup));
    SetGlobal(v_difficulty, Var(self, v_diff));
    SetGlobal(v_stage_pick, Var(self, v_pick));
    SetGlobal(v_select_row, 0);
    // Race mode starts at stage 0 whatever `pick` holds; in single-stage mode a pick of 6 gives
    // cur_stage 6 and the path [6]. The path is built from cur_stage, so this line has to come
    // first.
    SetGlobal(v_cur_stage, bool(Var(self, v_stage_mode)) ? Var(self, v_pick) : QFRValue(0));
    SetGlobal(v_path, Array(self, other, Global(v_cur_stage)));
    SetGlobal(v_stage_times, Array(self, other));
    SetGlobal(v_new_veh, -1);
    SetGlobal(v_run_score, 0);
    SetGlobal(v_run_time, 0);
    SetGlobal(v_crashes, 0);
    SetGlobal(v_run_dist, 0);
    SetGlobal(v_run_time_left, Run(self, other, tws_Script_stage_time_start));
    SetGlobal(v_ending, -1);
    SetGlobal(v_result_ok, false);
    Call(self, other, f_room_goto, Room(kRoomRace));
}

}  // namespace

void tws_Object_obj_select_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_select_Create_0", 1);
    Run(self, other, tws_Script_vehicle_guard);
    frame.line = 2;
    SetOwn(self, v_diff_names, Run(self, other, tws_Script_difficulty_names));
    SetOwn(self, v_diff_desc, Array(self, other, kDiffDesc[0], kDiffDesc[1], kDiffDesc[2]));
    SetOwn(self, v_diff, Global(v_difficulty));
    SetOwn(self, v_pick, Global(v_stage_pick));
    SetOwn(self, v_cup, Global(v_cup));
    SetOwn(self, v_stage_mode, QFRValue(Global(v_mode) == kModeSingle));
    SetOwn(self, v_ROW_CUP, kRowCup);
    SetOwn(self, v_ROW_DIFF, kRowDiff);
    SetOwn(self, v_ROW_VEH, kRowVeh);
    SetOwn(self, v_ROW_STAGE, kRowStage);
    SetOwn(self, v_rows, bool(Var(self, v_stage_mode)) ? 4 : 3);
    // clamp includes its upper bound, so the start line can be restored too. The bound matters
    // after a change of mode: a stored 4, the start line of single-stage mode, becomes 3, the
    // start line of race mode.
    SetOwn(self, v_sel, Call(self, other, f_clamp, Global(v_select_row), 0, Var(self, v_rows)));
    SetOwn(self, v_start_row, Var(self, v_rows));
    frame.line = 3;
    PreviewTheme(self, other);
    SetOwn(self, v_blink, 0);
    frame.line = 5;
    const QFRValue segs = Global(v_segs);
    // A road of 100 or more segments already in the globals is kept. The kind is tested first so
    // that array_length is asked only of an array.
    if (segs.kind != VALUE_ARRAY || Call(self, other, f_array_length, segs) < 100) PreviewRoad(self, other);
}

void tws_Object_obj_select_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_select_Step_0", 1);
    PreviewDrive(self, other, false);
    frame.line = 4;
    SetOwn(self, v_blink, Var(self, v_blink) + kDt);
    // Stored in each step, so that Create finds the line again when the player comes back from the
    // garage.
    SetGlobal(v_select_row, Var(self, v_sel));
    frame.line = 6;
    const QFRValue lines = Var(self, v_start_row) + 1;
    if (bool(Global(v_k_up))) {
        SetOwn(self, v_sel, (Var(self, v_sel) - 1 + lines) % lines);
        MenuSound(self, other, kSndMenuMove);
    }
    if (bool(Global(v_k_down))) {
        SetOwn(self, v_sel, (Var(self, v_sel) + 1) % lines);
        MenuSound(self, other, kSndMenuMove);
    }
    frame.line = 7;
    int dir = 0;
    if (bool(Global(v_k_left_pressed))) dir = -1;
    if (bool(Global(v_k_right_pressed))) dir = 1;
    frame.line = 8;
    // Read after up and down, so left, right and start act on the line just moved to.
    const QFRValue sel = Var(self, v_sel);
    if (dir != 0 && sel < Var(self, v_rows)) {
        if (sel == kRowCup) {
            const QFRValue cups = Run(self, other, tws_Script_cup_count);
            SetOwn(self, v_cup, (Var(self, v_cup) + dir + cups) % cups);
            // Has to precede PreviewRoad, which builds stage 0 of the cup in use. The pick goes
            // back to 0 as well, the stage the preview shows.
            Run(self, other, tws_Script_track_use_cup, Var(self, v_cup));
            SetOwn(self, v_pick, 0);
            PreviewRoad(self, other);
            PreviewTheme(self, other);
        } else if (sel == kRowDiff) {
            // Stops at the ends instead of wrapping like cup and stage: with three names, 2 + 1
            // stays 2.
            SetOwn(self, v_diff, Call(self, other, f_clamp, Var(self, v_diff) + dir, 0,
                                      Call(self, other, f_array_length, Var(self, v_diff_names)) - 1));
        } else if (sel == kRowStage && bool(Var(self, v_stage_mode))) {
            SetOwn(self, v_pick, (Var(self, v_pick) + dir + kStages) % kStages);
        }
        MenuSound(self, other, kSndMenuMove);
    }
    frame.line = 9;
    const bool start = bool(Global(v_k_start_pressed));
    // Returns at once, so a step that opens the garage does not look at the back key.
    if (start && sel == kRowVeh) {
        MenuSound(self, other, kSndMenuConfirm);
        Call(self, other, f_room_goto, Room(kRoomGarageScreen));
        return;
    }
    frame.line = 10;
    if (bool(Global(v_k_back_pressed))) {
        Call(self, other, f_audio_stop_all);
        Call(self, other, f_room_goto, Room(kRoomTitle));
    }
    if (start && sel == Var(self, v_start_row)) {
        MenuSound(self, other, kSndMenuConfirm);
        StartRun(self, other);
    }
}

void tws_Object_obj_select_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_select_Draw_0", 1);
    DimmedRoad(self, other, Var(self, v_th), 0.64);
    frame.line = 3;
    const bool stage_mode = bool(Var(self, v_stage_mode));
    Text(self, other, 160, 4, L(self, other, stage_mode ? "section" : "race"), 2, kColTitle, kAlignCentre);
    frame.line = 4;
    const QFRValue sel = Var(self, v_sel), rows = Var(self, v_rows);
    // The term runs through 0 to 2 while blink grows by 0.5, and the arrows show for the first 0.3
    // of that: at blink 0.35 it is 1.4 and they are hidden.
    const bool arrows_on = (Var(self, v_blink) * 4) % 2 < QFRValue(1.2);
    // Stays empty while the start line is selected, since the loop ends before that number.
    QFRValue hint = Str("");
    for (int i = 0; QFRValue(i) < rows; ++i) {
        const QFRValue y = QFRValue(kFirstLineY + kLinePitch * i);
        const Line line = LineOf(self, other, i);
        const bool selected = sel == i;
        if (selected) {
            Text(self, other, 4, y + 9, ">", 2, kColMarker);
            hint = line.hint;
        }
        Text(self, other, 20, y, line.label, 1, kColLabel);
        Text(self, other, 32, y + 9, line.value, 2, selected ? kColSelected : kColValue);
        // The vehicle is changed in the garage, not with left and right, so its line has no
        // arrows.
        if (selected && i != kRowVeh && arrows_on) {
            Text(self, other, 20, y + 13, "<", 1, kColArrow);
            // The value starts at x 32, so 38 leaves a gap of 6: a value 60 wide ends at 92 and
            // the arrow stands at 98.
            Text(self, other, Run(self, other, tws_Script_px_width, line.value, 2) + 38, y + 13, ">", 1, kColArrow);
        }
    }
    frame.line = 9;
    // 118 with three lines and 146 with four; the hint follows 30 lower.
    const QFRValue sy = rows * kLinePitch + kFirstLineY + 8;
    const bool on_start = sel == Var(self, v_start_row);
    const QFRValue start = L(self, other, "start");
    Text(self, other, 160, sy, start, 2, on_start ? kColSelected : kColValue, kAlignCentre);
    if (on_start) Text(self, other, QFRValue(160) - Run(self, other, tws_Script_px_width, start, 2) / QFRValue(2) - 14, sy, ">", 2, kColMarker);
    Text(self, other, 160, sy + 30, hint, 1, kColHint, kAlignCentre);
    frame.line = 12;
    Text(self, other, 258, 20, L(self, other, "route"), 1, kColLabel, kAlignCentre);
    if (stage_mode)
        Run(self, other, tws_Script_route_map_draw, 258, 32, Array(self, other, Var(self, v_pick)), Var(self, v_pick), 21, 10);
    else
        Run(self, other, tws_Script_route_map_draw, 258, 32, Array(self, other), -1, 21, 10);
    frame.line = 14;
    if (stage_mode)
        Text(self, other, 160, 204, L(self, other, "no_scores_stage"), 1, kColStageFooter, kAlignCentre);
    else
        Text(self, other, 160, 210, L(self, other, "race_5_stages"), 1, kColRaceFooter, kAlignCentre);
}
