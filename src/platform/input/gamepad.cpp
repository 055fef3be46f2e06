// The gamepad slot model: values of two consecutive updates, the threshold and dead zone
// that make them pressed and released, and the connect and disconnect events.
#include "platform/input/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "core/console.h"
#include "data/async_events.h"
#include "data/ds_tables.h"
#include "platform/input/gamepad_mapping.h"

// Slots are raw pointers that may be null, so code walking the table tests each entry. The lookups
// bound their index by msGamePadCount rather than by the vector's size, so the two must change
// together, as in SetGamePadCount.
std::vector<TWGamePad*> TWGamePad::ms_ppGamePads;
int TWGamePad::msGamePadCount = 0;

namespace {

constexpr size_t kDescriptionMax = 511;

// Gives -1 for a pad that isn't in the table; SetConnected then posts its event with pad_index -1.
int IndexOf(const TWGamePad* pad)
{
    for (int i = 0; i < TWGamePad::msGamePadCount; ++i)
        if (TWGamePad::ms_ppGamePads[size_t(i)] == pad) return i;
    return -1;
}

void PostPadEvent(const char* type, int index)
{
    const DsMapEntry entries[] = {{"event_type", 0.0, type}, {"pad_index", double(index), nullptr}};
    CreateAsynEventWithDSMap(CreateDsMap(2, entries), EVENT_ASYNC_SYSTEM);
}

// Keeps a current array and its previous one the same length: Values checks an index against the
// current array only, then reads both. Surviving entries keep their values, and new ones start at
// zero in both, so growing a slot makes no press.
template <class T>
void Resize(std::vector<T>& a, std::vector<T>& b, int n)
{
    a.resize(size_t(std::max(n, 0)), T{});
    b.resize(size_t(std::max(n, 0)), T{});
}

}  // namespace

// ---------------------------------------------------------------- the table

void TWGamePad::SetGamePadCount(int n)
{
    dbg_csol->Output("Attempting to set gamepadcount to %d\n", n);
    // A negative count is ignored. New entries are null until a pad is stored in them.
    if (n == msGamePadCount || n < 0) return;
    ms_ppGamePads.resize(size_t(n), nullptr);
    msGamePadCount = n;
}

void TWGamePad::ForgetAllGamePads()
{
    // Pads stay allocated and in the table. Those already disconnected post no event but are still
    // cleared.
    for (TWGamePad* pad : ms_ppGamePads)
        if (pad != nullptr) pad->SetConnected(false);
}

void TWGamePad::GamePadRestart()
{
    for (int i = 0; i < msGamePadCount; ++i)
        if (ms_ppGamePads[size_t(i)] != nullptr && ms_ppGamePads[size_t(i)]->m_connected)
            PostPadEvent("gamepad discovered", i);
}

