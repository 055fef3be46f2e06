// Skeleton sprites loaded in the background: the texts are read into the sprite load
// request, parsed by a job on the main thread once both have arrived (the JSON reader
// and the attachment loaders keep state of their own, and the page hooks read the
// loading state, so no worker may run them), the atlas pages recorded in the request
// for the texture load manager to read and decode (states 2 to 5), and the page
// textures made when the sprite takes the skeleton over (state 6).
//
// The file and decode callbacks run wherever the file layer and the job workers call
// them: they take the manager's lock, find their request by id, and touch nothing else.
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "data/load_save.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "skeleton_atlas.h"
#include "skeleton_bone.h"
#include "skeleton_data.h"
#include "skeleton_instance.h"
#include "skeleton_json_loader.h"
#include "skeleton_skin.h"
#include "skeleton_sprite_loading.h"

namespace {

SSpriteLoadRequest* FindRequest(int32_t id)
{
    return g_pTexLoadMan != nullptr ? g_pTexLoadMan->GetSpriteLoadRequest(id) : nullptr;
}

void ReleaseSkeleton(CSkeletonSprite* skeleton) { delete skeleton; }

void InstallHooks()
{
    g_SkeletonLoadHooks = {SkeletonLoadTextureFileFunc, SkeletonLoadTextureCheckCompleteFunc,
                           SkeletonTextureDecompressAsyncFunc, SkeletonTextureDecompressionCompleteFunc,
                           ReleaseSkeleton};
}

int32_t RequestOfJob(int64_t argument) { return int32_t(argument); }

// Reads one text: the save area's copy at once, the game's through the file layer's
// background read, and a file in neither place arrives empty.
void ReadText(const std::string& name, void (*arrived)(uint8_t*, int, void*), int32_t id)
{
    void* value = reinterpret_cast<void*>(intptr_t(id));
    if (LoadSave::SaveFileExists(name.c_str())) {
        int size = 0;
        uint8_t* data = LoadSave::ReadSaveFile(name.c_str(), &size);
        arrived(data, size, value);
    } else if (!LoadSave::BundleFileExists(name.c_str()) || !LoadSave::ReadBundleFileAsync(name.c_str(), arrived, value)) {
        arrived(nullptr, 0, value);
    }
}

void AtlasArrived(uint8_t* data, int size, void* value)
{
    SkeletonLoadAtlasFileFunc(data, size, int32_t(reinterpret_cast<intptr_t>(value)));
}

void JsonArrived(uint8_t* data, int size, void* value)
{
    SkeletonLoadJSONFileFunc(data, size, int32_t(reinterpret_cast<intptr_t>(value)));
}

// A text file of the request arrived (no data: it failed); the request owns it now.
void StoreText(uint8_t* data, int length, int32_t id, std::atomic<uint8_t*> SSpriteLoadRequest::*text,
               std::atomic<int32_t> SSpriteLoadRequest::*textLength)
{
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    SSpriteLoadRequest* r = FindRequest(id);
    if (r == nullptr) {
        MemoryManager::Free(data);
        return;
    }
    if (data != nullptr && length > 0) {
        MemoryManager::Free((r->*text).exchange(data));
        r->*textLength = length;
    } else {
        MemoryManager::Free(data);
    }
    --r->pending;
}

// Queues a check of the request on the job manager; a request whose check cannot be
// queued has failed (state 13).
void QueueCheck(void (*check)(int64_t), SSpriteLoadRequest* r, int64_t argument, bool mainThread)
{
    if (g_pJobMan == nullptr || g_pJobMan->AddNewJob(check, nullptr, argument, -1, nullptr, 0, mainThread) < 0)
        r->state = 13;
}

}  // namespace

// ---------------------------------------------------------------- the texts

bool CSkeletonSprite::LoadFromFileAsync(const char* name, const char* folder, int requestId)
{
    InstallHooks();
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    SSpriteLoadRequest* r = FindRequest(requestId);
    if (r == nullptr) return false;
    r->atlasFolder = folder;
    r->pending = 2;
    const std::string base = std::string(folder) + name;
    ReadText(base + ".atlas", AtlasArrived, requestId);
    ReadText(base + ".json", JsonArrived, requestId);
    QueueCheck(SkeletonLoadCheckCompleteFunc, r, requestId, true);
    return true;
}

void SkeletonLoadAtlasFileFunc(uint8_t* data, int length, int32_t id)
{
    StoreText(data, length, id, &SSpriteLoadRequest::atlasText, &SSpriteLoadRequest::atlasLength);
}

void SkeletonLoadJSONFileFunc(uint8_t* data, int length, int32_t id)
{
    StoreText(data, length, id, &SSpriteLoadRequest::jsonText, &SSpriteLoadRequest::jsonLength);
}

