// The chase bot: its aim speed as runner and as patrol car, lane tests and lane changes
// around traffic it can see, contacts with traffic, its sprite pose, the ram test and the
// end rules, each on a bot record and hand-placed traffic; then whole chases in the race
// room, stepped as the runner steps them, from either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "race/race.h"
#include "race/traffic.h"
#include "road/road.h"
#include "screens_fixture.h"
#include "settings_file.h"

namespace {

GameVar v_pl{"pl"}, v_rival{"rival"}, v_cars{"cars"}, v_goal_seg{"goal_seg"}, v_mode{"mode"},
    v_chase_side{"chase_side"}, v_chase_stage{"chase_stage"}, v_chase_rams{"chase_rams"},
    v_chase_cd{"chase_cd"}, v_chase_over{"chase_over"}, v_active{"active"}, v_pos{"pos"}, v_x{"x"}, v_speed{"speed"},
    v_spd{"spd"}, v_lane{"lane"}, v_lane_t{"lane_t"}, v_stun{"stun"}, v_hold{"hold"}, v_frm{"frm"}, v_veh{"veh"},
    v_spr{"spr"}, v_img{"img"}, v_size{"size"}, v_fade{"fade"}, v_hit_cd{"hit_cd"}, v_z{"z"}, v_len{"len"},
    v_off{"off"}, v_half_w{"half_w"}, v_run_dist{"run_dist"}, v_stat_duels{"stat_duels"}, v_stat_wins{"stat_wins"},
    v_result_ok{"result_ok"}, v_state{"state"}, v_count_t{"count_t"}, v_stage_times{"stage_times"},
    v_time_left{"time_left"}, v_ending{"ending"}, v_run_time{"run_time"}, v_cp_next{"cp_next"},
    // What a test replaces, kept in globals so that the collector sees it.
    v_kept_pl{"chase_bot_test_pl"}, v_kept_cars{"chase_bot_test_cars"}, v_kept_goal{"chase_bot_test_goal"};
GameFunc f_array_length{"array_length"}, f_room_goto{"room_goto"}, f_is_method{"is_method"}, f_method_call{"method_call"};
BuiltinVar b_current_time{"current_time"};

constexpr double kStep = 1.0 / 60;

class ChaseBot : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        SetGlobal(v_kept_pl, Global(v_pl));
        SetGlobal(v_kept_cars, Global(v_cars));
        SetGlobal(v_kept_goal, Global(v_goal_seg));
        m_mode = Num(Global(v_mode));
        m_side = Num(Global(v_chase_side));
        m_stage = Num(Global(v_chase_stage));
    }
    void TearDown() override
    {
        SetGlobal(v_pl, Global(v_kept_pl));
        SetGlobal(v_cars, Global(v_kept_cars));
        SetGlobal(v_goal_seg, Global(v_kept_goal));
        SetGlobal(v_mode, m_mode);
        SetGlobal(v_chase_side, m_side);
        SetGlobal(v_chase_stage, m_stage);
        SetGlobal(v_chase_over, 0);
        SetGlobal(v_chase_rams, 0);
        SetGlobal(v_chase_cd, 0);
        SetMember(Global(v_rival), v_active, false);   // no rival left on the road of later races
        ScreenFixture::TearDown();
    }

    // A chase in its driving state with the player on the given side: a fresh player car
    // at 0, the bot on the other side's vehicle at bot_pos in lane 1 with no lane decision
    // due, no traffic, the goal far away.
    static QFRValue Arrange(int side, double bot_pos)
    {
        SetGlobal(v_mode, kModeChase);
        SetGlobal(v_chase_side, side);
        SetGlobal(v_chase_over, 0);
        SetGlobal(v_chase_rams, 0);
        SetGlobal(v_chase_cd, 0);
        Script(tws_Script_player_reset);
        SetGlobal(v_cars, Array(Self(), Self()));
        SetGlobal(v_goal_seg, 100000);
        const QFRValue r = Global(v_rival);
        const QFRValue veh = Script(tws_Script_chase_vehicle_for, side == 1 ? 0 : 1);
        SetMember(r, v_veh, veh);
        SetMember(r, v_spr, Member(Script(tws_Script_vehicle_get, veh), v_img));
        SetMember(r, v_active, true);
        SetMember(r, v_pos, bot_pos);
        SetMember(r, v_x, 0);
        SetMember(r, v_spd, 0);
        SetMember(r, v_lane, 1);
        SetMember(r, v_lane_t, 100);
        SetMember(r, v_stun, 0);
        SetMember(r, v_hold, 0);
        return r;
    }
    // A traffic car fully shown at road position z and lateral offset off.
    static QFRValue AddCar(double z, double off)
    {
        const QFRValue car = NewEmptyStruct(Self(), Self());
        SetMember(car, v_active, true);
        SetMember(car, v_fade, 1);
        SetMember(car, v_hit_cd, 0);
        SetMember(car, v_z, z);
        SetMember(car, v_len, 400);
        SetMember(car, v_off, off);
        SetMember(car, v_half_w, 0.1);
        Call(Self(), Self(), s_array_push, Global(v_cars), car);
        return car;
    }
    // The bot's half-width in traffic tests, by the player car's rule.
    static double BotHalfWidth(const QFRValue& r)
    {
        const QFRValue veh = Script(tws_Script_vehicle_get, Member(r, v_veh));
        return Num(Script(tws_Script_vehicle_half_width, Member(r, v_spr), Member(veh, v_size) * 0.82));
    }
    static double Field(const QFRValue& r, const GameVar& var) { return Num(Member(r, var)); }

    static inline GameFunc s_array_push{"array_push"};
    double m_mode = 0, m_side = 0, m_stage = 0;
};

