// The shell on a real X server (Xvfb with Mesa's software renderer): one run of a
// small game through the start-up states, with what can be seen from outside the
// process checked by the X tools (xwininfo, xprop, xdotool): the window's size and
// place, its minimum size, full screen; the splash frame read back with glReadPixels
// against the same image letter-boxed by ImageMagick; the states' durations; the
// debug output file against standard output. Everything is observed during the one
// run (SetUpTestSuite) and checked by the tests below.
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/timing.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "draw/window_views.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "gfx/graphics_frame.h"
#include "gfx/image_readers.h"
#include "platform/gl_view.h"
#include "platform/main_window.h"
#include "platform/os/backend.h"
#include "platform/os/console_output.h"
#include "platform/shell.h"
#include "platform/shell_run.h"
#include "support/file_text.h"
#include "support/held_clock.h"
#include "support/suite_paths.h"
#include "support/temp_folder.h"
#include "support/scoped_environment.h"
#include "support/x_server.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

using Clock = std::chrono::steady_clock;          // held while the shell runs
constexpr std::chrono::milliseconds kTick{5};     // the held clock's move per tick

struct Frame {
    std::vector<uint8_t> rgba;                    // rows top first
};

struct Observed {
    std::string skip;                             // why nothing ran; empty when it did
    std::map<int, double> secondsInState;         // state -> seconds between the ticks that entered and left it
    std::map<int, double> secondsToLeft;          // state -> the same and the tick that left it
    std::vector<int> states;                      // in the order entered
    int notifyByte = -1;                          // read from the exec-notify pipe
    bool notifyVariableGone = false;
    std::string geometry;                         // xdotool getwindowgeometry --shell
    std::string normalHints;                      // xprop WM_NORMAL_HINTS after the limits
    std::string normalHintsNoMax;                 // the same once the maximum is taken back
    std::string mapState;                         // xwininfo
    Frame wide, tall, wideFixed;                  // wideFixed: drawn without shaders
    int rectCount = 0;
    int infoIds[2] = {-1, -1};                    // two Os_Get_Info maps
    std::string renderer, version;
    std::vector<double> rectInside, rectOutside;  // Display_Get_Visible_Rects
    std::string borderlessGeometry, afterBorderlessGeometry;
    bool windowManager = false;
    std::string fullScreenState, afterFullScreenState;
    std::string shownAfterSwap, shownAfterNoSwap, shownAfterSecondSwap;  // the window's centre, "#RRGGBB"
    int status = -1;
    std::string stdoutText, debugText;
};

Observed s_seen;
XServer s_server;


Frame ReadSplashFrame()
{
    Frame frame;
    frame.rgba.resize(size_t(kWidth) * kHeight * 4);
    std::vector<uint8_t> rows(frame.rgba.size());
    GLView_BeginRender(true);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    GLView_EndRender(false, false);
    for (int y = 0; y < kHeight; ++y)             // OpenGL's rows run bottom up
        std::memcpy(&frame.rgba[size_t(y) * kWidth * 4], &rows[size_t(kHeight - 1 - y) * kWidth * 4], kWidth * 4);
    return frame;
}

