// Keyboard and mouse state as scripts see it; a recording being played back
// (input_recording.h) replaces the live state at the end of the step.
#include "platform/input/io_state.h"

#include <array>
#include <cstring>

#include "core/utf8.h"
#include "data/ini_file.h"
#include "platform/input/gamepad.h"
#include "platform/input/input_recording.h"
#include "platform/input/virtual_keys.h"
#include "platform/os/display_size.h"
#include "script/code_error.h"

InputHooks g_InputHooks = {nullptr, nullptr, nullptr};
float g_ScreenToGUITransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

int32_t g_MousePosX[MAX_MOUSE_DEVICES] = {};
int32_t g_MousePosY[MAX_MOUSE_DEVICES] = {};
int32_t IO_CurrentButton[MAX_MOUSE_DEVICES] = {};
int32_t IO_LastButton[MAX_MOUSE_DEVICES] = {};
int32_t IO_CurrentKey = 0;
int32_t IO_LastKey = 0;
int32_t IO_LastChar = 0;
uint32_t IO_InputString[IO_STRING_MAX + 1] = {};
int32_t g_IO_String_Curr = 0;

uint8_t IO_KeyDown[IO_KEY_COUNT] = {};
uint8_t IO_KeyPressed[IO_KEY_COUNT] = {};
uint8_t IO_KeyReleased[IO_KEY_COUNT] = {};
bool IO_AnySpecialKeysDown = false;
bool IO_AnySpecialKeysPressed = false;
bool IO_AnySpecialKeysReleased = false;

int32_t g_MouseDeltaX = 0, g_MouseDeltaY = 0;
int32_t g_MouseLastX = 0, g_MouseLastY = 0;
bool g_MouseLocked = false;
int32_t g_MouseDeltaSkip = 0;
int32_t g_IOFrameCount = 0;

uint8_t g_mac_keysDown[IO_KEY_COUNT] = {};
uint8_t g_mac_keysDownEdge[IO_KEY_COUNT] = {};
uint8_t g_mac_keysUpEdge[IO_KEY_COUNT] = {};
int32_t g_mac_curkey = 0, g_mac_lastkey = 0;
uint32_t g_mac_lastchar = 0;
uint32_t g_mac_IO_String[IO_STRING_MAX + 1] = {};
int32_t g_DoMouseButton = 0;
int32_t g_MouseX = 0, g_MouseY = 0;
float g_MouseWheelX = 0.0f, g_MouseWheelY = 0.0f;
uint8_t g_MouseWheelUp = 0, g_MouseWheelDown = 0;

namespace {
constexpr int32_t kButtonSlots = MAX_MOUSE_DEVICES * IO_BUTTON_COUNT;
uint8_t IO_ButtonDown[kButtonSlots] = {};
uint8_t IO_ButtonPressed[kButtonSlots] = {};
uint8_t IO_ButtonReleased[kButtonSlots] = {};
uint8_t IO_WheelUp[MAX_MOUSE_DEVICES] = {};
uint8_t IO_WheelDown[MAX_MOUSE_DEVICES] = {};
float IO_WheelX[MAX_MOUSE_DEVICES] = {};
float IO_WheelY[MAX_MOUSE_DEVICES] = {};
int32_t g_DoMouseButton_Last[MAX_MOUSE_DEVICES] = {};
// Identity before IO_Init too: keys are recorded through it.
std::array<int32_t, IO_KEY_COUNT> IO_KeyMap = [] {
    std::array<int32_t, IO_KEY_COUNT> map{};
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) map[k] = k;
    return map;
}();
char s_utf8[IO_STRING_MAX * 4 + 1] = {};

bool ValidKey(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ValidDevice(int32_t device) { return device >= 0 && device < MAX_MOUSE_DEVICES; }
bool ValidButton(int32_t button, int32_t device)
{
    return button >= 1 && button <= IO_BUTTON_COUNT && ValidDevice(device);
}
int32_t Slot(int32_t button, int32_t device) { return device * IO_BUTTON_COUNT + button - 1; }

void StageString() { std::memcpy(g_mac_IO_String, IO_InputString, sizeof IO_InputString); }

}  // namespace

