// The texture load manager: request lists, the texture, group and sprite request
// machines, their callbacks, and loading and unloading groups.
#include "gfx/texture_load_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/tw_assert.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/ds_tables.h"
#include "data/load_save.h"
#include "gfx/embedded_images.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

// Loads texture pages, texture groups and added sprites, either on the spot or as queued requests.
// A queued request is a small state machine in one of three lists: Process moves it on one step
// per pass and deletes it once it is finished. File reads and decodes report back through
// callbacks that carry an id, find the request under the manager's lock and set its next state.
// Ending texture requests refresh their group's flags, and group requests wait on those flags.
// Init creates the lock and connects the manager to the texture table, so it comes first.
TextureLoadManager* g_pTexLoadMan = nullptr;
SpriteLoadHooks g_SpriteLoadHooks;
SkeletonLoadHooks g_SkeletonLoadHooks;

namespace {

constexpr int32_t kImageLoadEvent = 60;

// Each kind counts for itself, so texture request 4 and sprite request 4 can exist together; an id
// means something only in the list of its own kind.
std::atomic<int32_t> s_nextTextureId{0}, s_nextGroupId{0}, s_nextSpriteId{0};

// Hands out the counter's old value and steps it on. After INT32_MAX comes 0, so an id is never
// negative and -1 stays free to mean "no request".
int32_t NextId(std::atomic<int32_t>& counter)
{
    int32_t id = counter.load();
    // A failed exchange reloads id with the counter's current value, so the next try starts from
    // what another thread left there, and two callers never get the same step.
    while (!counter.compare_exchange_weak(id, id == INT32_MAX ? 0 : id + 1)) {
    }
    return id;
}

// Callbacks get the id itself in their pointer argument, not the request's address. A request
// deleted in the meantime is then a failed lookup instead of a dangling pointer.
void* IdValue(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t ValueId(void* value) { return int32_t(reinterpret_cast<intptr_t>(value)); }

// Decoder kinds by the data's first bytes; -1 for data no worker decodes.
enum : int32_t { kDecodePNG = 1, kDecodeQOI = 2, kDecodeGIF = 3, kDecodeJPEG = 4, kDecodeASTC = 5 };

int32_t DecoderFor(const uint8_t* d, int32_t length)
{
    // The comparisons below read four bytes, so anything shorter is refused before they run.
    if (d == nullptr || length < 4) return -1;
    if (std::memcmp(d, "GIF8", 4) == 0) return kDecodeGIF;
    if (d[0] == 0x89 && std::memcmp(d + 1, "PNG", 3) == 0) return kDecodePNG;
    if (std::memcmp(d, "fioq", 4) == 0 || std::memcmp(d, "2zoq", 4) == 0) return kDecodeQOI;
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return kDecodeJPEG;
    // Put together byte by byte with the lowest byte first, so the comparison gives the same
    // result whatever the machine's byte order.
    const uint32_t magic = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    if (magic == 0x5CA1AB13u) return kDecodeASTC;
    return -1;
}

// False means no decode was started, so the caller has to choose the request's next state itself.
// The data is read by the decoder while the request waits, so it has to stay allocated until the
// callback. A task token ties the decode to a job that waits for it; -1 is passed when there is
// none.
bool StartJobDecode(int32_t decoder, const uint8_t* data, int32_t length, ImageDecodedCallback callback, void* value,
                 int32_t task = -1)
{
    switch (decoder) {
    case kDecodePNG: return ReadPNGFileAsync(data, length, callback, value, task, true);
    case kDecodeQOI: return ReadQOIFFileAsync(data, length, callback, value, task, true);
    case kDecodeGIF: return ReadGIFFileAsync(data, length, callback, value, task, true);
    case kDecodeJPEG: return ReadJPEGFileAsync(data, length, callback, value, task, true);
    default: return false;
    }
}

void RefreshGroupOf(const RTexture* entry)
{
    if (entry != nullptr) TextureGroupInfo_RefreshTextureState(entry->group);
}

// A borrowed texture does not count: the page shows something, but its own data has still to be
// loaded.
bool HasOwnTexture(const RTexture* entry) { return entry->pTexture != nullptr && !entry->borrowed; }

// Uploads now (from the decoded pixels when given); nothing without a GL context.
void MakeResident(Texture* texture, const unsigned char* pixels, int width, int height)
{
    // Without graphics the request still runs through its states; the page then has a texture
    // object that is not resident.
    if (texture == nullptr || !g_GraphicsInitialised) return;
    if (pixels != nullptr) Graphics::PrefetchTextureWithData(texture, reinterpret_cast<const char*>(pixels), width, height);
    else Graphics::PrefetchTexture(texture);
}

// ---------------------------------------------------------------- what the texture table asks

bool ServiceAutoLoad() { return g_pTexLoadMan == nullptr || g_pTexLoadMan->m_autoLoad; }
bool ServiceAsync() { return g_pTexLoadMan != nullptr && g_pTexLoadMan->m_async; }

bool ServiceGroupInfo(int32_t index, int32_t* loadType, bool* loaded)
{
    const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    if (g == nullptr) return false;
    *loadType = g->loadType;
    *loaded = g->loaded;
    return true;
}

void ServiceGroupTextureFreed(int32_t index)
{
    // The flag says that every page has its own texture, so a single freed page is enough to clear
    // it.
    if (STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index)) g->loaded = false;
}

bool ServiceTexturePending(int32_t id)
{
    // Asks for uploading requests alone: one that merely loads the page would not make it
    // resident, so it does not count as pending here.
    return g_pTexLoadMan != nullptr && g_pTexLoadMan->GetTextureLoadRequestInProgress(id, true) >= 0;
}

bool ServiceGroupPending(int32_t index)
{
    return g_pTexLoadMan != nullptr && g_pTexLoadMan->GetTextureGroupLoadRequestInProgress(index, true) >= 0;
}

void ServiceLoadTexture(int32_t id, bool queued)
{
    if (g_pTexLoadMan == nullptr) return;
    // With queued false the whole load runs inside this call, and the page's outcome is settled
    // when it returns.
    g_pTexLoadMan->StartTextureLoad(id, true, queued);
}

void ServiceLoadGroup(int32_t index, bool queued)
{
    if (g_pTexLoadMan == nullptr) return;
    g_pTexLoadMan->StartGroupLoad(index, true, queued);
}

int32_t ServicePlaceholderTexture()
{
    const TextureLoadManager* m = g_pTexLoadMan;
    if (m == nullptr || m->m_placeholderSprite < 0 || g_SpriteLoadHooks.firstTexture == nullptr) return -1;
    return g_SpriteLoadHooks.firstTexture(m->m_placeholderSprite);
}

int32_t ServiceFallbackTexture()
{
    return g_pFallbackTexture != nullptr ? g_pFallbackTexture->pageEntry->tp : -1;
}

}  // namespace

