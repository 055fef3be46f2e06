// Text drawn on Mesa: a DejaVu Sans line read back against the rendering Pillow made of
// FreeType's glyphs at the pens FreeType and fontTools give (make_dejavu_font.py), the
// built-in font's pixels, and the quads that plain, coloured, transformed and
// sprite-font text put into the batch.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "font_gl_fixture.h"
#include "gfx/graphics_frame.h"
#include "gfx/image_readers.h"

namespace {

using V = TexturedVertex;

class TextGL : public FontGL {
protected:
    static int32_t TextureFromFile(const std::vector<uint8_t>& file)
    {
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(file.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, file.data(), file.size());
        return GR_Texture_Create_From_File(copy, uint32_t(file.size()));
    }
    // A solid w x h texture of one colour.
    static int32_t SolidTexture(int w, int h, uint32_t colour)
    {
        std::vector<uint32_t> pixels(size_t(w) * h, colour);
        return GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(pixels.data()),
                                          uint32_t(pixels.size() * 4), 6, eTextureFlags_None);
    }
    // Text draws are long: the batch is grown first so they are never flushed part-way.
    static std::vector<V> VertsOf(const std::function<void()>& draw) { return GLBatch::VertsOf<V>(draw, 1200); }
};

TEST_F(TextGL, DejaVuLineLandsWhereFreeTypeAndFontToolsPutIt)
{
    const int32_t texture = TextureFromFile(ReadDataFile("dejavu_sans_atlas.png"));
    std::vector<uint8_t> image;
    ASSERT_TRUE(LoadDejaVu(image, texture));
    GR_Text_Set_Font(0);
    // Overlapping glyphs (the kerned A and V) blend as the reference composes them.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    GR_Text_Draw(4, 6, "AV Wa.", -1, -1);         // LINE, LINE_X, LINE_Y of the script
    Graphics::Flush();
    int inked = 0, off = 0;
    CompareWithReference("dejavu_sans_line.png", &inked, &off);
    EXPECT_GT(inked, 100);
    EXPECT_EQ(off, 0) << "pixels that differ from the reference";
}

// The built-in font draws our glyph image: the bar of 'T' and the stem of 'I'.
TEST_F(TextGL, BuiltInFontDrawsItsGlyphs)
{
    GR_Text_Draw(10, 4, "TI", -1, -1);
    Graphics::Flush();
    const std::vector<uint8_t> a = Channel(3);
    const auto at = [&](int x, int y) { return a[size_t(y) * kW + size_t(x)]; };
    // Cells are 8 x 13; letters start one pixel in and two down, bold one pixel wider.
    for (int x = 11; x <= 16; ++x) EXPECT_EQ(at(x, 6), 255) << "bar of T at " << x;
    EXPECT_EQ(at(13, 10), 255);                   // the T's stem
    EXPECT_EQ(at(11, 10), 0);
    EXPECT_EQ(at(22, 8), 255);                    // the I's stem: glyph column 2, cell from 18
    EXPECT_EQ(at(10, 4), 0);
    EXPECT_EQ(at(30, 8), 0);

    // After the texture table is emptied and its slot taken by another texture, the
    // font makes its texture again and leaves the other one alone.
    GR_Texture_Free_All();
    GR_Texture_Init();
    const int32_t other = SolidTexture(4, 4, 0xFF0000FF);
    glClear(GL_COLOR_BUFFER_BIT);
    GR_Text_Draw(10, 4, "TI", -1, -1);
    Graphics::Flush();
    const std::vector<uint8_t> again = Channel(3);
    EXPECT_EQ(again, a);
    FINALIZE_Graphics_Text();
    EXPECT_NE(GR_Texture_Get_NoLoad(other), nullptr);
}

