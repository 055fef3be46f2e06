// Rams between the two chase cars and the end of a chase: the knock on whichever car
// runs, and a finish that books its duel once, read back from the settings file with
// configparser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud_draw_log.h"
#include "race/race.h"
#include "screens_fixture.h"
#include "settings_file.h"

namespace {

GameVar v_pl{"pl"}, v_rival{"rival"}, v_chase_side{"chase_side"},
    v_chase_rams{"chase_rams"}, v_chase_cd{"chase_cd"}, v_chase_bump{"chase_bump"}, v_chase_over{"chase_over"},
    v_speed{"speed"}, v_x{"x"}, v_bump{"bump"}, v_stun{"stun"}, v_pos{"pos"}, v_active{"active"},
    v_run_dist{"run_dist"}, v_stat_duels{"stat_duels"}, v_stat_wins{"stat_wins"}, v_ending{"ending"},
    v_result_ok{"result_ok"}, v_mode{"mode"}, v_path{"path"}, v_cur_stage{"cur_stage"},
    // The player record a test replaces, kept in a global so that the collector sees it.
    v_kept_pl{"chase_finish_test_pl"};

class ChaseFinish : public ScreenFixture {
protected:
    // The chase menu shows the side and stage left here: both are put back.
    static inline GameVar s_side{"chase_side"}, s_stage_pick{"chase_stage"};
    QFRValue m_side, m_stage_pick;
    void SetUp() override
    {
        ScreenFixture::SetUp();
        m_side = Global(s_side);
        m_stage_pick = Global(s_stage_pick);
        SetGlobal(v_kept_pl, Global(v_pl));
        Script(tws_Script_player_reset);
        SetGlobal(v_chase_rams, 0);
        SetGlobal(v_chase_over, 0);
        SetGlobal(v_chase_cd, 0);
        SetMember(Global(v_rival), v_stun, 0);
        SetMember(Global(v_rival), v_active, true);
    }
    void TearDown() override
    {
        SetGlobal(v_pl, Global(v_kept_pl));
        SetGlobal(v_kept_pl, 0);
        SetGlobal(v_chase_over, 0);
        SetGlobal(v_chase_rams, 0);
        // The rival out of play and no ram's bump: a later test's race would draw them.
        SetMember(Global(v_rival), v_active, false);
        SetGlobal(v_chase_bump, 0);
        SetGlobal(v_chase_cd, 0);
        SetGlobal(s_side, m_side);
        SetGlobal(s_stage_pick, m_stage_pick);
        ScreenFixture::TearDown();
    }
    static double Stat(const char* key) { return std::stod(SettingsValue(Ini(), "stats", key)); }
    // A chase on stage 3, side 0 the player running, with rams so far and not over,
    // from the options room.
    static void ChaseOnStage3(int side, int rams)
    {
        GoTo(kRoomOptions);
        SetGlobal(v_mode, kModeChase);
        SetGlobal(s_side, side);
        SetGlobal(v_chase_over, 0);
        SetGlobal(v_chase_rams, rams);
        SetGlobal(v_path, Array(Self(), Self(), 3));
        SetGlobal(v_cur_stage, 3);
    }
    // The texts the result screen draws in one step, a line each.
    static std::string ResultTexts()
    {
        HudDrawLog log;
        Step();
        std::string texts;
        for (const std::string& line : log.Lines())
            if (line.rfind("draw_text_transformed_colour", 0) == 0) texts += line + "\n";
        return texts;
    }
};

TEST_F(ChaseFinish, ARamKnocksTheRunner)
{
    struct Case {
        int side;
        double px, rx, speed, rpos;
        double want_px, want_rx, want_speed, want_rpos, want_stun;
    };
    const Case cases[] = {
        // The player runs: slowed to 72 %, pushed away from the bot, the patrol bot stunned.
        {0, 0.3, 0.1, 10000, 500, 0.52, 0.1, 7200, 500, 1.2},
        {0, -1.0, 0.0, 5000, 500, -1.1, 0.0, 3600, 500, 1.2},
        {0, 0.4, 0.4, 5000, 500, 0.4, 0.4, 3600, 500, 1.2},
        // The player drives the patrol car: the runner bot loses 90 units and is pushed.
        {1, 0.3, 0.1, 10000, 500, 0.3, -0.12, 10000, 410, 0},
        {1, 0.0, 1.0, 10000, 500, 0.0, 1.1, 10000, 410, 0},
    };
    for (const Case& c : cases) {
        const QFRValue p = Global(v_pl), r = Global(v_rival);
        SetGlobal(v_chase_side, c.side);
        SetGlobal(v_chase_rams, 1);
        SetMember(p, v_x, c.px);
        SetMember(p, v_speed, c.speed);
        SetMember(p, v_bump, 0);
        SetMember(r, v_x, c.rx);
        SetMember(r, v_pos, c.rpos);
        SetMember(r, v_stun, 0);
        Script(tws_Script_chase_ram);
        EXPECT_EQ(Num(Global(v_chase_rams)), 2);
        EXPECT_NEAR(Num(Global(v_chase_cd)), 1.1, 1e-12);
        EXPECT_NEAR(Num(Global(v_chase_bump)), 1.4, 1e-12);
        EXPECT_NEAR(Num(Member(p, v_x)), c.want_px, 1e-9) << c.side << " " << c.px;
        EXPECT_NEAR(Num(Member(r, v_x)), c.want_rx, 1e-9) << c.side << " " << c.rx;
        EXPECT_NEAR(Num(Member(p, v_speed)), c.want_speed, 1e-9) << c.side;
        EXPECT_NEAR(Num(Member(r, v_pos)), c.want_rpos, 1e-9) << c.side;
        EXPECT_NEAR(Num(Member(r, v_stun)), c.want_stun, 1e-12) << c.side;
        EXPECT_EQ(Num(Member(p, v_bump)), c.side == 0 ? 3 : 0) << c.side;
    }
}

// The finish books one duel (and a win for outcome 1) and stores it; a second call, as
// when two end rules hold in one step, books nothing more.
TEST_F(ChaseFinish, TheFinishBooksOnce)
{
    for (int outcome : {1, 2}) {
        GoTo(kRoomOptions);
        SetGlobal(v_chase_over, 0);
        SetMember(Global(v_rival), v_active, true);
        SetMember(Global(v_pl), v_pos, 12345);
        SetGlobal(v_run_dist, 100);
        const double duels = Num(Global(v_stat_duels)), wins = Num(Global(v_stat_wins));
        Script(tws_Script_chase_finish, outcome);
        Script(tws_Script_chase_finish, 3 - outcome);
        EXPECT_EQ(Num(Global(v_chase_over)), outcome);
        EXPECT_FALSE(bool(Member(Global(v_rival), v_active)));
        EXPECT_EQ(Num(Global(v_run_dist)), 12445);
        EXPECT_EQ(Num(Global(v_ending)), -1);
        EXPECT_EQ(bool(Global(v_result_ok)), outcome == 1);
        EXPECT_EQ(Stat("duels"), duels + 1) << outcome;
        EXPECT_EQ(Stat("wins"), wins + (outcome == 1 ? 1 : 0)) << outcome;
        Step();
        EXPECT_EQ(Current_Room, kRoomResult) << outcome;
    }
}

// A lost chase shows the GAME OVER block of every failed run, its clock line included,
// however it was lost; the chase's own line below it tells the rams from the escape.
TEST_F(ChaseFinish, TheResultOfALostChase)
{
    const struct {
        int side;             // 0 the player runs, 1 the player drives the patrol car
        int rams;
        bool timed_out;       // race control ended the chase, chase_over left at 0
        const char* chase;
    } cases[] = {
        {0, 3, false, "RUNNER STOPPED   HITS 3/3"},
        {1, 1, false, "RUNNER ESCAPED   HITS 1/3"},
        {0, 1, true, "RUNNER ESCAPED   HITS 1/3"},
        {1, 2, true, "RUNNER ESCAPED   HITS 2/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chase);
        ChaseOnStage3(c.side, c.rams);
        if (c.timed_out) {
            SetGlobal(v_ending, -1);
            SetGlobal(v_result_ok, false);
            GoTo(kRoomResult);
        } else {
            Script(tws_Script_chase_finish, 2);
            Step();
        }
        ASSERT_EQ(Current_Room, kRoomResult);
        const std::string texts = ResultTexts();
        EXPECT_NE(texts.find("\"GAME OVER\""), std::string::npos) << texts;
        EXPECT_NE(texts.find("\"THE CLOCK RAN OUT\""), std::string::npos) << texts;
        EXPECT_NE(texts.find("\"" + std::string(c.chase) + "\""), std::string::npos) << texts;
        EXPECT_NE(texts.find("\"YOU LOSE\""), std::string::npos) << texts;
    }
    SetGlobal(v_mode, kModeCup);
}

// A chase that race control ends at the last goal: the runner who got there escaped and
// won; a patrol car that got there first let the runner go.
TEST_F(ChaseFinish, TheResultOfAChaseEndedAtTheGoal)
{
    const struct {
        int side;  // 0 the player runs, 1 the player drives the patrol car
        const char* outcome;
    } cases[] = {
        {0, "YOU WIN"},
        {1, "YOU LOSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        ChaseOnStage3(c.side, 1);
        SetGlobal(v_ending, 2);
        SetGlobal(v_result_ok, true);
        GoTo(kRoomResult);
        const std::string texts = ResultTexts();
        EXPECT_NE(texts.find("\"RUNNER ESCAPED   HITS 1/3\""), std::string::npos) << texts;
        EXPECT_NE(texts.find("\"" + std::string(c.outcome) + "\""), std::string::npos) << texts;
    }
    SetGlobal(v_mode, kModeCup);
}

}  // namespace
