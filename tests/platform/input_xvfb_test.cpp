// Keyboard and mouse on a real X server: the runner's window is made by the shell
// under Xvfb, xdotool presses keys, types and clicks into it through XTest, and the
// input state is read after each step (the shell's events pumped, then one input
// step): a key is pressed for exactly one step and held after, key numbers are those
// of the key table, keyboard_string is the typed text, the pointer and the buttons.
// Then the panels, answered with real keys and clicks: an asynchronous text entry
// drawn in the view returns at once, takes any typed text and the shell's steps take
// the player's answer (Escape cancels it); the dialog program's entry runs beside the
// game, typed into and cancelled; the blocking message window and the file panel,
// which wait inside a step, read the window's events themselves.
// The shell runs once per process, so this suite has a test program run of its own
// (suite.cmake), apart from the shell's own suite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "builtins/dialogs.h"
#include "core/rvalue.h"
#include "data/http_requests.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "platform/dialog_answer.h"
#include "platform/dialog_panels.h"
#include "platform/entry_panel.h"
#include "platform/file_dialogs.h"
#include "platform/file_panel.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/message_window.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "platform/shell.h"
#include "platform/shell_run.h"
#include "runner/main_loop.h"
#include "support/scoped_environment.h"
#include "support/x_server.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
// Typed into the text entries: capitals, punctuation, a letter beyond ASCII, a space.
constexpr const char* kTyped = "Ab-c.d@\u00e9 42";

struct KeyState {
    bool pressed, down, released;
    bool operator==(const KeyState&) const = default;
};
// One key's state over four steps: after the key-down, the next, after the key-up, the next.
struct KeySteps {
    std::string keysym;
    int32_t key;
    KeyState steps[4];
};

struct Observed {
    std::string skip;
    std::vector<KeySteps> keys;
    std::string typed;
    int32_t mouseX = -1, mouseY = -1;
    bool leftPressed = false, leftHeldAfter = false, leftReleased = false;
    bool rightPressed = false, wheelUp = false, wheelDown = false;
    bool notWheelNextStep = false;
    // The panels.
    bool entryReturnedAtOnce = false, entryAnswered = false, entryDelivered = false;
    std::string entryText, entryCancelAnswer;
    std::vector<std::string> programAnswers;      // the dialog program's: typed, cancelled
    bool programDelivered = false, noProgram = false;
    bool messageAnswered = false;
    int messageButton = -2;
    bool blockingEntryReturned = false;
    std::string blockingEntryText;
    bool fileChosen = false;
    std::string filePath, fileExpected;
    bool filteredRefused = false;
    std::string filteredNote;
    int status = -1;
};

Observed s_seen;
XServer s_server;
std::string s_window;

void Xdo(const std::string& args) { XServer::Run("xdotool " + args); }

// The dialog program's window, once it shows and has had a moment to take keys (a
// loaded machine maps it well before its entry is ready).
std::string ProgramWindow()
{
    // The entry shows no caption: the program's window is found by its class.
    std::string id = XServer::Run("timeout 20 xdotool search --sync --onlyvisible --class zenity | head -n 1");
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return id;
}

// Lets the X server deliver what xdotool sent, then runs one input step.
void Step()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    Shell_HandleEvents();
    IO_Start_Step();
}

