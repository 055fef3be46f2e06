// Texture groups: the "TGIN" reader, the group table with its free list, status and
// flag refresh, and run-time groups.
#include "gfx/texture_groups.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "gfx/graphics_texture.h"
#include "gfx/gl_device.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

// Keeps a table of texture groups: which textures, sprites, fonts and tilesets belong together,
// and how far their loading has come. A load clears the table, fills it from a chunk through a
// bounds-checking, budgeted reader, and empties it again if anything is refused. The texture lists
// start as file indices, are remapped to run-time ids, and are then used to stamp group numbers on
// the texture table's entries. Run-time groups take slots from a free list and give them back on
// deletion, so a group is addressed by its slot index. Status queries report flags that a separate
// refresh derives from the textures.
TextureGroupAssetHooks g_TextureGroupAssetHooks;
STextureGroupInfo* g_TextureGroupInfo = nullptr;
int32_t g_NumTextureGroupInfo = 0;
int32_t g_CapacityTextureGroupInfo = 0;
int32_t g_NumWadTextureGroupInfo = 0;
// Used as a stack indexed by g_NumTextureGroupInfo: entries from that count up to the capacity are
// the free slots, and entries below it are stale and not read. Taking a slot raises the count,
// returning one lowers it.
int32_t* g_TextureGroupFreeList = nullptr;

namespace {

// Eight 4-byte fields: offsets of name, directory and extension at 0, 4 and 8, the load type at
// 12, then the offsets of the texture, sprite, font and tileset lists at 16, 20, 24 and 28.
constexpr uint32_t kGroupRecordSize = 32;
constexpr int32_t kGrowBy = 5;

// Reads "TGIN" into a fresh table; every refusal names what is wrong.
class GroupChunkReader {
public:
    GroupChunkReader(const uint8_t* base, uint64_t size, uint32_t length)
        : m_base(base), m_size(size), m_budget("TGIN", length)
    {
    }

    // Returns false in every case so that a check can end in "|| Fail(...)". An exhausted budget
    // replaces the given reason, since a spent budget would otherwise be reported as a bad offset.
    bool Fail(const std::string& why)
    {
        m_error = m_budget.Over() ? "it is over its budget" : why;
        return false;
    }
    ChunkBudget& Budget() { return m_budget; }
    const std::string& Error() const { return m_error; }

    // A text at offset (0: none), ending inside the block.
    bool Text(uint32_t at, const char** out, const char* what, int32_t group)
    {
        *out = nullptr;
        // An absent text is a success that leaves null, so callers needing a string must supply
        // one, as the loader does for the name.
        if (at == 0) return true;
        *out = m_budget.Text(m_base, m_size, at);
        return *out != nullptr || Fail("group " + std::to_string(group) + "'s " + what + " lies outside the file");
    }

    // A u32 count and that many s32 values at offset (0: an empty list). The values may
    // lie at any offset: they are read with ReadU32, never through the pointer's type.
    bool List(uint32_t at, int32_t* count, const int32_t** values, const char* what, int32_t group)
    {
        *count = 0;
        *values = nullptr;
        if (at == 0) return true;
        const uint8_t* head = DataRange(m_base, m_size, at, 4);
        if (head == nullptr) return Fail("group " + std::to_string(group) + "'s " + what + " list lies outside the file");
        const uint32_t n = ReadU32(head);
        // The sums are made in 64 bits because 32 would wrap: a count of 0x40000000 passes the
        // INT32_MAX test, but times 4 it would become 0 and any offset would seem to fit.
        if (n > uint32_t(INT32_MAX) || m_budget.Range(m_base, m_size, uint64_t(at) + 4, uint64_t(n) * 4) == nullptr)
            return Fail("group " + std::to_string(group) + "'s " + what + " list of " + std::to_string(n) +
                        " entries runs past the end of the file");
        *count = int32_t(n);
        *values = reinterpret_cast<const int32_t*>(head + 4);
        // The values still point into the file block and are not copied, so the block has to
        // outlive whatever keeps the pointer.
        return true;
    }

