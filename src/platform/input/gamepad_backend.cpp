// The gamepad back-end choice: the helper library libQuenforGamepad.so from the
// Frameworks folder beside the executable's, loaded with dlopen and handed every
// gamepad operation, or the built-in support when it does not load. Also the service
// table through which the library reaches the slots and the mapping database.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "core/console.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_library.h"
#include "platform/input/gamepad_mapping.h"

namespace {

// An entry the library lacks stays null, so each pointer is tested before it is called. They point
// into the loaded library and are valid only while handle stays open.
struct Library {
    void* handle = nullptr;
    QuenforGamepadQuitMFn quit = nullptr;
    QuenforGamepadUpdateMFn update = nullptr;
    QuenforTranslateFn button = nullptr;
    QuenforTranslateFn axis = nullptr;
};

// After a successful load the handle is set and s_builtin is false; after a failed one it is the
// reverse. Before start-up and after GamepadQuitM neither is set, and GamepadUpdateM does nothing.
Library s_library;
bool s_builtin = false;                           // the built-in support is in use

// ---------------------------------------------------------------- services to the library

TWGamePad* SlotOf(int32_t slot) { return TWGamePad::Slot(slot); }

void HostSetSlotCount(int32_t n)
{
    if (n < 0) return;
    // Dropped slots are deleted while msGamePadCount still covers them; cutting the count first
    // could lose their pointers. Going from 4 to 2 deletes slots 2 and 3, and the second loop,
    // starting at 4, does not run.
    for (int i = n; i < TWGamePad::msGamePadCount; ++i) {
        delete TWGamePad::ms_ppGamePads[size_t(i)];
        TWGamePad::ms_ppGamePads[size_t(i)] = nullptr;
    }
    // Read before SetGamePadCount so that the loop below starts at the first added slot: going
    // from 2 to 4 it makes slots 2 and 3 only.
    const int before = TWGamePad::msGamePadCount;
    TWGamePad::SetGamePadCount(n);
    for (int i = before; i < n; ++i) {
        TWGamePad::ms_ppGamePads[size_t(i)] = new TWGamePad();
        TWGamePad::ms_ppGamePads[size_t(i)]->SetConnected(false);
    }
}

void HostSetCounts(int32_t slot, int32_t buttons, int32_t axes, int32_t hats)
{
    if (TWGamePad* pad = SlotOf(slot)) pad->UpdateCounts(buttons, axes, hats);
}

void HostUpdate(int32_t slot, const float* buttons, const float* axes, const uint32_t* hats)
{
    if (TWGamePad* pad = SlotOf(slot)) pad->Update(buttons, axes, hats);
}

void HostSetConnected(int32_t slot, int32_t connected)
{
    if (TWGamePad* pad = SlotOf(slot)) {
        // A disconnect clears the device text, GUID and mapping before the state changes, so the
        // next controller in this slot does not inherit them. A connect leaves them alone, so the
        // library may set them beforehand.
        if (connected == 0) {
            pad->SetDeviceId("");
            pad->SetGuid(nullptr);
            pad->RemoveMapping();
        }
        pad->SetConnected(connected != 0);
    }
}

void HostSetDescription(int32_t slot, const char* text)
{
    if (TWGamePad* pad = SlotOf(slot)) pad->SetDeviceId(text);
}

int32_t HostFindMapping(int32_t slot, const uint8_t guid[16])
{
    TWGamePad* pad = SlotOf(slot);
    if (pad == nullptr || guid == nullptr) return 0;
    pad->FindMappingFromGUID(guid);
    return pad->Mapping() != nullptr ? 1 : 0;
}

void HostSetGuid(int32_t slot, const char* digits)
{
    if (TWGamePad* pad = SlotOf(slot)) pad->SetGuid(digits);
}

void HostAddMapping(int32_t slot, const char* text)
{
    if (TWGamePad* pad = SlotOf(slot)) pad->AddMapping(text);
}

int32_t HostHasMapping(int32_t slot)
{
    const TWGamePad* pad = SlotOf(slot);
    return pad != nullptr && pad->Mapping() != nullptr ? 1 : 0;
}

float HostMappedValue(int32_t slot, int32_t element, const float* axes, int32_t axisCount, const float* buttons,
                      int32_t buttonCount, const uint32_t* hats, int32_t hatCount)
{
    const TWGamePad* pad = SlotOf(slot);
    if (pad == nullptr || pad->Mapping() == nullptr) return 0.0f;
    return pad->Mapping()->GetMappedPadValue(element, axes, axisCount, buttons, buttonCount, hats, hatCount);
}

void HostGetMotors(int32_t slot, float* left, float* right)
{
    const TWGamePad* pad = SlotOf(slot);
    *left = pad != nullptr ? pad->m_motor[0] : 0.0f;
    *right = pad != nullptr ? pad->m_motor[1] : 0.0f;
}

// Passing the text through "%s" keeps a percent sign in a library message from being read as a
// format directive.
void HostLog(const char* text) { dbg_csol->Output("%s", text != nullptr ? text : ""); }

// Filled by position, so the order must follow the fields of QuenforGamepadHost.
// HostSetDescription, HostSetGuid and HostAddMapping share one signature, and swapping them would
// still compile.
constexpr QuenforGamepadHost kHost = {
    QUENFOR_GAMEPAD_HOST_VERSION, HostSetSlotCount, HostSetCounts, HostUpdate,
    HostSetConnected, HostSetDescription, HostFindMapping, HostSetGuid, HostAddMapping, HostHasMapping, HostMappedValue,
    HostGetMotors, HostLog,
};

std::string DefaultLibraryPath()
{
    char exe[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    // "/opt/game/run" is cut to "/opt/game/"; on failure n is -1, the path is empty and the result
    // starts at "/../Frameworks".
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, size_t(n > 0 ? n : 0));
    // Cut after the last "/", which stays: the name then holds "//..".
    path.erase(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    return path + "/../Frameworks/libQuenforGamepad.so";
}

// Gives null for a missing symbol. The handle must be set first, since on Linux a null handle
// makes dlsym search the whole process instead of one library.
template <class Fn>
Fn Entry(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(s_library.handle, name));
}

}  // namespace

