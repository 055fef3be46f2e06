// The window operations on a real window of SDL's offscreen driver: position, the
// displays' rectangles, and a window put back onto the display after it was moved
// off every one. The window runs in a child process: the video it brings up stays
// for the process.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "draw/window_views.h"
#include "platform/gl_view.h"
#include "platform/main_window.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "platform/shell.h"
#include "runner/game_header.h"
#include "support/child_require.h"

namespace {

void WindowOperationsOnAnOffscreenWindow()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    REQUIRE(Backend::VideoInit(&error));
    if (!Backend::CreateWindow("ops", 200, 100, false, &error)) {
        std::fprintf(stderr, "no window: %s\n", error.c_str());
        std::_Exit(0);                            // no EGL under the offscreen driver: nothing to test
    }
    Backend::Rect screen;
    REQUIRE(Backend::DisplayBounds(0, &screen));
    g_WindowWidth = g_ClientWidth = 200;
    g_WindowHeight = g_ClientHeight = 100;

    GR_Window_Set_Rectangle(50, 60, 0, 0);        // the size part is ignored
    REQUIRE(GR_Window_Get_X() == 50);
    REQUIRE(GR_Window_Get_Y() == 60);
    REQUIRE(g_WindowWidth == 200);

    double* rects = nullptr;
    const int count = GR_Display_Get_Visible_Rects(-100, -100, 100, 100, &rects);
    const std::unique_ptr<double[]> owned(rects);
    REQUIRE(count >= 1 && rects != nullptr);
    const double expected[8] = {0, 0, 100, 100, 0, 0, double(screen.w), double(screen.h)};
    for (int i = 0; i < 8; ++i) REQUIRE(rects[i] == expected[i]);

    // Wholly right of and above the display: back to its right and top edges.
    GR_Window_Set_Position(screen.w + 500, -900);
    REQUIRE(GR_Window_Get_X() == screen.w + 500);
    EnsureWindowIsVisible();
    REQUIRE(GR_Window_Get_X() == screen.w - 200);
    REQUIRE(GR_Window_Get_Y() == 0);

    // Partly on the display: left where it is.
    GR_Window_Set_Position(-150, 20);
    EnsureWindowIsVisible();
    REQUIRE(GR_Window_Get_X() == -150);
    REQUIRE(GR_Window_Get_Y() == 20);

    // Wholly left and below.
    GR_Window_Set_Position(-1000, screen.h + 40);
    EnsureWindowIsVisible();
    REQUIRE(GR_Window_Get_X() == 0);
    REQUIRE(GR_Window_Get_Y() == screen.h - 100);

    GR_Window_Center();
    REQUIRE(GR_Window_Get_X() == (screen.w - 200) / 2);
    REQUIRE(GR_Window_Get_Y() == (screen.h - 100) / 2);

    // A new size in full screen: the sizes read what the window has (the screen on a
    // real display; this driver keeps the window's size), and the size is applied again
    // once full screen ends.
    wind_fullscreen_borderless = 0;
    ToggleFullScreen();
    REQUIRE(IsFullScreen());
    g_NeedsResizeAfterFullScreen = 0;
    SetWindowSize(300, 150);
    int w = 0, h = 0;
    Backend::GetSize(&w, &h);
    REQUIRE(g_WindowWidth == w && g_WindowHeight == h);
    REQUIRE(g_InitialScreenSizeX == w && g_InitialScreenSizeY == h);
    REQUIRE(g_NeedsResizeAfterFullScreen == 1);
    std::_Exit(0);
}

TEST(WindowOperationsOffscreen, PositionDisplaysAndPuttingTheWindowBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WindowOperationsOnAnOffscreenWindow(), ::testing::ExitedWithCode(0), "");
}

// The pointer leaving the view shows the cursor; coming back, the cursor is chosen
// again: hidden for no cursor (-1), else shown, a cursor hidden at start included.
void CursorAsThePointerLeavesAndComesBack()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    REQUIRE(Backend::VideoInit(&error));
    const auto window = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        REQUIRE(SDL_PushEvent(&e) == 1);
        Shell_HandleEvents();
    };
    struct Case {
        int32_t cursor;
        bool hiddenAfterComingBack;
    };
    const Case cases[] = {{0, false}, {-3, false}, {-1, true}};
    for (const Case& c : cases) {
        gMainWindowCursor = c.cursor;
        HideMouseCursor();                        // as at start without the show-cursor flag
        REQUIRE(g_CursorHidden == 1);
        window(SDL_WINDOWEVENT_LEAVE);
        REQUIRE(g_CursorHidden == 0);
        window(SDL_WINDOWEVENT_ENTER);
        REQUIRE((g_CursorHidden != 0) == c.hiddenAfterComingBack);
    }
    std::_Exit(0);
}

TEST(WindowOperationsOffscreen, CursorAsThePointerLeavesAndComesBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CursorAsThePointerLeavesAndComesBack(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
