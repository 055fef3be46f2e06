// The start of a chase from either side: the two cars' vehicles, the bot's record, the
// run's fresh totals and the one-stage path.
#include <gtest/gtest.h>

#include <string>

#include "race/race.h"
#include "screens_fixture.h"

namespace {

GameVar v_mode{"mode"}, v_chase_side{"chase_side"}, v_chase_stage{"chase_stage"}, v_chase_cd{"chase_cd"},
    v_rival{"rival"}, v_cur_stage{"cur_stage"}, v_path{"path"}, v_vehicle{"vehicle"}, v_veh{"veh"}, v_spr{"spr"},
    v_name{"name"}, v_pos{"pos"}, v_spd{"spd"}, v_lane{"lane"}, v_x{"x"}, v_hold{"hold"}, v_lane_t{"lane_t"},
    v_active{"active"}, v_new_veh{"new_veh"}, v_stage_times{"stage_times"};
GameFunc f_variable_struct_exists{"variable_struct_exists"};

class ChaseSetup : public ScreenFixture {
protected:
    // The chase menu shows the side and stage left here: both are put back.
    static inline GameVar s_side{"chase_side"}, s_stage_pick{"chase_stage"};
    QFRValue m_side, m_stage_pick;
    void SetUp() override
    {
        ScreenFixture::SetUp();
        m_side = Global(s_side);
        m_stage_pick = Global(s_stage_pick);
        Script(tws_Script_lang_apply, 1);
        m_mode = Global(v_mode);
    }
    void TearDown() override
    {
        SetGlobal(v_mode, m_mode);
        Script(tws_Script_vehicle_set, 0);
        SetGlobal(s_side, m_side);
        SetGlobal(s_stage_pick, m_stage_pick);
        SetMember(Global(v_rival), v_active, false);   // no rival left on the road of later races
        ScreenFixture::TearDown();
    }
    QFRValue m_mode;
};

TEST_F(ChaseSetup, EitherSideStartsItsChase)
{
    struct Case {
        int side, player_veh, bot_veh, bot_spr;
        const char* bot_name;
        double pos, spd, lane, x, hold, cd;
    };
    const Case cases[] = {
        {0, 5, 2, 32, "chase_cop", 0, 0, 0, -2.0 / 3, 1.6, 2.1},
        {1, 2, 5, 62, "chase_runner", 2600, 6000, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetGlobal(v_chase_side, c.side);
        SetGlobal(v_chase_stage, 3);
        SetGlobal(v_chase_cd, 9);
        SetGlobal(v_stage_times, Array(Self(), Self(), 12.5));
        Script(tws_Script_chase_begin);
        const QFRValue r = Global(v_rival);
        EXPECT_EQ(Num(Global(v_mode)), kModeChase);
        EXPECT_TRUE(bool(Script(tws_Script_chase_on)));
        EXPECT_EQ(bool(Script(tws_Script_chase_player_is_runner)), c.side == 0);
        EXPECT_EQ(Num(Global(v_cur_stage)), 3);
        EXPECT_EQ(int(Num(Call(Self(), Self(), s_array_length, Global(v_path)))), 1);
        EXPECT_EQ(Num(Index(Global(v_path), 0)), 3);
        EXPECT_EQ(Num(Global(v_new_veh)), -1);
        EXPECT_EQ(Num(Global(v_vehicle)), c.player_veh) << c.side;
        EXPECT_EQ(Num(Member(r, v_veh)), c.bot_veh) << c.side;
        EXPECT_EQ(int(uint32_t(Member(r, v_spr).v64) & 0xFFFFFF), c.bot_spr) << c.side;  // a sprite reference
        EXPECT_EQ(Text(Member(r, v_name)), Text(Script(tws_Script_L, Str(c.bot_name)))) << c.side;
        EXPECT_EQ(Num(Member(r, v_pos)), c.pos) << c.side;
        EXPECT_EQ(Num(Member(r, v_spd)), c.spd) << c.side;
        EXPECT_EQ(Num(Member(r, v_lane)), c.lane) << c.side;
        EXPECT_NEAR(Num(Member(r, v_x)), c.x, 1e-12) << c.side;
        EXPECT_NEAR(Num(Member(r, v_hold)), c.hold, 1e-12) << c.side;
        EXPECT_NEAR(Num(Global(v_chase_cd)), c.cd, 1e-12) << c.side;
        EXPECT_EQ(Num(Member(r, v_lane_t)), 1) << c.side;
        EXPECT_TRUE(bool(Member(r, v_active))) << c.side;
        // The chase adds spd, lane, lane_t, stun and hold to the link's record, nothing
        // more, and starts the run with no stage time.
        EXPECT_FALSE(bool(Call(Self(), Self(), f_variable_struct_exists, r, "hits"))) << c.side;
        EXPECT_EQ(int(Num(Call(Self(), Self(), s_array_length, Global(v_stage_times)))), 0) << c.side;
    }
    // Any side but 1 asks for the runner's car.
    EXPECT_EQ(Num(Script(tws_Script_chase_vehicle_for, 7)), Num(Script(tws_Script_chase_vehicle_for, 0)));
}

}  // namespace
