// Fuzzes the reader of audio-group data files: the "AUDO" tag and length, the offset
// table and each block's length must lie inside the file, or the block or the file is
// refused. Every block handed on is read to its end, so an overrun shows.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_load.h"
#include "platform/os/console_output.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fInhibitDefaultOutput = true;
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the input's end is caught.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* bytes = file.empty() ? nullptr : file.data();
    std::vector<const uint8_t*> blocks;
    std::string error;
    uint32_t sum = 0;
    if (ReadAudioGroupFile(bytes, size, "fuzz.dat", blocks, error)) {
        for (const uint8_t* block : blocks) {
            if (block == nullptr) continue;
            uint32_t length;
            std::memcpy(&length, block, 4);
            for (uint32_t i = 0; i < length; ++i) sum += block[4 + i];
        }
    }
    ReadAudioDataTable(bytes, size, bytes, size, blocks, error);
    return int(sum & 0);
}
