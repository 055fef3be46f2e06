// Fonts from the font chunk: both record forms, refusal of damaged chunks, glyph
// lookup with its fallback, kerning, measuring against FreeType and fontTools, and
// the font list with run-time sprite fonts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "font_fixtures.h"
#include "gfx/texture_page.h"
#include "support/output_capture.h"

namespace {

using ChunkTest = FontTest;

TEST_F(ChunkTest, RecordsOfBothFormsFillTheFont)
{
    struct Case {
        bool old;
        int lineHeight;                           // in the record (newer form only)
        int wantLineHeight;
        float wantSize;
    } cases[] = {{false, 0, 12, 9.5f}, {false, 20, 20, 9.5f}, {true, 0, 12, 9.0f}};
    for (const Case& c : cases) {
        Font_Init();
        FontChunkWriter w;
        const uint32_t page = w.PageEntry(64, 16);
        const uint32_t a = w.Glyph({'A', 0, 0, 5, 8, 6}), b = w.Glyph({'B', 6, 0, 5, 12, 7});
        const uint32_t record =
            w.Record(c.old, "fnt_small", "Small Face", c.old ? -9.0f : -9.5f, {a, b}, page, c.lineHeight, 3, 11);
        ASSERT_TRUE(w.Load(w.Chunk({record}), c.old ? 16 : 17));
        CFontTW* f = Font_Data(0);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(Font_Name(0), "fnt_small");
        EXPECT_STREQ(f->GetName(), "Small Face");
        EXPECT_EQ(f->m_Size, c.wantSize);
        EXPECT_TRUE(f->m_Bold);
        EXPECT_FALSE(f->m_Italic);
        EXPECT_EQ(f->m_First, 32);
        EXPECT_EQ(f->m_Last, 127);
        EXPECT_EQ(f->m_Charset, 2);
        EXPECT_EQ(f->m_AntiAlias, 3);
        EXPECT_EQ(f->m_TexWidth, 64);
        EXPECT_EQ(f->m_TexHeight, 16);
        EXPECT_EQ(f->m_LineHeight, c.wantLineHeight) << "old " << c.old << " line height " << c.lineHeight;
        EXPECT_EQ(f->m_AscenderOffset, c.old ? 0 : 3);
        EXPECT_EQ(f->m_Ascender, c.old ? 0 : 11);
        EXPECT_EQ(f->TextHeight(), c.wantLineHeight);
        EXPECT_EQ(f->GetShift('B'), 7);
    }
}

// Every damage names the chunk and leaves the list empty.
TEST_F(ChunkTest, DamagedChunksAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(FontChunkWriter&, uint32_t record, uint32_t glyph)> damage;
        uint32_t count = 1;
    } cases[] = {
        {"count past the chunk", nullptr, 1000},
        {"record outside", [](FontChunkWriter& w, uint32_t, uint32_t) { w.image.Patch(w.image.Size() - 4, 0x7FFFFFF0); }},
        {"face name outside", [](FontChunkWriter& w, uint32_t r, uint32_t) { w.image.Patch(r + 4, 0xFFFFFF00); }},
        {"page entry outside", [](FontChunkWriter& w, uint32_t r, uint32_t) { w.image.Patch(r + 28, w.image.Size() - 4); }},
        {"negative glyph count", [](FontChunkWriter& w, uint32_t r, uint32_t) { w.image.Patch(r + 56, 0xFFFFFFFF); }},
        {"glyph count past the file", [](FontChunkWriter& w, uint32_t r, uint32_t) { w.image.Patch(r + 56, 0x40000000); }},
        {"glyph outside", [](FontChunkWriter& w, uint32_t r, uint32_t) { w.image.Patch(r + 60, w.image.Size() - 2); }},
        {"pairs past the file",
         [](FontChunkWriter& w, uint32_t, uint32_t g) {
             w.image.Patch(g + 16, uint32_t('A') << 16 | 0x7FFF);   // pair count 0x7FFF
         }},
    };
    for (const Case& c : cases) {
        Font_Init();
        FontChunkWriter w;
        const uint32_t page = w.PageEntry(64, 16);
        const uint32_t g = w.Glyph({'B', 0, 0, 5, 8, 6, 0, 0, {{'A', -1}, {'C', -2}}});
        const uint32_t record = w.Record(false, "fnt", "Face", 9, {g}, page);
        const uint32_t chunk = w.Chunk({record});
        if (c.damage) c.damage(w, record, g);
        if (c.count != 1) w.image.Patch(chunk, c.count);
        OutputCapture capture;
        EXPECT_FALSE(w.Load(chunk, 17)) << c.what;
        EXPECT_NE(capture.Text().find("chunk \"FONT\" is damaged"), std::string::npos) << c.what;
        EXPECT_EQ(Font_Number(), 0) << c.what;
        EXPECT_EQ(Font_Original_Number(), 0) << c.what;
    }
}

