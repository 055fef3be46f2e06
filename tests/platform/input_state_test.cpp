// The window's key and mouse events through the staging records to the state a
// step reads, and the SDL back end's translation of its events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/main_window.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "platform/view_input.h"
#include "runner/game_header.h"
#include "support/child_require.h"

namespace {

class InputState : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ClearKeys();
        g_DoMouseButton = 0;
        g_mac_lastchar = 0;
        g_MouseLocked = false;
        g_MouseDeltaSkip = 0;
        g_MouseX = g_MouseY = 0;
        IO_Init();
        for (int32_t d = 1; d < MAX_MOUSE_DEVICES; ++d) IO_Button_Clear_All(d);
        IO_Start_Step();
        IO_Start_Step();
    }
    static std::string Typed() { return IO_String_Get(); }
};

TEST_F(InputState, KeyTranslation)
{
    struct Case {
        uint32_t layoutChar;
        int32_t code;
        int32_t key;
    };
    const Case cases[] = {
        {'a', 12, 65},                            // the layout's letter wins over the position
        {'Q', 0, 81},   {0, 0, 65},   {0, 1, 83},   {0, 46, 77},
        {'&', 18, 49},                            // main-row digits by position
        {0, 29, 48},    {0, 25, 57},
        {0, 82, 96},    {0, 92, 105}, {0, 65, 110}, {0, 76, 13},   // keypad
        {0, 51, 8},     {0, 117, 46}, {0, 36, 13},  {0, 49, 32}, {0, 53, 27}, {0, 48, 9},
        {0, 126, 38},   {0, 125, 40}, {0, 123, 37}, {0, 124, 39}, {0, 115, 36}, {0, 121, 34},
        {0, 122, 112},  {0, 120, 113}, {0, 96, 116}, {0, 109, 121}, {0, 103, 122}, {0, 111, 123},
        {0, 27, 109},   {0, 30, 221}, {0, 50, 223},
        {0, 24, 24},                              // left as it is
        // keys whose own code would read as a letter
        {0, 105, 124},  {0, 107, 125}, {0, 113, 126}, {0, 106, 127}, {0, 64, 128}, {0, 79, 129},
        {0, 80, 130},   {0, 90, 131},  {0, 81, 146},  {0, 71, 144},  {0, 72, 175}, {0, 73, 174}, {0, 74, 173},
        {0, 256, 0},    {0, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetVirtualKeyEquivalent(c.layoutChar, c.code), c.key) << c.layoutChar << " " << c.code;
}

TEST_F(InputState, HeldKeyPressedOnceDownThroughoutReleasedAfter)
{
    ViewKeyDown(0, 'a', 'a');
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Pressed(65));
    EXPECT_TRUE(IO_Key_Down(65));
    EXPECT_EQ(IO_Key_Current_Get(), 65);
    for (int step = 0; step < 3; ++step) {
        ViewKeyDown(0, 'a', 'a');                 // auto-repeat
        IO_Start_Step();
        EXPECT_FALSE(IO_Key_Pressed(65));
        EXPECT_TRUE(IO_Key_Down(65));
    }
    EXPECT_EQ(Typed(), "a");
    ViewKeyUp(0, 'a');
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Released(65));
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_EQ(IO_Key_Current_Get(), 0);
    EXPECT_EQ(IO_Key_Last_Get(), 65);
    IO_Start_Step();
    EXPECT_FALSE(IO_Key_Released(65));
}

