// Test helpers for fonts: font chunks written in memory, the DejaVu Sans chunk of
// tests/data/fonts, code-point strings, sprites whose frames are glyphs, and a scope
// that empties the font list and the text state around a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "draw/draw_chunks.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "draw/text_draw.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "support/game_image.h"
#include "support/suite_paths.h"

// A glyph record as a test writes it.
struct GlyphSpec {
    int code, x, y, width, height, advance, xOffset = 0, yOffset = 0;
    std::vector<std::pair<int, int>> pairs = {};  // previous code, amount; written in this order
};

// Writes font records and glyphs into an image; Chunk() appends the chunk body.
class FontChunkWriter {
public:
    uint32_t PageEntry(int w, int h, int texture = 0)
    {
        const int16_t e[11] = {0, 0, int16_t(w), int16_t(h), 0, 0, int16_t(w), int16_t(h), int16_t(w), int16_t(h),
                               int16_t(texture)};
        const uint32_t at = image.Bytes(reinterpret_cast<const char*>(e), sizeof e);
        image.Bytes("\0\0", 2);
        return at;
    }
    uint32_t Glyph(const GlyphSpec& g)
    {
        const int16_t head[9] = {int16_t(g.code),    int16_t(g.x),       int16_t(g.y),
                                 int16_t(g.width),   int16_t(g.height),  int16_t(g.advance),
                                 int16_t(g.xOffset), int16_t(g.yOffset), int16_t(g.pairs.size())};
        const uint32_t at = image.Bytes(reinterpret_cast<const char*>(head), sizeof head);
        for (const auto& [previous, amount] : g.pairs) {
            const int16_t p[2] = {int16_t(previous), int16_t(amount)};
            image.Bytes(reinterpret_cast<const char*>(p), sizeof p);
        }
        while (image.Size() % 4 != 0) image.Bytes("", 1);
        return at;
    }
    // A record in the newer form (old = false) or the form of versions 16 and below;
    // a glyph offset of 0 stays 0.
    uint32_t Record(bool old, const char* name, const char* face, float size, const std::vector<uint32_t>& glyphs,
                    uint32_t page, int lineHeight = 0, int ascenderOffset = 0, int ascender = 0, int first = 32,
                    int last = 127)
    {
        const uint32_t n = image.Text(name), f = image.Text(face);
        const uint32_t at = image.U32(n);
        image.U32(f);
        if (old) image.I32(int32_t(size));
        else image.U32(Bits(size));
        image.U32(1);                             // bold
        image.U32(0);
        image.U32(uint32_t(first) | 2u << 16 | 4u << 24);
        image.U32(uint32_t(last));
        image.U32(page);
        image.U32(Bits(1.0f));
        image.U32(Bits(1.0f));
        if (!old) {
            image.I32(ascenderOffset);
            image.I32(ascender);
            image.I32(0);
            image.I32(lineHeight);
        }
        image.I32(int32_t(glyphs.size()));
        for (uint32_t g : glyphs) image.U32(g);
        return at;
    }
    uint32_t Chunk(const std::vector<uint32_t>& records)
    {
        const uint32_t at = image.U32(uint32_t(records.size()));
        for (uint32_t r : records) image.U32(r);
        return at;
    }
    bool Load(uint32_t chunk, int version)
    {
        return Font_LoadChunk(image.At(chunk), image.Size() - chunk, image.Data(), image.Size(), version);
    }

    ImageWriter image;

private:
    static uint32_t Bits(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
};

// DejaVu Sans as fonts-dejavu-core installs it: the font file fonts are opened from.
constexpr const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<uint8_t> ReadDataFile(const std::string& name)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/fonts/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The DejaVu Sans chunk image; the page entry's texture word is set to texture.
inline bool LoadDejaVu(std::vector<uint8_t>& image, int texture = 0)
{
    image = ReadDataFile("dejavu_sans.chunk");
    if (image.size() < 8) return false;
    uint32_t body;
    std::memcpy(&body, image.data(), 4);
    // The page entry is the only one; its texture word is its last field.
    uint32_t record;
    std::memcpy(&record, image.data() + body + 4, 4);
    uint32_t page;
    std::memcpy(&page, image.data() + record + 28, 4);
    const auto tp = int16_t(texture);
    std::memcpy(image.data() + page + 20, &tp, 2);
    return Font_LoadChunk(image.data() + body, uint32_t(image.size() - body), image.data(), image.size(), 17);
}

// Zero-terminated code points of UTF-8 text.
inline std::vector<uint32_t> Codes(const char* text)
{
    std::vector<uint32_t> out;
    for (const char* p = text; *p != 0;) out.push_back(uint32_t(utf8_extract_char(p)));
    out.push_back(0);
    return out;
}

// A sprite whose frames are texture ids: frame i is a w x h texture. The one place
// that knows how a test sprite gets its frames.
inline int AddGlyphSprite(int frames, int w, int h, int xorig = 0, int yorig = 0,
                          const std::vector<int32_t>& textures = {})
{
    const int index = Sprite_AddEmpty("spr_glyphs");
    CSprite* s = Sprite_Data(index);
    s->i_numb = frames;
    s->i_width = w;
    s->i_height = h;
    s->i_xorig = xorig;
    s->i_yorig = yorig;
    for (int i = 0; i < frames; ++i) {
        const int32_t texture = textures.empty() ? 0 : textures[size_t(i)];
        s->i_textures.push_back(texture);
        const auto W = int16_t(w), H = int16_t(h);
        s->i_tpe.push_back(GR_Texture_NewPageEntry({0, 0, W, H, 0, 0, W, H, W, H, int16_t(texture)}));
    }
    s->i_localtpe = true;
    s->i_numlocaltpe = frames;
    return index;
}

// An empty font list, no sprites and the text state reset.
inline void ResetFontState()
{
    Font_Init();
    FINALIZE_Graphics_Text();
    FINALIZE_Sprite_Main();
}

// Each test starts and ends with ResetFontState.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFontState(); }
    void TearDown() override { ResetFontState(); }
};
