// The texture load manager: loads texture pages, whole texture groups and sprites
// added by scripts as small state machines that advance one step a frame. Files are
// read through the file layer, images decoded on job-manager workers (whose callbacks
// take the manager's recursive lock, find their request by id and store their result),
// and GPU textures made on the main thread. Sprite requests end with the image-loading
// event 60.
//
// Relies on the texture table, the texture groups, the image readers, the job manager,
// the file layer and the asynchronous event records. A skeleton sprite request reads
// and decodes its atlas pages in states 2 to 5 through the skeleton loader's callbacks
// (SkeletonLoadHooks), which the skeleton code sets: this layer knows nothing of skeletons.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/threads.h"

struct RTexture;
struct QFTPageEntry;
class CSprite;
class CSkeletonSprite;

// One atlas page of a skeleton request: its image file, and its pixels when decoded
// off the main thread.
struct SSkeletonPageLoad {
    std::atomic<uint8_t*> data{nullptr};          // the file's bytes, owned until taken
    std::atomic<int32_t> length{0};
    std::atomic<uint8_t*> pixels{nullptr};        // decoded, owned until taken
    std::atomic<int32_t> width{0}, height{0};
};

// Finished states of the three machines.
enum : int32_t { kTextureRequestFinished = 10, kSpriteRequestFinished = 11, kGroupRequestFinished = 4 };

struct STextureLoadRequest {
    int32_t id = -1;
    int32_t textureId = -1;
    bool upload = false;                          // also make it resident in video memory
    char* fileName = nullptr;                     // owned; null until chosen
    std::atomic<uint8_t*> data{nullptr};          // owned (memory manager) until handed over
    std::atomic<int32_t> dataLength{0};
    std::atomic<uint8_t*> pixels{nullptr};        // decoded, owned
    std::atomic<int32_t> width{0}, height{0};
    std::atomic<int32_t> decoder{-1};             // 1 PNG, 2 QOI, 3 GIF, 4 JPEG, 5 ASTC (kept undecoded)
    std::atomic<int32_t> state{0};
    bool aborted = false;
    RTexture* entry = nullptr;                    // set in state 0
    STextureLoadRequest* next = nullptr;
    STextureLoadRequest* prev = nullptr;
    ~STextureLoadRequest();
};

struct STextureGroupLoadRequest {
    int32_t id = -1;
    int32_t group = -1;
    bool upload = false;
    std::atomic<int32_t> state{0};
    bool aborted = false;
    STextureGroupLoadRequest* next = nullptr;
    STextureGroupLoadRequest* prev = nullptr;
};

// One sprite image (a strip of imageCount equal frames) from a file or a URL.
struct SSpriteLoadRequest {
    int32_t id = -1;
    int32_t spriteIndex = -1;
    int32_t imageCount = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    bool prefetch = false;                        // keep the decoded pixels for the upload
    char* fileName = nullptr;                     // file name or URL, owned
    std::atomic<uint8_t*> data{nullptr};          // owned until handed over
    std::atomic<int32_t> dataLength{0};
    std::atomic<uint8_t*> pixels{nullptr};        // decoded; kept only with prefetch
    std::atomic<int32_t> width{0}, height{0};
    // Per frame, cut from the decoded strip and cropped to its visible pixels; frameCount
    // entries (memory manager array of owned entries). The builder takes them.
    std::atomic<QFTPageEntry**> entries{nullptr};
    int32_t frameCount = 0;
    // The frames' common visible bounds, frame pixels, right and bottom inclusive.
    std::atomic<float> left{0.0f}, right{0.0f}, top{0.0f}, bottom{0.0f};
    int32_t httpStatus = 200;
    // Skeleton sprites (".json" files): the skeleton being built, its texts and pages.
    CSkeletonSprite* skeleton = nullptr;          // owned until the sprite takes it
    std::string atlasFolder;                      // where the atlas and its pages lie
    std::atomic<uint8_t*> atlasText{nullptr}, jsonText{nullptr};  // owned until parsed
    std::atomic<int32_t> atlasLength{0}, jsonLength{0};
    std::vector<std::string> pagePaths;           // per atlas page, in the atlas's order (main thread)
    std::vector<void*> pages;                     // the atlas pages the paths belong to
    std::atomic<int32_t> pageCount{0};
    std::unique_ptr<SSkeletonPageLoad[]> pageLoads;  // pageCount entries, made in state 2
    std::atomic<int32_t> pending{0};              // file reads not yet arrived
    std::atomic<int32_t> state{0};
    bool aborted = false;
    bool cancelled = false;
    bool handedOver = false;                      // the sprite owns the data now
    SSpriteLoadRequest* next = nullptr;
    SSpriteLoadRequest* prev = nullptr;
    ~SSpriteLoadRequest();
};

