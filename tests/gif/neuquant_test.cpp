// The quantiser on its own: its palette keeps black and white and is sorted by green,
// the search answers a nearest colour (summed channel distance) for any colour, and a
// frame of few colours gets each of them back exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "builtins/neuquant.h"

namespace {

struct Rgb {
    int r, g, b;
};

// colour() writes three bytes in red, green, blue order. They are widened to int here, so channel
// differences can go negative.
Rgb Entry(const NeuQuant& q, int i)
{
    uint8_t c[3];
    q.colour(i, c);
    return {c[0], c[1], c[2]};
}

int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

std::vector<uint8_t> RandomPixels(int count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> pixels(size_t(count) * 4);
    for (uint8_t& p : pixels) p = uint8_t(rng());
    return pixels;
}

TEST(NeuQuantSearch, AnswersANearestEntryForAnyColour)
{
    // The sizes give 3072, 998, 400 and 9 pixels, so setPixels has to answer true for the first
    // two and false for the last two. init() still runs for all four, and the palette checks hold
    // for the small frames too.
    const struct {
        int width, height;
        uint32_t seed;
    } frames[] = {{64, 48, 1}, {499, 2, 2}, {20, 20, 3}, {3, 3, 4}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.seed);
        const std::vector<uint8_t> pixels = RandomPixels(f.width * f.height, f.seed);
        NeuQuant q(30);
        EXPECT_EQ(q.setPixels(pixels.data(), f.width, f.height), f.width * f.height >= 503);
        q.init();
        bool black = false, white = false;
        for (int i = 0; i < NeuQuant::kNetSize; ++i) {
            const Rgb e = Entry(q, i);
            black = black || Distance(e, {0, 0, 0}) == 0;
            white = white || Distance(e, {255, 255, 255}) == 0;
            if (i > 0) {
                EXPECT_LE(Entry(q, i - 1).g, e.g) << i;
            }
        }
        EXPECT_TRUE(black);
        EXPECT_TRUE(white);
        std::mt19937 rng(f.seed + 100);
        for (int n = 0; n < 2000; ++n) {
            const Rgb c = {int(rng() & 255), int(rng() & 255), int(rng() & 255)};
            // The largest possible distance is 3 * 255 = 765, so the first entry replaces this
            // start value.
            int nearest = 1 << 30;
            for (int i = 0; i < NeuQuant::kNetSize; ++i) nearest = std::min(nearest, Distance(Entry(q, i), c));
            // search() takes blue first. Several entries can be equally near, so the test compares
            // distances and not indices.
            const int got = q.search(c.b, c.g, c.r);
            ASSERT_GE(got, 0);
            ASSERT_LT(got, NeuQuant::kNetSize);
            ASSERT_EQ(Distance(Entry(q, got), c), nearest) << c.r << "," << c.g << "," << c.b;
        }
    }
}

TEST(NeuQuantLearning, FewColoursComeBackExactly)
{
    const Rgb colours[] = {{200, 30, 40}, {10, 180, 60}, {90, 90, 250}, {128, 128, 0}, {255, 0, 255}};
    const int width = 60, height = 50;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        // Colours change every seven pixels and the pattern repeats after 35: pixels 0 to 6 take
        // colour 0, pixel 7 starts colour 1, pixel 35 is colour 0 again.
        const Rgb& c = colours[(i / 7) % 5];
        pixels.insert(pixels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
    }
    NeuQuant q(30);
    // 60 * 50 is 3000 pixels, above the 503 at which the test above expects true.
    ASSERT_TRUE(q.setPixels(pixels.data(), width, height));
    q.init();
    for (const Rgb& c : colours) {
        SCOPED_TRACE(c.r);
        EXPECT_EQ(Distance(Entry(q, q.search(c.b, c.g, c.r)), c), 0);
    }
}

}  // namespace