// ---------------------------------------------------------------- speed

// The aim speed, read as the speed reached in one second (the bot changes its speed by up
// to 10800 per second, so each start speed lies within reach of its aim).
TEST_F(ChaseBot, TheBotAimsAtItsRubberBandOrFollowSpeed)
{
    struct Case {
        const char* what;
        int side;
        double gap, player_speed, hold, stun, from, want;
    };
    const Case cases[] = {
        // Runner bot, the V12 (top 13080): full top up to 120 ahead and behind, half from 1400.
        {"runner behind", 1, -500, 0, 0, 0, 9000, 13080},
        {"runner 120 ahead", 1, 120, 0, 0, 0, 9000, 13080},
        {"runner 760 ahead", 1, 760, 0, 0, 0, 9000, 9810},
        {"runner 1400 ahead", 1, 1400, 0, 0, 0, 9000, 6540},
        {"runner 5000 ahead", 1, 5000, 0, 0, 0, 9000, 6540},
        {"runner stunned", 1, 1400, 0, 0, 1.2, 3000, 3597},
        // Patrol bot, the patrol car (top 11400): the player's speed at 70 behind.
        {"patrol 70 behind", 0, -70, 8000, 0, 0, 4000, 8000},
        {"patrol 1470 behind", 0, -1470, 5000, 0, 0, 4000, 11600},
        {"patrol far behind, capped", 0, -3000, 8000, 0, 0, 4000, 12084},
        {"patrol level", 0, 0, 8000, 0, 0, 4000, 7670},
        {"patrol far ahead, never below 0", 0, 3000, 2000, 0, 0, 4000, 0},
        {"patrol holding", 0, -1470, 5000, 1.6, 0, 4000, 0},
        {"patrol stunned", 0, -70, 8000, 0, 1.2, 4000, 4400},
    };
    for (const Case& c : cases) {
        const QFRValue r = Arrange(c.side, 1000 + c.gap);
        SetMember(Global(v_pl), v_pos, 1000);
        SetMember(Global(v_pl), v_speed, c.player_speed);
        SetMember(Global(v_pl), v_x, 0.9);   // out of the ram's reach across the road
        SetMember(r, v_hold, c.hold);
        SetMember(r, v_stun, c.stun);
        SetMember(r, v_spd, c.from);
        SetGlobal(v_chase_cd, 10);
        Script(tws_Script_chase_bot_update, 1.0);
        EXPECT_NEAR(Field(r, v_spd), c.want, 1e-6) << c.what;
        EXPECT_NEAR(Field(r, v_pos), 1000 + c.gap + c.want, 1e-6) << c.what << ": moved by its new speed";
        EXPECT_EQ(Num(Global(v_chase_over)), 0) << c.what;
    }
}

