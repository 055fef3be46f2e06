// Colour built-ins against Python: colours from hue, saturation and value and back by
// colorsys, blends by numpy's round-half-even (tests/data/drawbuiltins, made once by
// make_colour_vectors.py); the drawing colour and alpha words; the clear rules.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "builtins/colour_builtins.h"
#include "draw/draw_state.h"
#include "draw_builtin_call.h"

namespace {

#include "../data/drawbuiltins/colour_vectors.inc"

// Colour built-ins are called by name through the table, and some also through their direct QFTWS_
// entries, which must agree with it. Expected values come from the included vector tables, while
// literal cases cover wrapping, rounding and odd input. Alpha and colour share the global word
// Draw_Color, which outlives a test, so setup puts both back to known values before each one. The
// last test looks at refusals instead, through the captured error text.
class ColourBuiltins : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterDrawingRows(); }
    void SetUp() override
    {
        MakeGlobalRoot();
        QFTWS_draw_set_alpha(1.0f);
        QFTWS_draw_set_colour(0);
    }
    void TearDown() override { FreeEveryObject(); }

    // Reads the result as a real without checking its kind, so it suits only built-ins that return
    // a number.
    static double Real(const char* name, const std::vector<QFRValue>& args) { return Call(name, args).val; }

    ErrorCapture errors;
};

// Red is at shift 0, green at 8 and blue at 16: Channel(0x123456, 8) is 0x34. Going through
// int64_t keeps colours above the 32-bit signed range intact.
int Channel(double colour, int shift) { return (int64_t(colour) >> shift) & 255; }

TEST_F(ColourBuiltins, HsvColoursEqualColorsys)
{
    for (const HsvCase& c : kHsvCases) {
        for (const char* name : {"make_colour_hsv", "make_color_hsv"}) {
            const double got = Real(name, {R(c.h), R(c.s), R(c.v)});
            // Only cases marked near may be one step off in a channel; the others must match
            // exactly.
            const int slack = c.near ? 1 : 0;
            EXPECT_NEAR(Channel(got, 0), c.r, slack) << name << "(" << c.h << ", " << c.s << ", " << c.v << ")";
            EXPECT_NEAR(Channel(got, 8), c.g, slack) << name << "(" << c.h << ", " << c.s << ", " << c.v << ")";
            EXPECT_NEAR(Channel(got, 16), c.b, slack) << name << "(" << c.h << ", " << c.s << ", " << c.v << ")";
            // A negative result fails here too, because shifting it right leaves a negative
            // number, not 0.
            EXPECT_EQ(int64_t(got) >> 24, 0) << "no alpha";
        }
    }
}

TEST_F(ColourBuiltins, HueSaturationAndValueEqualColorsys)
{
    for (const ToHsvCase& c : kToHsvCases) {
        // colorsys gives a hue of 255 for 360 degrees only in the limit: both ends are red.
        const double hue = Real("colour_get_hue", {R(c.colour)});
        // The remainder makes 255 and 0 compare equal. It does not join values on either side of
        // the seam: 254.9999 against 0 would still fail.
        EXPECT_NEAR(std::fmod(hue, 255.0), std::fmod(c.h, 255.0), 1e-3) << "hue of " << c.colour;
        EXPECT_NEAR(Real("color_get_saturation", {R(c.colour)}), c.s, 1e-3) << "saturation of " << c.colour;
        EXPECT_NEAR(Real("colour_get_value", {R(c.colour)}), c.v, 1e-3) << "value of " << c.colour;
    }
    // Single precision all through, as scripts see it.
    EXPECT_EQ(Real("colour_get_hue", {R(255 + 128 * 256)}), double(21.33333396911621f));
}

TEST_F(ColourBuiltins, MergeEqualsNumpyRoundHalfEven)
{
    for (const MergeCase& c : kMergeCases) {
        const double got = Real("merge_colour", {R(c.c1), R(c.c2), R(c.t)});
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(got, shift), Channel(c.merged, shift), c.near ? 1 : 0)
                << "merge_colour(" << c.c1 << ", " << c.c2 << ", " << c.t << ") channel " << shift;
        EXPECT_EQ(int64_t(got) >> 24, 0);
    }
    // Half of 255 is 127.5, which rounds to the even 128.
    EXPECT_EQ(Real("merge_color", {R(0), R(255), R(0.5)}), 128.0);
    // The amount is not limited to 1: 255 * 2 is 510, and its low eight bits are 254.
    EXPECT_EQ(Real("merge_color", {R(0), R(255), R(2)}), 254.0);
}

