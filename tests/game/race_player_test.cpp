// The player car's driving model, crash and outro, called as the race calls them, on a
// straight flat road and on the cup's real stages: top speeds, the full-throttle trace
// of each vehicle, spins, the roll-out after the finish (figures from
// tests/data/game/race_traces.txt, make_race_traces.py), the sprite frame and anchor,
// and invariants over a long run of random input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "game_fixture.h"
#include "race/race.h"
#include "race_traces.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

// Runs the player scripts one call at a time, without the race loop around them. A test usually
// lays a road, makes a car with NewCar, sets the global key flags with Hold and advances the model
// in steps of kDt, then reads the fields of the player record in the global pl. The flags stay as
// set until they are written again, so one Hold covers the steps that follow it. Fields such as
// speed, gear and x are written straight into the record to start a case from a known state, which
// has to come after NewCar because its reset clears them.
GameVar v_pl{"pl"}, v_veh{"veh"}, v_segs{"segs"}, v_theme{"theme"}, v_crashes{"crashes"}, v_stat_dist{"stat_dist"},
    v_k_left{"k_left"}, v_k_right{"k_right"}, v_k_gas{"k_gas"}, v_k_brake{"k_brake"}, v_k_drift{"k_drift"},
    v_k_horn_pressed{"k_horn_pressed"}, v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_gear{"gear"},
    v_steer{"steer"}, v_spin{"spin"}, v_spin_len{"spin_len"}, v_spin_dir{"spin_dir"}, v_safe{"safe"},
    v_gest{"gest"}, v_warp{"warp"}, v_turbo{"turbo"}, v_turbo_chg{"turbo_chg"}, v_bump{"bump"},
    v_offroad{"offroad"}, v_score{"score"}, v_theme_field{"theme"}, v_water{"water"}, v_feature{"feature"},
    v_sprites{"sprites"}, v_frm{"frm"}, v_spr{"spr"}, v_y{"y"}, v_scale{"scale"}, v_img{"img"};

GameVar v_siren_on{"siren_on"};
GameFunc f_array_length{"array_length"};

// The trace figures given in steps count steps of this length, so 600 steps are 10 s of driving.
const double kDt = 1.0 / 60;


// Takes the number out of the value without looking at its kind, so it is meant for fields known
// to hold a number. Flags such as offroad and siren_on are read through bool instead.
double Num(const QFRValue& value) { return double(value.val); }

// Puts the road, the theme and the player record back after each test, since all three are globals
// of the one running game and the tests replace them.
class PlayerCar : public CupStateFixture {
protected:
    void SetUp() override
    {
        CupStateFixture::SetUp();
        // Kept in globals of the test's own: a value held here is no root of the collector's.
        SetGlobal(v_saved_segs, Global(v_segs));
        SetGlobal(v_saved_theme, Global(v_theme));
        SetGlobal(v_saved_pl, Global(v_pl));
        // Set only when nothing has written them yet. The crash count therefore need not start at
        // 0, and the tests compare it with a value read just before the call.
        if (IsUndefined(Global(v_stat_dist))) SetGlobal(v_stat_dist, 0);
        if (IsUndefined(Global(v_crashes))) SetGlobal(v_crashes, 0);
        Hold(false, false, false, false, false);
    }
    void TearDown() override
    {
        SetGlobal(v_segs, Global(v_saved_segs));
        SetGlobal(v_theme, Global(v_saved_theme));
        SetGlobal(v_pl, Global(v_saved_pl));
        // The selection is not saved but put back to vehicle 0, so a later test does not start
        // with the vehicle that the last NewCar chose.
        Script(tws_Script_vehicle_set, 0);
        CupStateFixture::TearDown();
    }