    const uint8_t* Range(uint64_t at, uint64_t length) { return m_budget.Range(m_base, m_size, at, length); }

private:
    const uint8_t* m_base;
    uint64_t m_size;
    ChunkBudget m_budget;
    std::string m_error;
};

void ReleaseRecord(STextureGroupInfo& g)
{
    // ownsName covers the extension and the sprite, font and tileset lists as well as the name.
    // Groups read from the chunk point into the file block for these, and freeing them there would
    // hand the allocator memory it never gave out.
    if (g.ownsName) {
        QFStrFree(g.name);
        QFStrFree(g.extension);
        MemoryManager::Free(const_cast<int32_t*>(g.sprites));
        MemoryManager::Free(const_cast<int32_t*>(g.fonts));
        MemoryManager::Free(const_cast<int32_t*>(g.tilesets));
    }
    // Groups read from the chunk have textures but no file names, so textureCount alone does not
    // prove that this array exists.
    if (g.fileNames != nullptr)
        for (int32_t i = 0; i < g.textureCount; ++i) QFStrFree(g.fileNames[i]);
    MemoryManager::Free(g.fileNames);
    MemoryManager::Free(g.buffers);
    MemoryManager::Free(g.textures);
    // Resetting the record drops the freed pointers, so clearing the table later can pass over a
    // deleted slot again.
    g = STextureGroupInfo{};
}

// Stops the group's loads and makes sure no queued vertices still use its textures.
void AbortAndDrawOut(int32_t index)
{
    // Loads are stopped before the flush, and both come before the caller frees textures that
    // either might still use.
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->AbortTextureGroupLoadRequests(index, true);
    if (g_GraphicsInitialised) Graphics::Flush();
}

void TextureDebugLine(const char* what, const Texture* texture)
{
    // Level 1 reports only textures that belong to a group; a level above 1 reports ungrouped ones
    // too.
    if (texture == nullptr || texture->id < 0 || g_TextureDebugMessages == 0) return;
    if (const STextureGroupInfo* g = TextureGroupInfo_FindTex(texture->id))
        dbg_csol->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                         g->name != nullptr ? g->name : "", texture->id,
                         texture->width, texture->height);
    else if (g_TextureDebugMessages > 1)
        dbg_csol->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, texture->id,
                         texture->width, texture->height);
}

}  // namespace

void TextureDebugReady(const Texture* texture) { TextureDebugLine("unpacked", texture); }
void TextureDebugFlushed(const Texture* texture) { TextureDebugLine("flushed", texture); }

// The prefix test is case-sensitive, unlike the lookup by name.
bool TextureGroupInfo_IsInternal(const char* name) { return name != nullptr && std::strncmp(name, "__QF__", 6) == 0; }

void TextureGroupInfo_Clear()
{
    // Walks the capacity, not the count: after deletions the live groups need not be the first
    // ones, and during a refused load the count is still 0 while some records already own texture
    // lists.
    for (int32_t i = 0; i < g_CapacityTextureGroupInfo; ++i) ReleaseRecord(g_TextureGroupInfo[i]);
    delete[] g_TextureGroupInfo;
    MemoryManager::Free(g_TextureGroupFreeList);
    g_TextureGroupInfo = nullptr;
    g_TextureGroupFreeList = nullptr;
    g_NumTextureGroupInfo = g_CapacityTextureGroupInfo = g_NumWadTextureGroupInfo = 0;
}

