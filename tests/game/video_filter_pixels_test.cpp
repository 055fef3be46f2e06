// The screen filters' pixels on Mesa: a picture of 8 x 8 blocks of distinct colours is
// drawn through each filter at strengths 1 and 0.5 by the game's own passes — the
// overlay into a 320 x 224 surface as the view object's Draw event does, the shader
// pass from the application surface into a window-sized surface as its post-draw event
// does — and checked by tests/data/game/hud/check_filter_frame.py: the overlays against
// Pillow's composite of the generated pattern sprites (so the frame differs from the
// plain one exactly on the pattern's rows and cells), the shaders against numpy's rule
// of each filter (channels snapped to 32 levels, four greens by brightness).
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "road/road.h"
#include "settings_file.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear_alpha{"draw_clear_alpha"}, f_draw_rectangle_colour{"draw_rectangle_colour"},
    f_draw_surface{"draw_surface"}, f_application_get_position{"application_get_position"},
    f_application_surface_draw_enable{"application_surface_draw_enable"}, f_gpu_set_blendenable{"gpu_set_blendenable"};
GameVar v_filter{"filter"}, v_filter_amt{"filter_amt"};
BuiltinVar b_application_surface{"application_surface"};

// The generated sprites beside the built data file: build/<kind>/assets/game/sprites.
std::string SpriteFolder()
{
    std::string path = GAME_DATA_FILE;
    return path.substr(0, path.rfind("/bin/data/")) + "/assets/game/sprites";
}

template <class... Args>
QFRValue Builtin(const GameFunc& func, const Args&... args)
{
    return Call(GameFixture::Self(), GameFixture::Self(), func, args...);
}

class FilterPixels : public GameFixture {
protected:
    void SetUp() override
    {
        m_filter = Global(v_filter).asReal();
        m_amt = Global(v_filter_amt).asReal();
        // The blocks: red across, green down, blue from both, one colour each.
        m_base = Builtin(f_surface_create, 320, 224);
        Builtin(f_surface_set_target, m_base);
        Builtin(f_draw_clear_alpha, 0, 1);
        for (int by = 0; by < 28; ++by)
            for (int bx = 0; bx < 40; ++bx) {
                const int colour = (bx * 37 % 256) | (by * 53 % 256) << 8 | ((bx * by * 11 + 17) % 256) << 16;
                Builtin(f_draw_rectangle_colour, bx * 8, by * 8, bx * 8 + 8, by * 8 + 8, colour, colour, colour, colour,
                        false);
            }
        Builtin(f_surface_reset_target);
        Builtin(f_surface_save, m_base, Str("filter_base.png"));
    }
    void TearDown() override
    {
        Builtin(f_surface_free, m_base);
        SetGlobal(v_filter, m_filter);
        SetGlobal(v_filter_amt, m_amt);
        Builtin(f_application_surface_draw_enable, true);
    }

    static std::string Check(const std::string& kind, int filter, double amount, const std::string& out)
    {
        char args[64];
        std::snprintf(args, sizeof args, " %s %d %g ", kind.c_str(), filter, amount);
        std::string reply = Shell("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/game/hud/check_filter_frame.py" + std::string(args) +
                                  SaveArea() + "/filter_base.png " + SaveArea() + "/" + out + " " + SpriteFolder());
        while (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    }

    QFRValue m_base;
    double m_filter = 0, m_amt = 1;
};

TEST_F(FilterPixels, OverlaysCoverTheFrameWithTheirPatterns)
{
    for (int filter : {0, 1, 2, 3, 4, 5}) {
        for (double amount : {1.0, 0.5}) {
            SCOPED_TRACE(std::to_string(filter) + " at " + std::to_string(amount));
            SetGlobal(v_filter, filter);
            SetGlobal(v_filter_amt, amount);
            const QFRValue out = Builtin(f_surface_create, 320, 224);
            Builtin(f_surface_set_target, out);
            Builtin(f_draw_clear_alpha, 0, 1);
            Builtin(f_gpu_set_blendenable, false);
            Builtin(f_draw_surface, m_base, 0, 0);
            Builtin(f_gpu_set_blendenable, true);
            Script(tws_Script_video_overlay_draw);
            Builtin(f_surface_reset_target);
            Builtin(f_surface_save, out, Str("filter_overlay.png"));
            Builtin(f_surface_free, out);
            EXPECT_EQ(Check("overlay", filter, amount, "filter_overlay.png"), "ok");
        }
    }
}

TEST_F(FilterPixels, ShaderPassesSnapColoursAndShadeGreen)
{
    const QFRValue app = BuiltinValue(Self(), b_application_surface);
    const QFRValue pos = Builtin(f_application_get_position);
    ASSERT_EQ(Index(pos, 0).asReal(), 0);
    ASSERT_EQ(Index(pos, 1).asReal(), 0);
    const double w = Index(pos, 2).asReal(), h = Index(pos, 3).asReal();
    for (int filter : {4, 5}) {
        for (double amount : {1.0, 0.5}) {
            SCOPED_TRACE(std::to_string(filter) + " at " + std::to_string(amount));
            SetGlobal(v_filter, filter);
            SetGlobal(v_filter_amt, amount);
            Builtin(f_surface_set_target, app);
            Builtin(f_gpu_set_blendenable, false);
            Builtin(f_draw_surface, m_base, 0, 0);
            Builtin(f_gpu_set_blendenable, true);
            Builtin(f_surface_reset_target);
            const QFRValue window = Builtin(f_surface_create, w, h);
            Builtin(f_surface_set_target, window);
            Builtin(f_draw_clear_alpha, 0, 1);
            Script(tws_Script_video_post_draw);
            Builtin(f_surface_reset_target);
            Builtin(f_surface_save, window, Str("filter_shader.png"));
            Builtin(f_surface_free, window);
            EXPECT_EQ(Check("shader", filter, amount, "filter_shader.png"), "ok");
        }
    }
}

}  // namespace
