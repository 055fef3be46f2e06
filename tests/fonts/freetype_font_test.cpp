// Fonts opened from a font file: DejaVu Sans at 12 points against python3-freetype's
// bitmaps and metrics, fontTools' kern table and a numpy distance field
// (make_freetype_glyphs.py); the glyph cache's re-cut and eviction; a line drawn on
// Mesa against Pillow's composition; files that cannot be fonts.
#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/load_save.h"
#include "draw/font_kern_table.h"
#include "font_gl_fixture.h"
#include "gfx/graphics_texture.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {


struct RefGlyph {
    std::string mode;
    int code = 0, width = 0, rows = 0, advance = 0, xOffset = 0, top = 0;
    std::vector<uint8_t> coverage;                // rows x width
};

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<RefGlyph> ReadGlyphTable(int* last)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/fonts/freetype_glyphs.txt");
    std::string word, hex;
    in >> word >> *last;
    std::vector<RefGlyph> out;
    RefGlyph g;
    while (in >> g.mode >> g.code >> g.width >> g.rows >> g.advance >> g.xOffset >> g.top >> hex) {
        g.coverage = hex == "-" ? std::vector<uint8_t>{} : Hex(hex);
        out.push_back(g);
    }
    return out;
}

// Fonts from files need the texture table and, for bare paths, the sandbox off.
class FreeTypeFont : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        GR_Texture_Init();
        m_sandbox = option_disablesandbox;
        option_disablesandbox = true;
        m_aa = g_FontAntialias;
    }
    void TearDown() override
    {
        g_FontAntialias = m_aa;
        option_disablesandbox = m_sandbox;
        FontTest::TearDown();
        GR_Texture_Free_All();
    }
    // The alpha of texel (x, y) of the font's cache texture.
    static int Alpha(const CFontTW* font, int x, int y)
    {
        const Texture* t = GR_Texture_Get_NoLoad(font->m_TextureID)->pTexture;
        return t->pixels[(size_t(y) * size_t(t->width) + size_t(x)) * 4 + 3];
    }

    bool m_sandbox = false, m_aa = true;
};

TEST_F(FreeTypeFont, GlyphsAndMetricsEqualFreeTypeRenderings)
{
    int last = 0;
    const std::vector<RefGlyph> table = ReadGlyphTable(&last);
    ASSERT_GE(table.size(), 6u);
    for (const RefGlyph& want : table) {
        SCOPED_TRACE(want.mode + " " + std::to_string(want.code));
        g_FontAntialias = want.mode == "aa";
        const int32_t id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127);
        ASSERT_GE(id, 0);
        CFontTW* font = Font_Data(id);
        EXPECT_EQ(font->m_Last, last);            // every mapped code below U+10000 has a record
        EXPECT_TRUE(font->IsUsingFreetype());
        const QFGlyph2* g = font->GetGlyph(want.code, true);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->code, want.code);
        EXPECT_EQ(g->width, want.width);
        EXPECT_EQ(g->height, want.top + want.rows);
        EXPECT_EQ(g->advance, want.advance);
        EXPECT_EQ(g->xOffset, want.xOffset);
        EXPECT_EQ(g->yOffset, 0);
        ASSERT_GE(g->x, 2);
        int off = 0;
        for (int y = -1; y <= g->height; ++y)
            for (int x = -1; x <= g->width; ++x) {
                const int r = y - want.top;
                const bool in = x >= 0 && x < want.width && r >= 0 && r < want.rows;
                const int expect = in ? want.coverage[size_t(r) * size_t(want.width) + size_t(x)] : 0;
                off += Alpha(font, g->x + x, g->y + y) != expect;
            }
        EXPECT_EQ(off, 0) << "texels of the cell and its border that differ";
        Font_Delete(id);
    }
}

// Pairs come from the kern table for characters from first on: '-' before 'A' moves
// 'A' by the table's amount (fontTools: -45 units, 16 px of 2048 units: -0.35 -> 0).
TEST_F(FreeTypeFont, KerningPairsOnlyForCharactersFromFirst)
{
    struct Case {
        int first, previous, code;
        bool kerned;
    };
    const Case cases[] = {
        {32, 'A', 'V', true}, {32, 'T', 'o', true}, {65, 'A', 'V', true}, {66, 'A', 'V', false}, {32, 'o', 'o', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + char(c.previous) + char(c.code));
        const int32_t id = Font_Add(kDejaVuFile, 12.0f, false, false, c.first, 127);
        ASSERT_GE(id, 0);
        const CFontTW* font = Font_Data(id);
        const int kern = font->GetShiftWithKerning(c.previous, c.code) - font->GetShift(c.code);
        EXPECT_EQ(kern < 0, c.kerned) << kern;
    }
}

