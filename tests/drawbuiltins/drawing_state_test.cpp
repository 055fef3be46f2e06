// The drawing rows' own rules that need no rendering: circle precision, the primitive
// builder's vertex limit, the text state, measuring arguments, texture scale and
// coordinates, font checks, and the sprite rows' refusals.
#include <gtest/gtest.h>

#include <string>

#include "builtins/sprite_draw_builtins.h"
#include "draw/primitives.h"
#include "draw/text_draw.h"
#include "draw_builtin_call.h"
#include "fonts/font_fixtures.h"
#include "gfx/image_readers.h"
#include "runner/room_main.h"

namespace {

// Each test sets drawing state through the built-in table, then reads it back from the matching
// getter or from globals such as g_NumPrims, prim_v and g_TextureScale. Refusals are recognised by
// the captured error text, and the sprite rows are also entered directly with a null self. The
// state is global and outlives a test, so the fixture resets the fonts on both sides of it and
// returns circle precision to 24, the value the first test expects to find.
class DrawingState : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterDrawingRows(); }
    void SetUp() override
    {
        MakeGlobalRoot();
        ResetFontState();
    }
    void TearDown() override
    {
        Call("draw_set_circle_precision", {R(24)});
        ResetFontState();
        FreeEveryObject();
    }

    ErrorCapture errors;
};

TEST_F(DrawingState, CirclePrecisionIsAMultipleOfFourFrom4To64)
{
    EXPECT_EQ(Call("draw_get_circle_precision", {}).val, 24.0);
    // Values are rounded down to a multiple of four and held between 4 and 64: 30 gives 28 and 7
    // gives 4, while 3 and -5 rise to 4 and 100 falls to 64.
    const double cases[][2] = {{3, 4}, {7, 4}, {100, 64}, {30, 28}, {-5, 4}, {64, 64}, {8, 8}};
    for (const auto& c : cases) {
        Call("draw_set_circle_precision", {R(c[0])});
        EXPECT_EQ(Call("draw_get_circle_precision", {}).val, c[1]) << c[0];
    }
}

TEST_F(DrawingState, ThePrimitiveBuilderKeepsTheFirst1001Vertices)
{
    Call("draw_primitive_begin", {R(4)});
    // Each vertex carries its own index as x, so the last slot shows which vertices were kept. It
    // must hold 1000; if later vertices overwrote it, it would end at 1499.
    for (int i = 0; i < 1500; ++i) Call("draw_vertex", {R(i), R(i)});
    EXPECT_EQ(g_NumPrims, kMaxPrimVerts);
    EXPECT_EQ(prim_v[kMaxPrimVerts - 1].x, 1000.0f);
    // Beginning again must empty the full list, or the single vertex added next would not land in
    // slot 0.
    Call("draw_primitive_begin_texture", {R(5), R(-1)});
    EXPECT_EQ(g_NumPrims, 0);
    EXPECT_EQ(g_PrimType, 5);
    Call("draw_vertex_texture_colour", {R(1), R(2), R(0.25), R(0.5), R(0x0000FF), R(0.5)});
    ASSERT_EQ(g_NumPrims, 1);
    // The alpha of 0.5 becomes 0x7F in the top byte, above the unchanged colour 0x0000FF.
    EXPECT_EQ(prim_v[0].colour, 0x7F0000FFu);
    EXPECT_EQ(prim_v[0].u, 0.25f);
    EXPECT_EQ(prim_v[0].v, 0.5f);
}

TEST_F(DrawingState, ABadPrimitiveTextureIsRefusedWithAnEmptyList)
{
    Call("draw_primitive_begin", {R(4)});
    // One vertex is put in first, so that the count of 0 below proves the refused call emptied the
    // list. The new type 6 is stored as well, despite the refusal.
    Call("draw_vertex", {R(1), R(1)});
    const std::string report = errors.During([] { Call("draw_primitive_begin_texture", {R(6), R(12345678)}); });
    EXPECT_NE(report.find("Illegal texture supplied."), std::string::npos) << report;
    EXPECT_EQ(g_PrimType, 6);
    EXPECT_EQ(g_NumPrims, 0);
}

TEST_F(DrawingState, AlignmentsFontAndMeasuringArguments)
{
    // Only 0, 1 and 2 are kept as given; 7 and -1 both read back as 0.
    const double aligns[][2] = {{7, 0}, {2, 2}, {1, 1}, {-1, 0}, {0, 0}};
    for (const auto& a : aligns) {
        Call("draw_set_halign", {R(a[0])});
        EXPECT_EQ(Call("draw_get_halign", {}).val, a[1]);
        Call("draw_set_valign", {R(a[0])});
        EXPECT_EQ(Call("draw_get_valign", {}).val, a[1]);
    }
    // An unknown font raises no error, and the getter then hands back a reference whose index is
    // -1.
    EXPECT_EQ(errors.During([] { Call("draw_set_font", {R(999)}); }), "");
    const QFRValue font = Call("draw_get_font", {});
    EXPECT_EQ(font.Kind(), unsigned(VALUE_REF));
    EXPECT_EQ(int32_t(font.v64 & 0xFFFFFFFF), -1);
    // The reference packs two numbers into 64 bits: the index in the low half, checked above, and
    // this fixed tag in the high half.
    EXPECT_EQ(int32_t(font.v64 >> 32), 0x01000006);

    const double plain = Call("string_width", {S("abc\nlonger line")}).val;
    EXPECT_GT(plain, 0.0);
    // A width of -1 means no wrapping, so the result must equal the plain width of the same two
    // lines.
    EXPECT_EQ(Call("string_width_ext", {S("abc\nlonger line"), R(-1), R(-1)}).val, plain);
    // Sizes too big for an int must act like the largest int, 2147483647, and not wrap round to
    // some other width.
    EXPECT_EQ(Call("string_width_ext", {S("abc"), R(1e12), R(5e12)}).val,
              Call("string_width_ext", {S("abc"), R(2147483647), R(2147483647)}).val);
    EXPECT_EQ(Call("string_height_ext", {S("a b c d"), R(-1), R(-1e12)}).val,
              Call("string_height", {S("a b c d")}).val);
}

