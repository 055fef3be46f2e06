// The built-in gamepad support, used when the helper library does not load: four
// slots in the layout the standard codes are translated to, filled once per input step
// from SDL2's joysticks. Slot i follows the joystick at SDL's device position i: when
// fewer are plugged in, the slots past them are disconnected, and the ones before take
// the joysticks that moved up (staying connected). A controller SDL can map (its database of mappings stands in
// for the platform's controller profiles) is an extended controller when it has sticks,
// a standard one otherwise; any other joystick is connected as "Unrecognised
// Controller" and reads nothing. Values are read through SDL's controller calls, so a
// slot keeps no GUID or mapping of its controller: those are the helper library's.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "platform/input/gamepad.h"

namespace {

constexpr int kSlots = 4;
constexpr int kButtons = 26, kAxes = 4;           // the extended layout
constexpr int kStandardButtons = 21;              // the standard layout has no axes

// Slot buttons of the layout.
enum : int32_t {
    kA = 0, kB = 1, kX = 2, kY = 3, kLeftShoulder = 4, kRightShoulder = 5, kMenu = 6,
    kPadUp = 7, kPadDown = 8, kPadLeft = 9, kPadRight = 10,
    kAPressed = 11, kPadUpPressed = 17,           // the pressed states of A ... right shoulder, then the pad's
    kLeftTrigger = 21, kRightTrigger = 22, kRightStick = 23, kLeftStick = 24, kOptions = 25,
};

struct Controller {
    SDL_Joystick* joystick = nullptr;             // held open while the slot follows it; null: free
    SDL_GameController* controller = nullptr;     // null for a joystick SDL cannot map
    bool menuWasDown = false;                     // for the pause mark
};

std::array<Controller, kSlots> s_controllers{};
int32_t g_PadType[kSlots] = {};                   // 0 none or unrecognised, 1 standard, 2 extended
uint8_t g_PausePressed[kSlots] = {};              // the pause button went down since the last poll
float g_ButtonStates[kButtons];                   // the poll's staging values, shared by the slots
float g_AxisStates[kAxes];
bool s_started = false;                           // SDL's controller subsystem is up

// Standard button codes 32769.. in order, as slot buttons (-1: extended only).
constexpr int32_t kButtonCodes[] = {
    kAPressed,     kAPressed + 1, kAPressed + 2, kAPressed + 3, kAPressed + 4,     kAPressed + 5,
    kLeftTrigger,  kRightTrigger, kOptions,      kMenu,         kLeftStick,        kRightStick,
    kPadUpPressed, kPadUpPressed + 1, kPadUpPressed + 2, kPadUpPressed + 3,
};
static_assert(std::size(kButtonCodes) == GAMEPAD_BUTTON_LAST - GAMEPAD_BUTTON_FIRST + 1);

// Lets go of the joystick the slot followed; the slot itself stays as it is.
void Close(Controller& c)
{
    if (c.controller != nullptr) SDL_GameControllerClose(c.controller);
    else if (c.joystick != nullptr) SDL_JoystickClose(c.joystick);
    c = Controller{};
}

void Disconnect(int slot)
{
    Close(s_controllers[size_t(slot)]);
    g_PadType[slot] = 0;
    if (TWGamePad* pad = TWGamePad::Slot(slot)) {
        if (!pad->Connected()) return;
        pad->SetDeviceId("");
        pad->SetConnected(false);
    }
}

// The slot follows the joystick at the device position; it connects when it was not
// connected yet. SDL keeps a new mapping record each time it is asked about a virtual
// controller, so a device is asked only when it comes to the slot.
void Follow(int slot, int device)
{
    Controller& c = s_controllers[size_t(slot)];
    Close(c);
    if (SDL_IsGameController(device)) {
        c.controller = SDL_GameControllerOpen(device);
        c.joystick = c.controller != nullptr ? SDL_GameControllerGetJoystick(c.controller) : nullptr;
    } else {
        c.joystick = SDL_JoystickOpen(device);
    }
    if (c.joystick == nullptr) {
        c = Controller{};
        return;
    }
    TWGamePad* pad = TWGamePad::Slot(slot);
    if (pad == nullptr) return;
    const bool extended =
        c.controller != nullptr && SDL_GameControllerHasAxis(c.controller, SDL_CONTROLLER_AXIS_LEFTX) == SDL_TRUE;
    g_PadType[slot] = c.controller == nullptr ? 0 : extended ? 2 : 1;
    if (c.controller != nullptr) {
        if (extended) pad->UpdateCounts(kButtons, kAxes);
        else pad->UpdateCounts(kStandardButtons, 0);
    }
    if (pad->Connected()) return;
    if (c.controller == nullptr) {
        // Connected all the same, so that a script sees it; its values stay at zero.
        pad->SetDeviceId("Unrecognised Controller");
    } else {
        // The controller's own name stands for its product category, when SDL has one.
        const char* name = SDL_GameControllerName(c.controller);
        pad->SetDeviceId(name != nullptr && name[0] != '\0' ? name
                         : extended                          ? "iOS Extended Controller"
                                                             : "iOS Standard Controller");
    }
    pad->SetConnected(true);
}

float Button(SDL_GameController* c, SDL_GameControllerButton b)
{
    return SDL_GameControllerGetButton(c, b) != 0 ? 1.0f : 0.0f;
}

float Axis(SDL_GameController* c, SDL_GameControllerAxis a)
{
    const float v = float(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
    return v < -1.0f ? -1.0f : v;
}

void Read(int slot)
{
    Controller& c = s_controllers[size_t(slot)];
    if (c.controller == nullptr) return;          // unrecognised: its values are not updated
    SDL_GameController* g = c.controller;
    // The start button stands for the pause button, whose handler only marks a press.
    const bool menuDown = SDL_GameControllerGetButton(g, SDL_CONTROLLER_BUTTON_START) != 0;
    if (menuDown && !c.menuWasDown) g_PausePressed[slot] = 1;
    c.menuWasDown = menuDown;
    const float pause = g_PausePressed[slot] != 0 ? 1.0f : 0.0f;
    g_PausePressed[slot] = 0;
    // What a controller lacks reads 0.
    std::fill(std::begin(g_ButtonStates), std::end(g_ButtonStates), 0.0f);
    std::fill(std::begin(g_AxisStates), std::end(g_AxisStates), 0.0f);
    const SDL_GameControllerButton faces[] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
                                              SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
                                              SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
    const SDL_GameControllerButton pad[] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                            SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    for (int i = 0; i < 6; ++i) g_ButtonStates[kA + i] = g_ButtonStates[kAPressed + i] = Button(g, faces[i]);
    for (int i = 0; i < 4; ++i) g_ButtonStates[kPadUp + i] = g_ButtonStates[kPadUpPressed + i] = Button(g, pad[i]);
    TWGamePad* slotPad = TWGamePad::Slot(slot);
    if (g_PadType[slot] != 2) {
        g_ButtonStates[kMenu] = pause;
        slotPad->Update(g_ButtonStates, nullptr);
        return;
    }
    g_ButtonStates[kLeftTrigger] = std::max(Axis(g, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0.0f);
    g_ButtonStates[kRightTrigger] = std::max(Axis(g, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0.0f);
    g_ButtonStates[kMenu] = menuDown ? 1.0f : 0.0f;
    if (SDL_GameControllerHasButton(g, SDL_CONTROLLER_BUTTON_BACK)) g_ButtonStates[kOptions] = Button(g, SDL_CONTROLLER_BUTTON_BACK);
    if (SDL_GameControllerHasButton(g, SDL_CONTROLLER_BUTTON_RIGHTSTICK))
        g_ButtonStates[kRightStick] = Button(g, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    if (SDL_GameControllerHasButton(g, SDL_CONTROLLER_BUTTON_LEFTSTICK))
        g_ButtonStates[kLeftStick] = Button(g, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    // SDL's stick y grows downwards already: the framework's y negated.
    g_AxisStates[0] = Axis(g, SDL_CONTROLLER_AXIS_LEFTX);
    g_AxisStates[1] = Axis(g, SDL_CONTROLLER_AXIS_LEFTY);
    g_AxisStates[2] = Axis(g, SDL_CONTROLLER_AXIS_RIGHTX);
    g_AxisStates[3] = Axis(g, SDL_CONTROLLER_AXIS_RIGHTY);
    slotPad->Update(g_ButtonStates, g_AxisStates);
}

}  // namespace

void BuiltinGamepadInit()
{
    // The game reads its pad every step whether or not its window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    s_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    TWGamePad::SetGamePadCount(kSlots);
    dbg_csol->Output("GamepadInitM");
    for (int i = 0; i < kSlots; ++i) {
        delete TWGamePad::ms_ppGamePads[size_t(i)];
        TWGamePad::ms_ppGamePads[size_t(i)] = new TWGamePad(kButtons, kAxes);
        TWGamePad::ms_ppGamePads[size_t(i)]->SetConnected(false);
        g_PadType[i] = 0;
        g_PausePressed[i] = 0;
    }
}

void UpdateIOSControllers()
{
    if (!s_started) return;
    SDL_GameControllerUpdate();
    const int n = SDL_NumJoysticks();
    for (int slot = 0; slot < kSlots; ++slot) {
        if (TWGamePad::Slot(slot) == nullptr) continue;
        if (slot >= n) {
            Disconnect(slot);
            continue;
        }
        const Controller& c = s_controllers[size_t(slot)];
        if (c.joystick == nullptr || SDL_JoystickInstanceID(c.joystick) != SDL_JoystickGetDeviceInstanceID(slot))
            Follow(slot, slot);
        if (s_controllers[size_t(slot)].joystick != nullptr) Read(slot);
    }
}

void BuiltinGamepadQuit()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        Close(s_controllers[size_t(slot)]);
        g_PadType[slot] = 0;
    }
    for (TWGamePad*& pad : TWGamePad::ms_ppGamePads) {
        delete pad;
        pad = nullptr;
    }
    TWGamePad::SetGamePadCount(0);
    dbg_csol->Output("GamepadQuitM\n");
    if (s_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
}

int32_t TranslateIOSGamepadButton(int slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot < 0 || slot >= kSlots || g_PadType[slot] == 0) return -1;
    if (code < GAMEPAD_BUTTON_FIRST || code > GAMEPAD_BUTTON_LAST) return -1;
    const int32_t button = kButtonCodes[code - GAMEPAD_BUTTON_FIRST];
    if ((button == kLeftTrigger || button == kRightTrigger) && g_PadType[slot] != 2) return -1;
    return button;
}

int32_t TranslateIOSGamepadAxis(int slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot < 0 || slot >= kSlots) return -1;
    if (g_PadType[slot] == 2 && code >= GAMEPAD_AXIS_FIRST && code <= GAMEPAD_AXIS_LAST) return code - GAMEPAD_AXIS_FIRST;
    return -1;
}

int32_t BuiltinTranslateGamepadButton(int slot, int32_t code) { return TranslateIOSGamepadButton(slot, code); }
int32_t BuiltinTranslateGamepadAxis(int slot, int32_t code) { return TranslateIOSGamepadAxis(slot, code); }
