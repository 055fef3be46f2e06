// The input stages and the run globals.
#include "runner/input_events.h"

#include <cstring>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/profiler_hooks.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "draw/camera_manager.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"
#include "platform/os/system_paths.h"
#include "runner/debug_hooks.h"
#include "runner/event_stages.h"
#include "runner/game_header.h"
#include "runner/gestures.h"
#include "runner/main_loop.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "runner/saved_game.h"
#include "script/script_exception.h"

// Turns the key, button and wheel state of the input layer into events on instances, and sets up
// and tears down the run globals. HandleKeyboard walks the key table, while HandleMouse first
// stores the mouse position and then raises button, enter, leave and wheel events. The position is
// shared through file-level variables that Hit reads, so HandleButton and HandleEnter need it
// stored before they run. INITIALIZE_Run_Global gives the globals their start values;
// FINALIZE_Run_Global frees what they own and then collects the script objects.
bool Run_Paused = false;
bool Run_Exit = false;
bool Secure_Mode = false;
bool Draw_Automatic = true;
int32_t Game_Id = 0;
bool g_Application_Surface_Autodraw = true;
int32_t g_NewApplicationWidth = -1, g_NewApplicationHeight = -1;
bool g_NewApplicationSize = false;
int32_t g_MouseTimer = -1;

namespace {

constexpr int32_t EVENT_MOUSE_ENTER = 10;
constexpr int32_t EVENT_MOUSE_LEAVE = 11;
constexpr int32_t EVENT_MOUSE_WHEEL_UP = 60;
constexpr int32_t EVENT_MOUSE_WHEEL_DOWN = 61;
constexpr int32_t kNoKey = 0, kAnyKey = 1;
constexpr int32_t kApplicationSurfaceUnmade = int32_t(0xFEEEDEAD);

float s_roomMouseX = 0.0f, s_roomMouseY = 0.0f;       // read at the start of the mouse stage
// Kept when HandleMouse returns early, so readers then get the position of an earlier step.
int32_t s_windowMouseX = 0, s_windowMouseY = 0;

void Dispatch(int32_t type, int32_t number)
{
    // The counter taken here bounds the walk: instances created by the events it raises carry a
    // later one and are left out.
    ForEachInstanceWithEvent(type, number, TakeCreateCounter(),
                             [=](CInstance* i) { Perform_Event(i, i, type, number); });
}

// Tests the instance against the mouse in the space it lives in: room by default, GUI or view for
// UI instances. The GUI flag wins when both are set.
bool Hit(CInstance* i)
{
    float x = s_roomMouseX, y = s_roomMouseY;
    if ((i->m_Instflags & INSTFLAG_UI_SPACE_2) != 0) {
        x = mouse_x_to_gui(s_windowMouseX, s_windowMouseY);
        y = mouse_y_to_gui(s_windowMouseX, s_windowMouseY);
    } else if ((i->m_Instflags & INSTFLAG_UI_SPACE_1) != 0) {
        // Takes the room position in x and y and changes it in place.
        GetViewDimensions(x, y);
    }
    return i->Collision_Point(x, y, true);
}

// Takes the pointer by reference so that the global itself is replaced. The old string is released
// first, and null text leaves the caption null, so clearing twice does no harm.
void SetCaption(RefString*& caption, const char* text)
{
    if (caption != nullptr) RefString::remove(caption);
    caption = text != nullptr ? new RefString(text) : nullptr;
}

}  // namespace

void INITIALIZE_Run_Global()
{
    Run_Room = nullptr;
    Run_Running = Run_Paused = Run_Exit = false;
    Transition_Kind = 0;
    Score = 0;
    Score_ShowCaption = true;
    Score_ShowCaptionSet = false;
    SetCaption(Score_Caption, nullptr);
    Lives = -1;
    Lives_ShowCaption = false;
    SetCaption(Lives_Caption, nullptr);
    Health = 100.0;
    Health_ShowCaption = false;
    // The one caption that starts with text; those of score and lives start null.
    SetCaption(Health_Caption, "Health: ");
    Current_View = 0;
    Secure_Mode = false;
    Cursor_Sprite = -1;
    Cursor_Subimage = 0;
    Draw_Automatic = true;
    Game_Id = 0;
    g_ApplicationSurface = kApplicationSurfaceUnmade;
    g_ApplicationWidth = g_ApplicationHeight = -1;
    g_Application_Surface_Autodraw = true;
    g_NewApplicationWidth = g_NewApplicationHeight = -1;
    g_NewApplicationSize = false;
    g_MouseTimer = -1;
    g_GameTimer.SetFrameRate(0.0);
    g_GameTimer.SetFixed(true);
    g_GameTimer.Reset();
}

