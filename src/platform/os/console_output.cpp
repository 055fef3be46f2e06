// TConsole::Output: the whole message to standard output, then the message cut to
// 4,096 bytes (formatted on the caller's stack) to the hook, the system log and the
// console's file. Takes no lock; safe from any thread.
#include "platform/os/console_output.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

#include "core/console.h"

constinit std::atomic<bool> g_fInhibitDefaultOutput{false};
constinit const char* g_DebugConsoleOutputFileName = nullptr;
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
    const char* file = m_debug ? g_DebugConsoleOutputFileName : g_ConsoleOutputFileName;
    if (file != nullptr)
        AppendToFile(file, text);
}
