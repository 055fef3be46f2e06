// Controller mappings: which raw axis, button or hat of one controller model plays each
// role of a standard gamepad, the one-line text form used by "gamecontrollerdb.txt" and
// SDL_GAMECONTROLLERCONFIG (read and written), and the process-wide database searched
// by controller GUID. The database's built-in strings are SDL2's own database for this
// platform, read through its public mapping calls when the gamepad built-ins register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Standard elements, the index of a mapping's bindings.
enum eGPUserId : int32_t {
    GP_A, GP_B, GP_X, GP_Y, GP_LEFTSHOULDER, GP_RIGHTSHOULDER, GP_LEFTTRIGGER, GP_RIGHTTRIGGER,
    GP_GUIDE, GP_START, GP_LEFTSTICK, GP_RIGHTSTICK, GP_DPUP, GP_DPDOWN, GP_DPLEFT, GP_DPRIGHT,
    GP_LEFTX, GP_LEFTX_POS, GP_LEFTX_NEG, GP_LEFTY, GP_LEFTY_POS, GP_LEFTY_NEG,
    GP_RIGHTX, GP_RIGHTX_POS, GP_RIGHTX_NEG, GP_RIGHTY, GP_RIGHTY_POS, GP_RIGHTY_NEG,
    GP_BACK, GP_MISC1, GP_MISC2, GP_MISC3, GP_MISC4, GP_PADDLE1, GP_PADDLE2, GP_PADDLE3, GP_PADDLE4,
    GP_TOUCHPAD, GP_MISC5, GP_MISC6,
    GP_ELEMENT_COUNT
};

// Platforms a mapping is written for.
constexpr int32_t GP_PLATFORM_WINDOWS = 0;
constexpr int32_t GP_PLATFORM_MACOS = 1;
constexpr int32_t GP_PLATFORM_ANDROID = 4;
constexpr int32_t GP_PLATFORM_LINUX = 6;
// The platform the runner runs on: controllers here report this platform's GUIDs, and
// the user's mapping rows for it are the ones that match them.
constexpr int32_t GP_RUNNING_PLATFORM = GP_PLATFORM_LINUX;

struct GPName2Id {
    const char* name;
    int32_t id;
};
extern const GPName2Id g_GPName2Id[GP_ELEMENT_COUNT + 1];   // ends with a row of id GP_ELEMENT_COUNT

// The binding of one element.
struct SGamepadEntry {
    enum : int32_t { TYPE_UNSET = 0, TYPE_AXIS = 1, TYPE_BUTTON = 2, TYPE_HAT = 3 };
    enum : int32_t { FLAG_POSITIVE = 1, FLAG_NEGATIVE = 2, FLAG_INVERT = 4 };

    int32_t type = TYPE_UNSET;
    int32_t index = -1;                           // raw axis, button or hat number
    int32_t hatMask = -1;                         // the hat's direction bits
    int32_t flags = 0;

    // Parses one binding value ("+a1", "a3~", "b4", "h0.8"); false for a kind letter it
    // does not know, the entry then taking only the value's sign flags.
    bool FromString(std::string_view value);
    bool operator==(const SGamepadEntry&) const = default;
};

struct SGamepadMapping {
    SGamepadMapping* next = nullptr;              // the next database entry
    std::string guid;                             // as written, normally 32 hex digits
    std::string description;
    int32_t platform = GP_RUNNING_PLATFORM;
    bool inDatabase = false;                      // database entries are never released by a slot
    SGamepadEntry bindings[GP_ELEMENT_COUNT];

    static SGamepadMapping* s_pGPDatabaseEntries;   // newest first; lives until the process ends

    // A new mapping (not in the database) from one mapping string, or null when the text
    // has no GUID and name (fewer than two commas).
    static SGamepadMapping* CreateFromString(std::string_view text);
    // Adds every mapping of a file's text to the database; the number added.
    static int CreateFromFileAsString(const char* data, size_t length);
    // The same for a file of the save area, else of the game files; 0 when missing.
    static int CreateFromFile(const char* name);
    // Adds the strings of a list ended by null; the number added.
    static int CreateFromStringArray(const char* const* list);
    // Puts a mapping at the head of the database, marked as an entry of it.
    static void AddToDatabase(SGamepadMapping* mapping);
    // The newest database entry for the GUID on the running platform, or null.
    static SGamepadMapping* FindFromGUID(const uint8_t guid[16]);
    static SGamepadMapping* FindFromGUID(std::string_view hexDigits);

    // The text form: reads back into an equal mapping; always ends with a comma.
    std::string ToString() const;
    float GetMappedPadValue(int element, const float* axes, int axisCount, const float* buttons, int buttonCount,
                            const uint32_t* hats, int hatCount) const;
    void GetMappedAxes(uint8_t* flags, int n) const;
    void GetMappedButtons(uint8_t* flags, int n) const;
};

// Calls back with every line of a mapping file that is neither empty nor a comment.
void ForEachMappingLine(const char* data, size_t length, const std::function<void(std::string_view)>& line);

// Builds the database at start-up: SDL2's built-in strings, "gamecontrollerdb.txt", then
// SDL_GAMECONTROLLERCONFIG; each later source wins for the same GUID.
void BuildGamepadMappingDatabase();
