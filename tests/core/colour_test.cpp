// Colour helpers: HSV conversion against Python's colorsys (tests/data/make_hsv_vectors.py),
// packing between the three forms, blending with ties to even, multiplying.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/colour.h"

namespace {

struct RgbToHsv {
    int r, g, b;
    double h, s, v;
};

struct HsvToRgb {
    double h, s, v;
    int r, g, b;
};

#include "data/hsv_vectors.inc"

TRGB MakeTRGB(int r, int g, int b)
{
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

}  // namespace

TEST(Colour, RGBToHSVMatchesColorsys)
{
    for (const RgbToHsv& c : kRgbToHsv) {
        SCOPED_TRACE(testing::Message() << "rgb " << c.r << " " << c.g << " " << c.b);
        const THSV fromTRGB = Color_RGBtoHSV(MakeTRGB(c.r, c.g, c.b));
        EXPECT_NEAR(fromTRGB.h, c.h, 1e-3);
        EXPECT_NEAR(fromTRGB.s, c.s, 1e-3);
        EXPECT_NEAR(fromTRGB.v, c.v, 1e-3);

        // The colour word holds red in its low byte.
        const THSV fromColour = Color_ColorToHSV(unsigned(c.r) | unsigned(c.g) << 8 | unsigned(c.b) << 16);
        EXPECT_EQ(fromColour.h, fromTRGB.h);
        EXPECT_EQ(fromColour.s, fromTRGB.s);
        EXPECT_EQ(fromColour.v, fromTRGB.v);
    }
}

TEST(Colour, HSVToColourMatchesColorsys)
{
    for (const HsvToRgb& c : kHsvToRgb) {
        SCOPED_TRACE(testing::Message() << "hsv " << c.h << " " << c.s << " " << c.v);
        THSV hsv = Color_HSV(float(c.h), float(c.s), float(c.v));
        EXPECT_EQ(Color_HSVToColor(hsv), unsigned(c.r) | unsigned(c.g) << 8 | unsigned(c.b) << 16);
        EXPECT_EQ(Color_HSVToRGB(hsv), unsigned(c.r) << 16 | unsigned(c.g) << 8 | unsigned(c.b));
    }
}

TEST(Colour, DocumentedHSVValues)
{
    THSV red = Color_HSV(0, 255, 255);
    EXPECT_EQ(Color_HSVToColor(red), 0x0000FFu);
    const THSV blue = Color_ColorToHSV(0xFF0000);
    EXPECT_EQ(blue.h, 170.0f);
    EXPECT_EQ(blue.s, 255.0f);
    EXPECT_EQ(blue.v, 255.0f);
    THSV fullTurn = Color_HSV(255, 255, 255);     // hue 255 is 360 degrees, the same as 0
    EXPECT_EQ(Color_HSVToColor(fullTurn), 0x0000FFu);
}

TEST(Colour, HSVComponentsAreClamped)
{
    const THSV c = Color_HSV(-5.0f, 300.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c.h, 0.0f);
    EXPECT_EQ(c.s, 255.0f);
    EXPECT_EQ(c.v, 0.0f);
    // Filled in directly, out of range: still a colour of bytes.
    THSV wild{1000.0f, 255.0f, 1e30f};
    EXPECT_LE(Color_HSVToColor(wild), 0xFFFFFFu);
}

TEST(Colour, Packing)
{
    EXPECT_EQ(Color_RGB(0x12, 0x34, 0x56), 0x123456u);
    TRGB rgb = MakeTRGB(0x12, 0x34, 0x56);
    EXPECT_EQ(Color_RGBToColor(rgb), 0x563412u);
    unsigned int colour = 0xAB563412u;
    EXPECT_EQ(Color_ColorToRGB(colour), 0x123456u) << "red and blue exchanged, top byte clear";
}

TEST(Colour, MergeRoundsHalvesToEven)
{
    struct Case {
        unsigned int a, b;
        float t;
        unsigned int expected;
    };
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},     // 127.5 to 128
        {0x000000, 0x030101, 0.5f, 0x020000},     // 0.5 to 0, 1.5 to 2
        {0x102030, 0x405060, 0.0f, 0x102030},
        {0x102030, 0x405060, 1.0f, 0x405060},
        {0xFF000000, 0xFF000000, 0.5f, 0x000000}, // the top byte never survives
        {0x000000, 0x0A0A0A, 2.0f, 0x141414},     // t is not clamped
        {0x000010, 0x000000, 2.0f, 0x0000F0},     // -16 kept to its low 8 bits
        {0x000000, 0x0000FF, 1.002f, 0x000000},   // 255.51 rounds to 256, which wraps to 0
        {0x0000FF, 0x000000, 0.002f, 0x0000FE},   // 254.49 stays a byte
        {0x000000, 0xFFFFFF, std::numeric_limits<float>::quiet_NaN(), 0x000000},
        {0x000000, 0xFFFFFF, 1e30f, 0x000000},    // far out of range, still no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b << " t=" << c.t);
        EXPECT_EQ(Color_Merge(c.a, c.b, c.t), c.expected);
        // The same blend on RGB words (red high).
        auto toTRGB = [](unsigned int col) { return MakeTRGB(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF); };
        unsigned int expected = c.expected;
        EXPECT_EQ(Color_MergeRGB(toTRGB(c.a), toTRGB(c.b), c.t), Color_ColorToRGB(expected));
    }
}

TEST(Colour, MergeRoundsAsTheLibraryDoesAcrossTheChannelRange)
{
    // One channel's blend with the C library's rounding, wrapped as the merge wraps it.
    auto reference = [](unsigned int a, unsigned int b, float t) {
        const float x = std::nearbyint(float(a) * (1.0f - t) + float(b) * t);
        if (x >= 0.0f && x < 256.0f) return unsigned(x);
        float m = std::fmod(x, 256.0f);
        return unsigned(m < 0.0f ? m + 256.0f : m);
    };
    const float amounts[] = {-1.5f, -0.25f, -0.001f, 0.0f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.625f, 0.75f, 0.999f,
                             1.0f, 1.002f, 1.5f, 3.0f, 200.0f};
    for (float t : amounts)
        for (unsigned int a = 0; a < 256; a += 3)
            for (unsigned int b = 1; b < 256; b += 4) {
                if (a == b) continue;
                SCOPED_TRACE(testing::Message() << a << " " << b << " t=" << t);
                ASSERT_EQ(Color_Merge(a, b, t), reference(a, b, t));
                // Each channel blends on its own, whatever the others do: green and blue
                // get other pairs, one of them apt to leave the byte range where red stays.
                const unsigned int g1 = 255 - a, g2 = (b * 7) & 255, b1 = (a * 5) & 255, b2 = 255 - b;
                const unsigned int expected = reference(a, b, t) | reference(g1, g2, t) << 8 | reference(b1, b2, t) << 16;
                ASSERT_EQ(Color_Merge(a | g1 << 8 | b1 << 16 | 0xAB000000u, b | g2 << 8 | b2 << 16, t), expected);
            }
}

TEST(Colour, MultiplyTruncatesPerChannel)
{
    EXPECT_EQ(Color_Multiply(0x808080, 0x808080), 0x404040u);
    EXPECT_EQ(Color_Multiply(0xFFFFFF, 0x123456), 0x123456u);
    EXPECT_EQ(Color_Multiply(0x0000FF, 0x00FF00), 0x000000u);
    EXPECT_EQ(Color_Multiply(0xFF010203, 0xFFFEFEFE), 0x000102u) << "3, 2 and 1 times 254/255 truncate; no top byte";
}