// The built-in font's record carries its glyphs with their kerning pairs and its image
// as a PNG; the font's texture is made with the font from a copy of that image, and its
// page entry covers the image as its header gives it.
TEST_F(TextGL, BuiltInFontIsMadeFromItsEncodedImage)
{
    ASSERT_EQ(ImageKindOf(Font_builtin.image, Font_builtin.imageLength), eImageKind_PNG);
    ImageSourceInfo image;
    ASSERT_TRUE(ReadImageSourceInfo(Font_builtin.image, Font_builtin.imageLength, &image));
    EXPECT_EQ(Font_builtin.glyphCount, 96);
    EXPECT_EQ(Font_builtin.pairTotal, 0);

    CFontTW font(&Font_builtin);
    EXPECT_EQ(font.m_TexWidth, image.width);
    EXPECT_EQ(font.m_TexHeight, image.height);
    // Made with the font, before anything draws or asks for it.
    ASSERT_NE(font.m_pTPE, nullptr);
    ASSERT_GE(font.m_TextureID, 0);
    EXPECT_EQ(font.GetTexture(), int64_t(reinterpret_cast<intptr_t>(font.m_pTPE)));
    const QFTPageEntry& page = *font.m_pTPE;
    EXPECT_EQ(std::vector<int>({page.x, page.y, page.w, page.h, page.cropWidth, page.cropHeight}),
              std::vector<int>({0, 0, image.width, image.height, image.width, image.height}));
    const RTexture* entry = GR_Texture_Get_NoLoad(font.m_TextureID);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->pTexture, nullptr);
    const Texture& texture = *entry->pTexture;
    EXPECT_NE(texture.source, Font_builtin.image) << "the texture owns a copy";
    ASSERT_EQ(texture.sourceLength, uint32_t(Font_builtin.imageLength));
    EXPECT_EQ(std::memcmp(texture.source, Font_builtin.image, texture.sourceLength), 0);

    // Pairs of a record are copied after their glyph, up to the record's total.
    const QFKerningPair pairsOfV[] = {{'A', -2}, {'T', -1}};
    const QFEmbeddedGlyph glyphs[] = {
        {'A', 0, 0, 8, 13, 8, 0, 0, nullptr},
        {'V', 8, 0, 8, 13, 8, 0, 2, pairsOfV},
        {'W', 16, 0, 8, 13, 8, 0, 2, pairsOfV},   // past the total: keeps none
    };
    QFEmbeddedFont record = Font_builtin;
    record.glyphCount = 3;
    record.glyphs = glyphs;
    record.pairTotal = 2;
    CFontTW kerned(&record);
    struct Case {
        int previous, code, shift;
    };
    for (const Case& c : {Case{'A', 'V', 6}, Case{'T', 'V', 7}, Case{'V', 'V', 8}, Case{'A', 'W', 8}}) {
        SCOPED_TRACE(std::string(1, char(c.previous)) + char(c.code));
        EXPECT_EQ(kerned.GetShiftWithKerning(c.previous, c.code), c.shift);
    }
}

