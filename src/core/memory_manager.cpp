// The memory manager: size-class buckets, the page registry, tracked blocks with
// their headers and statistics, and the replaced global allocation functions.
// Relies on the object list (for the running object's name), the main loop's frame
// counter, the debugger's heap query and the error reporter.
#include "core/loop_hooks.h"
#include "core/memory_errors.h"
#include "core/memory_manager.h"
#include "core/prefetch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/console.h"
#include "core/debug_memory.h"
#include "core/main_thread.h"
#include "core/runtime_error.h"
#include "core/threads.h"
#include "core/tw_assert.h"

// ---------------------------------------------------------------- state

uint64_t MemoryManager::m_Total = 0;
uint64_t MemoryManager::m_Peak = 0;
int64_t MemoryManager::m_InUse = 0;
int32_t MemoryManager::m_StandardCount = 0;
int32_t MemoryManager::m_StandardSize = 0;
#ifdef TW_SYSTEM_ALLOC
bool MemoryManager::ms_SystemAlloc = true;
#else
bool MemoryManager::ms_SystemAlloc = false;
#endif
bool MemoryManager::bucketsShouldInit = false;

uint32_t g_FrameCounter = 0;

namespace {

constexpr size_t kHeaderSize = 64;
constexpr uint32_t kGuard1 = 0xDEADC0DE;          // at header offset 28 (address - 36)
constexpr uint32_t kGuard2 = 0xBAADB00B;          // at header offset 32 (address - 32)
constexpr uint32_t kAlignedMarker = 0x1234ABCD;   // at address - 8 of a moved aligned block

// The 64 bytes before a tracked block. Every byte is written: a stale marker left in
// a reused heap block must never be read as this block's.
struct TrackedHeader {
    uint64_t zero0;
    const char* file;                             // caller's source file
    const char* objectName;                       // object type running at allocation, or null
    uint32_t size;                                // bytes requested, low 32 bits
    uint32_t guard1;
    uint32_t guard2;
    int32_t line;                                 // caller's line
    uint32_t frame;                               // low 32 bits of the game frame
    uint32_t sizeHigh;                            // bytes requested, high 32 bits
    uint64_t zero48;
    uint64_t zero56;
};
static_assert(sizeof(TrackedHeader) == kHeaderSize);

SLock g_MemoryMutex;                              // tracked path and statistics

// Registered pages as sorted (first byte, last byte) pairs, flattened; from the
// system heap so that growing it never re-enters the manager. Writers hold
// g_pagesLock; readers take no lock but retry when the sequence number moved
// (odd while a writer is inside). An outgrown array is kept, never freed, since a
// reader may still be searching it.
SLock g_pagesLock;
std::atomic<uint32_t> g_pagesSequence{0};
std::atomic<uintptr_t*> g_pages{nullptr};
std::atomic<int> g_pagesCount{0};                 // pairs stored
int g_pagesCapacity = 0;                          // pairs of room
uintptr_t* g_pagesOutgrown[64];                   // earlier arrays, kept for readers still inside them
int g_pagesOutgrownCount = 0;

int32_t g_checkCount = 0;                         // free blocks counted by Check

uint8_t* AsBytes(const void* p) { return static_cast<uint8_t*>(const_cast<void*>(p)); }

uintptr_t LoadWord(const uintptr_t* at) { return __atomic_load_n(at, __ATOMIC_RELAXED); }
void StoreWord(uintptr_t* at, uintptr_t value) { __atomic_store_n(at, value, __ATOMIC_RELAXED); }

}  // namespace

CBucket<8, 131072, true> _8byte;
CBucket<16, 262144, true> _16byte;
CBucket<32, 262144, true> _32byte;
CBucket<64, 524288, true> _64byte;
CBucket<128, 524288, true> _128byte;
CBucket<256, 1048576, true> _256byte;
CBucket<512, 2097152, true> _512byte;
CBucket<16384, 262144, true> _16Kbyte;

CBucket<32768, 1048576, false> stackPages;
CBucket<16, 1048576, false> _rvalue;

namespace {
constexpr int kSizeClasses = 8;
CBucketBase* const g_sizeBuckets[kSizeClasses] = {&_8byte, &_16byte, &_32byte, &_64byte,
                                                  &_128byte, &_256byte, &_512byte, &_16Kbyte};
constexpr int32_t kBatch[kSizeClasses] = {256, 256, 256, 256, 256, 256, 256, 2};  // blocks traded at once
constexpr int32_t kMaxCached = 512;               // room per class in a thread's cache
// Blocks a thread keeps per class before it hands its oldest batch back: bursts of a
// few hundred blocks of any small size then stay off the buckets' locks.
constexpr int32_t kCacheLimit[kSizeClasses] = {512, 512, 512, 512, 512, 512, 512, 2 * 2};
// Whole batches a bucket keeps aside, unlinked. The collector thread hands a step's
// garbage back a batch at a time, often several steps of it at once: what does not fit
// is linked block by block, and taken again by walking the links, a cache miss each.
// 10,000 short-lived structs a step overflowed 64 batches, and that walk took 8 % of
// the step's thread. The room grows as batches come, to this bound.
constexpr int32_t kParkedBatches = 512;
}  // namespace

