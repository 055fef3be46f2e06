// One player's input for one frame (or, for spectators, every player's inputs of a
// frame side by side), tagged with its frame and generation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Rollback {

constexpr int GAMEINPUT_MAX_BYTES = 30;   // bytes of all players' inputs together
constexpr int GAMEINPUT_MAX_PLAYERS = 1;  // the product of the two is the bound

struct GameInput {
    static constexpr int NullFrame = -1;

    int generation = NullFrame;  // the frame at which this run of inputs began
    int frame = NullFrame;
    int size = 0;                // bytes in use, 1 to 30
    uint8_t bits[GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS] = {};  // past size: zero

    bool is_null() const { return frame == NullFrame; }
    void init(const void* values, int size);
    void clear_bits();
    // "(gen: g, frame: f, size: s, bits: 01010000 ...)"; answers the space left.
    size_t desc(char* buf, size_t buf_size, bool show_frame = true) const;
    // Logs what differs.
    bool equal(const GameInput& other, bool bits_only = false) const;
};

}  // namespace Rollback
