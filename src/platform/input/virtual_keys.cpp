// The virtual-key table, its per-step touch test and its saved form.
#include "platform/input/virtual_keys.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "platform/input/io_state.h"

SVirtualKeyDef* g_pVirtualKeys = nullptr;
int32_t g_NumSoftwareKeys = 0;
// One bit per slot as ProcessVirtualKeys last left it; comparing it with the new mask is what
// turns a touch into a press or a release.
uint32_t g_LastVirtualKeys = 0;
SInputEvent g_InputEvents[INPUT_EVENT_RECORDS] = {};

namespace {

constexpr int32_t kTouchableSlots = 32;           // the touched set is one 32-bit mask

// Shifting a 32-bit value by 32 or more is undefined, so slots from 32 up get an empty mask: they
// never enter the touched set, and testing them gives false.
uint32_t SlotBit(int32_t k) { return k < kTouchableSlots ? 1u << k : 0u; }

// Integer GUI position of a window pixel, truncated toward zero.
void ScreenToGUI(int32_t x, int32_t y, int32_t* ux, int32_t* uy)
{
    // The x result takes m0, m4 and m12, the y result m1, m5 and m13. With m0 = 0.5 and m4 = m12 =
    // 0, pixel 101 gives 50.5 and is stored as 50.
    const float* m = g_ScreenToGUITransform;
    const float fx = float(x), fy = float(y);
    *ux = int32_t(std::trunc(m[12] + fx * m[0] + fy * m[4]));
    *uy = int32_t(std::trunc(m[13] + fx * m[1] + fy * m[5]));
}

// Builds the mask of active slots under at least one pointer. Rectangles may overlap: one pointer
// then touches several slots, and two pointers in one slot still set a single bit.
uint32_t TouchedSet()
{
    uint32_t touched = 0;
    for (SInputEvent& e : g_InputEvents) {
        if (e.state >= 0) continue;
        int32_t ux, uy;
        ScreenToGUI(e.x, e.y, &ux, &uy);
        for (int32_t k = 0; k < g_NumSoftwareKeys; ++k) {
            const SVirtualKeyDef& s = g_pVirtualKeys[k];
            // Right and bottom are exclusive, so rectangles that share an edge never both claim a
            // point: with left 10 and right 20, x = 19 hits and x = 20 misses.
            if ((s.flags & VIRTUAL_KEY_ACTIVE) && s.left <= ux && ux < s.right && s.top <= uy && uy < s.bottom)
                touched |= SlotBit(k);
        }
        // A slot therefore counts as still touched at the next step only if a record has gone
        // negative again by then.
        e.state = 0;                              // consumed
    }
    return touched;
}

// A failed read leaves the output as it was, so callers must test the result before using the
// value.
bool ReadInt(IBuffer* buffer, eBuffer_Type type, int32_t* out)
{
    RValue v{};
    if (buffer->Read(type, &v) != 0) return false;
    *out = INT32_RValue(&v);
    return true;
}

// Values travel as reals; a double holds every 32-bit integer exactly, so nothing is lost on the
// way.
void WriteInt(IBuffer* buffer, eBuffer_Type type, int32_t value)
{
    RValue v{};
    SetReal(&v, double(value));
    buffer->Write(type, &v);
}

}  // namespace

void VirtualKeys_Create()
{
    // Dropping the previous table first lets this be called again without leaking it.
    VirtualKeys_Free();
    // The trailing parentheses zero the array, and zero flags are what mark a slot as free.
    g_pVirtualKeys = new SVirtualKeyDef[VIRTUAL_KEY_SLOTS]();
    for (int32_t k = 0; k < VIRTUAL_KEY_SLOTS; ++k) g_pVirtualKeys[k].index = int16_t(k);
    g_NumSoftwareKeys = VIRTUAL_KEY_SLOTS;
    g_LastVirtualKeys = 0;
}

void VirtualKeys_Free()
{
    delete[] g_pVirtualKeys;
    g_pVirtualKeys = nullptr;
    g_NumSoftwareKeys = 0;
}

// The slot is not reserved here: until the caller sets its flags, a second call returns the same
// one.
SVirtualKeyDef* AllocateVirtualKey()
{
    for (int32_t k = 0; g_pVirtualKeys != nullptr && k < g_NumSoftwareKeys; ++k)
        if (g_pVirtualKeys[k].flags == 0) return &g_pVirtualKeys[k];
    return nullptr;
}

void FreeVirtualKey(int32_t slot)
{
    if (g_pVirtualKeys != nullptr && slot >= 0 && slot < g_NumSoftwareKeys) g_pVirtualKeys[slot].flags = 0;
}

void FreeVirtualKey(SVirtualKeyDef* slot)
{
    if (slot != nullptr) slot->flags = 0;
}

