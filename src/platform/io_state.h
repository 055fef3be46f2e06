// Keyboard, mouse and gamepad state.
#pragma once

// Clears the keyboard, mouse and gamepad state, so that keys held when a modal
// window opened do not stay pressed.
void IO_Clear();
