// Fonts from font files: opening the file through FreeType, the glyph table with its
// kerning pairs, the glyph cache that renders glyphs as they are drawn, and the
// caching glyph lookup.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/load_save.h"
#include "draw/font.h"
#include "draw/font_kern_table.h"
#include "draw/font_pages.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

FT_Library g_FreeTypeLibrary = nullptr;

constexpr int32_t kFontTextureSize = 1024;        // g_nFontTextureSize: the cache's starting side
constexpr int32_t kLargestCacheSide = 2048;
constexpr uint32_t kEmptyTexel = 0x00FFFFFFu;     // white, transparent

// Record fields are 16 bits wide, so out-of-range metrics are held at the limits: 40000 becomes
// 32767, where a plain cast would wrap to -25536.
int16_t Clamp16(long v) { return int16_t(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }
// Rounds 26.6 fixed point up to whole pixels: 100 (1.56 pixels) gives 163 >> 6 = 2, and -100 gives
// -37 >> 6 = -1. The rounding goes towards positive infinity for negative values too.
long Pixels(long v26_6) { return (v26_6 + 63) >> 6; }

// Colour stays white as in kEmptyTexel and only the alpha varies, so the edge of a glyph does not
// differ in colour from the empty texels around it.
void PutTexel(uint8_t* texel, uint8_t alpha)
{
    texel[0] = texel[1] = texel[2] = 0xFF;
    texel[3] = alpha;
}

// The alpha of bitmap column x in one row, by its pixel mode; -1 for modes without one.
int BitmapAlpha(const uint8_t* row, int x, int mode)
{
    switch (mode) {
    // The leftmost pixel sits in the highest bit: column 10 is in byte 1, shifted down by 7 - 2 =
    // 5.
    case FT_PIXEL_MODE_MONO: return (row[x >> 3] >> (7 - (x & 7)) & 1) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return (row[x >> 2] >> (6 - 2 * (x & 3)) & 3) * 63;
    case FT_PIXEL_MODE_GRAY4: return (row[x >> 1] >> (4 - 4 * (x & 1)) & 15) * 7;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return row[x];
    default: return -1;
    }
}

// A glyph record with its pairs, before the font's block holds it.
struct GlyphBuild {
    QFGlyph2 glyph{};
    std::vector<QFKerningPair> pairs;
};

}  // namespace

// ---------------------------------------------------------------- the library

bool FreeType_Init()
{
    // The library is made once and shared by all fonts. Later calls skip this part but still read
    // the spread back below, so g_Font_SDF_Spread follows what FreeType holds.
    if (g_FreeTypeLibrary == nullptr) {
        const FT_Error error = FT_Init_FreeType(&g_FreeTypeLibrary);
        if (error != 0) {
            dbg_csol->Output("Error while initialising FreeType %d\n", error);
            g_FreeTypeLibrary = nullptr;
            return false;
        }
    }
    FT_Int spread = 0;
    const FT_Error error = FT_Property_Get(g_FreeTypeLibrary, "bsdf", "spread", &spread);
    // A failed read only leaves g_Font_SDF_Spread as it was. The call still succeeds, since fonts
    // can be opened without the value.
    if (error != 0) dbg_csol->Output("Couldn't get SDF spread value from FreeType %d\n", error);
    else g_Font_SDF_Spread = spread;
    return true;
}

// The spread is a property of the shared library, not of one face, so it governs every distance
// field rendered after this call, whichever font it is for. Glyphs already in a cache keep their
// pixels.
bool FreeType_SetSpread(int spread)
{
    if (g_FreeTypeLibrary == nullptr && !FreeType_Init()) return false;
    const FT_Int value = spread;
    return FT_Property_Set(g_FreeTypeLibrary, "bsdf", "spread", &value) == 0;
}