bool TextureGroupInfo_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint64_t size)
{
    // The previous table goes first, so a refused chunk leaves no groups rather than the old ones.
    TextureGroupInfo_Clear();
    GroupChunkReader reader(base, size, length);
    const auto refuse = [&](const std::string& why) {
        dbg_csol->Output("chunk \"TGIN\" is damaged: %s\n", why.c_str());
        TextureGroupInfo_Clear();
        return false;
    };
    if (chunk == nullptr || length < 8) return refuse("it has no version and count");
    const uint32_t version = ReadU32(chunk);
    if (version > 1) return refuse("version " + std::to_string(version) + " is not known");
    const uint32_t count = ReadU32(chunk + 4);
    // The subtraction cannot wrap because length is at least 8 here. With 20 bytes, 3 offsets need
    // exactly the 12 that remain and pass; 4 need 16 and are refused.
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 4 > uint64_t(length) - 8)
        return refuse("its " + std::to_string(count) + " group offsets do not fit in its " + std::to_string(length) +
                      " bytes");
    // A group shared by two slots would copy its texture list once per slot.
    if (!reader.Budget().Distinct(chunk + 8, count, "group") ||
        !reader.Budget().Make(uint64_t(count) * (sizeof(STextureGroupInfo) + 4)))
        return refuse("it is over its budget");

    g_TextureGroupInfo = new STextureGroupInfo[count];
    // Set before any record is read, so that a refusal part-way through releases the lists copied
    // so far.
    g_CapacityTextureGroupInfo = int32_t(count);
    g_TextureGroupFreeList = static_cast<int32_t*>(MemoryManager::Alloc(size_t(count) * 4 + 4, __FILE__, __LINE__, true));
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t gi = int32_t(i);
        const uint32_t at = ReadU32(chunk + 8 + 4 * size_t(i));
        // Offset 0 means "absent" for texts and lists, but a group without a record is an error.
        // Offsets count from base, not from the chunk.
        const uint8_t* r = at != 0 ? reader.Range(at, kGroupRecordSize) : nullptr;
        if (r == nullptr) return refuse("group " + std::to_string(i) + "'s record lies outside the file");
        STextureGroupInfo& g = g_TextureGroupInfo[i];
        const int32_t* textures = nullptr;
        int32_t loadType;
        // Copied bytewise because the record may lie at an unaligned address.
        std::memcpy(&loadType, r + 12, 4);
        if (!reader.Text(ReadU32(r), &g.name, "name", gi) || !reader.Text(ReadU32(r + 4), &g.directory, "directory", gi) ||
            !reader.Text(ReadU32(r + 8), &g.extension, "extension", gi) ||
            !reader.List(ReadU32(r + 16), &g.textureCount, &textures, "texture", gi) ||
            !reader.List(ReadU32(r + 20), &g.spriteCount, &g.sprites, "sprite", gi) ||
            !reader.List(ReadU32(r + 24), &g.fontCount, &g.fonts, "font", gi) ||
            !reader.List(ReadU32(r + 28), &g.tilesetCount, &g.tilesets, "tileset", gi))
            return refuse(reader.Error());
        if (g.name == nullptr) g.name = "";
        // Different groups may still name the same texture list in the file, so each copy is
        // charged to the budget before it is allocated.
        if (!reader.Budget().Make(uint64_t(g.textureCount) * 4)) return refuse("it is over its budget");
        if (g.textureCount > 0) {
            g.textures = static_cast<int32_t*>(
                MemoryManager::Alloc(size_t(g.textureCount) * 4, __FILE__, __LINE__, false));
            // Textures are copied, unlike the other three lists, because remapping overwrites them
            // in place.
            std::memcpy(g.textures, textures, size_t(g.textureCount) * 4);
        }
        g.loadType = loadType;
        g.inUse = true;
        g.loaded = loadType == eTextureGroup_Default;
    }
    g_NumTextureGroupInfo = g_NumWadTextureGroupInfo = int32_t(count);
    return true;
}

bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    return TextureGroupInfo_LoadChunk(chunk, length, base, base == g_pWADBaseAddress ? g_nWADSize : 0);
}

void TextureGroupInfo_RemapIndices()
{
    // Must run once per load: results look like inputs. If g_QFTextures holds {1, 2}, entry 0
    // becomes 1, and a second pass would turn it into 2. Values outside the table stay as they
    // are.
    for (int32_t i = 0; i < g_NumWadTextureGroupInfo; ++i) {
        STextureGroupInfo& g = g_TextureGroupInfo[i];
        for (int32_t t = 0; t < g.textureCount; ++t) {
            const int32_t v = g.textures[t];
            if (v >= 0 && v < g_NumQFTextures) g.textures[t] = g_QFTextures[v];
        }
    }
}

void TextureGroupInfo_UpdateTextureGroupIDs()
{
    // Needs remapped ids, as they index the texture table. A texture listed by two groups ends
    // with the higher group index, whereas TextureGroupInfo_FindTex returns the lower.
    for (int32_t i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        const STextureGroupInfo& g = g_TextureGroupInfo[i];
        if (!g.inUse) continue;
        const bool internal = TextureGroupInfo_IsInternal(g.name);
        for (int32_t t = 0; t < g.textureCount; ++t) {
            RTexture* entry = GR_Texture_Get_NoLoad(g.textures[t]);
            if (entry == nullptr) continue;
            entry->group = i;
            entry->internalGroup = internal;
        }
    }
}

