// The console objects; TConsole::Output, which writes the whole message to standard
// output, then the message cut to 4,096 bytes (formatted on the caller's stack) to the
// hooks, the system log and the console's file, taking no lock, so it is safe from any
// thread; and TErrStreamConsole, which collects text in a growing memory manager block.
// TConsole's vtable is emitted with Output, so Output lives here beside the console
// object: the core library needs no layer above it to link.
#include "core/console.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"

constinit TConsole _dbg_csol(true);
constinit tagIConsole* dbg_csol = &_dbg_csol;
constinit tagIConsole* rel_csol = &_dbg_csol;
bool g_OutputDebugOutput = false;
constinit DummyConsole g_dummyConsole;
constinit tagIConsole* init_csol = &g_dummyConsole;

constinit std::atomic<bool> g_fInhibitDefaultOutput{false};
constinit uint8_t g_DebugConsoleOutput = 0;
constinit const char* g_DebugConsoleOutputFileName = nullptr;
constinit uint8_t g_ConsoleOutput = 0;
constinit const char* g_ConsoleOutputFileName = nullptr;
constinit std::atomic<ConsoleOutputHook> g_pOutputFunc{nullptr};
ConsoleHooks g_ConsoleHooks = {nullptr};

namespace {

void AppendToFile(const char* path, const char* text)
{
    FILE* f = fopen(path, "a+");
    if (!f)
        return;                                   // nowhere left to report it
    fputs(text, f);
    fclose(f);
}

}  // namespace

void SetConsoleOutputHook(ConsoleOutputHook hook)
{
    g_pOutputFunc.store(hook);
}

void TConsole::Output(const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list args;
    if (!g_fInhibitDefaultOutput.load(std::memory_order_relaxed)) {
        va_start(args, format);
        vfprintf(stdout, format, args);           // standard output gets the message uncut
        va_end(args);
    }
    char text[4096];
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
    va_end(args);
    fflush(stdout);

    if (g_ConsoleHooks.toDebugger != nullptr)
        g_ConsoleHooks.toDebugger(text);
    if (ConsoleOutputHook hook = g_pOutputFunc.load())
        hook(text);
    if (g_OutputDebugOutput)
        syslog(LOG_DEBUG, "%s", text);
    const bool on = (m_debug ? g_DebugConsoleOutput : g_ConsoleOutput) == 1;
    const char* file = m_debug ? g_DebugConsoleOutputFileName : g_ConsoleOutputFileName;
    if (on && file != nullptr)
        AppendToFile(file, text);
}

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
