// The window operations scripts reach that keep their own state (cursor and mouse
// lock, caption, window colour, full-screen request, size limits), the GUI
// conversion, and the choice of display for a window rectangle. No window is made:
// the platform's calls do nothing without one.
#include <gtest/gtest.h>

#include <string>

#include "builtins/builtin_call.h"
#include "builtins/window_functions.h"
#include "core/game_chunk.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "platform/os/display_size.h"
#include "platform/input/io_state.h"
#include "platform/main_window.h"
#include "runner/game_header.h"
#include "runner/room_draw.h"
#include "support/output_capture.h"

namespace {

// Each test sets the window globals, calls the GR_Window functions or builtins, and checks the
// getters and globals those calls leave behind. These globals outlive a test, so the fixture
// copies the sizes when it is constructed and TearDown writes them back, while cursor, lock,
// colour, version and limits return to fixed values. Most tests walk a table of cases, and in some
// of them a row depends on the state left by the row before it. The display choice is different:
// it works only on the rectangles passed to it.
class WindowOperations : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_MouseLocked = false;
        g_MouseDeltaSkip = 0;
        gMainWindowCursor = 0;
        g_CursorHidden = 0;
        // Version 3 is one of those for which a caption is accepted without force, so a test that
        // follows starts from there.
        g_IDE_Version = 3;
        g_DoReset = 0;
        wind_fullscreen = 0;
        g_OutsideViewColour = 0xFF000000;
        g_GUI_Width = m_guiW;
        g_GUI_Height = m_guiH;
        g_DeviceWidth = m_deviceW;
        g_DeviceHeight = m_deviceH;
        g_WindowWidth = m_windowW;
        g_WindowHeight = m_windowH;
        g_InitialScreenSizeX = m_initialW;
        g_InitialScreenSizeY = m_initialH;
        // The limits are not saved beforehand; -1 on all four is the state every test leaves
        // behind.
        g_WindowMinWidth = g_WindowMaxWidth = g_WindowMinHeight = g_WindowMaxHeight = -1;
    }
    // These initialisers run when the fixture object is built, which googletest does afresh for
    // each test, so they read the globals before the test body changes them.
    int32_t m_guiW = g_GUI_Width, m_guiH = g_GUI_Height, m_deviceW = g_DeviceWidth, m_deviceH = g_DeviceHeight;
    int32_t m_windowW = g_WindowWidth, m_windowH = g_WindowHeight;
    int32_t m_initialW = g_InitialScreenSizeX, m_initialH = g_InitialScreenSizeY;
};

TEST_F(WindowOperations, LockingTheMouseHidesTheCursorUntilAnotherIsChosen)
{
    GR_Window_Set_Cursor(0);
    // A cursor other than -1 leaves g_CursorHidden at 0; -1 is what the getter reports once the
    // lock has hidden it.
    GR_Window_Set_Cursor(-3);
    EXPECT_EQ(GR_Window_Get_Cursor(), -3);
    EXPECT_EQ(g_CursorHidden, 0);

    GR_Window_Mouse_Set_Locked(true);
    EXPECT_TRUE(GR_Window_Mouse_Get_Locked());
    EXPECT_EQ(GR_Window_Get_Cursor(), -1);
    EXPECT_EQ(g_CursorHidden, 1);
    EXPECT_EQ(g_MouseDeltaSkip, 1);               // the jump to the centre is no motion

    // Cleared by hand, because the flag is still 1 from the first lock and a repeated request
    // would otherwise go unnoticed.
    g_MouseDeltaSkip = 0;
    GR_Window_Mouse_Set_Locked(true);             // unchanged: no skip asked again
    EXPECT_EQ(g_MouseDeltaSkip, 0);
    GR_Window_Set_Cursor(0);                      // while locked the cursor stays hidden
    EXPECT_EQ(GR_Window_Get_Cursor(), -1);

    GR_Window_Mouse_Set_Locked(false);            // unlocking does not show it again
    EXPECT_EQ(g_MouseDeltaSkip, 1);
    EXPECT_EQ(GR_Window_Get_Cursor(), -1);
    EXPECT_EQ(g_CursorHidden, 1);
    // With the lock gone, choosing a cursor is what clears the hidden state.
    GR_Window_Set_Cursor(0);
    EXPECT_EQ(GR_Window_Get_Cursor(), 0);
    EXPECT_EQ(g_CursorHidden, 0);
}