void FINALIZE_Run_Global()
{
    SetCaption(Score_Caption, nullptr);
    SetCaption(Lives_Caption, nullptr);
    SetCaption(Health_Caption, nullptr);
    QFStrFree(Load_GameName);
    Load_GameName = nullptr;
    QFStrFree(g_pGameName);
    g_pGameName = nullptr;
    QFFree(g_pWorkingDirectory);
    g_pWorkingDirectory = nullptr;
    Game_Id = 0;
    std::memset(Game_GUID, 0, sizeof Game_GUID);
    g_ApplicationSurface = kApplicationSurfaceUnmade;
    g_ApplicationWidth = g_ApplicationHeight = -1;
    g_MouseTimer = -1;
    // The global struct and the object container stop being roots and are forgotten
    // here too, so that the collection below frees them even when the shut-down left
    // them (collection off) and nothing keeps a pointer to freed objects.
    RemoveGCRoot(g_pGlobal);
    // Both roots must go before DoFullGC, or the collection would still reach everything they
    // hold.
    RemoveGCRoot(g_pGCObjectContainer);
    g_pGlobal = nullptr;
    g_pGCObjectContainer = nullptr;
    DoFullGC();
    // Runs after the collection, for the objects it left behind.
    QFObjectBase::FreeAll();
    // The static structs went with every other object; a game started next in this
    // process (game_change) must not find them in the cache.
    FINALIZE_Script_Exception();
}

void Run_Room_Set(CRoom* room) { Run_Room = room; }

// ---------------------------------------------------------------- keyboard

void HandleKey(int32_t key) { Dispatch(EVENT_KEYBOARD, key); }
void HandleKeyPress(int32_t key) { Dispatch(EVENT_KEYPRESS, key); }
void HandleKeyRelease(int32_t key) { Dispatch(EVENT_KEYRELEASE, key); }

// For each key the order is held, pressed, released; the summary events for any key or no key
// follow once the whole table is done.
void HandleKeyboard()
{
    if (DebugOverlayWantsKeyboard()) return;
    // Special keys count towards the summary only; this method raises no event of their own for
    // them.
    bool anyDown = IO_AnySpecialKeysDown || IO_AnySpecialKeysPressed;
    bool anyPressed = IO_AnySpecialKeysPressed;
    bool anyReleased = IO_AnySpecialKeysReleased;
    // Starting at 8 keeps key numbers clear of 0 and 1, which the summary events use.
    for (int32_t key = 8; key < IO_KEY_COUNT; ++key) {
        // A press counts as held, so a key tapped within one step still gets its keyboard event.
        // With 65 pressed and released but no longer down, 65 is raised as keyboard, keypress and
        // keyrelease.
        if (IO_KeyDown[key] || IO_KeyPressed[key]) {
            HandleKey(key);
            if (IO_KeyPressed[key]) {
                HandleKeyPress(key);
                anyPressed = true;
            }
            anyDown = true;
        }
        if (IO_KeyReleased[key]) {
            HandleKeyRelease(key);
            anyReleased = true;
        }
    }
    // Each of the three types gets either 1 or 0 every step. While 65 is merely held, that is
    // keyboard 1, keypress 0 and keyrelease 0.
    HandleKey(anyDown ? kAnyKey : kNoKey);
    HandleKeyPress(anyPressed ? kAnyKey : kNoKey);
    HandleKeyRelease(anyReleased ? kAnyKey : kNoKey);
}

void HandleJoystick() {}

// ---------------------------------------------------------------- mouse

void HandleMouseGlobal(int32_t number) { Dispatch(EVENT_MOUSE, number); }
void HandleJoy(int32_t number) { Dispatch(EVENT_MOUSE, number); }

// The hit test runs just before each instance's event, so a handler that moves a later instance
// can change whether that one is hit.
void HandleButton(int32_t number)
{
    ForEachInstanceWithEvent(EVENT_MOUSE, number, TakeCreateCounter(), [number](CInstance* i) {
        if (Hit(i)) Perform_Event(i, i, EVENT_MOUSE, number);
    });
}