// Returns the first face in the file whose bold and italic flags equal style exactly; a bold
// italic face does not match a request for bold alone. Gives -1 for empty data, unreadable data or
// no match.
int FindFaceIndex(const uint8_t* data, int size, int style)
{
    if (data == nullptr || size <= 0 || !FreeType_Init()) return -1;
    FT_Face face = nullptr;
    // Face index -1 asks FreeType only whether it knows the format and how many faces the file
    // has. Each face is then opened in turn to read its style.
    if (FT_New_Memory_Face(g_FreeTypeLibrary, data, size, -1, &face) != 0) return -1;
    const FT_Long faces = face->num_faces;
    FT_Done_Face(face);
    for (FT_Long i = 0; i < faces; ++i) {
        // A face that does not open is passed over, so one damaged face in a collection does not
        // hide the others.
        if (FT_New_Memory_Face(g_FreeTypeLibrary, data, size, i, &face) != 0) continue;
        const int flags = int(face->style_flags & (FT_STYLE_FLAG_ITALIC | FT_STYLE_FLAG_BOLD));
        FT_Done_Face(face);
        if (flags == style) return int(i);
    }
    return -1;
}

// ---------------------------------------------------------------- the glyph cache

QFFTGlyphCache::~QFFTGlyphCache() { Reset(); }

// Forgets the texture, the face and the slots without releasing the texture or closing the face;
// the font does that. FreeSlots has to run while the slot table pointer and size are still set,
// because it clears that table, and while the glyph records still exist, because it writes to
// them.
void QFFTGlyphCache::Reset()
{
    m_pTexture = nullptr;
    m_TextureSerial = 0;
    m_TextureID = -1;
    m_Face = nullptr;
    FreeSlots();
    m_pSlotTable = nullptr;
    m_SlotTableSize = 0;
}

// Makes the texture but no slots. The largest size starts at -1, so the first glyph rendered by
// GetLRUSlot exceeds it and has the slot list built. If the texture cannot be made, m_pTexture
// stays null and TextureAlive then keeps glyphs from being written.
void QFFTGlyphCache::Init(int width, int height, FT_FaceRec_* face, int, int spread)
{
    m_TextureID = GR_Texture_Create_Empty(width, height, false, false, eTextureFormat_RGBA8);
    const RTexture* e = GR_Texture_Get_NoLoad(m_TextureID);
    m_pTexture = e != nullptr ? e->pTexture : nullptr;
    m_TextureSerial = m_pTexture != nullptr ? m_pTexture->serial : 0;
    m_Face = face;
    m_TexWidth = width;
    m_TexHeight = height;
    m_LargestWidth = m_LargestHeight = -1;
    m_SDFSpread = spread;
    if (m_pTexture == nullptr) return;
    // Filled through the surface copy, which also makes the GL texture that glyph
    // uploads then update.
    const std::vector<uint32_t> empty(size_t(m_pTexture->width) * size_t(m_pTexture->height), kEmptyTexel);
    Graphics::CopySurface(m_pTexture, 0, m_pTexture->width, m_pTexture->height, const_cast<uint32_t*>(empty.data()),
                          int(empty.size() * 4), eTextureFormat_RGBA8);
}

// The texture table may have been emptied under the font (a device opened again empties
// it), freeing the cache texture; its entry may since hold another texture, perhaps at
// the freed one's address, so the serial tells the cache's own texture.
bool QFFTGlyphCache::TextureAlive() const
{
    const RTexture* e = m_TextureID >= 0 ? GR_Texture_Get_NoLoad(m_TextureID) : nullptr;
    // m_pTexture may point at freed memory, so it is dereferenced last, once it is known to equal
    // the pointer that the live table entry holds.
    return e != nullptr && m_pTexture != nullptr && e->pTexture != nullptr && e->pTexture->serial == m_TextureSerial &&
           e->pTexture == m_pTexture && m_pTexture->pixels != nullptr;
}