// Keys are collected as edges: one pressed and let go between two steps is pressed and
// released in the same step and never reads down. Buttons are latched as levels: a click
// that starts and ends between two latches is not seen.
TEST_F(InputState, TapBetweenStepsIsPressedAndReleasedInOneStep)
{
    struct Step {
        bool down, pressed, released;
    };
    struct Case {
        const char* name;
        void (*between)();                        // the events before the first step
        bool isKey;                               // the space key, else the left button
        Step first, second;
    };
    const Case cases[] = {
        {"key tap", [] { ViewKeyDown(49, 0, ' '); ViewKeyUp(49, 0); }, true, {false, true, true}, {false, false, false}},
        {"key tapped twice, held", [] { ViewKeyDown(49, 0, ' '); ViewKeyUp(49, 0); ViewKeyDown(49, 0, ' '); },
         true, {true, true, true}, {true, false, false}},
        {"click", [] { ViewMouseDown(0, 0); ViewMouseUp(0, 0); }, false, {false, false, false}, {false, false, false}},
        {"clicked twice, held", [] { ViewMouseDown(0, 0); ViewMouseUp(0, 0); ViewMouseDown(0, 0); }, false,
         {true, true, false}, {true, false, false}},
        // A modal panel took the press; only the release is left for the game.
        {"key tap a panel took", [] { ViewKeyDown(49, 0, ' '); g_mac_keysDownEdge[32] = 0; ViewKeyUp(49, 0); },
         true, {false, false, true}, {false, false, false}},
        // The clear leaves the window's edges for the next latch.
        {"tap before a clear", [] { ViewKeyDown(49, 0, ' '); ViewKeyUp(49, 0); IO_Clear(); }, true,
         {false, true, true}, {false, false, false}},
        // The message window's close forgets every edge.
        {"tap before the window forgets keys", [] { ViewKeyDown(49, 0, ' '); ViewKeyUp(49, 0); ClearKeys(); }, true,
         {false, false, false}, {false, false, false}},
        {"click before a clear", [] { ViewMouseDown(0, 0); ViewMouseUp(0, 0); IO_Clear(); }, false,
         {false, false, false}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.between();
        for (const Step& want : {c.first, c.second}) {
            IO_Start_Step();
            if (c.isKey) {
                EXPECT_EQ(IO_Key_Down(32), want.down);
                EXPECT_EQ(IO_Key_Pressed(32), want.pressed);
                EXPECT_EQ(IO_Key_Released(32), want.released);
            } else {
                EXPECT_EQ(IO_Button_Down(1, 0), want.down);
                EXPECT_EQ(IO_Button_Pressed(1, 0), want.pressed);
                EXPECT_EQ(IO_Button_Released(1, 0), want.released);
                // The virtual keys' pointer record follows the button's level.
                if (&want == &c.first) {
                    EXPECT_EQ(uint32_t(g_InputEvents[0].state), want.down ? 0x80000003u : 0u);
                }
            }
        }
    }
}

TEST_F(InputState, ModifiersPressGenericAndSideKeys)
{
    ViewFlagsChanged(56, kModShift);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Pressed(16) && IO_Key_Pressed(160));
    ViewFlagsChanged(56, 0);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Released(16) && IO_Key_Released(160));
    EXPECT_FALSE(IO_Key_Down(16) || IO_Key_Down(160));
    // The left Command key is the left one, the right the right one.
    ViewFlagsChanged(55, kModCommand);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(91));
    EXPECT_FALSE(IO_Key_Down(92));
    ViewFlagsChanged(55, 0);
    ViewFlagsChanged(54, kModCommand);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(92));
    EXPECT_FALSE(IO_Key_Down(91));
    ViewFlagsChanged(54, 0);
    IO_Start_Step();
    // Releasing a modifier that was not held is no release.
    ViewFlagsChanged(62, 0);
    IO_Start_Step();
    EXPECT_FALSE(IO_Key_Released(17) || IO_Key_Released(163));
}

// Control-Command-F is the full-screen key, whether switching is offered or not: the
// game never sees it, while Control-F and Command-F are the game's.
TEST_F(InputState, TheFullScreenKeyNeverReachesTheGame)
{
    const uint32_t flags = g_InitialScreenFlags;
    struct Case {
        uint32_t modifiers;
        uint32_t screenFlags;
        bool pressed;
    };
    const Case cases[] = {
        {kModControl | kModCommand, 0, false},
        {kModControl | kModCommand, kScreenFullScreenSwitch, false},
        {kModControl, 0, true},
        {kModCommand, 0, true},
        {kModControl | kModCommand | kModShift, 0, true},
        {kModControl | kModCommand | kModCapsLock, 0, true},   // not exactly Control with Command
    };
    for (const Case& c : cases) {
        g_InitialScreenFlags = c.screenFlags;
        Backend::Event e;
        e.kind = Backend::EventKind::KeyDown;
        e.key = 3;                                // the F key's code
        e.layoutChar = 'f';
        e.modifiers = c.modifiers;
        ViewInputEvent(e);
        IO_Start_Step();
        EXPECT_EQ(IO_Key_Pressed('F'), c.pressed) << c.modifiers << " " << c.screenFlags;
        e.kind = Backend::EventKind::KeyUp;
        ViewInputEvent(e);
        IO_Start_Step();
    }
    g_InitialScreenFlags = flags;
}