// Pairs out of order are read as stored: the font loads, and the binary search only
// misses the pairs it cannot reach.
TEST_F(ChunkTest, PairsOutOfOrderAreKeptAsStored)
{
    FontChunkWriter w;
    const uint32_t page = w.PageEntry(64, 16);
    const uint32_t g = w.Glyph({'B', 0, 0, 5, 8, 6, 0, 0, {{'D', -4}, {'A', -1}, {'C', -2}}});
    ASSERT_TRUE(w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, {g}, page)}), 17));
    ASSERT_EQ(Font_Number(), 1);
    const QFGlyph2* b = Font_Data(0)->GetGlyph('B');
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->pairCount, 3);
    struct Kern {
        int previous;
        float amount;
    } kerns[] = {{'A', -1}, {'C', -2}, {'D', 0}};   // 'D' lies where the search never looks
    for (const Kern& k : kerns) EXPECT_EQ(CFontTW::GetKerning(k.previous, b), k.amount) << k.previous;
}

// A glyph offset of 0 leaves the glyph out, so lookups never meet a null entry.
TEST_F(ChunkTest, EmptyGlyphSlotsAreLeftOut)
{
    FontChunkWriter w;
    const uint32_t page = w.PageEntry(64, 16);
    std::vector<uint32_t> glyphs = {w.Glyph({'A', 0, 0, 5, 8, 6}), 0, w.Glyph({'C', 6, 0, 5, 8, 8}), 0};
    ASSERT_TRUE(w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, glyphs, page)}), 17));
    const CFontTW* f = Font_Data(0);
    EXPECT_EQ(f->m_NumGlyphs, 2);
    for (int code : {int('@'), int('A'), int('B'), int('C'), int('D'), 0xFFFF}) {
        const QFGlyph2* g = f->GetGlyph(code);
        EXPECT_EQ(g != nullptr, code == 'A' || code == 'C') << code;
    }
}

// A font read again from another record finds that record's glyphs: what it found in
// its old table (whose block a new one may take over) is not kept.
TEST_F(ChunkTest, AFontReadAgainFindsItsNewGlyphs)
{
    FontChunkWriter w;
    const uint32_t page = w.PageEntry(64, 16);
    const uint32_t first =
        w.Record(false, "fnt", "Face", 9, {w.Glyph({'A', 0, 0, 5, 8, 6}), w.Glyph({'B', 6, 0, 5, 8, 7})}, page);
    const uint32_t second =
        w.Record(false, "fnt", "Face", 9, {w.Glyph({'A', 0, 0, 5, 8, 9}), w.Glyph({'C', 6, 0, 5, 8, 5})}, page);
    ASSERT_TRUE(w.Load(w.Chunk({first}), 17));
    CFontTW* f = Font_Data(0);
    ASSERT_NE(f->GetGlyph('A'), nullptr);
    EXPECT_EQ(f->GetGlyph('A')->advance, 6);
    EXPECT_NE(f->GetGlyph('B'), nullptr);
    EXPECT_EQ(f->GetGlyph('C'), nullptr);
    const char* why = nullptr;
    ASSERT_TRUE(f->LoadFromChunk(w.image.At(second), w.image.Data(), w.image.Size(), false, &why)) << why;
    ASSERT_NE(f->GetGlyph('A'), nullptr);
    EXPECT_EQ(f->GetGlyph('A')->advance, 9);
    EXPECT_EQ(f->GetGlyph('B'), nullptr);
    ASSERT_NE(f->GetGlyph('C'), nullptr);
    EXPECT_EQ(f->GetGlyph('C')->advance, 5);
    EXPECT_EQ(f->TextWidth(Codes("AC").data(), 0.0f), 14);
}

