// A PNG's RGBA pixels as the runner's own reader decodes them, rows from the top,
// copied out of the reader's shared state, which is freed again. Empty when the bytes
// do not decode. (support/png_decode.h decodes through libpng instead, for checking
// what the runner wrote.)
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/image_readers.h"

template <class Bytes>
std::vector<uint8_t> PngPixels(const Bytes& file, int* w, int* h)
{
    unsigned char* pixels = ReadPNGFile(file.data(), int(file.size()), w, h, false);
    std::vector<uint8_t> out;
    if (pixels != nullptr) out.assign(pixels, pixels + size_t(*w) * size_t(*h) * 4);
    FreePNGFile();
    return out;
}