// Puts every cached glyph back to the (-1, -1) that GetGlyph takes as not cached, and nulls the
// font's slot pointers. Without the second step GetGlyph would stamp a frame number into a slot
// that has been freed.
void QFFTGlyphCache::FreeSlots()
{
    for (QFFTGlyphSlot& s : m_Slots)
        if (s.glyph != nullptr) s.glyph->x = s.glyph->y = -1;
    m_Slots.clear();
    m_Slots.shrink_to_fit();
    m_pHead = m_pTail = nullptr;
    m_SlotCount = 0;
    if (m_pSlotTable != nullptr) std::fill(m_pSlotTable, m_pSlotTable + m_SlotTableSize, nullptr);
}

// Divides the texture into equal cells of the largest glyph size plus margins and links them in a
// list. Everything cached before is dropped and is rendered again when next drawn.
void QFFTGlyphCache::BuildGlyphSlotList()
{
    Graphics::Flush();                            // queued glyph quads may point at slots about to move
    FreeSlots();
    if (m_LargestWidth <= 0 || m_LargestHeight <= 0) return;
    const int sw = m_LargestWidth + 2 * m_MarginX, sh = m_LargestHeight + 2 * m_MarginY;
    // With a 1024 x 1024 texture, a largest glyph of 20 x 30 and margins of 2, say, cells are 24 x
    // 34, giving 42 x 30 = 1260 slots. At least one slot is made even when no cell fits;
    // GetLRUSlot's bounds test then refuses to write to it.
    const int count = std::max(1, (m_TexWidth / sw) * (m_TexHeight / sh));
    // The vector gets its full size before any address is taken. The list links and the font's
    // slot table point into it, so growing it later would leave them dangling.
    m_Slots.resize(size_t(count));
    int x = m_MarginX, y = m_MarginY;
    for (int i = 0; i < count; ++i) {
        QFFTGlyphSlot& s = m_Slots[size_t(i)];
        s.x = x;
        s.y = y;
        s.prev = i > 0 ? &m_Slots[size_t(i) - 1] : nullptr;
        s.next = i + 1 < count ? &m_Slots[size_t(i) + 1] : nullptr;
        x += sw;
        // In the example of 24-wide cells, the 42nd column starts at 986; the next would start at
        // 1010, past 1024 - 22 = 1002, so the row wraps. This agrees with the column count used
        // above.
        if (x > m_TexWidth - (m_LargestWidth + m_MarginX)) {
            x = m_MarginX;
            y += sh;
        }
    }
    m_pHead = &m_Slots.front();
    m_pTail = &m_Slots.back();
    m_SlotCount = count;
}

void QFFTGlyphCache::MoveToHead(QFFTGlyphSlot* slot)
{
    // Past this test the slot has a predecessor, so when it is the tail, slot->prev is a valid new
    // tail. A list of one slot also ends here.
    if (slot == m_pHead) return;
    if (slot->prev != nullptr) slot->prev->next = slot->next;
    if (slot->next != nullptr) slot->next->prev = slot->prev;
    if (slot == m_pTail) m_pTail = slot->prev;
    slot->prev = nullptr;
    slot->next = m_pHead;
    m_pHead->prev = slot;
    m_pHead = slot;
}

