// The text nursery (see text_nursery.h).
#include "core/text_nursery.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/threads.h"

uint8_t* g_pStringNursery = nullptr;
int64_t g_nStringNurserySize = 0;
int64_t g_nStringNurseryTargetSize = 0;
uint8_t* g_pCurrStringNursery = nullptr;
int64_t g_nStringNurseryFree = 0;
uint8_t* g_pStringNurseryLastAlloc = nullptr;
void* g_pStringNurseryTemp = nullptr;

namespace {

// Made on first use and never deleted, so it outlives the other globals at exit.
Mutex* NurseryMutex()
{
    static Mutex* mutex = new Mutex("NurseryMutex");
    return mutex;
}

// Scope guard: locks on construction, unlocks on destruction.
struct NurseryLocker {
    NurseryLocker() { NurseryMutex()->Lock(); }
    ~NurseryLocker() { NurseryMutex()->Unlock(); }
    NurseryLocker(const NurseryLocker&) = delete;
    NurseryLocker& operator=(const NurseryLocker&) = delete;
};

}

// Hands out the next len bytes of the block in use. When they do not fit, a new overflow block
// becomes the block in use, and what was left of the previous one stays unused until the reset.
void* NurseryAlloc(size_t len)
{
    NurseryLocker lock;
    if (int64_t(len) > g_nStringNurseryFree) {
        // With a target of 1000, a request for 200 that does not fit raises it to 1500; a request
        // for 4000 raises it to 6000. The main block takes this size at the next reset.
        int64_t target = g_nStringNurseryTargetSize * 3 / 2;
        if (target < int64_t(len)) target = int64_t(len) * 3 / 2;
        g_nStringNurseryTargetSize = target;
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(sizeof(void*) + size_t(target), __FILE__, __LINE__, true));
        // The block's first bytes hold the link to the previous overflow block, which NurseryReset
        // follows; the data starts after them.
        std::memcpy(block, &g_pStringNurseryTemp, sizeof(void*));
        g_pStringNurseryTemp = block;
        g_pCurrStringNursery = block + sizeof(void*);
        g_nStringNurseryFree = target;
    }
    uint8_t* result = g_pCurrStringNursery;
    g_pStringNurseryLastAlloc = result;
    g_pCurrStringNursery += len;
    g_nStringNurseryFree -= int64_t(len);
    return result;
}

void NurseryFree(void* block)
{
    NurseryLocker lock;
    if (block == nullptr || block != g_pStringNurseryLastAlloc) return;
    // The distance to the next free byte is the allocation's length, so no size needs storing.
    // Clearing the last allocation below makes a second free of the same block do nothing.
    g_nStringNurseryFree += g_pCurrStringNursery - static_cast<uint8_t*>(block);
    g_pCurrStringNursery = static_cast<uint8_t*>(block);
    g_pStringNurseryLastAlloc = nullptr;
}

void NurseryReset()
{
    NurseryLocker lock;
    while (g_pStringNurseryTemp != nullptr) {
        // The link is read before its block is freed, as it lives inside that block.
        void* next;
        std::memcpy(&next, g_pStringNurseryTemp, sizeof(void*));
        MemoryManager::Free(g_pStringNurseryTemp);
        g_pStringNurseryTemp = next;
    }
    if (g_nStringNurseryTargetSize != g_nStringNurserySize) {
        g_pStringNursery = static_cast<uint8_t*>(MemoryManager::ReAlloc(g_pStringNursery, size_t(g_nStringNurseryTargetSize), __FILE__, __LINE__, false));
        g_nStringNurserySize = g_nStringNurseryTargetSize;
    }
    // The current pointer may still point into an overflow block freed above, or into the main
    // block's old place, so it is set again on every reset.
    g_pCurrStringNursery = g_pStringNursery;
    g_nStringNurseryFree = g_nStringNurseryTargetSize;
    g_pStringNurseryLastAlloc = nullptr;
}

void NurseryCheck()
{
    NurseryLocker lock;
}

// Text needs no terminator and may contain zero bytes: exactly len bytes are copied.
char* NurseryStrDup(const char* text, size_t len)
{
    char* copy = static_cast<char*>(NurseryAlloc(len + 1));
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}
