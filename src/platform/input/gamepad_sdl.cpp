// The built-in gamepad support over SDL2's game-controller API, used when the helper
// library does not load: four slots, each following one
// controller SDL can map, polled once per input step. A controller takes the lowest
// free slot when it appears and frees it when it goes. The slot's buttons and axes are
// SDL's own (SDL_GameControllerButton, SDL_GameControllerAxis), values 0..1 and -1..1,
// so the mapping from the device to the standard layout is SDL's database.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/console.h"
#include "platform/input/gamepad.h"

namespace {

constexpr int kSlots = 4;
constexpr int kButtons = SDL_CONTROLLER_BUTTON_MAX;
constexpr int kAxes = SDL_CONTROLLER_AXIS_MAX;

std::array<SDL_GameController*, kSlots> s_controllers{};    // open controller per slot, or null
bool s_started = false;                                       // SDL's controller subsystem is up
// Devices up to this instance (SDL numbers them in order of arrival) have been asked
// whether they are controllers. SDL 2.26 keeps a new mapping record each time it is
// asked about a virtual controller, so each device is asked once, and again only when
// a freed slot may take it.
SDL_JoystickID s_newestJudged = -1;

// Standard button codes 32769.. in order, as slot codes.
constexpr int32_t kButtonCodes[] = {
    SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,           SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    GAMEPAD_SWITCH_SOURCE | SDL_CONTROLLER_AXIS_TRIGGERLEFT,   // the triggers are axes 0..1
    GAMEPAD_SWITCH_SOURCE | SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
    SDL_CONTROLLER_BUTTON_BACK,        SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,   SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,     SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,   SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
static_assert(std::size(kButtonCodes) == GAMEPAD_BUTTON_LAST - GAMEPAD_BUTTON_FIRST + 1);

bool SlotInUse(SDL_JoystickID id)
{
    for (SDL_GameController* c : s_controllers)
        if (c != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
    return false;
}

void Disconnect(int slot)
{
    SDL_GameControllerClose(s_controllers[size_t(slot)]);
    s_controllers[size_t(slot)] = nullptr;
    s_newestJudged = -1;
    if (TWGamePad* pad = TWGamePad::Slot(slot)) {
        pad->SetDeviceId("");
        pad->SetGuid(nullptr);
        pad->RemoveMapping();
        pad->SetConnected(false);
    }
}

void Connect(int device)
{
    int slot = 0;
    while (slot < kSlots && s_controllers[size_t(slot)] != nullptr) ++slot;
    if (slot == kSlots) return;
    SDL_GameController* controller = SDL_GameControllerOpen(device);
    if (controller == nullptr) return;
    s_controllers[size_t(slot)] = controller;
    TWGamePad* pad = TWGamePad::Slot(slot);
    if (pad == nullptr) return;
    const char* name = SDL_GameControllerName(controller);
    pad->SetDeviceId(name != nullptr ? name : "");
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller)), guid, sizeof guid);
    pad->SetGuid(guid);
    if (char* mapping = SDL_GameControllerMapping(controller)) {
        pad->AddMapping(mapping);
        SDL_free(mapping);
    }
    pad->SetConnected(true);
}

void Read(int slot)
{
    SDL_GameController* controller = s_controllers[size_t(slot)];
    float buttons[kButtons];
    float axes[kAxes];
    for (int b = 0; b < kButtons; ++b)
        buttons[b] = SDL_GameControllerGetButton(controller, SDL_GameControllerButton(b)) != 0 ? 1.0f : 0.0f;
    for (int a = 0; a < kAxes; ++a) {
        const float v = float(SDL_GameControllerGetAxis(controller, SDL_GameControllerAxis(a))) / 32767.0f;
        axes[a] = v < -1.0f ? -1.0f : v;
    }
    TWGamePad::Slot(slot)->Update(buttons, axes);
}

}  // namespace

void BuiltinGamepadInit()
{
    // The game reads its pad every step whether or not its window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    s_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!s_started) dbg_csol->Output("Gamepads unavailable: %s\n", SDL_GetError());
    TWGamePad::SetGamePadCount(kSlots);
    dbg_csol->Output("GamepadInitM\n");
    for (int i = 0; i < kSlots; ++i) {
        delete TWGamePad::ms_ppGamePads[size_t(i)];
        TWGamePad::ms_ppGamePads[size_t(i)] = new TWGamePad(kButtons, kAxes);
        TWGamePad::ms_ppGamePads[size_t(i)]->SetConnected(false);
    }
}

void BuiltinGamepadUpdate()
{
    if (!s_started) return;
    SDL_GameControllerUpdate();
    for (int slot = 0; slot < kSlots; ++slot)
        if (s_controllers[size_t(slot)] != nullptr && !SDL_GameControllerGetAttached(s_controllers[size_t(slot)]))
            Disconnect(slot);
    const int devices = SDL_NumJoysticks();
    SDL_JoystickID newest = s_newestJudged;
    for (int device = 0; device < devices; ++device) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        if (id <= s_newestJudged || SlotInUse(id)) continue;
        newest = std::max(newest, id);
        if (SDL_IsGameController(device)) Connect(device);
    }
    s_newestJudged = newest;
    for (int slot = 0; slot < kSlots; ++slot)
        if (s_controllers[size_t(slot)] != nullptr && TWGamePad::Slot(slot) != nullptr) Read(slot);
}

void BuiltinGamepadQuit()
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (s_controllers[size_t(slot)] != nullptr) {
            SDL_GameControllerClose(s_controllers[size_t(slot)]);
            s_controllers[size_t(slot)] = nullptr;
        }
    for (TWGamePad*& pad : TWGamePad::ms_ppGamePads) {
        delete pad;
        pad = nullptr;
    }
    TWGamePad::SetGamePadCount(0);
    s_newestJudged = -1;
    dbg_csol->Output("GamepadQuitM\n");
    if (s_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
}

// Raw codes below 32768 pass unchanged; a standard code on an empty slot reads nothing.
int32_t BuiltinTranslateGamepadButton(int slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot < 0 || slot >= kSlots || s_controllers[size_t(slot)] == nullptr) return -1;
    if (code < GAMEPAD_BUTTON_FIRST || code > GAMEPAD_BUTTON_LAST) return -1;
    return kButtonCodes[code - GAMEPAD_BUTTON_FIRST];
}

int32_t BuiltinTranslateGamepadAxis(int slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot < 0 || slot >= kSlots || s_controllers[size_t(slot)] == nullptr) return -1;
    if (code < GAMEPAD_AXIS_FIRST || code > GAMEPAD_AXIS_LAST) return -1;
    return code - GAMEPAD_AXIS_FIRST;             // SDL's left x, left y, right x, right y
}