void DeleteAllVirtualKeys()
{
    for (int32_t k = 0; g_pVirtualKeys != nullptr && k < g_NumSoftwareKeys; ++k) g_pVirtualKeys[k].flags = 0;
}

void ProcessVirtualKeys()
{
    if (g_pVirtualKeys == nullptr) return;
    uint32_t touched = 0;
    // Pointer records are used up even with no slots, so an old touch cannot fire in a table
    // filled later.
    if (g_NumSoftwareKeys <= 0) {
        for (SInputEvent& e : g_InputEvents)
            if (e.state < 0) e.state = 0;
    } else {
        touched = TouchedSet();
    }
    // Example: last step 0101, now 0110, so changed is 0011. Slot 0 was let go, slot 1 is newly
    // touched and slot 2 is merely held.
    const uint32_t changed = touched ^ g_LastVirtualKeys;
    for (int32_t k = 0; k < g_NumSoftwareKeys && k < kTouchableSlots; ++k) {
        const SVirtualKeyDef& s = g_pVirtualKeys[k];
        if (!(s.flags & VIRTUAL_KEY_ACTIVE)) continue;
        const bool isTouched = touched & SlotBit(k), isChanged = changed & SlotBit(k);
        // A non-zero key takes precedence; the button is looked at only when key is 0.
        if (s.key != 0) {
            // A slot may hold any number a script gave; only key numbers reach the arrays.
            if (s.key < 0 || s.key >= IO_KEY_COUNT) continue;
            if (isTouched) {
                IO_KeyDown[s.key] = 1;
                if (isChanged) IO_KeyPressed[s.key] = 1;
            } else if (isChanged) {
                // Written only on the step the touch ends. An untouched, unchanged slot writes
                // nothing, so the state latched from the real keyboard stands.
                IO_KeyDown[s.key] = 0;
                IO_KeyReleased[s.key] = 1;
            }
        } else if (s.button >= 1 && s.button <= IO_BUTTON_COUNT) {
            IO_Button_Merge(s.button, 0, isTouched && isChanged, isTouched && !isChanged, isChanged && !isTouched);
        }
    }
    g_LastVirtualKeys = touched;
}

void VirtualKeys_Serialise(IBuffer* buffer)
{
    if (buffer == nullptr) return;
    const int32_t count = g_pVirtualKeys != nullptr ? g_NumSoftwareKeys : 0;
    WriteInt(buffer, eBuffer_S32, VIRTUAL_KEYS_TAG);
    WriteInt(buffer, eBuffer_S32, count);
    for (int32_t k = 0; k < count; ++k) {
        const SVirtualKeyDef& s = g_pVirtualKeys[k];
        // Flags are unsigned but stored as a signed 16-bit value; the cast back to uint16_t on
        // loading restores them, 65535 going out as -1 and returning as 65535.
        WriteInt(buffer, eBuffer_S16, int16_t(s.flags));
        WriteInt(buffer, eBuffer_S16, s.index);
        // The order of these fields is the saved format and must match the list in
        // VirtualKeys_DeSerialise.
        for (int32_t v : {s.left, s.top, s.right, s.bottom, s.width, s.height, s.reserved[0], s.reserved[1], s.key, s.button})
            WriteInt(buffer, eBuffer_S32, v);
    }
}

bool VirtualKeys_DeSerialise(IBuffer* buffer)
{
    int32_t tag = 0, count = 0;
    if (buffer == nullptr || g_pVirtualKeys == nullptr) return false;
    if (!ReadInt(buffer, eBuffer_S32, &tag) || tag != VIRTUAL_KEYS_TAG) return false;
    // The table has VIRTUAL_KEY_SLOTS slots: a larger count would write past them.
    if (!ReadInt(buffer, eBuffer_S32, &count) || count < 0 || count > VIRTUAL_KEY_SLOTS) return false;
    // Slots are read into this local table first, so an early return leaves the live one
    // untouched.
    SVirtualKeyDef read[VIRTUAL_KEY_SLOTS] = {};
    for (int32_t k = 0; k < count; ++k) {
        SVirtualKeyDef& s = read[k];
        int32_t flags, index;
        if (!ReadInt(buffer, eBuffer_S16, &flags) || !ReadInt(buffer, eBuffer_S16, &index)) return false;
        s.flags = uint16_t(flags);
        s.index = int16_t(index);
        for (int32_t* v : {&s.left, &s.top, &s.right, &s.bottom, &s.width, &s.height, &s.reserved[0], &s.reserved[1],
                           &s.key, &s.button})
            if (!ReadInt(buffer, eBuffer_S32, v)) return false;
    }
    // Only a complete stream replaces the table.
    std::memcpy(g_pVirtualKeys, read, sizeof(SVirtualKeyDef) * size_t(count));
    // The other loops over the table stop at this number, so it must not exceed the slots
    // allocated; the range check on count ensures that.
    g_NumSoftwareKeys = count;
    return true;
}
