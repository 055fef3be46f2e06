// Fonts (CFontTW): a table of glyph records sorted by code and the texture the glyphs
// are cut from. Fonts come from the game data's font chunk (glyphs on a texture page),
// from a sprite whose frames are the glyphs, and from the built-in font made in code.
// Drawing and measuring one line of text are in font_string.cpp; the font list is in
// font_pages.h.
//
// Relies on the texture table and page entries (gfx), the sprite list for sprite fonts.
// Not done yet: fonts from font files (they need the FreeType glyph cache) and the
// distance-field effects; a distance-field chunk font draws as a plain texture font.
#pragma once

#include <cstdint>

struct QFTPageEntry;
struct Texture;

// One glyph: 18 bytes, then pairCount kerning pairs. Records of chunk fonts lie in the
// game data at any even or odd offset, hence byte alignment.
struct __attribute__((packed)) QFGlyph2 {
    uint16_t code;                                // Unicode; the font's table is sorted by it
    int16_t x, y;                                 // top-left of the cell on the page entry
    int16_t width, height;                        // cell size; a sprite font's width is the frame index
    int16_t advance;                              // pen advance after the glyph, pixels
    int16_t xOffset, yOffset;                     // of the cell from the pen
    int16_t pairCount;                            // kerning pairs that follow
};
static_assert(sizeof(QFGlyph2) == 18);

// A kerning pair: when the glyph follows previous, the pen first moves by amount.
struct __attribute__((packed)) QFKerningPair {
    int16_t previous;                             // a code, read unsigned; pairs are sorted by it
    int16_t amount;
};
static_assert(sizeof(QFKerningPair) == 4);

inline const QFKerningPair* GlyphPairs(const QFGlyph2* g) { return reinterpret_cast<const QFKerningPair*>(g + 1); }

// The built-in font's record: its glyphs and an alpha image of them.
struct QFEmbeddedGlyph {
    uint16_t code, x, y, width, height;
    int16_t advance, xOffset;
};
struct QFEmbeddedFont {
    const char* assetName;
    const char* faceName;
    int32_t size, bold, italic;
    uint32_t range;                               // bits 0-15 first, 16-23 charset, 24-31 antialias + 1
    int32_t last;
    float xscale, yscale;
    int32_t glyphCount;
    const QFEmbeddedGlyph* glyphs;                // sorted by code
    int32_t imageWidth, imageHeight;
    const uint8_t* alpha;                         // imageWidth x imageHeight coverage bytes
};
extern const QFEmbeddedFont Font_builtin;

constexpr int kFallbackGlyph = 0x25AF;            // drawn for codes the font lacks

class CFontTW {
public:
    char* m_pName = nullptr;                      // owned: face name, or the sprite's name
    QFTPageEntry* m_pTPE = nullptr;               // the page region holding the glyphs; null none
    QFGlyph2** m_pGlyphs = nullptr;               // owned array, sorted by code, never holding null
    uint8_t* m_pGlyphBlock = nullptr;             // owned glyph records (sprite and built-in fonts)
    float m_Size = 12.0f;                         // points
    int32_t m_AscenderOffset = 0;                 // every glyph is lifted by this (times the y scale)
    int32_t m_Ascender = 0;
    int32_t m_SDFSpread = 8;
    int32_t m_Charset = 0;
    int32_t m_AntiAlias = 0;
    int32_t m_First = 32, m_Last = 128;
    int32_t m_Sprite = -1;                        // sprite index of a sprite font
    int32_t m_TexWidth = 0, m_TexHeight = 0;      // of the page entry's region
    int32_t m_LineHeight = 0;                     // pixels
    int32_t m_TextureID = -1;                     // the font's own texture (built-in font); -1 none
    int32_t m_NumGlyphs = 0;
    float m_ScaleX = 1.0f, m_ScaleY = 1.0f;
    float m_TexelInset = 0.0f;                    // grows each glyph quad on every side
    bool m_Bold = false, m_Italic = false;
    bool m_Valid = true;                          // false: the constructor's source could not be used
    bool m_SDF = false;
    bool m_OwnsTPE = false;                       // the page entry is the font's own (built-in font)
    const QFEmbeddedFont* m_pBuiltin = nullptr;   // the record of the built-in font; null otherwise
    Texture* m_pOwnTexture = nullptr;             // what m_TextureID held when this font made it

    CFontTW();
    // A sprite font: one glyph per frame for the UTF-8 characters, in their order.
    CFontTW(int sprite, const char* characters, bool proportional, int separation);
    explicit CFontTW(const QFEmbeddedFont* record);
    virtual ~CFontTW();
    CFontTW(const CFontTW&) = delete;
    CFontTW& operator=(const CFontTW&) = delete;

    // Fills the font from a font record of the game data image [base, base + size).
    // False, with the reason in why, when the record or anything it names is damaged.
    bool LoadFromChunk(const uint8_t* record, uint8_t* base, uint64_t size, bool oldFormat, const char** why);
    void Clear();

    // The glyph of code, else the fallback glyph, else null.
    const QFGlyph2* GetGlyph(int code) const;
    int GetShift(int code) const;
    int GetShiftWithKerning(int previous, int code) const;
    static float GetKerning(int previous, const QFGlyph2* glyph);

    const char* GetName() const { return m_pName; }
    // The page entry's address when there is one, else the texture id.
    int64_t GetTexture();
    bool IsSpriteFont() const { return m_Sprite >= 0; }

    // ---- one line of code points (0-terminated); font_string.cpp
    void Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void Draw_String_Transformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                 uint32_t colour, float alpha);
    void Draw_String_Color(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, float alpha);
    void Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xscale, float yscale,
                                       float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    // A text element's line: spacing after every character, spaceExtra after each space.
    void Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                              float spaceExtra, bool ascender);
    int TextWidth(const uint32_t* text, float spacing) const;
    float TextWidthN(const uint32_t* text, int count, float spacing) const;
    int TextHeight() const;

private:
    void AddGlyphTable(int count);                // zeroed pointer array
    void MakeBuiltinTexture();
    bool OwnTextureAlive() const;
};