// At the start of a chase as runner the patrol bot stands for 1.6 s, and no contact
// counts before 2.1 s even though the bot sits on the player.
TEST_F(ChaseBot, ThePatrolBotWaitsAndTheFirstRamComesAfterItsCooldown)
{
    const QFRValue r = Arrange(0, 0);
    SetMember(r, v_hold, 1.6);
    SetGlobal(v_chase_cd, 2.1);
    SetMember(Global(v_pl), v_speed, 3000);
    int first_move = -1, first_ram = -1;
    for (int step = 1; step <= 200 && first_ram < 0; ++step) {
        SetMember(Global(v_pl), v_pos, Field(r, v_pos));   // the player stays level with the bot
        Script(tws_Script_chase_bot_update, kStep);
        if (first_move < 0 && Field(r, v_spd) > 0) first_move = step;
        if (first_ram < 0 && Num(Global(v_chase_rams)) > 0) first_ram = step;
    }
    EXPECT_EQ(first_move, 96) << "the hold runs out in the 96th step, 1.6 s";
    EXPECT_EQ(first_ram, 126) << "the cooldown runs out in the 126th step, 2.1 s";
    EXPECT_NEAR(Num(Global(v_chase_cd)), 1.1, 1e-9);
    EXPECT_NEAR(Field(r, v_stun), 1.2, 1e-9) << "the rammed runner's bot is stunned";
}

// ---------------------------------------------------------------- lanes

TEST_F(ChaseBot, ALaneIsFreeOnlyOutsideTheWindowAroundTheBotsCar)
{
    const QFRValue r = Arrange(1, 1000);
    const double front = 1000 + kCarAhead, reach = (BotHalfWidth(r) + 0.1) * 1.35;
    struct Case {
        const char* what;
        int lane;
        double dz, off, fade, hit_cd;
        bool active, want_free;
    };
    const Case cases[] = {
        {"in the lane beside the car", 1, 0, 0, 1, 0, true, false},
        {"900 ahead", 1, 900, 0, 1, 0, true, false},
        {"beyond 900 ahead", 1, 900.5, 0, 1, 0, true, true},
        {"400 behind", 1, -400, 0, 1, 0, true, false},
        {"beyond 400 behind", 1, -400.5, 0, 1, 0, true, true},
        {"just inside the margin", 1, 0, reach - 0.001, 1, 0, true, false},
        {"just outside the margin", 1, 0, reach + 0.001, 1, 0, true, true},
        {"outside it on the left", 1, 0, -reach - 0.001, 1, 0, true, true},
        {"in another lane", 2, 0, 0, 1, 0, true, true},
        {"in that lane", 2, 0, kLaneStep, 1, 0, true, false},
        {"fading", 1, 0, 0, 0.99, 0, true, true},
        {"just hit", 1, 0, 0, 1, 0.5, true, false},
        {"not on the road", 1, 0, 0, 1, 0, false, true},
    };
    for (const Case& c : cases) {
        SetGlobal(v_cars, Array(Self(), Self()));
        const QFRValue car = AddCar(front + c.dz, c.off);
        SetMember(car, v_fade, c.fade);
        SetMember(car, v_hit_cd, c.hit_cd);
        SetMember(car, v_active, c.active);
        EXPECT_EQ(bool(Script(tws_Script_chase_lane_free, r, c.lane)), c.want_free) << c.what;
    }
    SetGlobal(v_cars, Array(Self(), Self()));
    EXPECT_TRUE(bool(Script(tws_Script_chase_lane_free, r, 0))) << "no traffic";
}