TEST_F(ChunkTest, MissingCodesFallBackToTheRectangleGlyph)
{
    for (bool withRectangle : {false, true}) {
        Font_Init();
        FontChunkWriter w;
        const uint32_t page = w.PageEntry(64, 16);
        std::vector<uint32_t> glyphs = {w.Glyph({'A', 0, 0, 5, 8, 6})};
        if (withRectangle) glyphs.push_back(w.Glyph({0x25AF, 6, 0, 4, 8, 5}));
        ASSERT_TRUE(w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, glyphs, page)}), 17));
        const CFontTW* f = Font_Data(0);
        const QFGlyph2* g = f->GetGlyph('Z');
        if (withRectangle) {
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->code, 0x25AF);
        } else {
            EXPECT_EQ(g, nullptr);
        }
        EXPECT_EQ(f->TextWidth(Codes("AZA").data(), 0.0f), withRectangle ? 17 : 12);
    }
}

// Glyph codes from 0x8000 up sort above the others; kerning pairs are in the order of
// their signed 16-bit codes, so those codes come first there.
TEST_F(ChunkTest, HighCodesAreFoundAndKerned)
{
    FontChunkWriter w;
    const uint32_t page = w.PageEntry(64, 16);
    // Written out of order: the loader sorts the table.
    std::vector<uint32_t> glyphs = {w.Glyph({0xFFFE, 0, 0, 5, 8, 6}),
                                    w.Glyph({'A', 6, 0, 5, 8, 7, 0, 0, {{0xFFFE, -3}, {'A', -1}, {0x7FFF, 2}}}),
                                    w.Glyph({0x8001, 12, 0, 5, 8, 9}), w.Glyph({0x7FFF, 18, 0, 5, 8, 4})};
    ASSERT_TRUE(w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, glyphs, page)}), 17));
    const CFontTW* f = Font_Data(0);
    for (int code : {int('A'), 0x7FFF, 0x8001, 0xFFFE}) {
        const QFGlyph2* g = f->GetGlyph(code);
        ASSERT_NE(g, nullptr) << code;
        EXPECT_EQ(g->code, code);
    }
    const QFGlyph2* a = f->GetGlyph('A');
    struct Kern {
        int previous;
        float amount;
    } kerns[] = {{'A', -1}, {0x7FFF, 2}, {0xFFFE, -3}, {0x8001, 0}, {-1, 0}, {'B', 0}, {0x1FFFE, 0}, {-2, 0}};
    for (const Kern& k : kerns) EXPECT_EQ(CFontTW::GetKerning(k.previous, a), k.amount) << k.previous;
    EXPECT_EQ(f->GetShiftWithKerning(0xFFFE, 'A'), 4);
    // A character past the 16-bit range is not taken for the one its low bits name.
    EXPECT_EQ(f->GetShiftWithKerning(0x1FFFE, 'A'), 7);
    const uint32_t text[] = {0xFFFE, 'A', 0x8001, 0};
    EXPECT_EQ(f->TextWidth(text, 0.0f), 6 + 7 - 3 + 9);
}