// A middle- or bottom-aligned plain block moves up by the font's height (half of it
// for middle) and its other lines' separations; a coloured one by a separation per
// line: for three lines of 16 a separation 20 apart, 8 + 20 (plain) and 30 (coloured)
// above y for middle, 16 + 40 and 60 for bottom. Both keep their lines' x.
TEST_F(TextGL, PlainAndColouredBlocksAlign)
{
    FontChunkWriter w;
    const int32_t texture = SolidTexture(16, 16, 0xFFFFFFFF);
    const uint32_t page = w.PageEntry(16, 16, texture);
    ASSERT_TRUE(w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, {w.Glyph({'a', 0, 0, 8, 16, 10})}, page)}), 17));
    GR_Text_Set_Font(0);
    struct Case {
        int valign;
        float plainTop, colouredTop;              // the first glyph quad's top, border included
    } cases[] = {{0, 100 - 1, 100 - 1}, {1, 100 - 28 - 1, 100 - 30 - 1}, {2, 100 - 56 - 1, 100 - 60 - 1}};
    for (const Case& c : cases) {
        GR_Text_Set_VAlign(c.valign);
        const std::vector<V> plain = VertsOf([] { GR_Text_Draw(50, 100, "a\na\na", 20, -1); });
        const std::vector<V> coloured =
            VertsOf([] { GR_Text_Draw_Color(50, 100, "a\na\na", 20, -1, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 1.0f); });
        ASSERT_EQ(plain.size(), 18u);
        ASSERT_EQ(coloured.size(), 18u);
        EXPECT_EQ(plain[0].y, c.plainTop) << c.valign;
        EXPECT_EQ(coloured[0].y, c.colouredTop) << c.valign;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(coloured[i].x, plain[i].x) << c.valign << " vertex " << i;
            EXPECT_EQ(coloured[i].y - coloured[0].y, plain[i].y - plain[0].y) << c.valign << " vertex " << i;
        }
    }
    // The gradient runs across each line: red at the left, green at the right.
    GR_Text_Set_VAlign(0);
    const std::vector<V> g = VertsOf([] { GR_Text_Draw_Color(0, 0, "a", -1, -1, 0xFF, 0xFF00, 0xFF00, 0xFF, 0.5f); });
    ASSERT_EQ(g.size(), 6u);
    EXPECT_EQ(g[0].colour, 0x7F0000FFu);
    EXPECT_EQ(g[1].colour, 0x7F00FF00u);
    // Ends alike left and right (their top bytes aside) colour each edge in one colour:
    // top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    const std::vector<V> u =
        VertsOf([] { GR_Text_Draw_Color(0, 0, "a", -1, -1, 0xAA112233, 0x112233, 0x445566, 0xBB445566, 0.5f); });
    ASSERT_EQ(u.size(), 6u);
    const uint32_t corners[6] = {0x7F112233, 0x7F112233, 0x7F445566, 0x7F445566, 0x7F445566, 0x7F112233};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(u[i].colour, corners[i]) << "vertex " << i;
}

// Texture-font glyphs of a font at scale 2, offsets (2, 3): the plain line scales the
// offsets but not the one-pixel border; the coloured one places the glyph by its
// unscaled offsets; a text element's line scales only the x offset; the transformed
// line scales offsets and border alike, and its coloured form takes the y offset along
// the x scale. The quad's top-left and bottom-right.
TEST_F(TextGL, ScaledTextureGlyphsLandWhereEachFormPutsThem)
{
    FontChunkWriter w;
    const int32_t texture = SolidTexture(16, 16, 0xFFFFFFFF);
    const uint32_t page = w.PageEntry(16, 16, texture);
    ASSERT_TRUE(
        w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, {w.Glyph({'a', 0, 0, 8, 16, 10, 2, 3})}, page)}), 17));
    GR_Text_Set_Font(0);
    CFontTW* font = Font_Data(0);
    ASSERT_NE(font, nullptr);
    font->m_ScaleX = font->m_ScaleY = 2.0f;
    TStringList list;
    float width = 0, height = 0;
    Split_TextBlock_IDEstyle("a", list, 100, 100, 0, false, 0, 0, 0, 0, width, height);
    struct Case {
        const char* form;
        std::function<void()> draw;
        float left, top, right, bottom;
    } cases[] = {
        {"plain", [] { GR_Text_Draw(50, 100, "a", -1, -1); }, 53, 105, 73, 141},
        {"coloured", [] { GR_Text_Draw_Color(50, 100, "a", -1, -1, 0xFF, 0xFF, 0xFF, 0xFF, 1.0f); }, 51, 102, 71, 138},
        {"text element", [&] { GR_StringList_Draw_IDEstyle(50, 100, list, 0, 0, 0, nullptr, false); }, 53, 102, 73,
         138},
        {"transformed", [] { GR_Text_Draw_Transformed(50, 100, "a", -1, -1, 1, 1, 0); }, 52, 104, 72, 140},
        // At x scale 2 and y scale 1 the y offset goes along the x scale: 100 + 2 x 3 - 1.
        {"transformed coloured",
         [] { GR_Text_Draw_Transformed_Color(50, 100, "a", -1, -1, 1, 0.5f, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1.0f); }, 52,
         105, 72, 123},
    };
    for (const Case& c : cases) {
        const std::vector<V> v = VertsOf(c.draw);
        ASSERT_EQ(v.size(), 6u) << c.form;
        EXPECT_EQ(std::make_pair(v[0].x, v[0].y), std::make_pair(c.left, c.top)) << c.form;
        EXPECT_EQ(std::make_pair(v[2].x, v[2].y), std::make_pair(c.right, c.bottom)) << c.form;
    }
}

