// Fonts (CFontTW): a table of glyph records sorted by code and the texture the glyphs
// are cut from. Fonts come from the game data's font chunk (glyphs on a texture page),
// from a font file opened through FreeType (glyphs rendered into a glyph cache as they
// are drawn, font_freetype.cpp), from a sprite whose frames are the glyphs, and from
// the built-in font made in code. Drawing and measuring one line of text are in
// font_string.cpp, the distance-field shaders and effects in font_sdf.cpp; the font
// list is in font_pages.h.
//
// Relies on the texture table and page entries (gfx), the sprite list for sprite fonts.
#pragma once

#include <cstdint>

#include "draw/font_glyph_cache.h"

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
    int16_t previous;                             // a code; pairs are sorted by it as signed 16 bits
    int16_t amount;
};
static_assert(sizeof(QFKerningPair) == 4);

inline const QFKerningPair* GlyphPairs(const QFGlyph2* g) { return reinterpret_cast<const QFKerningPair*>(g + 1); }

// The built-in font's record: its glyphs, each with its kerning pairs, and an encoded
// image of them.
struct QFEmbeddedGlyph {
    uint16_t code, x, y, width, height;
    int16_t advance, xOffset;
    int16_t pairCount;
    const QFKerningPair* pairs;                   // pairCount pairs; null when none
};
static_assert(sizeof(QFEmbeddedGlyph) == 24);
struct QFEmbeddedFont {
    const char* assetName;
    const char* faceName;
    int32_t size, bold, italic;
    uint32_t range;                               // bits 0-15 first, 16-23 charset, 24-31 antialias + 1
    int32_t last;
    float xscale, yscale;
    int32_t glyphCount;
    const QFEmbeddedGlyph* glyphs;                // sorted by code
    int32_t pairTotal;                            // kerning pairs of all the glyphs together
    int32_t imageLength;                          // bytes of image
    const uint8_t* image;                         // the glyphs' image, encoded (PNG)
};
extern const QFEmbeddedFont Font_builtin;

constexpr int kFallbackGlyph = 0x25AF;            // drawn for codes the font lacks

// The distance-field effect settings of a font (or of a text element). Colours are
// 0xAABBGGRR words of which the shaders take red, green and blue.
struct FontEffectParams {
    bool enabled = false;
    float thickness = 0.0f;                       // -32 to 32
    uint32_t coreColour = 0xFFFFFFFFu;
    float coreAlpha = 1.0f;
    bool glowEnable = false;
    float glowStart = 0.0f, glowEnd = 32.0f;      // 0 to 64
    uint32_t glowColour = 0xFFFFFFFFu;
    float glowAlpha = 1.0f;
    bool outlineEnable = false;
    float outlineDistance = 1.0f;                 // 0 to 64
    uint32_t outlineColour = 0xFF000000u;
    float outlineAlpha = 1.0f;
    bool dropShadowEnable = false;
    float dropShadowSoftness = 0.0f;              // 0 to 64
    float dropShadowOffsetX = 0.0f, dropShadowOffsetY = 0.0f;
    uint32_t dropShadowColour = 0xFF000000u;
    float dropShadowAlpha = 1.0f;
};

class QFObjectBase;
struct RValue;

class CFontTW {
public:
    char* m_pName = nullptr;                      // owned: face name, or the sprite's name
    QFTPageEntry* m_pTPE = nullptr;               // the page region holding the glyphs; null none
    int32_t m_AlphaLength = 0;                    // bytes in m_pAlpha
    uint8_t* m_pAlpha = nullptr;                  // owned: an 8-bit alpha image, texture width x height; null none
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
    int32_t m_TextureID = -1;                     // the font's own texture (glyph cache, built-in image, alpha image); -1 none
    int32_t m_NumGlyphs = 0;
    float m_ScaleX = 1.0f, m_ScaleY = 1.0f;
    float m_TexelInset = 0.0f;                    // grows each glyph quad on every side
    bool m_Bold = false, m_Italic = false;
    bool m_Valid = true;                          // false: the constructor's source could not be used
    bool m_SDF = false;
    bool m_OwnsTPE = false;                       // the page entry is the font's own (built-in font)
    const QFEmbeddedFont* m_pBuiltin = nullptr;   // the record of the built-in font; null otherwise
    uint64_t m_ownTextureSerial = 0;              // serial of the texture this font made in m_TextureID; 0 none
    uint8_t* m_pFontFileData = nullptr;           // owned: the whole font file, FreeType reads it
    uint32_t m_FontFileSize = 0;
    QFFTGlyphCache m_GlyphCache;                  // used by fonts from font files only
    QFFTGlyphSlot** m_pSlots = nullptr;           // owned, one per glyph; present only in FreeType fonts
    FontEffectParams m_EffectParams;
    // GlyphIndex of the codes below 128, found once per glyph table: text asks for
    // every character's glyph more than once a line.
    static constexpr int kIndexedCodes = 128;
    mutable const QFGlyph2* const* m_IndexedTable = nullptr;   // the table the index was made for; null none
    mutable int32_t m_IndexedCount = 0;                        // its glyph count then
    mutable int32_t m_IndexOfCode[kIndexedCodes] = {};