// A blocked lane is left for the nearest free one, the higher lane first at equal distance;
// with every lane blocked the bot keeps its lane. A stunned bot still leaves a blocked lane.
TEST_F(ChaseBot, TheBotLeavesABlockedLaneForTheNearestFreeOne)
{
    struct Case {
        int lane;
        std::vector<int> blocked;
        double stun;
        int want;
    };
    const Case cases[] = {
        {1, {1}, 0, 2},       {1, {1, 2}, 0, 0},    {2, {2}, 0, 1},       {2, {2, 1}, 0, 0},
        {0, {0}, 0, 1},       {0, {0, 1}, 0, 2},    {1, {0, 1, 2}, 0, 1}, {1, {0}, 0, 1},
        {1, {1}, 1.0, 2},
    };
    for (const Case& c : cases) {
        const QFRValue r = Arrange(1, 1000);
        SetMember(Global(v_pl), v_pos, -100000);
        SetMember(r, v_lane, c.lane);
        SetMember(r, v_stun, c.stun);
        // 600 ahead of the bot's car: in its lane window, out of reach of a contact.
        for (int lane : c.blocked) AddCar(1000 + kCarAhead + 600, (lane - 1) * kLaneStep);
        Script(tws_Script_chase_bot_update, kStep);
        EXPECT_EQ(Field(r, v_lane), c.want) << "from lane " << c.lane << ", " << c.blocked.size() << " blocked";
    }
}

// The lane timer fires once it is down and the bot is not stunned: a stunned bot's timer
// runs on, and the patrol bot then takes the player's lane.
TEST_F(ChaseBot, TheLaneDecisionWaitsForTheStunToEnd)
{
    const QFRValue r = Arrange(0, -5000);
    SetMember(Global(v_pl), v_x, 0.6);
    SetMember(r, v_lane, 0);
    SetMember(r, v_lane_t, 0.01);
    SetMember(r, v_stun, 0.02);
    Script(tws_Script_chase_bot_update, kStep);
    EXPECT_EQ(Field(r, v_lane), 0);
    EXPECT_NEAR(Field(r, v_lane_t), 0.01 - kStep, 1e-12);
    Script(tws_Script_chase_bot_update, kStep);
    EXPECT_EQ(Field(r, v_lane), 2) << "the lane nearest the player";
    EXPECT_GE(Field(r, v_lane_t), 1.6);
    EXPECT_LE(Field(r, v_lane_t), 3.4);
}

// ---------------------------------------------------------------- steering and pose

// The bot slides to its lane at 0.85 half-widths per second; the patrol bot close to the
// player steers at the player at 1.0625; neither leaves -0.95 to 0.95. The pose follows
// the distance to the lane's centre: frames 6 and 7 on it, 0-1 and 12-13 at the limits.
TEST_F(ChaseBot, TheBotSteersAndLeansTowardsItsAim)
{
    struct Case {
        const char* what;
        int side;
        double gap, bot_x, player_x;
        int lane;
        double want_x;
        int want_pose;
    };
    const Case cases[] = {
        {"on its lane", 1, 3000, 0, 0, 1, 0, 3},
        {"left of its lane", 1, 3000, -0.6, 0, 1, -0.6 + 0.85 / 60, 6},
        {"right of its lane", 1, 3000, 0.6, 0, 1, 0.6 - 0.85 / 60, 0},
        {"a little left", 1, 3000, -0.1, 0, 1, -0.1 + 0.85 / 60, 4},
        {"beyond the edge", 1, 3000, 1.1, 0, 2, 0.95, 0},
        {"patrol going for the ram", 0, -200, 0, 0.5, 1, 1.0625 / 60, 3},
        {"patrol aiming no further than 0.95", 0, -200, 0.94, 1.1, 2, 0.95, 0},
        {"patrol out of reach keeps to its lane", 0, -400, -0.5, 0.5, 0, -0.5 - 0.85 / 60, 1},
    };
    for (const Case& c : cases) {
        const QFRValue r = Arrange(c.side, 1000 + c.gap);
        SetMember(Global(v_pl), v_pos, 1000);
        SetMember(Global(v_pl), v_x, c.player_x);
        SetGlobal(v_chase_cd, 10);
        SetMember(r, v_x, c.bot_x);
        SetMember(r, v_lane, c.lane);
        int phase = -1, after = -2;
        while (phase != after) {   // the frame's phase read in one 60 ms slice
            phase = int(Num(BuiltinValue(Self(), b_current_time))) / 60 % 2;
            SetMember(r, v_x, c.bot_x);
            Script(tws_Script_chase_bot_update, kStep);
            after = int(Num(BuiltinValue(Self(), b_current_time))) / 60 % 2;
        }
        EXPECT_NEAR(Field(r, v_x), c.want_x, 1e-9) << c.what;
        EXPECT_EQ(Field(r, v_frm), c.want_pose * 2 + phase) << c.what;
    }
}