    // A straight, level road of n segments, no scenery, and a theme without water.
    static void FlatRoad(int n = 3000)
    {
        // Segments are appended one by one, so the old road must go first or the new one would
        // follow on from it.
        Script(tws_Script_road_reset);
        for (int i = 0; i < n; ++i) Script(tws_Script_road_add_segment, 0, 0);
        Script(tws_Script_theme_set, "coast", 0, Undefined());
    }
    // The reset brings speed, gear, x and the timers to 0, spin and protection included. Cases
    // that share one test call this again so that the crash of one case cannot shield the next.
    static void NewCar(int vehicle)
    {
        Script(tws_Script_vehicle_set, vehicle);
        Script(tws_Script_player_reset);
    }
    // Writes all six flags on every call. Leaving out the last argument releases the horn, so a
    // loop that wants the horn must set it after Hold.
    static void Hold(bool left, bool right, bool gas, bool brake, bool turbo, bool horn = false)
    {
        SetGlobal(v_k_left, left);
        SetGlobal(v_k_right, right);
        SetGlobal(v_k_gas, gas);
        SetGlobal(v_k_brake, brake);
        SetGlobal(v_k_drift, turbo);
        SetGlobal(v_k_horn_pressed, horn);
    }
    // Fetches the global on every call instead of keeping the record in the test, so it also finds
    // the right one after a reset.
    static QFRValue P() { return Global(v_pl); }
    static double Field(const GameVar& field) { return Num(Member(P(), field)); }
    static void Drive(int steps, bool controls = true)
    {
        for (int i = 0; i < steps; ++i) Script(tws_Script_player_update, kDt, controls);
    }

    static inline GameVar v_saved_segs{"race_test_segs"}, v_saved_theme{"race_test_theme"}, v_saved_pl{"race_test_pl"};
};

TEST_F(PlayerCar, AFreshRecordStandsStill)
{
    Script(tws_Script_player_reset);
    const GameVar* zero[] = {&v_pos, &v_x, &v_speed, &v_gear, &v_steer, &v_spin, &v_safe, &v_gest, &v_warp,
                             &v_turbo, &v_turbo_chg, &v_bump, &v_score};
    for (const GameVar* f : zero) EXPECT_EQ(Field(*f), 0) << f->name();
    EXPECT_EQ(Field(v_spin_len), 1);
    EXPECT_EQ(Field(v_spin_dir), 1);
    EXPECT_FALSE(bool(Member(P(), v_offroad)));
}

// Each row of the trace file names its vehicle only by top factor, and the factor's text is the
// key: "1" would not be found as "1.0", and at() throws on an unknown one. Vehicle 1 has the same
// factor as vehicle 0 and so has no entry.
TEST_F(PlayerCar, TopSpeedsByGearTurboAndVehicle)
{
    // The vehicles by top factor, to pick each row's vehicle.
    const std::map<std::string, int> byTop = {{"1", 0}, {"0.95", 2}, {"0.94", 3}, {"1.1", 4}, {"1.09", 5}};
    for (const auto& row : Traces("top")) {
        SCOPED_TRACE(row.at("gear") + " " + row.at("turbo") + " " + row.at("top"));
        NewCar(byTop.at(row.at("top")));
        SetMember(P(), v_gear, std::stoi(row.at("gear")));
        // Any time left on the turbo counts as running; the 5 s are just a value above 0.
        SetMember(P(), v_turbo, std::stoi(row.at("turbo")) ? 5 : 0);
        EXPECT_EQ(Num(Script(tws_Script_player_max_speed)), std::stod(row.at("speed")));
    }
}

TEST_F(PlayerCar, FullThrottleShiftsUpAndHoldsTheTopSpeed)
{
    FlatRoad();
    for (const auto& row : Traces("gas")) {
        const int vehicle = std::stoi(row.at("vehicle"));
        SCOPED_TRACE("vehicle " + row.at("vehicle"));
        NewCar(vehicle);
        Hold(false, false, true, false, false);
        int upshift = 0, atTop = 0;
        for (int step = 1; step <= 600; ++step) {
            // The gear is read before the update so that a change is credited to the step that
            // made it. Steps count from 1, which leaves 0 free to mean that it never happened.
            const double gear = Field(v_gear);
            Script(tws_Script_player_update, kDt, true);
            if (upshift == 0 && gear == 0 && Field(v_gear) == 1) upshift = step;
            // The maximum is asked for again in each step because it depends on the gear, and the
            // test for gear 1 keeps the top of the lower gear from counting. The comparison is
            // exact: the car has to land on the maximum, not merely approach it.
            if (atTop == 0 && Field(v_gear) == 1 && Field(v_speed) == Num(Script(tws_Script_player_max_speed))) atTop = step;
        }
        EXPECT_EQ(upshift, std::stoi(row.at("upshift"))) << "0: the motorcycle never passes its upshift point without a turbo";
        EXPECT_EQ(atTop, std::stoi(row.at("at_top")));
        EXPECT_EQ(Field(v_speed), std::stod(row.at("speed10")));
        EXPECT_EQ(Field(v_x), 0);
        EXPECT_GT(Field(v_turbo_chg), 0) << "the charge fills while driving";
    }
}

