// Keyboard, mouse and gamepad state, sampled once per step.
// TODO: the input layer that fills it from the window's events comes with the
// platform shell; until then the state changes when scripts write it or when the
// held keys, buttons and wheel turns are fed in through IO_SetKey, IO_SetButton and
// IO_AddWheel, which the next IO_Start_Step turns into this step's state.
#pragma once

#include <cstdint>

constexpr int32_t MAX_MOUSE_DEVICES = 5;

extern int32_t g_MousePosX;                       // raw mouse position in the window, pixels
extern int32_t g_MousePosY;
extern int32_t g_MouseButton[MAX_MOUSE_DEVICES];      // button held now per device, 0 none
extern int32_t g_LastMouseButton[MAX_MOUSE_DEVICES];  // last button pressed per device
extern int32_t g_CurrentKey;                      // key held now, 0 none
extern int32_t g_LastKey;                         // last key pressed
extern int32_t g_LastChar;                        // code point of the last character typed, 0 none
extern char* g_KeyboardString;                    // the typed text (QFStrDup); null: empty

// Replaces the typed text with a copy (null: empty).
void IO_SetKeyboardString(const char* text);

// Clears the keyboard, mouse and gamepad state, so that keys held when a modal
// window opened do not stay pressed.
void IO_Clear();

// A raw mouse position converted to GUI coordinates.
// TODO: the GUI size comes with the display settings; until then the GUI is the window.
float mouse_x_to_gui(int32_t x, int32_t y);
float mouse_y_to_gui(int32_t x, int32_t y);

// ---------------------------------------------------------------- the step's state

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_BUTTON_COUNT = 4;            // 1 left, 2 right, 3 middle
enum : int32_t { MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 3 };

extern uint8_t IO_KeyDown[IO_KEY_COUNT];          // held this step
extern uint8_t IO_KeyPressed[IO_KEY_COUNT];       // went down this step
extern uint8_t IO_KeyReleased[IO_KEY_COUNT];      // went up this step
extern bool IO_AnySpecialKeysDown;                // keys outside the table (none yet)
extern bool IO_AnySpecialKeysPressed;
extern bool IO_AnySpecialKeysReleased;

bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
bool IO_Wheel_Up(int32_t device);
bool IO_Wheel_Down(int32_t device);
int32_t GetRawMouseX(int32_t device);             // window pixels
int32_t GetRawMouseY(int32_t device);

// What the platform saw since the last step: keys and buttons now held, wheel turns.
void IO_SetKey(int32_t key, bool down);
void IO_SetButton(int32_t button, int32_t device, bool down);
void IO_AddWheel(int32_t device, int32_t turns);  // positive up, negative down

void IO_Init();
void IO_Quit();
void IO_Start_Step();                             // this step's state from what was fed in
void IO_Render();                                 // the on-screen input overlay (none yet)
