// obj_profile: the profile screen of room 12. The driver name (confirming it opens the
// name entry in its driver-name mode), the grid of goals found per cup, seven lifetime
// statistics and the back row. It only reads what it shows.
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "screens/front_end.h"
#include "track/track.h"

using namespace front_end;

namespace {

// Runs a two-row menu above a page of figures that is worked out anew on each draw. Create sets
// the row numbers and the cursor sel, which Step and Draw read, so it has to run first. Step moves
// the cursor, then acts on start and back and leaves through room_goto. Draw takes the profile
// straight from the globals and lays it out downwards: the number of cups decides where the
// statistics begin, while the back row keeps a fixed place.
GameFunc f_room_goto{"room_goto"}, f_string{"string"}, f_floor{"floor"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_rectangle{"draw_rectangle"};

GameVar v_ROW_NAME{"ROW_NAME"}, v_ROW_BACK{"ROW_BACK"}, v_row_count{"row_count"}, v_sel{"sel"},
    v_input_lock{"input_lock"}, v_name_mode{"name_mode"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"}, v_profile_name{"profile_name"}, v_goals_seen{"goals_seen"},
    v_goal_letters{"goal_letters"}, v_stat_races{"stat_races"}, v_stat_wins{"stat_wins"},
    v_stat_duels{"stat_duels"}, v_stat_dist{"stat_dist"}, v_stat_crashes{"stat_crashes"},
    v_stat_full_t{"stat_full_t"}, v_stat_risky{"stat_risky"};

// Colours are packed as draw_set_colour takes them, with blue in the high byte and red in the low
// one: kCountAll is 0x96FF78, so blue 150, green 255, red 120.
constexpr int kNameColour = 16768140, kSection = 16768120, kCountAll = 9895800, kCountSome = 15783880,
              kCupName = 12821910, kCellFillFound = 13795930, kCellFill = 4336680, kCellLineFound = 5952255,
              kCellLine = 6835782, kLetterFound = 10547455, kLetter = 9533038, kStatLabel = 12821910,
              kStatValue = 16777215;
constexpr int kCellW = 22, kCellH = 11, kCellGap = 4, kGridRight = 306, kGoalsY = 54;

QFRValue& Var(CInstance* self, const GameVar& var) { return Own(self, var); }
QFRValue AsText(CInstance* self, CInstance* other, const QFRValue& value) { return Call(self, other, f_string, value); }

}  // namespace

void tws_Object_obj_profile_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_profile_Create_0", 1);
    SetOwn(self, v_ROW_NAME, 0);
    SetOwn(self, v_ROW_BACK, 1);
    SetOwn(self, v_row_count, 2);
    SetOwn(self, v_sel, 0);
    // input_lock is global and outlives a room change, so a lock left on elsewhere would still
    // hold here if it were not cleared.
    SetGlobal(v_input_lock, QFRValue(false));
}

void tws_Object_obj_profile_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_profile_Step_0", 1);
    // The cursor moves before start is looked at, so a confirm in the same step acts on the newly
    // chosen row.
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Var(self, v_sel), Var(self, v_row_count)));
    frame.line = 2;
    if (bool(Global(v_k_start_pressed))) {
        MenuSound(self, other, kSndMenuConfirm);
        if (Var(self, v_sel) == Var(self, v_ROW_NAME)) {
            // The name entry room is shared with obj_result, which sets name_mode to 0; the mode
            // must be set on each way in, or the last one used would still apply.
            SetGlobal(v_name_mode, QFRValue(1));
            Call(self, other, f_room_goto, Room(kRoomNameEntry));
        } else {
            Call(self, other, f_room_goto, Room(kRoomOptions));
        }
    }
    frame.line = 3;
    if (bool(Global(v_k_back_pressed))) Call(self, other, f_room_goto, Room(kRoomOptions));
}

