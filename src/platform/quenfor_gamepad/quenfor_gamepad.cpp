// libQuenforGamepad.so: the gamepad helper library the runner loads with dlopen. It
// follows SDL2's joysticks in four slots, a new device taking the lowest free slot and
// freeing it when it goes, and reads each through a controller mapping: the runner's
// database entry for the device's GUID (with or without the name's CRC), else SDL's
// own mapping for the device (SDL makes one for devices it knows by other means), else
// none (its values stay 0).
//
// It touches the slots only through the runner's service table (platform/input/gamepad_library.h).
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/input/gamepad_library.h"
#include "platform/input/gamepad_mapping.h"

namespace {

constexpr int kSlots = 4;
constexpr int kElements = GP_ELEMENT_COUNT;
constexpr int kSticks[] = {GP_LEFTX, GP_LEFTY, GP_RIGHTX, GP_RIGHTY};
constexpr int kRumbleMs = 1000;                  // each motor command lasts this long
constexpr int kRumbleRefresh = 30;                // steps between repeats of a running command

// The element each standard button code 32769.. reads.
constexpr int32_t kButtonElements[] = {
    GP_A, GP_B, GP_X, GP_Y, GP_LEFTSHOULDER, GP_RIGHTSHOULDER, GP_LEFTTRIGGER, GP_RIGHTTRIGGER,
    GP_BACK, GP_START, GP_LEFTSTICK, GP_RIGHTSTICK, GP_DPUP, GP_DPDOWN, GP_DPLEFT, GP_DPRIGHT,
};
constexpr int32_t kFirstButtonCode = 32769;
constexpr int32_t kFirstAxisCode = 32785;

struct Slot {
    SDL_Joystick* joystick = nullptr;
    std::vector<float> buttons, axes;             // raw values
    std::vector<uint32_t> hats;
    float motors[2] = {0, 0};                     // last sent
    int rumbleAge = 0;
};

const QuenforGamepadHost* s_host = nullptr;
bool s_started = false;
std::array<Slot, kSlots> s_slots;

bool InUse(SDL_JoystickID id)
{
    for (const Slot& s : s_slots)
        if (s.joystick != nullptr && SDL_JoystickInstanceID(s.joystick) == id) return true;
    return false;
}

void Disconnect(int slot)
{
    SDL_JoystickClose(s_slots[size_t(slot)].joystick);
    s_slots[size_t(slot)] = Slot{};
    s_host->SetConnected(slot, 0);
}

void Connect(int device)
{
    int slot = 0;
    while (slot < kSlots && s_slots[size_t(slot)].joystick != nullptr) ++slot;
    if (slot == kSlots) return;
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    if (joystick == nullptr) return;
    Slot& s = s_slots[size_t(slot)];
    s.joystick = joystick;
    s.buttons.assign(size_t(std::max(SDL_JoystickNumButtons(joystick), 0)), 0.0f);
    s.axes.assign(size_t(std::max(SDL_JoystickNumAxes(joystick), 0)), 0.0f);
    s.hats.assign(size_t(std::max(SDL_JoystickNumHats(joystick), 0)), 0u);
    const char* name = SDL_JoystickName(joystick);
    s_host->SetDescription(slot, name != nullptr ? name : "");
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
    SDL_JoystickGUID withoutCrc = guid;
    bool found = s_host->FindMapping(slot, guid.data) != 0;
    if (!found && (guid.data[2] != 0 || guid.data[3] != 0)) {
        // SDL's GUIDs carry a CRC of the device's name in bytes 2 and 3, which mapping
        // files leave at zero.
        withoutCrc.data[2] = withoutCrc.data[3] = 0;
        found = s_host->FindMapping(slot, withoutCrc.data) != 0;
    }
    if (!found && SDL_IsGameController(device)) {
        if (char* mapping = SDL_GameControllerMappingForDeviceIndex(device)) {
            s_host->AddMapping(slot, mapping);
            SDL_free(mapping);
        }
    }
    char digits[33];
    SDL_JoystickGetGUIDString(guid, digits, sizeof digits);
    s_host->SetGuid(slot, digits);                // the device's own, whichever GUID found the mapping
    s_host->SetCounts(slot, kElements, int32_t(std::size(kSticks)), int32_t(s.hats.size()));
    s_host->SetConnected(slot, 1);
}

void Rumble(int slot)
{
    Slot& s = s_slots[size_t(slot)];
    float left = 0, right = 0;
    s_host->GetMotors(slot, &left, &right);
    const bool changed = left != s.motors[0] || right != s.motors[1];
    const bool running = left > 0 || right > 0;
    if (!changed && !(running && ++s.rumbleAge >= kRumbleRefresh)) return;
    s.motors[0] = left;
    s.motors[1] = right;
    s.rumbleAge = 0;
    SDL_JoystickRumble(s.joystick, Uint16(left * 65535.0f), Uint16(right * 65535.0f), kRumbleMs);
}

void Read(int slot)
{
    Slot& s = s_slots[size_t(slot)];
    for (size_t b = 0; b < s.buttons.size(); ++b) s.buttons[b] = SDL_JoystickGetButton(s.joystick, int(b)) != 0 ? 1.0f : 0.0f;
    for (size_t a = 0; a < s.axes.size(); ++a) {
        const float v = float(SDL_JoystickGetAxis(s.joystick, int(a))) / 32767.0f;
        s.axes[a] = v < -1.0f ? -1.0f : v;
    }
    for (size_t h = 0; h < s.hats.size(); ++h) s.hats[h] = SDL_JoystickGetHat(s.joystick, int(h));
    float elements[kElements];
    for (int e = 0; e < kElements; ++e)
        elements[e] = s_host->MappedValue(slot, e, s.axes.data(), int32_t(s.axes.size()), s.buttons.data(),
                                          int32_t(s.buttons.size()), s.hats.data(), int32_t(s.hats.size()));
    float sticks[std::size(kSticks)];
    for (size_t i = 0; i < std::size(kSticks); ++i) sticks[i] = elements[kSticks[i]];
    s_host->Update(slot, elements, sticks, s.hats.data());
    Rumble(slot);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void EnumerateGamepads(void)
{
    // The game reads its pad every step whether or not its window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (!s_started) s_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

__attribute__((visibility("default"))) void QuenforGamepadInitM(void)
{
    using Services = const QuenforGamepadHost* (*)(void);
    auto services = reinterpret_cast<Services>(dlsym(RTLD_DEFAULT, "QuenforGamepadHostServices"));
    s_host = services != nullptr ? services() : nullptr;
    if (s_host == nullptr || s_host->version != QUENFOR_GAMEPAD_HOST_VERSION) {
        s_host = nullptr;
        return;
    }
    if (!s_started) s_host->Log("Gamepads unavailable: SDL's controller support did not start\n");
    s_host->SetSlotCount(kSlots);
    s_host->Log("GamepadInitM\n");
}

__attribute__((visibility("default"))) void QuenforGamepadUpdateM(void)
{
    if (s_host == nullptr || !s_started) return;
    SDL_JoystickUpdate();
    for (int slot = 0; slot < kSlots; ++slot)
        if (s_slots[size_t(slot)].joystick != nullptr && !SDL_JoystickGetAttached(s_slots[size_t(slot)].joystick))
            Disconnect(slot);
    const int devices = SDL_NumJoysticks();
    for (int device = 0; device < devices; ++device)
        if (!InUse(SDL_JoystickGetDeviceInstanceID(device))) Connect(device);
    for (int slot = 0; slot < kSlots; ++slot)
        if (s_slots[size_t(slot)].joystick != nullptr) Read(slot);
}

__attribute__((visibility("default"))) void QuenforGamepadQuitM(void)
{
    for (Slot& s : s_slots) {
        if (s.joystick != nullptr) SDL_JoystickClose(s.joystick);
        s = Slot{};
    }
    if (s_host != nullptr) {
        s_host->SetSlotCount(0);
        s_host->Log("GamepadQuitM\n");
    }
    if (s_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
    s_host = nullptr;
}

// Codes below 32768 pass unchanged; a standard code on an empty slot reads nothing.
__attribute__((visibility("default"))) int32_t QuenforTranslateGamepadButtonM(int32_t slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot < 0 || slot >= kSlots || s_slots[size_t(slot)].joystick == nullptr) return -1;
    const int32_t i = code - kFirstButtonCode;
    return i >= 0 && i < int32_t(std::size(kButtonElements)) ? kButtonElements[i] : -1;
}

__attribute__((visibility("default"))) int32_t QuenforTranslateGamepadAxisM(int32_t slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot < 0 || slot >= kSlots || s_slots[size_t(slot)].joystick == nullptr) return -1;
    const int32_t i = code - kFirstAxisCode;
    return i >= 0 && i < int32_t(std::size(kSticks)) ? i : -1;
}

}  // extern "C"
