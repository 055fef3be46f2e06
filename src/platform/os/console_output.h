// The platform side of the consoles: TConsole::Output (declared in core/console.h)
// and the switches that steer where a message goes: standard output, the debugger's
// output buffer (through ConsoleHooks), the output hook, the system log and the
// "-output" / "-debugoutput" files.
#pragma once

#include <atomic>

// Receives every message a TConsole writes (after formatting, cut to 4,095 bytes).
typedef void (*ConsoleOutputHook)(const char* text);

extern std::atomic<ConsoleOutputHook> g_pOutputFunc;  // null: none
void SetConsoleOutputHook(ConsoleOutputHook hook);  // null removes it

extern std::atomic<bool> g_fInhibitDefaultOutput;  // no copy to standard output
// The file a console with the debug flag appends to ("-debugoutput"), and the one a
// console without it appends to ("-output"); null when not set. Each message opens
// and closes the file, so nothing is lost when the process dies.
extern const char* g_DebugConsoleOutputFileName;
extern const char* g_ConsoleOutputFileName;

// What the consoles ask of the debugger above them, filled as the program starts by the
// file that keeps its output buffer (debug/debugger_link.h).
struct ConsoleHooks {
    void (*toDebugger)(const char* text);         // to the debugger's buffer, if it asks; null: none
};
extern ConsoleHooks g_ConsoleHooks;