static void ReportOutOfMemory(size_t size);
[[noreturn]] static void LibraryOutOfMemory(size_t size);

// ---------------------------------------------------------------- page registry

static void RegistryCreate()
{
    SLockGuard guard(g_pagesLock);
    if (g_pages.load() != nullptr)
        return;
    auto* pages = static_cast<uintptr_t*>(malloc(16 * 2 * sizeof(uintptr_t)));
    if (pages != nullptr) {
        g_pagesCapacity = 16;
        g_pages.store(pages, std::memory_order_release);
    }
}

static bool RegistryAdd(const void* page, size_t bytes)
{
    SLockGuard guard(g_pagesLock);
    uintptr_t* pages = g_pages.load(std::memory_order_relaxed);
    int count = g_pagesCount.load(std::memory_order_relaxed);
    if (count + 1 >= g_pagesCapacity) {
        int capacity = std::max(16, g_pagesCapacity * 3 / 2);
        auto* grown = static_cast<uintptr_t*>(malloc(size_t(capacity) * 2 * sizeof(uintptr_t)));
        if (grown == nullptr)
            return false;
        if (pages != nullptr) {
            memcpy(grown, pages, size_t(count) * 2 * sizeof(uintptr_t));
            g_pagesOutgrown[g_pagesOutgrownCount++] = pages;  // 64 growths by half outrun any address space
        }
        pages = grown;
        g_pagesCapacity = capacity;
        g_pages.store(grown, std::memory_order_release);
    }

    uintptr_t first = reinterpret_cast<uintptr_t>(page);
    int at = 0;
    while (at < count * 2 && pages[at] < first)
        at += 2;
    g_pagesSequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = count * 2 - 1; i >= at; --i)
        StoreWord(&pages[i + 2], pages[i]);
    StoreWord(&pages[at], first);
    StoreWord(&pages[at + 1], first + bytes - 1);
    g_pagesCount.store(count + 1, std::memory_order_release);
    g_pagesSequence.fetch_add(1, std::memory_order_release);
    return true;
}

// The bucket whose registered page holds p, or null: a binary search for the first
// bound not below p; landing on a last-byte bound means p lies inside that page.
// Each thread remembers the last page it found: pages never leave the registry.
struct PageHit {
    uintptr_t first;
    uintptr_t last;
    CBucketBase* owner;
};
static thread_local PageHit t_lastPage{0, 0, nullptr};  // covers only the null address

static inline bool InLastPage(uintptr_t address)
{
    return address - t_lastPage.first <= t_lastPage.last - t_lastPage.first;
}

static CBucketBase* RegistryOwner(const void* p)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (InLastPage(address))
        return t_lastPage.owner;
    for (;;) {
        uint32_t sequence = g_pagesSequence.load(std::memory_order_acquire);
        if (sequence & 1) {
            SpinPause();
            continue;
        }
        // The count first: an array published before a count always has room for it.
        int n = g_pagesCount.load(std::memory_order_acquire) * 2;
        const uintptr_t* pages = g_pages.load(std::memory_order_acquire);
        int low = 0, high = n;
        while (low < high) {
            int mid = (low + high) / 2;
            if (LoadWord(&pages[mid]) < address)
                low = mid + 1;
            else
                high = mid;
        }
        bool inside = low < n && (low & 1) != 0;
        uintptr_t first = inside ? LoadWord(&pages[low - 1]) : 0;
        uintptr_t last = inside ? LoadWord(&pages[low]) : 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g_pagesSequence.load(std::memory_order_relaxed) != sequence)
            continue;
        if (!inside)
            return nullptr;
        t_lastPage = {first, last, *reinterpret_cast<CBucketBase**>(first + 8)};
        return t_lastPage.owner;
    }
}

// ---------------------------------------------------------------- CBucket

static void* TrackedAllocPage(size_t size, const char* file, int line, bool* carved);
static void FreePage(void* page, bool carved);

// A bucket page's bytes: its blocks, room to align the first, and the link and owner.
template <size_t BLOCK, size_t PAGE>
constexpr size_t kPageAllocation = PAGE + BLOCK + 16;

std::atomic<int32_t> g_BucketPageFailures{0};

