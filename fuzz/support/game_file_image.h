// A chunk image (the seed writers' form, fuzz/chunk_image.py) copied out of the input
// and, while it lives, standing as the loaded game file: readers that check their
// offsets against g_pWADBaseAddress / g_nWADSize see exactly the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/game_chunk.h"
#include "support/harness.h"

namespace fuzz {

class GameFileImage {
public:
    GameFileImage(const uint8_t* data, size_t size) : m_bytes(data, data + size), m_at(ChunkBodyAt(data, size))
    {
        g_pWADBaseAddress = m_bytes.data();
        g_nWADSize = uint32_t(size);
    }
    ~GameFileImage()
    {
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
    }
    GameFileImage(const GameFileImage&) = delete;
    GameFileImage& operator=(const GameFileImage&) = delete;

    uint8_t* Base() { return m_bytes.data(); }
    uint8_t* End() { return m_bytes.data() + m_bytes.size(); }
    uint8_t* Body() { return m_bytes.data() + m_at; }
    uint32_t BodySize() const { return uint32_t(m_bytes.size() - m_at); }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_at;
};

}  // namespace fuzz