// Renders the glyph, takes the tail slot for it, evicts the slot's former glyph and copies the
// bitmap into the cache texture. The record's position and size are updated on the way. Returns
// null only when no slot list exists; a slot returned with the glyph still at (-1, -1) means
// nothing was written, and the next cached lookup tries again.
QFFTGlyphSlot* QFFTGlyphCache::GetLRUSlot(QFGlyph2* glyph, int frameStamp, bool antialiased)
{
    FT_Face face = m_Face;
    bool rendered = false;
    // For a distance field the glyph is first rendered as a bitmap, which the second render
    // converts. That is why the spread is set on the "bsdf" module, the one that works from
    // bitmaps.
    if (face != nullptr && FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->code), FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0)
        rendered = !m_SDF || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) == 0;
    const FT_GlyphSlot g = rendered ? face->glyph : nullptr;
    const long ascender = face != nullptr && face->size != nullptr ? face->size->metrics.ascender : 0;
    if (g != nullptr) {
        // Cells start at the ascender line, so the rows above the bitmap count towards the height.
        // With an ascender of 800 and a bearing of 640, top is (160 + 63) >> 6 = 3; a bitmap of 12
        // rows then needs a cell 15 high.
        const long top = std::max<long>(0, Pixels(ascender - g->metrics.horiBearingY));
        const long w = long(g->bitmap.width), bottom = top + long(g->bitmap.rows);
        // A glyph larger than any before it changes the cell size, so the list is rebuilt and the
        // whole cache emptied. The rendered bitmap belongs to the face and survives that. The
        // largest size only grows here, so the rebuilds stop once the biggest glyphs have been
        // seen.
        if (w > m_LargestWidth || bottom > m_LargestHeight) {
            m_LargestWidth = int32_t(std::max<long>(m_LargestWidth, w));
            m_LargestHeight = int32_t(std::max<long>(m_LargestHeight, bottom));
            BuildGlyphSlotList();
        }
    }
    QFFTGlyphSlot* slot = m_pTail;
    if (slot == nullptr) return nullptr;          // nothing rendered yet: there are no slots
    MoveToHead(slot);
    if (slot->glyph != nullptr) {
        if (slot->frameStamp == frameStamp) Graphics::Flush();   // it may still be drawn from this frame
        // The evicted glyph's record must stop naming this place, or it would be drawn with the
        // new glyph's pixels.
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = int16_t(slot->x);
    glyph->y = int16_t(slot->y);

    const int ax = slot->x - 2, ay = slot->y - 2, aw = m_LargestWidth + 4, ah = m_LargestHeight + 4;
    // Without its texture the glyph is not drawn, as when its area does not fit: writing
    // it would write into a freed texture, or into another resource's texture that took
    // the entry since.
    if (!TextureAlive()) {
        glyph->x = glyph->y = -1;
        return slot;
    }
    const int texW = std::min(m_TexWidth, m_pTexture->width), texH = std::min(m_TexHeight, m_pTexture->height);
    // The area reaches 2 texels beyond the largest cell on each side and is checked as a whole, so
    // the clearing loop and the upload below need no clipping.
    if (ax < 0 || ay < 0 || ax + aw > texW || ay + ah > texH) {
        dbg_csol->Output("ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are %d,%d to "
                         "%d,%d\n",
                         m_TexWidth, m_TexHeight, ax, ay, ax + aw, ay + ah);
        glyph->x = glyph->y = -1;
        return slot;
    }
    const size_t stride = size_t(m_pTexture->width) * 4;
    // Clears the whole area rather than the new bitmap's size, since a narrow glyph would
    // otherwise leave parts of a wider former one beside it.
    for (int r = 0; r < ah; ++r)
        for (int c = 0; c < aw; ++c)
            std::memcpy(m_pTexture->pixels + size_t(ay + r) * stride + size_t(ax + c) * 4, &kEmptyTexel, 4);

    // When rendering failed, the slot stays blank but the glyph keeps its position, so it counts
    // as cached and is not tried again on every draw.
    if (g != nullptr) {
        const FT_Bitmap& bm = g->bitmap;
        // The sizes that CreateIt took from the outline metrics give way to those of the bitmap,
        // so the drawn quad matches the pixels placed here.
        glyph->width = Clamp16(long(bm.width));
        glyph->advance = Clamp16(Pixels(g->metrics.horiAdvance));
        glyph->xOffset = Clamp16(Pixels(g->metrics.horiBearingX));
        long t = Pixels(ascender - g->metrics.horiBearingY);
        // A glyph rising above the ascender line would start above its cell. It is placed at the
        // cell's top and the lift goes into yOffset: ascender 640 and bearing 832 give (-192 + 63)
        // >> 6 = -3.
        if (t < 0) {
            glyph->yOffset = Clamp16(t);
            t = 0;
        }
        glyph->height = Clamp16(t + long(bm.rows));
        const int rows = std::min(int(bm.rows), m_LargestHeight - int(t));
        const int cols = std::min(int(bm.width), m_LargestWidth);
        for (int r = 0; r < rows; ++r) {
            // A negative pitch means the rows are stored bottom-up, so the top row is the last in
            // the buffer: with 10 rows, row 0 is read at 9 times the pitch's size.
            const uint8_t* src = bm.pitch >= 0 ? bm.buffer + size_t(r) * size_t(bm.pitch)
                                               : bm.buffer + size_t(int(bm.rows) - 1 - r) * size_t(-bm.pitch);
            uint8_t* dst = m_pTexture->pixels + size_t(slot->y + int(t) + r) * stride + size_t(slot->x) * 4;
            for (int c = 0; c < cols; ++c) {
                const int a = BitmapAlpha(src, c, bm.pixel_mode);
                if (a >= 0) PutTexel(dst + size_t(c) * 4, uint8_t(a));
            }
        }
    }
    Graphics::UpdateRegion(m_pTexture, ax, ay, aw, ah);
    return slot;
}