// No report when the page cannot be had: the request it was for may still be served
// (a tracked block of its own size, far smaller than a page), and only when that fails
// too is it reported, with the request's size.
template <size_t BLOCK, size_t PAGE, bool REGISTERED>
void* CBucket<BLOCK, PAGE, REGISTERED>::AddPage()
{
    constexpr size_t pageBytes = kPageAllocation<BLOCK, PAGE>;
    if (g_BucketPageFailures.load(std::memory_order_relaxed) > 0 && g_BucketPageFailures.fetch_sub(1) > 0)
        return nullptr;
    uint8_t* page;
    [[maybe_unused]] bool carved = false;
    if constexpr (REGISTERED)
        page = static_cast<uint8_t*>(TrackedAllocPage(pageBytes, __FILE__, __LINE__, &carved));
    else
        page = static_cast<uint8_t*>(::operator new(pageBytes, std::nothrow));
    if (page == nullptr)
        return nullptr;
    // A block never written by its user reads 0x78 wherever it lies.
    memset(page + 16, 0x78, pageBytes - 16);
    *reinterpret_cast<void**>(page) = m_pPages;
    *reinterpret_cast<CBucketBase**>(page + 8) = this;

    if constexpr (REGISTERED) {
        // Blocks of an unregistered page could never be freed: give the page back.
        if (!RegistryAdd(page, pageBytes)) {
            FreePage(page, carved);
            return nullptr;
        }
    }
    // The first block links to the list's former head, each later one to the block
    // before it: the page's last block is the new head.
    uint8_t* block = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(page) + BLOCK + 16) / BLOCK * BLOCK);
    void* previous = m_pFreeList;
    for (int32_t b = 0; b < kBlocksPerPage; ++b, block += BLOCK) {
        *reinterpret_cast<void**>(block) = previous;
        previous = block;
    }
    m_pFreeList = previous;
    m_pPages = page;
    ++m_pageCount;
    m_free += kBlocksPerPage;
    return m_pFreeList;
}

template <size_t BLOCK, size_t PAGE, bool REGISTERED>
void* CBucket<BLOCK, PAGE, REGISTERED>::TakeFree()
{
    void* block = m_pFreeList;
    if (block != nullptr)
        m_pFreeList = *static_cast<void**>(block);
    return block;
}

template <size_t BLOCK, size_t PAGE, bool REGISTERED>
void* CBucket<BLOCK, PAGE, REGISTERED>::Alloc(bool clear)
{
    m_lock.Lock();
    if (m_pFreeList == nullptr && AddPage() == nullptr) {
        m_lock.Unlock();
        return nullptr;                           // the caller falls back to the heap, and reports
    }
    void* block = TakeFree();
    ++m_inUse;
    --m_free;
    m_lock.Unlock();
    if (clear)
        memset(block, 0, BLOCK);
    return block;
}

template <size_t BLOCK, size_t PAGE, bool REGISTERED>
bool CBucket<BLOCK, PAGE, REGISTERED>::Free(const void* p)
{
    if (p == nullptr)
        return false;
    SLockGuard guard(m_lock);
    *static_cast<void**>(const_cast<void*>(p)) = m_pFreeList;
    m_pFreeList = const_cast<void*>(p);
    --m_inUse;
    ++m_free;
    return true;
}

template <size_t BLOCK, size_t PAGE, bool REGISTERED>
int32_t CBucket<BLOCK, PAGE, REGISTERED>::TakeBatch(void** out, int32_t want)
{
    SLockGuard guard(m_lock);
    if (m_batchCount > 0 && want == kBatch[m_sizeClass]) {
        --m_batchCount;
        memcpy(out, m_pBatches + size_t(m_batchCount) * size_t(want), size_t(want) * sizeof(void*));
        return want;
    }
    if (m_pFreeList == nullptr && m_batchCount > 0) {
        // A smaller request: a parked batch goes back on the list before any new page.
        --m_batchCount;
        int32_t batch = kBatch[m_sizeClass];
        PushFree(m_pBatches + size_t(m_batchCount) * size_t(batch), batch);
    }
    if (m_pFreeList == nullptr && AddPage() == nullptr)
        return 0;
    int32_t taken = 0;
    while (taken < want) {
        void* block = TakeFree();
        if (block == nullptr)
            break;
        out[taken++] = block;
    }
    std::reverse(out, out + taken);
    m_inUse += taken;
    m_free -= taken;
    return taken;
}

void CBucketBase::GiveBatch(void* const* blocks, int32_t count)
{
    SLockGuard guard(m_lock);
    // A whole batch is parked as it is: handing it on later costs one copy, where
    // relinking would touch every block.
    if (m_sizeClass >= 0 && count == kBatch[m_sizeClass]) {
        if (m_batchCount == m_batchRoom && m_batchRoom < kParkedBatches) {
            const int32_t room = std::min(kParkedBatches, std::max(8, m_batchRoom * 2));
            if (void* grown = realloc(m_pBatches, size_t(room) * size_t(count) * sizeof(void*))) {
                m_pBatches = static_cast<void**>(grown);
                m_batchRoom = room;
            }
        }
        if (m_batchCount < m_batchRoom) {
            memcpy(m_pBatches + size_t(m_batchCount) * size_t(count), blocks, size_t(count) * sizeof(void*));
            ++m_batchCount;
            return;
        }
    }
    PushFree(blocks, count);
}

void CBucketBase::PushFree(void* const* blocks, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        *static_cast<void**>(blocks[i]) = m_pFreeList;
        m_pFreeList = blocks[i];
    }
    m_inUse -= count;
    m_free += count;
}

