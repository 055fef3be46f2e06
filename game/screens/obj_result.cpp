// obj_result: the result screen of room 4, closing every run. Create books the goal
// reached, ranks a finished cup run in the cup's local list (or sends it online when it
// takes no place there) and switches the music; Draw shows the outcome, the route
// through the fork pyramid and the run's figures; Step leads on, after a short pause,
// to the name entry (a ranked run) or back to the title.
#include "persist/persist.h"
#include "race/race_services.h"
#include "rewards/rewards.h"
#include "screens/front_end.h"
#include "track/track.h"

using namespace front_end;

namespace {

// Settles a finished run once and then shows it until the player leaves. Create works out
// race_mode and rank and keeps them on the instance, and both the drawing and the way out depend
// on them. Step adds up time in blink, which gates the input and also drives the flashing lines in
// Draw. The outcome itself stays in globals such as mode, ending and new_veh, and Step puts some
// of these back to their resting values just before it changes the room.
GameFunc f_max{"max"}, f_room_goto{"room_goto"}, f_audio_stop_all{"audio_stop_all"}, f_string{"string"},
    f_string_copy{"string_copy"}, f_string_pos{"string_pos"}, f_string_delete{"string_delete"};

GameVar v_mode{"mode"}, v_result_ok{"result_ok"}, v_ending{"ending"}, v_run_score{"run_score"}, v_run_time{"run_time"},
    v_run_dist{"run_dist"}, v_crashes{"crashes"}, v_path{"path"}, v_cur_stage{"cur_stage"}, v_cup{"cup"},
    v_vehicle{"vehicle"}, v_profile_name{"profile_name"}, v_new_veh{"new_veh"}, v_chase_over{"chase_over"},
    v_chase_rams{"chase_rams"}, v_net_result{"net_result"}, v_net_name{"net_name"}, v_stage_names{"stage_names"},
    v_stage_themes{"stage_themes"}, v_goal_letters{"goal_letters"}, v_name_mode{"name_mode"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"}, v_name{"name"},
    // the screen's variables
    v_blink{"blink"}, v_race_mode{"race_mode"}, v_rank{"rank"}, v_endings{"endings"};

// Seconds on this screen before start or back count. Draw uses the same limit, so the prompt does
// not appear while a press would still be ignored.
constexpr double kInputGate = 0.7;
constexpr int kGoodTop = 0x4E1826, kGoodBottom = 0x7854C4, kBadTop = 0x1C1430, kBadBottom = 0x180E12;
constexpr int kColHead = 0x78E2FF, kColWhite = 0xFFFFFF, kColSub = 0xF0D6C8, kColGoalText = 0xFFE6DC,
              kColGameOver = 0x646EFF, kColTimeout = 0xD2C8DC, kColRoute = 0xFFDC8C, kColUnlock = 0x96FF78,
              kColWon = 0x96FF78, kColLost = 0x788CFF, kColDetail = 0xDCC3B4, kColPrompt = 0xE6C8B4,
              kColNotRanked = 0x8CA0BE;
constexpr int kGoalLineChars = 29;         // a goal text breaks at the first blank after this

QFRValue& Var(CInstance* self, const GameVar& var) { return Own(self, var); }
QFRValue AsText(CInstance* self, CInstance* other, const QFRValue& value) { return Call(self, other, f_string, value); }

void Centred(CInstance* self, CInstance* other, int y, const QFRValue& text, double scale, int colour)
{
    Text(self, other, 160, y, text, scale, colour, kAlignCentre);
}

// "LEVEL 3" / "STAGE 3": the word and the stage's level counted from 1.
QFRValue LevelText(CInstance* self, CInstance* other, const char* word, const QFRValue& stage)
{
    return L(self, other, word) + AsText(self, other, Run(self, other, tws_Script_stage_level_of, stage) + 1);
}

// The outcome of a LAN duel or a chase: YOU WIN / YOU LOSE.
void Outcome(CInstance* self, CInstance* other, bool won)
{
    Centred(self, other, 138, L(self, other, won ? "lan_won" : "lan_lost"), 2, won ? kColWon : kColLost);
}

}  // namespace

void tws_Object_obj_result_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_result_Create_0", 1);
    SetOwn(self, v_blink, 0);
    // Keeps the answer from the moment of entry. Step sets global.mode back to cup when a chase or
    // LAN run is left, and race_mode must not follow that change.
    SetOwn(self, v_race_mode, QFRValue(Global(v_mode) == kModeCup));
    const bool finished_cup_run = bool(Global(v_result_ok)) && bool(Var(self, v_race_mode));
    frame.line = 2;
    if (finished_cup_run) Run(self, other, tws_Script_goal_mark, Global(v_ending));
    frame.line = 3;
    // The rank counts from 0, and -1 means no place in the list. score_rank is asked only for a
    // finished cup run without a cheat; everything else gets -1, and Step therefore never takes it
    // to the name entry.
    SetOwn(self, v_rank, finished_cup_run && !bool(Run(self, other, tws_Script_cheat_any))
                             ? Run(self, other, tws_Script_score_rank, Global(v_run_score))
                             : QFRValue(-1));
    frame.line = 4;
    // A run with rank 0 or higher skips this block, since Step leads it to the name entry. A run
    // handled here gets no such screen, so its name has to come from the profile or from the
    // noname_entry text.
    if (finished_cup_run && Var(self, v_rank) < 0) {
        QFRValue name = Global(v_profile_name);
        if (name == Str("")) name = L(self, other, "noname_entry");
        Run(self, other, tws_Script_dev_log, Str("obj_result: Lauf ohne lokalen Platz, melde als ") + name);
        Run(self, other, tws_Script_online_submit, Global(v_cup), name, Global(v_run_score), Global(v_ending),
            Global(v_vehicle));
    }
    frame.line = 5;
    // The goal texts, indexed by global.ending; the keys run D, E, C, B, A, not in letter order.
    SetOwn(self, v_endings, Array(self, other, L(self, other, "goal_d"), L(self, other, "goal_e"), L(self, other, "goal_c"),
                                  L(self, other, "goal_b"), L(self, other, "goal_a")));
    frame.line = 6;
    // The choice depends on result_ok alone: a cleared section or a won-through chase gets the
    // kSndNewRecord music as well, whether or not a place in the list was reached.
    if (bool(Global(v_result_ok))) Run(self, other, tws_Script_music_switch, Snd(kSndNewRecord), false);
    else Run(self, other, tws_Script_music_switch, Snd(kSndMenu), true);
}

