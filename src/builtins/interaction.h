// The keyboard and mouse built-ins and InitInteractionFunctions, the area's
// registration with the dialog, file-name (dialogs.h) and high-score (highscores.h)
// rows, and last the gesture rows (runner/gestures.h).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

#define TW_INPUT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_INPUT_BUILTIN(F_CheckKey);
TW_INPUT_BUILTIN(F_CheckKeyPressed);
TW_INPUT_BUILTIN(F_CheckKeyReleased);
TW_INPUT_BUILTIN(F_CheckKeyDirect);
TW_INPUT_BUILTIN(F_KeyboardSetMap);
TW_INPUT_BUILTIN(F_KeyboardGetMap);
TW_INPUT_BUILTIN(F_KeyboardUnsetMap);
TW_INPUT_BUILTIN(F_KeyboardClear);
TW_INPUT_BUILTIN(F_KeyboardKeyPress);
TW_INPUT_BUILTIN(F_KeyboardKeyRelease);
TW_INPUT_BUILTIN(F_KeyboardNothing);              // numlock, virtual keyboard: nothing here
TW_INPUT_BUILTIN(F_KeyboardGetNumlock);
TW_INPUT_BUILTIN(F_KeyboardSetNumlock);
TW_INPUT_BUILTIN(F_KeyboardVirtualShow);
TW_INPUT_BUILTIN(F_KeyboardVirtualHide);
TW_INPUT_BUILTIN(F_KeyboardVirtualGetStatus);
TW_INPUT_BUILTIN(F_KeyboardVirtualSetPosition);
TW_INPUT_BUILTIN(F_BrowserInputCapture);
TW_INPUT_BUILTIN(F_KeyboardVirtualGetHeight);
TW_INPUT_BUILTIN(F_CheckMouseButton);
TW_INPUT_BUILTIN(F_CheckMouseButtonPressed);
TW_INPUT_BUILTIN(F_CheckMouseButtonReleased);
TW_INPUT_BUILTIN(F_MouseWheelUp);
TW_INPUT_BUILTIN(F_MouseWheelDown);
TW_INPUT_BUILTIN(F_MouseClear);
TW_INPUT_BUILTIN(F_IoClear);
TW_INPUT_BUILTIN(F_IoEnableDbClickAsMbRight);

// The shared mouse checks; the device variants call them with their device.
void F_CheckMouseButton_Common(RValue& result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void F_CheckMouseButtonPressed_Common(RValue& result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void F_CheckMouseButtonReleased_Common(RValue& result, CInstance* self, CInstance* other, int32_t button, int32_t device);

// Direct entries for compiled code.
int32_t QFTWS_keyboard_check(int32_t key);
bool QFTWS_keyboard_check_direct(int32_t key);

extern bool g_fDoubleClickAsMbRight;

void InitInteractionFunctions();
