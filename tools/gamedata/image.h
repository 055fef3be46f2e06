// RGBA images and their PNG form, through libpng's simplified interface (which reports
// errors as results, so nothing unwinds through libpng's frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;                    // rows from the top, 4 bytes per pixel

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    uint8_t Alpha(int x, int y) const { return Pixel(x, y)[3]; }
    bool operator==(const Image&) const = default;
};

Image ReadPng(const std::string& path);           // throws Error naming the file
Image DecodePng(const std::vector<uint8_t>& bytes, const std::string& what);
std::vector<uint8_t> EncodePng(const Image& image);

// Copies a w x h block of source at (sx, sy) into target at (tx, ty).
void Blit(const Image& source, int sx, int sy, int w, int h, Image& target, int tx, int ty);

}  // namespace gamedata