// Device 0 from the staging records; devices 1 to 9 change only through playback and
// the setters.
void IO_UpdateM()
{
    g_MousePosX[0] = g_MouseX;
    g_MousePosY[0] = g_MouseY;
    IO_LastButton[0] = IO_CurrentButton[0];
    IO_CurrentButton[0] = 0;
    // Buttons are levels: a click that starts and ends between two latches is not seen.
    for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) {
        const bool held = (g_DoMouseButton >> (b - 1)) & 1, was = (g_DoMouseButton_Last[0] >> (b - 1)) & 1;
        IO_ButtonDown[Slot(b, 0)] = held;
        IO_ButtonPressed[Slot(b, 0)] = held && !was;
        IO_ButtonReleased[Slot(b, 0)] = was && !held;
        if (held) IO_CurrentButton[0] = b;
    }
    IO_WheelUp[0] = g_MouseWheelUp != 0;
    IO_WheelDown[0] = g_MouseWheelDown != 0 && g_MouseWheelUp == 0;   // up wins
    IO_WheelX[0] = g_MouseWheelX;
    IO_WheelY[0] = g_MouseWheelY;
    g_MouseWheelX = g_MouseWheelY = 0.0f;
    g_MouseWheelUp = g_MouseWheelDown = 0;
    std::memcpy(IO_InputString, g_mac_IO_String, sizeof IO_InputString);
    IO_LastChar = int32_t(g_mac_lastchar);
    g_DoMouseButton_Last[0] = g_DoMouseButton;
    IO_CurrentKey = g_mac_curkey;
    IO_LastKey = g_mac_lastkey;
    std::memcpy(IO_KeyDown, g_mac_keysDown, IO_KEY_COUNT);
    std::memcpy(IO_KeyPressed, g_mac_keysDownEdge, IO_KEY_COUNT);
    std::memcpy(IO_KeyReleased, g_mac_keysUpEdge, IO_KEY_COUNT);
    // Keys are edges: a tap between two latches is pressed and released in one step.
    std::memset(g_mac_keysUpEdge, 0, IO_KEY_COUNT);
    std::memset(g_mac_keysDownEdge, 0, IO_KEY_COUNT);
}

namespace {

void PointerDelta()
{
    if (g_MouseLocked) {
        const int32_t cx = g_ClientWidth / 2, cy = g_ClientHeight / 2;
        if (g_MouseDeltaSkip >= 1) {
            --g_MouseDeltaSkip;
            g_MouseDeltaX = g_MouseDeltaY = 0;
        } else {
            g_MouseDeltaX = g_MouseX - cx;
            g_MouseDeltaY = g_MouseY - cy;
        }
        if (g_InputHooks.setPointer != nullptr) g_InputHooks.setPointer(cx, cy);
        g_MouseX = cx;
        g_MouseY = cy;
    } else {
        g_MouseDeltaX = g_MouseX - g_MouseLastX;
        g_MouseDeltaY = g_MouseY - g_MouseLastY;
    }
    g_MouseLastX = g_MouseX;
    g_MouseLastY = g_MouseY;
}
}  // namespace

int32_t g_ClickOnTap = 0;

void IO_Setup(IniFile* options)
{
    if (options != nullptr) g_ClickOnTap = options->ReadInt("IPAD_OPTIONS", "CLICK_ON_TAP", 0);
}

void IO_Init()
{
    std::memset(g_InputEvents, 0, sizeof g_InputEvents);
    IO_String_Clear();
    IO_Key_Clear_All();
    IO_Button_Clear_All(0);
    IO_Keymap_Clear();
    VirtualKeys_Create();
    IO_Legacy_Open();
}

void IO_Init_TForm(void*) {}

void IO_Quit()
{
    IO_Legacy_Close();
    GamepadQuitM();
    VirtualKeys_Free();
}

void IO_Render()
{
    if (g_InputHooks.drawVirtualKeys != nullptr) g_InputHooks.drawVirtualKeys();
}

void IO_Start_Step()
{
    ++g_IOFrameCount;
    if (g_IO_Playback) {
        // The file's frames replace the whole input update: no live input at all.
        std::memset(IO_ButtonPressed, 0, sizeof IO_ButtonPressed);
        std::memset(IO_ButtonReleased, 0, sizeof IO_ButtonReleased);
        std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
        std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
        std::memset(IO_WheelUp, 0, sizeof IO_WheelUp);
        std::memset(IO_WheelDown, 0, sizeof IO_WheelDown);
        IO_Playback_Update();
        return;
    }
    if (g_InputHooks.pumpEvents != nullptr) g_InputHooks.pumpEvents();
    // The key edges are overwritten by the latch; the other devices' edges are not.
    std::memset(IO_ButtonPressed, 0, sizeof IO_ButtonPressed);
    std::memset(IO_ButtonReleased, 0, sizeof IO_ButtonReleased);
    std::memset(IO_WheelUp, 0, sizeof IO_WheelUp);
    std::memset(IO_WheelDown, 0, sizeof IO_WheelDown);
    IO_UpdateM();
    PointerDelta();
    GamepadUpdateM();
    ProcessVirtualKeys();
    // A played frame goes last so it replaces this step's live keyboard and mouse.
    if (g_pInputSink != nullptr) g_pInputSink->Step();
    if (g_IO_Record) IO_Record();
}