STextureGroupInfo* TextureGroupInfo_GetFromIndex(int32_t index)
{
    if (index < 0 || index >= g_CapacityTextureGroupInfo || !g_TextureGroupInfo[index].inUse) return nullptr;
    return &g_TextureGroupInfo[index];
}

STextureGroupInfo* TextureGroupInfo_Find(const char* name, int32_t* index)
{
    if (index != nullptr) *index = -1;
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        STextureGroupInfo& g = g_TextureGroupInfo[i];
        // A run-time group is in use before it is given its name.
        if (g.inUse && g.name != nullptr && strcasecmp(g.name, name) == 0) {
            if (index != nullptr) *index = i;
            return &g;
        }
    }
    return nullptr;
}

STextureGroupInfo* TextureGroupInfo_FindTex(int32_t textureId)
{
    for (int32_t i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        STextureGroupInfo& g = g_TextureGroupInfo[i];
        if (!g.inUse) continue;
        for (int32_t t = 0; t < g.textureCount; ++t)
            if (g.textures[t] == textureId) return &g;
    }
    return nullptr;
}

int32_t TextureGroupInfo_GetStatus(int32_t index)
{
    const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    if (g == nullptr || g_pTexLoadMan == nullptr) return -1;
    // Tested before loaded because a fetched group has both flags set. The flags are as old as the
    // last refresh; nothing is recomputed here.
    if (g->fetched) return 3;
    if (g->loaded) return 2;
    return g_pTexLoadMan->GetTextureGroupLoadRequestInProgress(index, false) >= 0 ? 1 : 0;
}

void TextureGroupInfo_RefreshTextureState(int32_t index)
{
    STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    if (g == nullptr) return;
    // Starts from the best state and lets textures take it away, so an empty group counts as
    // fetched. If all textures are present but one is not resident, loaded stays true and fetched
    // turns false, which gives status 2.
    g->loaded = g->fetched = true;
    g->failed = false;
    for (int32_t t = 0; t < g->textureCount; ++t) {
        const RTexture* entry = GR_Texture_Get_NoLoad(g->textures[t]);
        if (entry == nullptr || !entry->inUse) {
            g->loaded = g->fetched = false;
            return;
        }
        if (entry->loadFailure != 0) g->failed = true;
        if (entry->pTexture == nullptr || entry->borrowed) {
            g->loaded = g->fetched = false;
            return;
        }
        if ((entry->pTexture->flags & kTextureResident) == 0) g->fetched = false;
    }
}

STextureGroupInfo* TextureGroupInfo_Create(int32_t* index)
{
    if (g_NumTextureGroupInfo == g_CapacityTextureGroupInfo) {
        const int32_t capacity = g_CapacityTextureGroupInfo + kGrowBy;
        auto* table = new STextureGroupInfo[size_t(capacity)];
        // A plain copy hands the owned lists to the new table, so the old array is deleted without
        // ReleaseRecord, which would free them. Growth invalidates any STextureGroupInfo pointer
        // held by a caller; hold the index instead.
        for (int32_t i = 0; i < g_CapacityTextureGroupInfo; ++i) table[i] = g_TextureGroupInfo[i];
        delete[] g_TextureGroupInfo;
        g_TextureGroupInfo = table;
        g_TextureGroupFreeList = static_cast<int32_t*>(
            MemoryManager::ReAlloc(g_TextureGroupFreeList, size_t(capacity) * 4, __FILE__, __LINE__, false));
        // The older entries need no refresh, since growth happens only when those slots are taken.
        // Growing from 3 to 8 writes 3 to 7, and the next group gets slot 3.
        for (int32_t i = g_CapacityTextureGroupInfo; i < capacity; ++i) g_TextureGroupFreeList[i] = i;
        g_CapacityTextureGroupInfo = capacity;
    }
    const int32_t at = g_TextureGroupFreeList[g_NumTextureGroupInfo];
    // Handing out a live record would let two groups share one set of lists.
    if (at < 0 || at >= g_CapacityTextureGroupInfo || g_TextureGroupInfo[at].inUse) {
        dbg_csol->Output("Trying to reuse texture group ID %d which is still in use!\n", at);
        if (index != nullptr) *index = -1;
        return nullptr;
    }
    // Counted only after the check, so a refused request leaves the free list as it was.
    ++g_NumTextureGroupInfo;
    STextureGroupInfo& g = g_TextureGroupInfo[at];
    g = STextureGroupInfo{};
    g.inUse = true;
    if (index != nullptr) *index = at;
    return &g;
}

