// The boundary between the runner and the gamepad helper library libQuenforGamepad.so.
//
// The runner loads the library from "<executable's folder>/../Frameworks/" and calls the
// six entry points below by name. The library reaches the gamepad slots and the mapping
// database only through the plain-C service table the runner exports
// (QuenforGamepadHostServices, found with dlsym), so no C++ object or allocation crosses
// the boundary.
//
// The library's slot layout: buttons 0..39 hold the values of the standard elements
// (eGPUserId order, gamepad_mapping.h) computed through the slot's mapping, axes 0..3
// the four stick axes, hats the device's own hats.
#pragma once

#include <cstdint>

extern "C" {

struct QuenforGamepadHost {
    int32_t version;                              // QUENFOR_GAMEPAD_HOST_VERSION
    void (*SetSlotCount)(int32_t n);              // makes the slots it adds, destroys those it drops
    void (*SetCounts)(int32_t slot, int32_t buttons, int32_t axes, int32_t hats);
    void (*Update)(int32_t slot, const float* buttons, const float* axes, const uint32_t* hats);
    void (*SetConnected)(int32_t slot, int32_t connected);
    void (*SetDescription)(int32_t slot, const char* text);
    int32_t (*FindMapping)(int32_t slot, const uint8_t guid[16]);   // sets the GUID; 1 when the database has it
    void (*SetGuid)(int32_t slot, const char* digits);              // 32 lowercase hex digits
    void (*AddMapping)(int32_t slot, const char* text);             // a mapping of the slot's own
    int32_t (*HasMapping)(int32_t slot);
    // An element's value through the slot's mapping (0 without one).
    float (*MappedValue)(int32_t slot, int32_t element, const float* axes, int32_t axisCount, const float* buttons,
                         int32_t buttonCount, const uint32_t* hats, int32_t hatCount);
    void (*GetMotors)(int32_t slot, float* left, float* right);
    void (*Log)(const char* text);                // to the debug console
};

constexpr int32_t QUENFOR_GAMEPAD_HOST_VERSION = 2;

// Exported by the runner.
const QuenforGamepadHost* QuenforGamepadHostServices(void);

// The library's entry points.
using EnumerateGamepadsFn = void (*)(void);
using QuenforGamepadInitMFn = void (*)(void);
using QuenforGamepadQuitMFn = void (*)(void);
using QuenforGamepadUpdateMFn = void (*)(void);
using QuenforTranslateFn = int32_t (*)(int32_t slot, int32_t code);

}  // extern "C"