// The direct entry compiled code calls with three reals gives the built-in's result:
// the colours truncated and wrapped to 32 bits, the amount rounded to a float.
TEST_F(ColourBuiltins, MergeDirectEntryEqualsTheBuiltIn)
{
    std::vector<std::array<double, 3>> cases;
    for (const MergeCase& c : kMergeCases) cases.push_back({double(c.c1), double(c.c2), double(c.t)});
    const double nan = std::nan("");
    // These inputs stress the conversions. 0x123456 + 0.99 must drop its fraction, 2^32 + 0x80
    // must wrap to 0x80, and 0.1 + 1e-12 becomes the same float as 0.1. The last row holds 2^63,
    // one past the largest int64_t, and -2^63, the smallest.
    cases.insert(cases.end(), {{0x123456 + 0.99, 0xFEDCBA - 0.5, 0.25},
                               {-1, 0x10FF00FF, 0.5},
                               {4294967296.0 + 0x80, 0x7FFFFFFF, 0.1},
                               {0x00FF00, 0x00FF00, 1e9},
                               {0x00FF00, 0x00FF00, 0.3},
                               {0xFF, 0xFF00, 0.1 + 1e-12},
                               {0xFF, 0xFF00, -0.75},
                               {0xFF, 0xFF00, nan},
                               {1e30, 0xFF00, 0.5},
                               {-1e30, nan, 0.5},
                               {9223372036854775808.0, -9223372036854775808.0, 0.5}});
    for (const auto& [c1, c2, t] : cases) {
        const double table = Real("merge_colour", {R(c1), R(c2), R(t)});
        // The comparison is exact, and since NaN never equals itself, both paths must also return
        // an ordinary number for the NaN inputs.
        EXPECT_EQ(QFTWS_merge_colour(c1, c2, t), table) << "merge_colour(" << c1 << ", " << c2 << ", " << t << ")";
    }
}

TEST_F(ColourBuiltins, RgbSumsAndChannels)
{
    struct Case {
        double r, g, b, want;
    };
    // The channels are summed without clamping or masking: a red of 300 stays 300 and so spills
    // into green's bits, and -1 stays -1. The last case adds up to 1 + 512 + 196608 = 197121.
    const Case cases[] = {{255, 0, 0, 255}, {0, 0, 255, 16711680}, {300, 0, 0, 300}, {-1, 0, 0, -1},
                          {1, 2, 3, 1 + 2 * 256 + 3 * 65536}};
    for (const Case& c : cases) {
        EXPECT_EQ(Real("make_colour_rgb", {R(c.r), R(c.g), R(c.b)}), c.want);
        EXPECT_EQ(double(QFTWS_make_color_rgb(int64_t(c.r), int64_t(c.g), int64_t(c.b))), c.want);
    }
    const double colour = 0x123456;
    EXPECT_EQ(Real("colour_get_red", {R(colour)}), 0x56);
    EXPECT_EQ(Real("color_get_green", {R(colour)}), 0x34);
    EXPECT_EQ(Real("colour_get_blue", {R(colour)}), 0x12);
    // The direct entries must ignore the top byte; blue shows it best, as an unmasked shift by 16
    // would give 0x7F12 instead of 0x12.
    EXPECT_EQ(QFTWS_color_get_red(0x7F123456), 0x56);
    EXPECT_EQ(QFTWS_color_get_green(0x7F123456), 0x34);
    EXPECT_EQ(QFTWS_color_get_blue(0x7F123456), 0x12);
}

TEST_F(ColourBuiltins, AlphaAndColourShareTheDrawingWord)
{
    struct Case {
        double set, get;
    };
    // Alpha is kept as a byte, so 0.5 becomes 127 and reads back as 127/255, about 0.498, worked
    // out in float. Values outside 0 to 1 are clamped: 2 reads back as 1 and -1 as 0.
    const Case cases[] = {{0.5, double(127.0f / 255.0f)}, {2, 1}, {-1, 0}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        Call("draw_set_alpha", {R(c.set)});
        EXPECT_EQ(Real("draw_get_alpha", {}), c.get) << "draw_set_alpha(" << c.set << ")";
    }
    Call("draw_set_alpha", {R(0.5)});
    Call("draw_set_colour", {R(double(0x7F0000FF))});   // a top byte of its own is dropped
    EXPECT_EQ(Draw_Color, 0x7F0000FFu);
    EXPECT_EQ(Real("draw_get_colour", {}), 255.0);
    Call("draw_set_color", {R(0x00FF00)});
    // A new colour replaces the low 24 bits only; the 0x7F on top is the alpha of 0.5 set above.
    EXPECT_EQ(Draw_Color, 0x7F00FF00u);
    EXPECT_EQ(Real("draw_get_color", {}), double(0x00FF00));
}

TEST_F(ColourBuiltins, ClearsRefuseHalfGivenColoursAndWrongCounts)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* error;
    };
    // An argument passed as undefined has to count as not given, which the second case needs in
    // order to supply alpha without a colour.
    QFRValue undefined;
    SetUndefined(&undefined);
    const Case cases[] = {
        {"draw_clear_ext", {R(255)}, "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {"draw_clear_ext", {undefined, R(1)}, "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
        {"draw_clear_depth", {}, "draw_clear_depth() - should be passed a single parameter"},
        {"draw_clear_depth", {R(1), R(2)}, "draw_clear_depth() - should be passed a single parameter"},
        {"draw_clear_stencil", {}, "draw_clear_stencil() - should be passed a single parameter"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find(c.error), std::string::npos) << c.name << ": " << report;
    }
}

}  // namespace
