// PNG files as libpng itself decodes them, for tests that check what was written.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct Png {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;                    // rows top to bottom, bytes R, G, B, A
};

inline Png DecodePng(const std::string& bytes)
{
    Png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}
