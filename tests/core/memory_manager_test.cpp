// Memory manager: size classes, tracked blocks and their headers, reallocation,
// aligned blocks, statistics, exhaustion, and many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include <unistd.h>

#include "core/debug_memory.h"
#include "core/loop_hooks.h"
#include "core/memory_manager.h"
#include "script/code_error.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

// Serves small sizes from the buckets, whatever the build's default.
class BucketMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        saved_ = MemoryManager::ms_SystemAlloc;
        MemoryManager::ms_SystemAlloc = false;
    }
    void TearDown() override { MemoryManager::ms_SystemAlloc = saved_; }

    bool saved_ = false;
};

int64_t kBlocksPerPageOf(CBucketBase* bucket)
{
    switch (bucket->GetSize()) {
    case 8: return decltype(_8byte)::kBlocksPerPage;
    case 16: return decltype(_16byte)::kBlocksPerPage;
    case 32: return decltype(_32byte)::kBlocksPerPage;
    case 64: return decltype(_64byte)::kBlocksPerPage;
    case 128: return decltype(_128byte)::kBlocksPerPage;
    case 256: return decltype(_256byte)::kBlocksPerPage;
    case 512: return decltype(_512byte)::kBlocksPerPage;
    default: return decltype(_16Kbyte)::kBlocksPerPage;
    }
}

CBucketBase* const kSizeBuckets[] = {&_8byte, &_16byte, &_32byte, &_64byte, &_128byte, &_256byte, &_512byte, &_16Kbyte};

// Bytes of the pages the size buckets hold: each page is one tracked block.
int64_t BucketPageBytes(int64_t* pages)
{
    int64_t bytes = 0;
    *pages = 0;
    for (CBucketBase* bucket : kSizeBuckets) {
        for (void* page = bucket->m_pPages; page != nullptr; page = *static_cast<void**>(page)) {
            ++*pages;
            bytes += int64_t(bucket->GetSize() * (kBlocksPerPageOf(bucket) + 1) + bucket->GetSize() + 16);
        }
    }
    return bytes;
}

int64_t BucketBlocksInUse()
{
    int64_t total = 0;
    for (CBucketBase* bucket : kSizeBuckets)
        total += bucket->InUse();
    return total;
}

struct TrackedStats {
    uint64_t total;
    int64_t inUse;
    int32_t count;
    int32_t size;
    bool operator==(const TrackedStats&) const = default;
};

TrackedStats Stats()
{
    return {MemoryManager::m_Total, MemoryManager::m_InUse, MemoryManager::m_StandardCount, MemoryManager::m_StandardSize};
}

constexpr size_t kHuge = SIZE_MAX / 4;           // no heap can serve it

}  // namespace

TEST_F(BucketMode, SizesGoToTheirClass)
{
    struct Case {
        size_t request;
        size_t block;                             // 0: a tracked block
    } cases[] = {
        {0, 8}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {65, 128}, {128, 128},
        {129, 256}, {257, 512}, {512, 512}, {513, 0}, {16383, 0}, {16384, 16384}, {16385, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* p = MemoryManager::_Alloc(c.request, __FILE__, __LINE__, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(bucketSize(p), c.block);
        EXPECT_EQ(MemoryManager::IsAllocated(p), c.block == 0);
        if (c.block != 0) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.block, 0u) << "blocks are aligned to their size";
        }
        MemoryManager::Free(p);
    }
}

TEST_F(BucketMode, ZeroBytes)
{
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(qf_malloc(0), nullptr);
    EXPECT_EQ(qf_calloc(0, 16), nullptr);
    // The language needs a unique pointer from operator new, even for nothing.
    char* a = new char[0];
    char* b = new char[0];
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    delete[] a;
    delete[] b;
}

#if defined(__SANITIZE_ADDRESS__)
// The block of a zero-size request holds its pointer: one that ended where the pointer
// starts looked lost to the leak checker while the program still held it.
TEST(MemoryManager, ZeroSizeNewPointsIntoItsBlock)
{
    char* a = new char[0];
    EXPECT_FALSE(__asan_address_is_poisoned(a));
    delete[] a;
}
#endif

