// What every harness shares: a quiet runtime (diagnostics dropped, errors only
// marked), and the memory budget each input must keep to.
//
// The budget: the memory manager keeps a peak of the bytes in its tracked blocks,
// and the sanitizer and fuzz builds make every block a tracked one. An input may
// raise that peak by at most 64 times its size plus a fixed allowance; a reader
// that costs more (an allocation sized by a claimed count, output that repeats
// shared records) aborts the run, so libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/memory_manager.h"
#include "script/code_error.h"

namespace fuzz {

constexpr uint64_t kBudgetFactor = 64;
constexpr uint64_t kDefaultAllowance = uint64_t(1) << 20;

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

inline void Check(bool ok, const char* what)
{
    if (!ok) Fail(what);
}

// Measures the peak of tracked memory from construction to Finish (or destruction).
class MemoryBudget {
public:
    explicit MemoryBudget(size_t inputSize, uint64_t allowance = kDefaultAllowance)
        : m_limit(kBudgetFactor * inputSize + allowance), m_start(MemoryManager::m_Total)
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
        const uint64_t used = MemoryManager::m_Peak > m_start ? MemoryManager::m_Peak - m_start : 0;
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
    bool m_done = false;
};

// Clears the error mark before a reader runs; true afterwards when it reported.
class ErrorMark {
public:
    ErrorMark() { Code_Error_Occured = false; }
    bool Reported() const { return Code_Error_Occured.load(); }
};

}  // namespace fuzz