// Every pair the kern table gives a glyph is found again by the lookup, over the whole
// 16-bit range: the table lists them by glyph index, which is not the order of their
// codes, and the lookup searches them by code.
TEST_F(FreeTypeFont, EveryKerningPairIsFoundByItsCode)
{
    const int32_t id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 0xFFFF);
    ASSERT_GE(id, 0);
    const CFontTW* font = Font_Data(id);
    int pairs = 0, missed = 0;
    for (int32_t i = 0; i < font->m_NumGlyphs; ++i) {
        const QFGlyph2* g = font->m_pGlyphs[i];
        const QFKerningPair* p = GlyphPairs(g);
        for (int k = 0; k < g->pairCount; ++k, ++pairs) {
            const int previous = uint16_t(p[k].previous);
            const int kern = font->GetShiftWithKerning(previous, g->code) - font->GetShift(g->code);
            if (kern != p[k].amount) {
                ++missed;
                ADD_FAILURE() << "pair " << previous << " before " << g->code << ": " << kern << " for " << p[k].amount;
                if (missed > 10) return;
            }
        }
    }
    ASSERT_GT(pairs, 0) << "the font has kerning to look up";
}

// A glyph larger than all before re-cuts the slots: the small one leaves the cache and
// comes back the same when next used; a reused slot's glyph leaves too.
TEST_F(FreeTypeFont, LargerGlyphRecutsTheCacheAndGlyphsComeBack)
{
    const int32_t id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127);
    ASSERT_GE(id, 0);
    CFontTW* font = Font_Data(id);
    const QFGlyph2* dot = font->GetGlyph('.', true);
    std::vector<int> before;
    for (int y = 0; y < dot->height; ++y)
        for (int x = 0; x < dot->width; ++x) before.push_back(Alpha(font, dot->x + x, dot->y + y));
    const int slots = font->m_GlyphCache.m_SlotCount;
    const QFGlyph2* w = font->GetGlyph('W', true);
    EXPECT_EQ(dot->x, -1);
    EXPECT_EQ(dot->y, -1);
    EXPECT_GE(w->x, 0);
    EXPECT_LT(font->m_GlyphCache.m_SlotCount, slots);
    font->GetGlyph('.', true);
    ASSERT_GE(dot->x, 0);
    std::vector<int> after;
    for (int y = 0; y < dot->height; ++y)
        for (int x = 0; x < dot->width; ++x) after.push_back(Alpha(font, dot->x + x, dot->y + y));
    EXPECT_EQ(after, before);

    // With slots for glyphs up to 60 pixels, filling every slot keeps 'W' and '.'; the
    // next glyph takes the least recently used slot, W's.
    font->m_GlyphCache.m_LargestWidth = font->m_GlyphCache.m_LargestHeight = 60;
    font->m_GlyphCache.BuildGlyphSlotList();
    EXPECT_EQ(dot->x, -1);
    font->GetGlyph('W', true);
    font->GetGlyph('.', true);
    const int count = font->m_GlyphCache.m_SlotCount;
    std::vector<const QFGlyph2*> others;
    for (int i = 0; i < font->m_NumGlyphs && int(others.size()) < count - 1; ++i) {
        const QFGlyph2* g = font->m_pGlyphs[i];
        if (g->width >= 1 && g->height >= 1 && g != w && g != dot) others.push_back(g);
    }
    ASSERT_EQ(int(others.size()), count - 1);
    for (int i = 0; i < count - 2; ++i) font->GetGlyph(others[size_t(i)]->code, true);
    EXPECT_EQ(font->m_GlyphCache.m_SlotCount, count);   // nothing was larger than the slots
    EXPECT_GE(w->x, 0);
    EXPECT_GE(others[0]->x, 0);
    font->GetGlyph(others.back()->code, true);
    EXPECT_EQ(w->x, -1);
    EXPECT_GE(dot->x, 0);
    EXPECT_GE(others.back()->x, 0);
}

