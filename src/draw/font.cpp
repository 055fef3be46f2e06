// Font construction from the font chunk, from sprites and from the built-in record;
// glyph lookup, advances and kerning.
#include "draw/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

namespace {

char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

float ReadF32(const uint8_t* p)
{
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

int32_t ReadS32(const uint8_t* p) { return int32_t(ReadU32(p)); }

QFTPageEntry ReadPageEntry(const QFTPageEntry* page)
{
    QFTPageEntry p;
    std::memcpy(&p, page, sizeof p);
    return p;
}

bool ByCode(const QFGlyph2* a, const QFGlyph2* b) { return a->code < b->code; }

}  // namespace

// ---------------------------------------------------------------- life

CFontTW::CFontTW()
{
    m_SDFSpread = g_Font_SDF_Spread;
    Clear();
}

CFontTW::~CFontTW() { Clear(); }

void CFontTW::Clear()
{
    delete[] m_pName;
    m_pName = nullptr;
    m_ScaleX = m_ScaleY = 1.0f;
    m_AscenderOffset = m_Ascender = 0;
    m_Size = 12.0f;
    m_Bold = m_Italic = false;
    m_First = 32;
    m_Last = 128;
    m_TexelInset = 0.0f;
    m_Valid = true;
    m_Sprite = -1;
    FreeFreeType();
    delete[] m_pGlyphs;
    m_pGlyphs = nullptr;
    delete[] m_pGlyphBlock;
    m_pGlyphBlock = nullptr;
    if (m_pTPE != nullptr && m_OwnsTPE) GR_Texture_DeletePageEntry(m_pTPE);
    m_pTPE = nullptr;
    m_OwnsTPE = false;
    FreeTexture();
    delete[] m_pAlpha;
    m_pAlpha = nullptr;
    m_AlphaLength = 0;
    m_NumGlyphs = 0;
    m_LineHeight = 0;
    m_EffectParams.outlineColour = 0xFFFFFFFFu;
}

void CFontTW::FreeTexture()
{
    if (OwnTextureAlive()) GR_Texture_Free(m_TextureID);
    m_TextureID = -1;
    m_ownTextureSerial = 0;
}

void CFontTW::InitTexture()
{
    FreeTexture();
    if (!IsSpriteFont() && m_pName != nullptr) MakeAlphaTexture();
}

void CFontTW::MakeAlphaTexture()
{
    // An image shorter than the texture size it is given with would be read past its end.
    if (m_pAlpha == nullptr || int64_t(m_AlphaLength) < int64_t(m_TexWidth) * int64_t(m_TexHeight)) return;
    m_TextureID = GR_Texture_Create_Bytes(m_TexWidth, m_TexHeight, m_pAlpha);
    const RTexture* entry = m_TextureID >= 0 ? GR_Texture_Get_NoLoad(m_TextureID) : nullptr;
    m_ownTextureSerial = entry != nullptr && entry->pTexture != nullptr ? entry->pTexture->serial : 0;
}

void CFontTW::AddGlyphTable(int count)
{
    m_pGlyphs = new QFGlyph2*[size_t(std::max(count, 1))]();
    m_NumGlyphs = 0;
    m_IndexedTable = nullptr;                     // a new table may sit where an old one was
}

// ---------------------------------------------------------------- the font chunk

bool CFontTW::LoadFromChunk(const uint8_t* record, uint8_t* base, uint64_t size, bool oldFormat, const char** why)
{
    Clear();
    // Fonts are read under the FONT chunk's account; one read alone gets its own.
    std::optional<ChunkBudget> own;
    if (ChunkBudget::Current() == nullptr) own.emplace("FONT", size);
    ChunkBudget& budget = *ChunkBudget::Current();
    const auto fail = [&](const char* reason) {
        *why = budget.Over() ? "it is over the chunk's budget" : reason;
        return false;
    };
    const size_t head = oldFormat ? 44 : 60;
    const uint64_t at = uint64_t(record - base);
    if (budget.Range(base, size, at, head) == nullptr) return fail("the record runs past the end of the file");
    const uint32_t faceAt = ReadU32(record + 4);
    const char* face = budget.Text(base, size, faceAt);
    if (face == nullptr || !budget.Make(std::strlen(face) + 1)) return fail("its face name lies outside the file");
    const uint32_t pageAt = ReadU32(record + 28);
    if (pageAt != 0) {
        if (DataRange(base, size, pageAt, sizeof(QFTPageEntry)) == nullptr)
            return *why = "its page entry lies outside the file", false;
        m_pTPE = reinterpret_cast<QFTPageEntry*>(base + pageAt);
    }
    if (oldFormat) {
        m_Size = float(ReadS32(record + 8));
    } else {
        m_Size = ReadF32(record + 8);
        m_AscenderOffset = ReadS32(record + 40);
        m_Ascender = ReadS32(record + 44);
        m_SDFSpread = ReadS32(record + 48);
        m_SDF = m_SDFSpread > 0;
        m_LineHeight = ReadS32(record + 52);
    }
    if (m_Size < 0.0f) m_Size = -m_Size;
    m_Bold = ReadU32(record + 12) != 0;
    m_Italic = ReadU32(record + 16) != 0;
    const uint32_t range = ReadU32(record + 20);
    m_First = int32_t(range & 0xFFFF);
    if ((range >> 16 & 0xFF) != 0) m_Charset = int32_t(range >> 16 & 0xFF);
    if ((range >> 24) != 0) m_AntiAlias = int32_t(range >> 24) - 1;
    m_Last = int32_t(ReadU32(record + 24));
    if (m_pTPE != nullptr) {
        const QFTPageEntry page = ReadPageEntry(m_pTPE);
        m_TexWidth = page.w;
        m_TexHeight = page.h;
    }
    m_ScaleX = ReadF32(record + 32);
    m_ScaleY = ReadF32(record + 36);

    const int32_t count = ReadS32(record + (oldFormat ? 40 : 56));
    if (count < 0 || budget.Range(base, size, at + head, uint64_t(count) * 4) == nullptr ||
        !budget.Make(uint64_t(count) * sizeof(QFGlyph2*)))
        return fail("its glyph table runs past the end of the file");
    AddGlyphTable(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t glyphAt = ReadU32(record + head + 4 * size_t(i));
        if (glyphAt == 0) continue;               // an empty slot: left out, so the table holds no null
        const uint8_t* g = budget.Range(base, size, glyphAt, sizeof(QFGlyph2));
        if (g == nullptr) return fail("a glyph lies outside the file");
        const auto* glyph = reinterpret_cast<const QFGlyph2*>(g);
        if (glyph->pairCount < 0 ||
            budget.Range(base, size, uint64_t(glyphAt) + sizeof(QFGlyph2), uint64_t(glyph->pairCount) * 4) == nullptr)
            return fail("a glyph's kerning pairs run past the end of the file");
        m_pGlyphs[m_NumGlyphs++] = const_cast<QFGlyph2*>(glyph);
    }
    // The record lists its glyphs in code order; one that does not would leave glyphs
    // it holds unfound by the lookup's binary search, so the table is sorted here too.
    std::stable_sort(m_pGlyphs, m_pGlyphs + m_NumGlyphs, ByCode);
    if (oldFormat || m_LineHeight == 0) {
        m_LineHeight = 0;
        for (int32_t i = 0; i < m_NumGlyphs; ++i) m_LineHeight = std::max<int32_t>(m_LineHeight, m_pGlyphs[i]->height);
    }
    m_pName = CopyText(face);
    return true;
}

// ---------------------------------------------------------------- sprite fonts

CFontTW::CFontTW(int sprite, const char* characters, bool proportional, int separation)
{
    m_SDFSpread = g_Font_SDF_Spread;
    Clear();
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr) {
        m_Valid = false;
        return;
    }
    if (Sprite_Name(sprite) != nullptr) m_pName = CopyText(Sprite_Name(sprite));
    if (s->i_tpe.empty() || s->i_tpe[0] == nullptr) {
        m_Valid = false;
        return;
    }
    m_Sprite = sprite;

