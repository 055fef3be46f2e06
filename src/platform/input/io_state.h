// Keyboard and mouse state as scripts see it during one step, and the staging
// records the window's event handlers (platform/view_input.h) write between steps.
// IO_Start_Step latches the staging records into the step's state once per step.
#pragma once

#include <cstdint>

constexpr int32_t MAX_MOUSE_DEVICES = 10;
constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_BUTTON_COUNT = 5;            // 1 left, 2 right, 3 middle, 4 and 5 the side buttons
constexpr int32_t IO_STRING_MAX = 1024;           // characters of keyboard_string
enum : int32_t { MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 3 };

// ---------------------------------------------------------------- the step's state

// A leading underscore before a capital is reserved in C++: the state scripts read is
// named IO_KeyDown, IO_CurrentButton and so on.
extern int32_t g_MousePosX[MAX_MOUSE_DEVICES];    // each device's pointer in window pixels;
extern int32_t g_MousePosY[MAX_MOUSE_DEVICES];    // devices 1 to 9 only playback sets
extern int32_t IO_CurrentButton[MAX_MOUSE_DEVICES];   // highest button held, 0 none
extern int32_t IO_LastButton[MAX_MOUSE_DEVICES];  // the held button of the previous step
extern int32_t IO_CurrentKey;                     // key last pressed and still held, 0 none
extern int32_t IO_LastKey;                        // last key pressed
extern int32_t IO_LastChar;                       // code point of the last character typed, 0 none
extern uint32_t IO_InputString[IO_STRING_MAX + 1];    // keyboard_string, zero-terminated
extern int32_t g_IO_String_Curr;                  // its length; the view appends here

extern uint8_t IO_KeyDown[IO_KEY_COUNT];          // held this step
extern uint8_t IO_KeyPressed[IO_KEY_COUNT];       // went down since the previous step
extern uint8_t IO_KeyReleased[IO_KEY_COUNT];      // went up since the previous step
extern bool IO_AnySpecialKeysDown;                // only recordings set these
extern bool IO_AnySpecialKeysPressed;
extern bool IO_AnySpecialKeysReleased;

extern int32_t g_MouseDeltaX, g_MouseDeltaY;      // pointer movement since the previous step
extern int32_t g_MouseLastX, g_MouseLastY;
extern bool g_MouseLocked;                        // pointer held at the window centre
extern int32_t g_MouseDeltaSkip;                  // coming steps whose delta is forced to 0
extern int32_t g_IOFrameCount;

// ---------------------------------------------------------------- staging (device 0)

extern uint8_t g_mac_keysDown[IO_KEY_COUNT];
extern uint8_t g_mac_keysDownEdge[IO_KEY_COUNT];
extern uint8_t g_mac_keysUpEdge[IO_KEY_COUNT];
extern int32_t g_mac_curkey, g_mac_lastkey;
extern uint32_t g_mac_lastchar;
extern uint32_t g_mac_IO_String[IO_STRING_MAX + 1];
extern int32_t g_DoMouseButton;                   // bit b-1 while button b is held
extern int32_t g_MouseX, g_MouseY;                // live pointer, window pixels
extern float g_MouseWheelX, g_MouseWheelY;
extern uint8_t g_MouseWheelUp, g_MouseWheelDown;

// ---------------------------------------------------------------- life cycle

// What a step of input asks of the shell above it: the window's events, the pointer and
// the virtual keys' overlay. The files that define them fill the entries as the program
// starts; an entry left null does nothing.
struct InputHooks {
    void (*pumpEvents)();                         // the window's pending events into the staging records
    void (*setPointer)(int32_t x, int32_t y);     // moves the pointer, window pixels (a locked mouse)
    void (*drawVirtualKeys)();                    // IO_Render: the overlay
};
extern InputHooks g_InputHooks;

// Reads the input layer's key of the options file (null: none): "CLICK_ON_TAP" in
// section "IPAD_OPTIONS", default 0.
void IO_Setup(class IniFile* options);
extern int32_t g_ClickOnTap;                      // IPAD_OPTIONS/CLICK_ON_TAP: a touch counts as a click
void IO_Init();
void IO_Quit();
void IO_Start_Step();
void IO_UpdateM();                                // the latch of device 0 from the view's records
void IO_Init_TForm(void* form);                   // nothing on this platform
void IO_Render();                                 // the virtual keys' overlay
// The legacy recorder's frame ("-record", "-playback"; input_recording.h).
constexpr int32_t IO_LEGACY_FRAME_SIZE = 5138;
void IO_Legacy_WriteFrame(uint8_t* out);
void IO_Legacy_ReadFrame(const uint8_t* in);

// ---------------------------------------------------------------- keyboard

bool IO_Key_Down(int32_t key);
bool IO_Key_Pressed(int32_t key);
bool IO_Key_Released(int32_t key);
void IO_Key_Clear(int32_t key);
int32_t IO_Key_Current_Get();
int32_t IO_Key_Last_Get();
uint32_t IO_Char_Last_Get();
void IO_Key_Current_Set(int32_t key);
void IO_Key_Last_Set(int32_t key);                // also staged, so it lasts
void IO_Char_Last_Set(uint32_t ch);               // also staged
const char* IO_String_Get();                      // UTF-8; valid until the next call
void IO_String_Set(const char* utf8);             // null or "": empty; keeps 1,024 characters
void IO_String_Clear();

int32_t IO_Keymap_Get(int32_t key);
inline int32_t cIO_Keymap_Get(int32_t key) { return IO_Keymap_Get(key); }
void IO_Keymap_Set(int32_t key, int32_t value);
void IO_Keymap_Clear();

// A key going down in the staging records, as the window's key events stage it (a key
// number, not mapped).
void IO_Stage_KeyDown(int32_t key);
void FakeKeyDown(int32_t key);                    // the keyboard built-ins' simulated keys, mapped
void FakeKeyUp(int32_t key);

// ---------------------------------------------------------------- mouse

bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
void IO_Button_Clear(int32_t button, int32_t device);
// ORs the three flags into a button's state of this step (the virtual keys).
void IO_Button_Merge(int32_t button, int32_t device, bool pressed, bool down, bool released);
int32_t IO_Button_Current_Get(int32_t device);
int32_t IO_Button_Last_Get(int32_t device);
void IO_Button_Current_Set(int32_t button, int32_t device);
void IO_Button_Last_Set(int32_t button, int32_t device);
bool IO_Wheel_Up(int32_t device);
bool IO_Wheel_Down(int32_t device);
void IO_Wheel_Set(int32_t device, bool up, bool down);   // the step's flags (recordings)
float IO_Wheel_X(int32_t device);
float IO_Wheel_Y(int32_t device);
int32_t GetRawMouseX(int32_t device);             // window pixels; 0 for a device outside 0 to 9
int32_t GetRawMouseY(int32_t device);

// ---------------------------------------------------------------- clearing

// Forgets keys, typed text and device 0's buttons, so that what was held when a
// modal window opened or the room changed does not read as pressed again.
void IO_Clear();
void IO_Key_Clear_All();
void IO_Button_Clear_All(int32_t device);

// Window pixels to GUI units, storage order m0..m15; the room pass (runner/room_draw.h)
// keeps it.
extern float g_ScreenToGUITransform[16];
// A raw window position converted to GUI coordinates through g_ScreenToGUITransform.
float mouse_x_to_gui(float x, float y);
float mouse_y_to_gui(float x, float y);
void ConvertRawToGUI(float x, float y, float* outX, float* outY);