void Probe()
{
    s_window = std::to_string(Backend::NativeWindowId());
    Xdo("windowfocus --sync " + s_window);
    Xdo("mousemove --window " + s_window + " 50 40");
    Step();
    Step();

    const std::pair<const char*, int32_t> keys[] = {
        {"BackSpace", 8}, {"KP_0", 96}, {"Return", 13}, {"a", 65},      {"Left", 37},
        {"F1", 112},      {"minus", 109}, {"space", 32}, {"Escape", 27}, {"Tab", 9},
    };
    for (const auto& [keysym, key] : keys) {
        KeySteps k{keysym, key, {}};
        for (int i = 0; i < 4; ++i) {
            if (i == 0) Xdo(std::string("keydown ") + keysym);
            if (i == 2) Xdo(std::string("keyup ") + keysym);
            Step();
            k.steps[i] = {IO_Key_Pressed(key), IO_Key_Down(key), IO_Key_Released(key)};
        }
        s_seen.keys.push_back(k);
    }

    IO_String_Clear();
    Xdo("type --delay 30 'Hi 5!'");
    Step();
    Step();
    s_seen.typed = IO_String_Get();

    Xdo("mousemove --window " + s_window + " 123 77");
    Step();
    s_seen.mouseX = g_MousePosX[0], s_seen.mouseY = g_MousePosY[0];
    Xdo("mousedown 1");
    Step();
    s_seen.leftPressed = IO_Button_Pressed(MOUSE_LEFT, 0);
    Step();
    s_seen.leftHeldAfter = IO_Button_Down(MOUSE_LEFT, 0) && !IO_Button_Pressed(MOUSE_LEFT, 0);
    Xdo("mouseup 1");
    Step();
    s_seen.leftReleased = IO_Button_Released(MOUSE_LEFT, 0) && !IO_Button_Down(MOUSE_LEFT, 0);
    Xdo("mousedown 3");
    Step();
    s_seen.rightPressed = IO_Button_Pressed(MOUSE_RIGHT, 0);
    Xdo("mouseup 3");
    Step();
    Xdo("click 4");
    Step();
    s_seen.wheelUp = IO_Wheel_Up(0);
    Step();
    s_seen.notWheelNextStep = !IO_Wheel_Up(0);
    Xdo("click 5");
    Step();
    s_seen.wheelDown = IO_Wheel_Down(0);
}

// The drawn window's one button in window points: the window is laid out in render
// pixels, the pointer read in device pixels.
std::string ButtonCentre()
{
    double renderW = 0, renderH = 0;
    GLView_GetRenderSize(&renderW, &renderH);
    const MessageRect window = getMesageWindowRect(float(renderW), float(renderH));
    MessageRect buttons[3];
    messageButtonRects(window, buttons);
    int w = 0, h = 0;
    Backend::GetSize(&w, &h);
    const double x = (buttons[0].x + buttons[0].w / 2) * w / g_DeviceWidth;
    const double y = (buttons[0].y + buttons[0].h / 2) * h / g_DeviceHeight;
    return std::to_string(int(x)) + " " + std::to_string(int(y));
}

// The blocking loops' wait, as the window's own, giving up after 20 s: a loop that
// never sees the player's answer fails instead of hanging the suite.
int s_waits = 0;
bool s_gaveUp = false;
void WaitOrGiveUp()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (++s_waits < 400) return;
    s_gaveUp = true;
    exitMessageWindowMode();
    g_mac_keysDownEdge[27] = 1;                   // Escape: the file panel cancels
}