// ---------------------------------------------------------------- the font

CFontTW::CFontTW(const char* fileName, float size, bool bold, bool italic, int first, int last)
{
    Clear();
    m_SDFSpread = g_Font_SDF_Spread;
    if (fileName != nullptr) {
        const size_t n = std::strlen(fileName) + 1;
        m_pName = new char[n];
        std::memcpy(m_pName, fileName, n);
    }
    m_Size = size;
    m_Bold = bold;
    m_Italic = italic;
    m_First = std::max(first, 0);
    // This limit remains only if CreateIt fails early or finds no mapped code; otherwise it is
    // replaced by the highest mapped code below U+10000.
    m_Last = std::min(last, 255);
    m_Charset = 0;
    m_AntiAlias = g_FontAntialias ? 3 : 0;
    m_Valid = CreateIt();
    if (m_TextureID < 0 && !IsSpriteFont() && m_pName != nullptr && m_pName[0] != '\0') MakeAlphaTexture();
}

void CFontTW::FreeFreeType()
{
    // The order matters. The face reads from the file data, so it is closed before that is freed,
    // and Reset clears m_pSlots through the cache's table pointer, so the array is deleted only
    // afterwards.
    if (m_GlyphCache.m_Face != nullptr) FT_Done_Face(m_GlyphCache.m_Face);
    m_GlyphCache.Reset();
    delete[] m_pSlots;
    m_pSlots = nullptr;
    MemoryManager::Free(m_pFontFileData);
    m_pFontFileData = nullptr;
    m_FontFileSize = 0;
}

