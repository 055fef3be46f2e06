// Fills freed heap memory with a pattern, so that a field nobody writes reads as the
// pattern rather than as the zeros a fresh page (or the system allocator) happens to
// give: a save made after it shows such a field as changed bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

inline void FillFreedHeapWithPattern(unsigned char pattern = 0xA5)
{
    // Every bucket size and a few tracked sizes, several blocks each, written and
    // freed: the memory manager hands the latest freed blocks out first.
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t size = 8; size <= 4096; size += size < 256 ? 8 : 64)
        for (int i = 0; i < 16; ++i) blocks.emplace_back(new unsigned char[size], size);
    for (size_t size : {8192u, 16384u, 65536u}) blocks.emplace_back(new unsigned char[size], size);
    for (const auto& [block, size] : blocks) std::memset(block, pattern, size);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) delete[] it->first;
}
