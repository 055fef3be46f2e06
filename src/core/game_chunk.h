// A chunk of the loaded game data that its owner keeps as it stands: the loader of a
// subsystem that is not built yet records where its chunk lies, so that the later
// loader can read it from there. The game data image outlives every record.
#pragma once

#include <cstdint>

struct GameDataChunk {
    const uint8_t* data = nullptr;                // into the game data image; null: not met
    uint32_t length = 0;                          // bytes

    bool Record(const uint8_t* chunk, uint32_t size)
    {
        data = chunk;
        length = size;
        return true;
    }
    void Forget() { data = nullptr, length = 0; }
};
