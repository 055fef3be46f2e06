// The sprite list: slots addressed by index, their names and the name lookup, filled
// from the sprite chunk and grown at run time by sprites loaded from files, "data:"
// texts and web addresses, by empty sprites and by copies. Slots only grow; a deleted
// sprite leaves its slot empty. Loads by web address and background loads report by
// the image-loading event 60.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <strings.h>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/hash_map.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/room.h"
#include "core/rvalue.h"
#include "data/async_events.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "draw/draw_chunks.h"
#include "draw/primitives.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "gfx/texture_groups.h"
#include "draw/surfaces.h"
#include "gfx/bitmap32.h"
#include "gfx/gl_device.h"
#include "gfx/platform_bitmap.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "net/http_client.h"

// Keeps the sprites and their names in two arrays of equal length, with a hash map from name text
// to index beside them. An add from a file grows the list by one slot, lets the CSprite load
// itself there and takes the slot back when that fails. Web fetches carry the slot's index in heap
// data, so the reply looks the sprite up again instead of holding a pointer that a delete would
// leave dangling. Sprite_Init empties the list and fills the hooks through which the load manager
// reaches it; Sprite_Load calls it before filling the slots from the chunk.
SpriteArray g_SpriteItems;
// Counts slots, empty ones included. ResizeSlots keeps it equal to g_SpriteItems.length, and
// g_SpriteNames has as many elements.
int32_t g_NumberOfSprites = 0;
// Slots below this index came from the game data. It stays 0 until Sprite_Load has read every
// sprite.
int32_t g_OriginalNumberOfSprites = 0;
char** g_SpriteNames = nullptr;
CSprite** g_pOriginalSprites = nullptr;           // the sprites as the game data made them
static CHashMap<const char*, int32_t, 3> g_spriteLookup;   // keys are the texts of g_SpriteNames

// ---------------------------------------------------------------- slots

namespace {

// Sets the length of both arrays and both counts together, so one index is valid for sprite and
// name alike. It gives new elements no value: the caller fills them, and before shortening the
// list it must free what the lost slots held.
void ResizeSlots(int32_t count)
{
    // Background loads ask from worker threads, under the manager's lock, whether a slot
    // still holds its sprite: the slots never move under them.
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    MemoryManager::SetLength(reinterpret_cast<void**>(&g_SpriteItems.items), sizeof(CSprite*) * size_t(count),
                             __FILE__, __LINE__);
    MemoryManager::SetLength(reinterpret_cast<void**>(&g_SpriteNames), sizeof(char*) * size_t(count), __FILE__,
                             __LINE__);
    g_NumberOfSprites = count;
    g_SpriteItems.length = count;
}

// A new slot with its name (the given one, or "__newsprite<n>") and an empty sprite.
int32_t GrowList(const char* name)
{
    // The old count becomes the new index: with 12 slots in use the new one is 12, named
    // "__newsprite12" when no name is given.
    const int32_t index = g_NumberOfSprites;
    ResizeSlots(index + 1);
    char made[256];
    if (name == nullptr) {
        std::snprintf(made, sizeof made, "__newsprite%d", index);
        name = made;
    }
    // The slot owns this copy of the name. The lookup key and the sprite's i_name both point at
    // the same text, so it has to outlive them.
    g_SpriteNames[index] = QFStrDup(name);
    g_spriteLookup.Insert(g_SpriteNames[index], index);
    CSprite* sprite = new CSprite();
    sprite->i_index = index;
    sprite->i_name = g_SpriteNames[index];
    g_SpriteItems.items[index] = sprite;
    return index;
}

// Removes the lookup entry before freeing the text, because the entry's key is that very text. The
// entry goes only when it leads to this slot, so a slot sharing its name with another does not
// take away the other's entry. A slot without a name is left alone.
void FreeName(int32_t index)
{
    if (g_SpriteNames[index] == nullptr) return;
    const int32_t* found = g_spriteLookup.Find(g_SpriteNames[index]);
    // The key compared too: another name whose stored hash is the same would lose its
    // entry instead, and this one stay behind with the freed text as its key.
    if (found != nullptr && *found == index) g_spriteLookup.DeleteCheckKey(g_SpriteNames[index]);
    QFStrFree(g_SpriteNames[index]);
    g_SpriteNames[index] = nullptr;
}

void FreeNames()
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) FreeName(i);
}