// The distance field FreeType makes of the glyph is the brute-force field of its
// coverage within a fraction of a pixel (16 levels a pixel at spread 8).
TEST_F(FreeTypeFont, DistanceFieldMatchesBruteForceField)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/fonts/freetype_sdf.txt");
    int spread = 0, code = 0, w = 0, h = 0;
    std::string hex;
    ASSERT_TRUE(in >> spread >> code >> w >> h >> hex);
    const std::vector<uint8_t> want = Hex(hex);
    const int32_t id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127);
    ASSERT_GE(id, 0);
    CFontTW* font = Font_Data(id);
    ASSERT_EQ(font->m_SDFSpread, spread);
    const QFGlyph2* g = font->GetGlyph(code, true);
    const int plainWidth = g->width;
    font->EnableSDFRendering(true);
    EXPECT_EQ(g->x, -1);                          // the switch empties the cache
    font->GetGlyph(code, true);
    ASSERT_GE(g->x, 0);
    ASSERT_EQ(g->width, w);
    EXPECT_EQ(g->width, plainWidth + 2 * spread);
    const int top = g->height - h;
    ASSERT_GE(top, 0);
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(Alpha(font, g->x + x, g->y + top + y) - want[size_t(y) * size_t(w) + size_t(x)]);
            worst = std::max(worst, d);
            sum += d;
        }
    EXPECT_LE(worst, 12);
    EXPECT_LE(sum / (w * h), 4.0);

    // A new spread re-cuts the cache and widens the field.
    font->SetSDFSpread(4);
    EXPECT_EQ(g->x, -1);
}

TEST_F(FreeTypeFont, FilesThatAreNoFontGiveMinusOneAndKeepTheList)
{
    const std::string broken = std::string(::testing::TempDir()) + "not_a_font.ttf";
    {
        std::ofstream out(broken, std::ios::binary);
        out << "OTTO this is not a font file at all";
    }
    const std::string empty = std::string(::testing::TempDir()) + "empty_font.ttf";
    std::ofstream(empty, std::ios::binary).close();
    const std::string missing = std::string(::testing::TempDir()) + "no_such_font.ttf";
    const struct {
        std::string name, console;                // what the debug console is told; empty: not checked
    } files[] = {
        {broken, ") :: Unable to open font file " + broken + "\n"},   // after FreeType's own error code
        {empty, ""},
        {missing, "FreeType :: unable to find font file " + missing + "\n"},
        {std::string(), ""},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        OutputCapture out;
        EXPECT_EQ(Font_Add(file.name.c_str(), 12.0f, false, false, 32, 127), -1);
        EXPECT_EQ(Font_Number(), 0);
        if (!file.console.empty()) {
            EXPECT_NE(OutputCapture::Text().find(file.console), std::string::npos) << OutputCapture::Text();
        }
    }
    // Sizes FreeType refuses fail the same way; any size it takes gives a font.
    for (const float points : {0.0f, -5.0f, 1e30f, std::nanf("")}) {
        const int32_t id = Font_Add(kDejaVuFile, points, false, false, 32, 127);
        if (id >= 0) Font_Data(id)->GetGlyph('A', true);
    }
    const int32_t next = Font_Number();
    EXPECT_EQ(Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127), next);
    std::remove(broken.c_str());
    std::remove(empty.c_str());
}

// The texture table emptied under the font (a device opened again) frees the cache
// texture: a glyph drawn next is not drawn, and neither the freed texture nor the one
// that took its entry since is written.
TEST_F(FreeTypeFont, GlyphsAreNotWrittenIntoATextureTheTableNoLongerHolds)
{
    const int32_t id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127);
    ASSERT_GE(id, 0);
    CFontTW* font = Font_Data(id);
    ASSERT_GE(font->GetGlyph('A', true)->x, 0);
    const int32_t entry = font->m_TextureID;
    const int size = font->m_GlyphCache.m_TexWidth;
    GR_Texture_Free_All();
    const QFGlyph2* b = font->GetGlyph('B', true);
    EXPECT_EQ(b->x, -1);
    EXPECT_EQ(b->y, -1);

    int32_t other = -1;
    for (int i = 0; i <= entry; ++i) other = GR_Texture_Create_Empty(size, size, false, false, eTextureFormat_RGBA8);
    ASSERT_EQ(other, entry);
    const Texture* t = GR_Texture_Get_NoLoad(other)->pTexture;
    ASSERT_NE(t->pixels, nullptr);
    const size_t bytes = size_t(t->width) * size_t(t->height) * 4;
    const std::vector<uint8_t> before(t->pixels, t->pixels + bytes);
    const QFGlyph2* c = font->GetGlyph('C', true);
    EXPECT_EQ(c->x, -1);
    EXPECT_EQ(c->y, -1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), t->pixels)) << "another texture's texels were written";
}