// The turbo key is down throughout, yet the first 10 s end at the plain top, so the charge has not
// filled by then and the test fills it by hand. The turbo then lasts 10 s, or 600 steps. After 300
// steps the car is at the raised top, and after 400 more the turbo has been over for about 100
// steps. Vehicle 0 needs only 14 of them to lose 2400, at 180 a step.
TEST_F(PlayerCar, TurboLiftsTheTopAndFallsBackWhenItEnds)
{
    FlatRoad();
    struct Case {
        int vehicle;
        double top, turboTop;
    } cases[] = {{0, 12000, 14400}, {4, 12000 * 1.1, 12000 * 1.2 * 1.1}};
    for (const Case& c : cases) {
        NewCar(c.vehicle);
        Hold(false, false, true, false, true);
        Drive(600);
        EXPECT_EQ(Field(v_speed), c.top);
        SetMember(P(), v_turbo_chg, 1);
        Drive(1);
        // Exactly 10 and not 10 less one step: the time is set after the countdown of that step.
        EXPECT_NEAR(Field(v_turbo), 10, 1e-9) << "fired in the step the charge is full";
        EXPECT_EQ(Field(v_turbo_chg), 0);
        Drive(300);
        EXPECT_NEAR(Field(v_speed), c.turboTop, 1e-6);
        Drive(400);
        EXPECT_EQ(Field(v_turbo), 0);
        EXPECT_NEAR(Field(v_speed), c.top, 1e-6) << "back to the plain top at 10800 per second";
    }
}

TEST_F(PlayerCar, CoastingBrakingAndSteeringFollowTheInputs)
{
    FlatRoad();
    NewCar(0);
    Hold(false, false, true, false, false);
    Drive(600);
    // One step each, so the figures per second are multiplied by kDt: coasting takes 33.3 off the
    // speed and braking 125. The second case shows that the brake wins over the gas, the third
    // that gas without the controls is only coasting, and the fourth that left and right together
    // cancel out.
    struct Case {
        bool left, right, gas, brake;
        bool controls;
        double perSecond;  // speed change over 1 s from 12000
        double side;       // sideways direction
    } cases[] = {
        {false, false, false, false, true, -2000, 0}, {false, false, true, true, true, -7500, 0},
        {false, false, true, false, false, -2000, 0}, {true, true, true, false, true, 0, 0},
        {true, false, true, false, true, 0, -1},      {false, true, true, false, true, 0, 1},
    };
    for (const Case& c : cases) {
        // The previous case has changed speed and place, so each one starts again from 12000 in
        // the middle of the road.
        SetMember(P(), v_speed, 12000);
        SetMember(P(), v_gear, 1);
        SetMember(P(), v_x, 0);
        Hold(c.left, c.right, c.gas, c.brake, false);
        Script(tws_Script_player_update, kDt, c.controls);
        EXPECT_NEAR(Field(v_speed) - 12000, c.perSecond * kDt, 1e-9);
        EXPECT_NEAR(Field(v_x), c.side * 2.9 * kDt * (12000 / 12000.0), 1e-9);
    }
    // Standing still nothing moves sideways and the turbo does not charge.
    SetMember(P(), v_speed, 0);
    SetMember(P(), v_x, 0);
    SetMember(P(), v_turbo_chg, 0.5);
    Hold(true, false, false, false, false);
    Drive(10);
    EXPECT_EQ(Field(v_x), 0);
    EXPECT_EQ(Field(v_turbo_chg), 0.5);
}

