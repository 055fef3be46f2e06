// Gamepads: the slot model the built-ins read, the back end that fills it from SDL2's
// game controllers, and the gamepad built-ins' registration.
//
// A slot holds the current and previous values of its buttons, axes and hats; pressed
// and released compare the two. Connecting or disconnecting a slot posts the system
// event "gamepad discovered" / "gamepad lost". A slot may hold named options, which only
// a back end creates, and a controller mapping (gamepad_mapping.h), its own or an entry
// of the database.
//
// The back end is the helper library libQuenforGamepad.so when it loads (its interface
// to us: gamepad_library.h), else the built-in one over SDL2's game controllers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"

struct SGamepadMapping;

// A named setting of a slot; the creator keeps the name alive.
struct GamepadOption {
    const char* name = nullptr;                   // null marks a free entry
    RValue value{};
    bool set = false;
};

// Bits on top of a button or axis index.
constexpr int32_t GAMEPAD_SWITCH_SOURCE = 0x1000;            // button read from an axis, or axis from a button
constexpr int32_t GAMEPAD_SWITCH_SOURCE_NEG_AXIS = 0x2000;   // with 0x1000: the axis' negative half
constexpr int32_t GAMEPAD_SWITCH_SOURCE_FULL_AXIS = 0x4000;  // with 0x1000: the whole axis
constexpr int32_t GAMEPAD_AXIS_INVERT = 0x8000;              // negate the axis value

// Standard codes scripts use, translated per slot by the back end.
constexpr int32_t GAMEPAD_BUTTON_FIRST = 32769;   // A; 16 buttons up to the d-pad's right
constexpr int32_t GAMEPAD_BUTTON_LAST = 32784;
constexpr int32_t GAMEPAD_AXIS_FIRST = 32785;     // left stick x, y, right stick x, y
constexpr int32_t GAMEPAD_AXIS_LAST = 32788;

class TWGamePad {
public:
    TWGamePad() = default;
    TWGamePad(int buttons, int axes) { UpdateCounts(buttons, axes); }
    TWGamePad(int buttons, int axes, int options);
    ~TWGamePad();
    TWGamePad(const TWGamePad&) = delete;
    TWGamePad& operator=(const TWGamePad&) = delete;

    static std::vector<TWGamePad*> ms_ppGamePads;  // the slot table; an entry may be null
    static int msGamePadCount;
    static void SetGamePadCount(int n);
    static void ForgetAllGamePads();
    static void GamePadRestart();                 // posts "gamepad discovered" for each connected slot
    static TWGamePad* Slot(int index);            // null outside the table

    void UpdateCounts(int buttons, int axes);
    void UpdateCounts(int buttons, int axes, int hats);
    void Update(const float* buttons, const float* axes);
    void Update(const float* buttons, const float* axes, const uint32_t* hats);
    void Clear();

    void SetConnected(bool flag);
    bool Connected() const { return m_connected; }
    void SetDeviceId(const char* text);
    const char* Description() const { return m_description.c_str(); }
    void SetGuid(const char* text) { m_guid = text != nullptr ? text : ""; }
    const char* GetGuid() const { return m_guid.empty() ? nullptr : m_guid.c_str(); }

    int ButtonCount() const { return m_connected ? int(m_buttons.size()) : 0; }
    int AxisCount() const { return m_connected ? int(m_axes.size()) : 0; }
    int HatCount() const { return m_connected ? int(m_hats.size()) : 0; }
    uint32_t HatValue(int i) const;

    bool ButtonDown(int code) const;
    bool ButtonPressed(int code) const;
    bool ButtonReleased(int code) const;
    float ButtonValue(int code) const;
    float AxisValue(int code) const;
    float GetButtonValueFromAxis(int code, const std::vector<float>& axes) const;

    float m_threshold = 0.5f;                     // a button at or above it is down
    float m_deadZone = 0.0f;                      // axis magnitude read as 0
    float m_motor[2] = {0, 0};                    // left, right vibration 0..1
    void SetMotorSpeeds(float left, float right);
    static void SetColour(int, int) {}            // a pad's light: none on this platform

    // Options: GetOption ignores case; SetOption is false when no entry has the name.
    void UpdateOptionCount(int n);
    GamepadOption* GetOption(const char* name);
    bool SetOption(const char* name, const RValue& value);
    void InitOptionBool(const char* name, bool value);
    void InitOptionInt32(const char* name, int32_t value);
    void InitOptionInt64(const char* name, int64_t value);
    void InitOptionDouble(const char* name, double value);
    void InitOptionString(const char* name, const char* value);
    GamepadOption* SelectNextUninitializedOption(const char* name);

    // The mapping: AddMapping parses text into one of the slot's own (none when it does
    // not parse); FindMappingFromGUID sets the GUID and takes the database's entry.
    void AddMapping(const char* text);
    void RemoveMapping();
    void FindMappingFromGUID(const uint8_t guid[16]);
    const SGamepadMapping* Mapping() const { return m_pMapping; }
    std::string GetMappingString() const;         // empty without a mapping

private:
    // Current and previous button values of a code; false when the code reads nothing.
    bool Values(int code, float* current, float* previous) const;

    bool m_connected = false;
    std::vector<float> m_buttons, m_prevButtons, m_axes, m_prevAxes;
    std::vector<uint32_t> m_hats, m_prevHats;
    std::string m_guid;                           // 32 lowercase hex digits, empty for none
    std::string m_description;                    // at most 511 bytes
    std::vector<GamepadOption> m_options;
    SGamepadMapping* m_pMapping = nullptr;        // owned unless it is a database entry
};

// ---------------------------------------------------------------- back end

// The helper library when it loads, else the built-in support (gamepad_backend.cpp).
void GamepadInitM();                              // once while the game is prepared
void Gamepad_InitFrom(const char* libraryPath);   // the same with the library at this path
bool Gamepad_LibraryLoaded();
void Gamepad_Restart();                           // the game restarts: connected slots announced again
void GamepadUpdateM();                            // once per input step
void GamepadQuitM();
int32_t TranslateGamepadButtonM(int slot, int32_t code);
int32_t TranslateGamepadAxisM(int slot, int32_t code);
bool GamepadSupportedM();                         // true: this platform has gamepads
void GamepadReportFailureM();                     // nothing to report here

// The built-in support over SDL2's joysticks (gamepad_sdl.cpp): four slots of 26 buttons
// and 4 axes (extended controllers) or 21 buttons (standard ones): A, B, X, Y and the
// shoulders' values 0-5, the menu 6, the pad's values 7-10, the pressed states of A to
// the right shoulder 11-16 and of the pad 17-20, the triggers 21 and 22, the right and
// left stick buttons 23 and 24, the options button 25; axes left x, left y, right x,
// right y (y grows downwards).
void BuiltinGamepadInit();
void UpdateIOSControllers();
void BuiltinGamepadQuit();
int32_t BuiltinTranslateGamepadButton(int slot, int32_t code);
int32_t BuiltinTranslateGamepadAxis(int slot, int32_t code);
// The standard codes as slot codes of the built-in layout; codes below 32768 pass as
// they are, -1 for a slot with no recognised controller or a code it does not have.
int32_t TranslateIOSGamepadButton(int slot, int32_t code);
int32_t TranslateIOSGamepadAxis(int slot, int32_t code);

// ---------------------------------------------------------------- built-ins

void InitGamepadFunctions();
