// The gamepad slot model: values of two consecutive updates, the threshold and dead zone
// that make them pressed and released, and the connect and disconnect events.
#include "platform/gamepad.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_main.h"
#include "core/console.h"
#include "data/async_events.h"
#include "data/ds_tables.h"

// Keeps the table of gamepad slots and, for each pad, the current and previous values of its
// buttons, axes and hats. UpdateCounts sizes the arrays, Update moves current to previous and
// copies new values in, and the queries compare both with the threshold, so a press or release
// stays visible until the next Update. Flag bits in a query code let a button be read from an axis
// and an axis from a button. SetConnected reports changes as asynchronous events under the slot's
// index.
std::vector<TWGamePad*> TWGamePad::ms_ppGamePads;
int TWGamePad::msGamePadCount = 0;

namespace {

constexpr size_t kDescriptionMax = 511;

// Gives -1 for a pad that is not in the table, so a pad connected before it is put in its slot is
// announced with pad_index -1.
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

// Both arrays get the same length because Values checks an index against the current array alone
// and then reads the previous one too. Added elements start at zero.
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
    // Only pointers are handled here: growing adds null slots, hence the null tests in the loops,
    // and shrinking drops entries without deleting the pads.
    if (n == msGamePadCount || n < 0) return;
    ms_ppGamePads.resize(size_t(n), nullptr);
    msGamePadCount = n;
}

void TWGamePad::ForgetAllGamePads()
{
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

// The old values move to previous even when a pointer is null; current and previous are then equal
// and no edge is seen. A non-null array must hold as many elements as UpdateCounts last set.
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
    m_prevHats = m_hats;
    if (hats != nullptr) std::copy(hats, hats + m_hats.size(), m_hats.begin());
}

// Previous values go too: with a threshold above 0, a held button does not read as released after
// the pad is lost.
void TWGamePad::Clear()
{
    for (auto* values : {&m_buttons, &m_prevButtons, &m_axes, &m_prevAxes}) std::fill(values->begin(), values->end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0u);
    std::fill(m_prevHats.begin(), m_prevHats.end(), 0u);
}

// ---------------------------------------------------------------- connection

void TWGamePad::SetConnected(bool flag)
{
    // The event is posted only on a change, but the clearing below runs on each call with false.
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

uint32_t TWGamePad::HatValue(int i) const { return i >= 0 && i < HatCount() ? m_hats[size_t(i)] : 0; }

void TWGamePad::SetMotorSpeeds(float left, float right)
{
    m_motor[0] = std::clamp(left, 0.0f, 1.0f);
    m_motor[1] = std::clamp(right, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- queries

float TWGamePad::GetButtonValueFromAxis(int code, const std::vector<float>& axes) const
{
    const size_t axis = size_t(code & ~(GAMEPAD_SWITCH_SOURCE | GAMEPAD_SWITCH_SOURCE_NEG_AXIS | GAMEPAD_SWITCH_SOURCE_FULL_AXIS));
    if (axis >= axes.size()) return 0.0f;
    const float v = axes[axis];
    // The negative half comes back as a positive amount so that it can reach the threshold: with a
    // dead zone of 0.2, -0.8 gives 0.8 and -0.1 gives 0.
    if ((code & GAMEPAD_SWITCH_SOURCE_NEG_AXIS) != 0) return v < -m_deadZone ? std::fabs(v) : 0.0f;
    return v > -m_deadZone ? v : 0.0f;
}

bool TWGamePad::Values(int code, float* current, float* previous) const
{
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

bool TWGamePad::ButtonPressed(int code) const
{
    float c = 0, p = 0;
    // With a threshold of 0.5, 0.2 followed by 0.8 is a press; another 0.8 is only held, as the
    // previous value is then 0.8 too.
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
        const int button = code & ~GAMEPAD_SWITCH_SOURCE;
        return button < int(m_buttons.size()) ? m_buttons[size_t(button)] : 0.0f;
    }
    const int axis = code & ~GAMEPAD_AXIS_INVERT;
    if (axis >= int(m_axes.size())) return 0.0f;
    const float v = m_axes[size_t(axis)];
    float r = v;
    // What lies beyond the dead zone is stretched back to the full range: with 0.2, a value of 0.6
    // gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives -0.5. A dead zone of 1 has its own branch
    // because the division would be by zero.
    if (m_deadZone > 0.0f) {
        const float sign = v >= 0.0f ? 1.0f : -1.0f;
        if (std::fabs(v) < m_deadZone) r = 0.0f;
        else if (m_deadZone >= 1.0f) r = sign;
        else r = sign * (std::fabs(v) - m_deadZone) / (1.0f - m_deadZone);
    }
    return (code & GAMEPAD_AXIS_INVERT) != 0 ? -r : r;
}
