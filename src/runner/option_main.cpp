// The options chunk: flags, window colour and named constants.
//
// Relies on the flags' owners for the switches themselves.
#include "runner/option_main.h"

#include <cstdlib>
#include <cstring>

#include "audio/audio_main.h"
#include "core/game_chunk.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "data/json_encode.h"
#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/window_views.h"
#include "net/wallpaper.h"
#include "runner/command_line.h"
#include "runner/game_header.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"

bool option_fullscreen = false;
bool option_interpolate = false;
bool option_noborder = false;
bool option_showcursor = true;
bool option_sizeable = false;
bool option_screenkey = true;
bool option_freeze = false;
bool option_writeerrors = false;
bool option_variableerrors = false;
bool g_Allow_Instance_Change = false;
bool g_fLegacyPrimitiveDrawing = false;
bool g_fRawMouseInput = false;
uint32_t g_OptionWindowColour = 0xFF000000;
int32_t g_GameVersionMajor = 0, g_GameVersionMinor = 0, g_GameVersionBuild = 0, g_GameVersionRevision = 0;
int32_t g_OptionConstantCount = 0;
// Parallel arrays: entry i of one belongs to entry i of the other, valid below
// g_OptionConstantCount. Only the arrays are owned here; the texts are whatever DataString
// returned and are not freed.
const char** g_ppOptionConstantNames = nullptr;
const char** g_ppOptionConstantValues = nullptr;

namespace {

// The first pair starts 4 bytes further on, at 64, which is also the smallest length a version 2
// chunk may have.
constexpr uint32_t kConstantsAt = 60;             // count, then (name, value) string pairs

// Shifts the full 64-bit value, so numbers above 31 work. Flags of 0x9 have bits 0 and 3 set.
bool Bit(uint64_t flags, int n) { return (flags >> n & 1) != 0; }

// Base 10 is fixed, so "010" is 10 and not octal. Reading stops at the first other character:
// "12a" gives 12, and text without a number gives 0.
int32_t DecimalOption(const char* text) { return int32_t(std::strtol(text, nullptr, 10)); }

}  // namespace

void Option_Init()
{
    option_fullscreen = false;
    option_interpolate = false;
    option_noborder = false;
    option_showcursor = true;
    option_sizeable = false;
    option_screenkey = true;
    option_freeze = false;
    option_writeerrors = false;
    option_aborterrors = false;
    option_variableerrors = false;
    Option_Quit();
}

// Leaves null pointers and a zero count, so it can be called repeatedly; Option_Init and
// Option_Load both use it to start from nothing.
void Option_Quit()
{
    MemoryManager::Free(g_ppOptionConstantNames);
    MemoryManager::Free(g_ppOptionConstantValues);
    g_ppOptionConstantNames = nullptr;
    g_ppOptionConstantValues = nullptr;
    g_OptionConstantCount = 0;
}