TEST_F(InputState, KeyMapAppliesToKeysPressedAfterwards)
{
    IO_Keymap_Set(65, 66);
    ViewKeyDown(0, 'a', 0);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(66));
    EXPECT_FALSE(IO_Key_Down(65));
    IO_Keymap_Set(66, 300);                       // outside the arrays: dropped, no crash
    FakeKeyDown(66);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Last_Get(), 300);
    IO_Keymap_Clear();
}

TEST_F(InputState, KeyboardString)
{
    ViewKeyDown(0, 'a', 'A');
    ViewKeyDown(11, 'b', 0x20AC);
    ViewKeyDown(36, 0, 13);                       // a control character types nothing
    IO_Start_Step();
    EXPECT_EQ(Typed(), "A\xE2\x82\xAC");
    EXPECT_EQ(IO_Char_Last_Get(), 0x20ACu);
    ViewKeyDown(51, 0, 127);                      // delete: the last character goes
    IO_Start_Step();
    EXPECT_EQ(Typed(), "A");
    ViewKeyUp(51, 0);
    for (int i = 0; i < 3; ++i) AppendToIOString(127);
    IO_Start_Step();
    EXPECT_EQ(Typed(), "");
    EXPECT_EQ(g_IO_String_Curr, 0);

    // The 1,024th character restarts the text with only the one before it.
    for (int i = 0; i < 1023; ++i) AppendToIOString(i == 1022 ? 'z' : 'x');
    AppendToIOString('y');
    IO_Start_Step();
    EXPECT_EQ(Typed(), "zy");

    // A code point past Unicode's last is given back as the replacement character,
    // not as bytes no UTF-8 reader takes.
    IO_String_Set("");
    AppendToIOString(0x110000);
    AppendToIOString(0x10FFFF);
    IO_Start_Step();
    EXPECT_EQ(Typed(), "\xEF\xBF\xBD\xF4\x8F\xBF\xBF");

    IO_String_Set(std::string(2000, 'q').c_str());
    EXPECT_EQ(Typed(), std::string(1024, 'q'));
    IO_Start_Step();                              // staged as well: it survives the latch
    EXPECT_EQ(Typed(), std::string(1024, 'q'));
    IO_String_Set("");
    EXPECT_EQ(Typed(), "");
    IO_String_Set(nullptr);
    EXPECT_EQ(g_IO_String_Curr, 0);
}

TEST_F(InputState, SettersAndBounds)
{
    IO_Key_Current_Set(300);
    IO_Button_Current_Set(0, 0);
    IO_Button_Current_Set(6, 0);
    IO_Button_Current_Set(1, 10);
    EXPECT_EQ(IO_Key_Current_Get(), 0);
    EXPECT_EQ(IO_Button_Current_Get(0), 0);
    EXPECT_FALSE(IO_Key_Down(-1) || IO_Key_Down(256) || IO_Button_Down(1, -1) || IO_Button_Down(0, 0));
    EXPECT_EQ(IO_Wheel_Y(10), 0.0f);

    ViewKeyDown(0, 'a', 'a');
    IO_Start_Step();
    IO_Key_Last_Set(70);                          // staged: lasts, and the current key reads 0
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Last_Get(), 70);
    EXPECT_EQ(IO_Key_Current_Get(), 0);
    EXPECT_TRUE(IO_Key_Down(65));
    IO_Key_Clear(65);                             // script-visible only: the next latch has it again
    EXPECT_FALSE(IO_Key_Down(65));
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Key_Pressed(65));
}

TEST_F(InputState, ClearWhileHeldGivesDownWithoutPress)
{
    ViewKeyDown(0, 'a', 'a');
    IO_Clear();
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(65));
    EXPECT_TRUE(IO_Key_Pressed(65)) << "the edge was staged before the clear";
    IO_Start_Step();
    IO_Clear();
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_EQ(Typed(), "");
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Key_Pressed(65));
}

TEST_F(InputState, ButtonsAreLatchedAsLevels)
{
    ViewMouseDown(0, 0);
    ViewMouseDown(2, 0);
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Pressed(1, 0) && IO_Button_Pressed(3, 0));
    EXPECT_EQ(IO_Button_Current_Get(0), 3);
    ViewMouseUp(2, 0);
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Current_Get(0), 1);
    EXPECT_EQ(IO_Button_Last_Get(0), 3);
    EXPECT_TRUE(IO_Button_Released(3, 0));
    EXPECT_FALSE(IO_Button_Pressed(1, 0));
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Last_Get(0), 1);
    ViewMouseUp(0, 0);
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Released(1, 0));
}

