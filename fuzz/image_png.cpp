// PNG reader: full decode with and without the global-scale halving, and the header read.
#include <cstddef>
#include <cstdint>

#include "gfx/image_readers.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_MaxImagePixels = 1 << 22;                   // keep claimed sizes within the fuzzer's memory limit
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    int w = 0, h = 0;
    ReadPNGFileHeader(data, int(size), &w, &h);
    g_TextureScale = size > 0 && (data[size - 1] & 1) ? 4 : 1;
    ReadPNGFile(data, int(size), &w, &h, true);
    FreePNGFile();
    g_TextureScale = 1;
    return 0;
}
