// Consoles: every diagnostic line of the runner goes to one of these.
// dbg_csol and rel_csol both point at the one TConsole, _dbg_csol, whose Output
// writes to standard output, the output files, the system log and the hooks that
// higher layers set (the debugger's buffer, an output hook).
// All four console objects are constant-initialised, so they work from any static
// initialiser, the memory manager's included.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Create(const wchar_t* name, bool show) = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    constexpr explicit TConsole(bool debug) : m_debug(debug) {}
    bool Create(const wchar_t*, bool) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    bool m_debug;                                 // writes to the "-debugoutput" file rather than "-output"
};

class DummyConsole : public tagIConsole {
public:
    bool Create(const wchar_t*, bool) override { return true; }
    void Output(const char*, ...) override {}
};

// Collects everything written to it in one growing text (error reports are built here).
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    bool Create(const wchar_t*, bool) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    const char* Text() const { return m_pBuffer; }

    uint32_t m_capacity;                          // bytes in m_pBuffer
    char* m_pBuffer;                              // memory manager block, terminated text
};

extern TConsole _dbg_csol;
extern tagIConsole* dbg_csol;
extern tagIConsole* rel_csol;
extern bool g_OutputDebugOutput;                  // debug output also to the system's debug output (none here yet)
extern DummyConsole g_dummyConsole;
// Start-up messages: discarded until the first start-up pass (or "-debugoutput")
// points it at the debug console.
extern tagIConsole* init_csol;

// ---------------------------------------------------------------- where TConsole writes

// Receives every message a TConsole writes (after formatting, cut to 4,095 bytes).
typedef void (*ConsoleOutputHook)(const char* text);

extern std::atomic<ConsoleOutputHook> g_pOutputFunc;  // null: none
void SetConsoleOutputHook(ConsoleOutputHook hook);  // null removes it

extern std::atomic<bool> g_fInhibitDefaultOutput;  // no copy to standard output
// The file a console with the debug flag appends to ("-debugoutput"), and the one a
// console without it appends to ("-output"), each written only while its switch is 1;
// null when not set. Each message opens and closes the file, so nothing is lost when
// the process dies.
extern uint8_t g_DebugConsoleOutput;
extern const char* g_DebugConsoleOutputFileName;
extern uint8_t g_ConsoleOutput;
extern const char* g_ConsoleOutputFileName;

// What the consoles ask of the debugger above them, filled as the program starts by the
// file that keeps its output buffer (debug/debugger_link.h).
struct ConsoleHooks {
    void (*toDebugger)(const char* text);         // to the debugger's buffer, if it asks; null: none
};
extern ConsoleHooks g_ConsoleHooks;
