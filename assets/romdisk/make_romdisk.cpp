// make_romdisk: draws the 17 images of the built-in resource disk and writes the disk
// image, plus a header for rom_disk_data.S naming that file with its size and CRC-32.
// Relies on zlib (the cursor's PNG and the CRC). The file list is described in
// src/core/rom_disk.h; the pictures are drawn here, deterministically.
//
// Usage: make_romdisk <disk image out> <header out>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debug_font_glyphs.h"

namespace {

// ---------------------------------------------------------------- types

using Bytes = std::vector<unsigned char>;
using Field = std::function<float(float u, float v)>;  // value in 0..1 at (u, v) from the centre

constexpr int kShapeSide = 64;                    // particle shapes and cursor: 64 x 64
constexpr float kCentre = 32.0f;
constexpr int kSubSamples = 8;                    // per pixel and axis
constexpr float kPi = 3.14159265358979f;

struct Canvas {
    int width, height;
    std::vector<float> alpha;                     // 0..1, row by row
    std::vector<float> grey;                      // colour 0..1 under the alpha (white unless drawn)

    Canvas(int w, int h) : width(w), height(h), alpha(size_t(w) * h, 0.0f), grey(size_t(w) * h, 1.0f) {}
};

struct Centroid {
    float u, v;                                   // alpha-weighted mean from the centre, pixels
};

// ---------------------------------------------------------------- drawing helpers

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

float SmoothStep(float edge0, float edge1, float x)
{
    float t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Soft shapes must reach zero before the image's edge or the square shows when drawn large.
float EdgeFade(float u, float v) { return SmoothStep(31.5f, 28.0f, std::hypot(u, v)); }

// Averages the field over a grid of sub-samples in every pixel of a 64 x 64 canvas.
Canvas Render(const Field& field)
{
    Canvas canvas(kShapeSide, kShapeSide);
    for (int y = 0; y < kShapeSide; y++)
        for (int x = 0; x < kShapeSide; x++) {
            float sum = 0.0f;
            for (int sy = 0; sy < kSubSamples; sy++)
                for (int sx = 0; sx < kSubSamples; sx++) {
                    float u = float(x) + (float(sx) + 0.5f) / kSubSamples - kCentre;
                    float v = float(y) + (float(sy) + 0.5f) / kSubSamples - kCentre;
                    sum += Clamp01(field(u, v));
                }
            canvas.alpha[size_t(y) * kShapeSide + x] = sum / (kSubSamples * kSubSamples);
        }
    return canvas;
}

Centroid AlphaCentroid(const Canvas& canvas)
{
    double mass = 0, su = 0, sv = 0;
    for (int y = 0; y < canvas.height; y++)
        for (int x = 0; x < canvas.width; x++) {
            double a = canvas.alpha[size_t(y) * canvas.width + x];
            mass += a;
            su += a * (x + 0.5 - kCentre);
            sv += a * (y + 0.5 - kCentre);
        }
    return mass > 0 ? Centroid{float(su / mass), float(sv / mass)} : Centroid{0, 0};
}

// Noisy blobs are not symmetric: slide the field until its alpha mass sits on the centre.
Canvas RenderCentred(const Field& field)
{
    float du = 0.0f, dv = 0.0f;
    for (int pass = 0; pass < 3; pass++) {
        Centroid c = AlphaCentroid(Render([&](float u, float v) { return field(u + du, v + dv) * EdgeFade(u, v); }));
        du += c.u;
        dv += c.v;
    }
    return Render([&](float u, float v) { return field(u + du, v + dv) * EdgeFade(u, v); });
}

float SegmentDistance(float u, float v, float u0, float v0, float u1, float v1)
{
    float du = u1 - u0, dv = v1 - v0;
    float t = Clamp01(((u - u0) * du + (v - v0) * dv) / (du * du + dv * dv));
    return std::hypot(u - (u0 + t * du), v - (v0 + t * dv));
}

struct Point {
    float u, v;
};

bool InsidePolygon(const std::vector<Point>& polygon, float u, float v)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.v > v) != (b.v > v) && u < a.u + (v - a.v) * (b.u - a.u) / (b.v - a.v))
            inside = !inside;
    }
    return inside;
}