// Leaves the slot count and the slot array as they are; Sprite_Init and Sprite_Free reset them
// afterwards. g_pOriginalSprites repeats pointers that the slots own, so only its array is freed.
void DestroySprites()
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
        delete g_SpriteItems.items[i];
        g_SpriteItems.items[i] = nullptr;
    }
    MemoryManager::Free(g_pOriginalSprites);
    g_pOriginalSprites = nullptr;
}

bool SpriteStillThere(int32_t index) { return Sprite_Exists(index); }

// Finishes a background load on the sprite now in the slot. It answers false when the slot is
// empty, and the request then keeps its data.
bool SetupSprite(SSpriteLoadRequest* request)
{
    CSprite* sprite = Sprite_Data(request->spriteIndex);
    return sprite != nullptr && sprite->SetupFromRequest(request);
}

// The texture of the sprite's first frame: its first page entry's, or its first
// texture id when it has no entries.
int32_t FirstFrameTexture(int32_t index)
{
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return -1;
    // Page entries take precedence over texture ids, even when the first entry is null and the
    // answer is therefore -1. The 16-bit tp widens with its sign, so a stored -1 also stays -1.
    if (!sprite->i_tpe.empty()) {
        const QFTPageEntry* entry = sprite->i_tpe[0];
        if (entry == nullptr) return -1;
        int16_t tp;
        std::memcpy(&tp, &entry->tp, sizeof tp);  // entries in the game data may be unaligned
        return tp;
    }
    return sprite->i_textures.empty() ? -1 : sprite->i_textures[0];
}

}  // namespace

// Null means either an index outside the list or an empty slot. Callers that need to tell these
// apart, such as Sprite_Replace, check the range themselves.
CSprite* Sprite_Data(int index) { return index >= 0 && index < g_NumberOfSprites ? g_SpriteItems.items[index] : nullptr; }

int _GetSpriteFrames(int sprite)
{
    CSprite* s = Sprite_Data(sprite);
    if (s == nullptr) return 0;
    // A skeleton's i_numb is INT32_MAX, set by TakeSkeleton, so it cannot serve as a frame count.
    // The skeleton is asked instead, and one without data counts as a single frame.
    if (s->i_kind != SPRITE_KIND_SKELETON) return s->i_numb;
    if (s->i_skeleton == nullptr || !SkeletonSpriteHasData(s->i_skeleton)) return 1;
    return SkeletonSpriteFrames(s->i_skeleton, s);
}

bool Sprite_Exists(int index) { return Sprite_Data(index) != nullptr; }

// Includes empty slots, so it is the bound for walking indices; CountSprites gives the number of
// slots that hold a sprite.
int32_t Sprite_Number() { return g_NumberOfSprites; }

namespace {

// A mask of 0 or above replaces the instance's sprite for collisions. An instance with sprite 5
// and mask 9 is thus marked when sprite 9 changes, but not when sprite 5 does.
void MarkList(const CInstanceList& list, int sprite)
{
    for (CInstance* inst = list.m_pFirst; inst != nullptr; inst = inst->m_pNext) {
        const int32_t collision = inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex;
        if (collision == sprite) inst->MarkBoxDirty();
    }
}

}  // namespace

// Call this after a sprite's size or box changes. Deactivated instances are marked too, so they do
// not come back with a box made from the old image. Without a current room there is nothing to
// mark.
void MarkInstancesAsDirty(int sprite)
{
    if (Run_Room == nullptr) return;
    MarkList(Run_Room->m_Active, sprite);
    MarkList(Run_Room->m_Deactive, sprite);
}

// The result is never null: an index outside the list, an empty slot and a slot without a name all
// give "<undefined>".
const char* Sprite_Name(int index)
{
    return Sprite_Exists(index) && g_SpriteNames[index] != nullptr ? g_SpriteNames[index] : "<undefined>";
}

// Answers from the lookup without checking the slot, and so relies on FreeName having removed the
// entry when a sprite was deleted.
int32_t Sprite_Find(const char* name)
{
    if (name == nullptr) return -1;
    const int32_t* found = g_spriteLookup.Find(name);
    return found != nullptr ? *found : -1;
}