TEST_F(BucketMode, FreedBlocksReturnToTheirBucket)
{
    void* p = MemoryManager::Alloc(40, __FILE__, __LINE__, false);
    int32_t inUse = _64byte.InUse();
    size_t freeBytes = bucketFreeSize();
    MemoryManager::Free(p);
    EXPECT_EQ(_64byte.InUse(), inUse - 1);
    EXPECT_EQ(bucketFreeSize(), freeBytes + 64);
}

// More blocks than a thread keeps to hand: the excess goes back to the bucket in
// batches, and every figure returns to where it was.
TEST_F(BucketMode, ABurstLargerThanAThreadKeepsReturnsToItsBucket)
{
    for (size_t size : {16, 64, 256, 512}) {
        SCOPED_TRACE(size);
        CBucketBase* bucket = kSizeBuckets[BucketIndex(size)];
        std::vector<void*> blocks(3000);
        for (void*& p : blocks)
            p = MemoryManager::Alloc(size, __FILE__, __LINE__, true);
        const int32_t inUse = bucket->InUse();
        const size_t freeBytes = bucketFreeSize();
        const size_t inUseBytes = bucketInUseBytes();
        const size_t pageBytes = bucketPageBytes();
        EXPECT_GE(pageBytes, inUseBytes);
        std::vector<void*> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a block was handed out twice";
        EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [&](void* p) { return bucketSize(p) == size; }));
        for (void* p : blocks)
            MemoryManager::Free(p);
        EXPECT_EQ(bucket->InUse(), inUse - 3000);
        EXPECT_EQ(bucketFreeSize(), freeBytes + 3000 * size);
        EXPECT_EQ(bucketInUseBytes(), inUseBytes - 3000 * size);
        EXPECT_EQ(bucketPageBytes(), pageBytes) << "pages go back only when trimmed";
    }
}

// A burst of many batches, freed: every whole batch is parked as it is, past the room
// the bucket first made for them, and handed out again as it went in.
TEST_F(BucketMode, AManyBatchBurstIsParkedWholeAndHandedOutAgain)
{
    constexpr size_t kBlocks = 100 * 256;
    CBucketBase* bucket = kSizeBuckets[BucketIndex(64)];
    const int32_t inUse = bucket->InUse();
    std::vector<void*> blocks(kBlocks);
    for (void*& p : blocks)
        p = MemoryManager::Alloc(64, __FILE__, __LINE__, false);
    for (void* p : blocks)
        MemoryManager::Free(p);
    EXPECT_GE(bucket->m_batchCount, 90) << "whole batches were relinked block by block";
    EXPECT_EQ(bucket->InUse(), inUse);
    const int32_t pages = bucket->m_pageCount;

    std::vector<void*> again(kBlocks);
    for (void*& p : again)
        p = MemoryManager::Alloc(64, __FILE__, __LINE__, true);
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](void* p) { return bucketSize(p) == 64; }));
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](void* p) { return static_cast<char*>(p)[63] == 0; }));
    std::vector<void*> sorted = again;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a block was handed out twice";
    EXPECT_EQ(bucket->m_pageCount, pages) << "the parked blocks serve the next burst, not new pages";
    for (void* p : again)
        MemoryManager::Free(p);
}

// A block kept by this thread must not be handed out once every request is to be a
// tracked block (the sanitizer build's mode).
TEST_F(BucketMode, SystemModeIgnoresBlocksTheThreadKeeps)
{
    MemoryManager::Free(MemoryManager::Alloc(24, __FILE__, __LINE__, false));
    MemoryManager::ms_SystemAlloc = true;
    void* p = MemoryManager::Alloc(24, __FILE__, __LINE__, false);
    EXPECT_EQ(bucketSize(p), 0u);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    MemoryManager::Free(p);
}

TEST_F(BucketMode, ClearedBlocksAreZero)
{
    for (size_t size : {size_t(8), size_t(100), size_t(512), size_t(1000), size_t(16384)}) {
        // Dirty a block, give it back, and ask for a cleared one of the same class.
        auto* dirty = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        memset(dirty, 0xAB, size);
        MemoryManager::Free(dirty);
        auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
        EXPECT_TRUE(std::all_of(p, p + size, [](uint8_t b) { return b == 0; })) << size;
        MemoryManager::Free(p);
    }
}