// A doubly linked request list that deletes what it unlinks at clearing.
template <class T>
struct TLoadRequestList {
    T* head = nullptr;
    T* tail = nullptr;
    int32_t count = 0;
    int32_t deleteMode = 1;                       // 1: delete the object

    void Append(T* r)
    {
        r->next = nullptr;
        r->prev = tail;
        if (tail != nullptr) tail->next = r;
        else head = r;
        tail = r;
        ++count;
    }
    void Unlink(T* r)
    {
        if (r->prev != nullptr) r->prev->next = r->next;
        else head = r->next;
        if (r->next != nullptr) r->next->prev = r->prev;
        else tail = r->prev;
        r->next = r->prev = nullptr;
        --count;
    }
    void Clear()
    {
        while (head != nullptr) {
            T* r = head;
            Unlink(r);
            delete r;
        }
    }
};

class TextureLoadManager {
public:
    TextureLoadManager();
    ~TextureLoadManager();
    TextureLoadManager(const TextureLoadManager&) = delete;
    TextureLoadManager& operator=(const TextureLoadManager&) = delete;

    void Init();
    void Shutdown();
    void Process();                               // advances every queued request one step

    void ProcessTextureLoadRequests();
    void ProcessSpriteLoadRequests();
    void ProcessTextureGroupLoadRequests();
    // One step, or (unqueued) the whole run to state 10, after which the caller owns it.
    void ProcessTextureLoadRequest(STextureLoadRequest* request, bool queued);
    // True while waiting and in states 2 and 3; false for 5 and 6. Unqueued runs always end.
    bool ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* request, bool queued);
    void ProcessSpriteLoadRequest(SSpriteLoadRequest* request, bool queued);

    // A new request (for the texture or the group), processed: queued it then belongs
    // to the manager, else it runs to its end and is deleted. The group's answer is
    // ProcessTextureGroupLoadRequest's.
    void StartTextureLoad(int32_t textureId, bool upload, bool queued);
    bool StartGroupLoad(int32_t group, bool upload, bool queued);

    void AbortTextureLoadRequest(STextureLoadRequest* request, bool withGroup);
    void AbortTextureLoadRequests(int32_t textureId, bool withGroup);
    void AbortTextureGroupLoadRequest(STextureGroupLoadRequest* request, bool withTextures);
    void AbortTextureGroupLoadRequests(int32_t group, bool withTextures);
    void AbortAllRequests();
    void AbortSpriteLoadRequest(SSpriteLoadRequest* request);
    void AbortSpriteLoadRequests(int32_t spriteIndex);
    void CancelSpriteLoadRequest(SSpriteLoadRequest* request);
    void CancelSpriteLoadRequests(int32_t spriteIndex);

    STextureLoadRequest* GetTextureLoadRequest(int32_t id);
    STextureGroupLoadRequest* GetTextureGroupLoadRequest(int32_t id);
    SSpriteLoadRequest* GetSpriteLoadRequest(int32_t id);
    int32_t GetTextureLoadRequestInProgress(int32_t textureId, bool uploadOnly);
    int32_t GetTextureGroupLoadRequestInProgress(int32_t group, bool uploadOnly);
    int32_t GetSpriteLoadRequestInProgress(int32_t spriteIndex);

    // Texture groups: by index or by name (ignoring case); false with a console line
    // for an unknown group.
    bool LoadGroup(int32_t group, bool upload, bool queued);
    bool LoadGroup(const char* name, bool upload, bool queued);
    bool UnloadGroup(int32_t group);
    bool UnloadGroup(const char* name);

    // A new sprite request, processed queued at once (0 -> 1, appended): the maker then
    // reads its data. Null when the manager has no lock yet.
    SSpriteLoadRequest* AddSpriteLoadRequest(int32_t spriteIndex, const char* fileName, int32_t imageCount,
                                             int32_t xOrigin, int32_t yOrigin, bool prefetch);

    void Lock() { if (m_pLock != nullptr) m_pLock->Lock(); }
    void Unlock() { if (m_pLock != nullptr) m_pLock->Unlock(); }

    // Holds the manager's lock for its scope (nothing for a null manager).
    class LockHelper {
    public:
        explicit LockHelper(TextureLoadManager* manager) : m_manager(manager) { if (m_manager) m_manager->Lock(); }
        ~LockHelper() { if (m_manager) m_manager->Unlock(); }
        LockHelper(const LockHelper&) = delete;
        LockHelper& operator=(const LockHelper&) = delete;
    private:
        TextureLoadManager* m_manager;
    };

    TLoadRequestList<STextureLoadRequest> m_textureRequests;
    TLoadRequestList<SSpriteLoadRequest> m_spriteRequests;
    TLoadRequestList<STextureGroupLoadRequest> m_groupRequests;
    bool m_autoLoad = true;                       // textures load when first used
    bool m_groupDebug = false;
    bool m_async = true;                          // queue requests; else run them to their end at once
    int32_t m_placeholderSprite = -1;
    Mutex* m_pLock = nullptr;                     // "TextureLoadMutex", recursive
    bool m_initialised = false;

