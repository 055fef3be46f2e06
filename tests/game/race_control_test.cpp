// The race object in the booted game's race room, driven step by step with the keys
// held through the runner: the countdown and the start, the checkpoints by difficulty,
// the goal with its fork, time bonus and ending, the next stage's clock across the room
// restart, the reset key, the time-out, and Back after the finish. Checkpoint and bonus
// figures come from tests/data/game/race_traces.txt (make_race_traces.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_hooks.h"
#include "race_fixture.h"
#include "race_traces.h"
#include "settings_file.h"
#include "track/track.h"

namespace {

GameVar v_count_t{"count_t"}, v_last_beep{"last_beep"}, v_time_left{"time_left"}, v_cp_next{"cp_next"},
    v_next_stage{"next_stage"}, v_fork_side{"fork_side"}, v_time_bonus{"time_bonus"}, v_stage{"stage"},
    v_msg{"msg"}, v_msg_sub{"msg_sub"}, v_reset_cd{"reset_cd"}, v_stopped{"stopped"}, v_panel_t{"panel_t"},
    v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_score{"score"}, v_turbo_chg{"turbo_chg"}, v_cp_segs{"cp_segs"},
    v_goal_seg{"goal_seg"}, v_cup_done{"cup_done"}, v_new_veh{"new_veh"}, v_ending{"ending"},
    v_result_ok{"result_ok"}, v_stat_races{"stat_races"}, v_run_time_left{"run_time_left"}, v_path{"path"},
    v_cur_stage{"cur_stage"}, v_run_score{"run_score"}, v_paused{"paused"}, v_stage_avg{"stage_avg"},
    v_turbo{"turbo"}, v_eng{"eng"}, v_siren_on{"siren_on"}, v_pause_sel{"pause_sel"},
    v_k_start_pressed{"k_start_pressed"}, v_chase_over{"chase_over"};

const double kDt = 1.0 / 60;


std::string Text(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

// The voices audio_sound_gain is called for, while one lives.
class GainLog : public BuiltinHooks<GainLog> {
public:
    static constexpr std::array<const char*, 1> kNames = {"audio_sound_gain"};
    const std::vector<std::string>& Voices() const { return m_voices; }

private:
    friend class BuiltinHooks<GainLog>;
    bool Runs(size_t) const { return true; }
    void Record(size_t, int argc, RValue* args)
    {
        m_voices.push_back(argc > 0 ? DrawArgText(static_cast<const QFRValue&>(args[0])) : "");
    }
    std::vector<std::string> m_voices;
};

class RaceControl : public RaceFixture {
protected:
    // Puts the car just before the goal line, in its driving state, with the clock at
    // `left` when the goal is tested in the next step.
    static void ReachGoalNextStep(double x, double left)
    {
        SetMember(Player(), v_pos, Global(v_goal_seg) * 200.0 - 1);
        SetMember(Player(), v_speed, 12000);
        SetMember(Player(), v_x, x);
        SetOwn(Race(), v_time_left, left + kDt);
        SetOwn(Race(), v_cp_next, 5);
    }
    // Steps until the room is no longer the race room or a new race object stands in it.
    static void StepUntilRoomChange(CInstance* from, int limit = 1200)
    {
        for (int i = 0; i < limit && Current_Room == kRoomRace && Race() == from; ++i) Step();
    }
};

TEST_F(RaceControl, TheCountdownBeepsGoesAndLetsTheCarDrive)
{
    EnterRace(0, kModeCup, 1);
    Key(true, kGasKey);
    int goStep = 0, driveStep = 0, moveStep = 0;
    double countAtGo = 0;
    for (int step = 1; step <= 260; ++step) {
        Step();
        if (step == 1) {
            EXPECT_EQ(Num(Var(v_last_beep)), 3) << "the number 3 sounds at the first step";
            EXPECT_NEAR(Num(Var(v_count_t)), 3 - kDt, 1e-9);
        }
        if (goStep == 0 && Num(Var(v_last_beep)) <= 0) {
            goStep = step;
            countAtGo = Num(Var(v_count_t));
        }
        if (driveStep == 0 && Var(s_state) == 1) driveStep = step;
        if (moveStep == 0 && Num(Member(Player(), v_pos)) > 0) moveStep = step;
        if (driveStep == 0) { EXPECT_EQ(Num(Member(Player(), v_pos)), 0) << "the car stands during the countdown"; }
    }
    EXPECT_NEAR(goStep, 180, 1) << "go when the count reaches 0";
    EXPECT_LE(countAtGo, 1e-9);
    EXPECT_NEAR(driveStep, 228, 1) << "driving 0.8 s after the go";
    EXPECT_EQ(moveStep, driveStep + 1);
    EXPECT_NE(Text(Var(v_msg)), "") << "the stage's name shows";
    EXPECT_EQ(Text(Var(v_msg_sub)), Text(Script(tws_Script_L, "hud_stage")) + "1");
}

// Without audio no voice starts: the race's start asks no gain of the -1 it gets for the
// engine loop or the music (the audio layer raises an id that names nothing).
TEST_F(RaceControl, AVoiceThatDidNotStartIsGivenNoGain)
{
    GainLog gains;
    EnterRace(0, kModeCup, 1);
    ASSERT_EQ(Global(v_eng).val, -1) << "the game runs without audio: no voice starts";
    EXPECT_EQ(std::count(gains.Voices().begin(), gains.Voices().end(), "-1"), 0);
}

TEST_F(RaceControl, CheckpointsGiveTheDifficultysTimePointsAndCharge)
{
    for (const auto& row : Traces("checkpoint")) {
        const int difficulty = std::stoi(row.at("difficulty"));
        SCOPED_TRACE("difficulty " + row.at("difficulty"));
        EnterRace(0, kModeCup, difficulty);
        // An empty road: on full throttle straight ahead the traffic would be hit.
        Script(tws_Script_traffic_init, 0);
        Key(true, kGasKey);
        ASSERT_GT(StepsToDriving(), 0);
        // Driven there on full throttle: the clock of the start must reach the first one.
        double left = 0, score = 0, charge = 0;
        int steps = 0;
        while (Var(v_cp_next) == 0 && Var(s_state) == 1 && steps < 3000) {
            left = Num(Var(v_time_left));
            score = Num(Member(Player(), v_score));
            charge = Num(Member(Player(), v_turbo_chg));
            Step();
            ++steps;
        }
        ASSERT_EQ(Num(Var(v_cp_next)), 1) << "the first checkpoint was reached in time";
        const double speed = Num(Member(Player(), v_speed));
        const double mult = Num(Script(tws_Script_stage_score_mult));
        EXPECT_NEAR(Num(Var(v_time_left)) - left, std::stod(row.at("seconds")) - kDt, 1e-9);
        EXPECT_NEAR(Num(Member(Player(), v_score)) - score, std::stod(row.at("points")) + speed * kDt * 0.0009 * mult, 1e-6);
        EXPECT_NEAR(Num(Member(Player(), v_turbo_chg)) - charge, 0.1 + speed / 12000 * kDt / 20, 1e-9);
        EXPECT_EQ(Text(Var(v_msg_sub)), "+" + row.at("seconds") + Text(Script(tws_Script_L, "msg_cp_bonus")));
        Key(false, kGasKey);
    }
}

TEST_F(RaceControl, OneCheckpointAStepFiveAtMostAndNoChargeWhileTheTurboBurns)
{
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    SetMember(Player(), v_pos, Index(Global(v_cp_segs), 4) * 200.0 + 1);
    SetMember(Player(), v_turbo, 8);
    SetMember(Player(), v_turbo_chg, 0.25);
    for (int step = 1; step <= 7; ++step) {
        const double left = Num(Var(v_time_left));
        Step();
        EXPECT_EQ(Num(Var(v_cp_next)), std::min(step, 5));
        EXPECT_NEAR(Num(Var(v_time_left)) - left, (step <= 5 ? 14 : 0) - kDt, 1e-9) << step;
        EXPECT_EQ(Num(Member(Player(), v_turbo_chg)), 0.25) << "no charge while the turbo burns";
    }
    // Without a turbo the charge grows by a tenth and never beyond 1.
    GoToRoom(kRoomTitle);
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    SetMember(Player(), v_pos, Index(Global(v_cp_segs), 4) * 200.0 + 1);
    SetMember(Player(), v_turbo_chg, 0.85);
    Step();
    EXPECT_NEAR(Num(Member(Player(), v_turbo_chg)), 0.95, 1e-9);
    Step();
    EXPECT_EQ(Num(Member(Player(), v_turbo_chg)), 1);
}

TEST_F(RaceControl, AVeryShortStageCountsAsATenthOfASecond)
{
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    ReachGoalNextStep(0, 20);
    Step();
    const double pos = Num(Member(Player(), v_pos));
    EXPECT_EQ(Num(Var(v_stage_avg)), std::floor(pos / 0.1 / 12000 * 305));
}

TEST_F(RaceControl, TheGoalBooksTheTimeBonusAndTheLaneChoosesTheFork)
{
    struct Case {
        int stage;
        double x;
        int side;  // -1 either
    } cases[] = {{0, -0.5, 0}, {0, 0.5, 1}, {1, -1.0 / 3 - 0.001, 0}, {1, 1.0 / 3 + 0.001, 1}, {2, 0, -1}};
    const auto rows = Traces("bonus");
    ASSERT_FALSE(rows.empty());
    for (size_t k = 0; k < std::size(cases); ++k) {
        {
            const Case& c = cases[k];
            const auto& row = rows[k % rows.size()];
            SCOPED_TRACE("stage " + std::to_string(c.stage) + " x " + std::to_string(c.x) + " difficulty " + row.at("difficulty"));
            EnterRace(c.stage, kModeCup, std::stoi(row.at("difficulty")));
            ASSERT_GT(SkipCountdown(), 0);
            const double score = Num(Member(Player(), v_score));
            ReachGoalNextStep(c.x, std::stod(row.at("left")));
            Step();
            EXPECT_EQ(Num(Var(s_state)), 2);
            EXPECT_EQ(Num(Var(v_time_bonus)), std::stod(row.at("points")));
            const double driven = Num(Member(Player(), v_speed)) * kDt * 0.0009 * Num(Script(tws_Script_stage_score_mult));
            EXPECT_NEAR(Num(Member(Player(), v_score)) - score, std::stod(row.at("points")) + driven, 1e-6);
            if (c.side >= 0) { EXPECT_EQ(Num(Var(v_fork_side)), c.side); }
            EXPECT_EQ(Num(Var(v_next_stage)), Num(Script(tws_Script_stage_next, c.stage, Var(v_fork_side))));
            EXPECT_EQ(Text(Var(v_msg)), Text(Script(tws_Script_L, "res_stage_clear")));
        }
    }
}

TEST_F(RaceControl, TheNextStageStartsWithTheClockCarriedAndItsAllowance)
{
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    ReachGoalNextStep(0.5, 30);
    Step();
    ASSERT_EQ(Num(Var(v_next_stage)), 2);
    CInstance* first = Race();
    SetOwn(first, v_time_left, 23.4);
    const double score = Num(Member(Player(), v_score));
    StepUntilRoomChange(first);
    ASSERT_EQ(Current_Room, kRoomRace) << "the race room restarted";
    ASSERT_NE(Race(), nullptr);
    EXPECT_EQ(Num(Var(v_stage)), 2);
    EXPECT_EQ(Num(Global(v_cur_stage)), 2);
    EXPECT_NEAR(Num(Global(v_run_time_left)), 39.4, 1e-9) << "23.4 s left and 14 + 2 s of allowance";
    EXPECT_NEAR(Num(Var(v_time_left)), 39.4, 1e-9);
    EXPECT_EQ(Num(Index(Global(v_path), 0)), 0);
    EXPECT_EQ(Num(Index(Global(v_path), 1)), 2);
    EXPECT_EQ(Num(Global(v_run_score)), score);
    EXPECT_EQ(Num(Member(Player(), v_score)), score) << "the score carries into the next stage";
    EXPECT_EQ(Num(Var(s_state)), 0) << "the next stage counts down again";
}

TEST_F(RaceControl, TheGoalPanelTakesTheStartKeyOnlyAfterItsFirstMoments)
{
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    ReachGoalNextStep(0.5, 20);
    Step();
    int steps = 0;
    while (!bool(Var(v_stopped)) && steps < 14 * 60 + 5) {
        Step();
        ++steps;
    }
    EXPECT_LT(steps, 3 * 60) << "the car stands after its roll-out";
    EXPECT_NEAR(Num(Var(v_panel_t)), 5, 1e-9) << "no panel time passes in the step the car comes to rest";
    CInstance* race = Race();
    for (int i = 0; i < 17; ++i) {
        Tap(kEnterKey);
        Step();
        ASSERT_EQ(Race(), race) << "the start key waits while the panel has 4.4 s or more, press " << i;
    }
    while (Race() == race && Num(Var(v_panel_t)) >= 4.4 - 1e-5) Step();
    Tap(kEnterKey);
    Step();
    EXPECT_NE(Race(), race) << "then it hands the stage on";
}

TEST_F(RaceControl, AGoalOfTheCupEndsTheRunAndOpensItsVehicle)
{
    struct Case {
        int stage, ending;
    } cases[] = {{10, 0}, {12, 2}, {14, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        Script(tws_Script_track_use_cup, 0);
        EnterRace(c.stage, kModeCup, 1);
        SetIndex(Global(v_cup_done), 0, false);
        const double races = Num(Global(v_stat_races));
        ASSERT_GT(SkipCountdown(), 0);
        ReachGoalNextStep(0, 20);
        Step();
        EXPECT_EQ(Num(Var(v_next_stage)), -1);
        EXPECT_EQ(Text(Var(v_msg)), Text(Script(tws_Script_L, "res_goal")) + std::string(1, char('A' + c.ending)));
        StepUntilRoomChange(Race());
        EXPECT_EQ(Current_Room, kRoomResult);
        EXPECT_EQ(Num(Global(v_ending)), c.ending);
        EXPECT_TRUE(bool(Global(v_result_ok)));
        EXPECT_EQ(Num(Global(v_stat_races)), races + 1);
        EXPECT_TRUE(bool(Index(Global(v_cup_done), 0)));
        EXPECT_EQ(Num(Global(v_new_veh)), 4) << "the first cup opens the time machine";
        // The settings file, as Python's configparser reads it, holds the same.
        const std::string file = SaveArea() + "/pelmont.ini";
        EXPECT_EQ(SettingsValue(file, "done", "c0"), "1.000000");
        EXPECT_EQ(std::stod(SettingsValue(file, "stats", "races")), races + 1);
    }
    // A cup completed again opens nothing new.
    EnterRace(12, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    ReachGoalNextStep(0, 20);
    Step();
    StepUntilRoomChange(Race());
    EXPECT_EQ(Num(Global(v_new_veh)), -1);
}

TEST_F(RaceControl, ASingleStageEndsAfterItsGoalWithoutCupResults)
{
    EnterRace(3, kModeSingle, 1);
    SetIndex(Global(v_cup_done), Global(s_cup), false);
    const double races = Num(Global(v_stat_races));
    ASSERT_GT(SkipCountdown(), 0);
    ReachGoalNextStep(-0.5, 20);
    Step();
    EXPECT_EQ(Text(Var(v_msg)), Text(Script(tws_Script_L, "res_clear")));
    StepUntilRoomChange(Race());
    EXPECT_EQ(Current_Room, kRoomResult);
    EXPECT_EQ(Num(Global(v_ending)), -1);
    EXPECT_TRUE(bool(Global(v_result_ok)));
    EXPECT_EQ(Num(Global(v_stat_races)), races);
    EXPECT_FALSE(bool(Index(Global(v_cup_done), Global(s_cup))));
    EXPECT_EQ(Num(Global(v_new_veh)), -1);
}

TEST_F(RaceControl, TheResetKeyCostsTenSecondsOnceInItsCoolDown)
{
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    SetOwn(Race(), v_time_left, 30);
    SetMember(Player(), v_x, 1.8);
    Tap(kResetKey);
    EXPECT_NEAR(Num(Var(v_time_left)), 20 - kDt, 1e-9);
    EXPECT_EQ(Num(Member(Player(), v_x)), 0);
    EXPECT_NEAR(Num(Var(v_reset_cd)), 1.5, 1e-9);
    Step();
    Tap(kResetKey);
    EXPECT_NEAR(Num(Var(v_time_left)), 20 - 3 * kDt, 1e-9) << "a second reset inside 1.5 s is ignored";
    // With less than 10 s left the clock goes to 0 and the time-out follows at once.
    for (int i = 0; i < 100; ++i) Step();
    SetOwn(Race(), v_time_left, 4);
    Tap(kResetKey);
    EXPECT_EQ(Num(Var(v_time_left)), 0);
    EXPECT_EQ(Num(Var(s_state)), 3);
}

TEST_F(RaceControl, TheTimeOutCoastsToTheResultsWithoutAResult)
{
    EnterRace(0, kModeCup, 1);
    Key(true, kGasKey);
    ASSERT_GT(SkipCountdown(), 0);
    for (int i = 0; i < 120; ++i) Step();
    SetOwn(Race(), v_time_left, kDt / 2);
    Step();
    ASSERT_EQ(Num(Var(s_state)), 3);
    EXPECT_EQ(Text(Var(v_msg)), Text(Script(tws_Script_L, "msg_timeup")));
    const double pos = Num(Member(Player(), v_pos));
    int steps = 1;
    CInstance* race = Race();
    while (Current_Room == kRoomRace && Race() == race && steps < 400) {
        const double before = Num(Member(Player(), v_speed));
        Step();
        ++steps;
        if (Current_Room == kRoomRace) { EXPECT_LE(Num(Member(Player(), v_speed)), before) << "the gas does nothing now"; }
    }
    EXPECT_EQ(Current_Room, kRoomResult);
    EXPECT_NEAR(steps, 3.6 * 60 + 1, 1);
    EXPECT_FALSE(bool(Global(v_result_ok)));
    EXPECT_EQ(Num(Global(v_ending)), -1);
    EXPECT_GT(Num(Global(v_run_score)), 0);
    EXPECT_GT(pos, 0);
}

// Back in the finish outro leaves for the title screen and abandons the run without
// results, whatever the stage: no ending, no result and no completion are booked.
TEST_F(RaceControl, BackAfterTheFinishAbandonsTheRun)
{
    struct Case {
        int stage, mode;
        const char* what;
    } cases[] = {
        {12, kModeCup, "a goal of the cup"},
        {3, kModeSingle, "a single stage"},
        {0, kModeCup, "a stage with one to follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script(tws_Script_track_use_cup, 0);
        EnterRace(c.stage, c.mode, 1);
        SetIndex(Global(v_cup_done), 0, false);
        SetGlobal(v_result_ok, false);
        SetGlobal(v_ending, -1);
        ASSERT_GT(SkipCountdown(), 0);
        ReachGoalNextStep(0, 20);
        Step();
        ASSERT_EQ(Num(Var(s_state)), 2);
        Tap(kEscapeKey);
        for (int i = 0; i < 3 && Current_Room == kRoomRace; ++i) Step();
        EXPECT_EQ(Current_Room, kRoomTitle);
        EXPECT_FALSE(bool(Global(v_result_ok)));
        EXPECT_EQ(Num(Global(v_ending)), -1);
        EXPECT_FALSE(bool(Index(Global(v_cup_done), 0)));
    }
}

// Back in the step in which the start key hands the stage on still leaves for the title
// screen: the back key's leaving comes last in the step.
TEST_F(RaceControl, BackWithTheStartKeyOnTheGoalPanelLeavesForTheTitle)
{
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    ReachGoalNextStep(0.5, 20);
    Step();
    for (int i = 0; i < 14 * 60 + 5 && !bool(Var(v_stopped)); ++i) Step();
    ASSERT_TRUE(bool(Var(v_stopped)));
    CInstance* race = Race();
    while (Race() == race && Num(Var(v_panel_t)) >= 4.4 - 1e-5) Step();
    ASSERT_EQ(Race(), race);
    Key(true, kEnterKey);
    Key(true, kEscapeKey);
    Step();
    Key(false, kEnterKey);
    Key(false, kEscapeKey);
    for (int i = 0; i < 3 && Current_Room == kRoomRace && Race() == race; ++i) Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
}

TEST_F(RaceControl, BackPausesARaceButLeavesALanRace)
{
    EnterRace(0, kModeCup, 1);
    Step();
    Tap(kEscapeKey);
    EXPECT_TRUE(bool(Global(v_paused)));
    const double count = Num(Var(v_count_t));
    Step();
    EXPECT_EQ(Num(Var(v_count_t)), count) << "the countdown stands while paused";
    Tap(kEscapeKey);
    EXPECT_FALSE(bool(Global(v_paused)));
    GoToRoom(kRoomTitle);

    EnterRace(0, kModeLan, 1);
    Step();
    Tap(kEscapeKey);
    for (int i = 0; i < 3 && Current_Room == kRoomRace; ++i) Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
}

// A siren left on when the race is left goes off with its sound: the next race and the
// title's attract drive would otherwise show the light bar and have the traffic give
// way to a siren that nobody hears.
TEST_F(RaceControl, LeavingARaceSwitchesTheSirenOff)
{
    enum Way { kBackInOutro, kBackInLan, kGiveUp, kChaseEnd };
    struct Case {
        Way way;
        int mode, room;
        const char* what;
    } cases[] = {
        {kBackInOutro, kModeCup, kRoomTitle, "back in the finish outro"},
        {kBackInLan, kModeLan, kRoomTitle, "back in a LAN race"},
        {kGiveUp, kModeCup, kRoomTitle, "giving up on the pause menu"},
        {kChaseEnd, kModeChase, kRoomResult, "the end of a chase"},
    };
    Script(tws_Script_vehicle_set, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterRace(0, c.mode, 1);
        ASSERT_GT(SkipCountdown(), 0);
        SetGlobal(v_siren_on, true);
        if (c.way == kBackInOutro) {
            ReachGoalNextStep(0, 20);
            Step();
            ASSERT_EQ(Num(Var(s_state)), 2);
            Tap(kEscapeKey);
        } else if (c.way == kBackInLan) {
            Tap(kEscapeKey);
        } else if (c.way == kGiveUp) {
            Tap(kEscapeKey);
            ASSERT_TRUE(bool(Global(v_paused)));
            SetGlobal(v_pause_sel, 7);
            SetGlobal(v_k_start_pressed, true);
            Script(tws_Script_race_pause_step);
        } else {
            SetGlobal(v_chase_over, 0);
            Script(tws_Script_chase_finish, 1);
        }
        for (int i = 0; i < 3 && Current_Room == kRoomRace; ++i) Step();
        EXPECT_EQ(Current_Room, c.room);
        EXPECT_FALSE(bool(Global(v_siren_on)));
        SetGlobal(v_siren_on, false);
    }
    SetGlobal(v_chase_over, 0);
}

}  // namespace

namespace {

GameFunc f_surface_save{"surface_save"}, f_surface_get_pixel{"surface_getpixel"};
BuiltinVar b_application_surface{"application_surface"};

// The turbo flash is a white veil over the frozen picture: at turbo 10 its alpha is
// (10 - 9.65) x 1.1 = 0.385, so each channel moves that far toward 255.
TEST_F(RaceControl, TheTurboFlashVeilsThePicture)
{
    EnterRace(0, kModeCup, 1);
    ASSERT_GT(SkipCountdown(), 0);
    Tap(kEscapeKey);
    ASSERT_TRUE(bool(Global(v_paused)));
    Step();
    const QFRValue surface = BuiltinValue(Self(), b_application_surface);
    // Points clear of the pause menu, which is drawn over the veil.
    const int points[][2] = {{10, 10}, {160, 200}, {20, 180}, {4, 120}};
    int before[4];
    for (int i = 0; i < 4; ++i) before[i] = int(Call(Self(), Self(), f_surface_get_pixel, surface, points[i][0], points[i][1]).val);
    // For a look at the race: TW_KEEP_FRAMES names a folder that gets the frame.
    if (const char* keep = std::getenv("TW_KEEP_FRAMES")) {
        Call(Self(), Self(), f_surface_save, surface, Str("race_frame.png"));
        std::filesystem::copy_file(SaveArea() + "/race_frame.png", std::string(keep) + "/race_frame.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    SetMember(Player(), v_turbo, 10);
    Step();
    for (int i = 0; i < 4; ++i) {
        const int after = int(Call(Self(), Self(), f_surface_get_pixel, surface, points[i][0], points[i][1]).val);
        for (int shift : {0, 8, 16}) {
            const int c = (before[i] >> shift) & 0xFF;
            // The pause menu's black veil (alpha 0.62) lies over picture and flash alike, so
            // the flash's white reaches the screen at 38%.
            EXPECT_NEAR((after >> shift) & 0xFF, c + (255 * 0.38 - c) * 0.385, 1.51) << "point " << i << " channel " << shift / 8;
        }
    }
    SetMember(Player(), v_turbo, 0);
    Tap(kEscapeKey);
}

}  // namespace