// Updates every instance's over state first and raises events afterwards, so no enter or leave
// handler can disturb another instance's test.
void HandleEnter()
{
    const int64_t stamp = TakeCreateCounter();
    const auto test = [stamp](CInstance* i) {
        if (i->m_CreateCounter >= stamp) return;   // tested once even when both lists reach it
        i->m_CreateCounter = stamp;
        const uint16_t old = i->m_nMouseOver & 3;
        const uint16_t now = Hit(i) ? 1 : 2;
        // Bit 1 means over, bit 2 not over, and the two bits above mark which of them changed.
        // From 2 to 1 gives 1 | (3 << 2) = 13, an enter; from 1 to 2 gives 14, a leave; staying at
        // 1 gives 1 and no event.
        i->m_nMouseOver = uint16_t(now | ((old ^ now) << 2));
    };
    // Instances created during the stage carry stamp + 1 or more, so they are left out.
    ForEachInstanceWithEvent(EVENT_MOUSE, EVENT_MOUSE_ENTER, stamp, test);
    ForEachInstanceWithEvent(EVENT_MOUSE, EVENT_MOUSE_LEAVE, stamp, test);
    // A fresh counter is needed because the tested instances now carry stamp themselves.
    ForEachInstanceWithEvent(EVENT_MOUSE, EVENT_MOUSE_ENTER, TakeCreateCounter(), [](CInstance* i) {
        if ((i->m_nMouseOver & 1) != 0 && (i->m_nMouseOver & 4) != 0) Perform_Event(i, i, EVENT_MOUSE, EVENT_MOUSE_ENTER);
    });
    ForEachInstanceWithEvent(EVENT_MOUSE, EVENT_MOUSE_LEAVE, TakeCreateCounter(), [](CInstance* i) {
        if ((i->m_nMouseOver & 2) != 0 && (i->m_nMouseOver & 8) != 0) Perform_Event(i, i, EVENT_MOUSE, EVENT_MOUSE_LEAVE);
    });
}

void GetMouseStageWindowPosition(int32_t& x, int32_t& y)
{
    x = s_windowMouseX;
    y = s_windowMouseY;
}

// Converts a point rather than returning a size. With a camera it subtracts the view corner from
// the incoming point: x 500 with the view at 320 becomes 180. Otherwise the incoming values are
// ignored and replaced by the converted window position.
void GetViewDimensions(float& x, float& y)
{
    const int32_t wx = GetRawMouseX(0), wy = GetRawMouseY(0);
    if (Run_Room != nullptr && Run_Room->m_enableViews) {
        int rx = 0, ry = 0;
        const CViewTW* view = GetViewForMouse(wx, wy, &rx, &ry, true);
        const CCamera* camera = view != nullptr && g_CM != nullptr ? g_CM->GetCamera(view->m_cameraId) : nullptr;
        if (camera != nullptr) {
            x -= camera->GetViewX();
            y -= camera->GetViewY();
            return;
        }
    }
    int rx = 0, ry = 0;
    GR_Window_Views_Convert(wx, wy, &rx, &ry, true);
    x = float(rx);
    y = float(ry);
}

void HandleMouse()
{
    ProfilerScope block(PROFILE_ENGINE_MOUSE);
    // Nothing below runs, gestures included, while the window is hidden or the overlay takes the
    // mouse.
    if (!g_WindowVisible || DebugOverlayWantsMouse()) return;
    HandleGestures();
    // Read once per stage, so room-space hit tests share one point even if a handler moves the
    // view.
    s_roomMouseX = GR_Window_Views_Mouse_Get_X(0);
    s_roomMouseY = GR_Window_Views_Mouse_Get_Y(0);
    s_windowMouseX = GetRawMouseX(0);
    s_windowMouseY = GetRawMouseY(0);

    struct Row {
        int32_t button;
        // The first number goes to instances under the mouse, the second to every instance with
        // that event, wherever it is.
        int32_t hit, global;
    };
    static const Row pressed[] = {{MOUSE_LEFT, 4, 53}, {MOUSE_RIGHT, 5, 54}, {MOUSE_MIDDLE, 6, 55}};
    static const Row down[] = {{MOUSE_LEFT, 0, 50}, {MOUSE_RIGHT, 1, 51}, {MOUSE_MIDDLE, 2, 52}};
    static const Row released[] = {{MOUSE_LEFT, 7, 56}, {MOUSE_RIGHT, 8, 57}, {MOUSE_MIDDLE, 9, 58}};
    for (const Row& r : pressed) {
        if (!IO_Button_Pressed(r.button, 0)) continue;
        HandleButton(r.hit);
        HandleMouseGlobal(r.global);
    }
    bool anyDown = false;
    for (const Row& r : down) {
        // A press counts as down, so a click shorter than a step still raises it: left gives 4,
        // 53, 0, 50, and then 7, 56 if released in the same step.
        if (!IO_Button_Down(r.button, 0) && !IO_Button_Pressed(r.button, 0)) continue;
        anyDown = true;
        HandleButton(r.hit);
        HandleMouseGlobal(r.global);
    }
    // The no-button event is hit-tested too and has no global counterpart.
    if (!anyDown) HandleButton(3);
    for (const Row& r : released) {
        if (!IO_Button_Released(r.button, 0)) continue;
        HandleButton(r.hit);
        HandleMouseGlobal(r.global);
    }
    // Comes after the buttons, so instances moved by their handlers are tested where they now
    // stand.
    HandleEnter();
    if (IO_Wheel_Up(0)) HandleMouseGlobal(EVENT_MOUSE_WHEEL_UP);
    if (IO_Wheel_Down(0)) HandleMouseGlobal(EVENT_MOUSE_WHEEL_DOWN);
}
