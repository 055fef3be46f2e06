// The console objects, and TErrStreamConsole, which collects text in a growing
// memory manager block. TConsole::Output lives in the platform layer.
#include "core/console.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"

constinit TConsole _dbg_csol(true);
constinit tagIConsole* dbg_csol = &_dbg_csol;
constinit tagIConsole* rel_csol = &_dbg_csol;
bool g_OutputDebugOutput = false;
constinit DummyConsole g_dummyConsole;
constinit tagIConsole* init_csol = &g_dummyConsole;

namespace {
constexpr uint32_t kInitialCapacity = 102400;
constexpr size_t kMaxPiece = 16384 - 1;           // one Output adds at most this many bytes
constexpr uint32_t kGrowthSlack = 1024;
}  // namespace

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kInitialCapacity),
      m_pBuffer(static_cast<char*>(MemoryManager::Alloc(kInitialCapacity, __FILE__, __LINE__, false)))
{
    if (m_pBuffer)
        m_pBuffer[0] = '\0';
    else
        m_capacity = 0;
}

TErrStreamConsole::~TErrStreamConsole()
{
    MemoryManager::Free(m_pBuffer);
}

// Formats straight into the buffer (measuring first), so consoles on different
// threads share nothing.
void TErrStreamConsole::Output(const char* format, ...)
{
    if (!m_pBuffer)
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int wanted = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (wanted > 0) {
        size_t added = size_t(wanted) < kMaxPiece ? size_t(wanted) : kMaxPiece;
        size_t length = strlen(m_pBuffer);
        if (length + added + 2 >= m_capacity) {
            uint64_t capacity = uint64_t(m_capacity) + added + kGrowthSlack;
            void* grown = capacity <= UINT32_MAX
                              ? MemoryManager::ReAlloc(m_pBuffer, size_t(capacity), __FILE__, __LINE__, true)
                              : nullptr;
            if (grown) {
                m_pBuffer = static_cast<char*>(grown);
                m_capacity = uint32_t(capacity);
            } else {
                // Out of room: keep what fits rather than lose the report.
                added = m_capacity - 1 - length;
            }
        }
        if (added > 0)
            vsnprintf(m_pBuffer + length, added + 1, format, again);
    }
    va_end(again);
}
