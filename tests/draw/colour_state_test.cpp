// Drawing colour and alpha state, the colour packers and the corner colours of quads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "draw/draw_state.h"

namespace {

// Checks the global drawing colour and alpha through the functions that set, pack, blend and read
// them, along with the circle tables and the four corner colours of a quad. The state is shared by
// the whole process, so each test starts from opaque black with vertex marking off. Within a test,
// the order of calls matters, because later expectations build on the alpha or colour left by
// earlier setters.
class ColourState : public ::testing::Test {
protected:
    void SetUp() override
    {
        Draw_Alpha = 255;
        Draw_Color = 0xFF000000u;
        g_MarkVerts = 0;
    }
    // The same reset runs afterwards, so later tests don't inherit a changed colour or marking.
    void TearDown() override { SetUp(); }
};

TEST_F(ColourState, ConvertAlphaClampsAndTruncates)
{
    // Scaling by 255 truncates: 0.5 gives 127.5 and so 127, 0.999 gives 254.7 and so 254. NaN must
    // come out as 0.
    struct Case {
        float alpha;
        uint32_t expected;
    } cases[] = {{0.0f, 0},   {1.0f, 255},  {0.5f, 127}, {0.999f, 254}, {1.5f, 255},
                 {-0.2f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 255}};
    for (const Case& c : cases) EXPECT_EQ(ConvertAlpha(c.alpha), c.expected) << c.alpha;
}

TEST_F(ColourState, AlphaAndColourStayTogether)
{
    QFTWS_draw_set_alpha(0.5f);
    EXPECT_EQ(Draw_Alpha, 127u);
    QFTWS_draw_set_colour(0xAB123456u);           // the script colour's top byte is ignored
    EXPECT_EQ(GR_Draw_Get_Color(), 0x7F123456u);
    // The getter reads back the stored byte, so 0.5 returns as 127/255, about 0.498.
    EXPECT_FLOAT_EQ(GR_Draw_Get_Alpha(), 127.0f / 255.0f);
    QFTWS_draw_set_alpha(1.5f);
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF123456u);
    QFTWS_draw_set_alpha(-0.2f);
    EXPECT_EQ(GR_Draw_Get_Color(), 0x00123456u);
}

TEST_F(ColourState, PackersAndGettersAgreeOnTheirBitPositions)
{
    // The four-argument packer puts its first argument in bits 16-23, and the getters
    // read it back from there; the script colour keeps red in the low byte.
    EXPECT_EQ(GR_RGBA_To_D3DColor(0x11, 0x22, 0x33, 0x44), 0x44112233u);
    EXPECT_EQ(GR_RGBA_To_D3DColor(0x111, 0x222, 0x333, 0x144), 0x44112233u);
    // Each channel keeps only its low byte: 0x1FF becomes 0xFF and 0x180 becomes 0x80.
    EXPECT_EQ(GR_Draw_Create_Color(0x1FF, 0, 0x180), 0x008000FFu);
    GR_Draw_Set_Color4(200, 100, 50, 0.5f);
    EXPECT_EQ(Draw_Alpha, 127u);
    EXPECT_EQ(GR_Draw_Get_D3DColor(), 0x7FC86432u);
    EXPECT_EQ(GR_Draw_Get_Color_Red(), 200u);
    EXPECT_EQ(GR_Draw_Get_Color_Green(), 100u);
    EXPECT_EQ(GR_Draw_Get_Color_Blue(), 50u);
    // The three-channel setter leaves alpha alone, so 0x7F from the call above remains.
    GR_Draw_Set_Color3(1, 2, 3);
    EXPECT_EQ(GR_Draw_Get_D3DColor(), 0x7F010203u);
    EXPECT_EQ(GR_Color_To_D3DColor(0xAA112233u, 0x1FF), 0xFF112233u);
    EXPECT_EQ(GR_D3DColor_Change_Alpha(0xFF112233u, 0x10), 0x10112233u);
}

TEST_F(ColourState, MergeRoundsPerChannelWithoutClampingT)
{
    // Halves round to the even neighbour: 1.5 and 2.5 both give 2, where adding a half and
    // truncating would turn 2.5 into 3.
    struct Case {
        uint32_t c1, c2;
        float t;
        uint32_t expected;
    } cases[] = {
        {0x0000FF, 0xFF0000, 0.5f, 0x800080},     // 127.5 ties to 128
        {0x000001, 0x000002, 0.5f, 0x000002},     // 1.5 ties to 2
        {0x000003, 0x000004, 0.5f, 0x000004},     // 3.5 ties to 4
        {0x000002, 0x000003, 0.5f, 0x000002},     // 2.5 ties to 2
        {0xFF102030, 0x00405060, 0.0f, 0x102030}, // the alpha byte is dropped
        {0x000000, 0x000064, 2.0f, 0x0000C8},     // t past 1 extrapolates
    };
    for (const Case& c : cases) EXPECT_EQ(GR_Color_Merge(c.c1, c.c2, c.t), c.expected) << std::hex << c.c1;
}

TEST_F(ColourState, CirclePrecisionSnapsToMultiplesOfFour)
{
    INITIALIZE_Graphics_Draw();
    EXPECT_EQ(GR_Draw_Get_Circle_Precision(), 24);
    EXPECT_FLOAT_EQ(g_circle_cos[6], std::cos(3.1415927f / 2.0f));
    EXPECT_NE(g_circle_sin[24], 0.0f);            // the closing entry is computed, not copied
    EXPECT_NEAR(g_circle_sin[24], 0.0f, 1e-5f);
    // Requests round down to a multiple of four and stay within 4 to 64, so a quarter turn falls
    // exactly on entry n / 4.
    struct Case {
        int asked, expected;
    } cases[] = {{1, 4}, {5, 4}, {-3, 4}, {63, 60}, {64, 64}, {100, 64}, {30, 28}};
    for (const Case& c : cases) {
        GR_Draw_Circle_Precision(c.asked);
        EXPECT_EQ(GR_Draw_Get_Circle_Precision(), c.expected) << c.asked;
        EXPECT_NEAR(g_circle_cos[c.expected], 1.0f, 1e-6f);
        EXPECT_NEAR(g_circle_sin[c.expected / 4], 1.0f, 1e-6f);
    }
    // The fixture doesn't reset the precision, so the default of 24 is put back here.
    INITIALIZE_Graphics_Draw();
}

TEST_F(ColourState, CornerColours)
{
    // With marking on, corner k overwrites two colour bits: bit 0 takes the low bit of k and bit
    // 16 its high bit. For 0x0000FF, corner 2 therefore gives 0x0100FE.
    struct Case {
        int mark;
        uint32_t colour;
        float alpha;
        uint32_t expected[4];
    } cases[] = {
        {0, 0xFFFFFF, 1.0f, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {1, 0xFFFFFF, 1.0f, {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}},
        {0, 0x0000FF, 0.5f, {0x7F0000FF, 0x7F0000FF, 0x7F0000FF, 0x7F0000FF}},
        {1, 0x0000FF, 0.5f, {0x7F0000FE, 0x7F0000FF, 0x7F0100FE, 0x7F0100FF}},
        {0, 0xFFFFFF, 0.5f, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
        {0, 0x123456, 2.0f, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
        {0, 0x123456, -1.0f, {0x00123456, 0x00123456, 0x00123456, 0x00123456}},
    };
    for (const Case& c : cases) {
        g_MarkVerts = c.mark;
        const uint32_t* got = Graphics::GetColourArray(c.colour, c.alpha);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.expected[k]) << std::hex << c.colour << " corner " << k;
    }
}

}  // namespace