TEST(MemoryManager, NewPageOfAnOwnedBucket)
{
    // Drain the value-slot bucket so that the next block needs a new page.
    std::vector<void*> taken;
    while (_rvalue.m_free > 0)
        taken.push_back(_rvalue.Alloc(false));
    void* block = _rvalue.Alloc(false);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(_rvalue.m_free, 65535 - 1);

    // The page's blocks are chained so that its last block comes out first.
    uintptr_t page = reinterpret_cast<uintptr_t>(_rvalue.m_pPages);
    uintptr_t first = (page + 16 + 16) / 16 * 16;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block), first + 65534 * 16);
    // Chained whole when made: the next block is the one before, and every byte past
    // a block's link reads 0x78 until its user writes it.
    const auto* bytes = static_cast<const uint8_t*>(block);
    EXPECT_EQ(_rvalue.m_pFreeList, bytes - 16);
    EXPECT_EQ(*reinterpret_cast<void* const*>(bytes - 16), bytes - 32);
    for (const uint8_t* b : {bytes, bytes - 16, reinterpret_cast<const uint8_t*>(first)})
        EXPECT_TRUE(std::all_of(b + 8, b + 16, [](uint8_t v) { return v == 0x78; }));
    EXPECT_EQ(*reinterpret_cast<void* const*>(first), nullptr) << "the first block ends the list";
    EXPECT_TRUE(_rvalue.Check());

    _rvalue.Free(block);
    for (void* p : taken)
        _rvalue.Free(p);
}

