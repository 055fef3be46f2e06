// TConsole::Output: formats a line into 4,096 bytes on the caller's stack and sends it
// to standard output, the installed hook and the output file. Safe from any thread.
#include "platform/console_output.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"

constinit std::atomic<bool> g_bInhibitDefaultOutput{false};
constinit const char* g_pszDebugOutputFile = nullptr;
constinit const char* g_pszOutputFile = nullptr;

namespace {
constinit std::atomic<ConsoleOutputHook> s_outputHook{nullptr};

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
    s_outputHook.store(hook);
}

void TConsole::Output(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
    va_end(args);

    if (!g_bInhibitDefaultOutput.load(std::memory_order_relaxed)) {
        fputs(text, stdout);
        fflush(stdout);
    }
    // TODO: forward to the debugger and the system log; both wait for the debugger link.
    if (ConsoleOutputHook hook = s_outputHook.load())
        hook(text);

    if (m_debug && g_pszDebugOutputFile)
        AppendToFile(g_pszDebugOutputFile, text);
    else if (g_pszOutputFile)
        AppendToFile(g_pszOutputFile, text);
}