template <size_t BLOCK, size_t PAGE, bool REGISTERED>
bool CBucket<BLOCK, PAGE, REGISTERED>::Check()
{
    bool freeBlocksInPages = true;
    {
        SLockGuard guard(m_lock);
        for (void* block = m_pFreeList; block != nullptr && freeBlocksInPages; block = *static_cast<void**>(block)) {
            ++g_checkCount;
            if constexpr (!REGISTERED) {
                bool inside = false;
                for (void* page = m_pPages; page != nullptr && !inside; page = *static_cast<void**>(page)) {
                    uint8_t* start = AsBytes(page) + 16;
                    inside = block >= start && block < start + PAGE;
                }
                freeBlocksInPages = inside;
            }
        }
    }
    TW_ASSERT(freeBlocksInPages);                 // outside the lock: the report writes to the console
    return true;
}

// ---------------------------------------------------------------- thread caches

// Each thread keeps up to two batches of free blocks per size class and trades
// whole batches with the bucket, so most allocations and frees take no lock and
// touch no shared memory. Blocks in thread caches and parked batches count as in
// use in the bucket's shared figures; InUse and FreeBlocks correct for them. A
// thread's blocks go back when the thread ends; after that its requests use the
// buckets directly.
namespace {

struct ThreadCache {
    void* blocks[kSizeClasses][kMaxCached];       // free blocks; the last is handed out next
    std::atomic<int32_t> count[kSizeClasses] = {};  // written by the owner thread only
    ThreadCache* next = nullptr;
    ThreadCache* prev = nullptr;
};

SLock g_cachesLock;                               // guards the list of live caches
ThreadCache* g_caches = nullptr;
thread_local ThreadCache* t_cache = nullptr;
thread_local bool t_cacheGone = false;

struct ThreadCacheOwner {
    ~ThreadCacheOwner()
    {
        ThreadCache* cache = t_cache;
        if (cache == nullptr)
            return;
        t_cacheGone = true;
        t_cache = nullptr;
        for (int c = 0; c < kSizeClasses; ++c) {
            if (int32_t n = cache->count[c].load(std::memory_order_relaxed))
                g_sizeBuckets[c]->GiveBatch(cache->blocks[c], n);
            cache->count[c].store(0, std::memory_order_relaxed);
        }
        {
            SLockGuard guard(g_cachesLock);
            (cache->prev != nullptr ? cache->prev->next : g_caches) = cache->next;
            if (cache->next != nullptr)
                cache->next->prev = cache->prev;
        }
        cache->~ThreadCache();
        free(cache);
    }
};
thread_local ThreadCacheOwner t_cacheOwner;

ThreadCache* LocalCache()
{
    if (t_cache != nullptr || t_cacheGone)
        return t_cache;
    void* memory = malloc(sizeof(ThreadCache));
    if (memory == nullptr)
        return nullptr;
    auto* cache = new (memory) ThreadCache;
    {
        SLockGuard guard(g_cachesLock);
        cache->next = g_caches;
        if (g_caches != nullptr)
            g_caches->prev = cache;
        g_caches = cache;
    }
    (void)&t_cacheOwner;                          // registers the hand-back at thread exit
    t_cache = cache;
    return cache;
}

int32_t CachedBlocks(int sizeClass)
{
    SLockGuard guard(g_cachesLock);
    int32_t total = 0;
    for (ThreadCache* cache = g_caches; cache != nullptr; cache = cache->next)
        total += cache->count[sizeClass].load(std::memory_order_relaxed);
    return total;
}

// Blocks off the free list that nobody uses: parked batches and thread caches.
int32_t IdleBlocks(const CBucketBase* bucket)
{
    if (bucket->m_sizeClass < 0)
        return 0;
    int32_t parked;
    {
        SLockGuard guard(bucket->m_lock);
        parked = bucket->m_batchCount * kBatch[bucket->m_sizeClass];
    }
    return parked + CachedBlocks(bucket->m_sizeClass);
}

}  // namespace

int32_t CBucketBase::InUse() const { return m_inUse - IdleBlocks(this); }

int32_t CBucketBase::FreeBlocks() const { return m_free + IdleBlocks(this); }

// ---------------------------------------------------------------- size buckets

void* bucketAlloc(size_t size, bool clear)
{
    if (!MemoryManager::bucketsShouldInit)
        return nullptr;
    if (g_pages.load(std::memory_order_acquire) == nullptr)
        RegistryCreate();
    if (size > 512 && size != 16384)
        return nullptr;
    const int sizeClass = BucketIndex(size);
    if (sizeClass < 0) {
        dbg_csol->Output("shouldn't get here - size %d - %08x\n", int(size), unsigned(sizeClass));
        abort();
    }
    CBucketBase* bucket = g_sizeBuckets[sizeClass];
    void* block;
    if (ThreadCache* cache = LocalCache()) {
        int32_t count = cache->count[sizeClass].load(std::memory_order_relaxed);
        if (count == 0 && (count = bucket->TakeBatch(cache->blocks[sizeClass], kBatch[sizeClass])) == 0)
            return nullptr;
        block = cache->blocks[sizeClass][--count];
        cache->count[sizeClass].store(count, std::memory_order_relaxed);
    } else if (bucket->TakeBatch(&block, 1) == 0) {
        return nullptr;
    }
    if (clear)
        memset(block, 0, bucket->GetSize());
    return block;
}

