// PVRTC1 and ETC1 decoding on the CPU.
#include "gfx/texture_decompress.h"

#include <cstring>
#include <vector>

#include "gfx/image_readers.h"

namespace {

// ---------------------------------------------------------------- PVRTC1

struct Colour5 {
    int r, g, b, a;                               // 5 bits per colour channel, 4 bits of alpha
};

inline uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int Widen4To5(int v) { return v << 1 | v >> 3; }
inline int Widen3To5(int v) { return v << 2 | v >> 1; }

// Colour B from the top half of the colour word: opaque RGB 5:5:5, translucent ARGB 3:4:4:4.
Colour5 ColourB(uint32_t word)
{
    const int c = int(word >> 16);
    if (c & 0x8000)
        return {(c >> 10) & 31, (c >> 5) & 31, c & 31, 15};
    return {Widen4To5((c >> 8) & 15), Widen4To5((c >> 4) & 15), Widen4To5(c & 15), (c >> 11) & 0xE};
}

// Colour A from the bottom half, above the mode bit: opaque RGB 5:5:4, translucent ARGB 3:4:4:3.
Colour5 ColourA(uint32_t word)
{
    const int c = int(word & 0xFFFF);
    if (c & 0x8000)
        return {(c >> 10) & 31, (c >> 5) & 31, Widen4To5((c >> 1) & 15), 15};
    return {Widen4To5((c >> 8) & 15), Widen4To5((c >> 4) & 15), Widen3To5((c >> 1) & 7), (c >> 11) & 0xE};
}

// Block index in the data: the low bits interleave by (even positions) and bx (odd
// positions) while the smaller block count needs them; the larger coordinate's
// remaining bits follow.
uint32_t Twiddle(uint32_t bx, uint32_t by, uint32_t xBlocks, uint32_t yBlocks)
{
    uint32_t minDim = xBlocks, rest = by;
    if (yBlocks < xBlocks) {
        minDim = yBlocks;
        rest = bx;
    }
    uint32_t out = 0, bit = 1, dst = 1, shift = 0;
    while (bit < minDim) {
        if (by & bit)
            out |= dst;
        if (bx & bit)
            out |= dst << 1;
        bit <<= 1;
        dst <<= 2;
        ++shift;
    }
    return out | (rest >> shift) << (2 * shift);
}

const int kWeights[4] = {0, 3, 5, 8};
const int kPunchWeights[4] = {0, 4, 4, 8};

struct PvrtcImage {
    const uint8_t* data;
    bool twoBit;
    int blockWidth;                               // 8 in 2-bit mode, else 4
    uint32_t xBlocks, yBlocks;
    int paddedWidth, paddedHeight;                // block counts times block size

    uint32_t ModWord(uint32_t bx, uint32_t by) const { return LE32(data + 8 * Twiddle(bx, by, xBlocks, yBlocks)); }
    uint32_t ColourWord(uint32_t bx, uint32_t by) const { return LE32(data + 8 * Twiddle(bx, by, xBlocks, yBlocks) + 4); }

    // 2-bit mode with mode bit 1: the interpolation setting (1 both axes, 2 horizontal,
    // 3 vertical) and the modulation word with its flag bits replaced by stored values.
    void Interpolated(uint32_t mod, int* setting, uint32_t* values) const
    {
        *setting = 1;
        if (mod & 1) {
            *setting = (mod & (1u << 20)) ? 3 : 2;
            mod = (mod & ~(1u << 20)) | ((mod >> 21) & 1) << 20;
        }
        mod = (mod & ~1u) | ((mod >> 1) & 1);
        *values = mod;
    }

    // The stored modulation value (0..3) of a pixel, in padded image coordinates; for
    // 1-bit blocks a set bit counts as 3.
    int StoredValue(int x, int y) const
    {
        const uint32_t bx = uint32_t(x / blockWidth), by = uint32_t(y / 4);
        const int lx = x % blockWidth, ly = y % 4;
        uint32_t mod = ModWord(bx, by);
        if (!twoBit)
            return int(mod >> (2 * (ly * 4 + lx))) & 3;
        if ((ColourWord(bx, by) & 1) == 0)
            return (mod >> (ly * 8 + lx)) & 1 ? 3 : 0;
        int setting;
        Interpolated(mod, &setting, &mod);
        return int(mod >> (2 * (ly * 4 + lx / 2))) & 3;
    }

