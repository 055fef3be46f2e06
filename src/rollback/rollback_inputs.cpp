// Rollback input definitions, the per-player input blocks and the input structs
// (rollback_inputs.h).
#include "rollback/rollback_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/window_views.h"
#include "platform/input/gamepad.h"
#include "platform/input/io_state.h"
#include "script/code_error.h"

namespace Rollback {

// Turns a script object of labels and codes into a bit layout, packs the local devices into it and
// unpacks a player's block into a script struct. SetInputDefinition or MakeDefaultInputDefinition
// settles definition and input_size first, and InitInputBuffers then sizes the buffers from them.
// PollInput fills local_input, while combined_scratch_buffer holds the players' next blocks side
// by side. CommitInputBuffer splits those into player_input and keeps the frame before in
// player_input_last, and CreateInputStruct compares the two. Writing and reading must walk
// definition in the same order.
std::vector<InputEntry> definition;
std::unordered_map<int, std::vector<InputEntry>> input_mocks;
int input_size = 0;
int num_players = 0;
InputBuffer local_input;
std::vector<InputBuffer> player_input;
std::vector<InputBuffer> player_input_last;
// Holds the last committed frame, with player i's block at i * input_size; the scratch buffer has
// the same layout for the frame being gathered.
InputBuffer combined_input;
InputBuffer combined_scratch_buffer;

namespace {

enum : int {
    kFirstGamepadCode = 32769,
    kAnalogueFirst = 32775,
    kAnalogueLast = 32776,
    kAxisFirst = 32785,
    kAxisLast = 32788,
    kRoomMouseX = 40960,
    kRoomMouseY = 40961,
    kWindowMouseX = 40962,
    kWindowMouseY = 40963,
    kWheelUp = 40964,
    kWheelDown = 40965,
};

bool IsMouseButton(int code) { return code >= 1 && code <= 5; }
// The range takes in the analogue buttons and the axes, so callers test for those before they
// treat a code as a plain button.
bool IsGamepad(int code) { return code >= kFirstGamepadCode && code <= kAxisLast; }
bool IsAxis(int code) { return code >= kAxisFirst && code <= kAxisLast; }
bool IsAnalogue(int code) { return code >= kAnalogueFirst && code <= kAnalogueLast; }

// The variables of an object in ascending slot order, as (name, value) pairs.
std::vector<std::pair<const char*, RValue*>> Variables(QFObjectBase* object)
{
    std::vector<std::pair<int, RValue*>> slots;
    if (object != nullptr && object->m_qfvarsMap != nullptr)
        object->m_qfvarsMap->ForEach([&](int slot, RValue* v) {
            if (v != nullptr && v->Kind() != VALUE_UNSET) slots.emplace_back(slot, v);
        });
    // Slot order makes the result independent of the order in which the map is walked. The
    // pointers lead to the object's own values, so the object must stay unchanged while they are
    // used.
    std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<const char*, RValue*>> out;
    for (const auto& [slot, v] : slots) out.emplace_back(Code_Variable_Find_Name(0, slot), v);
    return out;
}

bool IsReal(const RValue& v) { return v.Kind() == VALUE_REAL; }

// Whether a value that is no real still reads as a number without an error: a bool,
// an integer, a reference or a string of a number.
bool ReadsAsNumber(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return true;
    case VALUE_STRING: {
        if (v.pRefString == nullptr || v.pRefString->m_thing == nullptr) return true;
        double d = 0;
        return tryParseDouble(v.pRefString->m_thing, &d);
    }
    default: return false;
    }
}

TWGamePad* Pad0() { return TWGamePad::msGamePadCount > 0 ? TWGamePad::Slot(0) : nullptr; }

// The member rule: a member is written while it was not yet written in this call or
// what it holds so far is 0, so among entries sharing a label the first non-zero wins.
void SetIfZeroOrUnset(QFObjectBase* object, std::unordered_map<std::string, double>& seen, const std::string& label,
                      double value)
{
    auto it = seen.find(label);
    if (it != seen.end() && it->second != 0.0) return;
    seen[label] = value;
    object->Add(label.c_str(), value, 0);
}

// Replaces what the label holds, without the zero check of SetIfZeroOrUnset, so a mock wins over
// the packed input.
void SetBools(QFObjectBase* object, const std::string& label, bool down, bool pressed, bool released)
{
    object->Add(label.c_str(), down, 0);
    object->Add((label + "_pressed").c_str(), pressed, 0);
    object->Add((label + "_released").c_str(), released, 0);
}

}  // namespace

// ---------------------------------------------------------------- InputBuffer

void InputBuffer::SetSize(int n)
{
    if (n < 0) n = 0;
    // An unchanged size keeps the contents; any other size throws them away and starts zeroed.
    if (n == m_size) return;
    delete[] m_data;
    m_data = n > 0 ? new unsigned char[size_t(n)]() : nullptr;
    m_size = n;
}

