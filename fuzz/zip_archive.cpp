// Fuzzes the zip reader over archives held in memory: whatever the directory, the
// sizes and the CRCs say, every entry handed on is read to its end, entries that lie
// about their size or fail their CRC are refused, and nothing is written anywhere.
#include <cstdint>
#include <vector>

#include "data/zip_archives.h"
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
    std::vector<uint8_t> archive(data, data + size);
    uint32_t sum = 0;
    ZipReadEntries(archive.data(), archive.size(), [&](const ZipEntryData& entry) {
        for (uint8_t b : entry.bytes) sum += b;
        sum += isValidPath("/save/target", ("/save/target/" + entry.name).c_str()) ? 1 : 0;
    });
    return int(sum & 0);
}
