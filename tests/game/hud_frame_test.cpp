// Whole race frames with the HUD, drawn by the race object's Draw event into a 320 x 224
// surface at fixed states (clock held, the track's extras seeded) and compared with the
// committed pictures beside this file, which were looked at when they were made: the
// countdown with its lights, a drive before a fork with a pop-up, a message and the
// signs, and the goal panel. With TW_HUD_FRAMES_OUT set to a folder the test writes the
// frames there instead of comparing them: the way the committed ones were made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "race_fixture.h"
#include "road/hud.h"
#include "road_draw_log.h"
#include "support/png_decode.h"
#include "support/suite_paths.h"

void tws_Object_obj_race_Draw_0(CInstance* self, CInstance* other);

namespace {

GameFunc f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"};
GameVar v_state{"state"}, v_count_t{"count_t"}, v_pos{"pos"}, v_x{"x"}, v_goal_seg{"goal_seg"}, v_score{"score"},
    v_turbo_chg{"turbo_chg"}, v_speed{"speed"}, v_msg{"msg"}, v_msg_sub{"msg_sub"}, v_msg_col{"msg_col"},
    v_msg_t{"msg_t"}, v_time_left{"time_left"}, v_popups{"popups"}, v_stopped{"stopped"}, v_panel_t{"panel_t"},
    v_time_bonus{"time_bonus"}, v_stage_avg{"stage_avg"}, v_next_stage{"next_stage"}, v_toast{"aw_toast"}, v_toast_left{"t"},
    v_toast_award{"idx"}, v_paused{"paused"};

Png ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
}

class HudFrame : public RaceFixture {
protected:
    static constexpr const char* kDrawn = "hud_frame.png";
    // Runs draw into a cleared 320 x 224 surface and reads the surface back.
    template <typename Draw>
    Png Drawn(Draw draw)
    {
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        Call(Self(), Self(), f_draw_clear, 0);
        draw();
        Call(Self(), Self(), f_surface_reset_target);
        Call(Self(), Self(), f_surface_save, surface, Text(kDrawn));
        Call(Self(), Self(), f_surface_free, surface);
        return ReadFile(SaveArea() + "/" + kDrawn);
    }
    // Draws the race's frame and compares it with (or writes it as) the named picture.
    void Expect(const std::string& name)
    {
        const Png got = Drawn([&] { tws_Object_obj_race_Draw_0(Race(), Race()); });
        if (const char* out = std::getenv("TW_HUD_FRAMES_OUT")) {
            std::filesystem::copy_file(SaveArea() + "/" + kDrawn, std::string(out) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
            return;
        }
        const Png want = ReadFile(std::string(TW_TEST_DATA) + "/../game/" + name + ".png");
        ASSERT_TRUE(want.ok) << name;
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        EXPECT_EQ(Differing(got, want), 0) << name << ": pixels that differ";
    }
    // Pixels of two pictures of one size whose colour differs by more than 2 in a channel.
    static int Differing(const Png& a, const Png& b)
    {
        int off = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 2) {
                    ++off;
                    break;
                }
        return off;
    }
    static QFRValue Text(const char* text)
    {
        QFRValue value;
        QFCreateString(&value, text);
        return value;
    }
};

TEST_F(HudFrame, RaceFramesShowTheHud)
{
    FixedRandomize seeded(4711);
    FixedClock clock(1000);
    EnterRace(4, 0, 1);
    ASSERT_NE(Race(), nullptr);
    // No award's toast: one an earlier test's race unlocked would still be showing, the
    // frames here being drawn without the steps that count it down.
    SetMember(Global(v_toast), v_toast_left, 0);
    const QFRValue p = Player();

    SetOwn(Race(), v_count_t, 0.5);
    Expect("hud_frame_countdown");

    SetOwn(Race(), v_state, 1);
    SetMember(p, v_pos, (Global(v_goal_seg) - 120) * 200);
    SetMember(p, v_x, -0.5);
    SetMember(p, v_speed, 9000);
    SetMember(p, v_score, 48210);
    SetMember(p, v_turbo_chg, 1);
    SetOwn(Race(), v_time_left, 4.9);
    SetOwn(Race(), v_msg, Text("CHECKPOINT"));
    SetOwn(Race(), v_msg_sub, Text("+20"));
    SetOwn(Race(), v_msg_col, 0x78FF8C);
    SetOwn(Race(), v_msg_t, 1);
    SetGlobal(v_popups, Array(Self(), Self()));
    Script(tws_Script_hud_popup, 200, 150, Text("+120"));
    Expect("hud_frame_fork");

    SetOwn(Race(), v_msg_t, 0);
    SetOwn(Race(), v_stopped, true);
    SetOwn(Race(), v_panel_t, 3.5);
    SetOwn(Race(), v_time_bonus, 4500);
    SetOwn(Race(), v_stage_avg, 187.6);
    SetOwn(Race(), v_next_stage, 7);
    Expect("hud_frame_goal_panel");
}

// Paused with an award's toast showing: the frame is the race's picture with the toast,
// and the pause menu over both.
TEST_F(HudFrame, ThePauseMenuIsDrawnOverTheAwardToast)
{
    FixedRandomize seeded(4711);
    FixedClock clock(1000);
    EnterRace(4, 0, 1);
    ASSERT_NE(Race(), nullptr);
    SetMember(Global(v_toast), v_toast_award, 3);
    SetMember(Global(v_toast), v_toast_left, 1.0);   // resting in the picture
    SetGlobal(v_paused, false);
    const Png underneath = Drawn([&] {
        tws_Object_obj_race_Draw_0(Race(), Race());
        Script(tws_Script_race_pause_draw);
    });
    SetGlobal(v_paused, true);
    const Png paused = Drawn([&] { tws_Object_obj_race_Draw_0(Race(), Race()); });
    SetGlobal(v_paused, false);
    SetMember(Global(v_toast), v_toast_left, 0);
    ASSERT_TRUE(underneath.ok && paused.ok);
    ASSERT_EQ(paused.rgba.size(), underneath.rgba.size());
    EXPECT_EQ(Differing(paused, underneath), 0) << "pixels that differ";
}

}  // namespace