// ---------------------------------------------------------------- traffic contact

TEST_F(ChaseBot, ATrafficCarInReachStunsAndPushesTheBot)
{
    struct Case {
        const char* what;
        double bot_x, off, dz, fade, hit_cd, stun;
        bool active, hit;
        double want_x;
        int want_lane;
    };
    const QFRValue probe = Arrange(1, 1000);
    const double across = (BotHalfWidth(probe) + 0.1) * 0.94;
    const Case cases[] = {
        {"level, pushed to the right", 0, 0, 0, 1, 0, 0, true, true, 0.26, 1},
        {"car on the right", 0.1, 0.25, 100, 1, 0, 0, true, true, -0.16, 1},
        {"pushed to the edge", 0.9, 0.75, -100, 1, 0, 0, true, true, 0.95, 2},
        {"car on the left", -0.5, -0.6, 0, 1, 0, 0, true, true, -0.24, 1},
        {"just within reach along", 0, 0, 399, 1, 0, 0, true, true, 0.26, 1},
        {"out of reach along", 0, 0, 400, 1, 0, 0, true, false, 0, 1},
        {"out of reach behind", 0, 0, -400, 1, 0, 0, true, false, 0, 1},
        {"just within reach across", 0, across - 0.001, 0, 1, 0, 0, true, true, -0.26, 1},
        {"out of reach across", 0, across, 0, 1, 0, 0, true, false, 0, 1},
        {"fading car", 0, 0, 0, 0.5, 0, 0, true, false, 0, 1},
        {"car just hit", 0, 0, 0, 1, 0.5, 0, true, false, 0, 1},
        {"stunned bot", 0, 0, 0, 1, 0, 0.1, true, false, 0, 1},
        {"car off the road", 0, 0, 0, 1, 0, 0, false, false, 0, 1},
    };
    for (const Case& c : cases) {
        const QFRValue r = Arrange(1, 1000);
        SetMember(r, v_x, c.bot_x);
        SetMember(r, v_spd, 10000);
        SetMember(r, v_stun, c.stun);
        const QFRValue car = AddCar(1000 + kCarAhead + c.dz, c.off);
        SetMember(car, v_fade, c.fade);
        SetMember(car, v_hit_cd, c.hit_cd);
        SetMember(car, v_active, c.active);
        Script(tws_Script_chase_bot_traffic, r);
        if (c.hit) {
            EXPECT_NEAR(Field(car, v_hit_cd), 1.1, 1e-12) << c.what;
            EXPECT_NEAR(Field(r, v_stun), 1.2, 1e-12) << c.what;
            EXPECT_NEAR(Field(r, v_spd), 5500, 1e-9) << c.what;
            EXPECT_NEAR(Field(r, v_pos), 960, 1e-9) << c.what;
            EXPECT_NEAR(Field(r, v_x), c.want_x, 1e-9) << c.what;
            EXPECT_EQ(Field(r, v_lane), c.want_lane) << c.what;
            EXPECT_NEAR(Field(r, v_lane_t), 0.4, 1e-12) << c.what;
        } else {
            EXPECT_EQ(Field(car, v_hit_cd), c.hit_cd) << c.what;
            EXPECT_EQ(Field(r, v_stun), c.stun) << c.what;
            EXPECT_EQ(Field(r, v_spd), 10000) << c.what;
            EXPECT_EQ(Field(r, v_pos), 1000) << c.what;
            EXPECT_EQ(Field(r, v_x), c.bot_x) << c.what;
        }
    }
    // Two cars in reach: only the first is hit in one call.
    const QFRValue r = Arrange(1, 1000);
    const QFRValue first = AddCar(1000 + kCarAhead, 0.05), second = AddCar(1000 + kCarAhead + 50, -0.05);
    Script(tws_Script_chase_bot_traffic, r);
    EXPECT_NEAR(Field(first, v_hit_cd), 1.1, 1e-12);
    EXPECT_EQ(Field(second, v_hit_cd), 0);
}

// ---------------------------------------------------------------- rams and the end