// A release clears the button its press set, whatever Control does in between: neither
// a Control-click (the right button) nor a plain click stays held.
TEST_F(InputState, AReleaseClearsTheButtonItsPressSet)
{
    struct Case {
        const char* name;
        uint32_t down, up;                        // the modifiers of the press and the release
        int32_t held;                             // g_DoMouseButton between them
    };
    const Case cases[] = {
        {"a Control-click released without Control", Backend::kModControl, 0, 2},
        {"a plain click released with Control", 0, Backend::kModControl, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewMouseDown(0, c.down);
        EXPECT_EQ(g_DoMouseButton, c.held);
        ViewMouseUp(0, c.up);
        EXPECT_EQ(g_DoMouseButton, 0);
        IO_Start_Step();
    }
}

// Only device 0 is latched from the window: what a script sets on devices 1 to 9 stays
// through the steps, beside live presses of device 0, and only their one-step edges go.
TEST_F(InputState, DevicesOneToNineKeepWhatScriptsSetThroughTheSteps)
{
    int32_t x[MAX_MOUSE_DEVICES], y[MAX_MOUSE_DEVICES];   // where earlier playback left them
    for (int32_t d = 1; d < MAX_MOUSE_DEVICES; ++d) {
        x[d] = GetRawMouseX(d);
        y[d] = GetRawMouseY(d);
    }
    IO_Button_Current_Set(1, 3);
    IO_Button_Last_Set(2, 3);
    IO_Button_Merge(1, 3, true, true, false);
    IO_Button_Merge(5, 9, false, true, false);
    ViewMouseMoved(20, 30, g_DeviceWidth, g_DeviceHeight);
    ViewMouseDown(0, 0);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        IO_Start_Step();
        EXPECT_EQ(IO_Button_Current_Get(3), 1);
        EXPECT_EQ(IO_Button_Last_Get(3), 2);
        EXPECT_TRUE(IO_Button_Down(1, 3));
        EXPECT_FALSE(IO_Button_Pressed(1, 3));
        EXPECT_TRUE(IO_Button_Down(5, 9));
        EXPECT_EQ(IO_Button_Current_Get(9), 0);
        EXPECT_TRUE(IO_Button_Down(1, 0));
        EXPECT_EQ(IO_Button_Pressed(1, 0), step == 0);
        for (int32_t d : {1, 2, 4, 5, 6, 7, 8}) {
            EXPECT_EQ(IO_Button_Current_Get(d), 0) << d;
            EXPECT_FALSE(IO_Button_Down(1, d)) << d;
        }
        for (int32_t d = 1; d < MAX_MOUSE_DEVICES; ++d) {
            EXPECT_EQ(GetRawMouseX(d), x[d]) << d;
            EXPECT_EQ(GetRawMouseY(d), y[d]) << d;
        }
    }
    ViewMouseUp(0, 0);
    IO_Button_Clear(1, 3);                        // script-visible only, as on device 0; nothing puts it back
    IO_Start_Step();
    EXPECT_FALSE(IO_Button_Down(1, 3));
    EXPECT_FALSE(IO_Button_Released(1, 3));
    EXPECT_EQ(IO_Button_Current_Get(3), 1);
    EXPECT_TRUE(IO_Button_Released(1, 0));
}

TEST_F(InputState, ControlClickIsTheRightButtonUntilItsRelease)
{
    ViewMouseDown(0, kModControl);
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Down(2, 0));
    EXPECT_FALSE(IO_Button_Down(1, 0));
    ViewMouseUp(0, 0);                            // Control let go first
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Released(2, 0));
    EXPECT_EQ(g_DoMouseButton, 0);
    // And a plain click stays the left button's when Control comes down before its release.
    ViewMouseDown(0, 0);
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Down(1, 0));
    ViewMouseUp(0, kModControl);
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_EQ(g_DoMouseButton, 0);
}

TEST_F(InputState, WheelUpWinsWithinAStep)
{
    ViewScrollWheel(0.0f, 1.0f);
    ViewScrollWheel(0.5f, -2.0f);
    IO_Start_Step();
    EXPECT_TRUE(IO_Wheel_Up(0));
    EXPECT_FALSE(IO_Wheel_Down(0));
    EXPECT_EQ(IO_Wheel_X(0), 0.5f);
    EXPECT_EQ(IO_Wheel_Y(0), -2.0f);
    IO_Start_Step();
    EXPECT_FALSE(IO_Wheel_Up(0));
    EXPECT_EQ(IO_Wheel_Y(0), 0.0f);
}