namespace {
// The legacy recorder's frame: each field, in its fixed order (native byte order).
template <class Field>
void LegacyFrameFields(Field field)
{
    field(&IO_LastChar, 4);
    field(IO_InputString, sizeof IO_InputString);
    field(&IO_LastKey, 4);
    field(&IO_CurrentKey, 4);
    field(IO_KeyDown, IO_KEY_COUNT);
    field(IO_KeyReleased, IO_KEY_COUNT);
    field(IO_KeyPressed, IO_KEY_COUNT);
    field(IO_LastButton, sizeof IO_LastButton);
    field(IO_CurrentButton, sizeof IO_CurrentButton);
    field(IO_ButtonDown, sizeof IO_ButtonDown);
    field(IO_ButtonReleased, sizeof IO_ButtonReleased);
    field(IO_ButtonPressed, sizeof IO_ButtonPressed);
    field(IO_WheelUp, sizeof IO_WheelUp);
    field(IO_WheelDown, sizeof IO_WheelDown);
    field(&g_MouseX, 4);
    field(&g_MouseY, 4);
}
}  // namespace

void IO_Legacy_WriteFrame(uint8_t* out)
{
    LegacyFrameFields([&](const void* p, size_t n) {
        std::memcpy(out, p, n);
        out += n;
    });
}

void IO_Legacy_ReadFrame(const uint8_t* in)
{
    LegacyFrameFields([&](void* p, size_t n) {
        std::memcpy(p, in, n);
        in += n;
    });
    IO_InputString[IO_STRING_MAX] = 0;            // a frame's text always ends
}

// ---------------------------------------------------------------- keyboard

bool IO_Key_Down(int32_t key) { return ValidKey(key) && IO_KeyDown[key]; }
bool IO_Key_Pressed(int32_t key) { return ValidKey(key) && IO_KeyPressed[key]; }
bool IO_Key_Released(int32_t key) { return ValidKey(key) && IO_KeyReleased[key]; }

void IO_Key_Clear(int32_t key)
{
    if (ValidKey(key)) IO_KeyDown[key] = IO_KeyPressed[key] = IO_KeyReleased[key] = 0;
}

int32_t IO_Key_Current_Get() { return IO_CurrentKey; }
int32_t IO_Key_Last_Get() { return IO_LastKey; }
uint32_t IO_Char_Last_Get() { return uint32_t(IO_LastChar); }

void IO_Key_Current_Set(int32_t key)
{
    if (ValidKey(key)) IO_CurrentKey = key;
}

void IO_Key_Last_Set(int32_t key)
{
    IO_LastKey = g_mac_lastkey = key;
    g_mac_curkey = 0;
}

void IO_Char_Last_Set(uint32_t ch)
{
    IO_LastChar = int32_t(ch);
    g_mac_lastchar = ch;
}

const char* IO_String_Get()
{
    char* out = s_utf8;
    for (int32_t i = 0; i < IO_STRING_MAX && IO_InputString[i] != 0; ++i) {
        const uint32_t ch = IO_InputString[i];
        // A code point past Unicode's range (a played-back frame may hold any word) has
        // no UTF-8 form: it reads as the replacement character.
        utf8_add_char(out, ch <= 0x10FFFF ? int(ch) : 0xFFFD);
    }
    *out = '\0';
    return s_utf8;
}

void IO_String_Set(const char* utf8)
{
    int32_t n = 0;
    if (utf8 != nullptr) {
        const char* p = utf8;
        while (*p != '\0' && n < IO_STRING_MAX) IO_InputString[n++] = uint32_t(utf8_extract_char(p));
    }
    std::memset(IO_InputString + n, 0, sizeof(uint32_t) * (IO_STRING_MAX + 1 - n));
    g_IO_String_Curr = n;
    StageString();
}

void IO_String_Clear() { IO_String_Set(nullptr); }

int32_t IO_Keymap_Get(int32_t key) { return ValidKey(key) ? IO_KeyMap[key] : key; }

void IO_Keymap_Set(int32_t key, int32_t value)
{
    if (ValidKey(key)) IO_KeyMap[key] = value;
}

void IO_Keymap_Clear()
{
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) IO_KeyMap[k] = k;
}

void IO_Stage_KeyDown(int32_t k)
{
    g_mac_lastkey = g_mac_curkey = k;
    if (k < 0 || k >= IO_KEY_COUNT) return;
    if (!g_mac_keysDown[k]) g_mac_keysDownEdge[k] = 1;
    g_mac_keysDown[k] = 1;
}