// Appends in rising index order and does not clear what the vector already holds.
void Sprite_List(std::vector<int32_t>& indices)
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (Sprite_Exists(i)) indices.push_back(i);
}

int32_t CountSprites()
{
    int32_t n = 0;
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) n += Sprite_Exists(i);
    return n;
}

int32_t Sprite_AddEmpty(const char* name) { return GrowList(name); }

// ---------------------------------------------------------------- sprites from files and the web

namespace {

constexpr int32_t kImageLoadEvent = 60;

// One bit for each option, so they pack into the single flags field of SpriteAddInfo: precise with
// smooth is 1 + 4 = 5. StartSpriteFetch packs them and ASYNCFunc_SpriteAdd tests them.
enum : int32_t { kAddPrecise = 1, kAddRemoveBack = 2, kAddSmooth = 4, kAddPreload = 8 };

bool IsWebAddress(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool HasFileExtension(const char* name, const char* extension)
{
    const size_t n = std::strlen(name), e = std::strlen(extension);
    // The length test keeps the pointer from falling before the text. For "hero.QFS" and ".qfs"
    // the lengths are 8 and 4, so the comparison starts at offset 4 and matches whatever the case.
    return n >= e && strcasecmp(name + n - e, extension) == 0;
}

// The last slot goes again: the add that grew it failed.
void UndoGrow(int32_t index)
{
    // The index must be the last one, since ResizeSlots(index) cuts off everything from it on. The
    // sprite and the name are freed first, because the shortened arrays no longer reach them.
    delete g_SpriteItems.items[index];
    g_SpriteItems.items[index] = nullptr;
    FreeName(index);
    ResizeSlots(index);
}

// The slot's sprite, made (and named) when the slot is empty.
CSprite* SlotSprite(int32_t index)
{
    // The sprite is built before the lock is taken and only the store happens under it, so a
    // worker asking about the slot sees either null or a finished sprite.
    if (g_SpriteItems.items[index] == nullptr) {
        CSprite* made = new CSprite();
        TextureLoadManager::LockHelper lock(g_pTexLoadMan);
        g_SpriteItems.items[index] = made;
    }
    // Deleting a sprite also frees its name, so a slot filled again gets a made-up one: slot 7
    // becomes "__newsprite7". A name still present is kept.
    if (g_SpriteNames[index] == nullptr) {
        char made[64];
        std::snprintf(made, sizeof made, "__newsprite%d", index);
        g_SpriteNames[index] = QFStrDup(made);
    }
    CSprite* sprite = g_SpriteItems.items[index];
    sprite->i_index = index;
    sprite->i_name = g_SpriteNames[index];
    g_spriteLookup.Insert(g_SpriteNames[index], index);
    return sprite;
}

}  // namespace

// Turns a finished fetch into a loaded sprite and a map for the event. Status is 0 when the reply
// had data, -1 when it had none and -5 when the data could not be decoded. A 404 with a body
// therefore reports status 0, with 404 in http_status. If the sprite was deleted during the fetch,
// nothing is loaded but the event is still reported.
int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId)
{
    const auto* info = static_cast<const SpriteAddInfo*>(userData);
    double status = record->m_pData != nullptr ? 0.0 : -1.0;
    CSprite* sprite = Sprite_Data(info->index);
    if (record->m_httpStatus == 200 && record->m_pData != nullptr && sprite != nullptr) {
        const int32_t flags = info->flags;
        // The last argument is keepAlpha, the opposite of removeBack: the image's own alpha is
        // kept unless the background is to be removed. Sprite_Add makes the same choice for files.
        if (!sprite->LoadFromBuffer(record->m_pData, record->m_received, info->frames, (flags & kAddPrecise) != 0,
                                    (flags & kAddRemoveBack) != 0, (flags & kAddSmooth) != 0, info->xorig,
                                    info->yorig, (flags & kAddRemoveBack) == 0)) {
            dbg_csol->Output("Failed to decode data in Sprite_Add %s\n", record->m_pURL != nullptr ? record->m_pURL : "");
            // Reported as not decoded (-5), not as a sprite that was built.
            status = -5.0;
        }
        sprite->i_index = info->index;
        sprite->i_name = g_SpriteNames[info->index];
        // The sprite was already usable while the fetch ran, so instances may have boxes made from
        // its earlier size.
        MarkInstancesAsDirty(info->index);
    }
    const DsMapEntry entries[] = {
        {"filename", 0.0, record->m_pURL != nullptr ? record->m_pURL : ""},
        {"id", double(info->index), nullptr},
        {"http_status", double(record->m_httpStatus), nullptr},
        {"status", status, nullptr},
    };
    *mapId = CreateDsMap(4, entries);
    return kImageLoadEvent;
}