    std::vector<uint32_t> codes;
    for (const char* p = characters != nullptr ? characters : ""; *p != 0;) codes.push_back(uint32_t(utf8_extract_char(p)));
    bool spaceAdded = false;
    if (codes.empty()) {
        codes.push_back(' ');
    } else {
        // A space anywhere in the string, even past the last frame, means none is added.
        const bool hasSpace = std::find(codes.begin(), codes.end(), uint32_t(' ')) != codes.end();
        codes.resize(std::min(codes.size(), size_t(s->i_numb)));
        if (!hasSpace) {
            codes.push_back(' ');
            spaceAdded = true;
        }
    }
    const int count = int(codes.size());
    m_pGlyphBlock = new uint8_t[size_t(count) * sizeof(QFGlyph2)]();
    AddGlyphTable(count);
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        auto* g = reinterpret_cast<QFGlyph2*>(m_pGlyphBlock + size_t(i) * sizeof(QFGlyph2));
        g->code = uint16_t(codes[size_t(i)]);
        g->width = int16_t(i);
        g->height = int16_t(s->i_height);
        if (proportional) {
            // The frame's extent: its page entry's crop for bitmap and skeleton sprites
            // that have entries, else the frame's image box; none past the last frame.
            float left = 0.0f, right = float(s->i_width);
            if (i < s->i_numb) {
                const bool entryKind = s->i_kind == SPRITE_KIND_BITMAP || s->i_kind == SPRITE_KIND_SKELETON;
                const QFTPageEntry* page = entryKind && size_t(i) < s->i_tpe.size() ? s->i_tpe[size_t(i)] : nullptr;
                if (page != nullptr) {
                    const QFTPageEntry p = ReadPageEntry(page);
                    left = float(p.xOffset);
                    right = left + float(p.cropWidth);
                } else {
                    tagQFRECT box;
                    s->GetBoundingBoxImg(&box, i);
                    left = box.left;
                    right = box.right;
                }
            }
            g->advance = int16_t(int(right - left + float(separation)));
            g->xOffset = int16_t(int(-left));
        } else {
            g->advance = int16_t(int(float(s->i_width) + float(separation)));
        }
        if (!(spaceAdded && i == count - 1)) widest = std::max<int>(widest, g->advance);
        m_pGlyphs[m_NumGlyphs++] = g;
    }
    if (spaceAdded) m_pGlyphs[count - 1]->advance = int16_t(widest);
    m_LineHeight = s->i_height;
    std::stable_sort(m_pGlyphs, m_pGlyphs + m_NumGlyphs, ByCode);
    m_First = m_pGlyphs[0]->code;
    m_Last = m_First + m_NumGlyphs;
}

