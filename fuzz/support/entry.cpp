// The one entry point of every harness: runs the harness's body on the input within
// the time budget of support/harness.h, lets the collector take its step after an
// input of a booted game, and fails the run when the inputs keep memory.
#include <cstdio>
#include <cstdlib>

#include "core/gc.h"
#include "core/gc_thread.h"
#include "support/harness.h"

namespace {

// What the inputs keep: the tracked bytes at the end of a window of inputs (each
// input's collector step included) less those at the end of the window before. Over
// each window after the first, where caches fill, the inputs may keep at most the
// budget between them: a reader or a game path that keeps a little of every input
// grows without end, and no single input shows it. The total is read across the whole
// window, not summed from each input's own change: the collector thread frees what a
// step swept while libFuzzer makes the next input, outside every input, and a sum of
// the inputs' changes counted all the sweeps' garbage as kept (score replies: 5.5 MB
// "kept" over 10,000 inputs while the total grew by 0.6 MB).
constexpr uint64_t kGrowthWindow = 10000;
constexpr int64_t kGrowthBudget = int64_t(4) << 20;

uint64_t g_inputs = 0;
int64_t g_windowStart = 0;                        // tracked bytes when this window began

// The tracked total once the collector thread has freed what the sweeps so far gave it.
int64_t SettledTotal()
{
    if (fuzz::g_collectAfterEachInput) WaitForGCThread();
    return int64_t(MemoryManager::m_Total);
}

void CheckGrowth()
{
    if (++g_inputs % kGrowthWindow != 0) return;
    const int64_t total = SettledTotal();
    const int64_t kept = total - g_windowStart;
    g_windowStart = total;
    if (g_inputs > kGrowthWindow && kept > kGrowthBudget) {
        std::fprintf(stderr, "harness check failed: inputs %llu to %llu kept %lld bytes, over the budget of %lld\n",
                     static_cast<unsigned long long>(g_inputs - kGrowthWindow + 1),
                     static_cast<unsigned long long>(g_inputs), static_cast<long long>(kept),
                     static_cast<long long>(kGrowthBudget));
        std::fflush(stderr);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TimeBudget budget(size);
    const int status = FuzzOneInput(data, size);
    budget.Finish();
    if (fuzz::g_collectAfterEachInput) DoGenerationalGC(-1);
    CheckGrowth();
    return status;
}