// Any HTTP status other than 200 draws a placeholder into the slot and reports -1 in place of a
// map. A 200 whose data cannot be decoded takes the ordinary path and gets no placeholder.
int ASYNCFunc_SpriteAddOrCreatePlaceholder(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId)
{
    if (record->m_httpStatus == 200) return ASYNCFunc_SpriteAdd(record, userData, mapId);
    *mapId = -1;
    Sprite_CreatePlaceholder(static_cast<const SpriteAddInfo*>(userData)->index);
    return kImageLoadEvent;
}

// Frees the SpriteAddInfo that StartSpriteFetch allocated. The pointer is cleared, so running this
// again for the same record would delete null, which does nothing.
void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<SpriteAddInfo*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

// Hands the reply to the load request, which is named by its id. A reply without a body is passed
// on as null data with its HTTP status, so the request still learns that the fetch ended. It
// returns -1 and leaves mapId alone instead of naming an event.
int ASYNCFunc_SpriteAddAsync(HTTP_REQ_CONTEXT* record, void* requestId, int32_t*)
{
    // The record keeps its reply (it frees it with itself): the request gets a copy.
    uint8_t* copy = nullptr;
    if (record->m_pData != nullptr && record->m_received > 0) {
        copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(record->m_received), __FILE__, __LINE__, false));
        std::memcpy(copy, record->m_pData, size_t(record->m_received));
    }
    SpriteLoadRequestDataFunc(*static_cast<const int32_t*>(requestId), copy, record->m_received, record->m_httpStatus);
    return -1;
}

// Counterpart of the new int32_t in Sprite_Add_Async. The type must match that allocation, which
// differs from the SpriteAddInfo used by the other fetches.
void ASYNCFunc_SpriteAddAsyncCleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<int32_t*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

namespace {

// The info lives on the heap because the reply comes after this call has returned;
// ASYNCFunc_SpriteCleanup frees it.
void StartSpriteFetch(const char* url, int32_t index, int frames, bool precise, bool removeBack, bool smooth,
                      bool preload, int xorig, int yorig, bool placeholder = false)
{
    auto* info = new SpriteAddInfo{index, frames, xorig, yorig,
                                   (precise ? kAddPrecise : 0) | (removeBack ? kAddRemoveBack : 0) |
                                       (smooth ? kAddSmooth : 0) | (preload ? kAddPreload : 0)};
    LoadSave::HTTP_Get(url, placeholder ? ASYNCFunc_SpriteAddOrCreatePlaceholder : ASYNCFunc_SpriteAdd,
                       ASYNCFunc_SpriteCleanup, info, g_httpConnectTimeout);
}

// Reports a background add that failed before any load was under way, so there is no sprite (id
// -1) and no HTTP status (0). Sprite_Add_Async passes -3 for a file that does not exist and -4 for
// a load that could not start.
void PostImageEvent(const char* name, int32_t status)
{
    const DsMapEntry entries[] = {
        {"filename", 0.0, name},
        {"id", -1.0, nullptr},
        {"http_status", 0.0, nullptr},
        {"status", double(status), nullptr},
    };
    CreateAsynEventWithDSMap(CreateDsMap(4, entries), kImageLoadEvent);
}

}  // namespace

