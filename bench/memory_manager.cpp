// Small-block allocation: the memory manager's buckets against the system malloc,
// on one thread and on eight. Two patterns: a block freed at once (the lock and
// pointer-pop path), and a batch of blocks allocated then freed (free-list churn).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/memory_manager.h"

namespace {

constexpr int kBatch = 512;

struct Manager {
    static void* Alloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* p) { MemoryManager::Free(p); }
};

struct System {
    static void* Alloc(size_t size) { return malloc(size); }
    static void Free(void* p) { free(p); }
};

template <class A>
void AllocFree(benchmark::State& state)
{
    MemoryManager::Init();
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
    MemoryManager::Init();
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

}  // namespace

BENCHMARK(AllocFree<Manager>)->Name("AllocFree/Manager")->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(8);
BENCHMARK(AllocFree<System>)->Name("AllocFree/Malloc")->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(8);
BENCHMARK(Batch<Manager>)->Name("Batch/Manager")->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(8);
BENCHMARK(Batch<System>)->Name("Batch/Malloc")->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(8);