// A justified text element spreads the words of every line but a paragraph's last;
// the ascender flag lowers the lines to the baseline.
TEST_F(TextGL, JustifiedTextElementsSpreadTheirWords)
{
    FontChunkWriter w;
    const int32_t texture = SolidTexture(16, 16, 0xFFFFFFFF);
    const uint32_t page = w.PageEntry(16, 16, texture);
    std::vector<uint32_t> glyphs = {w.Glyph({' ', 0, 0, 0, 0, 10}), w.Glyph({'a', 0, 0, 8, 16, 10}),
                                    w.Glyph({'b', 0, 0, 8, 16, 10})};
    ASSERT_TRUE(w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, glyphs, page, 0, 0, 12)}), 17));
    GR_Text_Set_Font(0);
    TStringList list;
    float width = 0, height = 0;
    Split_TextBlock_IDEstyle("ab ab ab", list, 55, 100, 3, true, 0, 0, 0, 0, width, height);
    ASSERT_EQ(list.lines.size(), 2u);
    for (bool ascender : {false, true}) {
        const std::vector<V> v = VertsOf([&] { GR_StringList_Draw_IDEstyle(10, 20, list, 0, 0, 0, nullptr, ascender); });
        ASSERT_EQ(v.size(), 6u * 6u);
        const float top = 20.0f - 1.0f + (ascender ? 16.0f - 12.0f : 0.0f);
        // Line one: a b, then 5 more at the space, a b; line two as it stands.
        const float lefts[] = {9, 19, 9 + 35, 9 + 45, 9, 19};
        const float tops[] = {top, top, top, top, top + 16, top + 16};
        for (int g = 0; g < 6; ++g) {
            EXPECT_EQ(v[size_t(g) * 6].x, lefts[g]) << ascender << " glyph " << g;
            EXPECT_EQ(v[size_t(g) * 6].y, tops[g]) << ascender << " glyph " << g;
        }
    }
}

