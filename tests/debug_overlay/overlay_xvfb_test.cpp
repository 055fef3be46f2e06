// The overlay in the runner's own window under Xvfb: the shell runs a one-room game,
// and xdotool types into the log console and clicks a script's slider. The console's
// "room_speed" prints what the built-in variable reads, and the slider's variable
// follows the click. The shell runs once per process, so this suite has a test run of
// its own (suite.cmake).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/code_variable.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "debug/debug_console.h"
#include "debug/debug_controls.h"
#include "debug/graphics_perf.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "platform/input/io_state.h"
#include "platform/os/backend.h"
#include "platform/shell.h"
#include "script/code_function.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "support/display_leaks.h"
#include "support/x_server.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

struct Observed {
    std::string skip;
    std::string consoleLog;                       // the log after the typed command
    std::string roomSpeedRead;                    // room_speed as the built-in reads it
    double speedBefore = -1, speedAfter = -1;
    bool sliderDrawn = false;
    bool ran = false;
    std::string shellLog;                         // what the runner printed, for a failure
};

Observed s_seen;
XServer s_server;

void Xdo(const std::string& args) { XServer::Run("xdotool " + args); }

// Lets the X server deliver what xdotool sent while the runner steps and draws. Waits
// on frames as well as time: the overlay reads the keys and buttons that are down when
// a frame starts, so a press and its release must have a frame between them however
// slowly a loaded machine draws.
void Run(int milliseconds, int frames = 3)
{
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(milliseconds);
    const auto giveUp = start + std::chrono::seconds(20);
    const int32_t firstFrame = g_IOFrameCount;
    while (std::chrono::steady_clock::now() < giveUp &&
           (std::chrono::steady_clock::now() < until || g_IOFrameCount - firstFrame < frames)) {
        Shell_HandleEvents();
        timerFunc();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

RValue CallGlobal(const char* name, std::vector<RValue> args)
{
    int id = -1;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    if (!Code_Function_Find(name, &id)) return result;
    const char* n = nullptr;
    TRoutine routine = nullptr;
    int count = 0;
    Code_Function_GET_the_function(id, &n, &routine, &count);
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    routine(result, global, global, int(args.size()), args.data());
    for (RValue& a : args) FREE_RValue(&a);
    return result;
}

RValue RealValue(double d)
{
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

RValue TextValue(const char* text)
{
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    QFSetString(&v, text);
    return v;
}

double Speed()
{
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    Variable_GetValue_Direct(g_pGlobal, Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, "speed"),
                             ARRAY_INDEX_NO_INDEX, &v, false, false);
    const double d = v.asReal();
    FREE_RValue(&v);
    return d;
}

void Probe()
{
    const std::string window = std::to_string(Backend::NativeWindowId());
    Xdo("windowfocus --sync " + window);
    Xdo("mousemove --window " + window + " 790 590");

    // The console alone first, so that its input line has the keyboard.
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen | 0x4;
    Run(400);
    DebugConsole_ClearLog();
    Xdo("type --delay 40 room_speed");
    Run(300);
    Xdo("keydown Return");
    Run(200);
    Xdo("keyup Return");
    Run(300);
    for (int tries = 0; tries < 50 && DebugConsole_LogText().find(">room_speed\n") == std::string::npos; ++tries)
        Run(100, 1);
    s_seen.consoleLog = DebugConsole_LogText();
    RValue read{};
    read.kind = VALUE_UNDEFINED;
    Variable_GetBuiltIn_Direct(g_pGlobal, Variable_BuiltIn_Find("room_speed"), 0, &read);
    s_seen.roomSpeedRead = std::to_string(int(read.asReal()));
    FREE_RValue(&read);

    // A script's view with a slider on global.speed, clicked three quarters along.
    RValue global{};
    global.kind = VALUE_OBJECT;
    global.pObj = g_pGlobal;
    RValue zero = RealValue(0);
    Variable_SetValue_Direct(g_pGlobal, Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, "speed"),
                             ARRAY_INDEX_NO_INDEX, &zero);
    CallGlobal("dbg_view", {TextValue("Tuning"), RealValue(1), RealValue(560), RealValue(40), RealValue(230), RealValue(140)});
    CallGlobal("dbg_section", {TextValue("Car")});
    RValue ref = CallGlobal("ref_create", {global, TextValue("speed")});
    RValue slider = CallGlobal("dbg_slider", {ref, RealValue(0), RealValue(10), TextValue("speed")});
    Run(400);
    if (slider.Kind() != VALUE_PTR) return;
    auto* s = static_cast<DBGSlider*>(slider.ptr);
    s_seen.sliderDrawn = s->m_widgetRect[2] > s->m_widgetRect[0];
    s_seen.speedBefore = Speed();
    const float grab = 10.0f;
    const int x = int(s->m_widgetRect[0] + grab / 2 + 0.75f * (s->m_widgetRect[2] - s->m_widgetRect[0] - grab));
    const int y = int((s->m_widgetRect[1] + s->m_widgetRect[3]) / 2);
    Xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    Run(300);
    Xdo("mousedown 1");
    Run(300);
    Xdo("mouseup 1");
    Run(300);
    s_seen.speedAfter = Speed();
    s_seen.ran = true;
}

void RunTheShell(const std::string& dir)
{
    gamedata::Game game;
    game.name = "OverlayXvfb";
    game.windowWidth = kWidth;
    game.windowHeight = kHeight;
    gamedata::Room room;
    room.name = "rm_only";
    room.width = kWidth;
    room.height = kHeight;
    room.speed = 30;
    room.layers.push_back(gamedata::Layer{"Instances"});
    game.rooms.push_back(room);
    const std::string gamePath = dir + "/overlay.ios";
    gamedata::WriteGameFile(game, gamePath);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    std::string a0 = "pelmont", a1 = "-game", a2 = gamePath, a3 = "-noaudio";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    ASSERT_TRUE(Shell_Launch(4, argv));
    bool probed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Shell_Ended() && std::chrono::steady_clock::now() < deadline) {
        Shell_HandleEvents();
        timerFunc();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!probed && Shell_EngineState() == kStateRunning) {
            probed = true;
            Probe();
            Shell_RequestClose();
        }
    }
    EXPECT_TRUE(probed) << "the shell never reached its running state";
    Shell_Finish();
}