// A few ticks and a pause, so the X server has seen the requests before a tool asks.
void Settle(int ticks = 5)
{
    for (int i = 0; i < ticks && !Shell_Ended(); ++i) {
        Shell_HandleEvents();
        timerFunc();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Shell_HandleEvents();
}

std::string WindowArg()
{
    return std::to_string(Backend::NativeWindowId());
}

void WhileInSplashHold()
{
    const std::string id = WindowArg();
    s_seen.geometry = XServer::Run("xdotool getwindowgeometry --shell " + id);
    s_seen.mapState = XServer::Run("xwininfo -id " + id);
    // Set after start-up, as a game's window_set_min_width and the others would.
    GR_Window_Set_Min_Width(200);
    GR_Window_Set_Min_Height(150);
    GR_Window_Set_Max_Width(900);
    GR_Window_Set_Max_Height(700);
    Settle(1);
    s_seen.normalHints = XServer::Run("xprop -id " + id + " WM_NORMAL_HINTS");
    GR_Window_Set_Max_Width(-1);
    GR_Window_Set_Max_Height(-1);
    Settle(1);
    s_seen.normalHintsNoMax = XServer::Run("xprop -id " + id + " WM_NORMAL_HINTS");
    s_seen.wide = ReadSplashFrame();
    EXPECT_TRUE(GLView_SetSplashFile((std::string(TW_TEST_DATA) + "/splash/tall.png").c_str()));
    s_seen.tall = ReadSplashFrame();
    EXPECT_TRUE(GLView_SetSplashFile((std::string(TW_TEST_DATA) + "/splash/wide.png").c_str()));
    g_UsingGL2 = 0;
    s_seen.wideFixed = ReadSplashFrame();
    g_UsingGL2 = 1;
    for (int& id : s_seen.infoIds) id = Os_Get_Info();
    if (CDS_Map* map = GetDsMap(s_seen.infoIds[0])) {
        for (auto [key, out] : {std::pair{"gl_renderer_string", &s_seen.renderer}, {"gl_version_string", &s_seen.version}}) {
            RValue k;
            QFSetString(&k, key);
            if (MapStore* found = map->Find(&k)) *out = QFGetString(&found->v, 0);
            FREE_RValue(&k);
        }
    }
    double* rects = nullptr;
    s_seen.rectCount = Display_Get_Visible_Rects(&rects, 1000, 700, 1200, 900);
    if (rects) s_seen.rectInside.assign(rects, rects + 8);
    delete[] rects;
    rects = nullptr;
    Display_Get_Visible_Rects(&rects, 2000, 0, 2100, 100);
    if (rects) s_seen.rectOutside.assign(rects, rects + 8);
    delete[] rects;
}

// The colour at the centre of the window as the X server shows it (ImageMagick's
// "#RRGGBB"), once the server has had the frame.
std::string ShownCentre(const std::string& id)
{
    Shell_HandleEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string text = XServer::Run("/usr/bin/import -window " + id + " png:- | /usr/bin/convert png:- -crop 1x1+" +
                                          std::to_string(kWidth / 2) + "+" + std::to_string(kHeight / 2) + " txt:-");
    const size_t hash = text.find('#', text.find('\n'));   // past the "# ImageMagick ..." heading
    return hash == std::string::npos ? text : text.substr(hash, 7);
}

// A frame drawn in the colour and ended; shown only when flush says so.
void EndFrameIn(float r, float g, float b, bool flush)
{
    GLView_BeginRender(false);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLView_EndRender(flush, flush);
}

// The window's _NET_WM_STATE once full screen is (or is not) in it, the window manager
// taking its time on a loaded machine; what it holds after ten seconds otherwise.
std::string StateOnceFullScreenIs(const std::string& id, bool on)
{
    std::string state;
    for (int i = 0; i < 60; ++i) {
        state = XServer::Run("xprop -id " + id + " _NET_WM_STATE");
        if ((state.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos) == on) break;
        Settle(2);
    }
    return state;
}

void WhileRunning()
{
    const std::string id = WindowArg();
    EndFrameIn(1, 0, 0, true);
    s_seen.shownAfterSwap = ShownCentre(id);
    EndFrameIn(0, 1, 0, false);
    s_seen.shownAfterNoSwap = ShownCentre(id);
    EndFrameIn(0, 0, 1, true);
    s_seen.shownAfterSecondSwap = ShownCentre(id);

    wind_fullscreen_borderless = 1;
    ToggleFullScreen();
    Settle();
    UpdateRoomSize();                             // a new game size leaves it covering the screen
    Settle();
    s_seen.borderlessGeometry = XServer::Run("xdotool getwindowgeometry --shell " + id);
    ToggleFullScreen();
    Settle();
    s_seen.afterBorderlessGeometry = XServer::Run("xdotool getwindowgeometry --shell " + id);
    wind_fullscreen_borderless = 0;

    s_seen.windowManager = s_server.StartWindowManager();
    if (!s_seen.windowManager) return;
    Settle(20);
    ToggleFullScreen();
    Settle(20);
    s_seen.fullScreenState = StateOnceFullScreenIs(id, true);
    ToggleFullScreen();
    Settle(20);
    s_seen.afterFullScreenState = StateOnceFullScreenIs(id, false);
}

void RunTheShell(const std::string& dir)
{
    gamedata::Game game;
    game.name = "ShellXvfb";
    game.windowWidth = kWidth;
    game.windowHeight = kHeight;
    game.windowFlags = kScreenSync | kScreenShowCursor | kScreenResizable;
    gamedata::Room room;
    room.name = "rm_only";
    room.layers.push_back(gamedata::Layer{"Instances"});
    game.rooms.push_back(room);
    const std::string gamePath = dir + "/shell.ios";
    gamedata::WriteGameFile(game, gamePath);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    setenv("TARNWICK_EXEC_NOTIFY_PIPE", std::to_string(pipeEnds[1]).c_str(), 1);
    setenv("TARNWICK_INITIAL_WINDOW_X", "40", 1);
    setenv("TARNWICK_INITIAL_WINDOW_Y", "30", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    // Standard output into a file for the run, beside the debug output file.
    const std::string stdoutPath = dir + "/stdout.txt";
    const std::string debugPath = dir + "/debug.txt";
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    const int capture = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(capture, STDOUT_FILENO);
    close(capture);
    const bool inhibit = g_fInhibitDefaultOutput.exchange(false);

    std::string a0 = "pelmont", a1 = "-game", a3 = "-noaudio", a4 = "-debugoutput";
    std::string a2 = gamePath, a5 = debugPath;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    // The states' durations are read on a held clock that each tick moves by kTick, so
    // the X tools run in the splash's hold and a loaded machine's slow draws take none of
    // its time. A precise sleep's busy wait would never see a held clock move.
    HoldClock();
    const bool launched = Shell_Launch(6, argv);
    EXPECT_TRUE(launched);
    const uint32_t sleepMargin = std::exchange(g_SleepMargin, 0);

    int state = Shell_EngineState();
    s_seen.states.push_back(state);
    Clock::time_point entered = Clock::now();
    bool heldSeen = false;
    int runningTicks = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (launched && !Shell_Ended() && Clock::now() < deadline) {
        Shell_HandleEvents();
        // A state is left at the start of a tick (its time is checked before it draws)
        // and entered at the end of one (after the work of the state before).
        const Clock::time_point tickStart = Clock::now();
        timerFunc();
        const Clock::time_point tickEnd = Clock::now();
        AdvanceClock(kTick);
        std::this_thread::sleep_for(std::chrono::microseconds(166));
        const int now = Shell_EngineState();
        if (now != state) {
            s_seen.secondsInState[state] = std::chrono::duration<double>(tickStart - entered).count();
            s_seen.secondsToLeft[state] = std::chrono::duration<double>(tickEnd - entered).count();
            entered = tickEnd;
            state = now;
            s_seen.states.push_back(state);
            if (state == kStateSplashWait) {
                unsigned char byte = 0;
                fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
                if (read(pipeEnds[0], &byte, 1) == 1) s_seen.notifyByte = byte;
                s_seen.notifyVariableGone = std::getenv("TARNWICK_EXEC_NOTIFY_PIPE") == nullptr;
                EXPECT_TRUE(GLView_SetSplashFile((std::string(TW_TEST_DATA) + "/splash/wide.png").c_str()));
            }
        }
        if (state == kStateSplashHold && !heldSeen &&
            std::chrono::duration<double>(Clock::now() - entered).count() > 0.5) {
            heldSeen = true;
            WhileInSplashHold();
        }
        if (state == kStateRunning && ++runningTicks == 10) {
            WhileRunning();
            Shell_RequestClose();
        }
    }
    ReleaseClock();
    g_SleepMargin = sleepMargin;
    s_seen.status = Shell_Finish();
    close(pipeEnds[0]);

    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    g_fInhibitDefaultOutput = inhibit;
    s_seen.stdoutText = ReadFileText(stdoutPath);
    s_seen.debugText = ReadFileText(debugPath);
}

int s_ownProcessStatus = -1;                      // the suite's run in a process of its own; -1 none

class ShellOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (ShellRanInThisProcess()) {
            s_ownProcessStatus = RunSuiteInOwnProcess("ShellOnX");
            return;
        }
        // The server's display and the x11 driver are this suite's only: later suites
        // draw offscreen, and an earlier one may have left SDL's video up on its driver.
        const ScopedEnvironment display("DISPLAY"), driver("SDL_VIDEODRIVER");
        const ScopedEnvironment notify("TARNWICK_EXEC_NOTIFY_PIPE"), x("TARNWICK_INITIAL_WINDOW_X"),
            y("TARNWICK_INITIAL_WINDOW_Y");
        Backend::VideoShutdown();
        std::string why;
        if (!s_server.Start(&why)) {
            s_seen.skip = why;
            return;
        }
        const std::string dir = ProcessTempFolder("tw_shell_");
        ASSERT_NE(dir, "/tmp");
        RunTheShell(dir.c_str());
        Backend::VideoShutdown();                 // before its server goes
        s_server.Stop();
    }

    void SetUp() override
    {
        if (s_ownProcessStatus >= 0) {
            ASSERT_EQ(s_ownProcessStatus, 0) << "the suite failed in its own process (above)";
            GTEST_SKIP() << "passed in a process of its own (above)";
        }
        if (!s_seen.skip.empty()) GTEST_SKIP() << s_seen.skip;
    }
};

