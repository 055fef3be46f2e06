// The readers a replay program serves (support/replay_main.cpp): each harness's entry
// points by the reader's name. The table is made by the build (fuzz/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

struct ReplayReader {
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv);   // null when the harness has none
};

extern const ReplayReader kReplayReaders[];
extern const size_t kReplayReaderCount;

}  // namespace fuzz