TEST_F(ChunkTest, WidthsTruncateAtEveryStepOfTheSpacing)
{
    FontChunkWriter w;
    const uint32_t page = w.PageEntry(64, 16);
    std::vector<uint32_t> glyphs = {w.Glyph({'a', 0, 0, 5, 8, 10}), w.Glyph({' ', 0, 0, 0, 0, 4})};
    ASSERT_TRUE(w.Load(w.Chunk({w.Record(false, "fnt", "Face", 9, glyphs, page)}), 17));
    const CFontTW* f = Font_Data(0);
    struct Case {
        const char* text;
        float spacing;
        int width;
        float widthN;                             // of the first two characters
    } cases[] = {{"aaa", 2.5f, 34, 25.0f}, {"aaa", 0.0f, 30, 20.0f}, {"", 2.5f, 0, 0.0f},
                 {"   ", 0.0f, 12, 8.0f},  {"a", 2.5f, 10, 10.0f}, {"a a", -0.5f, 22, 13.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(f->TextWidth(Codes(c.text).data(), c.spacing), c.width) << c.text << " " << c.spacing;
        EXPECT_FLOAT_EQ(f->TextWidthN(Codes(c.text).data(), 2, c.spacing), c.widthN) << c.text << " " << c.spacing;
    }
}

// Scales from the file that no width can hold give the nearest width there is.
TEST_F(ChunkTest, WidthsOfUnholdableScalesSaturate)
{
    struct Case {
        float scale;
        int width, height, widthSpaced;           // widthSpaced: with a spacing of 1e20
    } cases[] = {{std::nanf(""), 0, 0, 0},
                 {1e30f, INT32_MAX, INT32_MAX, INT32_MAX},
                 {-1e30f, INT32_MIN, INT32_MIN, INT32_MIN},
                 {2.0f, 24, 16, INT32_MAX}};
    for (const Case& c : cases) {
        Font_Init();
        FontChunkWriter w;
        const uint32_t page = w.PageEntry(64, 16);
        const uint32_t record = w.Record(false, "fnt", "Face", 9, {w.Glyph({'a', 0, 0, 5, 8, 6})}, page);
        uint32_t bits;
        std::memcpy(&bits, &c.scale, 4);
        w.image.Patch(record + 32, bits);
        w.image.Patch(record + 36, bits);
        ASSERT_TRUE(w.Load(w.Chunk({record}), 17));
        const CFontTW* f = Font_Data(0);
        EXPECT_EQ(f->TextWidth(Codes("aa").data(), 1e20f), c.widthSpaced) << c.scale;
        EXPECT_EQ(f->TextWidth(Codes("aa").data(), 0.0f), c.width) << c.scale;
        EXPECT_EQ(f->TextHeight(), c.height) << c.scale;
    }
}

// The sum of FreeType's advances plus the pairs of fontTools' kern table
// (tests/data/fonts/make_dejavu_font.py).
// A font from a raw byte table: four bytes a character, advances its widths.
TEST_F(ChunkTest, RawByteTableFont)
{
    const unsigned char table[] = {0, 0, 5, 7, 5, 0, 6, 9, 11, 0, 4, 8};
    CFontTW f(table, 'a', 'c', 3);
    EXPECT_STREQ(f.GetName(), "debug");
    EXPECT_EQ(f.GetSize(), 10.0f);
    EXPECT_EQ(f.m_AntiAlias, 3);
    EXPECT_EQ(f.m_TexelInset, 0.5f);
    EXPECT_EQ(f.m_NumGlyphs, 3);
    EXPECT_EQ(f.m_LineHeight, 9);
    ASSERT_NE(f.m_pTPE, nullptr);
    EXPECT_EQ(f.m_pTPE->w, 256);
    EXPECT_EQ(f.m_pTPE->h, 128);
    EXPECT_EQ(f.m_pTPE->tp, 3);
    const uint32_t text[] = {'a', 'b', 'c', 'b', 0};
    EXPECT_EQ(f.TextWidth(text, 0.0f), 5 + 6 + 4 + 6);
    ASSERT_NE(f.GetGlyph('c'), nullptr);
    EXPECT_EQ(f.GetGlyph('c')->x, 11);
    EXPECT_EQ(f.GetGlyph('d'), nullptr);
}

TEST_F(ChunkTest, DejaVuWidthsMatchFreeTypeAndFontTools)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(LoadDejaVu(image));
    const CFontTW* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(Font_Name(0), "fnt_dejavu");
    EXPECT_STREQ(f->GetName(), "DejaVu Sans");
    EXPECT_EQ(f->TextHeight(), 19);
    const std::vector<uint8_t> bytes = ReadDataFile("dejavu_sans_widths.txt");
    std::istringstream table(std::string(bytes.begin(), bytes.end()));
    std::string row;
    int rows = 0;
    while (std::getline(table, row)) {
        if (row.empty() || row[0] == '#') continue;
        const size_t tab = row.find('\t');
        const int want = std::stoi(row.substr(0, tab));
        const std::string text = row.substr(tab + 1);
        EXPECT_EQ(f->TextWidth(Codes(text.c_str()).data(), 0.0f), want) << text;
        ++rows;
    }
    EXPECT_GT(rows, 0);
    // Kerning changes these: without the pairs the widths would be the plain sums.
    const uint32_t av[] = {'A', 'V', 0};
    EXPECT_LT(f->TextWidth(av, 0.0f), f->GetShift('A') + f->GetShift('V'));
}

// ---------------------------------------------------------------- the font list

