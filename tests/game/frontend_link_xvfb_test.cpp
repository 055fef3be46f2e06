// The title screen's social-page icon in the real runner under a test-owned X server:
// a left click on it opens the page, and the mouse moved onto it (xdotool) left it
// selected, so the confirm key opens the page again; QUIT, one up from the icon, ends
// the game. The browser is a recorder named xdg-open, first on the PATH the runner is
// started with, that writes each address it is given. Key taps shorter than a frame
// are taken too.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "game_window.h"

namespace {

namespace fs = std::filesystem;
using namespace game_window;

// The page the settings file names when it names none.
const char* const kSocialPage = "https://brellmark.example.net/flintop-vexra";

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until the file holds `count` lines (or 30 s are up, as for a screen) and gives them.
std::vector<std::string> WaitForLines(const std::string& path, size_t count)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Lines(path).size() < count && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return Lines(path);
}

class TitleLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
        if (!m_x.Start(&why)) GTEST_SKIP() << why;
    }
    XServer m_x;
};

// The recorder standing in for the browser, in root/bin; it writes to root/opened.txt.
std::string LinkRecorder(const std::string& root)
{
    const std::string bin = root + "/bin";
    fs::create_directories(bin);
    {
        std::ofstream recorder(bin + "/xdg-open");
        recorder << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << root << "/opened.txt'\n";
    }
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    return bin;
}

TEST_F(TitleLink, ClickAndHoverWithConfirmOpenThePageAndQuitEndsTheGame)
{
    const std::string root = ProcessTempFolder("frontend_link_");
    const std::string bin = LinkRecorder(root), log = root + "/opened.txt";

    const pid_t game = StartGame(root + "/data", bin);
    std::string why;
    const std::string window = WaitForWindow(game, root + "/data", &why);
    ASSERT_FALSE(window.empty()) << why;
    ASSERT_TRUE(WaitForMainLoop(root + "/data")) << "the game never started";

    // The title is up when its first entry shows selected.
    constexpr int kFirstEntryY = 78, kQuitY = 78 + 6 * 18;
    ASSERT_TRUE(WaitForSelection(window, kFirstEntryY)) << ReadFileText(RunnerLog(root + "/data"));

    // The icon's area is x 298..314, y 184..200 of the 320 x 224 room, shown three times
    // as large in the window: its middle is at (918, 576). The button is held until the
    // page opens: a press let go before the next frame's poll is no press, and a loaded
    // machine can take a second over a frame.
    XServer::Run("xdotool mousemove --window " + window + " 918 576 mousedown 1");
    std::vector<std::string> opened = WaitForLines(log, 1);
    XServer::Run("xdotool mouseup 1");
    EXPECT_EQ(opened, std::vector<std::string>{kSocialPage});

    // The step that took the press saw the pointer on the icon and selected it (the
    // menu's first entry was before), so the confirm key opens the page too.
    XServer::Run("xdotool windowfocus --sync " + window + " key Return");
    opened = WaitForLines(log, 2);
    EXPECT_EQ(opened, (std::vector<std::string>{kSocialPage, kSocialPage}));

    // Up from the icon selects QUIT, the last entry; confirming it ends the game.
    Tap("Up");
    EXPECT_TRUE(WaitForSelection(window, kQuitY));
    Tap("Return");
    // A sanitizer build's exit ends with the leak check's scan of the whole heap, many
    // seconds on a loaded machine (20 were once not enough): as long a wait as the boot's.
    int status = 0;
    pid_t ended = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while ((ended = waitpid(game, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ended, game) << "QUIT did not end the game in 90 s; its log:\n"
                           << ReadFileText(RunnerLog(root + "/data"));
    if (ended != game) EndGame(game);
}

// Down pressed and let go within a millisecond, so both events reach the game between
// two of its steps: the step that takes them sees the key pressed (and released), and
// the title's selection moves one entry for each tap.
TEST_F(TitleLink, OneMillisecondTapsMoveTheMenu)
{
    constexpr int kFirstEntryY = 78, kPitch = 18;
    const std::string root = ProcessTempFolder("frontend_tap_");
    const std::string bin = LinkRecorder(root);
    const pid_t game = StartGame(root + "/data", bin);
    std::string why;
    const std::string window = WaitForWindow(game, root + "/data", &why);
    ASSERT_FALSE(window.empty()) << why;
    XServer::Run("xdotool windowfocus --sync " + window);
    ASSERT_TRUE(WaitForMainLoop(root + "/data")) << "the game never started";
    ASSERT_TRUE(WaitForSelection(window, kFirstEntryY)) << ReadFileText(RunnerLog(root + "/data"));
    for (int i = 1; i <= 2; ++i) {
        XServer::Run("xdotool keydown Down sleep 0.001 keyup Down");
        EXPECT_TRUE(WaitForSelection(window, kFirstEntryY + i * kPitch)) << "tap " << i;
    }
    EndGame(game);
}

}  // namespace