TWGamePad* TWGamePad::Slot(int index)
{
    return index >= 0 && index < msGamePadCount ? ms_ppGamePads[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------- construction

TWGamePad::TWGamePad(int buttons, int axes, int options) : TWGamePad(buttons, axes) { UpdateOptionCount(options); }

TWGamePad::~TWGamePad()
{
    // Destroying a connected pad posts no "gamepad lost" and leaves its table entry as it was.
    RemoveMapping();
    for (GamepadOption& option : m_options) FREE_RValue(&option.value);
}

// ---------------------------------------------------------------- sizes and values

void TWGamePad::UpdateCounts(int buttons, int axes)
{
    if (buttons != int(m_buttons.size())) Resize(m_buttons, m_prevButtons, buttons);
    if (axes != int(m_axes.size())) Resize(m_axes, m_prevAxes, axes);
}

void TWGamePad::UpdateCounts(int buttons, int axes, int hats)
{
    UpdateCounts(buttons, axes);
    if (hats != int(m_hats.size())) Resize(m_hats, m_prevHats, hats);
}

// Call once per input step, after UpdateCounts: each array must hold at least as many values as
// the slot has. A button going 0 to 1 counts as pressed until the next call, when 1 has moved to
// the previous values; a second call in the same step would hide the press. A null array keeps the
// current values, so its buttons show no change.
void TWGamePad::Update(const float* buttons, const float* axes)
{
    m_prevButtons = m_buttons;
    m_prevAxes = m_axes;
    if (buttons != nullptr) std::copy(buttons, buttons + m_buttons.size(), m_buttons.begin());
    if (axes != nullptr) std::copy(axes, axes + m_axes.size(), m_axes.begin());
}

void TWGamePad::Update(const float* buttons, const float* axes, const uint32_t* hats)
{
    Update(buttons, axes);
    // Hats shift only in this overload; the one without hats leaves both hat arrays alone.
    m_prevHats = m_hats;
    if (hats != nullptr) std::copy(hats, hats + m_hats.size(), m_hats.begin());
}

void TWGamePad::Clear()
{
    // Clearing the previous values too means a button held at disconnection doesn't read as
    // released afterwards. The array sizes, mapping, GUID and description stay.
    for (auto* values : {&m_buttons, &m_prevButtons, &m_axes, &m_prevAxes}) std::fill(values->begin(), values->end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0u);
    std::fill(m_prevHats.begin(), m_prevHats.end(), 0u);
    for (GamepadOption& option : m_options) {
        // Losing its name makes the entry free again, so options must be initialised anew after a
        // disconnection.
        option.name = nullptr;
        FREE_RValue(&option.value);
        option.set = false;
    }
}

// ---------------------------------------------------------------- connection

void TWGamePad::SetConnected(bool flag)
{
    // Only a change posts an event, so a back end may repeat the same state on every step.
    if (flag != m_connected) {
        m_connected = flag;
        PostPadEvent(flag ? "gamepad discovered" : "gamepad lost", IndexOf(this));
    }
    if (!flag) Clear();
}

void TWGamePad::SetDeviceId(const char* text)
{
    if (text == nullptr) return;
    m_description.assign(text, std::min(std::char_traits<char>::length(text), kDescriptionMax));
}

// A disconnected slot has a HatCount of 0, so each index then gives 0.
uint32_t TWGamePad::HatValue(int i) const { return i >= 0 && i < HatCount() ? m_hats[size_t(i)] : 0; }

namespace {

// NaN is no speed between 0 and 1: clamped, it stayed NaN, and the back end's
// conversion of it to a motor strength is undefined. It stops the motor.
float MotorSpeed(float speed) { return std::isnan(speed) ? 0.0f : std::clamp(speed, 0.0f, 1.0f); }

}  // namespace

void TWGamePad::SetMotorSpeeds(float left, float right)
{
    m_motor[0] = MotorSpeed(left);
    m_motor[1] = MotorSpeed(right);
}

// ---------------------------------------------------------------- queries

float TWGamePad::GetButtonValueFromAxis(int code, const std::vector<float>& axes) const
{
    // The flag bits are stripped to leave the axis index: 0x3002 is the negative half of axis 2.
    const size_t axis = size_t(code & ~(GAMEPAD_SWITCH_SOURCE | GAMEPAD_SWITCH_SOURCE_NEG_AXIS | GAMEPAD_SWITCH_SOURCE_FULL_AXIS));
    if (axis >= axes.size()) return 0.0f;
    const float v = axes[axis];
    // The negative half is returned as a positive value so it can be compared with the threshold
    // like a button. With a dead zone of 0.2, -0.7 gives 0.7 and -0.1 gives 0.
    if ((code & GAMEPAD_SWITCH_SOURCE_NEG_AXIS) != 0) return v < -m_deadZone ? std::fabs(v) : 0.0f;
    return v > -m_deadZone ? v : 0.0f;
}

bool TWGamePad::Values(int code, float* current, float* previous) const
{
    // Negative codes, such as the -1 of a failed translation, read nothing, so the button queries
    // answer false or 0.
    if (code < 0) return false;
    if ((code & GAMEPAD_SWITCH_SOURCE) == 0) {
        if (code >= int(m_buttons.size())) return false;
        *current = m_buttons[size_t(code)];
        *previous = m_prevButtons[size_t(code)];
        return true;
    }
    // Both halves at once names no reading; it reads as released.
    if ((code & GAMEPAD_SWITCH_SOURCE_NEG_AXIS) != 0 && (code & GAMEPAD_SWITCH_SOURCE_FULL_AXIS) != 0) return false;
    const int axis = code & ~(GAMEPAD_SWITCH_SOURCE | GAMEPAD_SWITCH_SOURCE_NEG_AXIS | GAMEPAD_SWITCH_SOURCE_FULL_AXIS);
    if (axis >= int(m_axes.size())) return false;
    *current = GetButtonValueFromAxis(code, m_axes);
    *previous = GetButtonValueFromAxis(code, m_prevAxes);
    return true;
}

bool TWGamePad::ButtonDown(int code) const
{
    float c = 0, p = 0;
    return Values(code, &c, &p) && c >= m_threshold;
}

// Pressed means crossing the threshold between two updates: at 0.5, going from 0.4 to 0.5 is a
// press, and from 0.5 back to 0.4 a release. Both values are tested against the threshold in force
// at the time of the query.
bool TWGamePad::ButtonPressed(int code) const
{
    float c = 0, p = 0;
    return Values(code, &c, &p) && c >= m_threshold && p < m_threshold;
}

bool TWGamePad::ButtonReleased(int code) const
{
    float c = 0, p = 0;
    return Values(code, &c, &p) && c < m_threshold && p >= m_threshold;
}

float TWGamePad::ButtonValue(int code) const
{
    float c = 0, p = 0;
    return Values(code, &c, &p) ? c : 0.0f;
}

float TWGamePad::AxisValue(int code) const
{
    if (code < 0) return 0.0f;
    if ((code & GAMEPAD_SWITCH_SOURCE) != 0) {
        // An axis read from a button returns its raw value, with no dead zone: 0x1003 is button 3.
        const int button = code & ~GAMEPAD_SWITCH_SOURCE;
        return button < int(m_buttons.size()) ? m_buttons[size_t(button)] : 0.0f;
    }
    const int axis = code & ~GAMEPAD_AXIS_INVERT;
    if (axis >= int(m_axes.size())) return 0.0f;
    const float v = m_axes[size_t(axis)];
    float r = v;
    // What lies beyond the dead zone is stretched over the full range, so the value grows from 0
    // at the edge instead of jumping. With a dead zone of 0.2, -0.6 becomes -(0.6 - 0.2) / 0.8 =
    // -0.5. A dead zone of 1 or more takes its own branch, as the division would have a divisor of
    // zero or less.
    if (m_deadZone > 0.0f) {
        const float sign = v >= 0.0f ? 1.0f : -1.0f;
        if (std::fabs(v) < m_deadZone) r = 0.0f;
        else if (m_deadZone >= 1.0f) r = sign;
        else r = sign * (std::fabs(v) - m_deadZone) / (1.0f - m_deadZone);
    }
    return (code & GAMEPAD_AXIS_INVERT) != 0 ? -r : r;
}

// ---------------------------------------------------------------- options

void TWGamePad::UpdateOptionCount(int n)
{
    if (n < 0 || n == int(m_options.size())) return;
    // Values past the new end are released before the resize drops their entries; when the count
    // grows, this loop doesn't run.
    for (size_t i = size_t(n); i < m_options.size(); ++i) FREE_RValue(&m_options[i].value);
    m_options.resize(size_t(n));
    for (GamepadOption& option : m_options)
        if (option.name == nullptr) SetUndefined(&option.value);
}

GamepadOption* TWGamePad::GetOption(const char* name)
{
    if (name == nullptr) return nullptr;
    // Free entries are skipped, and of two options with the same name the first is found.
    for (GamepadOption& option : m_options)
        if (option.name != nullptr && strcasecmp(option.name, name) == 0) return &option;
    return nullptr;
}

bool TWGamePad::SetOption(const char* name, const RValue& value)
{
    GamepadOption* option = GetOption(name);
    if (option == nullptr) return false;
    COPY_RValue(&option->value, &value);
    option->set = true;
    return true;
}

// Claims the first free entry, storing the name's pointer and not its text. With none free it
// returns null and the Init functions do nothing, so UpdateOptionCount has to make room first.
GamepadOption* TWGamePad::SelectNextUninitializedOption(const char* name)
{
    for (GamepadOption& option : m_options)
        if (option.name == nullptr) {
            option.name = name;
            option.set = true;
            return &option;
        }
    return nullptr;
}

void TWGamePad::InitOptionBool(const char* name, bool value)
{
    if (GamepadOption* option = SelectNextUninitializedOption(name)) {
        // The old value is released before the writes below replace it and its kind.
        FREE_RValue(&option->value);
        option->value.val = value ? 1.0 : 0.0;
        option->value.kind = VALUE_BOOL;
    }
}

void TWGamePad::InitOptionInt32(const char* name, int32_t value)
{
    if (GamepadOption* option = SelectNextUninitializedOption(name)) {
        FREE_RValue(&option->value);
        option->value.v64 = 0;
        option->value.v32 = value;
        option->value.kind = VALUE_INT32;
    }
}

void TWGamePad::InitOptionInt64(const char* name, int64_t value)
{
    if (GamepadOption* option = SelectNextUninitializedOption(name)) {
        FREE_RValue(&option->value);
        option->value.v64 = value;
        option->value.kind = VALUE_INT64;
    }
}

void TWGamePad::InitOptionDouble(const char* name, double value)
{
    if (GamepadOption* option = SelectNextUninitializedOption(name)) {
        FREE_RValue(&option->value);
        SetReal(&option->value, value);
    }
}

void TWGamePad::InitOptionString(const char* name, const char* value)
{
    if (GamepadOption* option = SelectNextUninitializedOption(name)) QFCreateString(&option->value, value);
}

// ---------------------------------------------------------------- mapping

void TWGamePad::RemoveMapping()
{
    // Database entries outlive the slot's use of them, so only a mapping of the slot's own is
    // deleted. Nulling the pointer makes a repeated call harmless.
    if (m_pMapping != nullptr && !m_pMapping->inDatabase) delete m_pMapping;
    m_pMapping = nullptr;
}

void TWGamePad::AddMapping(const char* text)
{
    // The old mapping goes first, so null text simply leaves the slot without one. The GUID isn't
    // touched.
    RemoveMapping();
    if (text != nullptr) m_pMapping = SGamepadMapping::CreateFromString(text);
}

void TWGamePad::FindMappingFromGUID(const uint8_t guid[16])
{
    RemoveMapping();
    char digits[33];
    // Each pass writes two digits and a terminator that the next pass overwrites; the last one
    // lands at index 32, hence 33 characters.
    for (int i = 0; i < 16; ++i) std::snprintf(digits + 2 * i, 3, "%02x", guid[i]);
    // The GUID is kept even when the database has no mapping for it.
    m_guid = digits;
    m_pMapping = SGamepadMapping::FindFromGUID(guid);
    if (m_pMapping == nullptr) dbg_csol->Output("No gamepad mapping found for GUID %s\n", digits);
}

std::string TWGamePad::GetMappingString() const { return m_pMapping != nullptr ? m_pMapping->ToString() : std::string(); }