void InputBuffer::Clear()
{
    if (m_data != nullptr) std::memset(m_data, 0, size_t(m_size));
}

void InputBuffer::SetBit(unsigned bit, bool on)
{
    // Positions past the end are dropped, and a negative one cast to unsigned is far past it. Bit
    // 10 is mask 4 of byte 1.
    if (bit / 8 >= unsigned(m_size)) return;
    const unsigned char mask = static_cast<unsigned char>(1u << (bit % 8));
    if (on) m_data[bit / 8] |= mask;
    else m_data[bit / 8] &= static_cast<unsigned char>(~mask);
}

bool InputBuffer::GetBit(unsigned bit) const
{
    if (bit / 8 >= unsigned(m_size)) return false;
    return (m_data[bit / 8] >> (bit % 8)) & 1u;
}

// ---------------------------------------------------------------- definitions

int GetInputBits(int code)
{
    // These widths size the block, and both PollInput and ReadBits step by them, so changing one
    // moves the fields that come after it.
    if (code == kRoomMouseX || code == kRoomMouseY) return 32;
    if (code == kWindowMouseX || code == kWindowMouseY) return kWindowMouseBits;
    if (IsAnalogue(code)) return kAnalogueButtonBits;
    if (IsAxis(code)) return kAxisBits;
    return 1;
}

bool compareInput(const InputEntry& a, const InputEntry& b) { return a.second < b.second; }

// Sorting by code makes the bit layout independent of the labels and of their order in the object,
// so two definitions with the same codes pack alike.
void SortInputDefinitions() { std::stable_sort(definition.begin(), definition.end(), compareInput); }

void SetInputDefinition(QFObjectBase* object)
{
    const auto vars = Variables(object);
    if (vars.empty()) {
        QFError("Empty input definition.");
        return;
    }
    // Problems are reported once the definition is whole: the report may raise a script
    // exception, which must not leave a definition half made.
    std::string problem;
    definition.clear();
    std::unordered_set<int> codes;
    int bits = 0;
    auto report = [&](const std::string& text) {
        if (problem.empty()) problem = text;
    };
    auto push = [&](const char* label, int code) {
        // A repeated code is reported but still added, which keeps bits in step with the entries.
        if (!codes.insert(code).second)
            report("Input definition contains constant " + std::to_string(code) + " twice which is not allowed.");
        bits += GetInputBits(code);
        dbg_csol->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code, bits);
        definition.emplace_back(label, code);
    };
    for (const auto& [label, v] : vars) {
        if (IsReal(*v)) {
            push(label, int(v->val));
        } else if (v->Kind() == VALUE_ARRAY && v->pArray != nullptr) {
            // An array binds several codes to one label, so up with [87, 38] gives two entries.
            for (int32_t i = 0; i < v->pArray->length; ++i) {
                const RValue& e = v->pArray->m_Array[i];
                if (!IsReal(e)) {
                    report(std::string("Input definition with label ") + label + " is not a real value or array of reals.");
                    continue;
                }
                push(label, int(e.val));
            }
        } else {
            report(std::string("Input definition with label ") + label + " is not a real value or array of reals.");
        }
    }
    SortInputDefinitions();
    // Rounds up to whole bytes: 12 keys of one bit give 19 / 8 = 2. The player buffers keep their
    // old size until InitInputBuffers runs.
    input_size = (bits + 7) / 8;
    if (!problem.empty()) QFErrorC(problem.c_str());
}