float PolygonEdgeDistance(const std::vector<Point>& polygon, float u, float v)
{
    float best = 1e9f;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        best = std::min(best, SegmentDistance(u, v, polygon[j].u, polygon[j].v, polygon[i].u, polygon[i].v));
    return best;
}

// Gradient noise on the integer lattice (a hashed direction at every corner, blended
// smoothly), in 0..1; fixed per seed. Value noise would show the lattice's squares.
float CornerGradient(int x, int y, float dx, float dy, uint32_t seed)
{
    uint32_t h = seed ^ (uint32_t(x) * 0x8DA6B343u) ^ (uint32_t(y) * 0xD8163841u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    float angle = float(h & 0xFFFF) / 65536.0f * 2.0f * kPi;
    return std::cos(angle) * dx + std::sin(angle) * dy;
}

float Noise(float x, float y, uint32_t seed)
{
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float dx = x - fx, dy = y - fy;
    auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
    float tx = fade(dx), ty = fade(dy);
    float n00 = CornerGradient(ix, iy, dx, dy, seed), n10 = CornerGradient(ix + 1, iy, dx - 1, dy, seed);
    float n01 = CornerGradient(ix, iy + 1, dx, dy - 1, seed), n11 = CornerGradient(ix + 1, iy + 1, dx - 1, dy - 1, seed);
    float top = n00 + tx * (n10 - n00), bottom = n01 + tx * (n11 - n01);
    return Clamp01(0.5f + 0.75f * (top + ty * (bottom - top)));
}

// Octaves of noise at doubling frequency and halving weight, in 0..1. Each octave
// is turned a little so the lattice's rows and columns do not line up into squares.
float Fbm(float x, float y, int octaves, uint32_t seed)
{
    const float c = 0.8f, s = 0.6f;               // a turn of about 37 degrees
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int i = 0; i < octaves; i++) {
        sum += weight * Noise(x, y, seed + uint32_t(i) * 7919u);
        total += weight;
        float turned = 2.0f * (c * x - s * y);
        y = 2.0f * (s * x + c * y);
        x = turned;
        weight *= 0.5f;
    }
    return sum / total;
}

// ---------------------------------------------------------------- particle shapes