TEST_F(PlayerCar, TheHornKeyDoesWhatTheVehicleDoes)
{
    FlatRoad();
    // The expected timers are the full 1.5 s and 1.2 s because a press sets them after that step's
    // countdown.
    struct Case {
        int vehicle;
        bool siren;        // the siren flips
        double gest, warp; // the effect timers right after a press
    } cases[] = {{0, false, 0, 0}, {2, true, 0, 0}, {3, false, 1.5, 0}, {4, false, 0, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        NewCar(c.vehicle);
        // The siren is a global and not a field of the player record, so it is switched off here
        // by hand.
        SetGlobal(v_siren_on, false);
        Hold(false, false, false, false, false, true);
        Drive(1);
        EXPECT_EQ(bool(Global(v_siren_on)), c.siren);
        EXPECT_EQ(Field(v_gest), c.gest);
        EXPECT_EQ(Field(v_warp), c.warp);
        // A second press half a second later: the siren goes off, a running effect goes on.
        Hold(false, false, false, false, false, false);
        // 29 steps released and one pressed make 30, or 0.5 s. The gesture then stands at 1.0 s
        // and the warp at 0.7 s, so the second press has not started them again from the full
        // time.
        Drive(29);
        Hold(false, false, false, false, false, true);
        Drive(1);
        EXPECT_FALSE(bool(Global(v_siren_on)));
        EXPECT_NEAR(Field(v_gest), c.gest > 0 ? c.gest - 30 * kDt : 0, 1e-9);
        EXPECT_NEAR(Field(v_warp), c.warp > 0 ? c.warp - 30 * kDt : 0, 1e-9);
        // Without the controls the horn key does nothing.
        Script(tws_Script_player_update, kDt, false);
        EXPECT_FALSE(bool(Global(v_siren_on)));
        Hold(false, false, false, false, false, false);
    }
    SetGlobal(v_siren_on, false);
}

TEST_F(PlayerCar, CurvesPushTheCarOutwardInProportionToSpeed)
{
    struct Case {
        double curve, speed;
    } cases[] = {{2, 12000}, {-3, 6000}, {4, 0}};
    for (const Case& c : cases) {
        Script(tws_Script_road_reset);
        for (int i = 0; i < 50; ++i) Script(tws_Script_road_add_segment, c.curve, 0);
        Script(tws_Script_theme_set, "coast", 0, Undefined());
        NewCar(0);
        SetMember(P(), v_gear, 1);
        SetMember(P(), v_speed, c.speed);
        Hold(false, false, false, false, false);
        Script(tws_Script_player_update, kDt, false);
        // A curve of 2 at 12000 moves the car by -0.00867 in one step, and a curve of -3 at 6000
        // by +0.0065. The same step also coasts and loses 33.3 of speed, so the tight tolerance
        // holds only if the push uses the speed from before that loss.
        EXPECT_NEAR(Field(v_x), -kDt * 2 * (c.speed / 12000) * c.curve * 0.13, 1e-12) << c.curve;
    }
}

TEST_F(PlayerCar, OffTheRoadTheCarSlowsAndTheWaterIsAWall)
{
    FlatRoad();
    NewCar(0);
    SetMember(P(), v_gear, 1);
    SetMember(P(), v_speed, 12000);
    SetMember(P(), v_x, 1.5);
    Hold(false, false, true, false, false);
    Drive(240);
    EXPECT_TRUE(bool(Member(P(), v_offroad)));
    // With the gas held for 4 s the car does not stop off the road but settles at 12000 / 3.4.
    EXPECT_NEAR(Field(v_speed), 3529.4117647058824, 1e-6);
    // Water on the right: the wall stands at its edge less 0.1, and costs 1 % a step.
    Script(tws_Script_theme_set, "coast", 1, Undefined());
    SetMember(P(), v_speed, 3000);
    Hold(false, true, true, false, false);
    Drive(120);
    EXPECT_NEAR(Field(v_x), 1.45, 1e-9);
    EXPECT_EQ(Field(v_bump), 2.6);
    // Side -1 puts the wall at -1.45, the mirror of the right-hand one, while side 2 has it closer
    // in at -1.02. The car starts each pass from the middle so that it meets the wall from the
    // road.
    for (int side : {-1, 2}) {
        Script(tws_Script_theme_set, "coast", side, Undefined());
        SetMember(P(), v_x, 0);
        Hold(true, false, true, false, false);
        Drive(200);
        EXPECT_NEAR(Field(v_x), side == 2 ? -1.02 : -1.45, 1e-9) << side;
    }
    Script(tws_Script_theme_set, "coast", 0, Undefined());
    Hold(true, false, true, false, false);
    Drive(400);
    EXPECT_EQ(Field(v_x), -2.4) << "without water the edge of the world is at 2.4";
}

TEST_F(PlayerCar, CrashesSpinForTheVehiclesTimeAndProtectAfterwards)
{
    FlatRoad();
    for (const auto& row : Traces("spin")) {
        const int vehicle = std::stoi(row.at("vehicle"));
        SCOPED_TRACE("vehicle " + row.at("vehicle"));
        NewCar(vehicle);
        // Speed, place, turbo and charge all start away from 0, so the checks below show which of
        // them a crash clears. The charge is the one it keeps, and x goes back to the middle only
        // once the spin has ended.
        SetMember(P(), v_speed, 9000);
        SetMember(P(), v_x, 0.8);
        SetMember(P(), v_turbo, 4);
        SetMember(P(), v_turbo_chg, 0.3);
        const double crashes = Num(Global(v_crashes));
        Script(tws_Script_player_crash, -1);
        EXPECT_NEAR(Field(v_spin), std::stod(row.at("seconds")), 1e-12);
        EXPECT_EQ(Field(v_spin_dir), -1);
        EXPECT_EQ(Field(v_speed), 0);
        EXPECT_EQ(Field(v_turbo), 0);
        EXPECT_EQ(Field(v_turbo_chg), 0.3);
        EXPECT_EQ(Num(Global(v_crashes)), crashes + 1);
        Script(tws_Script_player_crash, 1);
        EXPECT_EQ(Num(Global(v_crashes)), crashes + 1) << "no crash while spinning";
        // The gas is held during the spin to show that it cannot move the car: the position has to
        // stay the same in every step.
        Hold(false, false, true, false, false);
        const double pos = Field(v_pos);
        int steps = 0;
        // The spin is over once it is not above 0 by more than the runtime's epsilon.
        while (Field(v_spin) > 1e-5 && steps < 1000) {
            Drive(1);
            ++steps;
            EXPECT_EQ(Field(v_pos), pos);
        }
        EXPECT_EQ(steps, std::stoi(row.at("steps")));
        EXPECT_EQ(Field(v_x), 0);
        // The full 1.4 s, so the protection starts in the step that ends the spin and has not
        // begun to run down.
        EXPECT_EQ(Field(v_safe), 1.4);
        Script(tws_Script_player_crash, 1);
        EXPECT_EQ(Num(Global(v_crashes)), crashes + 1) << "no crash while protected";
        Drive(1);
        EXPECT_GT(Field(v_speed), 0) << "drives again from the next step";
    }
}

TEST_F(PlayerCar, SceneryIsHitOnlyFarOutAndFastEnough)
{
    FlatRoad();
    NewCar(0);
    const QFRValue seg = Script(tws_Script_road_find_segment, 0);
    Script(tws_Script_road_add_sprite, 0, AssetRef(kAssetSprite, 33), 0, 1.5, 1, -1, 0);
    Script(tws_Script_road_add_sprite, 0, AssetRef(kAssetSprite, 33), 0, 1.6, 1, -1, 0);
    // Without this count the cases that expect no crash would also pass on an empty segment.
    ASSERT_EQ(Num(Call(Self(), Self(), f_array_length, Member(seg, v_sprites))), 2);
    // A car to the left of the scenery spins with -1, otherwise with 1. At 1.5 it is level with
    // the first sprite and left of the second, and the expected 1 is the first one's answer. Two
    // sprites side by side still add only one crash.
    struct Case {
        double x, speed;
        bool crash;
        double dir;
    } cases[] = {{1.24, 9000, false, 0}, {1.3, 1700, false, 0}, {1.3, 9000, true, -1},
                 {1.5, 9000, true, 1},   {1.95, 9000, false, 0}, {1.81, 9000, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        NewCar(0);
        SetMember(P(), v_x, c.x);
        SetMember(P(), v_speed, c.speed);
        const double crashes = Num(Global(v_crashes));
        Script(tws_Script_player_check_scenery, seg);
        EXPECT_EQ(Num(Global(v_crashes)), crashes + (c.crash ? 1 : 0));
        if (c.crash) { EXPECT_EQ(Field(v_spin_dir), c.dir); }
    }
    NewCar(0);
    SetMember(P(), v_spin, 1);
    Script(tws_Script_player_recover);
    EXPECT_EQ(Field(v_spin), 0);
    EXPECT_EQ(Field(v_safe), 1.4);
    EXPECT_EQ(Field(v_x), 0);
}

TEST_F(PlayerCar, TheOutroRollsToAStopOnTheRightShoulder)
{
    FlatRoad();
    for (const auto& row : Traces("outro")) {
        SCOPED_TRACE(row.at("speed"));
        NewCar(0);
        SetMember(P(), v_speed, std::stod(row.at("speed")));
        SetMember(P(), v_x, -0.6);
        SetMember(P(), v_turbo, 3);
        SetMember(P(), v_turbo_chg, 0.7);
        int steps = 0;
        while (Field(v_speed) > 0 && steps < 2000) {
            Script(tws_Script_player_outro, kDt);
            ++steps;
            EXPECT_EQ(Field(v_turbo_chg), 0);
        }
        EXPECT_EQ(steps, std::stoi(row.at("steps")));
        if (row.at("speed") == "12000") {
            EXPECT_LT(steps, 3 * 60) << "under 3 s from the reference speed";
        }
        // The sideways move does not depend on speed: a car that stopped before reaching the
        // shoulder still gets there in these steps, and its steering returns to the middle.
        for (int i = 0; i < 200; ++i) Script(tws_Script_player_outro, kDt);
        EXPECT_NEAR(Field(v_x), 1.45, 1e-9) << "crosses to the shoulder even when stopped";
        EXPECT_NEAR(Field(v_steer), 0, 1e-9);
        EXPECT_EQ(Field(v_bump), 0);
    }
}

TEST_F(PlayerCar, TheSpriteFollowsTheSteeringAndTheAnchorTheRoad)
{
    FlatRoad();
    NewCar(0);
    // The poses follow round(steer * 3) + 3, limited to 0 to 6, with halves going to the even
    // number: 0.5 gives 1.5, then 2, pose 5, while 1/6 gives 0.5, then 0, pose 3. Each pose has
    // two frames, and the first of the pair is expected here.
    struct Case {
        double steer;
        int pose;
    } cases[] = {{0.5, 5}, {1.0 / 6, 3}, {-1, 0}, {1, 6}, {0, 3}, {-2, 0}};
    for (const Case& c : cases) {
        SetMember(P(), v_steer, c.steer);
        SetMember(P(), v_speed, 100);
        const QFRValue pick = Script(tws_Script_player_sprite);
        EXPECT_EQ(Num(Member(pick, v_frm)), c.pose * 2) << c.steer;
        EXPECT_EQ(Member(pick, v_spr), Member(Global(v_veh), v_img));
    }
    SetMember(P(), v_bump, 1.5);
    const QFRValue anchor = Script(tws_Script_player_anchor);
    // The projected road height comes to 187.183. Its distance from 187 counts by 0.8 and the bump
    // is added in full, which gives about 188.647. The scale below is about 0.755.
    EXPECT_NEAR(Num(Member(anchor, v_y)), 187 + (112 + 0.00047948550352987435 * 1400 * 112 - 187) * 0.8 + 1.5, 1e-9);
    EXPECT_NEAR(Num(Member(anchor, v_scale)), 0.00047948550352987435 * 2400 * 0.82 * 0.8, 1e-12);
}

// Random input on the cup's real stages: the car never leaves its limits, never goes
// backwards, and never crashes while protected.
TEST_F(PlayerCar, RandomDrivingKeepsTheInvariants)
{
    // The fixed seed makes a failing step come back in the same build. The standard leaves the
    // distributions' algorithm and the order in which call arguments are evaluated open, so
    // another compiler may drive a different course.
    std::mt19937 random(20261213);
    std::bernoulli_distribution coin(0.5), rare(0.02);
    constexpr int kSteps = 100000, kStages = 15;
    int step = 0;
    for (int stage = 0; stage < kStages; ++stage) {
        const QFRValue st = Script(tws_Script_track_build, stage);
        Script(tws_Script_theme_set, Member(st, v_theme_field), Member(st, v_water), Member(st, v_feature));
        NewCar(stage % 6);
        for (int k = 0; k < kSteps / kStages; ++k, ++step) {
            // New keys every 20 steps, a third of a second, so that the car has time to react. The
            // gas is down in about 99 of 100 draws, which keeps it moving. The horn is drawn
            // afresh in every step, after Hold, which would clear it.
            if (k % 20 == 0) Hold(coin(random), coin(random), !rare(random) || coin(random), rare(random), coin(random));
            SetGlobal(v_k_horn_pressed, rare(random));
            const double pos = Field(v_pos), safe = Field(v_safe), spin = Field(v_spin);
            const double crashes = Num(Global(v_crashes));
            Script(tws_Script_player_update, kDt, true);
            ASSERT_LE(std::fabs(Field(v_x)), 2.4) << "step " << step;
            ASSERT_GE(Field(v_speed), 0) << "step " << step;
            ASSERT_GE(Field(v_pos), pos) << "step " << step;
            // Uses the timers from before the step. Protection with no more than one step left may
            // run out during the update, and a crash in that same step is allowed.
            if (safe > kDt + 1e-9 || spin > 1e-5) { ASSERT_EQ(Num(Global(v_crashes)), crashes) << "step " << step; }
        }
    }
    EXPECT_GT(Num(Global(v_crashes)), 0) << "the run met some scenery";
}

}  // namespace