// Returns the new index, or -1 with the list as it was. For a web address the index comes back at
// once with an empty sprite in the slot, which the reply fills later; a failed fetch does not take
// the slot back.
int32_t Sprite_Add(const char* name, int frames, bool precise, bool removeBack, bool smooth, bool preload, int xorig,
                   int yorig, bool placeholder)
{
    if (name == nullptr) return -1;
    const bool web = IsWebAddress(name);
    const bool data = std::strncmp(name, "data:", 5) == 0;
    // Checked before the list grows, so a missing file costs no slot. Web addresses and "data:"
    // texts are not files and skip the check.
    if (!web && !data && !LoadSave::SaveFileExists(name) && !LoadSave::BundleFileExists(name)) return -1;
    const int32_t index = GrowList(nullptr);
    if (web) {
        StartSpriteFetch(name, index, frames, precise, removeBack, smooth, preload, xorig, yorig, placeholder);
        return index;
    }
    CSprite* sprite = g_SpriteItems.items[index];
    // A "data:" text is kept out of the extension test, since its content could happen to end in
    // ".qfs".
    const bool loaded = !data && HasFileExtension(name, ".qfs")
                            ? sprite->LoadFromQFSFile(name, xorig, yorig)
                            : sprite->LoadFromFile(name, frames, precise, removeBack, smooth, preload, xorig, yorig,
                                                   !removeBack);
    if (!loaded) {
        UndoGrow(index);
        return -1;
    }
    sprite->i_index = index;
    sprite->i_name = g_SpriteNames[index];
    return index;
}

// Asks for removeBack and keepAlpha together. For a strip, LoadStrip then converts the image with
// its own alpha and without removing a background, while the sprite is still marked transparent.
// Only existing files are accepted here.
int32_t Sprite_Add_Alpha(const char* name, int frames, bool precise, bool preload, int xorig, int yorig)
{
    if (name == nullptr || (!LoadSave::SaveFileExists(name) && !LoadSave::BundleFileExists(name))) return -1;
    const int32_t index = GrowList(nullptr);
    CSprite* sprite = g_SpriteItems.items[index];
    if (!sprite->LoadFromFile(name, frames, precise, true, false, preload, xorig, yorig, true)) {
        UndoGrow(index);
        return -1;
    }
    sprite->i_index = index;
    sprite->i_name = g_SpriteNames[index];
    return index;
}

bool Sprite_Replace_Alpha(int index, const char* name, int frames, bool precise, bool preload, int xorig, int yorig)
{
    if (index < 0 || index >= g_NumberOfSprites || name == nullptr) return false;
    if (!LoadSave::SaveFileExists(name) && !LoadSave::BundleFileExists(name)) return false;
    // Comes after the file checks, so a missing file does not fill an empty slot. If the load
    // itself fails, a sprite made here stays in the slot, as the slot was there before the call.
    CSprite* sprite = SlotSprite(index);
    const bool ok = sprite->LoadFromFile(name, frames, precise, true, false, preload, xorig, yorig, true);
    sprite->i_index = index;
    sprite->i_name = g_SpriteNames[index];
    // The new image may have another size: boxes made from the old one would stay
    // for scripts to read until the instance moved.
    MarkInstancesAsDirty(index);
    return ok;
}

// The pixels stay the caller's and are read as width x height 32-bit values, which LoadFromData
// cuts into frames side by side. A width of 100 with 3 frames gives 33 pixels each and leaves the
// last column out. A size of zero or less fails and the new slot is undone.
int32_t Sprite_Add_BIN(const uint32_t* pixels, int width, int height, int frames, bool precise, bool smooth, int xorig,
                       int yorig)
{
    if (pixels == nullptr) return -1;
    const int32_t index = GrowList(nullptr);
    CSprite* sprite = g_SpriteItems.items[index];
    if (!sprite->LoadFromData(pixels, width, height, frames, precise, false, smooth, xorig, yorig, true)) {
        UndoGrow(index);
        return -1;
    }
    sprite->i_index = index;
    sprite->i_name = g_SpriteNames[index];
    return index;
}

int32_t Sprite_CreatePlaceholder(int index)
{
    const int32_t surface = GR_Surface_Create(64, 64, -1, 6);
    if (surface < 0) return -1;
    if (!QFTWS_surface_set_target_ext(0, surface, -1)) {
        // Freed here: a surface nobody holds would stay for the rest of the game.
        GR_Surface_Free(surface, true);
        return -1;
    }
    GR_Draw_Circle(32.0f, 32.0f, 32.0f, false);
    // Drawing is batched, so the circle has to be sent to the surface before its pixels are read
    // back.
    Graphics::Flush();
    if (IBitmap* bitmap = GR_Surface_Screenshot_Part(surface, 0, 0, 64, 64)) {
        if (CSprite* sprite = Sprite_Data(index)) sprite->CreateFromBitmap(bitmap, true, true, true, false, 0, 0, false);
        delete bitmap;
    }
    // The target is put back before the surface is freed, so drawing never points at a surface
    // that is gone.
    QFTWS_surface_reset_target();
    GR_Surface_Free(surface, true);
    return index;
}