class FontList : public FontTest {
protected:
    // Three data fonts, the middle slot empty.
    void LoadThree()
    {
        const uint32_t page = m_writer.PageEntry(64, 16);
        const uint32_t g = m_writer.Glyph({'A', 0, 0, 5, 8, 6});
        const uint32_t a = m_writer.Record(false, "fnt_a", "Face A", 9, {g}, page);
        const uint32_t c = m_writer.Record(false, "fnt_c", "Face C", 9, {g}, page);
        ASSERT_TRUE(m_writer.Load(m_writer.Chunk({a, 0, c}), 17));
        m_sprite = AddGlyphSprite(4, 8, 10);
    }
    FontChunkWriter m_writer;
    int m_sprite = -1;
};

TEST_F(FontList, IdsNamesAndLookups)
{
    LoadThree();
    EXPECT_EQ(Font_Number(), 3);
    EXPECT_EQ(Font_Original_Number(), 3);
    EXPECT_EQ(CountFonts(), 2);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_FALSE(Font_Exists(-1));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_STREQ(Font_Name(1), "<undefined>");
    EXPECT_STREQ(Font_Name(7), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_c"), 2);
    EXPECT_EQ(Font_Find("Face C"), -1);
    std::vector<int32_t> ids;
    Font_List(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));

    // Run-time fonts take the next id; a failed one takes none; ids are not reused.
    EXPECT_EQ(Font_AddSpriteExt(m_sprite, "abcd", false, 0), 3);
    EXPECT_STREQ(Font_Name(3), "__newfont3");
    EXPECT_EQ(Font_AddSpriteExt(m_sprite + 1, "abcd", false, 0), -1);
    EXPECT_TRUE(Font_Delete(3));
    EXPECT_FALSE(Font_Delete(3));
    EXPECT_EQ(Font_AddSprite(m_sprite, 'a', false, 0), 4);
    EXPECT_EQ(Font_Number(), 5);
    EXPECT_FALSE(Font_Exists(3));

    // A deleted slot's name no longer matches; a replacement fills the slot again.
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_EQ(Font_Find("fnt_a"), -1);
    EXPECT_FALSE(Font_ReplaceSpriteExt(9, m_sprite, "ab", false, 0));
    EXPECT_FALSE(Font_ReplaceSpriteExt(1, m_sprite + 5, "ab", false, 0));
    EXPECT_TRUE(Font_ReplaceSpriteExt(1, m_sprite, "ab", false, 0));
    EXPECT_TRUE(Font_Exists(1));
    EXPECT_STREQ(Font_Name(1), "<undefined>") << "a slot with no name keeps none";
    EXPECT_EQ(Font_Find("__newfont1"), -1);
    EXPECT_TRUE(Font_ReplaceSprite(2, m_sprite, '0', true, 1));
    EXPECT_STREQ(Font_Name(2), "fnt_c");          // a replacement keeps the slot's name
}

// Deleting or replacing a data font and then resetting the slot gives back the loaded
// font, alive (the sanitizer build would catch a destroyed one).
TEST_F(FontList, ResetGivesBackTheLoadedFont)
{
    LoadThree();
    CFontTW* a = Font_Data(0);
    CFontTW* c = Font_Data(2);
    ASSERT_TRUE(Font_Delete(0));
    ASSERT_TRUE(Font_ReplaceSpriteExt(2, m_sprite, "xy", false, 0));
    EXPECT_NE(Font_Data(2), c);
    for (int id : {0, 1, 2, 3, -1}) Font_Reset_to_Original(id);
    EXPECT_EQ(Font_Data(0), a);
    EXPECT_EQ(Font_Data(2), c);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_Name(0), "fnt_a");
    EXPECT_STREQ(a->GetName(), "Face A");
    EXPECT_EQ(a->GetShift('A'), 6);
    EXPECT_EQ(c->TextWidth(Codes("AA").data(), 0.0f), 12);
    // Resetting twice, and emptying the list afterwards, destroys each font once; the
    // loaded fonts go with the list, and with them their table, so no reset brings a
    // destroyed font back.
    Font_Reset_to_Original(0);
    Font_Init();
    EXPECT_EQ(Font_Number(), 0);
    EXPECT_EQ(Font_Original_Number(), 0);
    Font_Reset_to_Original(0);
    EXPECT_FALSE(Font_Exists(0));
}

}  // namespace