// A size bucket's new page is one tracked block of the page's bytes, counted as one,
// with every byte past the page header reading 0x78 until a block's user writes it.
TEST_F(BucketMode, ANewPageOfASizeBucketIsOneTrackedBlock)
{
    for (size_t size : {64, 512}) {
        SCOPED_TRACE(size);
        CBucketBase* bucket = kSizeBuckets[BucketIndex(size)];
        std::vector<void*> taken;
        taken.reserve(1 << 16);             // made before the figures are taken
        const int32_t pages = bucket->m_pageCount;
        const TrackedStats before = Stats();
        while (bucket->m_pageCount == pages && taken.size() < taken.capacity())
            taken.push_back(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        const TrackedStats after = Stats();
        ASSERT_EQ(bucket->m_pageCount, pages + 1);
        const size_t pageBytes = size * size_t(kBlocksPerPageOf(bucket) + 1) + size + 16;
        EXPECT_EQ(after.total - before.total, pageBytes);
        EXPECT_EQ(after.inUse - before.inUse, int64_t(pageBytes));
        EXPECT_EQ(after.count - before.count, 1);
        EXPECT_EQ(after.size - before.size, int32_t(pageBytes));
        const auto* page = static_cast<const uint8_t*>(bucket->m_pPages);
        EXPECT_TRUE(MemoryManager::IsAllocated(page));
        EXPECT_EQ(*reinterpret_cast<CBucketBase* const*>(page + 8), bucket);
        // The page's first block, the last to be handed out, is untouched.
        const uint8_t* first = page + (reinterpret_cast<uintptr_t>(page) + size + 16) / size * size -
                               reinterpret_cast<uintptr_t>(page);
        EXPECT_TRUE(std::all_of(first + 8, first + size, [](uint8_t v) { return v == 0x78; }));
        EXPECT_TRUE(std::all_of(page + 16, first, [](uint8_t v) { return v == 0x78; }));
        for (void* p : taken)
            MemoryManager::Free(p);
    }
}

TEST(MemoryManager, TrackedHeader)
{
    int line = __LINE__;
    auto* p = static_cast<uint8_t*>(MemoryManager::_Alloc(1000, "fixture.cpp", line, false));
    uint8_t* h = p - 64;
    auto u32 = [&](int at) { uint32_t v; memcpy(&v, h + at, 4); return v; };
    auto u64 = [&](int at) { uint64_t v; memcpy(&v, h + at, 8); return v; };
    EXPECT_EQ(u64(0), 0u);
    EXPECT_STREQ(*reinterpret_cast<const char**>(h + 8), "fixture.cpp");
    EXPECT_EQ(u64(16), 0u) << "no object type is running";
    EXPECT_EQ(u32(24), 1000u);
    EXPECT_EQ(u32(28), 0xDEADC0DEu);
    EXPECT_EQ(u32(32), 0xBAADB00Bu);
    EXPECT_EQ(int32_t(u32(36)), line);
    // The bytes that carry nothing are zero, so no stale aligned marker can be read there.
    EXPECT_EQ(u32(44), 0u);
    EXPECT_EQ(u64(48), 0u);
    EXPECT_EQ(u64(56), 0u);
    MemoryManager::Free(p);
}

// The object running and the frame are the main thread's: blocks made on another thread
// name neither, however the hooks would answer there.
TEST(MemoryManager, TrackedHeaderNamesTheMainThreadsObjectAndFrameOnly)
{
    const LoopHooks saved = g_LoopHooks;
    g_LoopHooks.currentObjectName = [] { return "obj_car"; };
    g_LoopHooks.frame = [] { return int64_t(0x500000007); };
    const auto header = [](void* p, const char** name, uint32_t* frame) {
        const uint8_t* h = static_cast<uint8_t*>(p) - 64;
        std::memcpy(name, h + 16, sizeof *name);
        std::memcpy(frame, h + 40, 4);
    };
    const char* name = nullptr;
    uint32_t frame = 0;
    void* main = MemoryManager::_Alloc(1000, __FILE__, __LINE__, false);
    header(main, &name, &frame);
    EXPECT_STREQ(name, "obj_car");
    EXPECT_EQ(frame, 7u) << "the low 32 bits";
    std::thread([&] {
        void* other = MemoryManager::_Alloc(1000, __FILE__, __LINE__, false);
        header(other, &name, &frame);
        MemoryManager::Free(other);
    }).join();
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(frame, 0u);
    MemoryManager::Free(main);
    g_LoopHooks = saved;
}

// Each of the four plain forms of operator new tags its block with its own fixed line
// and the manager's file.
TEST(MemoryManager, OperatorNewFormsTagTheirOwnLines)
{
    struct Case {
        const char* form;
        void* (*make)();
        void (*free)(void*);
        int32_t line;
    };
    const Case cases[] = {
        {"new", [] { return ::operator new(70000); }, [](void* p) { ::operator delete(p); }, 1246},
        {"new[]", [] { return ::operator new[](70000); }, [](void* p) { ::operator delete[](p); }, 1252},
        {"new nothrow", [] { return ::operator new(70000, std::nothrow); }, [](void* p) { ::operator delete(p); },
         1272},
        {"new[] nothrow", [] { return ::operator new[](70000, std::nothrow); },
         [](void* p) { ::operator delete[](p); }, 1278},
    };
    for (const Case& c : cases) {
        void* p = c.make();
        ASSERT_NE(p, nullptr) << c.form;
        const uint8_t* h = static_cast<uint8_t*>(p) - 64;
        int32_t line = 0;
        const char* file = nullptr;
        std::memcpy(&line, h + 36, 4);
        std::memcpy(&file, h + 8, sizeof file);
        EXPECT_EQ(line, c.line) << c.form;
        ASSERT_NE(file, nullptr) << c.form;
        EXPECT_TRUE(std::string(file).ends_with("memory_manager.cpp")) << c.form << " " << file;
        c.free(p);
    }
}

TEST(MemoryManager, TrackedStatistics)
{
    TrackedStats before = Stats();
    void* p = MemoryManager::Alloc(100000, __FILE__, __LINE__, false);
    TrackedStats during = Stats();
    EXPECT_EQ(during.total, before.total + 100000);
    EXPECT_EQ(during.inUse, before.inUse + 100000);
    EXPECT_EQ(during.count, before.count + 1);
    EXPECT_EQ(during.size, before.size + 100000);
    EXPECT_GE(MemoryManager::m_Peak, during.total);
    uint64_t peak = MemoryManager::m_Peak;
    MemoryManager::Free(p);
    EXPECT_EQ(Stats(), before);
    EXPECT_EQ(MemoryManager::m_Peak, peak) << "the peak keeps its highest value";
}

TEST(MemoryManager, OperatorNewComesHere)
{
    TrackedStats before = Stats();
    auto* big = new std::array<char, 70000>;
    EXPECT_EQ(MemoryManager::m_StandardCount, before.count + 1);
    EXPECT_TRUE(MemoryManager::IsAllocated(big));
    delete big;
    EXPECT_EQ(Stats(), before);
}

TEST_F(BucketMode, ReAlloc)
{
    // Same size: same block. Size 0: freed.
    void* p = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager::ReAlloc(p, 1000, __FILE__, __LINE__, false), p);
    TrackedStats withBlock = Stats();
    EXPECT_EQ(MemoryManager::ReAlloc(p, 0, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::m_StandardCount, withBlock.count - 1);

    // Growing keeps the content and, when asked, clears the new tail; across classes too.
    size_t steps[] = {5, 16, 300, 513, 4000, 16384, 70000, 24};
    // Cleared throughout, so the slack of a bucket block (copied as part of it) is zero too.
    auto* q = static_cast<uint8_t*>(MemoryManager::Alloc(steps[0], __FILE__, __LINE__, true));
    memset(q, 0x5A, steps[0]);
    size_t filled = steps[0];
    for (size_t i = 1; i < std::size(steps); ++i) {
        size_t size = steps[i];
        SCOPED_TRACE(size);
        q = static_cast<uint8_t*>(MemoryManager::ReAlloc(q, size, __FILE__, __LINE__, true));
        size_t kept = std::min(filled, size);
        EXPECT_TRUE(std::all_of(q, q + kept, [](uint8_t b) { return b == 0x5A; }));
        EXPECT_TRUE(std::all_of(q + kept, q + size, [](uint8_t b) { return b == 0; }));
        memset(q, 0x5A, size);
        filled = size;
    }
    MemoryManager::Free(q);

    void* grown = nullptr;
    MemoryManager::SetLength(&grown, 64, __FILE__, __LINE__);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(grown)[63], 0);
    MemoryManager::Free(grown);
}