TEST_F(ChaseBot, AContactCountsAsARamOnlyAfterTheCooldown)
{
    struct Case {
        double cd, gap, player_x;
        bool ram;
    };
    // The runner bot on its lane centre at 0 gains 3 road units in the step (speed 180).
    const Case cases[] = {
        {0, 130, 0, true},     {0, -140, 0, true},    {0, 137.5, 0, false},  {0, 0, 0.3, true},
        {0, 0, -0.35, false},  {0.01, 0, 0, true},    {0.02, 0, 0, false},   {1, 50, 0.1, false},
    };
    for (const Case& c : cases) {
        const QFRValue r = Arrange(1, 1000 + c.gap);
        SetMember(Global(v_pl), v_pos, 1000);
        SetMember(Global(v_pl), v_x, c.player_x);
        SetGlobal(v_chase_cd, c.cd);
        SetGlobal(v_chase_rams, 1);
        Script(tws_Script_chase_bot_update, kStep);
        EXPECT_EQ(Num(Global(v_chase_rams)), c.ram ? 2 : 1) << c.cd << " " << c.gap << " " << c.player_x;
        const double cd = c.ram ? 1.1 : std::max(0.0, c.cd - kStep);
        EXPECT_NEAR(Num(Global(v_chase_cd)), cd, 1e-12);
    }
}

// The end rules after a bot step: the runner bot's escape before the third ram; a runner
// player at the goal ends no chase (race control books that goal).
TEST_F(ChaseBot, TheChaseEndsOnceByItsRules)
{
    struct Case {
        const char* what;
        int side, rams;
        bool bot_at_goal, player_at_goal;
        int want;
    };
    const Case cases[] = {
        {"player runs and is caught", 0, 3, false, false, 2},
        {"player runs to the goal, race control's goal", 0, 0, false, true, 0},
        {"player reaches the goal as the third ram lands", 0, 3, false, true, 2},
        {"player runs on", 0, 2, false, false, 0},
        {"runner bot escapes", 1, 0, true, false, 2},
        {"runner bot caught", 1, 3, false, false, 1},
        {"runner bot escapes as the third ram lands", 1, 3, true, false, 2},
        {"patrol player past the goal, race control's goal", 1, 0, false, true, 0},
    };
    for (const Case& c : cases) {
        const double goal = 500 * 200;
        const QFRValue r = Arrange(c.side, c.bot_at_goal ? goal + 10 : goal - 5000);
        SetGlobal(v_goal_seg, 500);
        SetMember(Global(v_pl), v_pos, c.player_at_goal ? goal : goal - 20000);
        SetGlobal(v_chase_rams, c.rams);
        SetGlobal(v_chase_cd, 10);
        const double duels = Num(Global(v_stat_duels)), wins = Num(Global(v_stat_wins));
        Script(tws_Script_chase_bot_update, kStep);
        EXPECT_EQ(Num(Global(v_chase_over)), c.want) << c.what;
        EXPECT_EQ(bool(Member(r, v_active)), c.want == 0) << c.what;
        EXPECT_EQ(Num(Global(v_stat_duels)), duels + (c.want != 0 ? 1 : 0)) << c.what;
        EXPECT_EQ(Num(Global(v_stat_wins)), wins + (c.want == 1 ? 1 : 0)) << c.what;
        if (c.want != 0) {
            EXPECT_EQ(bool(Global(v_result_ok)), c.want == 1) << c.what;
        }
        // An ended chase no longer moves the bot.
        const double pos = Field(r, v_pos);
        SetMember(r, v_active, true);
        Script(tws_Script_chase_bot_update, kStep);
        if (c.want != 0) {
            EXPECT_EQ(Field(r, v_pos), pos) << c.what;
        }
    }
}

// ---------------------------------------------------------------- the unit

// The unit binds each of its functions to the global of its name.
GameVar v_g_init{"chase_init"}, v_g_vehicle_for{"chase_vehicle_for"}, v_g_on{"chase_on"},
    v_g_player_is_runner{"chase_player_is_runner"}, v_g_begin{"chase_begin"}, v_g_bot_update{"chase_bot_update"},
    v_g_lane_free{"chase_lane_free"}, v_g_bot_traffic{"chase_bot_traffic"}, v_g_ram{"chase_ram"},
    v_g_finish{"chase_finish"}, v_g_heli_draw{"chase_heli_draw"};