int32_t GetNextTextureLoadRequestID() { return NextId(s_nextTextureId); }
int32_t GetNextTextureGroupLoadRequestID() { return NextId(s_nextGroupId); }
int32_t GetNextSpriteLoadRequestID() { return NextId(s_nextSpriteId); }

// Packs the request id into the upper 32 bits and the page into the lower 32, so one pointer
// argument names both. Request 5, page 2 gives 0x0000000500000002. This needs pointers of 64 bits.
// The casts through uint32_t keep a sign from spreading into the other half.
void* SkeletonPageToken(int32_t requestId, int32_t page)
{
    return reinterpret_cast<void*>(uintptr_t(uint64_t(uint32_t(requestId)) << 32 | uint32_t(page)));
}

void SkeletonPageOfToken(void* token, int32_t* requestId, int32_t* page)
{
    const auto bits = uint64_t(reinterpret_cast<uintptr_t>(token));
    *requestId = int32_t(uint32_t(bits >> 32));
    *page = int32_t(uint32_t(bits));
}

// Frees what the request still owns. FillEntry takes the bytes out by exchange, so bytes that went
// to a texture are null here and are not freed a second time.
STextureLoadRequest::~STextureLoadRequest()
{
    QFStrFree(fileName);
    MemoryManager::Free(data.exchange(nullptr));
    MemoryManager::Free(pixels.exchange(nullptr));
}

SSpriteLoadRequest::~SSpriteLoadRequest()
{
    // A skeleton the sprite did not take goes first: its atlas may still name this request.
    if (skeleton != nullptr && g_SkeletonLoadHooks.release != nullptr) g_SkeletonLoadHooks.release(skeleton);
    MemoryManager::Free(atlasText.exchange(nullptr));
    MemoryManager::Free(jsonText.exchange(nullptr));
    if (pageLoads != nullptr)
        for (int32_t i = 0; i < pageCount.load(); ++i) {
            MemoryManager::Free(pageLoads[i].data.exchange(nullptr));
            MemoryManager::Free(pageLoads[i].pixels.exchange(nullptr));
        }
    QFStrFree(fileName);
    // After a successful build the file's bytes and the pixels belong to the sprite, so they are
    // left alone; on every other way out the request still owns them.
    if (!handedOver) {
        MemoryManager::Free(data.exchange(nullptr));
        MemoryManager::Free(pixels.exchange(nullptr));
    }
    // Entries the builder did not take.
    if (QFTPageEntry** frames = entries.exchange(nullptr)) {
        for (int32_t i = 0; i < frameCount; ++i) GR_Texture_DeletePageEntry(frames[i]);
        MemoryManager::Free(frames);
    }
}

// ---------------------------------------------------------------- life

TextureLoadManager::TextureLoadManager() = default;

TextureLoadManager::~TextureLoadManager()
{
    delete m_pLock;
    m_pLock = nullptr;
    m_groupRequests.Clear();
    m_spriteRequests.Clear();
    m_textureRequests.Clear();
}

void TextureLoadManager::Init()
{
    // The lock is created once, so a second Init keeps the lock that callbacks may already be
    // using. The initialiser below fills the services by position, so its order has to match the
    // fields of the struct.
    if (m_pLock == nullptr) m_pLock = new Mutex("TextureLoadMutex");
    m_initialised = true;
    g_TextureTableServices = {ServiceAutoLoad,       ServiceAsync,       ServiceGroupInfo,
                              ServiceGroupTextureFreed, TextureGroupInfo_RefreshTextureState,
                              ServiceTexturePending, ServiceGroupPending, ServiceLoadTexture,
                              ServiceLoadGroup,      ServicePlaceholderTexture, ServiceFallbackTexture};
}

// Marks the texture and group requests as aborted but deletes none. They leave their lists in
// later passes or when the manager is destroyed.
void TextureLoadManager::Shutdown() { AbortAllRequests(); }

// Textures go before groups: a page that ends in this pass refreshes its group's flags, and the
// group request can see them in the same pass. Each list takes the lock for itself, so callbacks
// can get in between the passes.
void TextureLoadManager::Process()
{
    ProcessTextureLoadRequests();
    ProcessSpriteLoadRequests();
    ProcessTextureGroupLoadRequests();
}

// Advances every request of a list one step and deletes those that reached finished.
template <class T, class Step>
void PassOverList(TLoadRequestList<T>& list, int32_t finished, Step step)
{
    for (T* r = list.head; r != nullptr;) {
        // Taken before the step, because the request may be deleted before the loop moves on.
        T* next = r->next;
        step(r);
        if (r->state.load() == finished) {
            list.Unlink(r);
            delete r;
        }
        r = next;
    }
}

