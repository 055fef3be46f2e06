// How much memory the test process holds, to measure a reader's bound: the live heap
// under AddressSanitizer (whose quarantine keeps freed blocks resident), else the
// resident set. A Watch samples it while a hostile peer works on the runner.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header is not installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

inline int64_t HeldBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    int64_t kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atoll(line + 6);
        std::fclose(f);
    }
    return kb * 1024;
#endif
}

struct HeldWatch {
    int64_t base = HeldBytes();
    int64_t peak = base;
    void Sample() { peak = std::max(peak, HeldBytes()); }
    int64_t Growth() const { return peak - base; }
};