// Only equal sizes keep the block; any other size is a new block with the content
// copied, a size of the same class too. A bucket block's size is its class's.
TEST_F(BucketMode, ReAllocMovesUnlessTheSizeIsTheBlocks)
{
    struct Case {
        size_t first, second;
        bool same;
    };
    const Case cases[] = {
        {20, 32, true}, {20, 24, false}, {20, 20, false}, {300, 260, false}, {300, 512, true},
        {1000, 1000, true}, {1000, 1001, false}, {16384, 16384, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " to " << c.second);
        auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(c.first, __FILE__, __LINE__, false));
        for (size_t i = 0; i < c.first; ++i) p[i] = uint8_t(i * 7);
        auto* q = static_cast<uint8_t*>(MemoryManager::ReAlloc(p, c.second, __FILE__, __LINE__, false));
        EXPECT_EQ(q == p, c.same);
        const size_t kept = std::min(c.first, c.second);
        bool intact = true;
        for (size_t i = 0; i < kept; ++i) intact = intact && q[i] == uint8_t(i * 7);
        EXPECT_TRUE(intact);
        MemoryManager::Free(q);
    }
}

// An aligned block grown through ReAlloc copies only its own bytes, from its aligned
// start to the end of its block, never past the end of the allocation.
TEST_F(BucketMode, ReAllocOfAnAlignedBlockCopiesOnlyItsOwnBytes)
{
    for (size_t alignment : {size_t(64), size_t(4096)}) {
        SCOPED_TRACE(alignment);
        auto* p = static_cast<uint8_t*>(MemoryManager::AllocAligned(100000, alignment, __FILE__, __LINE__, false));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < 100000; ++i) p[i] = uint8_t(i * 13);
        auto* q = static_cast<uint8_t*>(MemoryManager::ReAlloc(p, 300000, __FILE__, __LINE__, true));
        ASSERT_NE(q, nullptr);
        bool intact = true;
        for (size_t i = 0; i < 100000; ++i) intact = intact && q[i] == uint8_t(i * 13);
        EXPECT_TRUE(intact);
        MemoryManager::Free(q);
    }
}

