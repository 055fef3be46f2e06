// Input state as scripts see it. TODO: gamepads come with the platform's input
// layer.
#include "platform/io_state.h"

#include "core/rvalue.h"

int32_t g_MousePosX = 0;
int32_t g_MousePosY = 0;
int32_t g_MouseButton[MAX_MOUSE_DEVICES] = {};
int32_t g_LastMouseButton[MAX_MOUSE_DEVICES] = {};
int32_t g_CurrentKey = 0;
int32_t g_LastKey = 0;
int32_t g_LastChar = 0;
char* g_KeyboardString = nullptr;

void IO_SetKeyboardString(const char* text)
{
    QFStrFree(g_KeyboardString);
    g_KeyboardString = text != nullptr ? QFStrDup(text) : nullptr;
}

void IO_Clear()
{
    // What is held is forgotten; what was typed and last pressed is history, kept.
    g_CurrentKey = 0;
    for (int32_t& button : g_MouseButton) button = 0;
}

float mouse_x_to_gui(int32_t x, int32_t) { return float(x); }

float mouse_y_to_gui(int32_t, int32_t y) { return float(y); }
