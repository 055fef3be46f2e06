// The memory manager: every allocation of the runner passes through it.
// Small requests come from size-class buckets (CBucket), fixed-size blocks cut from
// pages and found again through a sorted page registry; each thread keeps a few free
// blocks of every class at hand, so the common case takes no lock. Everything else is a tracked
// block: a system-heap block behind a 64-byte header that names the caller's file and
// line, the running object type and the game frame, guarded by two magic words.
// The global operator new/delete forms are replaced to come here too.
//
// With TW_SYSTEM_ALLOC (the sanitizer build) MemoryManager::ms_SystemAlloc starts true:
// every request becomes a tracked block, so AddressSanitizer sees each one; the
// statistics are kept the same way. Buckets can still be used directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/threads.h"

// ---------------------------------------------------------------- buckets

class CBucketBase {
public:
    virtual bool Check() = 0;                     // verifies the free list; counts free blocks
    virtual size_t GetSize() const = 0;           // block size in bytes
    virtual size_t PageBytes() const = 0;         // bytes of each page
    virtual bool Free(const void* p) = 0;         // true when the block was taken back
    // Moves up to `want` free blocks into out[], the next to hand out last (so a fresh
    // page's last block comes first); returns how many. Pages in when nothing is free.
    virtual int32_t TakeBatch(void** out, int32_t want) = 0;
    void GiveBatch(void* const* blocks, int32_t count);  // takes blocks back

    // Exact figures: the shared counts below, corrected for the blocks parked in
    // batches and in the threads' caches.
    int32_t InUse() const;
    int32_t FreeBlocks() const;

    // A bucket only grows: its pages are never given back, so a page, once registered,
    // stays its bucket's.
    void* m_pPages = nullptr;                     // newest page; each page links to the previous
    void* m_pFreeList = nullptr;                  // head of the free blocks
    int32_t m_inUse = 0;                          // blocks off the free list (batches and thread caches too)
    int32_t m_free = 0;                           // blocks on the free list
    mutable SLock m_lock;                         // taken by const readers of the figures too
    int32_t m_sizeClass = -1;                     // 0..7 for the buckets served by size, else -1
    void** m_pBatches = nullptr;                  // whole batches of free blocks between thread caches (system heap)
    int32_t m_batchCount = 0;                     // batches parked in m_pBatches
    int32_t m_batchRoom = 0;                      // batches m_pBatches has room for
    int32_t m_pageCount = 0;                      // pages in m_pPages

protected:
    void PushFree(void* const* blocks, int32_t count);  // links blocks onto the free list; lock held

    constexpr CBucketBase() = default;
    constexpr explicit CBucketBase(int32_t sizeClass) : m_sizeClass(sizeClass) {}
    ~CBucketBase() = default;
};

// Index of the size bucket serving a request: 0 (8 bytes) .. 6 (512), 7 for exactly
// 16,384, -1 for a tracked block.
constexpr int BucketIndex(size_t size)
{
    if (size <= 8)
        return 0;
    if (size <= 512)
        return 64 - __builtin_clzll(size - 1) - 3;
    return size == 16384 ? 7 : -1;
}

// Fixed-size blocks of BLOCK bytes cut from pages of PAGE bytes. A registered bucket
// serves MemoryManager by size and enters its pages in the page registry; an
// unregistered one belongs to one owner who calls Alloc and Free directly.
template <size_t BLOCK, size_t PAGE, bool REGISTERED>
class CBucket final : public CBucketBase {
public:
    constexpr CBucket() : CBucketBase(REGISTERED ? BucketIndex(BLOCK) : -1) {}

    static constexpr size_t kBlockSize = BLOCK;
    static constexpr size_t kPageBytes = PAGE;
    static constexpr int32_t kBlocksPerPage = int32_t(PAGE / BLOCK - 1);

    bool Check() override;
    size_t GetSize() const override { return BLOCK; }
    size_t PageBytes() const override { return PAGE; }
    bool Free(const void* p) override;
    int32_t TakeBatch(void** head, int32_t want) override;
    void* Alloc(bool clear);
    void* AddPage();                              // null, unreported, when the heap is exhausted

private:
    void* TakeFree();                             // the next free block or null; lock held
};

// The size classes that MemoryManager serves by size (16,384 exactly for _16Kbyte).
extern CBucket<8, 131072, true> _8byte;
extern CBucket<16, 262144, true> _16byte;
extern CBucket<32, 262144, true> _32byte;
extern CBucket<64, 524288, true> _64byte;
extern CBucket<128, 524288, true> _128byte;
extern CBucket<256, 1048576, true> _256byte;
extern CBucket<512, 2097152, true> _512byte;
extern CBucket<16384, 262144, true> _16Kbyte;

// The interpreter's 32 KB stack blocks and the script objects' 16-byte value slots.
extern CBucket<32768, 1048576, false> stackPages;
extern CBucket<16, 1048576, false> _rvalue;

void* bucketAlloc(size_t size, bool clear);       // null before Init or when no class fits
size_t bucketSize(const void* p);                 // block size of the owning bucket, 0 when none
void bucketFree(const void* p);
size_t bucketFreeSize();                          // bytes held free in the size buckets and stack pages
size_t bucketPageBytes();                         // bytes of the size buckets' pages
size_t bucketInUseBytes();                        // bytes of the size buckets' blocks in use
// Tests: the next this many new bucket pages fail as on an exhausted heap.
extern std::atomic<int32_t> g_BucketPageFailures;

// ---------------------------------------------------------------- manager

typedef void (*MemoryDumpCallback)(void* context, const char* name, int64_t value);

class MemoryManager {
public:
    static void Init();
    static void Quit() {}
    static void CheckMemory() {}
    static void* GetStackTrace() { return nullptr; }

    static void* _Alloc(size_t size, const char* file, int line, bool clear);   // no report
    static void* Alloc(size_t size, const char* file, int line, bool clear);    // null for 0; reports exhaustion
    static void Free(const void* p, bool held = false);                         // held: accepted, no lock depends on it
    static void* ReAlloc(void* p, size_t size, const char* file, int line, bool clear);
    static void SetLength(void** pp, size_t size, const char* file, int line);
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
    static bool IsAllocated(const void* p);
    static void DumpMemory(MemoryDumpCallback callback, void* context, bool quiet);
    static void Memory_Tick();

    // Statistics of tracked blocks, guarded by the memory lock. Bucket blocks are
    // counted by their buckets instead.
    static uint64_t m_Total;                      // bytes in tracked blocks
    static uint64_t m_Peak;                       // highest m_Total seen
    static int64_t m_InUse;                       // moves with m_Total
    static int32_t m_StandardCount;               // tracked blocks
    static int32_t m_StandardSize;                // bytes in tracked blocks (32-bit, wraps)

    static bool ms_SystemAlloc;                   // every request becomes a tracked block
    static bool bucketsShouldInit;                // the size buckets may set up and serve blocks (Init, start-up)
};

extern uint32_t g_FrameCounter;                   // frames counted by Memory_Tick

// Entry points handed to C libraries. On exhausted memory they report and end the
// program: no exception may unwind through a library's frames.
extern "C" {
void* qf_malloc(size_t size);
void* qf_calloc(size_t count, size_t size);
void qf_free(void* p);
void* qf_realloc(void* p, size_t size);
char* qf_strdup(const char* text);
}
