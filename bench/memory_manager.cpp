// Small-block allocation: the memory manager's buckets against the system malloc and
// mimalloc, on one thread and on eight. Three patterns: a block freed at
// once (the lock and pointer-pop path), a batch of blocks allocated then freed
// (free-list churn), and blocks allocated on producer threads and freed on consumer
// threads (blocks crossing threads). mimalloc is loaded with dlopen, privately, so that
// it does not replace malloc under the memory manager; it is skipped when missing.
// (jemalloc cannot be loaded this way: its library needs static TLS, and linking it
// would replace malloc for the whole process.)
#include <benchmark/benchmark.h>
#include "peer_ratio.h"
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/main_thread.h"
#include "core/memory_manager.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kBatch = 512;

void* Symbol(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

struct Manager {
    static bool Ready() { return true; }
    static void* Alloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* p) { MemoryManager::Free(p); }
};

struct System {
    static bool Ready() { return true; }
    static void* Alloc(size_t size) { return malloc(size); }
    static void Free(void* p) { free(p); }
};

struct Mimalloc {
    using AllocFn = void* (*)(size_t);
    using FreeFn = void (*)(void*);
    static inline AllocFn s_alloc = reinterpret_cast<AllocFn>(Symbol("libmimalloc.so.2", "mi_malloc"));
    static inline FreeFn s_free = reinterpret_cast<FreeFn>(Symbol("libmimalloc.so.2", "mi_free"));
    static bool Ready() { return s_alloc != nullptr && s_free != nullptr; }
    static void* Alloc(size_t size) { return s_alloc(size); }
    static void Free(void* p) { s_free(p); }
};

template <class A>
bool Skipped(benchmark::State& state)
{
    if (A::Ready()) return false;
    state.SkipWithError("allocator library not installed");
    return true;
}

template <class A>
void AllocFree(benchmark::State& state)
{
    if (Skipped<A>(state)) return;
    size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = A::Alloc(size);
        benchmark::DoNotOptimize(p);
        A::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class A>
void Batch(benchmark::State& state)
{
    if (Skipped<A>(state)) return;
    size_t size = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks)
            p = A::Alloc(size);
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks)
            A::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Four producers each hand 64 Ki blocks to their own consumer through a ring.
template <class A>
void ProducerConsumer(benchmark::State& state)
{
    if (Skipped<A>(state)) return;
    constexpr int kPairs = 4;
    constexpr int kBlocks = 1 << 16;
    constexpr size_t kRing = 1024;
    const size_t size = size_t(state.range(0));
    struct Ring {
        void* slots[kRing];
        alignas(64) std::atomic<size_t> head{0};
        alignas(64) std::atomic<size_t> tail{0};
    };
    for (auto _ : state) {
        std::vector<Ring> rings(kPairs);
        std::vector<std::thread> threads;
        for (int i = 0; i < kPairs; ++i) {
            Ring& ring = rings[size_t(i)];
            threads.emplace_back([&ring, size] {
                for (int n = 0; n < kBlocks; ++n) {
                    void* p = A::Alloc(size);
                    const size_t t = ring.tail.load(std::memory_order_relaxed);
                    while (t - ring.head.load(std::memory_order_acquire) == kRing) std::this_thread::yield();
                    ring.slots[t % kRing] = p;
                    ring.tail.store(t + 1, std::memory_order_release);
                }
            });
            threads.emplace_back([&ring] {
                for (int n = 0; n < kBlocks; ++n) {
                    const size_t h = ring.head.load(std::memory_order_relaxed);
                    while (ring.tail.load(std::memory_order_acquire) == h) std::this_thread::yield();
                    A::Free(ring.slots[h % kRing]);
                    ring.head.store(h + 1, std::memory_order_release);
                }
            });
        }
        for (std::thread& t : threads) t.join();
    }
    state.SetItemsProcessed(state.iterations() * kPairs * kBlocks);
}

#define TW_ALLOC_BENCH(pattern, name, A) \
    BENCHMARK(pattern<A>)->Name(#pattern "/" name)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(8)

TW_ALLOC_BENCH(AllocFree, "Manager", Manager);
TW_ALLOC_BENCH(AllocFree, "Malloc", System);
TW_ALLOC_BENCH(AllocFree, "Mimalloc", Mimalloc);
TW_ALLOC_BENCH(Batch, "Manager", Manager);
TW_ALLOC_BENCH(Batch, "Malloc", System);
TW_ALLOC_BENCH(Batch, "Mimalloc", Mimalloc);
BENCHMARK(ProducerConsumer<Manager>)->Name("ProducerConsumer/Manager")->Arg(64)->Arg(256)->UseRealTime();
BENCHMARK(ProducerConsumer<System>)->Name("ProducerConsumer/Malloc")->Arg(64)->Arg(256)->UseRealTime();
BENCHMARK(ProducerConsumer<Mimalloc>)->Name("ProducerConsumer/Mimalloc")->Arg(64)->Arg(256)->UseRealTime();

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Manager/", "/Mimalloc/"}, PeerRule{"/Manager/", "/Malloc/"});