void SetMockInputDefinition(int player, QFObjectBase* object)
{
    const auto vars = Variables(object);
    if (vars.empty()) {
        QFError("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<InputEntry> mocks;
    bool nonReal = false;
    for (const auto& [label, v] : vars) {
        // A value that is no real is reported below and still converted; one that reads
        // as no number would raise before the list is in place, so it is left out.
        if (!IsReal(*v)) {
            nonReal = true;
            if (!ReadsAsNumber(*v)) continue;
        }
        const int code = int(v->asReal());
        dbg_csol->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, code,
                         player);
        mocks.emplace_back(label, code);
    }
    input_mocks[player] = std::move(mocks);
    // Reported once the list is in place, as for the definition: the report may raise.
    if (nonReal) QFError("Mock definition contains non-real value.");
}

void MakeDefaultInputDefinition()
{
    if (!definition.empty()) return;
    definition = {{"w", 87},      {"a", 65},     {"s", 83},  {"d", 68},    {"z", 90},    {"x", 88},
                  {"c", 67},      {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39}};
    SortInputDefinitions();
    // Each default key takes one bit, so the entry count is the bit count: 12 give 2 bytes.
    input_size = (int(definition.size()) + 7) / 8;
}

void ClearInputDefinition()
{
    ResetInputBuffers();
    definition.clear();
    input_size = 0;
    local_input.SetSize(0);
    combined_input.SetSize(0);
    combined_scratch_buffer.SetSize(0);
}

// ---------------------------------------------------------------- buffers

void InitInputBuffers(int players)
{
    if (players < 0) players = 0;
    num_players = players;
    // input_size must be settled by now. Buffers that already have the right size keep their
    // bytes, since SetSize returns early.
    local_input.SetSize(input_size);
    player_input.resize(size_t(players));
    player_input_last.resize(size_t(players));
    for (InputBuffer& b : player_input) b.SetSize(input_size);
    for (InputBuffer& b : player_input_last) b.SetSize(input_size);
    combined_input.SetSize(players * input_size);
    combined_scratch_buffer.SetSize(players * input_size);
}

void ResetInputBuffers()
{
    // Mocks go too, so they have to be set again after a reset.
    input_mocks.clear();
    player_input.clear();
    player_input_last.clear();
    num_players = 0;
}

void CommitInputBuffer()
{
    const size_t block = size_t(input_size);
    for (int i = 0; i < num_players && size_t(i) < player_input.size(); ++i) {
        const size_t at = size_t(i) * block;
        if (at + block > size_t(combined_input.GetSize()) || at + block > size_t(combined_scratch_buffer.GetSize()))
            break;
        if (block == 0) break;
        // The order matters: combined_input still holds the previous frame until the copy after
        // the loop. Replacing it first would make both blocks equal, and no _pressed or _released
        // would be set. With 3-byte blocks, player 1 is at bytes 3 to 5.
        std::memcpy(player_input_last[size_t(i)].GetBuffer(), combined_input.GetBuffer() + at, block);
        std::memcpy(player_input[size_t(i)].GetBuffer(), combined_scratch_buffer.GetBuffer() + at, block);
    }
    // The scratch buffer is not cleared, so a block that is not rewritten counts as the same input
    // again at the next commit.
    if (combined_input.GetSize() == combined_scratch_buffer.GetSize() && combined_input.GetSize() > 0)
        std::memcpy(combined_input.GetBuffer(), combined_scratch_buffer.GetBuffer(), size_t(combined_input.GetSize()));
}

int GetInputSize() { return input_size; }
// Returns the blocks being gathered for the next commit, whereas GetInputState returns the ones
// committed last.
InputBuffer& GetInputBuffer() { return combined_scratch_buffer; }
InputBuffer& GetInputState() { return combined_input; }

void WriteLocalBits(int value, int count, int position)
{
    // Highest bit first: 5 in 4 bits at position 8 sets bits 9 and 11. Bits of the value above
    // count are lost.
    for (int k = 0; k < count; ++k)
        local_input.SetBit(unsigned(position + k), ((uint32_t(value) >> (count - 1 - k)) & 1u) != 0);
}

// Reads the field highest bit first, as WriteLocalBits wrote it, and moves position past it, so
// calls in definition order walk the block. A 32-bit field regains its sign in the cast; narrower
// ones come back non-negative.
int ReadBits(const InputBuffer& buffer, int code, int& position)
{
    const int width = GetInputBits(code);
    uint32_t v = 0;
    for (int k = 0; k < width; ++k) v = (v << 1) | (buffer.GetBit(unsigned(position + k)) ? 1u : 0u);
    position += width;
    return int(v);
}

InputBuffer& PollInput()
{
    local_input.SetSize(input_size);
    // Also zeroes the spare bits at the end of the last byte, so equal input gives equal bytes.
    local_input.Clear();
    int position = 0;
    TWGamePad* pad = Pad0();
    for (const auto& [label, code] : definition) {
        const int w = GetInputBits(code);
        int value = 0;
        if (code == kRoomMouseX || code == kRoomMouseY) {
            int x = 0, y = 0;
            if (code == kRoomMouseX) GR_Window_Views_Convert(g_MousePosX[0], 0, &x, &y, true);
            else GR_Window_Views_Convert(0, g_MousePosY[0], &x, &y, true);
            value = code == kRoomMouseX ? x : y;
        } else if (code == kWindowMouseX) {
            value = g_MousePosX[0];
        } else if (code == kWindowMouseY) {
            value = g_MousePosY[0];
        } else if (code == kWheelUp) {
            value = IO_Wheel_Up(0) ? 1 : 0;
        } else if (code == kWheelDown) {
            value = IO_Wheel_Down(0) ? 1 : 0;
        } else if (IsGamepad(code)) {
            if (pad != nullptr) {
                // Axis values from -1 to 1 become 0 to 500, and button values from 0 to 1 become 0
                // to 250. An axis at 0.5 is stored as 375, and CreateInputStruct gets 375 / 500 *
                // 2 - 1 = 0.5 back.
                if (IsAxis(code))
                    value = int(std::trunc((pad->AxisValue(TranslateGamepadAxisM(0, code)) + 1.0f) * 500.0f * 0.5f));
                else if (IsAnalogue(code))
                    value = int(std::trunc(pad->ButtonValue(TranslateGamepadButtonM(0, code)) * 250.0f));
                else
                    value = pad->ButtonDown(TranslateGamepadButtonM(0, code)) ? 1 : 0;
            }
        } else if (IsMouseButton(code)) {
            value = IO_Button_Down(code, 0) ? 1 : 0;
        } else {
            value = IO_Key_Down(code) ? 1 : 0;
        }
        WriteLocalBits(value, w, position);
        position += w;
    }
    // The reference is to the shared buffer, which the next poll overwrites.
    return local_input;
}

// ---------------------------------------------------------------- input structs

QFObjectBase* CreateInputStruct(int player, bool with_mocks)
{
    QFObjectBase* object = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    if (player < 0 || player >= num_players || size_t(player) >= player_input.size()) {
        QFError("Input player_id %d is out of range.", player);
        // The caller still gets a struct here, but one without members.
        return object;
    }
    const InputBuffer& now = player_input[size_t(player)];
    const InputBuffer& before = player_input_last[size_t(player)];
    std::unordered_map<std::string, double> seen;
    int position = 0;
    for (const auto& [label, code] : definition) {
        // ReadBits moves position, so the start is kept to read the same bits of the previous
        // frame.
        int at = position;
        const int n = ReadBits(now, code, position);
        if (code == kRoomMouseX || code == kRoomMouseY) {
            SetIfZeroOrUnset(object, seen, label, double(float(int32_t(uint32_t(n)))));
        } else if (code == kWindowMouseX || code == kWindowMouseY) {
            SetIfZeroOrUnset(object, seen, label, double(n));
        } else if (IsAnalogue(code)) {
            SetIfZeroOrUnset(object, seen, label, double(n) / 250.0);
        } else if (IsAxis(code)) {
            SetIfZeroOrUnset(object, seen, label, double(float(n) / 500.0f * 2.0f - 1.0f));
        } else {
            // Comparing the two frames gives the edges. With the label up on two keys, one held
            // and the other just released, the struct gets up = 1 and up_released = 1, since each
            // member takes its first non-zero value.
            const bool set = n != 0;
            const bool was = ReadBits(before, code, at) != 0;
            SetIfZeroOrUnset(object, seen, label, set ? 1.0 : 0.0);
            SetIfZeroOrUnset(object, seen, label + "_pressed", set && !was ? 1.0 : 0.0);
            SetIfZeroOrUnset(object, seen, label + "_released", !set && was ? 1.0 : 0.0);
        }
    }
    if (!with_mocks) return object;
    auto mocks = input_mocks.find(player);
    if (mocks == input_mocks.end()) return object;
    TWGamePad* pad = Pad0();
    // Mocks read the local devices at the time of the call instead of the player's block, and they
    // are written last so that they replace packed values of the same label.
    for (const auto& [label, code] : mocks->second) {
        if (code == kRoomMouseX || code == kRoomMouseY) {
            int x = 0, y = 0;
            GR_Window_Views_Convert(g_MousePosX[0], g_MousePosY[0], &x, &y, true);
            object->Add(label.c_str(), double(code == kRoomMouseX ? x : y), 0);
        } else if (code == kWindowMouseX || code == kWindowMouseY) {
            object->Add(label.c_str(), double(code == kWindowMouseX ? g_MousePosX[0] : g_MousePosY[0]), 0);
        } else if (IsGamepad(code)) {
            // With no pad the packed value stays.
            if (pad == nullptr) continue;
            if (IsAxis(code)) {
                object->Add(label.c_str(), double(pad->AxisValue(TranslateGamepadAxisM(0, code))), 0);
            } else if (IsAnalogue(code)) {
                object->Add(label.c_str(), double(pad->ButtonValue(TranslateGamepadButtonM(0, code))), 0);
            } else {
                const int b = TranslateGamepadButtonM(0, code);
                SetBools(object, label, pad->ButtonDown(b), pad->ButtonPressed(b), pad->ButtonReleased(b));
            }
        } else if (IsMouseButton(code)) {
            SetBools(object, label, IO_Button_Down(code, 0), IO_Button_Pressed(code, 0), IO_Button_Released(code, 0));
        } else {
            SetBools(object, label, IO_Key_Down(code), IO_Key_Pressed(code), IO_Key_Released(code));
        }
    }
    return object;
}

}  // namespace Rollback