// Gives a block of a bucket back, through this thread's cache for the size buckets.
static void CachedFree(CBucketBase* owner, const void* p)
{
    ThreadCache* cache = owner->m_sizeClass >= 0 ? LocalCache() : nullptr;
    if (cache == nullptr) {
        owner->Free(p);
        return;
    }
    int sizeClass = owner->m_sizeClass;
    int32_t batch = kBatch[sizeClass];
    void** blocks = cache->blocks[sizeClass];
    int32_t count = cache->count[sizeClass].load(std::memory_order_relaxed);
    if (count == kCacheLimit[sizeClass]) {
        // Full: the oldest batch goes back; the recently freed (and cache-warm) stay.
        owner->GiveBatch(blocks, batch);
        memmove(blocks, blocks + batch, size_t(count - batch) * sizeof(void*));
        count -= batch;
    }
    blocks[count] = const_cast<void*>(p);
    cache->count[sizeClass].store(count + 1, std::memory_order_relaxed);
}

// The common small request: a block from this thread's cache, taken without a call or
// a lock. Null when the cache has none to give; the full path then decides.
static inline void* CachedAllocFast(size_t size, bool clear)
{
    ThreadCache* cache = t_cache;
    if (size - 1 >= 512 || cache == nullptr || MemoryManager::ms_SystemAlloc)
        return nullptr;
    const int sizeClass = BucketIndex(size);
    const int32_t count = cache->count[sizeClass].load(std::memory_order_relaxed);
    if (count == 0)
        return nullptr;
    void** blocks = cache->blocks[sizeClass];
    void* block = blocks[count - 1];
    // The next block of this class is most often asked for soon (objects are made in
    // runs), and a block the collector thread freed is cold here: its lines are on
    // their way while this one is written. Every line of it: a struct's variable map
    // writes its header, values and elements at once, far apart in its block.
    if (count > 1) {
        const char* next = static_cast<const char*>(blocks[count - 2]);
        for (size_t at = 0; at < (size_t(8) << sizeClass); at += 64)
            PrefetchForWrite(next + at);
    }
    cache->count[sizeClass].store(count - 1, std::memory_order_relaxed);
    if (clear)
        memset(block, 0, size_t(8) << sizeClass);
    return block;
}

// The common free: a block of the page this thread last freed into, while its cache
// has room. False when the full path must decide.
static inline bool CachedFreeFast(const void* p)
{
    ThreadCache* cache = t_cache;
    if (cache == nullptr || !InLastPage(reinterpret_cast<uintptr_t>(p)))
        return false;
    const int sizeClass = t_lastPage.owner->m_sizeClass;  // not null: p is not null
    if (sizeClass < 0)
        return false;
    const int32_t count = cache->count[sizeClass].load(std::memory_order_relaxed);
    if (count == kCacheLimit[sizeClass])
        return false;
    cache->blocks[sizeClass][count] = const_cast<void*>(p);
    cache->count[sizeClass].store(count + 1, std::memory_order_relaxed);
    return true;
}

size_t bucketSize(const void* p)
{
    CBucketBase* owner = RegistryOwner(p);
    return owner != nullptr ? owner->GetSize() : 0;
}

void bucketFree(const void* p)
{
    if (CBucketBase* owner = RegistryOwner(p))
        CachedFree(owner, p);
}

size_t bucketFreeSize()
{
    size_t total = 0;
    for (const CBucketBase* bucket : g_sizeBuckets)
        total += size_t(std::max(bucket->FreeBlocks(), 0)) * bucket->GetSize();
    return total + size_t(std::max(stackPages.m_free, 0)) * 32768;
}

size_t bucketPageBytes()
{
    size_t total = 0;
    for (const CBucketBase* bucket : g_sizeBuckets)
        total += size_t(bucket->m_pageCount) * bucket->PageBytes();
    return total;
}

size_t bucketInUseBytes()
{
    size_t total = 0;
    for (const CBucketBase* bucket : g_sizeBuckets)
        total += size_t(std::max(bucket->InUse(), 0)) * bucket->GetSize();
    return total;
}

// ---------------------------------------------------------------- tracked blocks

static TrackedHeader* HeaderAt(const void* userBlock)
{
    return reinterpret_cast<TrackedHeader*>(AsBytes(userBlock) - kHeaderSize);
}

static bool HasGuards(const void* userBlock)
{
    const TrackedHeader* header = HeaderAt(userBlock);
    return header->guard1 == kGuard1 && header->guard2 == kGuard2;
}

// The tracked block that p belongs to (p itself, or the block an aligned marker
// points back to), or null when p carries no guards.
static uint8_t* TrackedBlockOf(const void* p)
{
    const uint8_t* at = static_cast<const uint8_t*>(p);
    uint32_t marker;
    int32_t back;
    memcpy(&marker, at - 8, 4);
    memcpy(&back, at - 4, 4);
    if (marker == kAlignedMarker && back < 0) {
        const uint8_t* start = at - (uint32_t(back) & 0x7FFFFFFF);
        if (HasGuards(start))
            return const_cast<uint8_t*>(start);
    }
    if (HasGuards(p))
        return const_cast<uint8_t*>(at);
    return nullptr;
}