// The caller owns the returned info, while the slot already exists with an empty sprite. The flags
// use the same bits that ASYNCFunc_SpriteAdd tests.
SpriteAddInfo* QFCreateSpriteAsync(int* index, int xorig, int yorig, int frames, int flags)
{
    const int32_t made = Sprite_AddEmpty(nullptr);
    if (index != nullptr) *index = made;
    return new SpriteAddInfo{made, frames, xorig, yorig, flags};
}

int32_t Sprite_Add_Async(const char* name, int frames, int xorig, int yorig, bool prefetch)
{
    if (name == nullptr) return -1;
    // The unsigned comparison catches just 0 and 1. A negative count becomes a huge unsigned
    // number and passes through unchanged; SetupFromRequest later raises a request's count to at
    // least one.
    if (uint32_t(frames) <= 1u) frames = 1;
    if (IsWebAddress(name)) {
        // The slot comes first because the request is registered under its index. If there is no
        // manager or it gives no request, the slot is taken back and -4 is reported.
        const int32_t index = GrowList(nullptr);
        SSpriteLoadRequest* r =
            g_pTexLoadMan != nullptr ? g_pTexLoadMan->AddSpriteLoadRequest(index, name, frames, xorig, yorig, prefetch)
                                     : nullptr;
        if (r == nullptr) {
            UndoGrow(index);
            PostImageEvent(name, -4);
            return -1;
        }
        // The callback receives its own heap copy of the id, not the request pointer, so it does
        // not depend on the request still existing when the reply arrives.
        LoadSave::HTTP_Get(name, ASYNCFunc_SpriteAddAsync, ASYNCFunc_SpriteAddAsyncCleanup, new int32_t(r->id),
                           g_httpConnectTimeout);
        return index;
    }
    const bool inSave = LoadSave::SaveFileExists(name);
    if (!inSave && !LoadSave::BundleFileExists(name)) {
        PostImageEvent(name, -3);
        return -1;
    }
    const int32_t index = GrowList(nullptr);
    CSprite* sprite = g_SpriteItems.items[index];
    // A ".qfs" file is loaded here and now. For other files success only means that the load has
    // started, and a later read failure is reported through the request. A file in the save area
    // takes precedence over one in the bundle.
    if (HasFileExtension(name, ".qfs") ? !sprite->LoadFromQFSFile(name, xorig, yorig)
                                   : !sprite->LoadFromFileAsync(name, frames, xorig, yorig, prefetch, !inSave)) {
        UndoGrow(index);
        PostImageEvent(name, -4);
        return -1;
    }
    return index;
}

bool Sprite_Replace(int index, const char* name, int frames, bool precise, bool removeBack, bool smooth, bool preload,
                    int xorig, int yorig)
{
    if (index < 0 || index >= g_NumberOfSprites || name == nullptr) return false;
    if (IsWebAddress(name)) {
        SlotSprite(index);
        StartSpriteFetch(name, index, frames, precise, removeBack, smooth, preload, xorig, yorig);
        // False because nothing has been replaced yet: an existing sprite keeps its old image
        // until the reply arrives, and the outcome comes with the image event.
        return false;
    }
    const bool data = std::strncmp(name, "data:", 5) == 0;
    if (!data && !LoadSave::SaveFileExists(name) && !LoadSave::BundleFileExists(name)) return false;
    CSprite* sprite = SlotSprite(index);
    // A load that fails leaves the sprite as it was.
    const bool ok = sprite->LoadFromFile(name, frames, precise, removeBack, smooth, preload, xorig, yorig, !removeBack);
    sprite->i_index = index;
    sprite->i_name = g_SpriteNames[index];
    MarkInstancesAsDirty(index);
    return ok;
}

