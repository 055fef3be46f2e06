// The view's frame bracket on a real context of SDL's offscreen driver: a frame begins
// with a clear only when the view has to be cleared (made, given a render size, or
// reshaped by a resize of the window), and otherwise keeps what the drawable holds.
// The context runs in a child process: the video it brings up stays for the process.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/gl_view.h"
#include "platform/main_window.h"
#include "platform/os/backend.h"
#include "support/child_require.h"

namespace {

constexpr int kViewWidth = 64, kViewHeight = 48;

// The red and green of the drawable's centre, read inside a frame begun with the clear
// colour red; the frame is ended without a swap.
std::pair<int, int> CentreAfterBeginRender()
{
    glClearColor(1, 0, 0, 1);
    GLView_BeginRender(false);
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(kViewWidth / 2, kViewHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    GLView_EndRender(false, false);
    return {pixel[0], pixel[1]};
}

void FillGreen()
{
    GLView_BeginRender(false);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLView_EndRender(false, false);
}

void ClearsFollowTheViewsReshapes()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    REQUIRE(Backend::VideoInit(&error));
    if (!Backend::CreateWindow("reshape", kViewWidth, kViewHeight, true, &error) || !GLView_Create(kViewWidth, kViewHeight)) {
        std::fprintf(stderr, "no context: %s\n", error.c_str());
        std::_Exit(0);                            // no EGL under the offscreen driver: nothing to test
    }
    REQUIRE(CentreAfterBeginRender() == std::make_pair(255, 0));   // a new view is cleared

    FillGreen();
    REQUIRE(CentreAfterBeginRender() == std::make_pair(0, 255));   // nothing asked for a clear

    FillGreen();
    MainWindowResized(kViewWidth, kViewHeight);
    REQUIRE(CentreAfterBeginRender() == std::make_pair(255, 0));   // reshaped: cleared once
    FillGreen();
    REQUIRE(CentreAfterBeginRender() == std::make_pair(0, 255));

    FillGreen();
    MainWindowResized(0, kViewHeight);                                 // no area: no frame to set
    REQUIRE(CentreAfterBeginRender() == std::make_pair(0, 255));
    std::_Exit(0);
}

TEST(GLViewReshapeOffscreen, AResizedViewIsClearedAtTheNextFrameOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ClearsFollowTheViewsReshapes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