// Runs the shell's events and ticks until done answers true or 20 s have passed.
template <class Done>
bool TickUntil(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        Shell_HandleEvents();
        timerFunc();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

bool RequestListed(int32_t id)
{
    HTTP_AutoMutex lock;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
        if (r->m_id == id) return true;
    return false;
}

void ProbePanels(const std::string& dir)
{
    // Without the dialog program: the entry drawn in the window. Up when the call
    // returns, answered by what the steps read of the window's text input.
    const char* program = g_pFileDialogProgram;
    g_pFileDialogProgram = "/nonexistent/zenity";
    g_pMessageWindowWait = WaitOrGiveUp;          // a wait inside the call gives up
    const int32_t id = InputQuery::InputAsync("InputXvfb", "Name", "A");
    s_seen.entryReturnedAtOnce = EntryPanel_Up();
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("key BackSpace");
        Xdo("type --delay 100 '" + std::string(kTyped) + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("key Return");
    });
    s_seen.entryAnswered = TickUntil([] { return !EntryPanel_Up(); });
    typist.join();
    s_seen.entryText = EntryPanel_View().text;
    s_seen.entryDelivered = TickUntil([id] { return !RequestListed(id); });
    // Escape cancels it: an empty text.
    const int32_t cancelled = InputQuery::InputAsync("InputXvfb", "Name", "A");
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("type --delay 100 'zz'");
        Xdo("key Escape");
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (EntryPanel_Up() && std::chrono::steady_clock::now() < limit) {
        Shell_HandleEvents();
        EntryPanel_Step();                        // the panel's frames, without the game's step
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    canceller.join();
    s_seen.entryCancelAnswer = DialogAnswer(cancelled);
    HttpFreeAllRequests();

    // The dialog program's entry, beside the game: typed into, then one cancelled.
    if (access("/usr/bin/zenity", X_OK) == 0) {
        g_pFileDialogProgram = "/usr/bin/zenity";
        for (const char* keys : {"ctrl+a", "Escape"}) {
            const int32_t asked = InputQuery::InputAsync("InputXvfb zenity", "Name", "A");
            std::thread answerer([keys] {
                const std::string found = ProgramWindow();
                Xdo("windowfocus --sync " + found + " key " + keys);
                if (std::string(keys) == "Escape") return;
                Xdo("type --delay 50 '" + std::string(kTyped) + "'");
                Xdo("key Return");
            });
            std::string answer;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((answer = DialogAnswer(asked)).empty() && std::chrono::steady_clock::now() < until) {
                DialogPanels_Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            answerer.join();
            s_seen.programAnswers.push_back(answer);
            HttpFreeAllRequests();
        }
        // The shell's steps look at the program: a cancel they deliver.
        const int32_t asked = InputQuery::InputAsync("InputXvfb zenity", "Name", "A");
        std::thread answerer([] {
            const std::string found = ProgramWindow();
            Xdo("windowfocus --sync " + found + " key Escape");
        });
        s_seen.programDelivered = TickUntil([asked] { return !RequestListed(asked); });
        answerer.join();
        Xdo("windowfocus --sync " + s_window);   // the keys below are the game window's again
    } else {
        s_seen.noProgram = true;
    }
    g_pFileDialogProgram = "/nonexistent/zenity";

    // The blocking message window, clicked while the loop waits inside this call.
    s_waits = 0;
    s_gaveUp = false;
    // Held for a few frames: the window sees the button as each frame finds it.
    std::thread clicker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Xdo("mousemove --window " + s_window + " " + ButtonCentre() + " mousedown 1");   // the window is up by now
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("mouseup 1");
    });
    s_seen.messageAnswered = Message_ShowMessage("Ready?", "Go", nullptr, nullptr) && !s_gaveUp;
    clicker.join();
    s_seen.messageButton = windowMessage.nButtonHit;

    // The blocking text entry of InputQuery::Input, typed into and closed with Enter.
    s_waits = 0;
    s_gaveUp = false;
    std::thread entryTypist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Xdo("type --delay 150 '7'");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("key Return");
    });
    char* typed = nullptr;
    s_seen.blockingEntryReturned = InputQuery::Input("InputXvfb", "Age", "4", &typed) == 1 && !s_gaveUp;
    entryTypist.join();
    s_seen.blockingEntryText = typed != nullptr ? typed : "";
    QFStrFree(typed);

    // The file panel, the file's name typed and taken with Enter.
    s_waits = 0;
    s_gaveUp = false;
    s_seen.fileExpected = dir + "/input.ios";
    std::thread fileTypist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Xdo("type --delay 40 'input.ios'");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("key Return");
    });
    std::string chosen;
    s_seen.fileChosen = FilePanel_Choose(FilePanelKind::Open, "Open", dir + "/", &chosen) && !s_gaveUp;
    fileTypist.join();
    s_seen.filePath = chosen;

    // The open panel with a filter: a file of another type is refused, Escape cancels.
    s_waits = 0;
    s_gaveUp = false;
    std::thread filteredTypist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Xdo("type --delay 40 'input.ios'");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Xdo("key Escape");
    });
    char* filtered = QFGetOpenFileName("Images|*.png", "", dir.c_str(), "Open");
    filteredTypist.join();
    s_seen.filteredRefused = filtered == nullptr && !s_gaveUp;
    s_seen.filteredNote = FilePanel_View().note;
    QFStrFree(filtered);
    g_pFileDialogProgram = program;
}

void RunTheShell(const std::string& dir)
{
    gamedata::Game game;
    game.name = "InputXvfb";
    game.windowWidth = kWidth;
    game.windowHeight = kHeight;
    gamedata::Room room;
    room.name = "rm_only";
    room.layers.push_back(gamedata::Layer{"Instances"});
    game.rooms.push_back(room);
    const std::string gamePath = dir + "/input.ios";
    gamedata::WriteGameFile(game, gamePath);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    std::string a0 = "pelmont", a1 = "-game", a2 = gamePath, a3 = "-noaudio";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    ASSERT_TRUE(Shell_Launch(4, argv));
    bool probed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Shell_Ended() && std::chrono::steady_clock::now() < deadline) {
        Shell_HandleEvents();
        timerFunc();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!probed && Shell_EngineState() == kStateRunning) {
            probed = true;
            Probe();
            void (*wait)() = g_pMessageWindowWait;
            ProbePanels(dir);
            g_pMessageWindowWait = wait;
            Shell_RequestClose();
        }
    }
    EXPECT_TRUE(probed) << "the shell never reached its running state";
    s_seen.status = Shell_Finish();
}

