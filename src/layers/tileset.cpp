// Tilesets and the tileset table.
#include "layers/tileset.h"

#include <cstring>
#include <set>

#include "core/game_chunk.h"
#include "core/rvalue.h"
#include "draw/texture_draw.h"
#include "gfx/bitmap32.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

namespace Tileset_Main {
// Loads tilesets from the game data into a table addressed by index, gives them textures and page
// entries, and answers lookups, deletions and resets. Loading fills three parallel arrays: current
// tilesets, names, and the originals a slot can be reset to. A loaded tileset is pointed to by
// both the current and the original array, so freeing code has to check for sharing.
// Tileset_InitTextures runs after loading, and Tileset_Init returns everything to the empty state,
// which is also how a failed load cleans up.
CTileset** tilesets = nullptr;
char** names = nullptr;
int32_t number = 0;
int32_t originalNumber = 0;
CTileset** pOriginalTileset = nullptr;
}  // namespace Tileset_Main

using namespace Tileset_Main;

namespace {

// Offsets of the tileset record's fields.
constexpr uint64_t kRecordV1Bytes = 0x18;         // name .. version
// The 0x18 bytes of the first part, ten 4-byte fields up to 0x40, then the 8-byte frame length:
// 0x48.
constexpr uint64_t kRecordBytes = 0x48;           // .. frame length; the frame table follows

// Copies byte by byte because a record can start at any alignment.
int32_t ReadS32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Searches every original slot, not just the tileset's own index, so a loaded tileset is
// recognised wherever it sits.
bool IsOriginal(const CTileset* tileset)
{
    for (int32_t i = 0; i < originalNumber; ++i)
        if (pOriginalTileset[i] == tileset) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- CTileset

CTileset::~CTileset() { Clear(); }

// Leaves the tile count, frames per tile, frame length and table pointer alone; LoadFromChunk
// zeroes those itself.
void CTileset::Clear()
{
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    m_colMaskSprite = -1;
    // Tests ownership before the flag is reset: an entry inside the game data is only forgotten,
    // not deleted.
    if (m_ownsTPE) GR_Texture_DeletePageEntry(m_pTPE);
    m_pTPE = nullptr;
    m_ownsTPE = false;
    FreeTexture();
    m_tileWidth = m_tileHeight = 0;
    m_tileSepX = m_tileSepY = 0;
    m_outputBorderX = m_outputBorderY = 0;
    m_columns = 0;
}

bool CTileset::LoadFromChunk(const uint8_t* record, const uint8_t* base, uint64_t size)
{
    Clear();
    m_framesPerTile = m_tileCount = 0;
    m_frameLength = 0;
    m_pFrames = nullptr;
    const uint64_t at = uint64_t(record - base);
    if (DataRange(base, size, at, kRecordV1Bytes) == nullptr) return false;
    m_transparent = ReadS32(record + 0x04) != 0;
    m_smooth = ReadS32(record + 0x08) != 0;
    m_preload = ReadS32(record + 0x0C) != 0;
    const uint32_t pageAt = ReadU32(record + 0x10);
    if (pageAt != 0) {
        const uint8_t* page = DataRange(base, size, pageAt, sizeof(QFTPageEntry));
        if (page == nullptr) return false;
        m_pTPE = reinterpret_cast<QFTPageEntry*>(const_cast<uint8_t*>(page));
        QFTPageEntry p;
        // The entry is copied to read its sizes because it may be unaligned, while m_pTPE keeps
        // pointing at the game data.
        std::memcpy(&p, page, sizeof p);
        m_width = p.originalWidth;
        m_height = p.originalHeight;
    }
    // A version of 1 or less ends here and succeeds, with tile sizes and counts left at zero.
    if (ReadS32(record + 0x14) <= 1) return true;
    if (DataRange(base, size, at, kRecordBytes) == nullptr) return false;
    int32_t fields[10];
    for (int i = 0; i < 10; ++i) fields[i] = ReadS32(record + 0x18 + 4 * i);
    for (int i = 0; i < 9; ++i)                   // the sprite index may be -1
        if (fields[i] < 0) return Clear(), false;
    m_tileWidth = fields[0];
    m_tileHeight = fields[1];
    m_tileSepX = fields[2];
    m_tileSepY = fields[3];
    m_outputBorderX = fields[4];
    m_outputBorderY = fields[5];
    m_columns = fields[6];
    // Both factors are non-negative by now, and even (2^31 - 1)^2 * 4 stays below 2^64, so the
    // byte size cannot wrap. For example, 4 frames for 256 tiles make 1024 entries, or 4096 bytes.
    const uint64_t entries = uint64_t(fields[7]) * uint64_t(fields[8]);
    const uint8_t* table = DataRange(base, size, at + kRecordBytes, entries * 4);
    if (table == nullptr) return Clear(), false;
    // Stored only once the whole table is known to lie in the data, because FrameEntry relies on
    // these counts to bound its reads.
    m_framesPerTile = fields[7];
    m_tileCount = fields[8];
    m_colMaskSprite = fields[9];
    std::memcpy(&m_frameLength, record + 0x40, sizeof m_frameLength);
    m_pFrames = table;
    return true;
}

void CTileset::InitTexture()
{
    // Releases an earlier texture first, so repeated calls do not leak one.
    FreeTexture();
    m_textureId = GR_Texture_Create_Direct(m_pBitmap);
    if (m_preload && m_textureId >= 0) GR_Texture_Preload(m_textureId);
}

void CTileset::FreeTexture()
{
    if (m_textureId >= 0) GR_Texture_Free(m_textureId);
    m_textureId = -1;
}

// Runs after InitTexture, because an owned entry stores the texture id. When the texture is made
// again, this must be called again to renew that id; an entry from the game data is kept as it is.
void CTileset::InitLocalTPE()
{
    if (m_pTPE != nullptr && !m_ownsTPE) return;
    if (m_ownsTPE) GR_Texture_DeletePageEntry(m_pTPE);
    m_pTPE = nullptr;
    m_ownsTPE = false;
    // A tileset of the game data whose record names no page entry has no bitmap
    // either: there is no size to read, and it draws nothing without an entry.
    if (m_pBitmap == nullptr) return;
    const int16_t w = int16_t(m_pBitmap->GetWidth()), h = int16_t(m_pBitmap->GetHeight());
    m_pTPE = GR_Texture_NewPageEntry({0, 0, w, h, 0, 0, w, h, w, h, int16_t(m_textureId)});
    m_ownsTPE = true;
}

int64_t CTileset::GetTexture() const
{
    return m_pTPE != nullptr ? int64_t(reinterpret_cast<intptr_t>(m_pTPE)) : int64_t(m_textureId);
}

uint32_t CTileset::FrameEntry(uint32_t index, int64_t frame) const
{
    if (index >= uint32_t(m_tileCount)) return 0;
    if (m_framesPerTile <= 0 || m_pFrames == nullptr) return index;
    // The remainder keeps the frame's sign: a negative frame shows one of the tile
    // before's frames. Only tile 0 can reach before the table that way, and it draws
    // nothing anyway.
    frame %= m_framesPerTile;
    // With 4 frames per tile, tile 3 at frame 5 wraps to frame 1 and reads entry 13; at frame -1
    // it reads entry 11, the last frame of tile 2.
    const int64_t at = int64_t(index) * m_framesPerTile + frame;
    if (at < 0) return 0;
    return ReadU32(m_pFrames + 4 * uint64_t(at));
}

void CTileset::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                           uint32_t colour4, float alpha)
{
    const float radians = angle * 3.1415927f / 180.0f;
    if (m_pTPE != nullptr)
        GR_Texture_Draw_Part_Color(m_pTPE, left, top, width, height, x, y, xscale, yscale, radians, colour1, colour2,
                                   colour3, colour4, alpha);
    else
        GR_Texture_Draw_Part_Color(m_textureId, left, top, width, height, x, y, xscale, yscale, radians, colour1,
                                   colour2, colour3, colour4, alpha);
}

// ---------------------------------------------------------------- the table

namespace {

// Frees every tileset of the table and of the originals once; the slots become empty.
void DeleteTilesets()
{
    // The set merges a pointer held by both arrays, so it is deleted once. A deleted loaded
    // tileset is found only among the originals, and a run-time replacement only in the table.
    std::set<CTileset*> all;
    for (int32_t i = 0; i < number; ++i) all.insert(tilesets[i]);
    for (int32_t i = 0; i < originalNumber; ++i) all.insert(pOriginalTileset[i]);
    for (CTileset* t : all) delete t;
    for (int32_t i = 0; i < number; ++i) tilesets[i] = nullptr;
    for (int32_t i = 0; i < originalNumber; ++i) pOriginalTileset[i] = nullptr;
}

void FreeTilesets()
{
    DeleteTilesets();
    delete[] tilesets;
    delete[] pOriginalTileset;
    tilesets = nullptr;
    pOriginalTileset = nullptr;
}

void FreeNames()
{
    for (int32_t i = 0; names != nullptr && i < number; ++i) QFStrFree(names[i]);
    delete[] names;
    names = nullptr;
}

}  // namespace

// The counts are zeroed last because both freeing steps loop over them.
void Tileset_Init()
{
    FreeNames();
    FreeTilesets();
    number = originalNumber = 0;
}

bool Tileset_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    Tileset_Init();
    auto refuse = [](const char* format, long long value) {
        GameData_Error(format, value);
        Tileset_Init();
        return false;
    };
    // Also keeps the subtraction of 4 below from wrapping. A length of 12 then leaves room for at
    // most 2 offsets.
    if (length < 4) return refuse("chunk \"BGND\" has no tileset count (%lld bytes)", length);
    const int32_t count = ReadS32(chunk);
    if (count < 0 || uint64_t(count) * 4 > uint64_t(length) - 4)
        return refuse("chunk \"BGND\" is shorter than its count of %lld tilesets says", count);
    // Each slot builds a whole tileset from its record: one record named twice is refused.
    ChunkBudget budget("BGND", length);
    if (!budget.Distinct(chunk + 4, uint32_t(count), "tileset") ||
        !budget.Make(uint64_t(count) * 3 * sizeof(void*))) {
        Tileset_Init();
        return false;
    }
    // The empty parentheses null every slot, so a load that stops halfway can be freed without
    // touching unset pointers.
    tilesets = new CTileset*[size_t(count)]();
    pOriginalTileset = new CTileset*[size_t(count)]();
    names = new char*[size_t(count)]();
    number = originalNumber = count;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        // An empty slot keeps its place, so later tilesets keep their indices.
        if (at == 0) continue;
        // Only the 4-byte name offset is checked here; LoadFromChunk checks the rest of the
        // record.
        const uint8_t* record = DataRange(base, g_nWADSize, at, 4);
        if (record == nullptr) return refuse("chunk \"BGND\": tileset %lld lies outside the file", i);
        const char* name = DataString(base, g_nWADSize, ReadU32(record));
        if (name == nullptr) return refuse("chunk \"BGND\": tileset %lld's name lies outside the file", i);
        if (!budget.Make(sizeof(CTileset) + std::strlen(name) + 1)) {
            Tileset_Init();
            return false;
        }
        CTileset* tileset = new CTileset();
        // Entered in the table before its record is read, so a refused load frees it through
        // Tileset_Init.
        tilesets[i] = pOriginalTileset[i] = tileset;
        if (!tileset->LoadFromChunk(record, base, g_nWADSize))
            return refuse("chunk \"BGND\": tileset %lld is damaged (a size or table lies outside the file)", i);
        names[i] = QFStrDup(name);
    }
    return true;
}

