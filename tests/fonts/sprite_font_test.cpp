// Sprite fonts: the glyph table made from a sprite's frames and a character string,
// fixed and proportional advances, and the fonts that cannot be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_fixtures.h"
#include "gfx/bitmap32.h"
#include "gfx/texture_page.h"

namespace {

using SpriteFont = FontTest;

// Frees the page entries [from, to) of a sprite made by AddGlyphSprite, leaving null
// entries, or dropping them all when erase is set.
void ForgetEntries(int sprite, int from, int to, bool erase)
{
    std::vector<QFTPageEntry*>& entries = Sprite_Data(sprite)->i_tpe;
    for (int i = from; i < to; ++i) {
        GR_Texture_DeletePageEntry(entries[size_t(i)]);
        entries[size_t(i)] = nullptr;
    }
    if (erase) entries.clear();
}

struct GlyphFacts {
    int code, frame, advance, xOffset;
    bool operator==(const GlyphFacts&) const = default;
};

std::vector<GlyphFacts> Table(const CFontTW& f)
{
    std::vector<GlyphFacts> out;
    for (int i = 0; i < f.m_NumGlyphs; ++i) {
        const QFGlyph2* g = f.m_pGlyphs[i];
        out.push_back({g->code, g->width, g->advance, g->xOffset});
    }
    return out;
}

TEST_F(SpriteFont, TenDigitsGetAnAddedSpace)
{
    const int sprite = AddGlyphSprite(10, 7, 9);
    CFontTW f(sprite, "0123456789", false, 2);
    ASSERT_TRUE(f.m_Valid);
    ASSERT_EQ(f.m_NumGlyphs, 11);
    EXPECT_EQ(Table(f)[0], (GlyphFacts{' ', 10, 9, 0}));   // past the last frame, as wide as the widest digit
    for (int d = 0; d < 10; ++d) EXPECT_EQ(Table(f)[size_t(d + 1)], (GlyphFacts{'0' + d, d, 9, 0}));
    EXPECT_EQ(f.m_First, 32);
    EXPECT_EQ(f.m_Last, 43);
    EXPECT_EQ(f.m_LineHeight, 9);
    EXPECT_EQ(f.m_Sprite, sprite);
    EXPECT_STREQ(f.GetName(), "spr_glyphs");
}

TEST_F(SpriteFont, CharactersAndFramesPairUp)
{
    const int sprite = AddGlyphSprite(3, 5, 6);
    struct Case {
        const char* characters;
        std::vector<GlyphFacts> glyphs;
    } cases[] = {
        // More characters than frames: only as many as frames.
        {"cabde", {{' ', 3, 5, 0}, {'a', 1, 5, 0}, {'b', 2, 5, 0}, {'c', 0, 5, 0}}},
        // A space past the last frame still counts as given: none is added.
        {"cab d", {{'a', 1, 5, 0}, {'b', 2, 5, 0}, {'c', 0, 5, 0}}},
        // A space in the string is a frame like any other.
        {" xy", {{' ', 0, 5, 0}, {'x', 1, 5, 0}, {'y', 2, 5, 0}}},
        {"", {{' ', 0, 5, 0}}},
        {"\xc3\xa4\xe2\x98\x83", {{' ', 2, 5, 0}, {0xE4, 0, 5, 0}, {0x2603, 1, 5, 0}}},
    };
    for (const Case& c : cases) {
        CFontTW f(sprite, c.characters, false, 0);
        ASSERT_TRUE(f.m_Valid) << c.characters;
        EXPECT_EQ(Table(f), c.glyphs) << c.characters;
    }
}

TEST_F(SpriteFont, FontsThatCannotBeMade)
{
    const int noFrames = AddGlyphSprite(0, 5, 6);
    const int noTextures = Sprite_AddEmpty("spr_empty");
    Sprite_Data(noTextures)->i_numb = 2;
    // Frames with textures but no page entries, and a null first entry.
    const int noEntries = AddGlyphSprite(2, 5, 6);
    ForgetEntries(noEntries, 0, 2, true);
    const int nullFirst = AddGlyphSprite(2, 5, 6);
    ForgetEntries(nullFirst, 0, 1, false);
    for (int sprite : {noFrames, noTextures, noEntries, nullFirst, 99, -1}) {
        CFontTW f(sprite, "ab", false, 0);
        EXPECT_FALSE(f.m_Valid) << sprite;
    }
    EXPECT_EQ(Font_AddSprite(noFrames, 'a', false, 0), -1);
    EXPECT_EQ(Font_Number(), 0);
}

// Proportional glyphs measure the cropped part of each frame's page entry.
TEST_F(SpriteFont, ProportionalAdvancesFollowTheCroppedFrames)
{
    ImageWriter image;
    struct Crop {
        int16_t xOffset, cropWidth;
    } crops[] = {{2, 3}, {0, 8}, {1, 1}};
    std::vector<uint32_t> entries;
    for (const Crop& c : crops) {
        const int16_t e[11] = {0, 0, c.cropWidth, 8, c.xOffset, 0, c.cropWidth, 8, 8, 8, 0};
        entries.push_back(image.Bytes(reinterpret_cast<const char*>(e), sizeof e));
        image.Bytes("\0\0", 2);
    }
    const uint32_t chunk = image.U32(uint32_t(entries.size()));
    for (uint32_t at : entries) image.U32(at);
    WadScope wad(image);
    uint8_t* const savedPages = g_pTexturePageChunk;
    g_pTexturePageChunk = image.At(chunk);
    std::vector<int32_t> frames;
    const int sprite = AddGlyphSprite(3, 8, 8);
    ForgetEntries(sprite, 0, 3, true);
    Sprite_Data(sprite)->i_localtpe = false;
    for (int i = 0; i < 3; ++i)
        Sprite_Data(sprite)->i_tpe.push_back(reinterpret_cast<QFTPageEntry*>(image.At(entries[size_t(i)])));
    CFontTW f(sprite, "il.", true, 1);
    g_pTexturePageChunk = savedPages;
    ASSERT_TRUE(f.m_Valid);
    EXPECT_EQ(Table(f), (std::vector<GlyphFacts>{{' ', 3, 9, 0}, {'.', 2, 2, -1}, {'i', 0, 4, -2}, {'l', 1, 9, 0}}));
}

// A font needs its sprite's first page entry; a later frame whose entry is null measures
// the frame's box, which a bitmap frame without an entry does not have: its image is not
// read, and its advance is the separation alone.
TEST_F(SpriteFont, ProportionalFramesWithNullEntriesHaveNoWidth)
{
    const int sprite = AddGlyphSprite(3, 8, 8);
    ForgetEntries(sprite, 1, 3, false);
    const int columns[3][2] = {{2, 4}, {0, 7}, {1, 1}};
    for (const auto& c : columns) {
        auto* b = new CBitmap32(8, 8, 0x00000000u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) b->pixels[size_t(y) * 8 + size_t(x)] = x >= c[0] && x <= c[1] ? 0xFFFFFFFFu : 0;
        Sprite_Data(sprite)->i_bitmaps.push_back(b);
    }
    CFontTW f(sprite, "il.", true, 1);
    ASSERT_TRUE(f.m_Valid);
    EXPECT_EQ(Table(f), (std::vector<GlyphFacts>{{' ', 3, 9, 0}, {'.', 2, 1, 0}, {'i', 0, 9, 0}, {'l', 1, 1, 0}}));
}

}  // namespace