TEST_F(ChaseBot, TheUnitBindsItsFunctions)
{
    for (const GameVar* global : {&v_g_init, &v_g_vehicle_for, &v_g_on, &v_g_player_is_runner, &v_g_begin,
                                  &v_g_bot_update, &v_g_lane_free, &v_g_bot_traffic, &v_g_ram, &v_g_finish,
                                  &v_g_heli_draw})
        EXPECT_TRUE(bool(Call(Self(), Self(), f_is_method, Global(*global)))) << global->name();
    const QFRValue runner_car = Call(Self(), Self(), f_method_call, Global(v_g_vehicle_for), Array(Self(), Self(), 0));
    EXPECT_EQ(Num(runner_car), 5);
    SetGlobal(v_mode, kModeChase);
    EXPECT_TRUE(bool(Call(Self(), Self(), f_method_call, Global(v_g_on), Array(Self(), Self()))));
}

// ---------------------------------------------------------------- whole chases

// Chases started from the chase menu's call and stepped in the race room with no key
// held: the player's car stands at the start.
class ChaseRun : public ChaseBot {
protected:
    static CInstance* Race() { return Find("obj_race"); }
    // Starts the chase and steps until the race is driving; returns false if it never is.
    static bool StartChase(int side, int stage)
    {
        SetGlobal(v_chase_side, side);
        SetGlobal(v_chase_stage, stage);
        Script(tws_Script_chase_begin);
        for (int i = 0; i < 10 && !(Current_Room == kRoomRace && Race() != nullptr); ++i) Step();
        if (Race() == nullptr) return false;
        SetOwn(Race(), v_count_t, -0.8 + 1.0 / 120);
        for (int i = 0; i < 3 && !(Own(Race(), v_state) == 1); ++i) Step();
        return Own(Race(), v_state) == 1;
    }
};

// The runner standing still is rammed three times, the first after 2.1 s and each next
// one at least 1.1 s later, and loses; the duel is booked in the settings file.
TEST_F(ChaseRun, ARunnerStandingStillIsCaught)
{
    ASSERT_TRUE(StartChase(0, 0));
    const double duels = std::stod(SettingsValue(Ini(), "stats", "duels"));
    std::vector<int> ram_steps;
    int step = 0;
    while (Current_Room == kRoomRace && step < 60 * 20) {
        const double rams = Num(Global(v_chase_rams));
        Step();
        ++step;
        if (Num(Global(v_chase_rams)) > rams) ram_steps.push_back(step);
    }
    EXPECT_EQ(Current_Room, kRoomResult);
    EXPECT_EQ(Num(Global(v_chase_over)), 2);
    ASSERT_EQ(ram_steps.size(), 3u);
    EXPECT_GE(ram_steps[0], 126);
    EXPECT_GE(ram_steps[1] - ram_steps[0], 66);
    EXPECT_GE(ram_steps[2] - ram_steps[1], 66);
    EXPECT_EQ(std::stod(SettingsValue(Ini(), "stats", "duels")), duels + 1);
}

// The patrol player who never moves lets the runner bot get away: placed on the last
// stretch of the stage, it reaches the goal segment and the chase ends lost.
TEST_F(ChaseRun, ARunnerBotReachesTheGoalOfAStandingPatrol)
{
    ASSERT_TRUE(StartChase(1, 0));
    const double goal = Num(Global(v_goal_seg)) * 200;
    SetMember(Global(v_rival), v_pos, goal - 6000);
    int step = 0;
    while (Current_Room == kRoomRace && step < 60 * 5) {
        Step();
        ++step;
    }
    EXPECT_EQ(Current_Room, kRoomResult);
    EXPECT_EQ(Num(Global(v_chase_over)), 2);
    EXPECT_FALSE(bool(Global(v_result_ok)));
    EXPECT_GE(Field(Global(v_rival), v_pos), goal);
    EXPECT_EQ(Num(Global(v_chase_rams)), 0);
    EXPECT_EQ(Field(Global(v_pl), v_pos), 0) << "the patrol car never moved";
}