TEST_F(BucketMode, AlignedBlocks)
{
    for (size_t alignment : {size_t(8), size_t(16), size_t(64), size_t(256), size_t(4096)}) {
        for (size_t size : {size_t(1), size_t(100), size_t(3000), size_t(100000)}) {
            SCOPED_TRACE(testing::Message() << alignment << " " << size);
            // A first round gives the buckets it touches their pages, which stay.
            void* warm = MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__, false);
            MemoryManager::Free(MemoryManager::ReAlloc(warm, size / 2 + 1, __FILE__, __LINE__, false));
            TrackedStats before = Stats();
            void* p = MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__, false);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            memset(p, 0xEE, size);
            EXPECT_EQ(MemoryManager::IsAllocated(p), bucketSize(p) == 0);
            // Shrinking through ReAlloc copies only what lies after the aligned start.
            p = MemoryManager::ReAlloc(p, size / 2 + 1, __FILE__, __LINE__, false);
            EXPECT_EQ(static_cast<uint8_t*>(p)[size / 2], 0xEE);
            MemoryManager::Free(p);
            EXPECT_EQ(Stats(), before);
        }
    }
    EXPECT_EQ(MemoryManager::AllocAligned(0, 16, __FILE__, __LINE__, false), nullptr);
}

TEST(MemoryManager, IsAllocated)
{
    MemoryManager::Init();
    bool saved = MemoryManager::ms_SystemAlloc;
    MemoryManager::ms_SystemAlloc = false;
    void* bucket = MemoryManager::Alloc(32, __FILE__, __LINE__, false);
    MemoryManager::ms_SystemAlloc = saved;
    void* tracked = MemoryManager::Alloc(2000, __FILE__, __LINE__, false);
    void* aligned = MemoryManager::AllocAligned(2000, 256, __FILE__, __LINE__, false);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    EXPECT_FALSE(MemoryManager::IsAllocated(bucket));
    EXPECT_TRUE(MemoryManager::IsAllocated(tracked));
    EXPECT_TRUE(MemoryManager::IsAllocated(aligned));
    MemoryManager::Free(bucket);
    MemoryManager::Free(tracked);
    MemoryManager::Free(aligned);
}

TEST(MemoryManager, DumpMemoryReportsNonZeroFigures)
{
    void* keep = MemoryManager::Alloc(5000, __FILE__, __LINE__, false);
    std::vector<std::pair<std::string, int64_t>> seen;
    MemoryManager::DumpMemory(
        [](void* context, const char* name, int64_t value) {
            static_cast<decltype(seen)*>(context)->emplace_back(name, value);
        },
        &seen, true);
    ASSERT_FALSE(seen.empty());
    std::vector<std::string> names;
    for (auto& [name, value] : seen) {
        EXPECT_NE(value, 0) << name;
        names.push_back(name);
    }
    std::vector<std::string> order = {"totalUsed", "free", "peakUsage"};
    EXPECT_TRUE(std::includes(order.begin(), order.end(), names.begin(), names.end(),
                              [&](const std::string& a, const std::string& b) {
                                  return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
                              }));
    EXPECT_EQ(seen.back().first, "peakUsage");
    MemoryManager::Free(keep);
}