template <class T>
T* FindById(const TLoadRequestList<T>& list, int32_t id)
{
    // Callers may pass -1 for "none"; no request in a list has a negative id.
    if (id < 0) return nullptr;
    for (T* r = list.head; r != nullptr; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

void TextureLoadManager::ProcessTextureLoadRequests()
{
    // Held for the whole pass, so no callback can look up a request while it is being unlinked and
    // deleted. The steps take the same lock again, so it has to be one that its owning thread can
    // re-enter.
    LockHelper lock(this);
    PassOverList(m_textureRequests, kTextureRequestFinished, [this](auto* r) { ProcessTextureLoadRequest(r, true); });
}

void TextureLoadManager::ProcessSpriteLoadRequests()
{
    LockHelper lock(this);
    PassOverList(m_spriteRequests, kSpriteRequestFinished, [this](auto* r) { ProcessSpriteLoadRequest(r, true); });
}

void TextureLoadManager::ProcessTextureGroupLoadRequests()
{
    LockHelper lock(this);
    PassOverList(m_groupRequests, kGroupRequestFinished, [this](auto* r) { ProcessTextureGroupLoadRequest(r, true); });
}

// ---------------------------------------------------------------- texture requests

void TextureLoadManager::ProcessTextureLoadRequest(STextureLoadRequest* r, bool queued)
{
    if (r == nullptr) return;
    // A queued request gets one step per call. One that is not queued is run to its end here;
    // ChooseSource sends it to state 5 or 12, never to a state that waits for a callback, since
    // this loop would then spin without end.
    if (queued) {
        LockHelper lock(this);
        // Read before the step, which moves the request out of state 0. It keeps the later calls
        // from PassOverList from appending the same request again.
        const bool isNew = r->state.load() == 0;
        StepTextureRequest(r, true);
        if (isNew) m_textureRequests.Append(r);
        return;
    }
    while (r->state.load() != kTextureRequestFinished) StepTextureRequest(r, false);
}

// Finds the page's bytes and picks the next state. A run-time group supplies a path or a buffer
// per texture, another group builds a name from its own, and a page without a group uses its index
// in the data file. A save-area file wins over the bundled one and is read at once, even for a
// queued request; only the bundled file is read in the background.
void TextureLoadManager::ChooseSource(STextureLoadRequest* r, bool queued)
{
    RTexture* entry = r->entry;
    const STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(entry->group);
    char name[260];
    name[0] = 0;
    if (group != nullptr && group->loadType == eTextureGroup_Runtime) {
        int32_t at = -1;
        for (int32_t i = 0; i < group->textureCount; ++i)
            if (group->textures[i] == r->textureId) at = i;
        // Every texture of a group in use is listed by that group.
        const int32_t nIndex = at;
        TW_ASSERT(nIndex >= 0);
        if (group->fileNames != nullptr && group->fileNames[at] != nullptr) {
            std::snprintf(name, sizeof name, "%s", group->fileNames[at]);
        } else {
            const IBuffer* buffer = group->buffers != nullptr ? group->buffers[at] : nullptr;
            const int32_t length = buffer != nullptr ? int32_t(buffer->m_Size) : 0;
            if (length <= 0 || buffer->m_pData == nullptr) {
                entry->loadFailure = -1;
                r->state = 12;
                return;
            }
            // The request frees its data or passes it to a texture, while the buffer stays with
            // its group, so the bytes have to be copied.
            auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length), __FILE__, __LINE__, false));
            std::memcpy(copy, buffer->m_pData, size_t(length));
            r->data = copy;
            r->dataLength = length;
            // Decoding on a worker pays off only when the pixels are to be uploaded and the caller
            // is not waiting. Otherwise state 5 hands the encoded bytes straight to the texture.
            r->state = queued && r->upload ? 3 : 5;
            return;
        }
    } else if (group != nullptr) {
        const char* extension = group->extension != nullptr ? group->extension : "";
        // With directory "pages", name "level", index 2 and extension ".png" this gives
        // "pages/level_2.png"; with no directory, "level_2.png". The extension brings its own dot,
        // as none is added.
        if (group->directory != nullptr && group->directory[0] != 0)
            std::snprintf(name, sizeof name, "%s/%s_%d%s", group->directory, group->name, entry->indexInGroup, extension);
        else
            std::snprintf(name, sizeof name, "%s_%d%s", group->name, entry->indexInGroup, extension);
    } else {
        std::snprintf(name, sizeof name, "texture_%d.qftex", entry->dataIndex);
    }
    QFStrFree(r->fileName);
    r->fileName = QFStrDup(name);

    uint8_t* data = nullptr;
    int size = 0;
    if (LoadSave::SaveFileExists(name)) {
        data = LoadSave::ReadSaveFile(name, &size);
    } else if (queued) {
        // Set before the read is started, so that a callback arriving early is not overwritten
        // with the waiting state.
        r->state = 2;
        if (!LoadSave::ReadBundleFileAsync(name, TextureLoadRequestAsyncFunc, IdValue(r->id))) {
            entry->loadFailure = -1;
            r->state = 12;
        }
        return;
    } else {
        data = LoadSave::ReadBundleFile(name, &size);
    }
    if (data == nullptr || size <= 0) {
        // A file of zero length can still come with an allocation, so the pointer is freed on this
        // path too.
        MemoryManager::Free(data);
        entry->loadFailure = -1;
        r->state = 12;
        return;
    }
    r->data = data;
    r->dataLength = size;
    r->state = queued && r->upload ? 3 : 5;
}

void TextureLoadManager::ChooseDecoder(STextureLoadRequest* r)
{
    const int32_t decoder = DecoderFor(r->data.load(), r->dataLength.load());
    // Unknown data and ASTC have no worker decoder. They go to state 5, where the texture is
    // created from the bytes as they are.
    if (decoder < 0 || decoder == kDecodeASTC) {
        if (decoder == kDecodeASTC) r->decoder = decoder;
        r->state = 5;
        return;
    }
    r->decoder = decoder;
    // The waiting state comes before the start of the job, for a callback may set state 6 before
    // the call returns. If no job starts, state 5 replaces it and the page is loaded without the
    // worker's help.
    r->state = 4;
    if (!StartJobDecode(decoder, r->data.load(), r->dataLength.load(), TextureDecompressAsyncFunc, IdValue(r->id))) r->state = 5;
}

