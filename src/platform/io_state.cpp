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

// Releases the old string before replacing the pointer; null text leaves the pointer null.
void IO_SetKeyboardString(const char* text)
{
    QFStrFree(g_KeyboardString);
    g_KeyboardString = text != nullptr ? QFStrDup(text) : nullptr;
}

uint8_t IO_KeyDown[IO_KEY_COUNT] = {};
uint8_t IO_KeyPressed[IO_KEY_COUNT] = {};
uint8_t IO_KeyReleased[IO_KEY_COUNT] = {};
bool IO_AnySpecialKeysDown = false;
bool IO_AnySpecialKeysPressed = false;
bool IO_AnySpecialKeysReleased = false;

namespace {
// Input is kept twice: the setters write the held arrays at any time, while scripts read the down,
// pressed and released arrays, which change only in IO_Start_Step or IO_Clear.
uint8_t s_keyHeld[IO_KEY_COUNT] = {};              // fed in since the last step
uint8_t s_buttonHeld[MAX_MOUSE_DEVICES][IO_BUTTON_COUNT] = {};
int32_t s_wheel[MAX_MOUSE_DEVICES] = {};
uint8_t s_buttonDown[MAX_MOUSE_DEVICES][IO_BUTTON_COUNT] = {};
uint8_t s_buttonPressed[MAX_MOUSE_DEVICES][IO_BUTTON_COUNT] = {};
uint8_t s_buttonReleased[MAX_MOUSE_DEVICES][IO_BUTTON_COUNT] = {};
int32_t s_wheelStep[MAX_MOUSE_DEVICES] = {};

// Guards the array accesses of the button queries and IO_SetButton; an index out of range reads as
// not held and is ignored when set.
bool ValidButton(int32_t button, int32_t device)
{
    return button >= 0 && button < IO_BUTTON_COUNT && device >= 0 && device < MAX_MOUSE_DEVICES;
}
}  // namespace

void IO_Clear()
{
    // What is held is forgotten; what was typed and last pressed is history, kept.
    g_CurrentKey = 0;
    for (int32_t& button : g_MouseButton) button = 0;
    // Held and down are cleared together. With only the held entry cleared, the next step would
    // report a release; with only the down entry cleared, it would report a fresh press.
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) IO_KeyDown[k] = IO_KeyPressed[k] = IO_KeyReleased[k] = s_keyHeld[k] = 0;
    for (int32_t d = 0; d < MAX_MOUSE_DEVICES; ++d) {
        for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b)
            s_buttonHeld[d][b] = s_buttonDown[d][b] = s_buttonPressed[d][b] = s_buttonReleased[d][b] = 0;
        s_wheel[d] = s_wheelStep[d] = 0;
    }
}

bool IO_Button_Down(int32_t button, int32_t device) { return ValidButton(button, device) && s_buttonDown[device][button]; }
bool IO_Button_Pressed(int32_t button, int32_t device)
{
    return ValidButton(button, device) && s_buttonPressed[device][button];
}
bool IO_Button_Released(int32_t button, int32_t device)
{
    return ValidButton(button, device) && s_buttonReleased[device][button];
}
bool IO_Wheel_Up(int32_t device) { return device >= 0 && device < MAX_MOUSE_DEVICES && s_wheelStep[device] > 0; }
bool IO_Wheel_Down(int32_t device) { return device >= 0 && device < MAX_MOUSE_DEVICES && s_wheelStep[device] < 0; }
// One pointer position serves every device, so the device number is ignored.
int32_t GetRawMouseX(int32_t) { return g_MousePosX; }
int32_t GetRawMouseY(int32_t) { return g_MousePosY; }

void IO_SetKey(int32_t key, bool down)
{
    if (key >= 0 && key < IO_KEY_COUNT) s_keyHeld[key] = down ? 1 : 0;
}

void IO_SetButton(int32_t button, int32_t device, bool down)
{
    if (ValidButton(button, device)) s_buttonHeld[device][button] = down ? 1 : 0;
}

// Turns add up between steps and opposite ones cancel: 2 and then -1 leave 1, which reads as wheel
// up.
void IO_AddWheel(int32_t device, int32_t turns)
{
    if (device >= 0 && device < MAX_MOUSE_DEVICES) s_wheel[device] += turns;
}

void IO_Init() {}
void IO_Quit() {}
void IO_Render() {}

void IO_Start_Step()
{
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
        // The down array still holds the previous step here, so it must be read before it is
        // overwritten. Was 0 and now 1 is a press, 1 and 0 a release, and equal values give
        // neither.
        const uint8_t was = IO_KeyDown[k], now = s_keyHeld[k];
        IO_KeyPressed[k] = uint8_t(now && !was);
        IO_KeyReleased[k] = uint8_t(!now && was);
        IO_KeyDown[k] = now;
        // When several keys go down in the same step, the highest number is the one kept.
        if (IO_KeyPressed[k]) g_LastKey = k;
    }
    g_CurrentKey = 0;
    // Searches from the top, so the highest held key wins: with 37 and 65 held the result is 65.
    // Key 0 is left out because 0 means no key.
    for (int32_t k = IO_KEY_COUNT - 1; k > 0 && g_CurrentKey == 0; --k)
        if (IO_KeyDown[k]) g_CurrentKey = k;
    for (int32_t d = 0; d < MAX_MOUSE_DEVICES; ++d) {
        g_MouseButton[d] = 0;
        for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b) {
            const uint8_t was = s_buttonDown[d][b], now = s_buttonHeld[d][b];
            s_buttonPressed[d][b] = uint8_t(now && !was);
            s_buttonReleased[d][b] = uint8_t(!now && was);
            s_buttonDown[d][b] = now;
            // Later buttons overwrite earlier ones, leaving the highest held button.
            if (now) g_MouseButton[d] = b;
            if (s_buttonPressed[d][b]) g_LastMouseButton[d] = b;
        }
        // Moving the sum across and zeroing it makes a wheel turn last exactly one step.
        s_wheelStep[d] = s_wheel[d];
        s_wheel[d] = 0;
    }
}

// GUI units equal window pixels here, so the coordinate passes through unscaled.
float mouse_x_to_gui(int32_t x, int32_t) { return float(x); }

float mouse_y_to_gui(int32_t, int32_t y) { return float(y); }
