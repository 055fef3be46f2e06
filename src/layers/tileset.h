// Tilesets: images cut into equal tiles, each tile with an optional animation
// table, and the tileset table that the tileset chunk (BGND) fills and scripts and
// tilemaps address by index. Relies on the texture table and page entries of the
// back end; drawing a single tile and whole tilemaps is in tilemap.h.
#pragma once

#include <cstdint>
#include <vector>

class CBitmap32;
struct QFTPageEntry;

class CTileset {
public:
    int32_t m_width = 0, m_height = 0;            // image pixels: the page entry's original size
    bool m_transparent = false;                   // kept, not used by drawing
    bool m_smooth = false;
    bool m_preload = false;                       // make the texture resident as soon as it exists
    int32_t m_textureId = -1;                     // run-time texture made from m_pBitmap; -1 none
    CBitmap32* m_pBitmap = nullptr;               // pixels of a run-time tileset; owned; none from the game data
    QFTPageEntry* m_pTPE = nullptr;               // in the game data, or owned (m_ownsTPE); may be unaligned
    bool m_ownsTPE = false;
    int32_t m_tileWidth = 0, m_tileHeight = 0;    // pixels
    int32_t m_tileSepX = 0, m_tileSepY = 0;       // pixels between tiles in the source image
    int32_t m_outputBorderX = 0, m_outputBorderY = 0;   // around each tile on the texture page
    int32_t m_columns = 0;                        // tiles per row
    int32_t m_framesPerTile = 0;
    int32_t m_tileCount = 0;
    int32_t m_colMaskSprite = -1;                 // sprite whose masks give tile shapes; -1 none
    int64_t m_frameLength = 0;                    // microseconds per animation frame
    const uint8_t* m_pFrames = nullptr;           // tile count x frames u32 entries, in the game data (any alignment)

    CTileset() = default;
    ~CTileset();
    CTileset(const CTileset&) = delete;
    CTileset& operator=(const CTileset&) = delete;

    void Clear();
    // Fills the tileset from the record at `record` of the game data [base, base + size);
    // the page entry and frame table stay in place. False when any part of the record
    // lies outside the data or holds a negative size or count (the tileset is then cleared).
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base, uint64_t size);
    void InitTexture();
    void FreeTexture();
    void InitLocalTPE();
    // The page entry's address when there is one, else the run-time texture id.
    int64_t GetTexture() const;
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

    // The tile shown for tile `index` at animation frame `frame`: the frame table's
    // entry, 0 for none. An index at or past the tile count shows nothing; a frame
    // outside 0..frames-1 wraps; without a frame table every tile shows itself.
    uint32_t FrameEntry(uint32_t index, int64_t frame) const;

    // The source rectangle (image pixels) drawn at (x, y) scaled, rotated by angle
    // degrees, with corner colours (top-left, top-right, bottom-right, bottom-left).
    void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                     float alpha);
    void Free() { delete this; }
};

// ---------------------------------------------------------------- the table
namespace Tileset_Main {
extern CTileset** tilesets;                       // by index; an empty slot is null
extern char** names;                              // one owned name per slot (null for none)
extern int32_t number;                            // slots
extern int32_t originalNumber;                    // slots loaded from the game data
extern CTileset** pOriginalTileset;               // the tileset each loaded slot had after loading
}  // namespace Tileset_Main

void Tileset_Init();
// The BGND chunk: a count, then that many record offsets (0: empty slot). False, with
// the table empty and the error reported, when the chunk or a record is damaged.
bool Tileset_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void Tileset_InitTextures();
bool Tileset_Exists(int32_t index);
CTileset* Tileset_Data(int32_t index);            // null for a bad index or an empty slot
const char* Tileset_Name(int32_t index);          // "<undefined>" when the index names no tileset
int32_t Tileset_Find(const char* name);           // first existing tileset with exactly that name; -1
void Tileset_List(std::vector<int32_t>& indices); // appends every existing index, in order
int32_t Tileset_Delete(int32_t index);            // 1, or 0 when the index names no tileset
int32_t Tileset_Original_Number();
void Tileset_Reset_to_Original(int32_t index);
int32_t Tileset_Number();
void Tileset_Free();                              // every tileset and the table; the names stay
void Tileset_FreeTextures();
void FINALIZE_Tileset();