bool TextureGroupInfo_Delete(int32_t index)
{
    STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    // Groups of other load types are refused and left untouched.
    if (g == nullptr || g->loadType != eTextureGroup_Runtime) return false;
    AbortAndDrawOut(index);
    for (int32_t t = 0; t < g->textureCount; ++t) {
        GR_Texture_Free(g->textures[t]);
        // ReleaseRecord frees just the array of buffers, so each use has to be given up here.
        if (g->buffers != nullptr && g->buffers[t] != nullptr) {
            g->buffers[t]->ReleaseUse();
            g->buffers[t] = nullptr;
        }
        if (g->fileNames != nullptr) {
            QFStrFree(g->fileNames[t]);
            // Cleared because ReleaseRecord walks the same names again and would free them twice.
            g->fileNames[t] = nullptr;
        }
    }
    TextureGroupInfo_RefreshTextureState(index);
    // Held to the end of the function, covering the free list, the hooks and the release of the
    // record.
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    // Lowered first, so the index lands where the next creation reads: with 8 groups, deleting 3
    // makes the count 7 and stores 3 in entry 7.
    --g_NumTextureGroupInfo;
    g_TextureGroupFreeList[g_NumTextureGroupInfo] = index;
    // What the game data made is put back, what the group made goes.
    const TextureGroupAssetHooks& let = g_TextureGroupAssetHooks;
    // The hooks read the group's lists, so they run before ReleaseRecord. An unset hook skips its
    // whole list.
    for (int32_t i = 0; i < g->spriteCount && let.sprite != nullptr; ++i) let.sprite(g->sprites[i]);
    for (int32_t i = 0; i < g->fontCount && let.font != nullptr; ++i) let.font(g->fonts[i]);
    for (int32_t i = 0; i < g->tilesetCount && let.tileset != nullptr; ++i) let.tileset(g->tilesets[i]);
    ReleaseRecord(*g);
    return true;
}

void TextureGroupInfo_DrawDebugDisplay(const TextureGroupDebugPrinter& p)
{
    constexpr uint32_t kShadow = 0xff000000u, kText = 0xffffffffu;
    static const char* const kStatus[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
    int32_t column = 210;
    if (g_NumTextureGroupInfo > 0) {
        int32_t widest = 0;
        for (int32_t i = 0; i < g_CapacityTextureGroupInfo; ++i)
            if (g_TextureGroupInfo[i].inUse && g_TextureGroupInfo[i].name != nullptr)
                widest = std::max(widest, p.width(g_TextureGroupInfo[i].name, p.user));
        // A widest name of 230 puts the status column at 260; anything up to 180 gives 210, the
        // same as with no groups.
        column = std::max(200, widest + 20) + 10;
    }
    float y = 100.0f;
    p.print(10.0f, y, kShadow, kText, "Texture Group Info", p.user);
    y += 2.0f * float(p.fontHeight);
    p.print(10.0f, y, kShadow, kText, "Name:", p.user);
    p.print(float(column), y, kShadow, kText, "Status:", p.user);
    for (int32_t i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        const STextureGroupInfo& g = g_TextureGroupInfo[i];
        if (!g.inUse || g.name == nullptr || TextureGroupInfo_IsInternal(g.name)) continue;
        // Advanced after the skip, so hidden groups leave no blank row.
        y += float(p.fontHeight);
        const int32_t status = TextureGroupInfo_GetStatus(i);
        p.print(10.0f, y, kShadow, kText, g.name, p.user);
        // Without a load manager the status is -1, which must not index kStatus.
        p.print(float(column), y, kShadow, kText, status >= 0 && status <= 3 ? kStatus[status] : "Unknown", p.user);
    }
}