TEST(MemoryManager, ExhaustedHeap)
{
    const std::string kReport = "Memory allocation failed: Attempting to allocate";
    ErrorCapture errors;
    RaisedErrors raised;
    MakeGlobalRoot();                             // raised reports are structs of the collector
    void* block = &errors;
    EXPECT_NE(errors.During([&] { block = MemoryManager::Alloc(kHuge, __FILE__, __LINE__, false); }).find(kReport),
              std::string::npos)
        << "exhaustion is reported as a runtime error";
    // When the report returns, the caller gets null.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { block = MemoryManager::Alloc(kHuge, __FILE__, __LINE__, false); }));
    EXPECT_EQ(block, nullptr);

    // A failed growth leaves the old block as it was.
    auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(100, __FILE__, __LINE__, false));
    memset(p, 7, 100);
    EXPECT_NE(errors.During([&] { block = MemoryManager::ReAlloc(p, kHuge, __FILE__, __LINE__, false); }).find(kReport),
              std::string::npos);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { block = MemoryManager::ReAlloc(p, kHuge, __FILE__, __LINE__, false); }));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(p[99], 7);
    MemoryManager::Free(p);

    volatile size_t huge = kHuge;                 // keeps the compiler from eliding the allocations
    char* unused = nullptr;
    EXPECT_NE(errors.During([&] { unused = new char[huge]; }).find(kReport), std::string::npos);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_THROW(unused = new char[huge], std::bad_alloc); }));
    EXPECT_EQ(unused, nullptr);
    // The nothrow form may not let an exception out: its report is shown, and it gives null.
    char sentinel = 0;
    char* nothrow = &sentinel;
    const std::string shown = errors.During([&] { nothrow = new (std::nothrow) char[huge]; });
    EXPECT_EQ(nothrow, nullptr);
    EXPECT_NE(shown.find(kReport), std::string::npos);
    FreeEveryObject();
}

// A bucket that can get no new page does not fail the request: it is served from the
// heap as a tracked block of its own size, with no report, while the heap can serve it.
TEST_F(BucketMode, ARequestWhoseBucketGetsNoPageIsATrackedBlock)
{
    ErrorCapture errors;
    RaisedErrors raised;
    MakeGlobalRoot();
    CBucketBase* bucket = kSizeBuckets[BucketIndex(16384)];
    const int32_t pages = bucket->m_pageCount;
    std::vector<void*> taken;
    void* tracked = nullptr;
    g_BucketPageFailures = 1 << 20;
    const std::string reported = errors.During([&] {
        for (int i = 0; i < 100000 && tracked == nullptr; ++i) {
            void* p = MemoryManager::Alloc(16384, __FILE__, __LINE__, true);
            if (p == nullptr) break;
            if (bucketSize(p) == 0) tracked = p;
            else taken.push_back(p);
        }
    });
    g_BucketPageFailures = 0;
    EXPECT_EQ(reported, "");
    ASSERT_NE(tracked, nullptr);
    EXPECT_TRUE(MemoryManager::IsAllocated(tracked));
    EXPECT_EQ(bucket->m_pageCount, pages);
    const auto* bytes = static_cast<const uint8_t*>(tracked);
    EXPECT_TRUE(std::all_of(bytes, bytes + 16384, [](uint8_t v) { return v == 0; }));
    MemoryManager::Free(tracked);
    for (void* p : taken)
        MemoryManager::Free(p);
    FreeEveryObject();
}

// A free block of an owned bucket outside all of its pages means a corrupt list: the
// check stops the program through the assertion handler.
TEST(MemoryManagerDeathTest, AFreeBlockOutsideItsBucketsPagesStopsTheCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);   // the debug console writes to the standard output
            alignas(16) static void* stray[2];
            stray[0] = _rvalue.m_pFreeList;
            _rvalue.m_pFreeList = stray;
            _rvalue.Check();
        },
        "Assertion failed: freeBlocksInPages");
}

TEST(MemoryManagerDeathTest, LibraryEntryPointsEndTheProgramWhenExhausted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(qf_malloc(kHuge), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(qf_calloc(SIZE_MAX / 2, 4), testing::ExitedWithCode(1), "");
    void* p = qf_malloc(10);
    EXPECT_EXIT(qf_realloc(p, kHuge), testing::ExitedWithCode(1), "");
    qf_free(p);
}

// A block the manager never handed out has no size it could copy from: growing it
// stops the program with its line rather than copy past it.
TEST(MemoryManagerDeathTest, ReAllocOfABlockItNeverMadeStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);   // the debug console writes to the standard output
            alignas(16) static uint8_t foreign[512] = {};   // room for a header before it
            MemoryManager::ReAlloc(foreign + 256, 128, __FILE__, __LINE__, false);
        },
        "Why are we reallocing a block that we didn't alloc\\?!");
}