class Environment {
public:
    explicit Environment(const char* name) : m_name(name)
    {
        const char* value = getenv(name);
        m_had = value != nullptr;
        if (m_had) m_value = value;
    }
    ~Environment()
    {
        if (m_had) setenv(m_name, m_value.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_value;
    bool m_had = false;
};

class OverlayOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access("/usr/bin/xdotool", X_OK) != 0) {
            s_seen.skip = "no xdotool (install xdotool)";
            return;
        }
        const Environment saved[] = {Environment("DISPLAY"), Environment("SDL_VIDEODRIVER")};
        std::string why;
        if (!s_server.Start(&why)) {
            s_seen.skip = why;
            return;
        }
        char dir[] = "/tmp/tw_overlay_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The runner's own printing goes to a file, so that a failure's reason is not
        // buried in it; a failing test prints its tail.
        const std::string logPath = std::string(dir) + "/runner.log";
        std::fflush(stdout);
        const int savedOut = dup(1);
        const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (logFd >= 0) dup2(logFd, 1);
        RunTheShell(dir);
        std::fflush(stdout);
        if (logFd >= 0) {
            dup2(savedOut, 1);
            close(logFd);
        }
        close(savedOut);
        std::stringstream text;
        text << std::ifstream(logPath).rdbuf();
        s_seen.shellLog = text.str();
        if (s_seen.shellLog.size() > 3000) s_seen.shellLog.erase(0, s_seen.shellLog.size() - 3000);
        std::remove(logPath.c_str());
        s_server.Stop();
        std::remove((std::string(dir) + "/overlay.ios").c_str());
        rmdir(dir);
    }
    void SetUp() override
    {
        if (!s_seen.skip.empty()) GTEST_SKIP() << s_seen.skip;
    }
};

}  // namespace

TEST_F(OverlayOnX, ConsoleRoomSpeedPrintsWhatTheBuiltinReads)
{
    ASSERT_TRUE(s_seen.ran) << "the runner's last words:\n" << s_seen.shellLog;
    EXPECT_NE(s_seen.consoleLog.find(">room_speed\n" + s_seen.roomSpeedRead + "\n"), std::string::npos)
        << "log: " << s_seen.consoleLog;
}

TEST_F(OverlayOnX, ClickingTheSliderMovesTheScriptVariable)
{
    ASSERT_TRUE(s_seen.ran) << "the runner's last words:\n" << s_seen.shellLog;
    EXPECT_TRUE(s_seen.sliderDrawn);
    EXPECT_EQ(s_seen.speedBefore, 0.0);
    EXPECT_NEAR(s_seen.speedAfter, 7.5, 0.2);
}
