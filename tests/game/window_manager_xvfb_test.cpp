// The real runner under a test-owned X server and a window manager that maximises the
// window before its first frame (matchbox on a 1280 x 800 screen): the title fills the
// real window, scaled with its aspect kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/file_text.h"
#include "support/png_pixels.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "game_window.h"
#include "support/suite_paths.h"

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
    std::string why;
    const std::string window = WaitForWindow(game, root, &why);
    ASSERT_FALSE(window.empty()) << why;
    ASSERT_TRUE(WaitForMainLoop(root)) << "the game never started";
    int w = 0, h = 0;
    const std::vector<uint8_t> golden =
        PngPixels(ReadFileText(std::string(TW_TEST_DATA) + "/../game/window_maximised_title.png"), &w, &h);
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

}  // namespace