void tws_Object_obj_profile_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_profile_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, L(self, other, "opt_profile"));
    const QFRValue name = Global(v_profile_name);
    Run(self, other, tws_Script_menu_row, Var(self, v_ROW_NAME), L(self, other, "driver_name"),
        name == Str("") ? L(self, other, "no_name") : name, Var(self, v_sel), false, kNameColour);
    frame.line = 2;
    Text(self, other, 14, kGoalsY, L(self, other, "goals_found"), 1, kSection);
    const int cups = int(Run(self, other, tws_Script_cup_count));
    // The count needs its own pass over goals_seen because the sum is drawn before the cells.
    // goals_seen must hold a row for each cup and kGoalsPerCup flags in each row.
    int found = 0;
    for (int c = 0; c < cups; ++c)
        for (int g = 0; g < kGoalsPerCup; ++g)
            if (bool(Index(Index(Global(v_goals_seen), QFRValue(c)), QFRValue(g)))) ++found;
    const int total = cups * kGoalsPerCup;
    Text(self, other, kGridRight, kGoalsY, AsText(self, other, QFRValue(found)) + Str("/") + AsText(self, other, QFRValue(total)),
         1, found >= total ? kCountAll : kCountSome, kAlignRight);
    frame.line = 3;
    // The grid is placed from its right edge, with one gap fewer than cells. Five goals would take
    // 5 * 22 + 4 * 4 = 126 pixels, so x0 would be 180 and the last cell would run from 284 to 306.
    const int x0 = kGridRight - (kGoalsPerCup * kCellW + (kGoalsPerCup - 1) * kCellGap);
    for (int c = 0; c < cups; ++c) {
        const int top = kGoalsY + kCellH + 14 * c;
        Text(self, other, 14, top + 2, Run(self, other, tws_Script_cup_name, c), 1, kCupName);
        for (int g = 0; g < kGoalsPerCup; ++g) {
            const int x = x0 + (kCellW + kCellGap) * g;
            const bool seen = bool(Index(Index(Global(v_goals_seen), QFRValue(c)), QFRValue(g)));
            Call(self, other, f_draw_set_alpha, seen ? 0.42 : 0.16);
            Call(self, other, f_draw_set_colour, seen ? kCellFillFound : kCellFill);
            Call(self, other, f_draw_rectangle, x, top, x + kCellW, top + kCellH, false);
            // Alpha stays in force until it is set again, so it goes back to 1 here; otherwise the
            // outline would be as faint as the fill.
            Call(self, other, f_draw_set_alpha, 1);
            Call(self, other, f_draw_set_colour, seen ? kCellLineFound : kCellLine);
            Call(self, other, f_draw_rectangle, x, top, x + kCellW, top + kCellH, true);
            Text(self, other, x + kCellW / 2, top + 2, Index(Global(v_goal_letters), QFRValue(g)), 1,
                 seen ? kLetterFound : kLetter, kAlignCentre);
        }
    }
    frame.line = 4;
    // The 14 is the row step used for the cells above, and the two must change together. Four cups
    // give 54 + 11 + 56 + 6 = 127, which puts the last line of statistics at 171, above the back
    // row at 192; each further cup moves it 14 down.
    const int hs = kGoalsY + kCellH + 14 * cups + 6;
    Text(self, other, 14, hs, L(self, other, "stats_title"), 1, kSection);
    const QFRValue km = Call(self, other, f_floor, Run(self, other, tws_Script_units_to_km, Global(v_stat_dist)));
    const struct {
        const char* label;
        QFRValue value;
    } rows[] = {
        {"stats_races", AsText(self, other, Global(v_stat_races))},
        {"stats_wins", AsText(self, other, Global(v_stat_wins)) + Str("/") + AsText(self, other, Global(v_stat_duels))},
        {"stats_km", AsText(self, other, km) + Str(" KM")},
        {"stats_crashes", AsText(self, other, Global(v_stat_crashes))},
        {"stats_full", Run(self, other, tws_Script_fmt_time_plain, Global(v_stat_full_t))},
        {"stats_awards", AsText(self, other, Run(self, other, tws_Script_award_done_count)) + Str("/") + Str("8")},
        {"stats_risky", AsText(self, other, Global(v_stat_risky))},
    };
    // The 7 must match the number of entries in rows. Entries 0 to 3 fill the left column and 4 to
    // 6 the right one: entry 5 lands at x 170 in the second line. An eighth would still fit, a
    // ninth would start a third column at x 326.
    for (int i = 0; i < 7; ++i) {
        const int x = 14 + 156 * (i / 4);
        const int y = hs + 11 + 11 * (i % 4);
        Text(self, other, x, y, L(self, other, rows[i].label), 1, kStatLabel);
        Text(self, other, x + 142, y, rows[i].value, 1, kStatValue, kAlignRight);
    }
    frame.line = 5;
    Run(self, other, tws_Script_menu_row_at, 192, L(self, other, "back"), Str(""),
        QFRValue(Var(self, v_sel) == Var(self, v_ROW_BACK)));
    Run(self, other, tws_Script_menu_hint, L(self, other, "stats_hint"));
}