// Sprite-font text puts the sprite's origin on the pen in every form: rotated or not,
// coloured or not.
TEST_F(TextGL, SpriteFontGlyphsKeepTheirPlaceAcrossForms)
{
    // One texture for every frame keeps the glyphs in one batch.
    const int32_t t = SolidTexture(4, 6, 0xFF00FF00);
    const std::vector<int32_t> frames = {t, t, t};
    const int sprite = AddGlyphSprite(3, 4, 6, 1, 2, frames);
    const int id = Font_AddSpriteExt(sprite, " AB", false, 0);
    ASSERT_EQ(id, 0);
    GR_Text_Set_Font(id);
    const auto drawn = [](const std::function<void()>& draw) {
        std::vector<V> v = VertsOf(draw);
        std::vector<std::pair<float, float>> corners;
        for (const V& p : v) corners.emplace_back(p.x, p.y);
        return corners;
    };
    const auto plain = drawn([] { GR_Text_Draw_Transformed(20, 10, "AB A", -1, -1, 2, 2, 0); });
    ASSERT_EQ(plain.size(), 18u);                 // three glyphs; the space draws nothing
    // Glyph 0's frame top-left: the pen minus the origin, scaled.
    EXPECT_EQ(plain[0], std::make_pair(20.0f - 2.0f, 10.0f - 4.0f));
    EXPECT_EQ(plain[6], std::make_pair(20.0f + 8.0f - 2.0f, 10.0f - 4.0f));
    for (float angle : {0.0005f, 0.01f, -0.02f}) {
        const auto rotated = drawn([&] { GR_Text_Draw_Transformed(20, 10, "AB A", -1, -1, 2, 2, angle); });
        const auto coloured = drawn([&] {
            GR_Text_Draw_Transformed_Color(20, 10, "AB A", -1, -1, 2, 2, angle, 0xFF, 0xFF, 0xFF, 0xFF, 1.0f);
        });
        ASSERT_EQ(rotated.size(), plain.size()) << angle;
        ASSERT_EQ(coloured.size(), plain.size()) << angle;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_NEAR(rotated[i].first, plain[i].first, 0.05f) << angle << " vertex " << i;
            EXPECT_NEAR(rotated[i].second, plain[i].second, 0.05f) << angle << " vertex " << i;
            EXPECT_NEAR(coloured[i].first, plain[i].first, 0.05f) << angle << " vertex " << i;
            EXPECT_NEAR(coloured[i].second, plain[i].second, 0.05f) << angle << " vertex " << i;
        }
    }
    // The plain, untransformed line agrees too, and so does its coloured form: each
    // glyph one advance (4) on from the one before, the space counted.
    const auto line = drawn([] { GR_Text_Draw(20, 10, "AB A", -1, -1); });
    ASSERT_EQ(line.size(), 18u);
    EXPECT_EQ(line[0], std::make_pair(19.0f, 8.0f));
    EXPECT_EQ(line[6], std::make_pair(23.0f, 8.0f));
    EXPECT_EQ(line[12], std::make_pair(31.0f, 8.0f));
    const auto colouredLine =
        drawn([] { GR_Text_Draw_Color(20, 10, "AB A", -1, -1, 0xFF, 0xFF, 0xFF, 0xFF, 1.0f); });
    EXPECT_EQ(colouredLine, line);
}

// A sprite font from a sprite built from pixels (frames on page entries of its own)
// draws its glyphs through the sprite, as the sprite itself draws them.
TEST_F(TextGL, SpriteFontsOfSpritesBuiltWhileRunningDraw)
{
    const std::vector<uint32_t> pixels(size_t(12) * 6, 0xFF00FF00);
    const int sprite = Sprite_AddEmpty("spr_made");
    CSprite* s = Sprite_Data(sprite);
    ASSERT_TRUE(s->LoadFromData(pixels.data(), 12, 6, 3, false, false, false, 1, 2, true));
    ASSERT_TRUE(s->i_localtpe);
    const std::vector<V> frame = VertsOf([&] { s->Draw(1, 20, 10, 1, 1, 0, 0xFFFFFF, 1); });   // 'A' is frame 1
    ASSERT_EQ(frame.size(), 6u);
    GR_Text_Set_Font(Font_AddSpriteExt(sprite, " AB", false, 0));
    const std::vector<V> plain = VertsOf([] { GR_Text_Draw(20, 10, "A", -1, -1); });
    ASSERT_EQ(plain.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(plain[i].u, frame[i].u) << i;
        EXPECT_EQ(plain[i].v, frame[i].v) << i;
    }
    // Each frame has a texture of its own: a line of one letter stays in one batch.
    EXPECT_EQ(VertsOf([] { GR_Text_Draw_Color(20, 10, "AA", -1, -1, 0xFF, 0xFF00, 0xFF0000, 0xFF, 1.0f); }).size(),
              12u);
}

