// PNG reading and writing with libpng's simplified interface, and block copies.
#include "gamedata/image.h"

#include <png.h>

#include <cstring>

#include "gamedata/error.h"

namespace gamedata {

namespace {

// Second half of both readers: takes a png whose begin-read succeeded and returns its pixels.
// Setting the format makes libpng convert the source, be it grey or palette, to 8-bit RGBA.
Image Finish(png_image& png, const std::string& what)
{
    png.format = PNG_FORMAT_RGBA;
    // Checked before the buffer is allocated, which caps it at 16384 x 16384 x 4 bytes, 1 GiB.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        throw Error(what + ": image size " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                    " is outside 1..16384");
    }
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    // A row stride of 0 means tightly packed rows, which is the layout of Image::rgba.
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        const std::string message = png.message;
        png_image_free(&png);
        throw Error(what + ": " + message);
    }
    return image;
}

}  // namespace

Image ReadPng(const std::string& path)
{
    png_image png;
    // libpng expects a zeroed structure with its version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        const std::string message = png.message;
        png_image_free(&png);
        throw Error("cannot read PNG \"" + path + "\": " + message);
    }
    return Finish(png, "PNG \"" + path + "\"");
}

Image DecodePng(const std::vector<uint8_t>& bytes, const std::string& what)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        const std::string message = png.message;
        png_image_free(&png);
        throw Error(what + ": " + message);
    }
    return Finish(png, what);
}

std::vector<uint8_t> EncodePng(const Image& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A null buffer makes libpng just work out the encoded size, which the second call then needs
    // as its capacity.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr) == 0) {
        throw Error(std::string("cannot encode a PNG: ") + png.message);
    }
    std::vector<uint8_t> bytes(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr) == 0) {
        throw Error(std::string("cannot encode a PNG: ") + png.message);
    }
    bytes.resize(size);
    return bytes;
}

// Copies row by row, w * 4 bytes at a time, without clipping: both blocks must lie inside their
// images, and the two must not overlap in memory.
void Blit(const Image& source, int sx, int sy, int w, int h, Image& target, int tx, int ty)
{
    for (int y = 0; y < h; y++) {
        std::memcpy(target.Pixel(tx, ty + y), source.Pixel(sx, sy + y), static_cast<size_t>(w) * 4);
    }
}

}  // namespace gamedata