    // The weight of colour B in eighths at a pixel; punch set for a punch-through pixel.
    int Weight(int x, int y, bool* punch) const
    {
        *punch = false;
        const uint32_t bx = uint32_t(x / blockWidth), by = uint32_t(y / 4);
        const bool modeBit = (ColourWord(bx, by) & 1) != 0;
        if (!twoBit) {
            const int v = StoredValue(x, y);
            if (!modeBit)
                return kWeights[v];
            *punch = v == 2;
            return kPunchWeights[v];
        }
        if (!modeBit || ((x ^ y) & 1) == 0)
            return kWeights[StoredValue(x, y)];
        int setting;
        uint32_t values;
        Interpolated(ModWord(bx, by), &setting, &values);
        const int left = (x + paddedWidth - 1) % paddedWidth, right = (x + 1) % paddedWidth;
        const int up = (y + paddedHeight - 1) % paddedHeight, down = (y + 1) % paddedHeight;
        const int h = kWeights[StoredValue(left, y)] + kWeights[StoredValue(right, y)];
        const int v = kWeights[StoredValue(x, up)] + kWeights[StoredValue(x, down)];
        if (setting == 1)
            return (h + v + 2) / 4;
        return ((setting == 2 ? h : v) + 1) / 2;
    }
};

// ---------------------------------------------------------------- ETC1

const int kModifierTables[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Decodes one 8-byte block into 16 words, out[y * 4 + x].
void DecodeETCBlock(const uint8_t* block, uint32_t* out)
{
    const uint32_t high = uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
    const uint32_t indices = uint32_t(block[4]) << 24 | uint32_t(block[5]) << 16 | uint32_t(block[6]) << 8 | block[7];
    const bool diff = (high & 2) != 0, flip = (high & 1) != 0;
    const int table1 = int(high >> 5) & 7, table2 = int(high >> 2) & 7;
    int base[2][3];
    for (int c = 0; c < 3; ++c) {
        const int byte = int(high >> (24 - 8 * c)) & 0xFF;
        if (diff) {
            const int first = byte >> 3;
            const int delta = (byte & 7) >= 4 ? (byte & 7) - 8 : (byte & 7);
            const int second = (first + delta) & 31;      // out-of-range sums are invalid data; wrap
            base[0][c] = first << 3 | first >> 2;
            base[1][c] = second << 3 | second >> 2;
        } else {
            base[0][c] = (byte >> 4) * 17;
            base[1][c] = (byte & 15) * 17;
        }
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int sub = flip ? (y >= 2) : (x >= 2);
            out[y * 4 + x] = modifyPixel(base[sub][0], base[sub][1], base[sub][2], x, y, indices, sub ? table2 : table1);
        }
}

}  // namespace

bool util_number_is_power_2(unsigned value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

uint32_t PVRTCDataSize(int width, int height, bool twoBitMode)
{
    // Other sides are refused: the neighbour blocks are found by wrapping, which only a
    // power of two keeps inside the image.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || !util_number_is_power_2(unsigned(width)) ||
        !util_number_is_power_2(unsigned(height)))
        return 0;
    const int blockWidth = twoBitMode ? 8 : 4;
    const uint64_t xBlocks = width / blockWidth > 2 ? width / blockWidth : 2;
    const uint64_t yBlocks = height / 4 > 2 ? height / 4 : 2;
    const uint64_t size = xBlocks * yBlocks * 8;
    return size > 0xFFFFFFFFu ? 0 : uint32_t(size);
}

bool PVRTDecompressPVRTC(const void* data, uint32_t length, int twoBitMode, int width, int height, uint8_t* out)
{
    const bool twoBit = twoBitMode != 0;
    const uint32_t need = PVRTCDataSize(width, height, twoBit);
    if (need == 0 || data == nullptr || out == nullptr || length < need)
        return false;
    PvrtcImage image;
    image.data = static_cast<const uint8_t*>(data);
    image.twoBit = twoBit;
    image.blockWidth = twoBit ? 8 : 4;
    image.xBlocks = uint32_t(width / image.blockWidth > 2 ? width / image.blockWidth : 2);
    image.yBlocks = uint32_t(height / 4 > 2 ? height / 4 : 2);
    image.paddedWidth = int(image.xBlocks) * image.blockWidth;
    image.paddedHeight = int(image.yBlocks) * 4;
    const int bw = image.blockWidth, halfW = bw / 2;

    for (int y = 0; y < height; ++y) {
        const int ys = (y - 2 + image.paddedHeight) % image.paddedHeight;
        const uint32_t by0 = uint32_t(ys / 4), by1 = (by0 + 1) % image.yBlocks;
        const int fy = ys % 4;
        for (int x = 0; x < width; ++x) {
            const int xs = (x - halfW + image.paddedWidth) % image.paddedWidth;
            const uint32_t bx0 = uint32_t(xs / bw), bx1 = (bx0 + 1) % image.xBlocks;
            const int fx = xs % bw;
            const uint32_t words[4] = {image.ColourWord(bx0, by0), image.ColourWord(bx1, by0),
                                       image.ColourWord(bx0, by1), image.ColourWord(bx1, by1)};
            const int wP = (bw - fx) * (4 - fy), wQ = fx * (4 - fy), wR = (bw - fx) * fy, wS = fx * fy;
            int a8[4], b8[4];                     // colours A and B widened to 8 bits: R, G, B, A
            for (int which = 0; which < 2; ++which) {
                Colour5 c[4];
                for (int i = 0; i < 4; ++i)
                    c[i] = which == 0 ? ColourA(words[i]) : ColourB(words[i]);
                const int r = c[0].r * wP + c[1].r * wQ + c[2].r * wR + c[3].r * wS;
                const int g = c[0].g * wP + c[1].g * wQ + c[2].g * wR + c[3].g * wS;
                const int b = c[0].b * wP + c[1].b * wQ + c[2].b * wR + c[3].b * wS;
                const int a = c[0].a * wP + c[1].a * wQ + c[2].a * wR + c[3].a * wS;
                int* dst = which == 0 ? a8 : b8;
                if (twoBit) {
                    dst[0] = (r >> 7) + (r >> 2);
                    dst[1] = (g >> 7) + (g >> 2);
                    dst[2] = (b >> 7) + (b >> 2);
                    dst[3] = (a >> 5) + (a >> 1);
                } else {
                    dst[0] = (r >> 6) + (r >> 1);
                    dst[1] = (g >> 6) + (g >> 1);
                    dst[2] = (b >> 6) + (b >> 1);
                    dst[3] = (a >> 4) + a;
                }
            }
            bool punch;
            const int weight = image.Weight(x, y, &punch);
            uint8_t* p = out + (size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c)
                p[c] = uint8_t(a8[c] + (b8[c] - a8[c]) * weight / 8);   // truncates toward A
            if (punch)
                p[3] = 0;
        }
    }
    return true;
}

uint32_t modifyPixel(int red, int green, int blue, int x, int y, uint32_t pixelIndices, int table)
{
    const int bit = x * 4 + y;                    // pixels are indexed down the columns
    const int index = int((pixelIndices >> (bit + 16)) & 1) << 1 | int((pixelIndices >> bit) & 1);
    const int modifier = kModifierTables[table & 7][index];
    return 0xFF000000u | uint32_t(Clamp255(red + modifier)) << 16 | uint32_t(Clamp255(green + modifier)) << 8 |
           uint32_t(Clamp255(blue + modifier));
}

uint32_t ETCDataSize(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536)
        return 0;
    const uint64_t size = uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * 8;
    return size > 0xFFFFFFFFu ? 0 : uint32_t(size);
}

