// Chase frames from the race object's Draw event, after a chase started from the chase
// menu's call has been driven for a while (clock held, the generator seeded), compared
// with the committed pictures beside this file, which were looked at when they were
// made: the runner bot ahead of the patrol car with the helicopter over it, and the
// standing runner just rammed by the patrol bot, with the helicopter over the player. With
// TW_CHASE_FRAMES_OUT set to a folder the test writes the frames there instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "race_fixture.h"
#include "road_draw_log.h"
#include "support/png_decode.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"};
GameVar v_chase_side{"chase_side"}, v_chase_stage{"chase_stage"}, v_rival{"rival"}, v_active{"active"},
    v_state{"state"}, v_chase_rams{"chase_rams"}, v_difficulty{"difficulty"}, v_cheat_on{"cheat_on"},
    v_heli_t{"heli_t"}, v_chase_bump{"chase_bump"}, v_toast{"aw_toast"}, v_toast_left{"t"};

Png ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
}

class ChaseFrame : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        m_side = Num(Global(v_chase_side));
        m_stage = Num(Global(v_chase_stage));
        for (int i = 0; i < 5; ++i) m_cheats.push_back(bool(Index(Global(v_cheat_on), i)));
    }
    void TearDown() override
    {
        RaceFixture::TearDown();
        SetGlobal(v_chase_side, m_side);
        SetGlobal(v_chase_stage, m_stage);
        SetMember(Global(v_rival), v_active, false);   // no rival left on the road of later races
        for (int i = 0; i < 5; ++i) SetIndex(Global(v_cheat_on), i, bool(m_cheats[i]));
    }
    // The chase menu's start, then the countdown skipped.
    static void StartChase(int side, int stage)
    {
        if (Current_Room == kRoomRace) GoToRoom(kRoomTitle);
        // What earlier runs leave behind and the picture depends on: the cup, the amount
        // of traffic, cheats, and the helicopter's clock, which runs on from chase to chase.
        Script(tws_Script_track_use_cup, 0);
        SetGlobal(v_difficulty, 1);
        for (int i = 0; i < 5; ++i) SetIndex(Global(v_cheat_on), i, false);
        SetGlobal(v_heli_t, 0);
        SetGlobal(v_chase_side, side);
        SetGlobal(v_chase_stage, stage);
        Script(tws_Script_chase_begin);
        for (int i = 0; i < 10 && Race() == nullptr; ++i) Step();
        ASSERT_NE(Race(), nullptr);
        ASSERT_GT(SkipCountdown(), 0);
    }
    // The clocks that run by drawn frames, which a loaded machine may skip: the
    // helicopter's and the ram flash's.
    static void Hold()
    {
        SetGlobal(v_heli_t, 2);
        // No award's toast: one an earlier test's race unlocked would still be showing.
        SetMember(Global(v_toast), v_toast_left, 0);
        if (Num(Global(v_chase_bump)) > 0) SetGlobal(v_chase_bump, 1.2);
    }
    // Draws the race's frame and compares it with (or writes it as) the named picture.
    static void Expect(const std::string& name)
    {
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        Call(Self(), Self(), f_draw_clear, 0);
        tws_Object_obj_race_Draw_0(Race(), Race());
        Call(Self(), Self(), f_surface_reset_target);
        Call(Self(), Self(), f_surface_save, surface, Str("chase_frame.png"));
        Call(Self(), Self(), f_surface_free, surface);
        const std::string made = SaveArea() + "/chase_frame.png";
        if (const char* out = std::getenv("TW_CHASE_FRAMES_OUT")) {
            std::filesystem::copy_file(made, std::string(out) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
            return;
        }
        const Png got = ReadFile(made), want = ReadFile(std::string(TW_TEST_DATA) + "/../game/" + name + ".png");
        ASSERT_TRUE(want.ok) << name;
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        int off = 0;
        for (size_t i = 0; i < got.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(got.rgba[i + c]) - int(want.rgba[i + c])) > 2) {
                    ++off;
                    break;
                }
        EXPECT_EQ(off, 0) << name << ": pixels that differ";
    }
    double m_side = 0, m_stage = 0;
    std::vector<char> m_cheats;
};

TEST_F(ChaseFrame, TheBotDrivesUnderTheHelicopter)
{
    FixedRandomize seeded(4711);
    FixedClock clock(1000);
    // The patrol player on the gas for two seconds: the runner bot flees ahead.
    StartChase(1, 2);
    Key(true, kGasKey);
    for (int i = 0; i < 120; ++i) Step();
    Key(false, kGasKey);
    ASSERT_EQ(Var(v_state), 1);
    Hold();
    Expect("chase_frame_runner_bot");
    // The runner standing still: the patrol bot's first ram lands after 2.1 s.
    StartChase(0, 2);
    for (int i = 0; i < 130; ++i) Step();
    ASSERT_EQ(Num(Global(v_chase_rams)), 1);
    Hold();
    Expect("chase_frame_runner_rammed");
}

}  // namespace
