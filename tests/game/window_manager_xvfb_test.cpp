// The real runner under a test-owned X server, as a player meets it: under a window
// manager that maximises the window before its first frame (matchbox on a 1280 x 800
// screen), the title fills the real window, scaled with its aspect kept; and a key
// tapped for one millisecond, shorter than a frame, still moves the title's menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/file_text.h"
#include "support/png_pixels.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "game_window.h"

namespace {

using namespace game_window;

// The title's labels: unselected and selected fill colours (RGB as grabbed).
constexpr uint32_t kWmLabel = 0x96A5C3, kWmLabelSelected = 0xFFF0A0;

uint32_t WmPixel(const std::vector<uint8_t>& rgba, int w, int x, int y)
{
    const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
    return uint32_t(rgba[at]) << 16 | uint32_t(rgba[at + 1]) << 8 | rgba[at + 2];
}

bool WmIsLabel(uint32_t rgb) { return rgb == kWmLabel || rgb == kWmLabelSelected; }

// Label pixels of the golden centre that the grab's centre lacks, and label pixels the
// grab has where the golden has none. The labels stand still; the road behind them
// moves, so only they are compared.
struct WmLabelDiff {
    int golden = 0, missing = 0, extra = 0;
};
WmLabelDiff CompareCentre(const WindowGrab& grab, const std::vector<uint8_t>& golden)
{
    WmLabelDiff diff;
    const int left = (grab.w - 320) / 2, top = (grab.h - 224) / 2;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool want = WmIsLabel(WmPixel(golden, 320, x, y));
            const bool seen = WmIsLabel(WmPixel(grab.rgba, grab.w, left + x, top + y));
            diff.golden += want;
            diff.missing += want && !seen;
            diff.extra += seen && !want;
        }
    return diff;
}

class WindowManaged : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
        if (!m_x.Start(&why, "1280x800x24")) GTEST_SKIP() << why;
        if (!m_x.StartWindowManager()) GTEST_SKIP() << "no matchbox-window-manager";
    }
    XServer m_x;
};

// The game asks for 960 x 672; matchbox keeps it at 1280 x 800 without telling it so
// through a configure event. The title is drawn 800 rows high and 1143 wide, centred,
// with black bars left and right, and its centre is the golden's (window_maximised_title.png).
TEST_F(WindowManaged, TheTitleIsScaledIntoTheMaximisedWindow)
{
    const std::string root = ProcessTempFolder("window_managed_");
    const pid_t game = StartGame(root);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << "no game window";
    ASSERT_TRUE(WaitForMainLoop(root)) << "the game never started";
    int w = 0, h = 0;
    const std::vector<uint8_t> golden =
        PngPixels(ReadFileText(TW_TEST_DATA "/../game/window_maximised_title.png"), &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 224);
    WindowGrab last;
    WmLabelDiff diff;
    // The first frames may still show the splash: wait for the title's labels.
    const bool matched = WaitForScreen(window, [&](const WindowGrab& grab) {
        last = grab;
        if (grab.w != 1280 || grab.h != 800) return false;
        diff = CompareCentre(grab, golden);
        return diff.missing * 50 <= diff.golden && diff.extra * 50 <= diff.golden;
    });
    EXPECT_TRUE(matched) << last.w << "x" << last.h << ": " << diff.missing << " of " << diff.golden
                         << " label pixels missing, " << diff.extra << " extra";
    ASSERT_EQ(last.w, 1280);
    // Pillarboxed: black beside the picture, picture inside it, on every row.
    for (int y : {0, 399, 799}) {
        EXPECT_EQ(WmPixel(last.rgba, last.w, 10, y), 0u) << y;
        EXPECT_EQ(WmPixel(last.rgba, last.w, 1269, y), 0u) << y;
        EXPECT_NE(WmPixel(last.rgba, last.w, 100, y), 0u) << y;
        EXPECT_NE(WmPixel(last.rgba, last.w, 1180, y), 0u) << y;
    }
    EndGame(game);
}

class ShortTap : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
        if (!m_x.Start(&why)) GTEST_SKIP() << why;
    }
    XServer m_x;
};

// Down pressed and let go within a millisecond, so both events reach the game between
// two of its steps: the title's selection moves one entry for each tap. A click as short
// on the social-page icon (x 298..314, y 184..200 of the room, (918, 576) in the window)
// opens the page: the step that latches it sees the button pressed.
TEST_F(ShortTap, OneMillisecondTapsMoveTheTitleMenuAndClickItsLink)
{
    constexpr int kTitleTop = 78, kTitlePitch = 18;
    const std::string root = ProcessTempFolder("short_tap_");
    const std::string bin = root + "/bin", opened = root + "/opened.txt";
    std::filesystem::create_directories(bin);
    {
        std::ofstream recorder(bin + "/xdg-open");
        recorder << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << opened << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const pid_t game = StartGame(root + "/data", bin);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << "no game window";
    XServer::Run("xdotool windowfocus --sync " + window);
    ASSERT_TRUE(WaitForMainLoop(root + "/data")) << "the game never started";
    ASSERT_TRUE(WaitForSelection(window, kTitleTop)) << "no title\n" << ReadFileText(RunnerLog(root + "/data"));
    for (int i = 1; i <= 2; ++i) {
        XServer::Run("xdotool keydown Down sleep 0.001 keyup Down");
        EXPECT_TRUE(WaitForSelection(window, kTitleTop + i * kTitlePitch)) << "tap " << i;
    }
    XServer::Run("xdotool mousemove --window " + window + " 918 576 mousedown 1 sleep 0.001 mouseup 1");
    bool clicked = false;
    for (int wait = 0; wait < 300 && !clicked; ++wait) {
        clicked = ReadFileText(opened).find("http") != std::string::npos;
        if (!clicked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(clicked) << "the short click on the link icon was lost";
    EndGame(game);
}

}  // namespace