// Gives the page its own texture, made from the encoded bytes even when decoded pixels are at
// hand: the pixels serve just for the immediate upload. With fromPixels false the upload is left
// to state 7.
void TextureLoadManager::FillEntry(STextureLoadRequest* r, bool fromPixels)
{
    RTexture* entry = r->entry;
    // Takes the bytes away from the request first. From here they belong to the new texture, or
    // are freed below if there is none.
    uint8_t* data = r->data.exchange(nullptr);
    const int32_t length = r->dataLength.exchange(0);
    if (g_TextureDebugMessages > 0)
        dbg_csol->Output("Loaded texture - %s - %d(%08x)\n", r->fileName != nullptr ? r->fileName : "", length,
                         uint32_t(length));
    ImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(data, uint32_t(length), &info, eTextureFormat(6), true);
    if (texture == nullptr) {
        MemoryManager::Free(data);                 // nobody took the bytes
        return;
    }
    texture->id = r->textureId;
    // The page has its data now: an earlier failure would keep its group failed for good.
    entry->loadFailure = 0;
    entry->width = entry->textureWidth = info.width;
    entry->height = entry->textureHeight = info.height;
    // The size of one texel in texture coordinates: a page 1024 wide gets 1/1024. A width or
    // height of zero gives 0 instead of a division by zero.
    entry->texelW = info.width > 0 ? 1.0f / float(info.width) : 0.0f;
    entry->texelH = info.height > 0 ? 1.0f / float(info.height) : 0.0f;
    entry->pTexture = texture;
    // Makes HasOwnTexture true, so another request waiting for the same page drops its bytes
    // instead of replacing this texture.
    entry->borrowed = false;
    if (entry->mipCount != 0) {
        texture->mipLevels = entry->mipCount;
        texture->flags |= kTextureWantsMips;
    }
    if (fromPixels) MakeResident(texture, r->pixels.load(), r->width.load(), r->height.load());
}

// The way of a queued upload is 0, 1, 2 (waiting for the file), 3, 4 (waiting for the decoder), 6,
// 8, finished; data found at once skips 2, and data without a decoder goes 3, 5, 7, 8. A request
// on the spot goes 0, 1, 5, then 7 if it uploads, then 8. States 9 and 11 to 13 are early ends:
// aborted, entry gone, no data, decoder failed.
void TextureLoadManager::StepTextureRequest(STextureLoadRequest* r, bool queued)
{
    const auto releaseData = [r] {
        MemoryManager::Free(r->data.exchange(nullptr));
        r->dataLength = 0;
    };
    const auto releasePixels = [r] { MemoryManager::Free(r->pixels.exchange(nullptr)); };
    // States 1, 3 and 5 share their checks before the work.
    const auto entryGoneOrOwned = [&](int32_t ownState) {
        if (r->aborted) {
            releaseData();
            r->state = 9;
            return true;
        }
        if (r->entry == nullptr || !r->entry->inUse) {
            releaseData();
            r->state = 11;
            return true;
        }
        if (HasOwnTexture(r->entry)) {
            releaseData();
            r->state = ownState;
            return true;
        }
        return false;
    };
    // Records the failure in the entry, from where it can reach the group's flags when state 12
    // refreshes them.
    const auto noData = [r] {
        if (r->data.load() != nullptr && r->dataLength.load() > 0) return false;
        r->entry->loadFailure = -1;
        r->state = 12;
        return true;
    };

    switch (r->state.load()) {
    case 0:
        r->entry = GR_Texture_Get_NoLoad(r->textureId);
        r->state = r->entry == nullptr ? 11 : 1;
        break;
    case 1:
        if (entryGoneOrOwned(r->upload ? 7 : 8)) break;
        ChooseSource(r, queued);
        break;
    case 2:
    // An aborted request stays here too. The decoder may still be reading the request's bytes, so
    // it cannot be deleted until the callback has moved it on and the next step sees the abort.
    case 4:
        break;                                    // waiting for a callback
    case 3:
        if (entryGoneOrOwned(r->upload ? 7 : 8) || noData()) break;
        ChooseDecoder(r);
        break;
    case 5:
        if (entryGoneOrOwned(r->upload ? 7 : 8) || noData()) break;
        FillEntry(r, false);
        r->state = r->upload ? 7 : 8;
        break;
    case 6:
        // The pixels are released separately on each way out, since the shared checks let go of
        // the encoded bytes alone.
        if (entryGoneOrOwned(8)) {
            releasePixels();
            break;
        }
        if (noData()) {
            releasePixels();
            break;
        }
        FillEntry(r, true);
        releasePixels();
        r->state = 8;
        break;
    case 7:
        if (r->aborted) {
            r->state = 9;
            break;
        }
        // FillEntry may have failed to make a texture, so there may be nothing to upload.
        if (r->entry != nullptr && HasOwnTexture(r->entry)) MakeResident(r->entry->pTexture, nullptr, 0, 0);
        r->state = 8;
        break;
    case 8:
    case 9:
    case 12:
    case 13:
        // Done however the request ended, aborts and failures included: a group request in state 1
        // looks at nothing but the flags, and would miss this page's end without the refresh.
        RefreshGroupOf(r->entry);
        r->state = kTextureRequestFinished;
        break;
    case 11:
        RefreshGroupOf(r->entry);
        r->state = kTextureRequestFinished;
        break;
    default:
        r->state = kTextureRequestFinished;
        break;
    }
}

// Owns the data it is given, so each path stores it in the request or frees it. The lock is taken
// before the lookup and held to the end, which keeps the pass from deleting the request while it
// is filled in.
void TextureLoadRequestAsyncFunc(uint8_t* data, int length, void* requestId)
{
    TextureLoadManager* m = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(m);
    STextureLoadRequest* r = m != nullptr ? m->GetTextureLoadRequest(ValueId(requestId)) : nullptr;
    if (r == nullptr) {
        MemoryManager::Free(data);
        return;
    }
    if (data != nullptr && length > 0) {
        r->data = data;
        r->dataLength = length;
        // Only queued requests read in the background, so just the upload flag is tested here,
        // where ChooseSource tests both.
        r->state = r->upload ? 3 : 5;
    } else {
        MemoryManager::Free(data);
        if (r->entry != nullptr) r->entry->loadFailure = -1;
        r->state = 12;
    }
}

void TextureDecompressAsyncFunc(unsigned char* pixels, int width, int height, void* requestId)
{
    TextureLoadManager* m = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(m);
    STextureLoadRequest* r = m != nullptr ? m->GetTextureLoadRequest(ValueId(requestId)) : nullptr;
    if (r == nullptr) {
        MemoryManager::Free(pixels);
        return;
    }
    // The encoded bytes stay in the request beside the pixels, because state 6 needs both.
    if (pixels != nullptr) {
        r->pixels = pixels;
        r->width = width;
        r->height = height;
        r->state = 6;
    } else {
        r->state = 13;
    }
}

