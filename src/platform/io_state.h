// Keyboard, mouse and gamepad state.
// TODO: the input layer that fills it from the window's events comes with the
// platform shell; until then the state changes only when scripts write it.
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