bool CFontTW::CreateIt()
{
    const char* name = m_pName != nullptr ? m_pName : "";
    int length = 0;
    uint8_t* data = nullptr;
    // A save file of this name takes precedence over a bundled one.
    if (LoadSave::SaveFileExists(name)) data = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name)) data = LoadSave::ReadBundleFile(name, &length);
    if (data == nullptr) {
        dbg_csol->Output("FreeType :: unable to find font file %s\n", name);
        return false;
    }
    // Handed to the font at once, so the failure returns below need no cleanup of their own. The
    // data must outlive the face, because FreeType reads glyphs from it on demand.
    m_pFontFileData = data;
    m_FontFileSize = uint32_t(length);
    if (!FreeType_Init()) return false;

    FT_Face face = nullptr;
    FT_Error error = FT_New_Memory_Face(g_FreeTypeLibrary, data, FT_Long(length), 0, &face);
    if (error != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, name);
        return false;
    }
    m_GlyphCache.m_Face = face;                   // closed by Clear from here on
    // Sizes come from scripts: anything FreeType could not take becomes its error.
    const double points = double(m_Size) * 64.0;
    const FT_F26Dot6 height = std::isfinite(points) ? FT_F26Dot6(std::clamp(points, -1e9, 1e9)) : 0;
    // Width 0 means the same as the height. At 96 dots per inch, 12 points (768 in 26.6) become 12
    // * 96 / 72 = 16 pixels per em.
    error = FT_Set_Char_Size(face, 0, height, 96, 96);
    if (error != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        return false;
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                         error);
        return false;
    }

    // The mapped codes below U+10000, in map order.
    std::vector<std::pair<uint32_t, uint32_t>> mapped;
    // FreeType reports the end of the map with glyph index 0. Codes from U+10000 up are left out
    // because a record's code has 16 bits.
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
        if (code < 0x10000) mapped.emplace_back(uint32_t(code), uint32_t(index));
    if (!mapped.empty())
        m_Last = int32_t(std::max_element(mapped.begin(), mapped.end())->first);
    const FT_Size_Metrics& metrics = face->size->metrics;

    std::vector<GlyphBuild> glyphs;
    glyphs.reserve(mapped.size() + 1);
    // The font gets a record for the space even when its map has none. Its zero width makes
    // GetGlyph return it without taking a cache slot.
    GlyphBuild space;
    space.glyph.code = 32;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
        space.glyph.advance = Clamp16(Pixels(face->glyph->metrics.horiAdvance));
    glyphs.push_back(space);

    // Kerning: pairs of the kern table whose left glyph is that of a code from first to last.
    std::unordered_map<uint32_t, uint16_t> codeOfIndex;
    // When several codes share one glyph, emplace keeps the first. If 32 and 160 map to the same
    // glyph, pairs with it on the left are recorded for 32 only.
    for (const auto& [code, idx] : mapped)
        if (int32_t(code) >= m_First && int32_t(code) <= m_Last) codeOfIndex.emplace(idx, uint16_t(code));
    // Grouped by the right glyph because a record carries the pairs in which it follows another
    // glyph.
    std::unordered_map<uint32_t, std::vector<std::pair<uint16_t, int16_t>>> pairsByRight;
    if (FT_HAS_KERNING(face)) {
        FT_ULong size = 0;
        // The first call, without a buffer, only asks for the table's length; the second reads it.
        if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &size) == 0 && size > 0) {
            std::vector<uint8_t> table(size);
            if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &size) == 0)
                for (const KernTablePair& p : ReadKernTablePairs(table.data(), table.size()))
                    pairsByRight[p.right].emplace_back(p.left, p.value);
        }
    }

    for (const auto& [code, idx] : mapped) {
        GlyphBuild b;
        QFGlyph2& r = b.glyph;
        r.code = uint16_t(code);
        // Marks the glyph as not yet in the cache; GetGlyph tests for exactly this pair.
        r.x = r.y = -1;
        if (FT_Load_Glyph(face, idx, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            r.width = Clamp16(Pixels(m.width));
            // Height from the ascender line to the glyph's bottom, not of the ink alone. Ascender
            // 960 with a glyph of height and bearing 640 gives 1023 >> 6 = 15.
            r.height = Clamp16((metrics.ascender + 63 + m.height - m.horiBearingY) >> 6);
            r.advance = Clamp16(Pixels(m.horiAdvance));
            r.xOffset = Clamp16(Pixels(m.horiBearingX));
        }
        const auto right = pairsByRight.find(idx);
        if (int32_t(code) >= m_First && int32_t(code) <= m_Last && right != pairsByRight.end())
            for (const auto& [left, value] : right->second) {
                const auto previous = codeOfIndex.find(left);
                if (previous == codeOfIndex.end()) continue;
                // Scales font units to 26.6 pixels, then rounds to the nearest pixel. A value of
                // -100 at a scale of one half gives -50, and (-50 + 32) >> 6 = -1.
                const long v = FT_MulFix(value, metrics.x_scale);
                b.pairs.push_back({int16_t(previous->second), Clamp16((v + 32) >> 6)});
            }
        // Lookups search the pairs by code; the table has them by glyph index.
        std::stable_sort(b.pairs.begin(), b.pairs.end(), [](const QFKerningPair& a, const QFKerningPair& c) {
            // Compared as signed 16 bits, so codes from 0x8000 up sort first: 0x9000 is stored as
            // -28672 and comes before 65. The lookup has to use the same order.
            return a.previous < c.previous;
        });
        r.pairCount = Clamp16(long(b.pairs.size()));
        glyphs.push_back(std::move(b));
    }
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const GlyphBuild& a, const GlyphBuild& b) { return a.glyph.code < b.glyph.code; });

    size_t bytes = 0;
    for (const GlyphBuild& b : glyphs) bytes += sizeof(QFGlyph2) + b.pairs.size() * sizeof(QFKerningPair);
    // All records share one block, each followed directly by its pairs. Their lengths differ, so
    // they are reached through m_pGlyphs and not by indexing the block.
    m_pGlyphBlock = new uint8_t[bytes]();
    AddGlyphTable(int(glyphs.size()));
    uint8_t* at = m_pGlyphBlock;
    for (const GlyphBuild& b : glyphs) {
        std::memcpy(at, &b.glyph, sizeof(QFGlyph2));
        if (!b.pairs.empty())
            std::memcpy(at + sizeof(QFGlyph2), b.pairs.data(), b.pairs.size() * sizeof(QFKerningPair));
        m_pGlyphs[m_NumGlyphs++] = reinterpret_cast<QFGlyph2*>(at);
        at += sizeof(QFGlyph2) + b.pairs.size() * sizeof(QFKerningPair);
    }
    m_LineHeight = int32_t(Pixels(metrics.height));

    // The cache: about four glyph cells per glyph, from the starting side.
    const int64_t A = int64_t(m_LineHeight) + 4, B = Pixels(metrics.max_advance) + 4;
    const int64_t cell = std::max<int64_t>(1, A * B), T = kFontTextureSize;
    const int64_t n = int64_t(glyphs.size());
    // Example of the sizing: line height 20 and widest advance 12 give a cell of 24 * 16 = 384.
    // For 96 glyphs the limit is 384 cells; 1024 holds 2730 and 512 holds 682, so the side is
    // halved to 256, with 170 cells.
    int64_t E = T;
    if (A > 0 && B > 0)
        while (E < kLargestCacheSide && E * E / cell < (T / B) * (T / A)) E *= 2;
    while (E > 1 && E * E / cell > 4 * n) E /= 2;
    m_pSlots = new QFFTGlyphSlot*[size_t(n)]();
    m_GlyphCache.Init(int(E), int(E), face, int(n), m_SDFSpread);
    // The cache needs the font's slot table so that rebuilding or dropping the slots can null the
    // pointers kept there.
    m_GlyphCache.m_pSlotTable = m_pSlots;
    m_GlyphCache.m_SlotTableSize = int32_t(n);
    m_TextureID = m_GlyphCache.m_TextureID;
    m_ownTextureSerial = m_GlyphCache.m_pTexture != nullptr ? m_GlyphCache.m_pTexture->serial : 0;
    m_TexelInset = 0.0f;
    return true;
}

const QFGlyph2* CFontTW::GetGlyph(int code, bool cache)
{
    const int index = GlyphIndex(code);
    if (index < 0) return nullptr;
    QFGlyph2* glyph = m_pGlyphs[index];
    // Glyphs without an area, such as the space, are returned for their advance alone and take no
    // slot.
    if (!cache || !IsUsingFreetype() || glyph->width < 1 || glyph->height < 1) return glyph;
    // The slot is recorded under the glyph's place in the table.
    const auto frame = int(GraphicsPerf::ms_frameCount);
    if (glyph->x == -1 && glyph->y == -1) m_pSlots[index] = m_GlyphCache.GetLRUSlot(glyph, frame, m_AntiAlias != 0);
    // Stamped on cache hits too: GetLRUSlot compares the stamp to decide whether quads queued in
    // this frame must be flushed before the slot is overwritten.
    if (m_pSlots[index] != nullptr) m_pSlots[index]->frameStamp = frame;
    return glyph;
}
