// The helicopter over the runner's car, seen through the sprite and blend calls it makes:
// its scale floor, its swing and bob from its clock, the searchlight only on a night
// stage, nothing over a bot car off screen, nothing outside a chase.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "race/race.h"
#include "road_draw_log.h"
#include "screens_fixture.h"

namespace {

GameVar v_mode{"mode"}, v_chase_side{"chase_side"}, v_rival{"rival"}, v_active{"active"}, v_rival_sx{"rival_sx"},
    v_rival_sy{"rival_sy"}, v_rival_scale{"rival_scale"}, v_heli_t{"heli_t"}, v_stage_themes{"stage_themes"},
    v_cur_stage{"cur_stage"};

class ChaseHeli : public ScreenFixture {
protected:
    // The chase menu shows the side and stage left here: both are put back.
    static inline GameVar s_side{"chase_side"}, s_stage_pick{"chase_stage"};
    QFRValue m_side, m_stage_pick;
    void SetUp() override
    {
        ScreenFixture::SetUp();
        m_side = Global(s_side);
        m_stage_pick = Global(s_stage_pick);
        m_mode = Global(v_mode);
        m_stage = Global(v_cur_stage);
        m_themes = Global(v_stage_themes);
    }
    void TearDown() override
    {
        SetGlobal(v_mode, m_mode);
        SetGlobal(v_cur_stage, m_stage);
        SetGlobal(v_stage_themes, m_themes);
        SetGlobal(s_side, m_side);
        SetGlobal(s_stage_pick, m_stage_pick);
        SetMember(Global(v_rival), v_active, false);   // no rival left on the road of later races
        ScreenFixture::TearDown();
    }
    // The draw calls of one helicopter frame, blend mode changes after them as "blend N".
    // The frame is drawn once per recorded built-in, with the clock put back in between.
    static Calls Frame()
    {
        const QFRValue t0 = Global(v_heli_t);
        Calls all = CallsDuring("draw_sprite_ext", Draw, Self());
        SetGlobal(v_heli_t, t0);
        for (auto row : CallsDuring("gpu_set_blendmode", Draw, Self())) {
            row.insert(row.begin(), "blend");
            all.push_back(row);
        }
        return all;
    }
    static void Draw(CInstance* self, CInstance* other) { ::Run(self, other, tws_Script_chase_heli_draw); }
    QFRValue m_mode, m_stage, m_themes;
};

TEST_F(ChaseHeli, TheHelicopterHoversOverTheRunnerBot)
{
    struct Case {
        bool chase, active, night;
        double sx, sy, scale;
        double want_scale;     // 0: nothing drawn
        bool advances;
    };
    const Case cases[] = {
        {true, true, false, 200, 150, 0.3, 0.28, true},  {true, true, false, 100, 180, 1.0, 0.8, true},
        {true, true, true, 150, 160, 0.5, 0.4, true},    {true, true, false, -1, 150, 0.5, 0, true},
        {true, false, false, 200, 150, 0.5, 0, true},    {true, true, false, 200, 150, 0.02, 0, true},
        {false, true, true, 200, 150, 0.5, 0, false},
    };
    for (const Case& c : cases) {
        SetGlobal(v_mode, c.chase ? kModeChase : kModeSingle);
        SetGlobal(v_chase_side, 1);
        SetMember(Global(v_rival), v_active, c.active);
        SetGlobal(v_rival_sx, c.sx);
        SetGlobal(v_rival_sy, c.sy);
        SetGlobal(v_rival_scale, c.scale);
        SetGlobal(v_cur_stage, 0);
        SetGlobal(v_stage_themes, Array(Self(), Self(), Str(c.night ? "city" : "coast")));
        SetGlobal(v_heli_t, 0);
        const Calls calls = Frame();
        const double t = Num(Global(v_heli_t));
        EXPECT_NEAR(t, c.advances ? 1.0 / 60 : 0, 1e-12) << c.sx << " " << c.scale;
        if (c.want_scale == 0) {
            EXPECT_TRUE(calls.empty()) << c.sx << " " << c.scale;
            continue;
        }
        // The sprite calls come first in the record, the blend changes after them.
        const size_t sprites = c.night ? 2 : 1;
        ASSERT_EQ(calls.size(), c.night ? 4u : 1u) << c.scale;
        const auto& heli = calls[sprites - 1];
        const double hx = c.sx + std::sin(t * 1.7) * 18 * c.scale;
        const double hy = c.sy - (100 + 8 * std::sin(t * 2.3)) * c.scale;
        EXPECT_NEAR(std::stod(heli[2]), hx, 1e-6);
        EXPECT_NEAR(std::stod(heli[3]), hy, 1e-6);
        EXPECT_NEAR(std::stod(heli[4]), c.want_scale, 1e-9);
        EXPECT_NEAR(std::stod(heli[5]), c.want_scale, 1e-9);
        EXPECT_EQ(heli[8], "1");
        if (c.night) {
            const auto& beam = calls[0];
            EXPECT_NEAR(std::stod(beam[3]), hy + 6 * c.want_scale, 1e-6);
            EXPECT_NEAR(std::stod(beam[4]), 1.6 * c.want_scale, 1e-9);
            EXPECT_NEAR(std::stod(beam[5]), (c.sy - hy - 6 * c.want_scale) / 120, 1e-9);
            EXPECT_EQ(beam[8], "0.7");
            EXPECT_EQ(calls[2], (std::vector<std::string>{"blend", "1"}));
            EXPECT_EQ(calls[3], (std::vector<std::string>{"blend", "0"}));
        }
    }
}

// The rotor frame follows the clock in 60 ms slices, eight frames round, also once the
// game has run past 2^31 ms (about 25 days).
TEST_F(ChaseHeli, TheRotorTurnsWithTheClock)
{
    SetGlobal(v_mode, kModeChase);
    SetGlobal(v_chase_side, 1);
    SetMember(Global(v_rival), v_active, true);
    SetGlobal(v_rival_sx, 160);
    SetGlobal(v_rival_sy, 150);
    SetGlobal(v_rival_scale, 1);
    SetGlobal(v_cur_stage, 0);
    SetGlobal(v_stage_themes, Array(Self(), Self(), Str("coast")));
    const struct {
        double millis;
        const char* frame;
    } cases[] = {
        {0, "0"},   {59, "0"},  {60, "1"},         {119, "1"},         {479, "7"},
        {480, "0"}, {545, "1"}, {2147483700, "3"}, {3000000000.0, "0"}, {4294967340.0, "5"},
    };
    for (const auto& c : cases) {
        const FixedClock clock(c.millis);
        const Calls calls = Frame();
        ASSERT_EQ(calls.size(), 1u) << c.millis;
        EXPECT_EQ(calls[0][1], c.frame) << c.millis;
    }
}

}  // namespace