// The runner player who reaches the goal ends no chase: race control takes the goal as
// any other, books the stage's time and goes on, and no duel is booked.
TEST_F(ChaseRun, ARunnerPlayerAtTheGoalIsRaceControlsGoal)
{
    ASSERT_TRUE(StartChase(0, 0));
    const double goal = Num(Global(v_goal_seg)) * 200;
    const double duels = std::stod(SettingsValue(Ini(), "stats", "duels")),
                 wins = std::stod(SettingsValue(Ini(), "stats", "wins"));
    const QFRValue p = Global(v_pl);
    SetMember(p, v_pos, goal - 100);
    SetMember(p, v_speed, 9000);
    const int times = int(Num(Call(Self(), Self(), f_array_length, Global(v_stage_times))));
    for (int i = 0; i < 5 && Current_Room == kRoomRace; ++i) Step();
    EXPECT_EQ(Current_Room, kRoomRace) << "the first stage's goal leads on, not to the result";
    EXPECT_EQ(Num(Global(v_chase_over)), 0);
    EXPECT_TRUE(bool(Member(Global(v_rival), v_active)));
    EXPECT_EQ(std::stod(SettingsValue(Ini(), "stats", "duels")), duels);
    EXPECT_EQ(std::stod(SettingsValue(Ini(), "stats", "wins")), wins);
    EXPECT_EQ(int(Num(Call(Self(), Self(), f_array_length, Global(v_stage_times)))), times + 1)
        << "the race booked the stage's goal";
    // The run is left as the pause menu's give-up leaves it, not on the goal panel.
    Call(Self(), Self(), f_room_goto, AssetRef(kAssetRoom, kRoomTitle));
    for (int i = 0; i < 3 && Current_Room != kRoomTitle; ++i) Step();
}

// The bot escaping in the very race step in which the patrol player's car crosses the
// goal line or the clock runs out: the chase's end books the run's distance, and the race
// books neither the goal (its stage time, its outro) nor the time-out (its coast), though
// it finishes the step: its clock runs.
TEST_F(ChaseRun, AChaseEndingInTheStepOfAGoalOrTimeOutIsBookedOnce)
{
    struct Case {
        const char* what;
        bool player_at_goal;
        double time_left;
    };
    const Case cases[] = {
        {"goal in the same step", true, 30},
        {"time-out in the same step", false, kStep / 2},
        {"goal and time-out in the same step", true, kStep / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartChase(1, 0));
        CInstance* race = Race();
        const double goal = Num(Global(v_goal_seg)) * 200;
        SetMember(Global(v_rival), v_pos, goal + 10);
        const QFRValue p = Global(v_pl);
        SetMember(p, v_pos, c.player_at_goal ? goal - 1 : 1000);
        SetMember(p, v_speed, 12000);
        SetOwn(race, v_time_left, c.time_left);
        SetOwn(race, v_cp_next, 5);              // every checkpoint passed: the clock alone moves
        const double dist = Num(Global(v_run_dist));
        const int times = int(Num(Call(Self(), Self(), f_array_length, Global(v_stage_times))));
        const double run_time = Num(Global(v_run_time));
        tws_Object_obj_race_Step_0(race, race);
        EXPECT_EQ(Num(Global(v_chase_over)), 2);
        EXPECT_EQ(Num(Global(v_run_time)), run_time + kStep) << "the run's clock runs in the step";
        EXPECT_EQ(Num(Own(race, v_time_left)), c.time_left - kStep) << "the stage clock runs in the step";
        if (c.player_at_goal) {
            EXPECT_GE(Field(p, v_pos), goal) << "the car did cross the line";
        }
        EXPECT_EQ(Num(Global(v_run_dist)), dist + Field(p, v_pos)) << "the distance is booked once";
        EXPECT_EQ(int(Num(Call(Self(), Self(), f_array_length, Global(v_stage_times)))), times);
        EXPECT_EQ(Num(Own(race, v_state)), 1) << "neither the outro nor the coast";
        EXPECT_EQ(Num(Global(v_ending)), -1);
        EXPECT_FALSE(bool(Global(v_result_ok)));
        for (int i = 0; i < 10 && Current_Room != kRoomResult; ++i) Step();
        EXPECT_EQ(Current_Room, kRoomResult);
    }
}

}  // namespace