// ---------------------------------------------------------------- group requests

void TextureLoadManager::StartTextureLoad(int32_t textureId, bool upload, bool queued)
{
    auto* r = new STextureLoadRequest;
    r->id = GetNextTextureLoadRequestID();
    r->textureId = textureId;
    r->upload = upload;
    ProcessTextureLoadRequest(r, queued);
    // A queued request now belongs to the list, which deletes it, perhaps in the next pass, so r
    // must not be used after this. One run on the spot was never in a list and is deleted here.
    if (!queued) delete r;
}

bool TextureLoadManager::StartGroupLoad(int32_t group, bool upload, bool queued)
{
    auto* r = new STextureGroupLoadRequest;
    r->id = GetNextTextureGroupLoadRequestID();
    r->group = group;
    r->upload = upload;
    const bool result = ProcessTextureGroupLoadRequest(r, queued);
    if (!queued) delete r;
    return result;
}

// For a queued request the result says that it was accepted, not that anything is loaded yet:
// false if its group was missing or has failed. On the spot it tells how the run ended.
bool TextureLoadManager::ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* r, bool queued)
{
    if (r == nullptr) return false;
    if (queued) {
        LockHelper lock(this);
        const bool isNew = r->state.load() == 0;
        StepGroupRequest(r, true);
        if (isNew) m_groupRequests.Append(r);
    } else {
        // This step loads every page to its end before it returns and leaves the request in state
        // 1; the next one reads the flags.
        StepGroupRequest(r, false);
        // Every texture has run to its end by now: a group that is still waiting would
        // wait for ever, so the run ends as failed.
        if (r->state.load() == 1) StepGroupRequest(r, false);
        if (r->state.load() == 1) r->state = 6;
        // Kept before the loop, as the last step overwrites the state with finished and the
        // outcome would be lost.
        const int32_t outcome = r->state.load();
        while (r->state.load() != kGroupRequestFinished) StepGroupRequest(r, false);
        return outcome == 2 || outcome == 3;
    }
    const int32_t s = r->state.load();
    return s != 5 && s != 6;
}

void TextureLoadManager::StepGroupRequest(STextureGroupLoadRequest* r, bool queued)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Looked up by index at every step, because the group may have been deleted while the request
    // waited.
    STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(r->group);
    switch (r->state.load()) {
    case 0:
        if (group == nullptr) {
            r->state = 5;
            break;
        }
        for (int32_t t = 0; t < group->textureCount; ++t) {
            const int32_t id = group->textures[t];
            // A list may hold values that are no texture ids, since the remapping leaves large
            // ones as they are; these are passed over.
            if (id < 0 || id >= tex_numb) continue;
            StartTextureLoad(id, r->upload, queued);
            // The group is fetched again after each load rather than trusting a pointer across it.
            // If it is gone the loop stops, and the next step ends the request in state 5.
            group = TextureGroupInfo_GetFromIndex(r->group);
            if (group == nullptr) break;
        }
        // A group without pages has no texture request to refresh its flags, and its
        // request would wait in state 1 for ever.
        TextureGroupInfo_RefreshTextureState(r->group);
        r->state = 1;
        break;
    case 1:
        // An abort comes before all else, and a failed page ends the wait even though the other
        // pages are loaded. A request that uploads also waits for fetched, so pages that are
        // loaded but not yet resident keep it here.
        if (r->aborted) r->state = 3;
        else if (group == nullptr) r->state = 5;
        else if (group->failed) r->state = 6;
        else if (group->loaded && (!r->upload || group->fetched)) r->state = 2;
        break;
    case 2:
    case 3:
    case 5:
    case 6:
        r->state = kGroupRequestFinished;
        break;
    default:
        break;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// ---------------------------------------------------------------- aborting and finding

void TextureLoadManager::AbortTextureLoadRequest(STextureLoadRequest* r, bool withGroup)
{
    if (r == nullptr) return;
    LockHelper lock(this);
    r->aborted = true;
    // The false keeps the group's abort from coming back to its textures, which would abort this
    // request again without end. AbortTextureGroupLoadRequest passes false the other way for the
    // same reason.
    if (withGroup && r->entry != nullptr && r->entry->group >= 0) AbortTextureGroupLoadRequests(r->entry->group, false);
}

void TextureLoadManager::AbortTextureLoadRequests(int32_t textureId, bool withGroup)
{
    LockHelper lock(this);
    for (STextureLoadRequest* r = m_textureRequests.head; r != nullptr; r = r->next)
        if (r->textureId == textureId) AbortTextureLoadRequest(r, withGroup);
}

void TextureLoadManager::AbortTextureGroupLoadRequest(STextureGroupLoadRequest* r, bool withTextures)
{
    if (r == nullptr) return;
    LockHelper lock(this);
    // Only a mark: the request stays in its list until a pass has taken it to its end, so callers
    // can keep walking the list while they abort.
    r->aborted = true;
    const STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(r->group);
    if (!withTextures || group == nullptr) return;
    for (int32_t t = 0; t < group->textureCount; ++t) AbortTextureLoadRequests(group->textures[t], false);
}

void TextureLoadManager::AbortTextureGroupLoadRequests(int32_t group, bool withTextures)
{
    LockHelper lock(this);
    for (STextureGroupLoadRequest* r = m_groupRequests.head; r != nullptr; r = r->next)
        if (r->group == group) AbortTextureGroupLoadRequest(r, withTextures);
}

void TextureLoadManager::AbortAllRequests()
{
    LockHelper lock(this);
    for (STextureLoadRequest* r = m_textureRequests.head; r != nullptr; r = r->next) AbortTextureLoadRequest(r, true);
    for (STextureGroupLoadRequest* r = m_groupRequests.head; r != nullptr; r = r->next)
        AbortTextureGroupLoadRequest(r, true);
}

// An abort ends the request silently, in state 9. A cancel ends it in state 8 and still posts an
// event, with status -2. Where both are set the abort wins. Either mark takes effect at states 2,
// 4 and 6, not while the request waits for data or a worker.
void TextureLoadManager::AbortSpriteLoadRequest(SSpriteLoadRequest* r)
{
    LockHelper lock(this);
    if (r != nullptr) r->aborted = true;
}

void TextureLoadManager::AbortSpriteLoadRequests(int32_t spriteIndex)
{
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_spriteRequests.head; r != nullptr; r = r->next)
        if (r->spriteIndex == spriteIndex) r->aborted = true;
}