static size_t TrackedSize(const uint8_t* block)
{
    const TrackedHeader* header = HeaderAt(block);
    return size_t(header->size) | (size_t(header->sizeHigh) << 32);
}

// A tracked block in system bytes of size plus the header: the header filled and the
// block counted.
static void* TrackedBlockIn(void* system, size_t size, const char* file, int line)
{
    // The object and frame describe the main thread's work; blocks of the audio and job
    // threads carry neither. Read from another thread, the object name would race the main
    // thread's object table and the name cache it updates, and the frame its counter.
    const bool mainThread = IsMainThread();
    const char* objectName = mainThread ? LoopCurrentObjectName() : nullptr;
    auto* header = static_cast<TrackedHeader*>(system);
    *header = TrackedHeader{0, file, objectName, uint32_t(size), kGuard1, kGuard2, line,
                            uint32_t(mainThread ? LoopFrame() : 0), uint32_t(uint64_t(size) >> 32), 0, 0};
    {
        SLockGuard guard(g_MemoryMutex);
        MemoryManager::m_Total += size;
        MemoryManager::m_InUse += int64_t(size);
        if (MemoryManager::m_Total > MemoryManager::m_Peak)
            MemoryManager::m_Peak = MemoryManager::m_Total;
        ++MemoryManager::m_StandardCount;
        MemoryManager::m_StandardSize += int32_t(uint32_t(size));
    }
    return reinterpret_cast<uint8_t*>(header) + kHeaderSize;
}

static void* TrackedAlloc(size_t size, const char* file, int line, bool clear)
{
    if (size > SIZE_MAX - 2 * kHeaderSize)
        return nullptr;
    // calloc can skip clearing memory that comes fresh (and zero) from the system.
    void* system = clear ? calloc(1, size + kHeaderSize) : malloc(size + kHeaderSize);
    if (system == nullptr)
        return nullptr;
    return TrackedBlockIn(system, size, file, line);
}

// The system bytes of registered bucket pages: regions the system is asked to back with
// 2 MB pages, carved in order. The pooled objects, their maps and the arrays lie spread
// over tens of megabytes of pages; with 4 KB pages a road's build missed the TLB every
// few accesses, each miss a walk of the page tables (of two of them on a virtual
// machine) whose reads go through the cache a busy machine shares. Bucket pages are
// never given back, so neither are the regions. Null (and the system heap serves the
// page) when no region can be had.
namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPageRegion = 8 * kHugePage;
struct PageRegion {
    uint8_t* next = nullptr;
    uint8_t* end = nullptr;
};
PageRegion g_pageRegion;                          // under g_MemoryMutex
}  // namespace