// "KEY=value" lines of xdotool's --shell output.
std::map<std::string, int> ShellValues(const std::string& text)
{
    std::map<std::string, int> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return values;
}

// Per channel, the largest difference and the share of pixels off by more than 16.
void CompareWithExpected(const Frame& frame, const std::string& expectedPng)
{
    const std::string png = ReadFileText(expectedPng);
    int w = 0, h = 0;
    const unsigned char* expected = ReadPNGFile(png.data(), int(png.size()), &w, &h, false);
    ASSERT_NE(expected, nullptr) << expectedPng;
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    ASSERT_EQ(frame.rgba.size(), size_t(w) * h * 4);
    long far = 0;
    double sum = 0;
    for (size_t i = 0; i < frame.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(frame.rgba[i + c]) - int(expected[i + c])));
        sum += worst;
        if (worst > 16) ++far;
    }
    FreePNGFile();
    const double pixels = double(kWidth) * kHeight;
    EXPECT_LT(sum / pixels, 2.0) << expectedPng;
    EXPECT_LT(double(far) / pixels, 0.01) << expectedPng;
}

bool IsBlack(const Frame& frame, int x, int y)
{
    const uint8_t* p = &frame.rgba[(size_t(y) * kWidth + x) * 4];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

}  // namespace

TEST_F(ShellOnX, StatesFollowInOrderWithTheSplashTimings)
{
    // State 12 is entered between ticks (the close) and left within the next one.
    const std::vector<int> expected = {kStateFirstPass,  kStateSplashWait, kStateSplash, kStateSplashHold,
                                       kStateSecondPass, kStateRunning,    kStateEnded};
    EXPECT_EQ(s_seen.states, expected);
    const struct {
        int state;
        double seconds;
    } timings[] = {{kStateSplashWait, 0.2}, {kStateSplash, 0.2}, {kStateSplashHold, 3.0}};
    for (const auto& t : timings) {
        SCOPED_TRACE("state " + std::to_string(t.state));
        ASSERT_TRUE(s_seen.secondsInState.count(t.state));
        std::fprintf(stderr, "state %d lasted %.4f s to %.4f s (%.1f s asked)\n", t.state,
                     s_seen.secondsInState[t.state], s_seen.secondsToLeft[t.state], t.seconds);
        // On the held clock a state lasts what it asks, give or take a tick and the
        // frame's wait in it (state 7 draws before it looks at the time): the tick that
        // left a state counts towards its least time, not towards its most.
        EXPECT_GE(s_seen.secondsToLeft[t.state], t.seconds);
        EXPECT_LT(s_seen.secondsInState[t.state], t.seconds + 0.05);
    }
    EXPECT_EQ(s_seen.status, 0);
}