TEST_F(InputState, PointerScaleAndDelta)
{
    const int32_t w = g_DeviceWidth, h = g_DeviceHeight;
    g_DeviceWidth = 200;
    g_DeviceHeight = 100;
    ViewMouseMoved(99, 50, 100, 50);              // a window of points, twice as many pixels
    EXPECT_EQ(g_MouseX, 198);
    EXPECT_EQ(g_MouseY, 100);
    IO_Start_Step();
    EXPECT_EQ(g_MousePosX[0], 198);
    ViewMouseMoved(90, 40, 100, 50);
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, -18);
    EXPECT_EQ(g_MouseDeltaY, -20);

    const int32_t cw = g_ClientWidth, ch = g_ClientHeight;
    g_ClientWidth = 201;
    g_ClientHeight = 100;
    g_MouseLocked = true;
    g_MouseDeltaSkip = 1;
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, 0);
    EXPECT_EQ(g_MouseDeltaY, 0);
    g_MouseX = 130;
    g_MouseY = 45;
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, 30);
    EXPECT_EQ(g_MouseDeltaY, -5);
    EXPECT_EQ(g_MouseX, 100);                     // back at the centre
    g_ClientWidth = cw;
    g_ClientHeight = ch;
    g_DeviceWidth = w;
    g_DeviceHeight = h;
}

// SDL's own events through the back end's pump, as the shell handles them. It runs
// in a child process: the offscreen video it brings up stays for the process.
void SdlEventsThroughTheBackEnd()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    REQUIRE(Backend::VideoInit(&error));
    const auto pump = [] {
        Backend::Event event;
        while (Backend::PollEvent(&event)) ViewInputEvent(event);
        IO_Start_Step();
    };
    const auto key = [](Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };
    const auto text = [](const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, t, sizeof e.text.text);
        SDL_PushEvent(&e);
    };
    const auto typed = [] { return std::string(IO_String_Get()); };
    pump();

    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a, KMOD_LSHIFT);   // an AZERTY "a"
    text("A");
    key(SDL_KEYDOWN, SDL_SCANCODE_KP_0, SDLK_KP_0);
    text("0");
    key(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP);
    pump();
    REQUIRE(IO_Key_Pressed(16) && IO_Key_Pressed(160));
    REQUIRE(IO_Key_Pressed(65));
    REQUIRE(!IO_Key_Down(81));
    REQUIRE(IO_Key_Pressed(96));
    REQUIRE(IO_Key_Pressed(38));
    REQUIRE(typed() == "A0");

    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    text("\xC3\xA9");                            // typed through an input method
    pump();
    REQUIRE(IO_Key_Pressed(8));
    REQUIRE(IO_Key_Released(16) && IO_Key_Released(160));
    REQUIRE(typed() == "A\xC3\xA9");

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    pump();
    REQUIRE(IO_Button_Pressed(3, 0));
    REQUIRE(IO_Wheel_Down(0));

    // Fingers reach the game only as the pointer SDL makes of them (device 0); the
    // further ones are no devices of their own.
    REQUIRE(SDL_GetHintBoolean(SDL_HINT_TOUCH_MOUSE_EVENTS, SDL_TRUE));
    REQUIRE(Backend::CreateWindow("fingers", 200, 100, false, &error));
    pump();
    for (Sint64 finger = 1; finger <= 3; ++finger) {
        e = SDL_Event{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = finger;
        e.tfinger.x = 0.25f * float(finger);
        e.tfinger.y = 0.5f;
        e.tfinger.pressure = 1.0f;
        SDL_PushEvent(&e);
    }
    int32_t x[MAX_MOUSE_DEVICES], y[MAX_MOUSE_DEVICES];
    for (int32_t d = 1; d < MAX_MOUSE_DEVICES; ++d) {
        x[d] = GetRawMouseX(d);
        y[d] = GetRawMouseY(d);
    }
    pump();
    pump();
    for (int32_t d = 1; d < MAX_MOUSE_DEVICES; ++d) {
        REQUIRE(IO_Button_Current_Get(d) == 0);
        REQUIRE(!IO_Button_Down(1, d));
        REQUIRE(GetRawMouseX(d) == x[d] && GetRawMouseY(d) == y[d]);
    }
    std::_Exit(0);
}

TEST_F(InputState, SdlEventsThroughTheBackEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SdlEventsThroughTheBackEnd(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
