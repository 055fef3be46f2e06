// The platform side of the debug console: TConsole::Output (declared in
// core/console.h) and the switches that steer it. Standard output and the
// "-output" / "-debugoutput" files only; the debugger and the system log come later.
#pragma once

#include <atomic>

// Receives every line a TConsole writes (after formatting). Tests capture output with it.
typedef void (*ConsoleOutputHook)(const char* text);

void SetConsoleOutputHook(ConsoleOutputHook hook);  // null removes it

extern std::atomic<bool> g_bInhibitDefaultOutput;  // no copy to standard output
extern const char* g_pszDebugOutputFile;            // "-debugoutput" file, null when none; set at start-up
extern const char* g_pszOutputFile;                 // "-output" file, null when none; set at start-up