TEST_F(ShellOnX, WindowHasTheGameSizePlaceAndLimits)
{
    const std::map<std::string, int> g = ShellValues(s_seen.geometry);
    EXPECT_EQ(g.at("WIDTH"), kWidth);
    EXPECT_EQ(g.at("HEIGHT"), kHeight);
    EXPECT_EQ(g.at("X"), 40);
    EXPECT_EQ(g.at("Y"), 30);
    EXPECT_NE(s_seen.mapState.find("IsViewable"), std::string::npos) << s_seen.mapState;
    EXPECT_NE(s_seen.normalHints.find("minimum size: 200 by 150"), std::string::npos) << s_seen.normalHints;
    EXPECT_NE(s_seen.normalHints.find("maximum size: 900 by 700"), std::string::npos) << s_seen.normalHints;
    EXPECT_EQ(s_seen.normalHintsNoMax.find("maximum size: 900 by 700"), std::string::npos) << s_seen.normalHintsNoMax;
    EXPECT_EQ(s_seen.notifyByte, 1);
    EXPECT_TRUE(s_seen.notifyVariableGone);
}

TEST_F(ShellOnX, SplashIsLetterBoxedAsImageMagickDoesIt)
{
    CompareWithExpected(s_seen.wide, std::string(TW_TEST_DATA) + "/splash/wide_320x240.png");
    CompareWithExpected(s_seen.tall, std::string(TW_TEST_DATA) + "/splash/tall_320x240.png");
    CompareWithExpected(s_seen.wideFixed, std::string(TW_TEST_DATA) + "/splash/wide_320x240.png");
    // The bars: above and below the wide image, beside the tall one.
    EXPECT_TRUE(IsBlack(s_seen.wide, 160, 59));
    EXPECT_FALSE(IsBlack(s_seen.wide, 160, 61));
    EXPECT_TRUE(IsBlack(s_seen.wide, 160, 180));
    EXPECT_TRUE(IsBlack(s_seen.tall, 99, 120));
    EXPECT_FALSE(IsBlack(s_seen.tall, 101, 10));
    EXPECT_TRUE(IsBlack(s_seen.tall, 220, 120));
}