void Tileset_InitTextures()
{
    for (int32_t i = 0; i < number; ++i) {
        if (tilesets[i] == nullptr) continue;
        tilesets[i]->InitTexture();
        tilesets[i]->InitLocalTPE();
    }
}

CTileset* Tileset_Data(int32_t index) { return index >= 0 && index < number ? tilesets[index] : nullptr; }
bool Tileset_Exists(int32_t index) { return Tileset_Data(index) != nullptr; }

const char* Tileset_Name(int32_t index)
{
    return Tileset_Exists(index) && names[index] != nullptr ? names[index] : "<undefined>";
}

int32_t Tileset_Find(const char* name)
{
    if (name == nullptr) return -1;
    // Tests the slot as well as the name, since names outlive their tilesets after Tileset_Free.
    for (int32_t i = 0; i < number; ++i)
        if (tilesets[i] != nullptr && names[i] != nullptr && std::strcmp(names[i], name) == 0) return i;
    return -1;
}

void Tileset_List(std::vector<int32_t>& indices)
{
    for (int32_t i = 0; i < number; ++i)
        if (tilesets[i] != nullptr) indices.push_back(i);
}

int32_t Tileset_Delete(int32_t index)
{
    CTileset* tileset = Tileset_Data(index);
    if (tileset == nullptr) return 0;
    // A loaded tileset stays alive for Tileset_Reset_to_Original: freed here, the reset
    // would put a freed tileset back in the slot.
    tilesets[index] = nullptr;
    if (!IsOriginal(tileset)) delete tileset;
    QFStrFree(names[index]);
    names[index] = nullptr;
    return 1;
}