// A coloured sprite-font line shades each glyph by where it stands on the line, spaces
// included; the transformed form counts only the glyphs it has drawn. Red to blue over
// "A B" (12 wide): B stands at 8, and is the second glyph drawn, at 4.
TEST_F(TextGL, SpriteFontGradientsFollowTheGlyphsPlace)
{
    const int32_t t = SolidTexture(4, 6, 0xFFFFFFFF);
    const std::vector<int32_t> frames = {t, t, t};
    GR_Text_Set_Font(Font_AddSpriteExt(AddGlyphSprite(3, 4, 6, 0, 0, frames), " AB", false, 0));
    struct Case {
        const char* form;
        std::function<void()> draw;
        uint32_t left, right;                     // top colours of B
    } cases[] = {
        {"coloured", [] { GR_Text_Draw_Color(20, 10, "A B", -1, -1, 0xFF, 0xFF0000, 0xFF0000, 0xFF, 1.0f); },
         0xAA0055, 0xFF0000},
        {"transformed coloured",
         [] { GR_Text_Draw_Transformed_Color(20, 10, "A B", -1, -1, 1, 1, 0, 0xFF, 0xFF0000, 0xFF0000, 0xFF, 1.0f); },
         0x5500AA, 0xAA0055},
    };
    for (const Case& c : cases) {
        const std::vector<V> v = VertsOf(c.draw);
        ASSERT_EQ(v.size(), 12u) << c.form;
        EXPECT_EQ(v[0].colour & 0xFFFFFF, 0x0000FFu) << c.form;
        EXPECT_EQ(v[6].x, 28.0f) << c.form;
        EXPECT_EQ(v[6].colour & 0xFFFFFF, c.left) << c.form;
        EXPECT_EQ(v[7].colour & 0xFFFFFF, c.right) << c.form;
    }
}

// The game's road: a sprite font whose string begins with a space, drawn transformed
// with a gradient; right alignment moves the line back by its scaled width.
TEST_F(TextGL, TransformedColouredSpriteTextAlignsAlongItsBaseline)
{
    const int32_t t = SolidTexture(5, 7, 0xFFFFFFFF);
    const std::vector<int32_t> frames = {t, t, t};
    const int sprite = AddGlyphSprite(3, 5, 7, 0, 0, frames);
    GR_Text_Set_Font(Font_AddSpriteExt(sprite, " XY", false, 0));
    GR_Text_Set_HAlign(2);
    const std::vector<V> v = VertsOf(
        [] { GR_Text_Draw_Transformed_Color(80, 20, "XY", -1, -1, 2, 3, 90, 0xFF, 0xFF00, 0xFF0000, 0xFF, 1.0f); });
    ASSERT_EQ(v.size(), 12u);
    // Rotated a quarter turn, the baseline runs up: the line starts 20 (2 x 2 x 5) below y.
    EXPECT_NEAR(v[0].x, 80.0f, 1e-3f);
    EXPECT_NEAR(v[0].y, 40.0f, 1e-3f);
    EXPECT_NEAR(v[6].y, 30.0f, 1e-3f);
    EXPECT_EQ(v[0].colour & 0xFFFFFF, 0x0000FFu);  // top-left of the first glyph: the first colour
}

// The transformed coloured line starts at the pen less the sprite's origin rotated and
// scaled by the x scale in both of its components, whatever the y scale: origin (1, 2),
// scales 2 and 3, so (2, 4) back from (20, 10) unrotated and (4, -2) back at 90 degrees.
TEST_F(TextGL, TransformedColouredSpriteTextScalesTheOriginByTheXScale)
{
    const int32_t t = SolidTexture(4, 6, 0xFFFFFFFF);
    const std::vector<int32_t> frames = {t, t, t};
    GR_Text_Set_Font(Font_AddSpriteExt(AddGlyphSprite(3, 4, 6, 1, 2, frames), " AB", false, 0));
    const struct {
        float angle;
        float x, y;                               // the first glyph's top-left corner
    } cases[] = {{0, 20 - 2, 10 - 4}, {90, 20 - 4, 10 + 2}};
    for (const auto& c : cases) {
        const std::vector<V> v = VertsOf([&] {
            GR_Text_Draw_Transformed_Color(20, 10, "A", -1, -1, 2, 3, c.angle, 0xFF, 0xFF, 0xFF, 0xFF, 1.0f);
        });
        ASSERT_EQ(v.size(), 6u) << c.angle;
        EXPECT_NEAR(v[0].x, c.x, 1e-3f) << c.angle;
        EXPECT_NEAR(v[0].y, c.y, 1e-3f) << c.angle;
    }
}

}  // namespace