void TextureLoadManager::CancelSpriteLoadRequest(SSpriteLoadRequest* r)
{
    LockHelper lock(this);
    if (r != nullptr) r->cancelled = true;
}

void TextureLoadManager::CancelSpriteLoadRequests(int32_t spriteIndex)
{
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_spriteRequests.head; r != nullptr; r = r->next)
        if (r->spriteIndex == spriteIndex) r->cancelled = true;
}

// The lock is released on return, so a caller that goes on to use the pointer has to hold the lock
// itself, as the callbacks do. Otherwise a pass could delete the request under it.
STextureLoadRequest* TextureLoadManager::GetTextureLoadRequest(int32_t id)
{
    LockHelper lock(this);
    return FindById(m_textureRequests, id);
}

STextureGroupLoadRequest* TextureLoadManager::GetTextureGroupLoadRequest(int32_t id)
{
    LockHelper lock(this);
    return FindById(m_groupRequests, id);
}

SSpriteLoadRequest* TextureLoadManager::GetSpriteLoadRequest(int32_t id)
{
    LockHelper lock(this);
    return FindById(m_spriteRequests, id);
}

// Gives the first match's id, or -1. An aborted request is still found until a pass has deleted
// it.
int32_t TextureLoadManager::GetTextureLoadRequestInProgress(int32_t textureId, bool uploadOnly)
{
    LockHelper lock(this);
    for (STextureLoadRequest* r = m_textureRequests.head; r != nullptr; r = r->next)
        if (r->textureId == textureId && (!uploadOnly || r->upload)) return r->id;
    return -1;
}

int32_t TextureLoadManager::GetTextureGroupLoadRequestInProgress(int32_t group, bool uploadOnly)
{
    LockHelper lock(this);
    for (STextureGroupLoadRequest* r = m_groupRequests.head; r != nullptr; r = r->next)
        if (r->group == group && (!uploadOnly || r->upload)) return r->id;
    return -1;
}

int32_t TextureLoadManager::GetSpriteLoadRequestInProgress(int32_t spriteIndex)
{
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_spriteRequests.head; r != nullptr; r = r->next)
        if (r->spriteIndex == spriteIndex) return r->id;
    return -1;
}

// ---------------------------------------------------------------- groups

bool TextureLoadManager::LoadGroup(int32_t index, bool upload, bool queued)
{
    const STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(index);
    if (group == nullptr) {
        dbg_csol->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    // Such a group comes into memory with the game data, so the call counts as a success although
    // it starts nothing.
    if (group->loadType == eTextureGroup_Default) {
        dbg_csol->Output("TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - "
                         "\"%s\" is of type Default\n",
                         group->name);
        return true;
    }
    if (group->loaded && (!upload || group->fetched)) return true;
    {
        LockHelper lock(this);
        // Asking for an upload, only another upload is in the way: a plain load in progress would
        // leave the pages off the video card. Asking for a plain load, either kind will do it, so
        // no second request is made.
        if (GetTextureGroupLoadRequestInProgress(index, upload) >= 0) return false;
    }
    if (queued) return StartGroupLoad(index, upload, true);
    StartGroupLoad(index, upload, false);
    // Looked up afresh after the load, and judged by its flags, so true means that the pages are
    // there and, if asked for, resident.
    group = TextureGroupInfo_GetFromIndex(index);
    return group != nullptr && group->loaded && (!upload || group->fetched);
}

bool TextureLoadManager::LoadGroup(const char* name, bool upload, bool queued)
{
    int32_t index = -1;
    if (TextureGroupInfo_Find(name, &index) == nullptr) {
        dbg_csol->Output("TextureLoadManager::LoadGroup(): Texture group %s not found\n", name != nullptr ? name : "");
        return false;
    }
    return LoadGroup(index, upload, queued);
}

bool TextureLoadManager::UnloadGroup(int32_t index)
{
    const STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(index);
    if (group == nullptr) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (group->loadType == eTextureGroup_Default) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                         group->name);
        return false;
    }
    // Comes before the pages are freed: a request still on its way would otherwise fill a page
    // again after it was emptied.
    AbortTextureGroupLoadRequests(index, true);
    if (g_GraphicsInitialised) Graphics::Flush();
    for (int32_t t = 0; t < group->textureCount; ++t) GR_Texture_Free(group->textures[t]);
    // Brings the flags in line with the freed pages; a group still marked as loaded would make the
    // next LoadGroup return at once.
    TextureGroupInfo_RefreshTextureState(index);
    return true;
}

bool TextureLoadManager::UnloadGroup(const char* name)
{
    int32_t index = -1;
    if (TextureGroupInfo_Find(name, &index) == nullptr) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group %s not found\n", name != nullptr ? name : "");
        return false;
    }
    return UnloadGroup(index);
}

// ---------------------------------------------------------------- sprite requests

SSpriteLoadRequest* TextureLoadManager::AddSpriteLoadRequest(int32_t spriteIndex, const char* fileName,
                                                             int32_t imageCount, int32_t xOrigin, int32_t yOrigin,
                                                             bool prefetch)
{
    // There is no lock until Init has run, and the caller gets null instead of a request.
    if (m_pLock == nullptr) return nullptr;
    auto* r = new SSpriteLoadRequest;
    r->id = GetNextSpriteLoadRequestID();
    r->spriteIndex = spriteIndex;
    // Keeps the count from going negative, which CutSpriteFrames relies on; 0 means one frame
    // there.
    r->imageCount = imageCount < 0 ? 0 : imageCount;
    r->xOrigin = xOrigin;
    r->yOrigin = yOrigin;
    r->prefetch = prefetch;
    r->fileName = QFStrDup(fileName != nullptr ? fileName : "");
    // The first step appends the request and leaves it in state 1, waiting for its data. The list
    // owns the pointer that is returned, and the request is deleted once it finishes.
    ProcessSpriteLoadRequest(r, true);
    return r;
}