// ---------------------------------------------------------------- a raw byte table

CFontTW::CFontTW(const unsigned char* table, int first, int last, int textureId)
{
    m_SDFSpread = g_Font_SDF_Spread;
    // Not cleared: the outline colour stays black and the texel inset is half a pixel.
    m_TexelInset = 0.5f;
    m_pName = CopyText("debug");
    m_Size = 10.0f;
    m_AntiAlias = 3;
    m_First = first;
    m_Last = last;
    const int count = table != nullptr && last >= first ? last - first + 1 : 0;
    m_pGlyphBlock = new uint8_t[size_t(std::max(count, 1)) * sizeof(QFGlyph2)]();
    AddGlyphTable(count);
    for (int i = 0; i < count; ++i) {
        const unsigned char* e = table + 4 * size_t(i);
        auto* g = reinterpret_cast<QFGlyph2*>(m_pGlyphBlock + size_t(i) * sizeof(QFGlyph2));
        *g = QFGlyph2{uint16_t(first + i), int16_t(e[0]), int16_t(e[1]), int16_t(e[2]), int16_t(e[3]), int16_t(e[2]),
                      0, 0, 0};
        m_pGlyphs[m_NumGlyphs++] = g;
        m_LineHeight = std::max<int32_t>(m_LineHeight, g->height);
    }
    m_pTPE = GR_Texture_NewPageEntry({0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(textureId)});
    m_OwnsTPE = true;
    m_TexWidth = 256;
    m_TexHeight = 128;
}

