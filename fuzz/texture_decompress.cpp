// PVRTC1 and ETC1 decoders, and legacy PVR files. The first byte picks the reader: bit 2
// set, the rest of the input is a legacy PVR file; otherwise bit 0 picks ETC1 or PVRTC1 and the second byte the image's size (two 3-bit
// powers of two, or for ETC1 sides of 1 to 8 blocks), and the rest is the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/image_readers.h"
#include "gfx/texture_decompress.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_MaxImagePixels = 1 << 22;                   // keep claimed sizes within the fuzzer's memory limit
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const uint8_t pick = data[0], shape = data[1];
    if (pick & 4) {
        int w = 0, h = 0;
        std::vector<uint8_t> out;
        PVRDecodeLegacyFile(data + 1, uint32_t(size - 1), &w, &h, out);
        return 0;
    }
    const uint8_t* body = data + 2;
    const uint32_t length = uint32_t(size - 2);
    int width, height;
    if (pick & 1) {
        width = 1 + (shape & 31);
        height = 1 + (shape >> 5) * 4;
    } else {
        width = 1 << (shape & 7);
        height = 1 << ((shape >> 3) & 7);
    }
    std::vector<uint8_t> out(size_t(width) * height * 4);
    if (pick & 1)
        PVRTDecompressETC(body, length, width, height, out.data());
    else
        PVRTDecompressPVRTC(body, length, (pick >> 1) & 1, width, height, out.data());
    return 0;
}