// The whole chunk is checked before the first setting changes, so a false return leaves all
// options as they were.
bool Option_Load(uint8_t* chunk, uint32_t length)
{
    if (length < 8) {
        GameData_Error("chunk \"OPTN\" of %u bytes has no form marker and version", length);
        return false;
    }
    int32_t marker, version;
    std::memcpy(&marker, chunk, 4);
    std::memcpy(&version, chunk + 4, 4);
    // The sign bit of the first word marks the newer form, so any value from 0x80000000 upwards
    // reads as negative and goes on.
    if (marker >= 0) return true;                 // an older form: the defaults stay
    if (version != 2) return false;
    if (length < kConstantsAt + 4) {
        GameData_Error("chunk \"OPTN\" of %u bytes is too short for its version-2 fields", length);
        return false;
    }
    const uint32_t count = ReadU32(chunk + kConstantsAt);
    // Each constant takes 8 bytes: a chunk of 80 bytes has room for (80 - 64) / 8 = 2. The 64-bit
    // product cannot wrap, and passing this test also keeps 2 * count below within 32 bits.
    if (uint64_t(count) * 8 > uint64_t(length) - kConstantsAt - 4) {
        GameData_Error("chunk \"OPTN\" of %u bytes is shorter than its %u constants say", length, count);
        return false;
    }
    const uint8_t* pairs = chunk + kConstantsAt + 4;
    // Even positions are names and odd ones values, so i / 2 is the constant's number. Checking
    // them all here lets the later passes use the texts without null tests.
    for (uint32_t i = 0; i < 2 * count; ++i) {
        if (DataString(g_pWADBaseAddress, g_nWADSize, ReadU32(pairs + 4 * size_t(i))) == nullptr) {
            GameData_Error("chunk \"OPTN\": the text of constant %u lies outside the file", i / 2);
            return false;
        }
    }

    uint64_t flags;
    std::memcpy(&flags, chunk + 8, 8);
    // Running in a window overrides the stored full-screen choice.
    option_fullscreen = Bit(flags, 0) && !g_bInAWindow;
    option_interpolate = Bit(flags, 1);
    option_noborder = Bit(flags, 3);
    option_showcursor = Bit(flags, 4);
    option_sizeable = Bit(flags, 5);
    option_screenkey = Bit(flags, 9);
    option_freeze = Bit(flags, 15);
    option_writeerrors = Bit(flags, 20);
    option_aborterrors = Bit(flags, 21);
    option_variableerrors = Bit(flags, 22);
    g_Collision_Compatibility_Mode = Bit(flags, 27);
    option_disablesandbox = Bit(flags, 28) && !g_bWallpaper;
    g_fCopyOnWriteEnabled = Bit(flags, 29);
    // The strictness switches are stored inverted: a clear bit means strict, so flags of 0 turn
    // them all on.
    g_strictJsonHandling = !Bit(flags, 30);
    g_strictStringNumberConversion = !Bit(flags, 31);
    g_strictMethodOther = Bit(flags, 32) ? 0 : 1;
    Audio_ThrowOnError(!Bit(flags, 33));
    g_Allow_Instance_Change = Bit(flags, 34);
    g_fLegacyPrimitiveDrawing = Bit(flags, 35);
    // With legacy drawing on, the scales keep their current values.
    if (!g_fLegacyPrimitiveDrawing) g_CoordFixScaleX = g_CoordFixScaleY = 0.0f;
    g_fRawMouseInput = Bit(flags, 36);
    g_OptionWindowColour = ReadU32(chunk + 20);
    GR_Window_Set_Color(g_OptionWindowColour);

    auto text = [&](uint32_t i) { return DataString(g_pWADBaseAddress, g_nWADSize, ReadU32(pairs + 4 * size_t(i))); };
    // First pass: the two constants that act at once and are not kept.
    uint32_t kept = 0;
    // kept also counts the version constants, which the second pass does not store, so the arrays
    // may have spare room. With five constants, one of them "@@SleepMargin" and one
    // "@@VersionMajor", kept is 4 and three are stored.
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = text(2 * i);
        const char* value = text(2 * i + 1);
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            g_SleepMargin = uint32_t(DecimalOption(value));
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            // Base 0 accepts decimal, hexadecimal with 0x, and octal with a leading 0.
            g_InitialDrawColour = uint32_t(std::strtoul(value, nullptr, 0));
            QFTWS_draw_set_colour(g_InitialDrawColour);
        } else {
            ++kept;
        }
    }
    // Frees the constants of an earlier load and zeroes the count, which the second pass uses as
    // its write position.
    Option_Quit();
    if (kept > 0) {
        g_ppOptionConstantNames = static_cast<const char**>(MemoryManager::Alloc(kept * sizeof(char*), __FILE__, __LINE__, true));
        g_ppOptionConstantValues = static_cast<const char**>(MemoryManager::Alloc(kept * sizeof(char*), __FILE__, __LINE__, true));
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = text(2 * i);
        const char* value = text(2 * i + 1);
        // Must skip the same names as the first pass; storing one of them would write more entries
        // than were counted.
        if (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0) continue;
        if (std::strcmp(name, "@@VersionMajor") == 0) g_GameVersionMajor = DecimalOption(value);
        else if (std::strcmp(name, "@@VersionMinor") == 0) g_GameVersionMinor = DecimalOption(value);
        else if (std::strcmp(name, "@@VersionBuild") == 0) g_GameVersionBuild = DecimalOption(value);
        else if (std::strcmp(name, "@@VersionRevision") == 0) g_GameVersionRevision = DecimalOption(value);
        else {
            // Stored in file order without looking for duplicates, so a name given twice takes two
            // entries.
            g_ppOptionConstantNames[g_OptionConstantCount] = name;
            g_ppOptionConstantValues[g_OptionConstantCount] = value;
            ++g_OptionConstantCount;
        }
    }
    return true;
}
