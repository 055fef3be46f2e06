// Virtual keys: rectangles on the GUI layer that act as keys (or mouse buttons) while
// a pointer is held down inside them, tested once per input step against the
// pointer-event records, and drawn over the game as plain white boxes.
//
// Relies on the input state and the GUI transform (io_state.h) and the buffer's typed
// writes for the saved form. The overlay is the shell's (platform/virtual_keys_overlay.h).
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t VIRTUAL_KEY_SLOTS = 128;
constexpr int32_t INPUT_EVENT_RECORDS = 128;
constexpr int32_t VIRTUAL_KEYS_TAG = 854;         // first word of the saved form
enum : uint16_t { VIRTUAL_KEY_ACTIVE = 1, VIRTUAL_KEY_VISIBLE = 2 };

struct SVirtualKeyDef {
    uint16_t flags;                               // VIRTUAL_KEY_ACTIVE, VIRTUAL_KEY_VISIBLE
    int16_t index;                                // the slot's own number; scripts hold index + 1
    int32_t left, top;                            // GUI units
    int32_t right, bottom;                        // exclusive: left + width, top + height
    int32_t width, height;
    int32_t reserved[2];                          // 0 on creation, kept by the saved form
    int32_t key;                                  // key number pressed; 0: the rectangle is a mouse button
    int32_t button;                               // device 0's button 1 to 5 when key is 0
};

// One pointer-event record: state negative while a pointer is down at (x, y), window pixels.
struct SInputEvent {
    int32_t state;
    int32_t x, y;
    int32_t unused[2];
};

extern SVirtualKeyDef* g_pVirtualKeys;            // VIRTUAL_KEY_SLOTS slots between IO_Init and IO_Quit
extern int32_t g_NumSoftwareKeys;
extern uint32_t g_LastVirtualKeys;                // bit k: slot k was touched at the previous step
extern SInputEvent g_InputEvents[INPUT_EVENT_RECORDS];

void VirtualKeys_Create();                        // the zeroed table (IO_Init)
void VirtualKeys_Free();                          // IO_Quit

SVirtualKeyDef* AllocateVirtualKey();             // first slot with flags 0, or null
void FreeVirtualKey(int32_t slot);                // out-of-range numbers are ignored
void FreeVirtualKey(SVirtualKeyDef* slot);
void DeleteAllVirtualKeys();                      // a room ends

// Once per input step, after the latch: pointer-down records consumed, touched slots
// press, hold and release their keys or buttons. Only slots 0 to 31 can be touched.
void ProcessVirtualKeys();

void VirtualKeys_Serialise(IBuffer* buffer);
// False, with the table unchanged, for a wrong tag, a count the table cannot hold or
// a stream that ends early.
bool VirtualKeys_DeSerialise(IBuffer* buffer);
