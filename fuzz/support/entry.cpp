// The one entry point of every harness: runs the harness's body on the input within
// the time budget of support/harness.h, lets the collector take its step after an
// input of a booted game, and fails the run when the inputs keep memory.
#include <cstdio>
#include <cstdlib>

#include "core/gc.h"
#include "support/harness.h"

namespace {

// What the inputs keep: tracked bytes after an input (its collector step included)
// less before it. Over each window of inputs after the first, where caches fill, the
// inputs may keep at most the budget between them: a reader or a game path that keeps
// a little of every input grows without end, and no single input shows it.
constexpr uint64_t kGrowthWindow = 10000;
constexpr int64_t kGrowthBudget = int64_t(4) << 20;

uint64_t g_inputs = 0;
int64_t g_kept = 0;                               // bytes kept by this window's inputs

void CheckGrowth(int64_t kept)
{
    g_kept += kept;
    if (++g_inputs % kGrowthWindow != 0) return;
    if (g_inputs > kGrowthWindow && g_kept > kGrowthBudget) {
        std::fprintf(stderr, "harness check failed: inputs %llu to %llu kept %lld bytes, over the budget of %lld\n",
                     static_cast<unsigned long long>(g_inputs - kGrowthWindow + 1),
                     static_cast<unsigned long long>(g_inputs), static_cast<long long>(g_kept),
                     static_cast<long long>(kGrowthBudget));
        std::fflush(stderr);
        std::abort();
    }
    g_kept = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t before = int64_t(MemoryManager::m_Total);
    const fuzz::TimeBudget budget(size);
    const int status = FuzzOneInput(data, size);
    budget.Finish();
    if (fuzz::g_collectAfterEachInput) DoGenerationalGC(-1);
    CheckGrowth(int64_t(MemoryManager::m_Total) - before);
    return status;
}
