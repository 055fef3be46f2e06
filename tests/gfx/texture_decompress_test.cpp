// PVRTC1 and ETC1 decoding. ETC1 is checked against a reference decoder written from the
// published format (tests/data/images/make_etc1_vectors.py); PVRTC, which has no outside
// decoder here, against values worked out by hand from its format and against properties
// of its block layout (twiddled order, wrapping neighbours).
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gfx/texture_decompress.h"

namespace {

struct EtcVector {
    const char* name;
    int width, height;
    std::vector<uint8_t> blocks;
    const char* rgbaHex;
};

const EtcVector kEtcVectors[] = {
#include "data/images/etc1_vectors.inc"
};

std::string Hex(const std::vector<uint8_t>& v)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : v) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

TEST(TextureDecompress, EtcMatchesTheReferenceDecoder)
{
    for (const EtcVector& v : kEtcVectors) {
        SCOPED_TRACE(v.name);
        const uint32_t size = ETCDataSize(v.width, v.height);
        ASSERT_EQ(size, v.blocks.size());
        std::vector<uint8_t> data(v.blocks);      // exact size: a read past it is caught
        std::vector<uint8_t> out(size_t(v.width) * v.height * 4 + 8, 0xCD);
        ASSERT_TRUE(PVRTDecompressETC(data.data(), uint32_t(data.size()), v.width, v.height, out.data()));
        EXPECT_EQ(Hex(std::vector<uint8_t>(out.begin(), out.end() - 8)), v.rgbaHex);
        // Nothing written past the image, even for partial blocks.
        for (size_t i = out.size() - 8; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xCD);
        EXPECT_FALSE(PVRTDecompressETC(data.data(), uint32_t(data.size() - 1), v.width, v.height, out.data()));
    }
}