std::vector<Point> StarPolygon(int points, float outer, float inner)
{
    std::vector<Point> polygon;
    for (int i = 0; i < points * 2; i++) {
        float angle = -kPi / 2 + float(i) * kPi / float(points);
        float radius = i % 2 == 0 ? outer : inner;
        polygon.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return polygon;
}

// One of six arms along angle with two pairs of side branches.
float SnowArmDistance(float u, float v, float angle)
{
    float cu = std::cos(angle), cv = std::sin(angle);
    float best = SegmentDistance(u, v, 0, 0, 27 * cu, 27 * cv);
    const float branches[][2] = {{11.0f, 9.0f}, {19.0f, 6.5f}};  // distance along the arm, length
    for (const auto& b : branches)
        for (float side : {-1.0f, 1.0f}) {
            float a = angle + side * kPi / 3;
            float bu = b[0] * cu, bv = b[0] * cv;
            best = std::min(best, SegmentDistance(u, v, bu, bv, bu + b[1] * std::cos(a), bv + b[1] * std::sin(a)));
        }
    return best;
}

// A thin ray along angle, narrowing to nothing at length.
float Ray(float u, float v, float angle, float length, float width)
{
    float along = u * std::cos(angle) + v * std::sin(angle);
    float across = std::fabs(-u * std::sin(angle) + v * std::cos(angle));
    float taper = 1.0f - std::fabs(along) / length;
    if (taper <= 0.0f)
        return 0.0f;
    return Clamp01(width * taper + 0.5f - across);
}

Canvas DrawShape(int shape)
{
    switch (shape) {
    case 0:  // pixel: a small hard square
        return Render([](float u, float v) { return std::fabs(u) < 4 && std::fabs(v) < 4 ? 1.0f : 0.0f; });
    case 1:  // disk
        return Render([](float u, float v) { return std::hypot(u, v) < 30 ? 1.0f : 0.0f; });
    case 2:  // square
        return Render([](float u, float v) { return std::fabs(u) < 28 && std::fabs(v) < 28 ? 1.0f : 0.0f; });
    case 3:  // line: a horizontal bar with rounded ends
        return Render([](float u, float v) { return SegmentDistance(u, v, -28, 0, 28, 0) < 2.5f ? 1.0f : 0.0f; });
    case 4: {  // star: five points, one up
        std::vector<Point> star = StarPolygon(5, 31.0f, 12.5f);
        return Render([star](float u, float v) { return InsidePolygon(star, u, v) ? 1.0f : 0.0f; });
    }
    case 5:  // circle: an outline
        return Render([](float u, float v) { return std::fabs(std::hypot(u, v) - 28.5f) < 1.75f ? 1.0f : 0.0f; });
    case 6:  // ring: soft and thick
        return Render([](float u, float v) {
            float d = (std::hypot(u, v) - 21.0f) / 5.5f;
            return std::exp(-d * d) * EdgeFade(u, v);
        });
    case 7:  // sphere: bright in the middle, as a lit ball seen face on
        return Render([](float u, float v) {
            float r = std::hypot(u, v) / 30.0f;
            return r < 1 ? std::sqrt(1 - r * r) * (1 - 0.35f * r) : 0.0f;
        });
    case 8:  // flare: a glow with long horizontal and vertical streaks
        return Render([](float u, float v) {
            float r = std::hypot(u, v);
            float glow = std::exp(-(r / 5.0f) * (r / 5.0f)) + 0.45f * std::exp(-r / 9.0f);
            float streaks = 0.8f * (std::exp(-v * v / 1.5f) * std::exp(-std::fabs(u) / 11.0f) +
                                    std::exp(-u * u / 1.5f) * std::exp(-std::fabs(v) / 11.0f));
            return (glow + streaks) * EdgeFade(u, v);
        });
    case 9:  // spark: sharp tapered rays, long on the axes and short on the diagonals
        return Render([](float u, float v) {
            float r = std::hypot(u, v);
            float rays = std::max({Ray(u, v, 0, 30, 2.5f), Ray(u, v, kPi / 2, 30, 2.5f),
                                   Ray(u, v, kPi / 4, 17, 1.8f), Ray(u, v, -kPi / 4, 17, 1.8f)});
            return std::max(rays, std::exp(-(r / 4.5f) * (r / 4.5f)));
        });
    case 10:  // explosion: a dense burst with ragged lobes
        return RenderCentred([](float u, float v) {
            float r = std::hypot(u, v);
            float ru = r > 0 ? u / r : 0, rv = r > 0 ? v / r : 0;
            float rim = 19.0f + 26.0f * (Fbm(3.0f * ru + 5, 3.0f * rv + 5, 3, 0xE4A1u) - 0.5f);
            float body = 0.75f + 1.2f * (Fbm(u / 5.0f + 10, v / 5.0f + 10, 3, 0x51C3u) - 0.5f);
            return SmoothStep(rim + 1.5f, rim - 4.0f, r) * body;
        });
    case 11:  // cloud: soft, billowing
        return RenderCentred([](float u, float v) {
            float r = std::hypot(u, v) + 24.0f * (Fbm(u / 15.0f + 3, v / 15.0f + 3, 2, 0xC10Du) - 0.5f);
            float body = 0.75f + 0.9f * (Fbm(u / 11.0f + 70, v / 11.0f + 70, 2, 0x77A5u) - 0.5f);
            return SmoothStep(28.0f, 6.0f, r) * body;
        });
    case 12:  // smoke: thin wisps
        return RenderCentred([](float u, float v) {
            float r = std::hypot(u, v);
            float wisps = Fbm(u / 9.0f + 20, v / 9.0f + 20, 5, 0x5A0Eu);
            return SmoothStep(30.0f, 6.0f, r) * SmoothStep(0.4f, 0.65f, wisps) * 0.9f;
        });
    case 13:  // snow: a six-armed flake
        return Render([](float u, float v) {
            float d = std::hypot(u, v) < 4.0f ? 0.0f : 1e9f;
            for (int arm = 0; arm < 6; arm++)
                d = std::min(d, SnowArmDistance(u, v, -kPi / 2 + float(arm) * kPi / 3));
            return d < 1.6f ? 1.0f : 0.0f;
        });
    }
    return Canvas(kShapeSide, kShapeSide);
}

// ---------------------------------------------------------------- font and cursor

constexpr int kFontWidth = 256, kFontHeight = 128;
constexpr int kCell = 16;                         // cells of 16 x 16, 16 per row
constexpr int kGlyphColumns = 5, kGlyphRows = 8, kGlyphScale = 2;
constexpr int kGlyphLeft = 3;                     // pixels from the cell's left edge

bool DrawFont(Canvas& font)
{
    for (const DebugGlyph& glyph : kDebugGlyphs) {
        std::string rows = glyph.rows;
        if (rows.size() != size_t(kGlyphRows * (kGlyphColumns + 1) - 1)) {
            std::fprintf(stderr, "make_romdisk: glyph '%c' is not %d rows of %d\n", glyph.character, kGlyphRows,
                         kGlyphColumns);
            return false;
        }
        int c = static_cast<unsigned char>(glyph.character);
        if (c < ' ' || c > '~') {
            std::fprintf(stderr, "make_romdisk: glyph %d is not printable ASCII\n", c);
            return false;
        }
        int cellX = c % 16 * kCell + kGlyphLeft, cellY = c / 16 * kCell;
        for (int row = 0; row < kGlyphRows; row++)
            for (int col = 0; col < kGlyphColumns; col++) {
                if (rows[size_t(row) * (kGlyphColumns + 1) + col] != '#')
                    continue;
                for (int sy = 0; sy < kGlyphScale; sy++)
                    for (int sx = 0; sx < kGlyphScale; sx++) {
                        int x = cellX + col * kGlyphScale + sx, y = cellY + row * kGlyphScale + sy;
                        font.alpha[size_t(y) * kFontWidth + x] = 1.0f;
                    }
            }
    }
    return true;
}

// The arrow pointer: white with a black rim, tip at (2, 2).
Canvas DrawCursor()
{
    const std::vector<Point> shape = {{0, 0}, {0, 17}, {4.2f, 13.2f}, {7, 19.4f}, {9.6f, 18.2f}, {6.9f, 12.1f}, {12, 12}};
    std::vector<Point> arrow;
    for (const Point& p : shape)
        arrow.push_back({2 + 2 * p.u, 2 + 2 * p.v});
    constexpr float kRim = 1.7f;                  // pixels of black inside the outline

    Canvas canvas(kShapeSide, kShapeSide);
    for (int y = 0; y < kShapeSide; y++)
        for (int x = 0; x < kShapeSide; x++) {
            int covered = 0, white = 0;
            for (int sy = 0; sy < kSubSamples; sy++)
                for (int sx = 0; sx < kSubSamples; sx++) {
                    float u = float(x) + (float(sx) + 0.5f) / kSubSamples;
                    float v = float(y) + (float(sy) + 0.5f) / kSubSamples;
                    if (!InsidePolygon(arrow, u, v))
                        continue;
                    covered++;
                    if (PolygonEdgeDistance(arrow, u, v) > kRim)
                        white++;
                }
            size_t i = size_t(y) * kShapeSide + x;
            canvas.alpha[i] = float(covered) / (kSubSamples * kSubSamples);
            canvas.grey[i] = covered ? float(white) / float(covered) : 1.0f;
        }
    return canvas;
}

// ---------------------------------------------------------------- file formats

void PutInt32LE(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutInt32BE(Bytes& out, uint32_t value)
{
    for (int i = 3; i >= 0; i--)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

Bytes Rgba(const Canvas& canvas)
{
    Bytes pixels;
    pixels.reserve(canvas.alpha.size() * 4);
    for (size_t i = 0; i < canvas.alpha.size(); i++) {
        auto grey = static_cast<unsigned char>(std::lround(Clamp01(canvas.grey[i]) * 255.0f));
        pixels.insert(pixels.end(), {grey, grey, grey, static_cast<unsigned char>(std::lround(Clamp01(canvas.alpha[i]) * 255.0f))});
    }
    return pixels;
}

Bytes RawImage(const Canvas& canvas)
{
    Bytes out = {'R', 'A', 'W', ' '};
    PutInt32LE(out, uint32_t(canvas.width));
    PutInt32LE(out, uint32_t(canvas.height));
    PutInt32LE(out, 0);                           // kind 0: 8-bit RGBA
    Bytes pixels = Rgba(canvas);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

void PutChunk(Bytes& png, const char* type, const Bytes& data)
{
    PutInt32BE(png, uint32_t(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutInt32BE(png, uint32_t(crc32(0L, png.data() + start, uInt(png.size() - start))));
}

// An 8-bit RGBA PNG of exactly `size` bytes: a comment chunk takes up what the pixels leave.
bool Png(const Canvas& canvas, size_t size, Bytes& png)
{
    Bytes rows;
    Bytes pixels = Rgba(canvas);
    for (int y = 0; y < canvas.height; y++) {
        rows.push_back(0);                        // filter: none
        auto row = pixels.begin() + ptrdiff_t(y) * canvas.width * 4;
        rows.insert(rows.end(), row, row + canvas.width * 4);
    }
    uLongf packedSize = compressBound(uLong(rows.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9) != Z_OK) {
        std::fprintf(stderr, "make_romdisk: zlib could not compress the cursor\n");
        return false;
    }
    packed.resize(packedSize);

    Bytes header;
    PutInt32BE(header, uint32_t(canvas.width));
    PutInt32BE(header, uint32_t(canvas.height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, adaptive filters, no interlace

    const std::string keyword = "Comment";
    const std::string text = "Mouse pointer of the built-in resource disk, drawn by make_romdisk.";
    constexpr size_t kChunkOverhead = 12;         // length, type, CRC
    size_t fixed = 8 + 3 * kChunkOverhead + header.size() + packed.size() + kChunkOverhead + keyword.size() + 1;
    if (fixed + text.size() > size) {
        std::fprintf(stderr, "make_romdisk: the cursor's PNG needs %zu bytes, more than %zu\n", fixed + text.size(), size);
        return false;
    }
    Bytes comment(keyword.begin(), keyword.end());
    comment.push_back(0);
    comment.insert(comment.end(), text.begin(), text.end());
    comment.resize(comment.size() + size - fixed - text.size(), ' ');

    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "tEXt", comment);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return true;
}

Bytes DiskImage(const std::vector<Bytes>& files)
{
    Bytes image;
    PutInt32LE(image, uint32_t(files.size()));
    uint32_t offset = uint32_t(4 + 8 * files.size());
    for (const Bytes& file : files) {
        PutInt32LE(image, uint32_t(file.size()));
        PutInt32LE(image, offset);
        offset += uint32_t(file.size());
    }
    for (const Bytes& file : files)
        image.insert(image.end(), file.begin(), file.end());
    return image;
}

bool WriteFile(const char* path, const void* data, size_t size)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_romdisk: cannot create \"%s\": %s\n", path, std::strerror(errno));
        return false;
    }
    bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_romdisk: cannot write \"%s\"\n", path);
        return false;
    }
    return true;
}

// The image's path as an assembler string, with its size and CRC-32 so that a changed
// image changes the text that includes this header.
std::string Header(const char* imagePath, const Bytes& image)
{
    std::string quoted;
    for (const char* p = imagePath; *p; p++) {
        if (*p == '"' || *p == '\\')
            quoted += '\\';
        quoted += *p;
    }
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "#define ROM_DISK_BYTES %zu\n#define ROM_DISK_CRC32 0x%08lX\n",
                  image.size(), crc32(0L, image.data(), uInt(image.size())));
    return "// Made by make_romdisk: the built-in resource disk image.\n#define ROM_DISK_FILE \"" + quoted + "\"\n" +
           numbers;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_romdisk <disk image out> <header out>\n");
        return 2;
    }
    constexpr size_t kCursorPngBytes = 3018;      // the size the disk's users expect

    std::vector<Bytes> files;
    Canvas white(kShapeSide, kShapeSide);
    std::fill(white.alpha.begin(), white.alpha.end(), 1.0f);
    files.push_back(RawImage(white));
    for (int shape = 0; shape < 14; shape++)
        files.push_back(RawImage(DrawShape(shape)));

    Canvas font(kFontWidth, kFontHeight);
    if (!DrawFont(font))
        return 1;
    files.push_back(RawImage(font));

    Bytes cursor;
    if (!Png(DrawCursor(), kCursorPngBytes, cursor))
        return 1;
    files.push_back(cursor);

    Bytes image = DiskImage(files);
    std::string header = Header(argv[1], image);
    return WriteFile(argv[1], image.data(), image.size()) && WriteFile(argv[2], header.data(), header.size()) ? 0 : 1;
}