// A font with an alpha image makes its texture from it: white texels carrying the
// image as alpha; a sprite font, a font without a name or an image too short for its
// texture size makes none. After the texture table is emptied the font makes it again.
TEST_F(FreeTypeFont, InitTextureMakesTheTextureFromTheAlphaImage)
{
    const uint8_t image[] = {0, 85, 170, 255, 1, 2};   // 3 x 2
    const struct {
        const char* what;
        const char* name;
        int sprite;
        int length;
        bool made;
    } cases[] = {
        {"named font", "debug", -1, 6, true},
        {"sprite font", "debug", 0, 6, false},
        {"no name", nullptr, -1, 6, false},
        {"image shorter than the texture", "debug", -1, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFontTW font;
        if (c.name != nullptr) {
            font.m_pName = new char[std::strlen(c.name) + 1];
            std::strcpy(font.m_pName, c.name);
        }
        font.m_Sprite = c.sprite;
        font.m_TexWidth = 3;
        font.m_TexHeight = 2;
        font.m_AlphaLength = c.length;
        font.m_pAlpha = new uint8_t[size_t(c.length)];
        std::memcpy(font.m_pAlpha, image, size_t(c.length));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first" : "after the table was emptied");
            font.InitTexture();
            if (!c.made) {
                EXPECT_EQ(font.m_TextureID, -1);
                continue;
            }
            ASSERT_GE(font.m_TextureID, 0);
            const RTexture* entry = GR_Texture_Get_NoLoad(font.m_TextureID);
            ASSERT_TRUE(entry != nullptr && entry->pTexture != nullptr && entry->pTexture->pixels != nullptr);
            EXPECT_EQ(entry->pTexture->width, 3);
            EXPECT_EQ(entry->pTexture->height, 2);
            for (int i = 0; i < 6; ++i) {
                const uint8_t* t = entry->pTexture->pixels + size_t(i) * 4;
                EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}), (std::vector<int>{255, 255, 255, image[i]}))
                    << "texel " << i;
            }
            GR_Texture_Free_All();
            GR_Texture_Init();
        }
    }
}

// The largest glyph size grows to cover any glyph FreeType renders, past what 16 bits
// hold (the '.' of DejaVu Sans at 30000 points stands 37000 pixels below the ascender):
// the area reported too large for the cache is the glyph's own.
TEST_F(FreeTypeFont, TheLargestGlyphSizeCoversGlyphsPastSixteenBits)
{
    constexpr float kPoints = 30000.0f;
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kDejaVuFile, 0, &face), 0);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, FT_F26Dot6(kPoints * 64), 96, 96), 0);
    ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, '.'), FT_LOAD_DEFAULT), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const long top = std::max<long>(0, (face->size->metrics.ascender - face->glyph->metrics.horiBearingY + 63) >> 6);
    const long width = long(face->glyph->bitmap.width), bottom = top + long(face->glyph->bitmap.rows);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    ASSERT_GT(bottom, INT16_MAX);

    const int32_t id = Font_Add(kDejaVuFile, kPoints, false, false, 32, 127);
    ASSERT_GE(id, 0);
    CFontTW* font = Font_Data(id);
    OutputCapture capture;
    const QFGlyph2* dot = font->GetGlyph('.', true);
    EXPECT_EQ(font->m_GlyphCache.m_LargestWidth, width);
    EXPECT_EQ(font->m_GlyphCache.m_LargestHeight, bottom);
    EXPECT_EQ(dot->x, -1);
    const int cache = font->m_GlyphCache.m_TexWidth;
    char expect[200];
    std::snprintf(expect, sizeof expect,
                  "ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are 0,0 to %ld,%ld\n",
                  cache, cache, width + 4, bottom + 4);
    EXPECT_NE(OutputCapture::Text().find(expect), std::string::npos) << OutputCapture::Text();
}