bool ETCTextureDecompress(const void* data, uint32_t length, int width, int height, uint32_t* out)
{
    const uint32_t need = ETCDataSize(width, height);
    if (need == 0 || data == nullptr || out == nullptr || length < need)
        return false;
    const auto* block = static_cast<const uint8_t*>(data);
    const int xBlocks = (width + 3) / 4, yBlocks = (height + 3) / 4;
    uint32_t pixels[16];
    for (int by = 0; by < yBlocks; ++by)
        for (int bx = 0; bx < xBlocks; ++bx, block += 8) {
            DecodeETCBlock(block, pixels);
            // A block's pixels past the image's edge are not written: the output holds
            // width x height pixels, not whole blocks.
            for (int y = 0; y < 4 && by * 4 + y < height; ++y)
                for (int x = 0; x < 4 && bx * 4 + x < width; ++x)
                    out[size_t(by * 4 + y) * width + bx * 4 + x] = pixels[y * 4 + x];
        }
    return true;
}

bool PVRTDecompressETC(const void* data, uint32_t length, int width, int height, uint8_t* out)
{
    if (out == nullptr)
        return false;
    // Words are built in a scratch block (the output need not be word-aligned), then
    // written with red first.
    std::vector<uint32_t> words(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0));
    if (!ETCTextureDecompress(data, length, width, height, words.data()))
        return false;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i];
        out[i * 4 + 0] = uint8_t(w >> 16);
        out[i * 4 + 1] = uint8_t(w >> 8);
        out[i * 4 + 2] = uint8_t(w);
        out[i * 4 + 3] = uint8_t(w >> 24);
    }
    return true;
}

// ---------------------------------------------------------------- legacy PVR files

bool PVRDecodeLegacyFile(const uint8_t* data, uint32_t length, int* width, int* height, std::vector<uint8_t>& out)
{
    constexpr uint32_t kLegacyHeaderBytes = 52;
    out.clear();
    const auto word = [&](uint32_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
    };
    if (data == nullptr || length < kLegacyHeaderBytes || word(44) != 0x21525650u) return false;   // "PVR!"
    const uint32_t headerBytes = word(0);
    const uint32_t h = word(4), w = word(8);
    if (headerBytes < kLegacyHeaderBytes || headerBytes > length || w > 65536 || h > 65536) return false;
    const bool twoBit = word(24) == 2;
    // The decoder refuses data too short for the size, so the pixels are bounded by the
    // data's own length (at most 32 pixels a byte).
    const uint32_t need = PVRTCDataSize(int(w), int(h), twoBit);
    if (need == 0 || need > length - headerBytes) return false;
    out.resize(size_t(w) * h * 4);
    if (!PVRTDecompressPVRTC(data + headerBytes, length - headerBytes, twoBit ? 1 : 0, int(w), int(h), out.data())) {
        out.clear();
        return false;
    }
    *width = int(w);
    *height = int(h);
    return true;
}