void tws_Object_obj_result_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_result_Step_0", 1);
    SetOwn(self, v_blink, Var(self, v_blink) + kDt);
    frame.line = 2;
    // Presses during the pause are dropped, not remembered, because the flags are read afresh in
    // each step. blink is never set back, so once the gate is open it stays open.
    if (!(Var(self, v_blink) > kInputGate)) return;
    if (!bool(Global(v_k_start_pressed)) && !bool(Global(v_k_back_pressed))) return;
    // -1 stands for no newly unlocked vehicle, as 0 is a valid index. It is cleared only on
    // leaving, so Draw can show the unlock for as long as the screen is up and the next result
    // does not repeat it.
    SetGlobal(v_new_veh, -1);
    const QFRValue mode = Global(v_mode);
    if (mode == kModeChase) {
        SetGlobal(v_mode, kModeCup);
        Call(self, other, f_audio_stop_all);
        Call(self, other, f_room_goto, Room(kRoomTitle));
    } else if (mode == kModeLan) {
        // The connection is closed before the mode returns to cup; after that nothing in the mode
        // would show that a LAN session had been running.
        Run(self, other, tws_Script_net_close);
        SetGlobal(v_mode, kModeCup);
        Call(self, other, f_audio_stop_all);
        Call(self, other, f_room_goto, Room(kRoomTitle));
    } else if (Var(self, v_rank) >= 0) {
        // name_mode 0 is the counterpart of the 1 that obj_profile sets for the same room. This is
        // the one way out that does not stop the sound, so the music started in Create can play on
        // into the name entry.
        SetGlobal(v_name_mode, 0);
        Call(self, other, f_room_goto, Room(kRoomNameEntry));
    } else {
        Call(self, other, f_audio_stop_all);
        Call(self, other, f_room_goto, Room(kRoomTitle));
    }
}

