// DDS reader: header and data copy.
#include <cstddef>
#include <cstdint>

#include "gfx/image_readers.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 16 MiB are skipped, which also keeps the int(size) casts below in range.
    if (size > (1u << 24))
        return 0;
    int w = 0, h = 0, mips = 0, format = 6, bw = 0, bh = 0;
    ReadDDSFileHeader(data, int(size), &w, &h, &mips, &format, &bw, &bh);
    // The pixels are released at once, so repeated inputs don't accumulate them.
    FreeDDSFile(ReadDDSFile(data, int(size), &w, &h));
    return 0;
}