    CFontTW();
    // A font from a font file, through FreeType; invalid when it cannot be opened.
    CFontTW(const char* fileName, float size, bool bold, bool italic, int first, int last);
    // A sprite font: one glyph per frame for the UTF-8 characters, in their order.
    CFontTW(int sprite, const char* characters, bool proportional, int separation);
    explicit CFontTW(const QFEmbeddedFont* record);
    // A font named "debug" from a table of four bytes per character first..last (x, y,
    // width, height) on a 256 x 128 region at the corner of the texture.
    CFontTW(const unsigned char* table, int first, int last, int textureId);
    virtual ~CFontTW();
    CFontTW(const CFontTW&) = delete;
    CFontTW& operator=(const CFontTW&) = delete;

    // Fills the font from a font record of the game data image [base, base + size).
    // False, with the reason in why, when the record or anything it names is damaged.
    bool LoadFromChunk(const uint8_t* record, uint8_t* base, uint64_t size, bool oldFormat, const char** why);
    void Clear();
    void FreeTexture();                           // the font's own texture (glyph cache or built-in image)

    // The glyph of code, else the fallback glyph, else null.
    const QFGlyph2* GetGlyph(int code) const;
    // The same; with cache set, a FreeType glyph is rendered into the glyph cache when
    // it is not there, and its slot is marked used in this frame.
    const QFGlyph2* GetGlyph(int code, bool cache);
    // The glyph's place in the table (the fallback glyph's for a code the font lacks); -1.
    int GlyphIndex(int code) const;
    int SearchGlyph(int code) const;              // GlyphIndex by a search of the table
    int GetShift(int code) const;
    int GetShiftWithKerning(int previous, int code) const;
    static float GetKerning(int previous, const QFGlyph2* glyph);

    const char* GetName() const { return m_pName; }
    float GetSize() const { return m_Size; }
    bool GetBold() const { return m_Bold; }
    bool GetItalic() const { return m_Italic; }
    int GetFirst() const { return m_First; }
    int GetLast() const { return m_Last; }
    bool IsSDFRenderingEnabled() const { return m_SDF; }
    int GetSDFSpread() const { return m_SDFSpread; }
    // Frees the font's own texture; a named font that is not a sprite font then makes
    // it again from its alpha image.
    void InitTexture();
    void Free() { delete this; }
    // The page entry's address when there is one, else the texture id.
    int64_t GetTexture();
    bool IsSpriteFont() const { return m_Sprite >= 0; }
    bool IsUsingFreetype() const { return m_pSlots != nullptr; }

    // ---- distance fields and effects; font_sdf.cpp
    void EnableSDFRendering(bool enable);         // FreeType fonts only; empties the glyph cache on a change
    void SetSDFSpread(int spread);                // FreeType fonts only
    // Copies the effect settings present in the struct, limited to their ranges.
    void SetEffectParams(QFObjectBase* settings);
    // A new struct with all the effect settings.
    void GetEffectParams(RValue& out) const;

    // ---- one line of code points (0-terminated); font_string.cpp
    void Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void Draw_String_Transformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                 uint32_t colour, float alpha);
    void Draw_String_Color(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, float alpha);
    void Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xscale, float yscale,
                                       float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    // A text element's line: spacing after every character, spaceExtra after each space.
    // The two further spacings and the effects are taken and not read: the block's
    // drawer has applied the effects around its passes.
    void Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                              float spaceExtra, float spacing2, float spacing3, const FontEffectParams* effects,
                              bool ascender);
    int TextWidth(const uint32_t* text, float spacing) const;
    float TextWidthN(const uint32_t* text, int count, float spacing) const;
    int TextHeight() const;

private:
    bool CreateIt();                              // font_freetype.cpp
    void FreeFreeType();
    void AddGlyphTable(int count);                // zeroed pointer array
    void MakeBuiltinTexture();
    void MakeAlphaTexture();                      // m_TextureID from the alpha image, when there is one
    bool OwnTextureAlive() const;
};

// ---- the distance-field shaders ("__qf_sdf_shader", "__qf_sdf_effect_shader",
// "__qf_sdf_blur_shader" in the game's shader list); font_sdf.cpp
void Font_Setup_SDF_Shader();                     // looks them and their uniforms up; after the game data loads
// Selects and feeds the shader for the font's text: plain, effects, or the drop-shadow
// pass; params null: the font's own. Nothing without the shader or under a user shader.
void Font_Start_Rendering_SDF(CFontTW* font, bool shadowPass, const FontEffectParams* params);
void Font_End_Rendering_SDF();                    // the samplers and the default shader back
bool Font_Should_Render_Drop_Shadow(const CFontTW* font, const FontEffectParams* params);