static uint8_t* PageRegionBytes(size_t bytes)
{
    bytes = (bytes + 63) & ~size_t(63);
    if (bytes > kPageRegion)
        return nullptr;
    SLockGuard guard(g_MemoryMutex);
    if (size_t(g_pageRegion.end - g_pageRegion.next) < bytes) {
        // One 2 MB page more, to cut an aligned region out of; what is left of the
        // region before stays unused.
        const size_t mapped = kPageRegion + kHugePage;
        void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const uintptr_t first = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t start = (first + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (start > first)
            munmap(raw, start - first);
        if (first + mapped > start + kPageRegion)
            munmap(reinterpret_cast<void*>(start + kPageRegion), first + mapped - (start + kPageRegion));
        // Advice: where the system has no 2 MB pages to give, the region has 4 KB ones.
        madvise(reinterpret_cast<void*>(start), kPageRegion, MADV_HUGEPAGE);
        g_pageRegion = {reinterpret_cast<uint8_t*>(start), reinterpret_cast<uint8_t*>(start + kPageRegion)};
    }
    uint8_t* at = g_pageRegion.next;
    g_pageRegion.next += bytes;
    return at;
}

// A registered bucket page: a tracked block of size cleared bytes, as _Alloc with
// clearing makes it, in a page region's fresh (zero) bytes when one can give them.
// carved says which, for the page's return.
static void* TrackedAllocPage(size_t size, const char* file, int line, bool* carved)
{
    if (size <= SIZE_MAX - 2 * kHeaderSize && !MemoryManager::ms_SystemAlloc) {
        if (uint8_t* system = PageRegionBytes(size + kHeaderSize)) {
            *carved = true;
            return TrackedBlockIn(system, size, file, line);
        }
    }
    *carved = false;
    return MemoryManager::_Alloc(size, file, line, true);
}

// A tracked block's statistics taken back and its header made to pass for no live one.
static TrackedHeader* UncountTracked(uint8_t* block)
{
    size_t size = TrackedSize(block);
    TrackedHeader* header = HeaderAt(block);
    {
        SLockGuard guard(g_MemoryMutex);
        MemoryManager::m_Total -= size;
        MemoryManager::m_InUse -= int64_t(size);
        --MemoryManager::m_StandardCount;
        MemoryManager::m_StandardSize -= int32_t(uint32_t(size));
    }
    // A freed header must not pass for a live one if its memory is read again.
    header->guard1 = header->guard2 = 0;
    return header;
}

static void TrackedFree(uint8_t* block)
{
    free(UncountTracked(block));
}

// Gives back a page TrackedAllocPage made: a carved one's bytes stay in their region.
static void FreePage(void* page, bool carved)
{
    if (carved)
        UncountTracked(static_cast<uint8_t*>(page));
    else
        MemoryManager::Free(page);
}

// ---------------------------------------------------------------- MemoryManager

void MemoryManager::Init()
{
    bucketsShouldInit = true;
#ifdef __GLIBC__
    // Large blocks (hash map arrays, buffers, textures) come and go every frame: keep
    // them in the process instead of handing each back to the system and faulting its
    // pages in again on the next allocation.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

void* MemoryManager::_Alloc(size_t size, const char* file, int line, bool clear)
{
    if (void* block = CachedAllocFast(size, clear))
        return block;
    if (!ms_SystemAlloc) {
        if (void* block = bucketAlloc(size, clear))
            return block;
    }
    // Also when the size's bucket could get no new page: the request is met from the
    // heap while the heap can meet it, rather than fail (and most callers do not test).
    return TrackedAlloc(size, file, line, clear);
}

// Alloc with the exhaustion report chosen by the caller; null for 0 bytes.
static void* AllocReporting(size_t size, const char* file, int line, bool clear, void (*report)(size_t))
{
    if (size == 0)
        return nullptr;
    void* block = MemoryManager::_Alloc(size, file, line, clear);
    if (block == nullptr)
        report(size);
    return block;
}

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear)
{
    if (void* block = CachedAllocFast(size, clear))
        return block;
    return AllocReporting(size, file, line, clear, ReportOutOfMemory);
}

void MemoryManager::Free(const void* p, bool)
{
    if (p == nullptr || CachedFreeFast(p))
        return;
    if (CBucketBase* owner = RegistryOwner(p))
        CachedFree(owner, p);
    else if (uint8_t* block = TrackedBlockOf(p))
        TrackedFree(block);
    else
        free(const_cast<void*>(p));
}

// ReAlloc with the exhaustion report chosen by the caller.
static void* ReAllocReporting(void* p, size_t size, const char* file, int line, bool clear, void (*report)(size_t))
{
    if (p == nullptr)
        return AllocReporting(size, file, line, clear, report);

    size_t oldSize;
    if (CBucketBase* owner = RegistryOwner(p)) {
        oldSize = owner->GetSize();
    } else if (uint8_t* block = TrackedBlockOf(p)) {
        // An aligned block's bytes start past its block's start: only what lies between p
        // and the block's end is its own. The whole block's size would copy (and take as
        // the old size) bytes past the end of the allocation.
        oldSize = TrackedSize(block) - size_t(static_cast<uint8_t*>(p) - block);
    } else {
        dbg_csol->Output("Why are we reallocing a block that we didn't alloc?!\n");
        abort();
    }

    if (size == oldSize)
        return p;
    if (size == 0) {
        MemoryManager::Free(p, true);
        return nullptr;
    }
    auto* fresh = static_cast<uint8_t*>(MemoryManager::_Alloc(size, file, line, clear));
    if (fresh == nullptr) {
        report(size);
        return nullptr;
    }
    if (clear && size > oldSize)
        memset(fresh + oldSize, 0, size - oldSize);
    memcpy(fresh, p, std::min(size, oldSize));
    MemoryManager::Free(p, true);
    return fresh;
}

void* MemoryManager::ReAlloc(void* p, size_t size, const char* file, int line, bool clear)
{
    return ReAllocReporting(p, size, file, line, clear, ReportOutOfMemory);
}

void MemoryManager::SetLength(void** pp, size_t size, const char* file, int line)
{
    *pp = ReAlloc(*pp, size, file, line, true);
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* file, int line, bool)
{
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || size > SIZE_MAX - alignment)
        return nullptr;
    auto* block = static_cast<uint8_t*>(_Alloc(size + alignment - 1, file, line, false));
    if (block == nullptr)
        return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    if (aligned != start) {
        // Tracked blocks start 16-aligned, so a moved block moves by 16 or more:
        // the marker always lies inside the block.
        uint32_t marker = kAlignedMarker;
        uint32_t back = uint32_t(aligned - start) + 0x80000000u;
        memcpy(reinterpret_cast<void*>(aligned - 8), &marker, 4);
        memcpy(reinterpret_cast<void*>(aligned - 4), &back, 4);
    }
    return reinterpret_cast<void*>(aligned);
}

bool MemoryManager::IsAllocated(const void* p)
{
    if (p == nullptr || RegistryOwner(p) != nullptr)
        return false;
    return TrackedBlockOf(p) != nullptr;
}