void tws_Object_obj_result_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_result_Draw_0", 1);
    const bool ok = bool(Global(v_result_ok)), race_mode = bool(Var(self, v_race_mode));
    Bands(self, other, ok ? kGoodTop : kBadTop, ok ? kGoodBottom : kBadBottom);
    frame.line = 2;
    const QFRValue cur = Global(v_cur_stage);
    // Three headings share this area: a cleared section, a goal reached in a cup run, and a run
    // that ended early. Modes other than cup take the first one when they succeed.
    if (ok && !race_mode) {
        Centred(self, other, 10, L(self, other, "res_clear"), 4, kColHead);
        Centred(self, other, 46, Index(Global(v_stage_names), cur), 2, kColWhite);
        Centred(self, other, 68,
                LevelText(self, other, "level_word", cur) + Str(" - ") +
                    Run(self, other, tws_Script_theme_label, Index(Global(v_stage_themes), cur)),
                1, kColSub);
    } else if (ok) {
        const QFRValue ending = Global(v_ending);
        // The same ending picks the letter here, the stage name and the goal text below, so
        // goal_letters, the stages of the last level and endings must all keep one order.
        Centred(self, other, 8, L(self, other, "res_goal") + Index(Global(v_goal_letters), ending), 4, kColHead);
        // Levels count from 0, so 4 is the fifth. The ending is the offset within it: if that
        // level starts at stage 10, ending 2 names stage 12.
        Centred(self, other, 44,
                Index(Global(v_stage_names), Run(self, other, tws_Script_stage_level_start, 4) + ending), 2, kColWhite);
        const QFRValue text = Index(Var(self, v_endings), ending);
        // Looks for a blank in characters 30 to 49. With one at character 34, p is 5, the first
        // line takes characters 1 to 34 and the second begins at 35. If there is none, string_pos
        // gives 0 and the text is cut after 29 characters, even inside a word.
        const QFRValue p = Call(self, other, f_string_pos, " ", Call(self, other, f_string_copy, text, kGoalLineChars + 1, 20));
        Centred(self, other, 64, Call(self, other, f_string_copy, text, 1, p + kGoalLineChars), 1, kColGoalText);
        Centred(self, other, 74, Call(self, other, f_string_delete, text, 1, p + kGoalLineChars), 1, kColGoalText);
    } else {
        Centred(self, other, 12, L(self, other, "res_gameover"), 4, kColGameOver);
        Centred(self, other, 50, L(self, other, "res_timeout"), 1, kColTimeout);
        Centred(self, other, 64,
                LevelText(self, other, "stage_word", cur) + Str(" - ") + Index(Global(v_stage_names), cur), 1,
                kColWhite);
    }
    frame.line = 3;
    Centred(self, other, 88, L(self, other, race_mode ? "your_route" : "section"), 1, kColRoute);
    Run(self, other, tws_Script_route_map_draw, 160, 100, Global(v_path), cur, 36, 15);
    frame.line = 4;
    if (Global(v_new_veh) >= 0)
        Centred(self, other, 160,
                L(self, other, "veh_unlocked") + Str(": ") +
                    Member(Run(self, other, tws_Script_vehicle_get, Global(v_new_veh)), v_name),
                1, kColUnlock);
    frame.line = 5;
    const QFRValue mode = Global(v_mode);
    if (mode == kModeChase) {
        // A runner who reaches the last goal has escaped: race control ends that run with
        // the chase still open (no duel booked), and it is a win, as the chase menu
        // promises the runner, not the loss an open chase would show.
        const bool escaped = Global(v_chase_over) == 0 && bool(Global(v_result_ok)) &&
                             bool(Run(self, other, tws_Script_chase_player_is_runner));
        Outcome(self, other, Global(v_chase_over) == 1 || escaped);
        const QFRValue rams = Global(v_chase_rams);
        // The wording follows the number of rams alone, whereas the win or loss above follows
        // chase_over and the player's role. The 3 in the test and the 3 in the text belong
        // together.
        Centred(self, other, 158,
                L(self, other, rams >= 3 ? "chase_stopped" : "chase_escaped") + Str("   ") +
                    L(self, other, "chase_hits") + AsText(self, other, rams) + Str("/") + Str("3"),
                1, kColDetail);
    }
    frame.line = 6;
    if (mode == kModeLan) {
        Outcome(self, other, Global(v_net_result) == 1);
        if (Global(v_net_name) != Str(""))
            Centred(self, other, 158, L(self, other, "lan_versus") + Str(" ") + Global(v_net_name), 1, kColDetail);
    }
    frame.line = 7;
    Centred(self, other, 174,
            L(self, other, "hud_score") + Str("  ") + Run(self, other, tws_Script_num_pad, Global(v_run_score), 7), 2,
            kColWhite);
    frame.line = 8;
    const QFRValue time = Global(v_run_time);
    // The time is raised to at least 0.1 so that a run with no time on the clock does not divide
    // by zero.
    const QFRValue avg =
        Run(self, other, tws_Script_speed_kmh, Global(v_run_dist) / Call(self, other, f_max, 0.1, time));
    Centred(self, other, 194,
            L(self, other, "hud_time") + Str(" ") + Run(self, other, tws_Script_fmt_time, time) + Str("   ") +
                L(self, other, "hud_avg") + AsText(self, other, avg) + Str("   ") + L(self, other, "res_crashes") +
                Str(" ") + AsText(self, other, Global(v_crashes)),
            1, kColSub);
    frame.line = 9;
    const QFRValue blink = Var(self, v_blink), rank = Var(self, v_rank);
    // The rank line repeats every 2/3 second and is on for 0.4 of it. In its gaps the prompt may
    // take the same place, with a cycle of one second and 0.6 on: at blink 1.1 the first test
    // gives 1.3 and fails, the second gives 0.2 and the prompt shows. At 1.9 both are off.
    if (rank >= 0 && (blink * 3) % 2 < QFRValue(1.2))
        Centred(self, other, 208, L(self, other, "res_score_rank") + AsText(self, other, rank + 1) + Str("!"), 1, kColHead);
    else if (blink > kInputGate && (blink * 2) % 2 < QFRValue(1.2))
        Centred(self, other, 208, L(self, other, rank >= 0 ? "enter_name" : "enter_title"), 1, kColPrompt);
    frame.line = 10;
    if (!race_mode) Centred(self, other, 216, L(self, other, "res_not_ranked"), 1, kColNotRanked);
}