// ---------------------------------------------------------------- the built-in font

CFontTW::CFontTW(const QFEmbeddedFont* record)
{
    m_SDFSpread = g_Font_SDF_Spread;
    Clear();
    m_Size = float(record->size);
    m_Bold = record->bold != 0;
    m_Italic = record->italic != 0;
    m_First = int32_t(record->range & 0xFFFF);
    if ((record->range >> 16 & 0xFF) != 0) m_Charset = int32_t(record->range >> 16 & 0xFF);
    if ((record->range >> 24) != 0) m_AntiAlias = int32_t(record->range >> 24) - 1;
    m_Last = record->last;
    m_ScaleX = record->xscale;
    m_ScaleY = record->yscale;
    // The texture's size is the image's, read from its header.
    ImageSourceInfo image;
    if (ReadImageSourceInfo(record->image, record->imageLength, &image)) {
        m_TexWidth = image.width;
        m_TexHeight = image.height;
    }
    m_pBuiltin = record;
    const int count = record->glyphCount;
    const int pairTotal = std::max(record->pairTotal, 0);
    m_pGlyphBlock = new uint8_t[size_t(count) * sizeof(QFGlyph2) + size_t(pairTotal) * sizeof(QFKerningPair)]();
    AddGlyphTable(count);
    uint8_t* at = m_pGlyphBlock;
    int pairsLeft = pairTotal;
    for (int i = 0; i < count; ++i) {
        const QFEmbeddedGlyph& e = record->glyphs[i];
        // A glyph never takes more pairs than the record's total leaves room for.
        const int pairs = e.pairs != nullptr ? std::clamp<int>(e.pairCount, 0, pairsLeft) : 0;
        pairsLeft -= pairs;
        auto* g = reinterpret_cast<QFGlyph2*>(at);
        *g = QFGlyph2{e.code, int16_t(e.x), int16_t(e.y), int16_t(e.width), int16_t(e.height), e.advance, e.xOffset, 0,
                      int16_t(pairs)};
        if (pairs > 0) std::memcpy(g + 1, e.pairs, size_t(pairs) * sizeof(QFKerningPair));
        at += sizeof(QFGlyph2) + size_t(pairs) * sizeof(QFKerningPair);
        m_pGlyphs[m_NumGlyphs++] = g;
        m_LineHeight = std::max<int32_t>(m_LineHeight, g->height);
    }
    std::stable_sort(m_pGlyphs, m_pGlyphs + m_NumGlyphs, ByCode);
    m_pName = CopyText(record->faceName);
    MakeBuiltinTexture();
}

// The built-in font's texture and the page entry over it are made with the font.
// The texture table may have been emptied since (GR_D3D_Init empties it when a device
// is opened again): the font would then draw from whatever texture took its slot next,
// so its texture is made again on the next draw, and a slot that now holds another
// texture is never freed here.
bool CFontTW::OwnTextureAlive() const
{
    const RTexture* e = m_TextureID >= 0 ? GR_Texture_Get_NoLoad(m_TextureID) : nullptr;
    return e != nullptr && e->pTexture != nullptr && e->pTexture->serial == m_ownTextureSerial;
}