TEST_F(DrawingState, TextureScaleAndCoordinates)
{
    // The fixture does not reset the texture scale, so this test saves it and puts it back itself.
    const int saved = g_TextureScale;
    // 3 and 6 are not powers of two, and 0 and -4 are not positive. Each must be refused with the
    // old scale left in place.
    for (double bad : {3.0, 0.0, -4.0, 6.0}) {
        const std::string report = errors.During([&] { Call("texture_global_scale", {R(bad)}); });
        EXPECT_NE(report.find("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"),
                  std::string::npos)
            << bad;
        EXPECT_EQ(g_TextureScale, saved);
    }
    Call("texture_global_scale", {R(4)});
    EXPECT_EQ(g_TextureScale, 4);
    g_TextureScale = saved;

    const QFRValue uvs = Call("texture_get_uvs", {R(-1)});
    ASSERT_EQ(uvs.Kind(), unsigned(VALUE_ARRAY));
    // Stops the test on a wrong length, before the loop below indexes eight elements.
    ASSERT_EQ(uvs.pArray->length, 8);
    const double want[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(uvs.pArray->m_Array[i].val, want[i]) << i;
}

TEST_F(DrawingState, FontRowsNameTheFontTheyMiss)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* error;
    };
    std::vector<uint8_t> image;
    ASSERT_TRUE(LoadDejaVu(image));
    // The loaded font answers to index 0 and nothing answers to 5, so the first two rows fail on
    // the kind of font and the last two on a missing one.
    const Case cases[] = {
        {"font_enable_sdf", {R(0), R(1)}, "SDF rendering mode can only be dynamically enabled"},
        {"font_sdf_spread", {R(0), R(8)}, "font_sdf_spread() - SDF spread value can only be changed"},
        {"font_enable_effects", {R(5), R(1)}, "font_enable_effects() - font not found"},
        {"font_get_texture", {R(5)}, "font_get_texture argument 1 invalid reference to (font)"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find(c.error), std::string::npos) << c.name << ": " << report;
    }
    // A font that refuses the distance-field switch can still be asked about it: it reports off,
    // and its stored spread.
    EXPECT_EQ(Call("font_get_sdf_enabled", {R(0)}).val, 0.0);
    EXPECT_EQ(Call("font_get_sdf_spread", {R(0)}).val, double(Font_Data(0)->m_SDFSpread));
    // A character the font cannot give returns nothing and raises nothing.
    QFRValue glyph;
    EXPECT_EQ(errors.During([&] { glyph = Call("font_cache_glyph", {R(0), R(0x4E00)}); }), "");
    EXPECT_NE(glyph.Kind(), unsigned(VALUE_OBJECT));
    const QFRValue a = Call("font_cache_glyph", {R(0), R('A')});
    EXPECT_EQ(a.Kind(), unsigned(VALUE_OBJECT));
}

TEST_F(DrawingState, SpriteRowsOutsideInstancesAndRooms)
{
    // Tiled forms return before reading anything when no room runs.
    ASSERT_EQ(Run_Room, nullptr);
    EXPECT_EQ(errors.During([] { Call("draw_sprite_tiled", {R(99), R(0), R(0), R(0)}); }), "");
    // A lone string would be a wrong first argument and leave the rest missing, so an empty report
    // shows that nothing was fetched.
    EXPECT_EQ(errors.During([] { Call("draw_sprite_tiled_ext", {S("x")}); }), "");

    EXPECT_NE(errors.During([] { Call("draw_self", {}); }).find("draw_self() can only be called from an instance"),
              std::string::npos);
    struct Case {
        void (*call)();
        const char* error;
    };
    // Self is null in each call. The first three fail because a negative subimage needs an
    // instance to take it from; the last has a valid subimage but names sprite 7, which does not
    // exist.
    const Case cases[] = {
        {[] { QFTWS_draw_sprite(nullptr, 0, -1.0f, 0, 0); },
         "draw_sprite() can only be called with a negative index from an instance"},
        {[] { QFTWS_draw_sprite_ext(nullptr, 0, -1.0f, 0, 0, 1, 1, 0, 0xFFFFFF, 1); },
         "draw_sprite_ext() can only be called with a negative index from an instance"},
        {[] { QFTWS_draw_sprite_part(nullptr, 0, -2.0f, 0, 0, 1, 1, 0, 0); },
         "draw_sprite_part() can only be called with a negative index from an instance"},
        {[] { QFTWS_draw_sprite(nullptr, 7, 0.0f, 0, 0); }, "Unable to render sprite 7"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During(c.call);
        EXPECT_NE(report.find(c.error), std::string::npos) << report;
    }
    // The part forms draw nothing of a missing sprite, and say nothing of it; the
    // extended part's own draw, as its table form, passes a negative subimage on when
    // self is no instance.
    EXPECT_EQ(errors.During([] { DrawSpritePartExtOfFigures(nullptr, 7, 0.0f, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1); }),
              "");
    EXPECT_EQ(errors.During([] { DrawSpritePartExtOfFigures(nullptr, 0, -2.0f, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1); }),
              "");
}

}  // namespace