TEST(MemoryManager, LibraryEntryPoints)
{
    auto* zeroed = static_cast<uint8_t*>(qf_calloc(10, 100));
    EXPECT_TRUE(std::all_of(zeroed, zeroed + 1000, [](uint8_t b) { return b == 0; }));
    zeroed = static_cast<uint8_t*>(qf_realloc(zeroed, 3000));
    EXPECT_TRUE(std::all_of(zeroed, zeroed + 3000, [](uint8_t b) { return b == 0; }));
    qf_free(zeroed);
    char* copy = qf_strdup("pelmont");
    EXPECT_STREQ(copy, "pelmont");
    qf_free(copy);
    qf_free(nullptr);
}

// Threads allocate, grow, shrink and free blocks of every class, checking that no
// block is shared; afterwards every statistic is back where it started.
static void Churn(uint32_t seed, int rounds)
{
    std::mt19937 rng(seed);
    const size_t sizes[] = {1, 8, 12, 16, 24, 32, 48, 64, 100, 128, 200, 256, 400, 512, 513, 2000, 16383, 16384, 16385, 40000};
    struct Live {
        uint8_t* p;
        size_t size;
        uint8_t tag;
    };
    std::vector<Live> live;
    auto check = [](const Live& b) {
        for (size_t i = 0; i < b.size; i += 1 + b.size / 16)
            if (b.p[i] != b.tag)
                return false;
        return b.p[b.size - 1] == b.tag;
    };
    for (int i = 0; i < rounds; ++i) {
        unsigned action = rng() % 8;
        if (live.empty() || action < 4) {
            size_t size = sizes[rng() % std::size(sizes)];
            auto tag = uint8_t(rng());
            auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, action == 0));
            ASSERT_NE(p, nullptr);
            memset(p, tag, size);
            live.push_back({p, size, tag});
        } else if (action < 6) {
            size_t at = rng() % live.size();
            Live& b = live[at];
            ASSERT_TRUE(check(b));
            size_t size = sizes[rng() % std::size(sizes)];
            b.p = static_cast<uint8_t*>(MemoryManager::ReAlloc(b.p, size, __FILE__, __LINE__, false));
            memset(b.p, b.tag, size);
            b.size = size;
        } else {
            size_t at = rng() % live.size();
            ASSERT_TRUE(check(live[at]));
            MemoryManager::Free(live[at].p);
            live[at] = live.back();
            live.pop_back();
        }
    }
    for (const Live& b : live) {
        ASSERT_TRUE(check(b));
        MemoryManager::Free(b.p);
    }
}

class MemoryManagerThreads : public ::testing::TestWithParam<bool> {};

TEST_P(MemoryManagerThreads, StatisticsReturnToStart)
{
    MemoryManager::Init();
    bool saved = MemoryManager::ms_SystemAlloc;
    MemoryManager::ms_SystemAlloc = GetParam();

    std::vector<std::thread> threads;
    threads.reserve(8);
    TrackedStats before = Stats();
    int64_t bucketsBefore = BucketBlocksInUse();
    int64_t pagesBefore;
    int64_t pageBytesBefore = BucketPageBytes(&pagesBefore);
    for (uint32_t t = 0; t < 8; ++t)
        threads.emplace_back(Churn, 1000 + t, 20000);
    for (std::thread& t : threads)
        t.join();

    // No trim runs here, so pages stay with their buckets; every block comes back.
    TrackedStats after = Stats();
    int64_t pagesAfter;
    int64_t pageBytesAfter = BucketPageBytes(&pagesAfter);
    EXPECT_EQ(BucketBlocksInUse(), bucketsBefore);
    EXPECT_EQ(int64_t(after.total - before.total), pageBytesAfter - pageBytesBefore);
    EXPECT_EQ(after.inUse - before.inUse, pageBytesAfter - pageBytesBefore);
    EXPECT_EQ(after.count - before.count, pagesAfter - pagesBefore);
    if (GetParam()) {
        EXPECT_EQ(after, before);
    }
    for (CBucketBase* bucket : kSizeBuckets)
        EXPECT_TRUE(bucket->Check());
    MemoryManager::ms_SystemAlloc = saved;
}

INSTANTIATE_TEST_SUITE_P(Modes, MemoryManagerThreads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SystemAlloc" : "Buckets"; });