void TextureLoadManager::PostSpriteEvent(SSpriteLoadRequest* r, int32_t status)
{
    const DsMapEntry entries[] = {
        {"filename", 0.0, r->fileName != nullptr ? r->fileName : ""},
        {"id", double(r->spriteIndex), nullptr},
        {"http_status", double(r->httpStatus), nullptr},
        {"status", double(status), nullptr},
    };
    CreateAsynEventWithDSMap(CreateDsMap(4, entries), kImageLoadEvent);
}

// A plain image goes from 1 to 6 by its callbacks; a skeleton goes through 2 to 5 for its page
// files before the build. State 7 is success, 8 cancelled, 9 aborted, and 12 to 15 are failures.
void TextureLoadManager::ProcessSpriteLoadRequest(SSpriteLoadRequest* r, bool queued)
{
    if (r == nullptr) return;
    LockHelper lock(this);
    // The sprite may have been deleted while its image was loading, so it is checked again just
    // before the setup hook would write to it.
    const auto build = [&] {
        if (r->aborted) r->state = 9;
        else if (r->cancelled) r->state = 8;
        else if (g_SpriteLoadHooks.exists == nullptr || !g_SpriteLoadHooks.exists(r->spriteIndex)) r->state = 12;
        else r->state = g_SpriteLoadHooks.setup != nullptr && g_SpriteLoadHooks.setup(r) ? 7 : 15;
    };
    switch (r->state.load()) {
    case 0:
        r->state = 1;
        if (queued) m_spriteRequests.Append(r);
        break;
    case 2: StartSkeletonPageReads(r); break;
    case 4: StartSkeletonPageDecodes(r); break;
    case 6: build(); break;
    case 7:
        PostSpriteEvent(r, 0);
        // Set so that the request's destructor leaves the bytes and pixels to the sprite that
        // setup built from them.
        r->handedOver = true;
        r->state = kSpriteRequestFinished;
        break;
    case 8:
        PostSpriteEvent(r, -2);
        r->state = kSpriteRequestFinished;
        break;
    case 9:
    case 10: r->state = kSpriteRequestFinished; break;
    case 12:
    case 13:
    case 14:
    case 15: {
        static constexpr int32_t kStatus[] = {-3, -4, -5, -6};
        // The failure states index the table from 12: state 14 gives entry 2, which is status -5.
        // Moving on to state 10 afterwards keeps the event from being posted twice.
        PostSpriteEvent(r, kStatus[r->state.load() - 12]);
        r->state = 10;
        break;
    }
    default: break;                               // 1, 3, 5: moved on by callbacks
    }
}

// An aborted request ends (9), a cancelled one is done (8), before its pages are touched.
static bool EndedBeforeItsPages(SSpriteLoadRequest* r)
{
    if (r->aborted) r->state = 9;
    else if (r->cancelled) r->state = 8;
    else return false;
    return true;
}

// Every page file of a parsed skeleton, from the save area when it is there, else from
// the game's files; the read callbacks count down, and a job waits for them (state 3).
void TextureLoadManager::StartSkeletonPageReads(SSpriteLoadRequest* r)
{
    if (EndedBeforeItsPages(r)) return;
    const int32_t count = r->pageCount.load();
    const SkeletonLoadHooks& hooks = g_SkeletonLoadHooks;
    // There has to be a path for every page, as the loop below indexes pagePaths up to the page
    // count.
    if (r->skeleton == nullptr || count <= 0 || size_t(count) > r->pagePaths.size() || hooks.pageRead == nullptr ||
        hooks.pagesRead == nullptr) {
        r->state = 12;
        return;
    }
    r->pageLoads = std::make_unique<SSkeletonPageLoad[]>(size_t(count));
    // The page array, the count and the state are ready before the first read, because a page from
    // the save area calls pageRead inside the loop. Set later, they would undo what that callback
    // had counted.
    r->pending = count;
    r->state = 3;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = r->pagePaths[size_t(i)].c_str();
        void* token = SkeletonPageToken(r->id, i);
        if (LoadSave::SaveFileExists(name)) {
            int size = 0;
            uint8_t* data = LoadSave::ReadSaveFile(name, &size);
            hooks.pageRead(data, size, token);
        } else if (!LoadSave::BundleFileExists(name) || !LoadSave::ReadBundleFileAsync(name, hooks.pageRead, token)) {
            // A page that cannot be read still reports, with no data. Every page thus makes its
            // one call, and the count can come down to zero.
            hooks.pageRead(nullptr, 0, token);
        }
    }
    if (g_pJobMan == nullptr || g_pJobMan->AddNewJob(hooks.pagesRead, nullptr, r->id, -1, nullptr, 0, false) < 0)
        r->state = 13;
}

// Every page file of a known image kind is decoded on a worker under one task token; a
// job that depends on the token moves the request on once the last decode is done.
void TextureLoadManager::StartSkeletonPageDecodes(SSpriteLoadRequest* r)
{
    if (EndedBeforeItsPages(r)) return;
    const int32_t count = r->pageCount.load();
    const SkeletonLoadHooks& hooks = g_SkeletonLoadHooks;
    // The page array exists only after StartSkeletonPageReads, so this state cannot be entered
    // without that step.
    if (r->skeleton == nullptr || count <= 0 || r->pageLoads == nullptr || hooks.pageDecoded == nullptr ||
        hooks.pagesDecoded == nullptr) {
        r->state = 12;
        return;
    }
    if (g_pJobMan == nullptr) {
        r->state = 14;
        return;
    }
    const int32_t token = g_pJobMan->GenTaskToken();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* data = r->pageLoads[i].data.load();
        const int32_t length = r->pageLoads[i].length.load();
        const int32_t decoder = DecoderFor(data, length);
        // Such a page keeps its file bytes and gets no pixels; it does not fail the request here.
        if (decoder < 0 || decoder == kDecodeASTC) continue;
        StartJobDecode(decoder, data, length, hooks.pageDecoded, SkeletonPageToken(r->id, i), token);
    }
    // Released after the last decode has been given the token, and before the closing job that
    // depends on it is added.
    g_pJobMan->ReleaseTaskToken(token);
    r->state = 5;
    if (g_pJobMan->AddNewJob(hooks.pagesDecoded, nullptr, r->id, -1, &token, 1, false) < 0) r->state = 14;
}

