// What every harness shares: a quiet runtime (diagnostics dropped, errors only
// marked), the memory budget a harness may put on its inputs, and the time budget
// that the entry point (support/entry.cpp) puts on every input of every harness.
//
// A harness defines FuzzOneInput; the entry point around it is LLVMFuzzerTestOneInput.
//
// The budget: the memory manager keeps a peak of the bytes in its tracked blocks,
// and the sanitizer and fuzz builds make every block a tracked one. An input may
// raise that peak by at most 64 times its size plus a fixed allowance, and a game
// data chunk by at most what the chunk loaders' budget allows for its length; a reader
// that costs more (an allocation sized by a claimed count, output that repeats
// shared records) aborts the run, so libFuzzer keeps the input.
//
// The time budget: the thread's CPU time for one input may be at most 64 us per byte
// of it plus a fixed allowance of 1 s (TW_FUZZ_TIME_ALLOWANCE_MS where a harness's
// .cmake sets more), sanitizers included; the allowance covers what a reader may do
// up to its own output limits on a busy machine. A reader whose time grows faster
// than its input (a quadratic scan, a claimed count that drives a loop) aborts the
// run, measured in CPU time where libFuzzer's 5-second timeout counts the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "script/code_error.h"

// The harness's body, called once per input by the entry point.
int FuzzOneInput(const uint8_t* data, size_t size);

namespace fuzz {

constexpr uint64_t kBudgetFactor = 64;
constexpr uint64_t kDefaultAllowance = uint64_t(1) << 20;
constexpr uint64_t kNanosecondsPerByte = 64000;
#ifdef TW_FUZZ_TIME_ALLOWANCE_MS
constexpr uint64_t kTimeAllowanceMs = TW_FUZZ_TIME_ALLOWANCE_MS;
#else
constexpr uint64_t kTimeAllowanceMs = 1000;
#endif

// Set by a harness whose inputs run in a booted game: after each input the collector
// takes one automatic step, as it does after every frame of play, so that what an
// input made and dropped is freed as it would be in the game.
inline bool g_collectAfterEachInput = false;

// Diagnostics would only slow the run; errors return after marking themselves, so a
// refusal can be checked through Code_Error_Occured.
inline void QuietRuntime()
{
    dbg_csol = &g_dummyConsole;
    rel_csol = &g_dummyConsole;
    g_fNoErrorWindow = true;
    g_fSuppressErrors = true;
}

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "harness check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Where the body of a chunk image starts (the seed writers' form, fuzz/chunk_image.py):
// its first word, when that lies inside the image past the word; else right after it.
inline uint32_t ChunkBodyAt(const uint8_t* image, size_t size)
{
    uint32_t at;
    std::memcpy(&at, image, sizeof at);
    return at < 4 || at > size ? 4 : at;
}

inline void Check(bool ok, const char* what)
{
    if (!ok) Fail(what);
}

// The length of a chunk that a loader reads: its memory budget is the one every chunk
// loader keeps to (core/game_chunk.h). A loader counts what it builds; the growth of
// containers and the allocator's headers may add as much again.
struct ChunkLength {
    uint64_t bytes;
};

// Measures the peak of tracked memory from construction to Finish (or destruction).
// Budgets nest: an inner one (one chunk's load) hands its peak on to the outer one.
class MemoryBudget {
public:
    explicit MemoryBudget(size_t inputSize, uint64_t allowance = kDefaultAllowance)
        : m_limit(kBudgetFactor * inputSize + allowance), m_start(MemoryManager::m_Total), m_outerPeak(MemoryManager::m_Peak)
    {
        MemoryManager::m_Peak = MemoryManager::m_Total;
    }
    // extra: what the loader may make beyond the chunk's budget, where the format lets
    // it copy texts from elsewhere in the file (script sources).
    explicit MemoryBudget(ChunkLength chunk, uint64_t extra = 0)
        : m_limit(2 * ChunkMemoryLimit(chunk.bytes) + extra), m_start(MemoryManager::m_Total),
          m_outerPeak(MemoryManager::m_Peak)
    {
        MemoryManager::m_Peak = MemoryManager::m_Total;
    }
    ~MemoryBudget() { Finish(); }
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    void Finish()
    {
        if (m_done) return;
        m_done = true;
        const uint64_t peak = MemoryManager::m_Peak;
        if (m_outerPeak > MemoryManager::m_Peak) MemoryManager::m_Peak = m_outerPeak;
        const uint64_t used = peak > m_start ? peak - m_start : 0;
        if (used > m_limit) {
            std::fprintf(stderr, "harness check failed: the input raised memory in use by %llu bytes, over its budget of %llu\n",
                         static_cast<unsigned long long>(used), static_cast<unsigned long long>(m_limit));
            std::fflush(stderr);
            std::abort();
        }
    }

private:
    uint64_t m_limit;
    uint64_t m_start;
    uint64_t m_outerPeak;                         // the peak an enclosing budget had seen
    bool m_done = false;
};

// Tracked memory from construction to Finish must end where it began: for work that
// has to free all it made (a load and unload, a refused read).
class NothingLeft {
public:
    NothingLeft() : m_total(MemoryManager::m_Total), m_blocks(MemoryManager::m_StandardCount) {}

    void Finish(const char* what) const
    {
        if (MemoryManager::m_Total == m_total && MemoryManager::m_StandardCount == m_blocks) return;
        std::fprintf(stderr, "harness check failed: %s (%lld bytes in %d blocks left)\n", what,
                     static_cast<long long>(MemoryManager::m_Total - m_total), MemoryManager::m_StandardCount - m_blocks);
        std::fflush(stderr);
        std::abort();
    }

private:
    uint64_t m_total;
    int32_t m_blocks;
};

// Measures the thread's CPU time from construction to Finish.
class TimeBudget {
public:
    explicit TimeBudget(size_t inputSize)
        : m_limit(kNanosecondsPerByte * inputSize + kTimeAllowanceMs * 1000000), m_start(Now())
    {
    }
    TimeBudget(const TimeBudget&) = delete;
    TimeBudget& operator=(const TimeBudget&) = delete;

    void Finish() const
    {
        const uint64_t used = Now() - m_start;
        if (used > m_limit) {
            std::fprintf(stderr, "harness check failed: the input took %llu ms of CPU time, over its budget of %llu ms\n",
                         static_cast<unsigned long long>(used / 1000000), static_cast<unsigned long long>(m_limit / 1000000));
            std::fflush(stderr);
            std::abort();
        }
    }

private:
    // CPU time rather than wall time: a busy machine must not fail an input.
    static uint64_t Now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
    }

    uint64_t m_limit;
    uint64_t m_start;
};

// Clears the error mark before a reader runs; true afterwards when it reported.
class ErrorMark {
public:
    ErrorMark() { Code_Error_Occured = false; }
    bool Reported() const { return Code_Error_Occured.load(); }
};

}  // namespace fuzz