bool Sprite_Delete(int index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return false;
    // Pending loads are cancelled first, then the slot is emptied under the lock, and only then is
    // the sprite destroyed, so no worker finds a pointer to a dying sprite. The name goes last
    // because the sprite's i_name points at it. The slot count stays, so other indices keep their
    // meaning.
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->CancelSpriteLoadRequests(index);
    {
        TextureLoadManager::LockHelper lock(g_pTexLoadMan);
        g_SpriteItems.items[index] = nullptr;
    }
    delete sprite;
    FreeName(index);
    return true;
}

// Copies into an existing slot and never grows the list. Index and name are set after Assign so
// that the destination keeps its own identity whatever was copied from the source.
bool Sprite_Assign(int destination, int source)
{
    if (destination < 0 || destination >= g_NumberOfSprites || !Sprite_Exists(source)) return false;
    if (g_SpriteItems.items[destination] == nullptr) g_SpriteItems.items[destination] = new CSprite();
    CSprite* d = g_SpriteItems.items[destination];
    d->Assign(Sprite_Data(source));
    d->i_index = destination;
    d->i_name = g_SpriteNames[destination];
    return true;
}

int32_t Sprite_Duplicate(int index)
{
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    // Growing may move the slot array but not the CSprite objects, so the source pointer fetched
    // above stays valid.
    const int32_t copyIndex = GrowList(nullptr);
    CSprite* copy = g_SpriteItems.items[copyIndex];
    copy->Assign(source);
    if (copy->i_bitmaps.empty() && copy->GenerateBitmapData()) {
        // Frames read back from the pages: the copy gets textures and entries of its own,
        // keeping the old entries' crop scale.
        std::vector<QFTPageEntry> old;
        for (const QFTPageEntry* e : copy->i_tpe) {
            QFTPageEntry p{};
            // Copied by value, since the entries are replaced below. A null entry becomes all
            // zeros, and its width of 0 makes the scaling loop skip it.
            if (e != nullptr) std::memcpy(&p, e, sizeof p);
            old.push_back(p);
        }
        // Entries that are not the copy's own are only dropped from the list, not deleted, because
        // the source still uses them.
        if (!copy->i_localtpe) copy->i_tpe.clear();
        copy->InitTexture(false, false);
        copy->InitLocalTPE();
        for (size_t i = 0; i < old.size() && i < copy->i_tpe.size(); ++i) {
            if (old[i].w == 0) continue;
            // The scale is a whole number, with the fraction cut off, and comes from the width
            // alone but is applied to both sides. An old entry of w 32 and cropWidth 64 gives 2,
            // so a new crop of 32 x 32 becomes 64 x 64.
            const int s = int(float(old[i].cropWidth) / float(old[i].w));
            QFTPageEntry* e = copy->i_tpe[i];
            e->cropWidth = int16_t(e->cropWidth * s);
            e->cropHeight = int16_t(e->cropHeight * s);
            e->originalWidth = e->cropWidth;
            e->originalHeight = e->cropHeight;
        }
    }
    copy->i_index = copyIndex;
    copy->i_name = g_SpriteNames[copyIndex];
    return copyIndex;
}

// ---------------------------------------------------------------- game data and life

void Sprite_Init()
{
    // Names go first, while the count and the name array are still there to walk; the arrays are
    // freed and the counts zeroed only after both loops have run.
    FreeNames();
    DestroySprites();
    MemoryManager::Free(g_SpriteItems.items);
    MemoryManager::Free(g_SpriteNames);
    g_SpriteItems.items = nullptr;
    g_SpriteNames = nullptr;
    g_SpriteItems.length = g_NumberOfSprites = g_OriginalNumberOfSprites = 0;
    // These hooks work by sprite index, so a load that finishes after its sprite was deleted meets
    // an empty slot and not a stale pointer.
    g_SpriteLoadHooks.exists = SpriteStillThere;
    g_SpriteLoadHooks.setup = SetupSprite;
    g_SpriteLoadHooks.firstTexture = FirstFrameTexture;
    SkeletonSpriteInstallMemoryHooks();
}