int32_t Tileset_Original_Number() { return originalNumber; }

void Tileset_Reset_to_Original(int32_t index)
{
    if (index < 0 || index >= originalNumber || index >= number) return;
    CTileset* current = tilesets[index];
    // Deletes only a run-time replacement; a tileset still listed among the originals belongs to
    // that array too.
    if (current != nullptr && current != pOriginalTileset[index] && !IsOriginal(current)) delete current;
    tilesets[index] = pOriginalTileset[index];
}

int32_t Tileset_Number() { return number; }

void Tileset_Free()
{
    // The names stay, and so does the table, its length and every slot empty: the count
    // outlives the call, and lookups by index would read a freed table.
    DeleteTilesets();
}

void Tileset_FreeTextures()
{
    for (int32_t i = 0; i < number; ++i)
        if (tilesets[i] != nullptr) tilesets[i]->FreeTexture();
}

// Freeing a texture sets its id to -1, so the destructors run by Tileset_Init do not free it
// again.
void FINALIZE_Tileset()
{
    Tileset_FreeTextures();
    Tileset_Init();
}

namespace {
// A deleted run-time texture group's tileset: the game data's is put back, one the
// group made goes.
void LetGroupTilesetGo(int32_t index)
{
    // With 10 loaded slots, index 4 is reset and index 12 is deleted.
    if (index >= 0 && index < Tileset_Original_Number()) Tileset_Reset_to_Original(index);
    else Tileset_Delete(index);
}
// The variable exists for its initializer, which installs the hook during static initialization,
// with no explicit call.
const bool g_groupTilesetHookFilled = (g_TextureGroupAssetHooks.tileset = LetGroupTilesetGo, true);
}  // namespace