TEST_F(ShellOnX, FrameIsShownOnlyWhenEndedWithAFlush)
{
    EXPECT_EQ(s_seen.shownAfterSwap, "#FF0000");
    EXPECT_EQ(s_seen.shownAfterNoSwap, "#FF0000");   // the green frame was never shown
    EXPECT_EQ(s_seen.shownAfterSecondSwap, "#0000FF");
}

TEST_F(ShellOnX, InfoMapsNameTheContext)
{
    EXPECT_GE(s_seen.infoIds[0], 0);
    EXPECT_NE(s_seen.infoIds[0], s_seen.infoIds[1]);
    EXPECT_NE(s_seen.renderer.find("llvmpipe"), std::string::npos) << s_seen.renderer;
    // A compatibility context of at least 2.1.
    EXPECT_GE(std::atof(s_seen.version.c_str()), 2.1) << s_seen.version;
}

TEST_F(ShellOnX, VisibleRectsIntersectTheScreen)
{
    ASSERT_EQ(s_seen.rectCount, 1);
    EXPECT_EQ(s_seen.rectInside, (std::vector<double>{1000, 700, 1024, 768, 0, 0, 1024, 768}));
    EXPECT_EQ(s_seen.rectOutside, (std::vector<double>{0, 0, 0, 0, 0, 0, 1024, 768}));
}

TEST_F(ShellOnX, FullScreenBorderlessCoversTheScreenAndComesBack)
{
    const std::map<std::string, int> on = ShellValues(s_seen.borderlessGeometry);
    EXPECT_EQ(on.at("WIDTH"), 1024);
    EXPECT_EQ(on.at("HEIGHT"), 768);
    EXPECT_EQ(on.at("X"), 0);
    EXPECT_EQ(on.at("Y"), 0);
    const std::map<std::string, int> off = ShellValues(s_seen.afterBorderlessGeometry);
    EXPECT_EQ(off.at("WIDTH"), kWidth);
    EXPECT_EQ(off.at("HEIGHT"), kHeight);
    EXPECT_EQ(off.at("X"), 40);
    EXPECT_EQ(off.at("Y"), 30);
}

TEST_F(ShellOnX, FullScreenIsTheWindowManagersState)
{
    if (!s_seen.windowManager) GTEST_SKIP() << "no window manager to keep _NET_WM_STATE (matchbox-window-manager)";
    std::fprintf(stderr, "in full screen: %s", s_seen.fullScreenState.c_str());
    EXPECT_NE(s_seen.fullScreenState.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << s_seen.fullScreenState;
    EXPECT_EQ(s_seen.afterFullScreenState.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos)
        << s_seen.afterFullScreenState;
    // The view takes the screen's size as the window goes full screen, before it is.
    const size_t will = s_seen.debugText.find("window will enter setting glView frame to width ");
    ASSERT_NE(will, std::string::npos);
    EXPECT_LT(will, s_seen.debugText.find("windowDidEnterFullScreen\n", will));
}

TEST_F(ShellOnX, DebugOutputFileHoldsWhatStandardOutputShowed)
{
    ASSERT_FALSE(s_seen.debugText.empty());
    EXPECT_NE(s_seen.debugText.find("Processing command line"), std::string::npos);
    EXPECT_NE(s_seen.debugText.find("Setting content size to 320.000000 240.000000"), std::string::npos);
    // The file starts once "-debugoutput" was read; from there on both hold the same lines.
    ASSERT_GE(s_seen.stdoutText.size(), s_seen.debugText.size());
    EXPECT_EQ(s_seen.stdoutText.substr(s_seen.stdoutText.size() - s_seen.debugText.size()), s_seen.debugText);
}
