// The runner's QOI forms ("fioq" and the bzip2-wrapped "2zoq"), and the magic dispatch
// with its header reads over the same bytes.
#include <cstddef>
#include <cstdint>

#include "gfx/image_readers.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_MaxImagePixels = 1 << 22;                   // keep claimed sizes within the fuzzer's memory limit
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    int w = 0, h = 0;
    ReadQOIFFileHeader(data, int(size), &w, &h);
    FreeQOIFFile(ReadQOIFFile(data, int(size), &w, &h));
    ImageSourceInfo info;
    ReadImageSourceInfo(data, int(size), &info);
    return 0;
}
