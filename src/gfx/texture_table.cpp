// The texture table: slots, creation paths, readiness and placeholder lending.
#include "gfx/texture_table.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "gfx/bitmap32.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/pixel_readback.h"
#include "gfx/surface_hooks.h"
#include "gfx/texture_page.h"
#include "gfx/vertex_batch.h"

// Keeps a growable array of texture slots, creates GPU textures into them, and answers drawing
// code's requests by slot id. A fetch finds the slot, asks the load services for pixels that are
// not there yet, and lends another entry's texture if the load has not finished. Ownership hangs
// on the borrowed flag: a lent pointer is never freed or written through the borrower. Page
// entries made at run time are tracked in a locked set, so that a number can be checked as an
// address before it is read. Shutdown frees the textures one by one while the group services can
// still be told, then drops the whole table.
RTexture** tex_textures = nullptr;
int32_t tex_numb = 0;
TextureTableServices g_TextureTableServices = {};
uint8_t* g_pTexturePageChunk = nullptr;
int32_t* g_QFTextures = nullptr;
int32_t g_NumQFTextures = 0;

namespace {

const TextureTableServices& S() { return g_TextureTableServices; }

// A missing hook means automatic loading is on, so the table also works before a load manager has
// registered.
bool AutoLoad() { return S().autoLoad == nullptr || S().autoLoad(); }
// A synchronous caller overrides async mode; without an asyncMode hook nothing is queued.
bool Queued(bool synchronous) { return !synchronous && S().asyncMode != nullptr && S().asyncMode(); }

// The gate from an id to its entry: negative, too large and freed ids all give null, so callers
// need no range check of their own.
RTexture* InUse(int32_t id)
{
    if (id < 0 || id >= tex_numb) return nullptr;
    RTexture* e = tex_textures[id];
    return e != nullptr && e->inUse ? e : nullptr;
}

// A lent texture does not count as ready, so an entry showing the placeholder still asks for its
// own pixels at the next fetch.
bool Ready(const RTexture* e) { return e->pTexture != nullptr && !e->borrowed; }

// Zero is a valid group and page index, so both are set to -1 after the wipe; a plain memset would
// tie the entry to group 0 and page 0.
void ClearEntry(RTexture* e)
{
    std::memset(e, 0, sizeof *e);
    e->group = -1;
    e->dataIndex = -1;
}

// The entry's sizes from its GPU texture: image size w x h, texture size from the record.
void FillSizes(RTexture* e, int w, int h, const Texture* t)
{
    // The texture may be larger than the image: a 100 x 50 image on a 128 x 64 texture gets texelW
    // 1/128 and texelH 1/64. A null t means both have the same size, and a zero size gives a texel
    // of 1 instead of a division by zero.
    e->width = int16_t(w);
    e->height = int16_t(h);
    const int tw = t != nullptr ? t->width : w, th = t != nullptr ? t->height : h;
    e->textureWidth = int16_t(tw);
    e->textureHeight = int16_t(th);
    e->texelW = tw != 0 ? 1.0f / float(tw) : 1.0f;
    e->texelH = th != 0 ? 1.0f / float(th) : 1.0f;
}

// The first free slot, or one appended; cleared and marked in use.
int32_t TakeSlot()
{
    const int32_t id = AllocTexture();
    tex_textures[id]->inUse = 1;
    return id;
}

void ReleaseTexture(RTexture* e)
{
    // Only the owner frees. A borrower keeps both its pointer and its flag, so it stays not ready
    // and a later release still leaves the lender's texture alone.
    if (e->pTexture != nullptr && !e->borrowed) Graphics::FreeTexture(e->pTexture);
    if (!e->borrowed) e->pTexture = nullptr;
}

// A texture of its own for the entry, or one lent from the placeholder or the fallback.
// Apart from the fetch, which for a ready entry then saves no registers for it.
[[gnu::noinline]] bool LendTexture(RTexture* e)
{
    for (auto source : {S().placeholderTexture, S().fallbackTexture}) {
        if (source == nullptr) continue;
        const int32_t lender = source();
        if (lender < 0) continue;
        // Asked with reportPresent, so a lender still loading passes here and is rejected by the
        // Ready test below. This calls the exists query and not the fetch, because a fetch could
        // come back here to lend to the lender.
        if (!GR_Texture_Exists(lender, true, true, false, true)) continue;
        RTexture* l = InUse(lender);
        // Only a texture the lender owns is passed on, so loans never chain.
        if (l == nullptr || !Ready(l)) continue;
        e->pTexture = l->pTexture;
        e->borrowed = 1;
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- table and creation

int32_t AllocTexture()
{
    // The slot comes back cleared but not marked in use, so a second call before the caller sets
    // inUse would return the same slot.
    int32_t id = 0;
    while (id < tex_numb && tex_textures[id]->inUse) ++id;
    if (id == tex_numb) {
        // Only the array of pointers moves when the table grows. The entries are allocated one by
        // one, so an RTexture pointer held across a creation stays valid until the whole table is
        // freed.
        tex_textures = static_cast<RTexture**>(
            MemoryManager::ReAlloc(tex_textures, size_t(tex_numb + 1) * sizeof(RTexture*), __FILE__, __LINE__, false));
        tex_textures[id] = static_cast<RTexture*>(MemoryManager::Alloc(sizeof(RTexture), __FILE__, __LINE__, true));
        ++tex_numb;
    }
    ClearEntry(tex_textures[id]);
    return id;
}

int32_t GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool second, int format)
{
    // The flags add up: a render target has 2, a second one 10, and formats 7 and 8 add 4, so a
    // second render target in format 7 gets 14. The second argument has no effect without
    // renderTarget.
    uint32_t flags = renderTarget ? (second ? 10u : 2u) : 0u;
    if (format == 7 || format == 8) flags |= 4;
    const int32_t id = TakeSlot();
    RTexture* e = tex_textures[id];
    e->pTexture = Graphics::CreateTexture(width, height, 0, eTextureFlags(flags), eTextureFormat(format));
    e->pTexture->id = id;
    FillSizes(e, width, height, e->pTexture);
    return id;
}

int32_t GR_Texture_Create(const uint8_t* data, uint32_t length, bool, bool page)
{
    const int32_t id = TakeSlot();
    RTexture* e = tex_textures[id];
    // The entry keeps a null pTexture, so it is not ready and a fetch that may load will request
    // it. The 1 x 1 size with texels of 1 keeps the size queries at a share of 1.0 until then.
    if (data == nullptr) {
        // The pixels live in an external file, loaded on first use.
        e->width = e->height = e->textureWidth = e->textureHeight = 1;
        e->texelW = e->texelH = 1.0f;
        return id;
    }
    ImageInfo info;
    e->pTexture = Graphics::CreateTextureFromFile(const_cast<uint8_t*>(data), length, &info, eTextureFormat_RGBA8, page);
    e->pTexture->id = id;
    // The image size is known only after decoding, so it is taken from info; the texture size is
    // set equal to it.
    FillSizes(e, info.width, info.height, nullptr);
    return id;
}

int32_t GR_Texture_Create_From_File(const uint8_t* data, uint32_t length)
{
    return GR_Texture_Create(data, length, false, false);
}

// Wraps an existing GPU texture. From here on the table owns it and frees it with the slot.
int32_t GR_Texture_Add(Texture* texture, int width, int height)
{
    const int32_t id = TakeSlot();
    RTexture* e = tex_textures[id];
    e->pTexture = texture;
    FillSizes(e, width, height, nullptr);
    if (texture != nullptr) texture->id = id;
    return id;
}

int32_t GR_Texture_Create_And_Fill(int width, int height, const uint8_t* bytes, uint32_t length, int format,
                                   eTextureFlags flags)
{
    // Decides whether bytes holds bare pixels or an encoded image. At 4 bytes a pixel, 16 x 16
    // pixels make 1024, so a length of 1024 is uploaded as it is and another length is decoded as
    // a file, unless the no-storage flag is set. The product is taken in 64 bits so that large
    // sizes do not wrap.
    const bool raw = (flags & eTextureFlags_NoStorage) != 0 ||
                     uint64_t(width) * uint64_t(height) * uint64_t(TextureFormatBytes(format)) == length;
    const int32_t id = TakeSlot();
    RTexture* e = tex_textures[id];
    ImageInfo info;
    if (raw)
        e->pTexture = Graphics::CreateTextureFromData(const_cast<uint8_t*>(bytes), length, width, height, &info,
                                                      eTextureFormat(format), flags);
    else
        e->pTexture = Graphics::CreateTextureFromFile(const_cast<uint8_t*>(bytes), length, &info, eTextureFormat_RGBA8, true);
    e->pTexture->id = id;
    FillSizes(e, width, height, e->pTexture);
    return id;
}

int32_t GR_Texture_Create_Direct(CBitmap32* bitmap)
{
    if (bitmap == nullptr) return -1;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    int length = 0;
    const uint8_t* pixels = bitmap->GetData(&length);
    // Refused as no bitmap is: a texture of no size has nothing to upload, and a
    // missing pixel block would be read.
    if (w <= 0 || h <= 0 || pixels == nullptr) return -1;
    return GR_Texture_Create_And_Fill(w, h, pixels, uint32_t(w) * uint32_t(h) * 4, 6, eTextureFlags(0));
}

int32_t GR_Texture_Create_Bitmap(IBitmap* bitmap, bool removeBack, bool smooth)
{
    if (bitmap == nullptr) return -1;
    CBitmap32 converted(bitmap, removeBack, smooth);
    return GR_Texture_Create_Direct(&converted);
}

int32_t GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes)
{
    if (width <= 0 || height <= 0 || bytes == nullptr) return -1;
    const size_t n = size_t(width) * size_t(height);
    auto* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(n * 4, __FILE__, __LINE__, false));
    // Each byte becomes the alpha of a white pixel: 0x80 gives 0x80FFFFFF. Drawing can then tint
    // the shape with the vertex colour.
    for (size_t i = 0; i < n; ++i) pixels[i] = 0x00FFFFFFu | uint32_t(bytes[i]) << 24;
    const int32_t id = GR_Texture_Create_Empty(width, height, false, false, 6);
    RTexture* e = GR_Texture_Get(id);
    const bool ok = e != nullptr && !e->borrowed &&
                    Graphics::CopySurface(e->pTexture, 0, width, height, pixels, int(n * 4), eTextureFormat_RGBA8);
    MemoryManager::Free(pixels);
    // The temporary pixels are already released, so a failed copy only has to give the slot back;
    // callers see -1 and no half-made texture.
    if (!ok) {
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

bool GR_Texture_Fill(int32_t id, const uint32_t* pixels, int format)
{
    RTexture* e = GR_Texture_Get(id);
    // Refuses a borrowed entry, since the copy would overwrite the lender's image for everyone who
    // shows it.
    if (e == nullptr || e->borrowed || e->pTexture == nullptr) return false;
    const Texture* t = e->pTexture;
    return Graphics::CopySurface(e->pTexture, 0, t->width, t->height, const_cast<uint32_t*>(pixels),
                                 t->width * t->height * TextureFormatBytes(format), eTextureFormat(format));
}

void GR_Texture_Free(int32_t id)
{
    if (id < 0 || id >= tex_numb) return;
    RTexture* e = tex_textures[id];
    ReleaseTexture(e);
    int32_t loadType;
    bool loaded;
    // groupInfo is called only for its answer that the group is in use; the load type and flag it
    // writes are not read. Clearing the group's loaded flag lets a later fetch load the group
    // again.
    if (e->group >= 0 && S().groupInfo != nullptr && S().groupInfo(e->group, &loadType, &loaded) &&
        S().groupTextureFreed != nullptr)
        S().groupTextureFreed(e->group);
    // Pages of the game data and of run-time groups keep their slot and reload on use.
    if (e->dataIndex == -1) e->inUse = 0;
}

bool GR_Texture_Is_Format_Supported(int format) { return Graphics::IsTextureFormatSupported(eTextureFormat(format)); }

// ---------------------------------------------------------------- queries

namespace {
// Whether entry e, in use at id, exists: the query's body once the slot is found, so
// that a fetch finds it once for its own test and this one.
bool EntryExists(RTexture* e, int32_t id, bool reportPresent, bool force, bool synchronous, bool groupAware)
{
    // With automatic loading off, an unforced query only reports the present state and starts
    // nothing.
    if (!force && !e->internalGroup && !AutoLoad()) return Ready(e) || reportPresent;
    int32_t loadType = 0;
    bool loaded = false;
    // A dynamic group is loaded as a whole, so its own loaded flag answers for the entry and a
    // single-texture request is not made.
    if (groupAware && e->group >= 0 && S().groupInfo != nullptr && S().groupInfo(e->group, &loadType, &loaded) &&
        loadType == 1) {
        if (loaded) return true;
        // A request already waiting is not repeated, since drawing may ask for the same texture
        // many times before it arrives.
        if (S().groupPending == nullptr || !S().groupPending(e->group)) {
            if (S().loadGroup != nullptr) S().loadGroup(e->group, Queued(synchronous));
        }
        // A load run to its end has filled the entry by now, so Ready is tested again; a queued
        // one falls back to what the caller wants reported.
        return Ready(e) || reportPresent;
    }
    if (Ready(e)) return true;
    // A pending request answers for synchronous callers too: they get reportPresent and no second
    // load is started.
    if (S().texturePending != nullptr && S().texturePending(id)) return reportPresent;
    if (S().loadTexture != nullptr) S().loadTexture(id, Queued(synchronous));
    return Ready(e) || reportPresent;
}
}  // namespace

bool GR_Texture_Exists(int32_t id, bool reportPresent, bool force, bool synchronous, bool groupAware)
{
    RTexture* e = InUse(id);
    return e != nullptr && EntryExists(e, id, reportPresent, force, synchronous, groupAware);
}

RTexture* GR_Texture_Get(int32_t id, bool reportPresent, bool force, bool synchronous, bool groupAware)
{
    RTexture* e = InUse(id);
    if (e == nullptr) return nullptr;
    // Existing is not the same as owning pixels: with reportPresent, or for a loaded dynamic
    // group, the entry may be returned without a ready texture. Callers that write to the texture
    // test borrowed and pTexture themselves.
    if (EntryExists(e, id, reportPresent, force, synchronous, groupAware)) return e;
    return LendTexture(e) ? e : nullptr;
}

RTexture* GR_Texture_Get_NoLoad(int32_t id) { return InUse(id); }

namespace {
// The page entries made while running and not yet deleted. Never destroyed, so that
// sprites freed during shut-down still find it; locked, as the sprite decoder's worker
// makes entries too.
struct LiveEntries {
    std::mutex lock;
    std::unordered_set<const QFTPageEntry*> entries;
};
LiveEntries& LivePageEntries()
{
    static auto* live = new LiveEntries();
    return *live;
}
bool IsLiveRunTimeEntry(const QFTPageEntry* entry)
{
    LiveEntries& live = LivePageEntries();
    const std::lock_guard<std::mutex> hold(live.lock);
    return live.entries.count(entry) != 0;
}
}  // namespace

QFTPageEntry* GR_Texture_NewPageEntry(const QFTPageEntry& value)
{
    auto* entry = new QFTPageEntry(value);
    LiveEntries& live = LivePageEntries();
    const std::lock_guard<std::mutex> hold(live.lock);
    // Registered only once it is fully built, so another thread's lookup cannot meet a
    // half-written entry.
    live.entries.insert(entry);
    return entry;
}

void GR_Texture_DeletePageEntry(QFTPageEntry* entry)
{
    if (entry == nullptr) return;
    {
        LiveEntries& live = LivePageEntries();
        const std::lock_guard<std::mutex> hold(live.lock);
        // Erased before the delete. In the other order the allocator could give the same address
        // to a new entry on another thread, and this erase would then remove that live one.
        live.entries.erase(entry);
    }
    delete entry;
}

const QFTPageEntry* GR_Texture_PageEntryAt(int64_t address)
{
    // Entries made while running are as valid a texture value as the file's own.
    const auto* made = reinterpret_cast<const QFTPageEntry*>(static_cast<intptr_t>(address));
    // The address is only compared with the set's keys, not read, so any number may be passed in.
    if (IsLiveRunTimeEntry(made)) return made;
    if (g_pTexturePageChunk == nullptr || g_pWADBaseAddress == nullptr) return nullptr;
    const uint8_t* chunk = g_pTexturePageChunk;
    // The chunk starts with a 32-bit count, followed by that many 32-bit offsets from the image
    // base; the offset of entry 2 is at byte 12. A zero offset names no entry and is skipped.
    const uint32_t count = ReadU32(chunk);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        if (at != 0 && reinterpret_cast<intptr_t>(g_pWADBaseAddress + at) == address)
            return reinterpret_cast<const QFTPageEntry*>(g_pWADBaseAddress + at);
    }
    return nullptr;
}

bool GR_Texture_PageEntryAlive(const QFTPageEntry* entry)
{
    if (entry == nullptr) return false;
    const auto* at = reinterpret_cast<const uint8_t*>(entry);
    // A range test on the loaded image replaces the walk through the page list. It does not prove
    // that the address starts an entry, so it suits only pointers that came from the lookup.
    if (g_pWADBaseAddress != nullptr && at >= g_pWADBaseAddress && at < g_pWADBaseAddress + g_nWADSize) return true;
    return IsLiveRunTimeEntry(entry);
}

namespace {
float ShareOf(int64_t value, bool width)
{
    if (value == -1) return 1.0f;
    int32_t id;
    // One number carries two kinds of value: below tex_numb it is a slot id, from there up it is
    // tried as an address. Other negative values and free slots give 1.0, the share of an image
    // that fills its texture.
    if (value >= 0 && value < tex_numb) {
        if (InUse(int32_t(value)) == nullptr) return 1.0f;
        id = int32_t(value);
    } else if (value < tex_numb) {
        return 1.0f;
    } else {
        // A page entry's address; the scripts hand these out as texture values. One that
        // names no entry, of the file or made while running, is a stray number: read as
        // an entry it would read memory, so it answers as no entry does.
        const QFTPageEntry* page = GR_Texture_PageEntryAt(value);
        if (page == nullptr) return 1.0f;
        int16_t tp;
        // Copied bytewise, as an entry in the game data need not be aligned for a 16-bit read.
        std::memcpy(&tp, &page->tp, sizeof tp);
        id = tp;
    }
    const RTexture* e = GR_Texture_Get(id, false, false, false, true);
    if (e == nullptr) return 1.0f;
    // The image's share of its texture: 100 pixels wide on a 128-wide texture gives 0.78125.
    return width ? float(e->width) * e->texelW : float(e->height) * e->texelH;
}
}  // namespace

float GR_Texture_Get_Width(int64_t value) { return ShareOf(value, true); }
float GR_Texture_Get_Height(int64_t value) { return ShareOf(value, false); }

Texture* GR_Texture_Get_Surface(int32_t id)
{
    RTexture* e = GR_Texture_Get(id);
    // A borrowed texture is withheld, so a caller cannot change the placeholder by way of this id.
    return e != nullptr && !e->borrowed ? e->pTexture : nullptr;
}

void GR_Texture_Set(int32_t id)
{
    RTexture* e = GR_Texture_Get(id);
    // A borrowed texture is welcome here: the placeholder is drawn until the real pixels arrive.
    // With no entry the stage keeps what it had.
    if (e != nullptr) Graphics::SetTexture(g_DefaultTextureStage, e->pTexture);
}

void GR_Texture_Preload(int32_t id)
{
    // This unforced query may only queue the load. Returning while the texture is absent keeps the
    // fetch below, which is forced and synchronous, from stalling the caller.
    if (!GR_Texture_Exists(id, false, false, false, true)) return;
    RTexture* e = GR_Texture_Get(id);
    if (e != nullptr && !e->borrowed) Graphics::PrefetchTexture(e->pTexture);
}

void GR_Texture_Set_Priority(int32_t id, int priority)
{
    RTexture* e = InUse(id);
    if (e != nullptr && !e->borrowed) Graphics::SetTexturePriority(e->pTexture, priority);
}

void GR_Refresh_Texture_Status(int32_t id)
{
    RTexture* e = InUse(id);
    if (e == nullptr || e->group < 0 || S().refreshGroup == nullptr) return;
    int32_t loadType;
    bool loaded;
    if (S().groupInfo != nullptr && S().groupInfo(e->group, &loadType, &loaded)) S().refreshGroup(e->group);
}

int32_t GR_Texture_Count() { return tex_numb; }

void Graphics::TextureFlush(bool force)
{
    // The global flag is raised only for this walk and then put back, so a forced flush does not
    // change later ones.
    const bool surfaces = g_bForceSurfaceFlush;
    if (force) g_bForceSurfaceFlush = true;
    for (Texture* t = Texture::ms_pFirst; t != nullptr; t = t->next) FlushTexture(t);
    g_bForceSurfaceFlush = surfaces;
}

// ---------------------------------------------------------------- life

void GR_Texture_Free_All()
{
    for (int32_t id = 0; id < tex_numb; ++id) {
        // Borrowers are skipped by the release, so a texture lent to several entries is freed
        // once, by its owner, in whatever order the slots come.
        ReleaseTexture(tex_textures[id]);
        MemoryManager::Free(tex_textures[id]);
    }
    MemoryManager::Free(tex_textures);
    tex_textures = nullptr;
    tex_numb = 0;
    // The frame's solid white was one of the entries: it is made again by the next device.
    g_SolidWhiteTexture = -1;
    g_SolidWhiteTexturePtr = nullptr;
}

void GR_Texture_Init() { GR_Texture_Free_All(); }

void GR_Texture_End()
{
    // The first pass tells the groups that their textures are gone, which GR_Texture_Free_All does
    // not do. It also clears the owned pointers, so the second pass frees no texture twice.
    for (int32_t id = 0; id < tex_numb; ++id) GR_Texture_Free(id);
    GR_Texture_Free_All();
    SurfacesFreeAll();
}

void FINALIZE_Graphics_Texture() { GR_Texture_End(); }

void PageEntryUVs(const QFTPageEntry* entry, double out[8])
{
    const double none[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The defaults are written first, so each early return below leaves a complete result.
    std::copy(none, none + 8, out);
    if (entry == nullptr) return;
    // Entries in the game data may be unaligned.
    QFTPageEntry e;
    std::memcpy(&e, entry, sizeof e);
    // This fetch is forced and synchronous, so asking for coordinates can load the texture.
    const RTexture* texture = GR_Texture_Get(e.tp);
    if (texture == nullptr) return;
    // The sums are made in int, so x + w cannot wrap at 16 bits. With x 64 and w 32 on a 256-wide
    // texture, u runs from 0.25 to 0.375.
    out[0] = double(texture->texelW * float(e.x));
    out[1] = double(texture->texelH * float(e.y));
    out[2] = double(texture->texelW * float(e.x + e.w));
    out[3] = double(texture->texelH * float(e.y + e.h));
    out[4] = e.xOffset;
    out[5] = e.yOffset;
    // Cast before dividing, to keep the fraction: a crop of 30 from an original 40 wide gives
    // 0.75.
    out[6] = double(e.cropWidth) / double(e.originalWidth);
    out[7] = double(e.cropHeight) / double(e.originalHeight);
}
