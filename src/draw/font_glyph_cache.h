// The glyph cache of a font opened from a font file: one RGBA texture cut into equal
// slots, each big enough for the largest glyph rendered so far plus a margin, handed
// out least recently used first. Glyphs are rendered by FreeType when first drawn
// (plain, one-bit or as a distance field) and leave the cache when their slot is taken
// or the slots are cut again.
//
// Relies on the texture table and the vertex batch (gfx), which is flushed before a
// slot that queued quads may still read is reused.
#pragma once

#include <cstdint>
#include <vector>

struct FT_FaceRec_;
struct QFGlyph2;
struct Texture;

struct QFFTGlyphSlot {
    QFFTGlyphSlot* next = nullptr;                // towards the tail
    QFFTGlyphSlot* prev = nullptr;                // towards the head
    QFGlyph2* glyph = nullptr;                    // the glyph stored here; null when empty
    int x = 0, y = 0;                             // of the glyph area in the texture
    int frameStamp = -1;                          // the frame in which it was last used
};

class QFFTGlyphCache {
public:
    QFFTGlyphSlot* m_pHead = nullptr;             // most recently used
    QFFTGlyphSlot* m_pTail = nullptr;             // the next one handed out
    Texture* m_pTexture = nullptr;                // owned by the texture table (freed by the font)
    uint64_t m_TextureSerial = 0;                 // m_pTexture's serial: its address may be reused
    FT_FaceRec_* m_Face = nullptr;                // the font's face; closed by the font
    int32_t m_TextureID = -1;
    int32_t m_SlotCount = 0;
    int32_t m_LargestWidth = -1, m_LargestHeight = -1;
    int32_t m_TexWidth = 0, m_TexHeight = 0;
    int32_t m_MarginX = 2, m_MarginY = 2;         // free border around each glyph in its slot
    bool m_SDF = false;                           // glyphs are rendered as distance fields
    int32_t m_SDFSpread = 8;
    QFFTGlyphSlot** m_pSlotTable = nullptr;       // the font's slot per glyph, emptied with the slots
    int32_t m_SlotTableSize = 0;

    QFFTGlyphCache() = default;
    ~QFFTGlyphCache();
    QFFTGlyphCache(const QFFTGlyphCache&) = delete;
    QFFTGlyphCache& operator=(const QFFTGlyphCache&) = delete;

    // Makes the cache texture (every texel white and transparent); glyphCount is not used.
    void Init(int width, int height, FT_FaceRec_* face, int glyphCount, int spread);
    // Empties the cache and cuts the texture into slots for the largest glyph size.
    void BuildGlyphSlotList();
    // Renders the glyph into the least recently used slot, which becomes the most
    // recently used; the glyph's x and y stay -1 when its area does not fit the texture.
    QFFTGlyphSlot* GetLRUSlot(QFGlyph2* glyph, int frameStamp, bool antialiased);
    // Forgets the texture and the face, frees the slots.
    void Reset();

private:
    void FreeSlots();
    void MoveToHead(QFFTGlyphSlot* slot);
    bool TextureAlive() const;

    std::vector<QFFTGlyphSlot> m_Slots;           // the nodes of the list, in reading order
};

// The FreeType library, started on first need, and the distance-field spread it
// reports into g_Font_SDF_Spread; false (with a message) when FreeType cannot start.
bool FreeType_Init();
// Sets the library's distance-field spread; false when FreeType refuses it.
bool FreeType_SetSpread(int spread);
// The index of the first face of a font file (or collection) whose style flags (bit 0
// italic, bit 1 bold) equal style; -1 when none, or when the data is no font.
int FindFaceIndex(const uint8_t* data, int size, int style);