void CFontTW::MakeBuiltinTexture()
{
    if (m_pBuiltin == nullptr) return;
    if (m_pTPE != nullptr) {
        if (OwnTextureAlive()) return;
        GR_Texture_DeletePageEntry(m_pTPE);
        m_pTPE = nullptr;
        m_OwnsTPE = false;
    }
    if (m_pBuiltin->image == nullptr || m_pBuiltin->imageLength <= 0) return;
    // The texture owns its copy of the image, as a page's texture owns its file.
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(m_pBuiltin->imageLength), __FILE__, __LINE__, false));
    std::memcpy(copy, m_pBuiltin->image, size_t(m_pBuiltin->imageLength));
    m_TextureID = GR_Texture_Create_From_File(copy, uint32_t(m_pBuiltin->imageLength));
    if (m_TextureID < 0) {
        MemoryManager::Free(copy);
        return;
    }
    const RTexture* entry = GR_Texture_Get_NoLoad(m_TextureID);
    m_ownTextureSerial = entry->pTexture != nullptr ? entry->pTexture->serial : 0;
    const auto w = int16_t(entry->width), h = int16_t(entry->height);
    m_pTPE = GR_Texture_NewPageEntry({0, 0, w, h, 0, 0, w, h, w, h, int16_t(m_TextureID)});
    m_OwnsTPE = true;
}

// ---------------------------------------------------------------- lookup

int CFontTW::GlyphIndex(int code) const
{
    if (code < 0 || code >= kIndexedCodes) return SearchGlyph(code);
    // A new table, or glyphs added to this one, makes the index again.
    if (m_IndexedTable != m_pGlyphs || m_IndexedCount != m_NumGlyphs) {
        for (int c = 0; c < kIndexedCodes; ++c) m_IndexOfCode[c] = SearchGlyph(c);
        m_IndexedTable = m_pGlyphs;
        m_IndexedCount = m_NumGlyphs;
    }
    return m_IndexOfCode[code];
}

int CFontTW::SearchGlyph(int code) const
{
    for (int pass = 0; pass < 2; ++pass) {
        int lo = 0, hi = m_NumGlyphs - 1;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = m_pGlyphs[mid]->code;
            if (c == code) return mid;
            if (c < code) lo = mid + 1;
            else hi = mid - 1;
        }
        if (code == kFallbackGlyph) break;
        code = kFallbackGlyph;
    }
    return -1;
}

const QFGlyph2* CFontTW::GetGlyph(int code) const
{
    const int index = GlyphIndex(code);
    return index >= 0 ? m_pGlyphs[index] : nullptr;
}

int CFontTW::GetShift(int code) const
{
    const QFGlyph2* g = GetGlyph(code);
    return g != nullptr ? g->advance : 0;
}

int CFontTW::GetShiftWithKerning(int previous, int code) const
{
    const QFGlyph2* g = GetGlyph(code);
    if (g == nullptr) return 0;
    return g->advance + int(GetKerning(previous, g));
}

float CFontTW::GetKerning(int previous, const QFGlyph2* glyph)
{
    // A previous code outside 0..0xFFFF (none, or a character past the 16-bit range that
    // text may hold) matches no pair: cut to 16 bits, U+1F600 would take the kerning of
    // U+F600.
    if (glyph == nullptr || previous < 0 || previous > 0xFFFF) return 0.0f;
    // The pairs are in the order of their signed 16-bit codes: codes from 0x8000 up
    // come first.
    const int key = int16_t(uint16_t(previous));
    const QFKerningPair* p = GlyphPairs(glyph);
    int lo = 0, hi = glyph->pairCount - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = p[mid].previous;
        if (c == key) return float(p[mid].amount);
        if (c < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return 0.0f;
}

int64_t CFontTW::GetTexture()
{
    MakeBuiltinTexture();
    if (m_pTPE != nullptr) return int64_t(reinterpret_cast<intptr_t>(m_pTPE));
    return m_TextureID;
}