extern "C" const QuenforGamepadHost* QuenforGamepadHostServices(void) { return &kHost; }

// ---------------------------------------------------------------- the back end

void GamepadInitM() { Gamepad_InitFrom(DefaultLibraryPath().c_str()); }

void Gamepad_InitFrom(const char* libraryPath)
{
    s_library = Library{};
    s_library.handle = dlopen(libraryPath, RTLD_LAZY);
    if (s_library.handle != nullptr) {
        s_builtin = false;
        if (auto enumerate = Entry<EnumerateGamepadsFn>("EnumerateGamepads")) enumerate();
        auto init = Entry<QuenforGamepadInitMFn>("QuenforGamepadInitM");
        // The kept entries are looked up before init runs, so anything init triggers in the runner
        // already finds them in place.
        s_library.quit = Entry<QuenforGamepadQuitMFn>("QuenforGamepadQuitM");
        s_library.update = Entry<QuenforGamepadUpdateMFn>("QuenforGamepadUpdateM");
        s_library.button = Entry<QuenforTranslateFn>("QuenforTranslateGamepadButtonM");
        s_library.axis = Entry<QuenforTranslateFn>("QuenforTranslateGamepadAxisM");
        if (init != nullptr) init();
        dbg_csol->Output("libQuenforGamepad.so found at path %s\n", libraryPath);
        return;
    }
    // dlerror clears its message when it returns it, so the one result is kept and printed; a
    // second call would give null.
    if (const char* error = dlerror())
        dbg_csol->Output("Unable to find libQuenforGamepad.so at path %s. Error %s\n", libraryPath, error);
    else
        dbg_csol->Output("Unable to find libQuenforGamepad.so at path %s. No dlerror \n", libraryPath);
    s_builtin = true;
    BuiltinGamepadInit();
}

bool GamepadSupportedM() { return true; }

void GamepadReportFailureM() {}

bool Gamepad_LibraryLoaded() { return s_library.handle != nullptr; }

void Gamepad_Restart() { TWGamePad::GamePadRestart(); }

void GamepadUpdateM()
{
    if (s_builtin) UpdateIOSControllers();
    else if (s_library.update != nullptr) s_library.update();
}

void GamepadQuitM()
{
    // The quit entry has to run before dlclose, which may unmap its code. Clearing s_library
    // afterwards keeps later update and translate calls from jumping through stale pointers.
    if (s_library.handle != nullptr && s_library.quit != nullptr) {
        s_library.quit();
    } else {
        // No library, or one without a quit entry: the slots are ours to destroy.
        if (s_builtin) {
            BuiltinGamepadQuit();
        } else {
            HostSetSlotCount(0);
            dbg_csol->Output("GamepadQuitM\n");
        }
    }
    if (s_library.handle != nullptr) dlclose(s_library.handle);
    s_library = Library{};
    s_builtin = false;
}

int32_t TranslateGamepadButtonM(int slot, int32_t code)
{
    // A loaded library without this entry answers -1 and does not fall back to the built-in table,
    // whose codes belong to the other back end.
    if (s_library.handle != nullptr) return s_library.button != nullptr ? s_library.button(slot, code) : -1;
    return BuiltinTranslateGamepadButton(slot, code);
}

int32_t TranslateGamepadAxisM(int slot, int32_t code)
{
    if (s_library.handle != nullptr) return s_library.axis != nullptr ? s_library.axis(slot, code) : -1;
    return BuiltinTranslateGamepadAxis(slot, code);
}