int s_ownProcessStatus = -1;                      // the suite's run in a process of its own; -1 none

class InputOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (ShellRanInThisProcess()) {
            s_ownProcessStatus = RunSuiteInOwnProcess("InputOnX");
            return;
        }
        std::string why;
        if (access("/usr/bin/xdotool", X_OK) != 0) {
            s_seen.skip = "no xdotool (install xdotool)";
            return;
        }
        // The server's display and the x11 driver are this suite's only: later suites
        // draw offscreen, and an earlier one may have left SDL's video up on its driver.
        const ScopedEnvironment display("DISPLAY"), driver("SDL_VIDEODRIVER");
        Backend::VideoShutdown();
        if (!s_server.Start(&why)) {
            s_seen.skip = why;
            return;
        }
        char dir[] = "/tmp/tw_input_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        RunTheShell(dir);
        Backend::VideoShutdown();                 // before its server goes
        s_server.Stop();
        std::remove((std::string(dir) + "/input.ios").c_str());
        rmdir(dir);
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

TEST_F(InputOnX, KeysArePressedForOneStepAndHeldAfter)
{
    ASSERT_FALSE(s_seen.keys.empty());
    const KeyState expected[4] = {{true, true, false}, {false, true, false}, {false, false, true}, {false, false, false}};
    for (const KeySteps& k : s_seen.keys)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(k.steps[i], expected[i]) << k.keysym << " as key " << k.key << ", step " << i;
}

TEST_F(InputOnX, TypedTextIsTheKeyboardString) { EXPECT_EQ(s_seen.typed, "Hi 5!"); }

TEST_F(InputOnX, PointerButtonsAndWheel)
{
    EXPECT_EQ(s_seen.mouseX, 123);
    EXPECT_EQ(s_seen.mouseY, 77);
    EXPECT_TRUE(s_seen.leftPressed);
    EXPECT_TRUE(s_seen.leftHeldAfter);
    EXPECT_TRUE(s_seen.leftReleased);
    EXPECT_TRUE(s_seen.rightPressed) << "X button 3 is the right button";
    EXPECT_TRUE(s_seen.wheelUp);
    EXPECT_TRUE(s_seen.notWheelNextStep);
    EXPECT_TRUE(s_seen.wheelDown);
    EXPECT_EQ(s_seen.status, 0);
}

TEST_F(InputOnX, AnAsynchronousEntryReturnsAtOnceAndTheStepsTakeTheAnswer)
{
    EXPECT_TRUE(s_seen.entryReturnedAtOnce);
    ASSERT_TRUE(s_seen.entryAnswered) << "the entry never closed";
    EXPECT_EQ(s_seen.entryText, kTyped);          // any text, as typed
    EXPECT_TRUE(s_seen.entryDelivered) << "the answer was never delivered";
    EXPECT_EQ(s_seen.entryCancelAnswer, "0|") << "Escape answers an empty text";
}

TEST_F(InputOnX, TheDialogProgramsEntryAnswersBesideTheGame)
{
    if (s_seen.noProgram) GTEST_SKIP() << "no zenity (install zenity)";
    EXPECT_EQ(s_seen.programAnswers, (std::vector<std::string>{std::string("1|") + kTyped, "0|"}));
    EXPECT_TRUE(s_seen.programDelivered) << "the steps never took the program's answer";
}

TEST_F(InputOnX, BlockingPanelsReadTheWindowsEvents)
{
    EXPECT_TRUE(s_seen.messageAnswered) << "the click never reached the message window";
    EXPECT_EQ(s_seen.messageButton, 0);
    EXPECT_TRUE(s_seen.blockingEntryReturned) << "the keys never reached the blocking entry";
    EXPECT_EQ(s_seen.blockingEntryText, "47");
    EXPECT_TRUE(s_seen.fileChosen) << "the keys never reached the file panel";
    EXPECT_EQ(s_seen.filePath, s_seen.fileExpected);
    EXPECT_TRUE(s_seen.filteredRefused) << "the filter's panel took a file of another type";
    EXPECT_EQ(s_seen.filteredNote, "Choose a file of type .png");
}

}  // namespace