void FakeKeyDown(int32_t key) { IO_Stage_KeyDown(cIO_Keymap_Get(key)); }

void FakeKeyUp(int32_t key)
{
    const int32_t k = cIO_Keymap_Get(key);
    if (k < 0 || k >= IO_KEY_COUNT) return;
    g_mac_keysUpEdge[k] = 1;
    g_mac_keysDown[k] = 0;
}

// ---------------------------------------------------------------- mouse

bool IO_Button_Down(int32_t button, int32_t device)
{
    return ValidButton(button, device) && IO_ButtonDown[Slot(button, device)];
}
bool IO_Button_Pressed(int32_t button, int32_t device)
{
    return ValidButton(button, device) && IO_ButtonPressed[Slot(button, device)];
}
bool IO_Button_Released(int32_t button, int32_t device)
{
    return ValidButton(button, device) && IO_ButtonReleased[Slot(button, device)];
}

void IO_Button_Merge(int32_t button, int32_t device, bool pressed, bool down, bool released)
{
    if (!ValidButton(button, device)) return;
    const int32_t s = Slot(button, device);
    IO_ButtonPressed[s] |= uint8_t(pressed);
    IO_ButtonDown[s] |= uint8_t(down);
    IO_ButtonReleased[s] |= uint8_t(released);
}

void IO_Button_Clear(int32_t button, int32_t device)
{
    if (!ValidButton(button, device)) return;
    const int32_t s = Slot(button, device);
    IO_ButtonDown[s] = IO_ButtonPressed[s] = IO_ButtonReleased[s] = 0;
}

int32_t IO_Button_Current_Get(int32_t device) { return ValidDevice(device) ? IO_CurrentButton[device] : 0; }
int32_t IO_Button_Last_Get(int32_t device) { return ValidDevice(device) ? IO_LastButton[device] : 0; }

void IO_Button_Current_Set(int32_t button, int32_t device)
{
    if (ValidButton(button, device)) IO_CurrentButton[device] = button;
}

void IO_Button_Last_Set(int32_t button, int32_t device)
{
    if (ValidButton(button, device)) IO_LastButton[device] = button;
}

bool IO_Wheel_Up(int32_t device) { return ValidDevice(device) && IO_WheelUp[device]; }
bool IO_Wheel_Down(int32_t device) { return ValidDevice(device) && IO_WheelDown[device]; }
void IO_Wheel_Set(int32_t device, bool up, bool down)
{
    if (!ValidDevice(device)) return;
    IO_WheelUp[device] = up;
    IO_WheelDown[device] = down;
}
float IO_Wheel_X(int32_t device) { return ValidDevice(device) ? IO_WheelX[device] : 0.0f; }
float IO_Wheel_Y(int32_t device) { return ValidDevice(device) ? IO_WheelY[device] : 0.0f; }
int32_t GetRawMouseX(int32_t device)
{
    return ValidDevice(device) ? g_MousePosX[device] : 0;
}

int32_t GetRawMouseY(int32_t device)
{
    return ValidDevice(device) ? g_MousePosY[device] : 0;
}

// ---------------------------------------------------------------- clearing

void IO_Key_Clear_All()
{
    IO_LastKey = IO_CurrentKey = 0;
    IO_LastChar = 0;
    IO_AnySpecialKeysDown = IO_AnySpecialKeysPressed = IO_AnySpecialKeysReleased = false;
    g_mac_curkey = g_mac_lastkey = 0;
    std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
    std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
    std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
}

void IO_Button_Clear_All(int32_t device)
{
    if (!ValidDevice(device)) return;
    IO_CurrentButton[device] = IO_LastButton[device] = 0;
    for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) IO_Button_Clear(b, device);
    IO_WheelUp[device] = IO_WheelDown[device] = 0;
}

void IO_Clear()
{
    IO_String_Clear();
    IO_Key_Clear_All();
    IO_Button_Clear_All(0);
}

namespace {
// Filled as the program starts, so that an error window leaves no key held.
const bool g_errorInputHooksFilled = (g_ErrorInputHooks.clear = IO_Clear, true);
}

// Row-vector transforms: (x, y) maps to x·m[0] + y·m[4] + m[12], x·m[1] + y·m[5] + m[13].
float mouse_x_to_gui(float x, float y)
{
    const float* m = g_ScreenToGUITransform;
    return x * m[0] + y * m[4] + m[12];
}

float mouse_y_to_gui(float x, float y)
{
    const float* m = g_ScreenToGUITransform;
    return x * m[1] + y * m[5] + m[13];
}

void ConvertRawToGUI(float x, float y, float* outX, float* outY)
{
    *outX = mouse_x_to_gui(x, y);
    *outY = mouse_y_to_gui(x, y);
}
