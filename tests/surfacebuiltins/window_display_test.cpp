// Display and window built-ins without a window: the stored settings and their
// fixed values, and every row of these areas called with too few and wrong-kind
// arguments (the fetchers' messages, nothing read past the arguments given).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/game_chunk.h"
#include "core/timing.h"
#include "draw/sprite.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "surfacebuiltins/rows_once.h"

namespace {

// The built-ins under test write globals that outlive a test, so the fixture puts the shared ones
// back after each test. State it doesn't cover, such as the sleep margin and the IDE version, is
// saved and restored by the test that changes it.
class WindowDisplay : public BuiltinTest {
protected:
    // GoogleTest runs this once before the suite's first test, so the built-ins can then be called
    // by name in each of them.
    static void SetUpTestSuite() { RegisterRowsOnce(); }
    void TearDown() override
    {
        // These resets also run when an ASSERT leaves a test body early. The timing test relies on
        // them: it expects method 1 before it has set anything.
        g_MouseLocked = false;
        gMainWindowCursor = 0;
        g_FrameTimingMethod = 1;
        g_FixedTickUpdate = true;
        BuiltinTest::TearDown();
    }
};

TEST_F(WindowDisplay, TimingMethodTakesOnlyItsThreeValues)
{
    EXPECT_EQ(Call("display_get_timing_method", {}).val, 1.0);
    // The order of the cases matters, because each starts from the method the one before left.
    // After 2 is set, 3 and -1 are refused and 2 stays; 0 and 1 are then taken. Putting 3 first
    // would expect 1, not 2.
    const struct {
        double set;
        double method;
        bool fixed;
    } cases[] = {{2, 2, false}, {3, 2, false}, {-1, 2, false}, {0, 0, true}, {1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        Call("display_set_timing_method", {R(c.set)});
        EXPECT_EQ(Call("display_get_timing_method", {}).val, c.method);
        // The game timer has to follow the method: it is fixed for 0 and 1, and not fixed for 2.
        EXPECT_EQ(g_GameTimer.IsFixed(), c.fixed);
    }
    const uint32_t margin = g_SleepMargin;
    Call("display_set_sleep_margin", {R(25)});
    EXPECT_EQ(Call("display_get_sleep_margin", {}).val, 25.0);
    g_SleepMargin = margin;
}

TEST_F(WindowDisplay, StoredSettingsAndFixedValues)
{
    // Where value and expected differ, the setter's argument isn't simply stored. The
    // anti-aliasing levels and the prune fraction are limited to 0..1, so 1.5 reads back as 1 and
    // -0.5 as 0, while 0.25 is kept. Settings such as showborder keep their fixed value whatever
    // is passed.
    const struct {
        const char* set;
        double value;
        const char* get;
        double expected;
    } cases[] = {
        {"window_set_colour", 255, "window_get_colour", 255},
        {"window_set_color", double(0xFF123456u), "window_get_color", double(0x123456)},
        {"window_set_showborder", 0, "window_get_showborder", 1},
        {"window_set_sizeable", 1, "window_get_sizeable", 0},
        {"window_set_stayontop", 1, "window_get_stayontop", 0},
        {"window_set_showicons", 1, "window_get_showicons", 0},
        {"window_set_visible", 0, "window_get_visible", 1},
        {"window_enable_borderless_fullscreen", 1, "window_get_borderless_fullscreen", 1},
        {"window_enable_borderless_fullscreen", 0, "window_get_borderless_fullscreen", 0},
        {"draw_set_swf_aa_level", 1.5, "draw_get_swf_aa_level", 1},
        {"draw_set_svg_aa_level", -0.5, "draw_get_svg_aa_level", 0},
        {"draw_set_svg_aa_level", 0.25, "draw_get_svg_aa_level", 0.25},
        {"vector_sprite_cache_prune_fraction", 2, "vector_sprite_cache_get_prune_fraction", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        Call(c.set, {R(c.value)});
        EXPECT_NEAR(Call(c.get, {}).val, c.expected, 1e-6);
    }
    // The getter reported only the low 24 bits, 0x123456, yet the stored colour still has its top
    // byte at 0xFF.
    EXPECT_EQ(g_OutsideViewColour >> 24, 0xFFu);
    // The kind is checked before the payload, since an integer result is read from v32 or v64 and
    // not from val.
    const QFRValue limit = Call("vector_sprite_cache_get_limit", {});
    EXPECT_EQ(limit.Kind(), VALUE_INT32);
    EXPECT_EQ(limit.v32, 33554432);
    Call("vector_sprite_cache_prune_age", {R(60)});
    EXPECT_EQ(Call("vector_sprite_cache_get_prune_age", {}).v32, 60);
    const QFRValue age = Call("vector_sprite_cache_get_oldest_entry_age", {});
    EXPECT_EQ(age.Kind(), VALUE_INT64);
    EXPECT_EQ(age.v64, -1);
    EXPECT_EQ(Call("display_set_ui_visibility", {R(1)}).val, 0.0);
    EXPECT_EQ(Call("display_get_orientation", {}).val, 0.0);
}

TEST_F(WindowDisplay, FullScreenRequestsAResetAndSizesNeedBothSides)
{
    // Cleared first, so that a 1 afterwards can only come from the call being tested.
    g_DoReset = 0;
    Call("window_set_fullscreen", {R(1)});
    EXPECT_EQ(Call("window_get_fullscreen", {}).val, 1.0);
    EXPECT_EQ(g_DoReset, 1);
    Call("window_set_fullscreen", {R(0)});
    EXPECT_EQ(Call("window_get_fullscreen", {}).val, 0.0);
    g_DoReset = 0;
    // The second argument of display_reset ends up in g_Sync: 0 here, then 1 in the next call.
    Call("display_reset", {R(0), R(0)});
    EXPECT_EQ(g_DoReset, 1);
    EXPECT_EQ(g_Sync, 0);
    Call("display_reset", {R(0), R(1)});
    EXPECT_EQ(g_Sync, 1);
    // Leaves no reset request pending for the tests that follow.
    g_DoReset = 0;

    // Taken before the calls, because a size with either side at zero or below must change
    // neither. With 640 by -1, the valid width of 640 is dropped too.
    const int32_t w = g_DeviceWidth, h = g_DeviceHeight;
    Call("window_set_size", {R(0), R(480)});
    Call("window_set_size", {R(640), R(-1)});
    EXPECT_EQ(Call("window_get_width", {}).val, double(w));
    EXPECT_EQ(Call("window_get_height", {}).val, double(h));
    EXPECT_EQ(Call("display_get_width", {}).val, double(Graphics_DisplayWidth()));
}

TEST_F(WindowDisplay, CursorAndMouseLock)
{
    Call("window_set_cursor", {R(3)});
    EXPECT_EQ(Call("window_get_cursor", {}).val, 3.0);
    // Locking the mouse also hides the cursor, so window_get_cursor goes from 3 to -1, and it
    // leaves one mouse delta to be skipped.
    Call("window_mouse_set_locked", {R(1)});
    EXPECT_EQ(Call("window_mouse_get_locked", {}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("window_mouse_get_locked", {}).val, 1.0);
    EXPECT_EQ(Call("window_get_cursor", {}).val, -1.0);
    EXPECT_EQ(g_MouseDeltaSkip, 1);
    // While the mouse is locked, setting a cursor does not bring it back; the same call works once
    // the lock is off.
    Call("window_set_cursor", {R(0)});
    EXPECT_EQ(Call("window_get_cursor", {}).val, -1.0);
    Call("window_mouse_set_locked", {R(0)});
    EXPECT_EQ(Call("window_get_cursor", {}).val, -1.0);  // unlocking does not show it again
    Call("window_set_cursor", {R(0)});
    EXPECT_EQ(Call("window_get_cursor", {}).val, 0.0);
}

TEST_F(WindowDisplay, CaptionOnlyForItsIdeVersions)
{
    // TearDown does not restore this global, so the test keeps the old value and puts it back at
    // its end.
    const int32_t version = g_IDE_Version;
    g_IDE_Version = 3;
    Call("window_set_caption", {S("Pelmont Rally")});
    EXPECT_EQ(TextOf(Call("window_get_caption", {})), "Pelmont Rally");
    // The direct C++ call and the built-in share one caption, so the built-in getter sees this
    // text.
    QFTWS_window_set_caption("Direct");
    EXPECT_EQ(TextOf(Call("window_get_caption", {})), "Direct");
    g_IDE_Version = 1;
    Call("window_set_caption", {S("ignored")});
    // Still the earlier caption, which shows that the call made under version 1 had no effect.
    EXPECT_EQ(TextOf(Call("window_get_caption", {})), "Direct");
    g_IDE_Version = version;
}

TEST_F(WindowDisplay, VisibleRectsAreEightRealsPerDisplay)
{
    // A 10 by 10 rectangle far up and left of the displays, so it overlaps none of them and the
    // first four reals of each group must be zero.
    const QFRValue rects = Call("window_get_visible_rects", {R(-100000), R(-100000), R(-99990), R(-99990)});
    // An ASSERT, because pArray may only be followed when the result really is an array.
    ASSERT_EQ(rects.Kind(), VALUE_ARRAY);
    const int n = rects.pArray->length;
    EXPECT_EQ(n % 8, 0);
    // Group d starts at element d * 8; for the second display, elements 8 to 11 are checked. An
    // empty array passes without a check.
    for (int d = 0; d < n / 8; ++d)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rects.pArray->m_Array[d * 8 + i].val, 0.0) << d << "," << i;
}

// Every row that reads arguments, called with each shorter list: the report names
// the row, and AddressSanitizer sees no read past the list.
TEST_F(WindowDisplay, MissingAndWrongArgumentsAreReportedNotRead)
{
    // argc is the number of arguments a row needs. The loop below stops one short of it, so
    // window_set_rectangle, with 4, is called with 0, 1, 2 and 3 arguments and never with a full
    // list. A new row needs its exact count here: too high a number would make a complete call and
    // expect an error from it.
    const struct {
        const char* name;
        int argc;
    } rows[] = {
        {"display_reset", 2}, {"display_mouse_set", 2}, {"draw_enable_drawevent", 1},
        {"display_set_timing_method", 1}, {"display_set_sleep_margin", 1}, {"draw_enable_swf_aa", 1},
        {"draw_set_svg_aa_level", 1}, {"vector_sprite_cache_limit", 1}, {"vector_sprite_cache_prune_age", 1},
        {"window_set_fullscreen", 1}, {"window_set_caption", 1}, {"window_set_min_width", 1},
        {"window_set_cursor", 1}, {"window_set_colour", 1}, {"window_set_position", 2}, {"window_set_size", 2},
        {"window_set_rectangle", 4}, {"window_mouse_set", 2}, {"window_mouse_set_locked", 1},
        {"window_view_mouse_get_x", 1}, {"window_get_visible_rects", 4}, {"screen_save", 1},
        {"screen_save_part", 5}, {"draw_getpixel", 2}, {"draw_getpixel_ext", 2}, {"surface_create", 2},
        {"surface_resize", 3}, {"surface_get_width", 1}, {"surface_set_target", 1}, {"surface_set_target_ext", 2},
        {"surface_get_target_ext", 1}, {"draw_surface", 3}, {"draw_surface_ext", 8},
        {"draw_surface_stretched", 5}, {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7},
        {"draw_surface_part_ext", 11}, {"draw_surface_general", 15}, {"surface_copy", 4},
        {"surface_copy_part", 8}, {"surface_getpixel", 3}, {"surface_getpixel_ext", 3}, {"surface_save", 2},
        {"surface_save_part", 6}, {"surface_depth_disable", 1}, {"shader_enable_corner_id", 1},
        {"surface_format_is_supported", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each short count in turn, the earlier arguments being good numbers (or a name).
        for (int given = 0; given < row.argc; ++given) {
            std::vector<QFRValue> args;
            // Rows with "save" in their name get a string as first argument; the other arguments
            // are the number 1.
            for (int i = 0; i < given; ++i) args.push_back(i == 0 && std::string(row.name).find("save") != std::string::npos
                                                               ? S("x.png")
                                                               : R(1));
            // Gathers the errors reported while the call runs, so each report belongs to one row
            // and one argument count.
            const std::string report = errors.During([&] { Call(row.name, args); });
            EXPECT_NE(report.find(row.name), std::string::npos) << given << ": " << report;
        }
    }
}

}  // namespace