// Runs on the main thread's job worker: it parses, and the page hooks it calls record
// the pages in the request rather than reading them.
void SkeletonLoadCheckCompleteFunc(int64_t argument)
{
    const int32_t id = RequestOfJob(argument);
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    SSpriteLoadRequest* r = FindRequest(id);
    if (r == nullptr) return;
    if (r->pending.load() > 0) {
        QueueCheck(SkeletonLoadCheckCompleteFunc, r, argument, true);
        return;
    }
    uint8_t* atlas = r->atlasText.exchange(nullptr);
    uint8_t* json = r->jsonText.exchange(nullptr);
    if (atlas == nullptr || json == nullptr) {
        r->state = 13;
    } else if (r->skeleton == nullptr) {
        r->state = 12;
    } else {
        CSkeletonSprite* s = r->skeleton;
        spBone_setYDown(1);
        s->m_pAtlas = spAtlas_create(reinterpret_cast<const char*>(atlas), r->atlasLength.load(),
                                     r->atlasFolder.c_str(), r);
        if (s->m_pAtlas != nullptr) {
            s->m_pJson = spSkeletonJson_create(s->m_pAtlas);
            s->m_pSkeletonData = spSkeletonJson_readSkeletonData(s->m_pJson, reinterpret_cast<const char*>(json));
        }
        if (s->m_pSkeletonData != nullptr) {
            r->state = 2;
        } else {
            dbg_csol->Output("Error: %s\n", s->Error());
            r->state = 13;
        }
    }
    MemoryManager::Free(atlas);
    MemoryManager::Free(json);
}

// ---------------------------------------------------------------- the pages

void SkeletonLoadTextureFileFunc(uint8_t* data, int length, void* token)
{
    int32_t id = -1, page = -1;
    SkeletonPageOfToken(token, &id, &page);
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    SSpriteLoadRequest* r = FindRequest(id);
    if (r == nullptr || r->pageLoads == nullptr || page < 0 || page >= r->pageCount.load()) {
        MemoryManager::Free(data);
        return;
    }
    if (data != nullptr && length > 0) {
        MemoryManager::Free(r->pageLoads[page].data.exchange(data));
        r->pageLoads[page].length = length;
    } else {
        MemoryManager::Free(data);
    }
    --r->pending;
}

void SkeletonLoadTextureCheckCompleteFunc(int64_t argument)
{
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    SSpriteLoadRequest* r = FindRequest(RequestOfJob(argument));
    if (r == nullptr) return;
    if (r->pending.load() > 0) {
        QueueCheck(SkeletonLoadTextureCheckCompleteFunc, r, argument, false);
        return;
    }
    r->state = r->prefetch ? 4 : 6;
}

void SkeletonTextureDecompressAsyncFunc(unsigned char* pixels, int width, int height, void* token)
{
    int32_t id = -1, page = -1;
    SkeletonPageOfToken(token, &id, &page);
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    SSpriteLoadRequest* r = FindRequest(id);
    if (r == nullptr || r->pageLoads == nullptr || page < 0 || page >= r->pageCount.load() || pixels == nullptr) {
        MemoryManager::Free(pixels);
        return;
    }
    MemoryManager::Free(r->pageLoads[page].pixels.exchange(pixels));
    r->pageLoads[page].width = width;
    r->pageLoads[page].height = height;
}

void SkeletonTextureDecompressionCompleteFunc(int64_t argument)
{
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    if (SSpriteLoadRequest* r = FindRequest(RequestOfJob(argument))) r->state = 6;
}

// Main thread, state 6: each recorded page gets its texture from its file's bytes (a
// page whose file is missing or not an image keeps none and draws nothing).
bool CSkeletonSprite::FixupTexturesFromAsyncRequest(int requestId)
{
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    SSpriteLoadRequest* r = FindRequest(requestId);
    if (r == nullptr || r->skeleton != this || m_pAtlas == nullptr || m_pAtlas->rendererObject != r) return false;
    const int32_t count = r->pageCount.load();
    for (int32_t i = 0; i < count && size_t(i) < r->pages.size(); ++i) {
        auto* page = static_cast<spAtlasPage*>(r->pages[size_t(i)]);
        uint8_t* data = nullptr;
        int32_t length = 0;
        uint8_t* pixels = nullptr;
        if (r->pageLoads != nullptr) {
            data = r->pageLoads[i].data.exchange(nullptr);
            length = r->pageLoads[i].length.load();
            pixels = r->pageLoads[i].pixels.exchange(nullptr);
        }
        const int32_t texture = OstrelTextureFromFile(data, length, page);
        if (texture >= 0 && r->prefetch && pixels != nullptr) {
            if (RTexture* e = GR_Texture_Get_NoLoad(texture); e != nullptr && e->pTexture != nullptr)
                Graphics::PrefetchTextureWithData(e->pTexture, reinterpret_cast<const char*>(pixels),
                                                  r->pageLoads[i].width.load(), r->pageLoads[i].height.load());
        }
        MemoryManager::Free(pixels);
    }
    m_pAtlas->rendererObject = nullptr;
    RecordPageTextures();
    return true;
}
