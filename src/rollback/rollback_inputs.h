// Rollback input definitions and input buffers: what a player's small bit-packed input
// block of a frame means. A script maps labels to key, mouse and gamepad codes; the
// local devices are polled into a block every frame; the blocks of every player are
// kept for the current and the previous frame and turned back into a struct of named
// values (with "_pressed" and "_released" members) for the scripts. The combined
// block of all players is part of the saved game state.
//
// Relies on the platform's keyboard, mouse and gamepad state and the drawing layer's
// window-to-room conversion.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CInstance;
class QFObjectBase;

namespace Rollback {

// An owned byte block; bit b is bit b mod 8 (from the least significant) of byte b / 8.
class InputBuffer {
public:
    InputBuffer() = default;
    ~InputBuffer() { delete[] m_data; }
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;
    InputBuffer(InputBuffer&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = nullptr;
        other.m_size = 0;
    }

    // Reallocates and zero-fills when n differs from the size.
    void SetSize(int n);
    void Clear();
    unsigned char* GetBuffer() { return m_data; }
    const unsigned char* GetBuffer() const { return m_data; }
    int GetSize() const { return m_size; }
    void SetBit(unsigned bit, bool on);
    bool GetBit(unsigned bit) const;

private:
    unsigned char* m_data = nullptr;              // new[]
    int m_size = 0;
};

using InputEntry = std::pair<std::string, int>;   // label, input code

// Module state (one set per process).
extern std::vector<InputEntry> definition;        // sorted by code
extern std::unordered_map<int, std::vector<InputEntry>> input_mocks;   // player -> entries in given order
extern int input_size;                            // bytes per player block
extern int num_players;
extern InputBuffer local_input;
extern std::vector<InputBuffer> player_input;     // this frame's block per player
extern std::vector<InputBuffer> player_input_last;   // the previous frame's
extern InputBuffer combined_input;                // every player's block of this frame, back to back
extern InputBuffer combined_scratch_buffer;       // the session writes the next frame's blocks here

// Field widths in bits of the analogue button, the axis and the window mouse fields.
constexpr int kAnalogueButtonBits = 8;
constexpr int kAxisBits = 9;
constexpr int kWindowMouseBits = 14;

// Builds the definition from a struct's (or an instance's) variables.
void SetInputDefinition(QFObjectBase* object);
void SetMockInputDefinition(int player, QFObjectBase* object);
void MakeDefaultInputDefinition();
// Orders definition entries by input code; SortInputDefinitions sorts stably with it.
bool compareInput(const InputEntry& a, const InputEntry& b);
void SortInputDefinitions();
int GetInputBits(int code);
void InitInputBuffers(int players);
void ResetInputBuffers();
void CommitInputBuffer();
int GetInputSize();
InputBuffer& GetInputBuffer();                    // the scratch buffer
InputBuffer& GetInputState();                     // combined_input
InputBuffer& PollInput();
void WriteLocalBits(int value, int count, int position);
int ReadBits(const InputBuffer& buffer, int code, int& position);
// A new bare object with the player's input; with_mocks applies the player's mock list.
QFObjectBase* CreateInputStruct(int player, bool with_mocks);
// Forgets the definition and sizes (a test's or a new game's start).
void ClearInputDefinition();

}  // namespace Rollback