namespace {

// One entry per frame of the strip, cropped to the frame's pixels with non-zero alpha,
// and the frames' common bounds. An image narrower than its frame count gives no
// entries, so the build fails rather than making frames of no width.
void CutSpriteFrames(SSpriteLoadRequest* r, const uint32_t* pixels, int width, int height)
{
    // Zero and one both mean a single frame as wide as the image.
    const int32_t count = uint32_t(r->imageCount) <= 1u ? 1 : r->imageCount;
    // Whole pixels only: an image 100 wide with 3 frames gives frames of 33 starting at 0, 33 and
    // 66, and the last column is left out.
    const int fw = width / count;
    if (fw <= 0 || height <= 0) return;
    auto* frames = static_cast<QFTPageEntry**>(
        MemoryManager::Alloc(sizeof(QFTPageEntry*) * size_t(count), __FILE__, __LINE__, true));
    int boxLeft = INT32_MAX, boxTop = INT32_MAX, boxRight = -1, boxBottom = -1;
    for (int32_t k = 0; k < count; ++k) {
        const int x0 = k * fw;
        // Right starts at -1 and stays there if no visible pixel is found, which is the test for
        // an empty frame below.
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x0 + fw; ++x)
                if (pixels[size_t(y) * size_t(width) + size_t(x)] >> 24 != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // A frame with nothing visible keeps one (transparent) pixel, so it draws nothing,
        // and leaves the sprite's box to the other frames.
        const bool empty = right < 0;
        if (empty) left = right = x0, top = bottom = 0;
        // Both edges are inside the frame's box, hence the +1. In a frame starting at 33 with
        // visible pixels from x 40 to 49 and y 5 to 9, the entry is 10 by 5 at (40, 5), with
        // offset (7, 5) into a frame 33 wide.
        const auto w = int16_t(right - left + 1), h = int16_t(bottom - top + 1);
        frames[k] = GR_Texture_NewPageEntry({int16_t(left), int16_t(top), w, h, int16_t(left - x0), int16_t(top), w,
                                             h, int16_t(fw), int16_t(height), -1});
        if (empty) continue;
        // The common box is measured from each frame's own left edge, not the strip's, so pixels
        // at 40 to 49 in a frame starting at 33 count as 7 to 16.
        boxLeft = std::min(boxLeft, left - x0);
        boxRight = std::max(boxRight, right - x0);
        boxTop = std::min(boxTop, top);
        boxBottom = std::max(boxBottom, bottom);
    }
    if (boxRight < 0) boxLeft = boxTop = boxRight = boxBottom = 0;   // nothing visible in any frame
    r->frameCount = count;
    r->left = float(boxLeft);
    r->right = float(boxRight);
    r->top = float(boxTop);
    r->bottom = float(boxBottom);
    r->entries = frames;
}

void SpriteAddAsyncDecompressAsyncFunc(unsigned char* pixels, int width, int height, void* requestId)
{
    TextureLoadManager* m = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(m);
    SSpriteLoadRequest* r = m != nullptr ? m->GetSpriteLoadRequest(ValueId(requestId)) : nullptr;
    if (r == nullptr) {
        MemoryManager::Free(pixels);
        return;
    }
    if (pixels == nullptr) {
        // Decoding failed, so the sprite's event will carry status -5. The encoded bytes stay with
        // the request and are freed with it.
        r->state = 14;
        return;
    }
    r->width = width;
    r->height = height;
    CutSpriteFrames(r, reinterpret_cast<const uint32_t*>(pixels), width, height);
    // The frames are already cut, so the pixels are needed further only for a prefetch. Kept, they
    // belong to the request until the sprite takes them over.
    if (r->prefetch) r->pixels = pixels;
    else MemoryManager::Free(pixels);
    r->state = 6;
}

// The console line when the decoder cannot start.
const char* DecompressFailure(int32_t decoder)
{
    switch (decoder) {
    case kDecodePNG: return "sprite_add_ext() - couldn't decompress PNG\n";
    case kDecodeGIF: return "sprite_add_ext() - couldn't decompress GIF\n";
    case kDecodeJPEG: return "sprite_add_ext() - couldn't decompress JPEG\n";
    default: return "sprite_add_ext() - couldn't decompress QIOF\n";
    }
}

}  // namespace

// The answer to a request in state 1, which owns the data from here on. The HTTP status is stored
// first, so that the event reports it on failure too.
void SpriteLoadRequestDataFunc(int32_t requestId, uint8_t* data, int32_t length, int32_t httpStatus)
{
    TextureLoadManager* m = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(m);
    SSpriteLoadRequest* r = m != nullptr ? m->GetSpriteLoadRequest(requestId) : nullptr;
    if (r == nullptr) {
        MemoryManager::Free(data);
        return;
    }
    r->httpStatus = httpStatus;
    const bool spriteGone = g_SpriteLoadHooks.exists == nullptr || !g_SpriteLoadHooks.exists(r->spriteIndex);
    // Only status 200 is accepted, so a caller with data from elsewhere has to pass 200 as well.
    // Any of these faults leads to state 13 and an event with status -4.
    if (data == nullptr || length <= 0 || httpStatus != 200 || spriteGone) {
        MemoryManager::Free(data);
        r->state = 13;
        return;
    }
    r->data = data;
    r->dataLength = length;
    SpriteAddAsyncKickOffDecompression(r);
}

// Called with the manager's lock held. The request stays in state 1 while the worker decodes,
// which keeps it and its bytes alive until the callback sets state 6 or 14.
void SpriteAddAsyncKickOffDecompression(SSpriteLoadRequest* r)
{
    const uint8_t* data = r->data.load();
    const int32_t length = r->dataLength.load();
    const int32_t decoder = DecoderFor(data, length);
    // Unlike a texture page, a sprite needs its pixels here to cut the frames, so data that no
    // worker decodes is a failure.
    if (decoder < 0 || decoder == kDecodeASTC) {
        r->state = 14;
        return;
    }
    if (!StartJobDecode(decoder, data, length, SpriteAddAsyncDecompressAsyncFunc, IdValue(r->id))) {
        dbg_csol->Output("%s", DecompressFailure(decoder));
        r->state = 14;
    }
}