TEST(TextureDecompress, EtcModifyPixel)
{
    struct Case {
        int r, g, b, x, y;
        uint32_t indices;
        int table;
        uint32_t expect;
    };
    const Case cases[] = {
        {100, 100, 100, 0, 0, 0x00000000, 0, 0xFF666666u},    // index 0: +2
        {100, 100, 100, 0, 0, 0x00000001, 0, 0xFF6C6C6Cu},    // index 1: +8
        {100, 100, 100, 0, 0, 0x00010000, 0, 0xFF626262u},    // index 2: -2
        {100, 100, 100, 0, 0, 0x00010001, 0, 0xFF5C5C5Cu},    // index 3: -8
        {250, 10, 128, 3, 3, 0x80008000, 7, 0xFF430000u},     // pixel 15 index 3, -183: clamped
        {250, 10, 128, 1, 2, 0x00000040, 7, 0xFFFFC1FFu},     // pixel 6 index 1, +183: clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(modifyPixel(c.r, c.g, c.b, c.x, c.y, c.indices, c.table), c.expect);
}

// ---------------------------------------------------------------- PVRTC

namespace {

// One block: modulation word, then colour word, little-endian.
void PutBlock(std::vector<uint8_t>& data, uint32_t index, uint32_t modulation, uint32_t colour)
{
    for (int i = 0; i < 4; ++i) {
        data[index * 8 + i] = uint8_t(modulation >> (8 * i));
        data[index * 8 + 4 + i] = uint8_t(colour >> (8 * i));
    }
}

// Colour words: B in the top half, A in the bottom half with the mode bit below it.
constexpr uint32_t OpaqueB(int r5, int g5, int b5) { return uint32_t(0x8000 | r5 << 10 | g5 << 5 | b5) << 16; }
constexpr uint32_t OpaqueA(int r5, int g5, int b4) { return uint32_t(0x8000 | r5 << 10 | g5 << 5 | b4 << 1); }
constexpr uint32_t TranslucentB(int a3, int r4, int g4, int b4) { return uint32_t(a3 << 12 | r4 << 8 | g4 << 4 | b4) << 16; }
constexpr uint32_t TranslucentA(int a3, int r4, int g4, int b3) { return uint32_t(a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1); }

std::vector<uint8_t> Uniform(int width, int height, bool twoBit, uint32_t modulation, uint32_t colour)
{
    std::vector<uint8_t> data(PVRTCDataSize(width, height, twoBit));
    for (uint32_t i = 0; i < data.size() / 8; ++i)
        PutBlock(data, i, modulation, colour);
    return data;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& data, bool twoBit, int width, int height)
{
    std::vector<uint8_t> out(size_t(width) * height * 4);
    EXPECT_TRUE(PVRTDecompressPVRTC(data.data(), uint32_t(data.size()), twoBit, width, height, out.data()));
    return out;
}

uint32_t Pixel(const std::vector<uint8_t>& out, int width, int x, int y)
{
    const uint8_t* p = out.data() + (size_t(y) * width + x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TEST(TextureDecompress, PvrtcSizesAndRefusals)
{
    EXPECT_EQ(PVRTCDataSize(4, 4, false), 32u);   // padded to 2 x 2 blocks
    EXPECT_EQ(PVRTCDataSize(8, 8, true), 32u);
    EXPECT_EQ(PVRTCDataSize(32, 16, false), 8u * 4 * 8);
    EXPECT_EQ(PVRTCDataSize(32, 16, true), 4u * 4 * 8);
    EXPECT_EQ(PVRTCDataSize(12, 8, false), 0u);   // not a power of two
    EXPECT_EQ(PVRTCDataSize(0, 8, false), 0u);
    std::vector<uint8_t> data(31);
    std::vector<uint8_t> out(64);
    EXPECT_FALSE(PVRTDecompressPVRTC(data.data(), 31, 0, 4, 4, out.data()));
    EXPECT_FALSE(PVRTDecompressPVRTC(data.data(), 31, 0, 3, 4, out.data()));
    EXPECT_TRUE(util_number_is_power_2(1));
    EXPECT_TRUE(util_number_is_power_2(0x80000000u));
    EXPECT_FALSE(util_number_is_power_2(0));
    EXPECT_FALSE(util_number_is_power_2(6));
}

// Data a byte short of the image is refused by every decoder, with nothing written.
TEST(TextureDecompress, ShortDataIsRefusedUnwritten)
{
    struct Case {
        const char* name;
        uint32_t need;
        bool (*decode)(const uint8_t* data, uint32_t length, uint8_t* out);
    };
    const Case cases[] = {
        {"PVRTC 4 bits, 8 x 8", PVRTCDataSize(8, 8, false),
         [](const uint8_t* d, uint32_t n, uint8_t* o) { return PVRTDecompressPVRTC(d, n, 0, 8, 8, o); }},
        {"PVRTC 2 bits, 16 x 8", PVRTCDataSize(16, 8, true),
         [](const uint8_t* d, uint32_t n, uint8_t* o) { return PVRTDecompressPVRTC(d, n, 1, 16, 8, o); }},
        {"ETC1 bytes, 6 x 5", ETCDataSize(6, 5),
         [](const uint8_t* d, uint32_t n, uint8_t* o) { return PVRTDecompressETC(d, n, 6, 5, o); }},
        {"ETC1 words, 8 x 4", ETCDataSize(8, 4),
         [](const uint8_t* d, uint32_t n, uint8_t* o) {
             return ETCTextureDecompress(d, n, 8, 4, reinterpret_cast<uint32_t*>(o));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.need, 0u);
        std::vector<uint8_t> data(c.need, 0x5A);
        alignas(4) uint8_t out[16 * 8 * 4];
        for (uint32_t length : {c.need - 1, 0u}) {
            std::memset(out, 0xCD, sizeof out);
            EXPECT_FALSE(c.decode(data.data(), length, out)) << length;
            EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](uint8_t b) { return b == 0xCD; }));
        }
        EXPECT_TRUE(c.decode(data.data(), c.need, out));
    }
}

// The edge blocks of an image whose sides are not whole blocks write only the pixels
// inside it: the word after a 6 x 5 output is left alone.
TEST(TextureDecompress, EtcWordsStopAtTheImagesEdge)
{
    std::vector<uint8_t> data(ETCDataSize(6, 5), 0x5A);
    std::vector<uint32_t> out(6 * 5 + 1, 0xCDCDCDCDu);
    ASSERT_TRUE(ETCTextureDecompress(data.data(), uint32_t(data.size()), 6, 5, out.data()));
    EXPECT_EQ(out.back(), 0xCDCDCDCDu);
    EXPECT_NE(out[6 * 5 - 1], 0xCDCDCDCDu);
}

TEST(TextureDecompress, PvrtcUniformColoursAndWeights)
{
    // Every block alike, so interpolation gives each block colour exactly; the modulation
    // value picks the weight of B in eighths: A + (B - A) * w / 8, the division truncating
    // toward zero, so a channel falling from A to B keeps the larger value.
    // A opaque (31, 0, 15 of 4 bits) widens to (255, 0, 255, 255); B opaque (0, 31, 0) to (0, 255, 0, 255).
    // Translucent A (a 7, r 15, g 0, b 7 of 3 bits): alpha 7 becomes 14 of 4 bits, 0xEE.
    // Translucent B (a 3, r 8, g 4, b 0): r 8 -> 10001 -> 0x8C; g 4 -> 01000 -> 0x42; alpha 3 -> 6 -> 0x66.
    struct Case {
        const char* what;
        uint32_t modulation, colour;
        uint32_t expect;                          // every pixel, RGBA as a little-endian word
    };
    const uint32_t a = OpaqueA(31, 0, 15), b = OpaqueB(0, 31, 0);
    const Case cases[] = {
        {"value 0: A", 0x00000000, b | a, 0xFFFF00FFu},
        {"value 3: B", 0xFFFFFFFF, b | a, 0xFF00FF00u},
        {"value 1: 3/8", 0x55555555, b | a, 0xFFA05FA0u},       // 255 - 765/8 = 160, 765/8 = 95
        {"value 2: 5/8", 0xAAAAAAAA, b | a, 0xFF609F60u},       // 255 - 1275/8 = 96, 1275/8 = 159
        {"punch-through value 1: 4/8", 0x55555555, b | a | 1, 0xFF807F80u},
        {"punch-through value 2: alpha 0", 0xAAAAAAAA, b | a | 1, 0x00807F80u},
        {"translucent A", 0x00000000, b | TranslucentA(7, 15, 0, 7), 0xEEFF00FFu},
        {"translucent B", 0xFFFFFFFF, TranslucentB(3, 8, 4, 0) | a, 0x6600428Cu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> out = Decode(Uniform(8, 8, false, c.modulation, c.colour), false, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(Pixel(out, 8, x, y), c.expect) << x << "," << y;
    }
    // A 4 x 4 image: two blocks per axis are read, only its 16 pixels written.
    std::vector<uint8_t> data = Uniform(4, 4, false, 0, b | a);
    std::vector<uint8_t> out(16 * 4 + 4, 0xCD);
    ASSERT_TRUE(PVRTDecompressPVRTC(data.data(), uint32_t(data.size()), 0, 4, 4, out.data()));
    EXPECT_EQ(Pixel(out, 4, 3, 3), 0xFFFF00FFu);
    EXPECT_EQ(Pixel(out, 4, 4, 3), 0xCDCDCDCDu);
}

TEST(TextureDecompress, PvrtcNeighboursWrapAroundTheImage)
{
    // 8 x 8, 2 x 2 blocks: block 0 white, the others black, all at weight 0 (colour A).
    std::vector<uint8_t> data(32);
    PutBlock(data, 0, 0, OpaqueA(31, 31, 15));
    for (uint32_t i = 1; i < 4; ++i)
        PutBlock(data, i, 0, OpaqueA(0, 0, 0));
    const std::vector<uint8_t> out = Decode(data, false, 8, 8);
    auto red = [&](int x, int y) { return int(Pixel(out, 8, x, y) & 0xFF); };
    EXPECT_EQ(red(2, 2), 255);                    // block 0's centre
    EXPECT_EQ(red(6, 6), 0);                      // block 3's centre
    // (0, 0) lies between the centres of all four blocks, a quarter from block 0's:
    // 31 * 4 of 16 -> 124 -> (124 >> 6) + (124 >> 1) = 63.
    EXPECT_EQ(red(0, 0), 63);
    // Mirror symmetry about block 0's centre holds only when the far side wraps.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(red(x, y), red((12 - x) % 8, (12 - y) % 8)) << x << "," << y;
}

TEST(TextureDecompress, PvrtcBlocksAreInTwiddledOrder)
{
    // Each block gets its own colour A; at a block's centre only that block counts.
    struct Case {
        int width, height;
        bool twoBit;
    };
    const Case cases[] = {{16, 8, false}, {8, 16, false}, {16, 16, false}, {32, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.twoBit ? " 2-bit" : " 4-bit"));
        const int bw = c.twoBit ? 8 : 4;
        const int xBlocks = std::max(2, c.width / bw), yBlocks = std::max(2, c.height / 4);
        std::vector<uint8_t> data(PVRTCDataSize(c.width, c.height, c.twoBit));
        // Morton order over the square part, then the longer axis's remaining bits above.
        auto address = [&](int bx, int by) {
            const int square = std::min(xBlocks, yBlocks);
            uint32_t out = 0;
            int bits = 0;
            for (int bit = 1; bit < square; bit <<= 1, bits += 2) {
                out |= (by & bit ? 1u : 0u) << bits;
                out |= (bx & bit ? 2u : 0u) << bits;
            }
            const int rest = xBlocks > yBlocks ? bx : by;
            return out | uint32_t(rest / square) << bits;
        };
        for (int by = 0; by < yBlocks; ++by)
            for (int bx = 0; bx < xBlocks; ++bx)
                PutBlock(data, address(bx, by), 0, OpaqueA(bx * 3 + 1, by * 3 + 1, 0));
        const std::vector<uint8_t> out = Decode(data, c.twoBit, c.width, c.height);
        for (int by = 0; by < yBlocks; ++by)
            for (int bx = 0; bx < xBlocks; ++bx) {
                const uint32_t p = Pixel(out, c.width, bx * bw + bw / 2, by * 4 + 2);
                const int r5 = bx * 3 + 1, g5 = by * 3 + 1;
                EXPECT_EQ(p & 0xFF, uint32_t(r5 << 3 | r5 >> 2)) << bx << "," << by;
                EXPECT_EQ((p >> 8) & 0xFF, uint32_t(g5 << 3 | g5 >> 2)) << bx << "," << by;
            }
    }
}

TEST(TextureDecompress, PvrtcTwoBitModulation)
{
    // A black, B white everywhere.
    const uint32_t colours = OpaqueB(31, 31, 31) | OpaqueA(0, 0, 0);
    // 1 bit per pixel (mode bit 0): bit set -> B.
    {
        const std::vector<uint8_t> out = Decode(Uniform(16, 8, true, 0x0000000F, colours), true, 16, 8);
        EXPECT_EQ(Pixel(out, 16, 0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(out, 16, 3, 0), 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(out, 16, 4, 0), 0xFF000000u);
        EXPECT_EQ(Pixel(out, 16, 0, 1), 0xFF000000u);
    }
    // Mode bit 1: stored values on the checkerboard, 2 bits each in row order. Rows 0 and 2
    // store 0 (weight 0), rows 1 and 3 store 3 (weight 8). Pixel (1, 0) is not stored: it
    // averages its neighbours as bit 0 and bit 20 of the modulation word select.
    struct Case {
        const char* what;
        uint32_t modulation;
        int expectRed;
    };
    const Case cases[] = {
        {"both axes: (0 + 0 + 8 + 8 + 2) / 4 = 4", 0xFF00FF00u, 127},
        {"horizontal: (0 + 0 + 1) / 2 = 0", 0xFF00FF01u, 0},
        {"vertical: (8 + 8 + 1) / 2 = 8", 0xFF10FF01u, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> out = Decode(Uniform(16, 8, true, c.modulation, colours | 1), true, 16, 8);
        EXPECT_EQ(int(Pixel(out, 16, 1, 0) & 0xFF), c.expectRed);
        EXPECT_EQ(Pixel(out, 16, 0, 0), 0xFF000000u);                  // stored 0
        EXPECT_EQ(Pixel(out, 16, 1, 1), 0xFFFFFFFFu);                  // stored 3
    }
}

TEST(TextureDecompress, LegacyPvrFilesByTheirHeader)
{
    // 8 x 8 at 4 bits a pixel (32 bytes) or 16 x 8 at 2 (also 32 bytes), after the header.
    const auto file = [](uint32_t headerBytes, uint32_t width, uint32_t bits, size_t dataBytes, const char* magic) {
        std::vector<uint8_t> f(std::max<size_t>(headerBytes, 52) + dataBytes);
        const uint32_t words[] = {headerBytes, 8, width, 0, 0, 0, bits};
        std::memcpy(f.data(), words, sizeof words);
        std::memcpy(f.data() + 44, magic, 4);
        for (size_t i = 0; i < dataBytes; ++i) f[f.size() - dataBytes + i] = uint8_t(i * 29 + 5);
        return f;
    };
    std::vector<uint8_t> pastData = file(52, 8, 4, 32, "PVR!");
    pastData[0] = 90;                             // of 84 bytes
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int width;                                // 0: refused
        bool twoBit;
    } cases[] = {
        {"4 bits a pixel", file(52, 8, 4, 32, "PVR!"), 8, false},
        {"2 bits a pixel", file(52, 16, 2, 32, "PVR!"), 16, true},
        {"a longer header", file(60, 8, 4, 32, "PVR!"), 8, false},
        {"short of a byte", file(52, 8, 4, 31, "PVR!"), 0, false},
        {"a header size below the header", file(48, 8, 4, 32, "PVR!"), 0, false},
        {"a header size past the data", pastData, 0, false},
        {"a side not a power of two", file(52, 12, 4, 64, "PVR!"), 0, false},
        {"another magic", file(52, 8, 4, 32, "PVR?"), 0, false},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        std::vector<uint8_t> out;
        const bool ok = PVRDecodeLegacyFile(c.bytes.data(), uint32_t(c.bytes.size()), &w, &h, out);
        EXPECT_EQ(ok, c.width != 0) << c.name;
        if (!ok) {
            EXPECT_TRUE(out.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, 8) << c.name;
        const uint32_t header = uint32_t(c.bytes.size() - 32);
        EXPECT_EQ(Hex(out), Hex(Decode(std::vector<uint8_t>(c.bytes.begin() + header, c.bytes.end()), c.twoBit, w, 8)))
            << c.name;
    }
}