private:
    void StepTextureRequest(STextureLoadRequest* r, bool queued);
    void StepGroupRequest(STextureGroupLoadRequest* r, bool queued);
    void ChooseSource(STextureLoadRequest* r, bool queued);
    void ChooseDecoder(STextureLoadRequest* r);
    void FillEntry(STextureLoadRequest* r, bool fromPixels);
    void PostSpriteEvent(SSpriteLoadRequest* r, int32_t status);
    void StartSkeletonPageReads(SSpriteLoadRequest* r);
    void StartSkeletonPageDecodes(SSpriteLoadRequest* r);
};

extern TextureLoadManager* g_pTexLoadMan;         // made by the first start-up pass

int32_t GetNextTextureLoadRequestID();
int32_t GetNextTextureGroupLoadRequestID();
int32_t GetNextSpriteLoadRequestID();

// Callbacks of texture requests: the file read (main thread) and the decode (a worker).
void TextureLoadRequestAsyncFunc(uint8_t* data, int length, void* requestId);
void TextureDecompressAsyncFunc(unsigned char* pixels, int width, int height, void* requestId);

// What sprite requests need of the sprites (drawing sets them): whether the sprite
// still exists, and building it from a finished request, which then owns the data.
// The texture table's placeholder is the texture of the placeholder sprite's first frame.
struct SpriteLoadHooks {
    bool (*exists)(int32_t spriteIndex) = nullptr;
    bool (*setup)(SSpriteLoadRequest* request) = nullptr;
    int32_t (*firstTexture)(int32_t spriteIndex) = nullptr;   // -1: no such sprite or frame
};
extern SpriteLoadHooks g_SpriteLoadHooks;        // unset: every sprite counts as gone

// Sprite adding's side of a sprite request: the read callback (data, length, status)
// hands the data over and starts decoding by its first bytes (under the manager's lock);
// the decode callback, SpriteAddAsyncDecompressAsyncFunc, cuts the frames. The sprite
// set-up is the sprite's own (CSprite::SetupFromRequest).
void SpriteLoadRequestDataFunc(int32_t requestId, uint8_t* data, int32_t length, int32_t httpStatus);
void SpriteAddAsyncKickOffDecompression(SSpriteLoadRequest* request);

// What skeleton sprite requests need of the skeleton loader, which sets them before it
// makes its first request: the page file read and decode callbacks (their value is a
// SkeletonPageToken), the jobs that wait for them (argument: the request id), and
// releasing a skeleton the sprite never took.
struct SkeletonLoadHooks {
    void (*pageRead)(uint8_t* data, int length, void* token) = nullptr;
    void (*pagesRead)(int64_t requestId) = nullptr;
    void (*pageDecoded)(unsigned char* pixels, int width, int height, void* token) = nullptr;
    void (*pagesDecoded)(int64_t requestId) = nullptr;
    void (*release)(CSkeletonSprite* skeleton) = nullptr;
};
extern SkeletonLoadHooks g_SkeletonLoadHooks;

// A page of a request as one callback value, and back.
void* SkeletonPageToken(int32_t requestId, int32_t page);
void SkeletonPageOfToken(void* token, int32_t* requestId, int32_t* page);