void MemoryManager::DumpMemory(MemoryDumpCallback callback, void* context, bool quiet)
{
    int64_t used, freeBytes, peak;
    {
        SLockGuard guard(g_MemoryMutex);
        Debug_QueryHeapMem(&used, &freeBytes, &peak);
    }
    const struct {
        const char* name;
        const char* format;
        int64_t value;
    } rows[] = {
        {"totalUsed", "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
        {"free", "Free memory = %lld (0x%08llx) bytes %.2fMB\n", freeBytes},
        {"peakUsage", "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak},
    };
    for (const auto& row : rows) {
        if (row.value == 0)
            continue;
        if (callback != nullptr)
            callback(context, row.name, row.value);
    }
    if (quiet)
        return;
    for (const auto& row : rows) {
        if (row.value != 0)
            dbg_csol->Output(row.format, (long long)row.value, (unsigned long long)row.value,
                             double(row.value) / 1048576.0);
    }
}

void MemoryManager::Memory_Tick() { ++g_FrameCounter; }

// ---------------------------------------------------------------- exhaustion

MemoryErrorHandler g_MemoryErrorHandler = nullptr;

static void ReportOutOfMemory(size_t size)
{
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    char message[1024];
    snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
             (unsigned long long)size);
    if (g_MemoryErrorHandler != nullptr) g_MemoryErrorHandler(message, true);
    else QFError("%s", message);
}

// The nothrow forms of operator new cannot let a raised report through: theirs is shown.
static void ReportOutOfMemoryShown(size_t size)
{
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        return;
    }
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    char message[1024];
    snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
             (unsigned long long)size);
    ErrorShowAction(message, true, true);
}

// Library callers cannot take an exception through their frames, nor test for null.
[[noreturn]] static void LibraryOutOfMemory(size_t size)
{
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    dbg_csol->Output("Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)size);
    fflush(stdout);
    fflush(stderr);
    _Exit(EXIT_FAILURE);
}

// ---------------------------------------------------------------- library entry points

extern "C" void* qf_malloc(size_t size)
{
    return AllocReporting(size, __FILE__, __LINE__, false, LibraryOutOfMemory);
}

extern "C" void* qf_calloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes))
        LibraryOutOfMemory(SIZE_MAX);
    return AllocReporting(bytes, __FILE__, __LINE__, true, LibraryOutOfMemory);
}

extern "C" void qf_free(void* p) { MemoryManager::Free(p); }

extern "C" void* qf_realloc(void* p, size_t size)
{
    return ReAllocReporting(p, size, __FILE__, __LINE__, true, LibraryOutOfMemory);
}

extern "C" char* qf_strdup(const char* text)
{
    size_t length = strlen(text) + 1;
    auto* copy = static_cast<char*>(AllocReporting(length, __FILE__, __LINE__, true, LibraryOutOfMemory));
    memcpy(copy, text, length);
    return copy;
}

// ---------------------------------------------------------------- global operator new and delete

// A size of 0 still gets a block of its own: the language promises a unique non-null pointer.
// It holds one byte, so that the pointer lies inside the block (a block of none would end
// where its pointer starts, and a leak checker takes it for lost).
static void* NewBlock(size_t size, bool mayThrow, int line)
{
    void* block = MemoryManager::_Alloc(size == 0 ? 1 : size, __FILE__, line, true);
    if (block != nullptr)
        return block;
    if (!mayThrow) {
        ReportOutOfMemoryShown(size);
        return nullptr;
    }
    // When the report returns (errors suppressed) a throwing form still cannot give null:
    // its callers use the pointer untested, as the language lets them.
    ReportOutOfMemory(size);
    throw std::bad_alloc();
}

static void* NewAlignedBlock(size_t size, std::align_val_t alignment, bool mayThrow)
{
    void* block = MemoryManager::AllocAligned(size == 0 ? 1 : size, size_t(alignment), __FILE__, __LINE__, false);
    if (block != nullptr)
        return block;
    if (!mayThrow) {
        ReportOutOfMemoryShown(size);
        return nullptr;
    }
    ReportOutOfMemory(size);
    throw std::bad_alloc();
}

// The lines a block of each form is tagged with: fixed, whatever lines these are in this
// file, so that memory reports keep naming the forms as they always have.
constexpr int kNewLine = 1246, kNewArrayLine = 1252, kNewNothrowLine = 1272, kNewArrayNothrowLine = 1278;

void* operator new(size_t size) { return NewBlock(size, true, kNewLine); }
void* operator new[](size_t size) { return NewBlock(size, true, kNewArrayLine); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, false, kNewNothrowLine); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, false, kNewArrayNothrowLine); }
void* operator new(size_t size, std::align_val_t a) { return NewAlignedBlock(size, a, true); }
void* operator new[](size_t size, std::align_val_t a) { return NewAlignedBlock(size, a, true); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return NewAlignedBlock(size, a, false); }
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return NewAlignedBlock(size, a, false); }

void operator delete(void* p) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, size_t) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, size_t) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }

// ---------------------------------------------------------------- bucket instances

template class CBucket<8, 131072, true>;
template class CBucket<16, 262144, true>;
template class CBucket<32, 262144, true>;
template class CBucket<64, 524288, true>;
template class CBucket<128, 524288, true>;
template class CBucket<256, 1048576, true>;
template class CBucket<512, 2097152, true>;
template class CBucket<16384, 262144, true>;
template class CBucket<32768, 1048576, false>;
template class CBucket<16, 1048576, false>;