// The chunk holds a 32-bit count followed by that many 32-bit offsets from base, where 0 marks an
// empty slot. One damaged sprite makes the whole load fail and leaves the list empty.
bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (length < 4) {
        GameData_Error("chunk \"SPRT\" of %u bytes has no count", length);
        return false;
    }
    const uint32_t count = ReadU32(chunk);
    // Calculated in 64 bits, because a count of 0x40000000 times 4 would wrap to 0 in 32. A chunk
    // of 12 bytes has room for (12 - 4) / 4 = 2 offsets.
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 4 > uint64_t(length) - 4) {
        GameData_Error("chunk \"SPRT\" of %u bytes is shorter than its count of %u says", length, count);
        return false;
    }
    ChunkBudget budget("SPRT", length);
    // The checks up to here run before Sprite_Init, so a chunk refused by them leaves the current
    // list untouched.
    if (!budget.Distinct(chunk + 4, count, "sprite")) return false;
    Sprite_Init();
    ResizeSlots(int32_t(count));
    g_pOriginalSprites = static_cast<CSprite**>(
        MemoryManager::Alloc(sizeof(CSprite*) * (size_t(count) + 1), __FILE__, __LINE__, true));
    // Every slot is cleared before the first sprite is read: if one fails, Sprite_Init walks the
    // full count and would otherwise delete and free uninitialised pointers.
    for (uint32_t i = 0; i < count; ++i) {
        g_SpriteItems.items[i] = nullptr;
        g_SpriteNames[i] = nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        if (at == 0) continue;
        CSprite* sprite = new CSprite();
        char error[200] = "";
        // A sprite's own readers (vector masks) may take the chunk over its budget.
        if (!sprite->LoadFromChunk(base, g_nWADSize, at, error, sizeof error, int32_t(i)) || budget.Over()) {
            // This sprite is not in its slot yet, so it is deleted here; Sprite_Init then removes
            // those already stored.
            delete sprite;
            if (!budget.Over()) GameData_Error("chunk \"SPRT\": sprite %u is damaged: %s", i, error);
            Sprite_Init();
            return false;
        }
        // The first word of a sprite's record is the offset of its name from base, and 0 gives an
        // empty name. It is read only after LoadFromChunk has accepted the record.
        const uint32_t nameAt = ReadU32(base + at);
        g_SpriteNames[i] = QFStrDup(nameAt != 0 ? reinterpret_cast<const char*>(base + nameAt) : "");
        g_spriteLookup.Insert(g_SpriteNames[i], int32_t(i));
        g_SpriteItems.items[i] = sprite;
        g_pOriginalSprites[i] = sprite;
        sprite->i_index = int32_t(i);
        sprite->i_name = g_SpriteNames[i];
    }
    g_OriginalNumberOfSprites = int32_t(count);
    return true;
}

void Sprite_InitTextures()
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (CSprite* s = g_SpriteItems.items[i]) {
            // Textures come before entries, the same order that the loaders and Sprite_Duplicate
            // use.
            s->InitTexture(false, false);
            s->InitLocalTPE();
        }
}

void Sprite_FreeTextures()
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (CSprite* s = g_SpriteItems.items[i]) s->FreeTexture();
}

// Does not free the names, and its zeroed count would hide them from FreeNames, so the names have
// to be released beforehand.
void Sprite_Free()
{
    DestroySprites();
    MemoryManager::Free(g_SpriteItems.items);
    g_SpriteItems.items = nullptr;
    g_SpriteItems.length = g_NumberOfSprites = 0;
}

void FINALIZE_Sprite_Main()
{
    // The order matters: names are freed while the count still covers them, and textures while the
    // sprites that hold them still exist.
    FreeNames();
    MemoryManager::Free(g_SpriteNames);
    g_SpriteNames = nullptr;
    Sprite_FreeTextures();
    Sprite_Free();
    g_OriginalNumberOfSprites = 0;
}

namespace {
// A deleted run-time texture group's sprite: the sprites it made go (with their
// sequences). A game data's sprite is its slot's own until a delete frees it, and a
// freed one cannot be put back, so below their count the slot is left as it is.
void LetGroupSpriteGo(int32_t index)
{
    // With 100 sprites from the game data, index 99 is left alone and index 100 is deleted. A
    // negative index reaches Sprite_Delete, which finds no sprite and does nothing.
    if (index < 0 || index >= g_OriginalNumberOfSprites) Sprite_Delete(index);
}
// The comma expression sets the hook during static initialisation and then yields true; the
// constant exists only to make that assignment run.
const bool g_groupSpriteHookFilled = (g_TextureGroupAssetHooks.sprite = LetGroupSpriteGo, true);
}  // namespace