TEST_F(WindowOperations, CaptionIsKeptForItsIdeVersionsOrWhenForced)
{
    // Order matters, as the rows share one stored caption: the rows for versions 1 and 4 expect
    // the "Two" stored by the second row. A null caption is stored as an empty string, and quotes
    // stay in the stored text.
    const struct {
        int ide;
        bool force;
        const char* caption;
        const char* stored;                       // the caption afterwards
    } cases[] = {
        {3, false, "Race", "Race"},
        {2, false, "Two", "Two"},
        {1, false, "Ignored", "Two"},
        {4, false, "Ignored", "Two"},
        {4, true, "Forced", "Forced"},
        {3, false, "", ""},
        {3, false, nullptr, ""},
        {3, false, "\"Quoted\"", "\"Quoted\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ide << " " << c.force << " " << (c.caption ? c.caption : "null"));
        g_IDE_Version = c.ide;
        GR_Window_Set_Caption(c.caption, c.force);
        EXPECT_STREQ(GR_Window_Get_Caption(), c.stored);
    }
    // The title the platform got loses its quotes.
    EXPECT_STREQ(DisplayedGameName, "Quoted");
}

TEST_F(WindowOperations, WindowColourAlwaysOpaqueAndReadWithoutAlpha)
{
    // The top byte is replaced, not kept: 0x80ABCDEF is stored as 0xFFABCDEF and reads back as
    // 0xABCDEF.
    const struct {
        uint32_t set, stored, read;
    } cases[] = {
        {0x123456, 0xFF123456, 0x123456},
        {0x80ABCDEF, 0xFFABCDEF, 0xABCDEF},
        {0, 0xFF000000, 0},
    };
    for (const auto& c : cases) {
        GR_Window_Set_Color(c.set);
        EXPECT_EQ(g_OutsideViewColour, c.stored);
        EXPECT_EQ(GR_Window_Get_Color(), c.read);
    }
}

TEST_F(WindowOperations, FullScreenIsARequestForTheNextFrame)
{
    // The getter already answers with the requested state, while g_DoReset marks the change as
    // pending.
    GR_Window_Set_FullScreen(true);
    EXPECT_TRUE(GR_Window_Get_FullScreen());
    EXPECT_EQ(g_DoReset, 1);
    GR_Window_Enable_Borderless_Fullscreen(true);
    EXPECT_TRUE(GR_Window_Get_Borderless_Fullscreen());
    // Switched off again within the test, since TearDown does not touch the borderless setting.
    GR_Window_Enable_Borderless_Fullscreen(false);
    EXPECT_FALSE(GR_Window_Get_Borderless_Fullscreen());
    GR_Window_Set_Showborder(false);
    // The request to hide the border does not show in the getter here, which still answers true.
    EXPECT_TRUE(GR_Window_Get_Showborder());
}

TEST_F(WindowOperations, MinimisingAndRestoringWriteTheirLineOnce)
{
    int id = -1;
    // The function table is shared by the whole process, so the builtins are registered only if an
    // earlier test has not done so.
    if (!Code_Function_Find("window_minimise", &id)) InitWindowFunctions();
    const struct {
        const char* builtin;
        const char* line;
    } cases[] = {
        {"window_minimise", "Minimising window\n"},
        {"window_minimize", "Minimising window\n"},
        {"window_restore", "Attempting to restore window\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the texts apart, and the exact comparison fails if a
        // line is written twice.
        OutputCapture output;
        const QFRValue result = Call(c.builtin, {});
        EXPECT_EQ(OutputCapture::Text(), c.line) << c.builtin;
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.builtin;
    }
}

TEST_F(WindowOperations, SizeNeedsBothSidesAboveZeroAndLimitsAreKept)
{
    // A known starting size, which the three refused rows must leave as it is.
    g_WindowWidth = 320;
    g_WindowHeight = 224;
    const struct {
        int w, h;
        int expectW, expectH;
    } cases[] = {
        {0, 100, 320, 224}, {100, -1, 320, 224}, {-5, -5, 320, 224}, {640, 448, 640, 448}, {1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        GR_Window_Set_Size(c.w, c.h);
        EXPECT_EQ(g_WindowWidth, c.expectW);
        EXPECT_EQ(g_WindowHeight, c.expectH);
    }
    GR_Window_Set_Min_Width(100);
    GR_Window_Set_Max_Width(900);
    GR_Window_Set_Min_Height(80);
    GR_Window_Set_Max_Height(700);
    EXPECT_EQ(g_WindowMinWidth, 100);
    EXPECT_EQ(g_WindowMaxWidth, 900);
    EXPECT_EQ(g_WindowMinHeight, 80);
    EXPECT_EQ(g_WindowMaxHeight, 700);
}

TEST_F(WindowOperations, GuiConversionScalesByGuiOverDeviceSize)
{
    // Each axis is position * GUI size / device size on its own: 101 * 320 / 640 = 50.5 gives 50,
    // and -3 * 320 / 640 = -1.5 gives -1. In the third row only the width is set, so x doubles and
    // y stays 10.
    const struct {
        int guiW, guiH, deviceW, deviceH, wx, wy, x, y;
    } cases[] = {
        {-1, -1, 640, 480, 100, 50, 100, 50},     // unset: the device size
        {320, 240, 640, 480, 101, 51, 50, 25},    // truncated
        {1280, -1, 640, 480, 10, 10, 20, 10},
        {320, 240, 0, 0, 100, 50, 0, 0},          // no device size yet
        {320, 240, 640, 480, -3, -3, -1, -1},     // toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.guiW << "x" << c.guiH << " on " << c.deviceW << "x" << c.deviceH);
        g_GUI_Width = c.guiW;
        g_GUI_Height = c.guiH;
        g_DeviceWidth = c.deviceW;
        g_DeviceHeight = c.deviceH;
        // No row expects -99, so an output left unwritten fails, also in the row without a device
        // size, where 0 must be written.
        int x = -99, y = -99;
        GR_Window_GUI_Convert(c.wx, c.wy, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// Two displays side by side, a third below the first, in the platform's layout.
TEST_F(WindowOperations, DisplayOfAWindowIsTheLargestOverlapOrTheNearest)
{
    // Eight numbers per display, of which the last four are left, top, right and bottom; the
    // second display spans x 1920 to 3200.
    const double rects[] = {
        0, 0, 0, 0, 0,    0,    1920, 1080,
        0, 0, 0, 0, 1920, 0,    3200, 1024,
        0, 0, 0, 0, 0,    1080, 1920, 2160,
    };
    // A window at x 1800, 640 wide, has 120 pixels on the first display and 520 on the second. At
    // 1600 it has 320 on each, and the lower index wins. Below the second display the gap is 1500
    // - 1024 = 476, against 2500 - 1920 = 580 to the third.
    const struct {
        const char* what;
        double x, y, w, h;
        bool nearest;
        int display;
    } cases[] = {
        {"inside the first", 100, 100, 640, 480, false, 0},
        {"mostly on the second", 1800, 100, 640, 480, false, 1},
        {"mostly on the first", 1500, 100, 640, 480, false, 0},
        {"equal overlaps: the first", 1600, 100, 640, 480, false, 0},
        {"touching the second's right edge", 3200, 100, 100, 100, false, 1},
        {"off to the right", 4000, 100, 100, 100, false, -1},
        {"off to the right, nearest", 4000, 100, 100, 100, true, 1},
        {"below the second, nearest by the gap", 2500, 1500, 100, 100, true, 1},
        {"far below, nearest", 100, 5000, 100, 100, true, 2},
        {"above the first, nearest", 500, -500, 100, 100, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetDisplayFromWindow(c.x, c.y, c.w, c.h, 3, rects, c.nearest), c.display);
    }
    // With a display count of 0 the answer is -1 even when the nearest is asked for.
    EXPECT_EQ(GetDisplayFromWindow(0, 0, 10, 10, 0, rects, true), -1);
}

}  // namespace