// The kern table reader keeps to horizontal format-0 subtables and to the bytes it has.
// A face of the file is found by its style flags, as FreeType reports them.
TEST(FaceIndex, TheFirstFaceOfTheStyle)
{
    auto read = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> regular = read(kDejaVuFile);
    const std::vector<uint8_t> bold = read("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    ASSERT_FALSE(regular.empty());
    ASSERT_FALSE(bold.empty());
    const struct {
        const std::vector<uint8_t>* file;
        int style, index;
    } cases[] = {{&regular, 0, 0}, {&regular, 2, -1}, {&regular, 1, -1}, {&bold, 2, 0}, {&bold, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindFaceIndex(c.file->data(), int(c.file->size()), c.style), c.index) << c.style;
    const uint8_t junk[64] = {1, 2, 3};
    EXPECT_EQ(FindFaceIndex(junk, sizeof junk, 0), -1);
    EXPECT_EQ(FindFaceIndex(nullptr, 0, 0), -1);
}

TEST(KernTable, PairsComeOnlyFromHorizontalSubtablesInsideTheTable)
{
    const auto sub = [](uint16_t coverage, std::vector<std::vector<int>> pairs, int claimed = -1) {
        const size_t n = claimed >= 0 ? size_t(claimed) : pairs.size();
        const size_t length = 14 + 6 * pairs.size();
        std::vector<uint8_t> b = {0, 0, uint8_t(length >> 8), uint8_t(length), uint8_t(coverage >> 8), uint8_t(coverage),
                                  uint8_t(n >> 8), uint8_t(n), 0, 0, 0, 0, 0, 0};
        for (const auto& p : pairs)
            for (int v : p) b.insert(b.end(), {uint8_t(uint16_t(v) >> 8), uint8_t(v)});
        return b;
    };
    const auto table = [](std::vector<std::vector<uint8_t>> subs) {
        std::vector<uint8_t> b = {0, 0, 0, uint8_t(subs.size())};
        for (const auto& s : subs) b.insert(b.end(), s.begin(), s.end());
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t cut;                               // bytes taken off the end
        std::vector<int> lefts;                   // of the pairs read, in order
    };
    const Case cases[] = {
        {"two subtables, the second vertical",
         table({sub(0x0001, {{36, 57, -131}, {57, 68, -159}}), sub(0x0000, {{1, 2, 3}})}), 0, {36, 57}},
        {"format 2 is skipped", table({sub(0x0201, {{5, 6, 7}}), sub(0x0001, {{8, 9, 10}})}), 0, {8}},
        {"minimum values are skipped", table({sub(0x0003, {{5, 6, 7}})}), 0, {}},
        {"a count past the subtable", table({sub(0x0001, {{36, 57, -131}}, 4000)}), 0, {36}},
        {"a pair cut by the table's end", table({sub(0x0001, {{36, 57, -131}, {1, 2, 3}})}), 3, {36}},
        {"shorter than a header", {0, 0, 0, 1, 0, 0, 0, 20, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<KernTablePair> pairs = ReadKernTablePairs(c.bytes.data(), c.bytes.size() - c.cut);
        std::vector<int> lefts;
        for (const KernTablePair& p : pairs) lefts.push_back(p.left);
        EXPECT_EQ(lefts, c.lefts);
    }
    const std::vector<uint8_t> one = table({sub(0x0001, {{36, 57, -131}})});
    const KernTablePair p = ReadKernTablePairs(one.data(), one.size()).at(0);
    EXPECT_EQ(p.right, 57);
    EXPECT_EQ(p.value, -131);
}

// ---------------------------------------------------------------- on Mesa

class FreeTypeGL : public FontGL {};

TEST_F(FreeTypeGL, LineMatchesPillowComposition)
{
    const int32_t id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127);
    ASSERT_GE(id, 0);
    GR_Text_Set_Font(id);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);   // overlapping cells blend as the reference composes them
    GR_Text_Draw(4, 6, "AV Wa.", -1, -1);         // LINE, LINE_X, LINE_Y of the script
    Graphics::Flush();
    int inked = 0, off = 0;
    CompareWithReference("freetype_line.png", &inked, &off);
    EXPECT_GT(inked, 100);
    EXPECT_EQ(off, 0) << "pixels that differ from the reference";
}

// A line of more distinct glyphs than the cache has slots draws as it does from a large
// cache: a slot used earlier in the frame is reused only after the batch is drawn.
TEST_F(FreeTypeGL, MoreGlyphsThanSlotsInOneFrameStillDraw)
{
    const int32_t id = Font_Add(kDejaVuFile, 8.0f, false, false, 32, 127);
    ASSERT_GE(id, 0);
    GR_Text_Set_Font(id);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    const char* line = "abcdefghijklmnop";
    GR_Text_Draw(2, 6, line, -1, -1);
    Graphics::Flush();
    const std::vector<uint8_t> roomy = Channel(0);
    EXPECT_GT(std::count_if(roomy.begin(), roomy.end(), [](uint8_t v) { return v > 128; }), 100);

    QFFTGlyphCache& cache = Font_Data(id)->m_GlyphCache;
    cache.m_LargestWidth = cache.m_LargestHeight = 300;
    cache.BuildGlyphSlotList();
    ASSERT_LT(cache.m_SlotCount, 16);
    glClear(GL_COLOR_BUFFER_BIT);
    GR_Text_Draw(2, 6, line, -1, -1);
    Graphics::Flush();
    EXPECT_EQ(Channel(0), roomy);
}

}  // namespace
