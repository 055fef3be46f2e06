// Game inputs: initialisation, text form and comparison.
#include "rollback/rollback_game_input.h"

#include <cstdio>
#include <cstring>

#include "rollback/rollback_platform.h"

namespace Rollback {

// Fills, clears, prints and compares one block of input bytes with its frame and generation tags.
// init sets both tags to NullFrame, so a caller tags the input afterwards, and it zeroes the whole
// array before copying size bytes. desc and equal then read no further than size.
void GameInput::init(const void* values, int new_size)
{
    ROLLBACK_ASSERT(new_size);
    ROLLBACK_ASSERT(new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
    generation = NullFrame;
    frame = NullFrame;
    size = new_size;
    memset(bits, 0, sizeof bits);
    if (values) memcpy(bits, values, size_t(new_size));
}

void GameInput::clear_bits() { memset(bits, 0, sizeof bits); }

size_t GameInput::desc(char* buf, size_t buf_size, bool show_frame) const
{
    ROLLBACK_ASSERT(buf && buf_size);
    size_t remaining = buf_size;
    auto put = [&](const char* text) {
        const size_t n = strlen(text);
        if (remaining <= 1) return;
        // Cuts the text to leave one byte for the terminator, which remaining still counts: 5
        // characters into a buffer of 10 leave 5.
        const size_t take = n < remaining - 1 ? n : remaining - 1;
        char* at = buf + (buf_size - remaining);
        memcpy(at, text, take);
        at[take] = 0;
        remaining -= take;
    };
    buf[0] = 0;
    char head[96];
    if (show_frame)
        snprintf(head, sizeof head, "(gen: %d, frame: %d, size: %d, bits:", generation, frame, size);
    else
        snprintf(head, sizeof head, "(size:%d, bits:", size);
    put(head);
    for (int i = 0; i < size * 8; ++i) {
        if (i % 8 == 0) put(" ");
        // Lowest bit first, so a byte of 5 prints as 10100000.
        put((bits[i / 8] >> (i % 8)) & 1 ? "1" : "0");
    }
    put(")");
    return remaining;
}

bool GameInput::equal(const GameInput& other, bool bits_only) const
{
    ROLLBACK_ASSERT(size && other.size);
    if (!bits_only && generation != other.generation)
        Log("generations don't match: %d, %d\n", generation, other.generation);
    if (!bits_only && frame != other.frame) Log("frames don't match: %d, %d\n", frame, other.frame);
    if (size != other.size) Log("sizes don't match: %d, %d\n", size, other.size);
    // Comparing the sizes first keeps memcmp to bytes in use on both sides; unequal sizes fail
    // even with bits_only.
    const bool same_bits = size == other.size && memcmp(bits, other.bits, size_t(size)) == 0;
    if (!same_bits && size == other.size) Log("bits don't match\n");
    return (bits_only || (generation == other.generation && frame == other.frame)) && same_bits;
}

}  // namespace Rollback
