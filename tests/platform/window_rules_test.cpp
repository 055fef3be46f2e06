// The window's rules that need no display (fitting the game to the screen, names
// without their quotes), and the runner's executable started where there is no
// display at all.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "core/timing.h"
#include "platform/gl_view.h"
#include "platform/os/display_size.h"
#include "platform/main_window.h"
#include "support/display_leaks.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "support/suite_paths.h"

TEST(MainWindow, GameSizeIsFittedToTheVisibleScreenKeepingItsAspect)
{
    const struct {
        double w, h, visibleW, visibleH, frame;
        double outW, outH;
    } cases[] = {
        // Narrower screen: the width ratio is taken in single precision (1.3333334).
        {1920, 1080, 1440, 875, 28, 1440, 1080 / double(1.3333334f)},
        // Fits as it is: never enlarged.
        {320, 240, 1024, 768, 28, 320, 240},
        // Too high for the screen less the frame.
        {800, 1200, 1920, 1080, 40, 800 / double(float(1200.0 / 1040.0)), 1040},
        // Both: the width first, then the height of the result.
        {3000, 3000, 1500, 1000, 0, 1000, 1000},
    };
    for (const auto& c : cases) {
        double w = 0, h = 0;
        FitContentSize(c.w, c.h, c.visibleW, c.visibleH, c.frame, &w, &h);
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_DOUBLE_EQ(w, c.outW);
        EXPECT_DOUBLE_EQ(h, c.outH);
    }
}

TEST(MainWindow, NamesLoseOnePairOfEnclosingQuotes)
{
    const struct {
        const char* in;
        int size;
        const char* out;
    } cases[] = {
        {"\"My Game\"", 512, "My Game"},
        {"My Game", 512, "My Game"},
        {"\"", 512, ""},
        {"\"\"", 512, ""},
        {"\"Open", 512, "Open"},                  // no closing quote: nothing more is dropped
        {"\"Long name\"", 5, "Long"},             // cut to the buffer, terminated
        {"", 512, ""},
    };
    for (const auto& c : cases) {
        char out[512];
        std::memset(out, 'z', sizeof out);
        RemoveBeginingAndEndQuotes(c.in, out, c.size);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

// Without a text of its own the game is named by the bundle's information: its display
// name, else its name.
// The blanks are counted from the clock at the display's rate: a wait of two blanks
// ends within about two periods, and a display that reports no rate has no blank to
// wait for (the count would never move, and the wait would last its 100 seconds).
TEST(MainWindow, TheFrameWaitEndsAtItsBlankOrAtOnceWithoutARate)
{
    const double rate = g_DisplayRefresh;
    for (const double hz : {0.0, 100.0}) {
        SCOPED_TRACE(hz);
        g_DisplayRefresh = hz;
        const int64_t t0 = Timing_Time();
        WaitForVBlank(2);
        const int64_t waited = Timing_Time() - t0;
        if (hz == 0.0) {
            EXPECT_LT(waited, 5000);
        } else {
            EXPECT_LT(waited, 1000000);
            EXPECT_EQ(g_LastVSync, g_CurrVSync);
        }
    }
    g_DisplayRefresh = rate;
}

TEST(MainWindow, NoNameTakesTheBundlesDisplayNameThenItsName)
{
    namespace fs = std::filesystem;
    const std::string info = GLView_BundleInfoFile();
    std::string kept;
    const bool hadInfo = fs::exists(info);
    if (hadInfo) kept = ReadFileText(info);
    const bool madeFolder = !fs::exists(fs::path(info).parent_path());
    fs::create_directories(fs::path(info).parent_path());
    const struct {
        const char* info;
        const char* name;
    } cases[] = {
        {"CFBundleName = Short\nCFBundleDisplayName = Pelmont Rally\r\n", "Pelmont Rally"},
        {"CFBundleName=Short\n", "Short"},
        {"CFBundleDisplayName =\nCFBundleName = Short\n", ""},   // given, if empty
        {"CFBundleNameX = No\n", "Pelmont"},
    };
    for (const auto& c : cases) {
        std::ofstream(info, std::ios::binary | std::ios::trunc) << c.info;
        PropagateGameName(nullptr);
        EXPECT_STREQ(DisplayedGameName, c.name) << c.info;
    }
    PropagateGameName("\"Given\"");
    EXPECT_STREQ(DisplayedGameName, "Given");
    if (hadInfo) std::ofstream(info, std::ios::binary | std::ios::trunc) << kept;
    else fs::remove(info);
    if (madeFolder) fs::remove(fs::path(info).parent_path());
}

// Without a display the runner says so and ends with a failure; "-headless" needs
// no display, and a missing game file is reported, not a crash.
TEST(RunnerWithoutDisplay, ReportsAndExitsWithFailure)
{
    gamedata::Game game;
    game.name = "NoDisplay";
    gamedata::Room room;
    room.name = "rm_only";
    game.rooms.push_back(room);
    const std::string gamePath = ProcessTempFolder("tw_test_") + "/no_display.ios";
    gamedata::WriteGameFile(game, gamePath);
    const std::string errPath = ProcessTempFolder("tw_test_") + "/no_display.err";

    const struct {
        const char* what;
        std::string arguments;
        const char* message;
    } cases[] = {
        {"a window", "-noaudio -game " + gamePath, "No display to open the game's window on"},
        {"headless, no game file", "-headless -noaudio -game /nonexistent/folder/game.ios", "No game file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + std::string(TW_RUNNER_EXE) + " " +
                                    c.arguments + " >/dev/null 2>" + errPath;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = ReadFileText(errPath);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    }
}
