// The rollback library's clock, configuration, log and invariant check.
#include "rollback/rollback_platform.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

bool g_start_taken = false;
timespec g_start{};

uint32_t ElapsedMS()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t ms = int64_t(now.tv_sec - g_start.tv_sec) * 1000 +
                       (int64_t(now.tv_nsec) - int64_t(g_start.tv_nsec)) / 1000000;
    return uint32_t(ms);
}

// Taken when the program loads, so that the clock and the random seed start together.
struct StartUp {
    StartUp()
    {
        uint32_t ms = 0;
        if (g_start_taken) {
            ms = ElapsedMS();
        } else {
            clock_gettime(CLOCK_MONOTONIC, &g_start);
            g_start_taken = true;
        }
        srand(ms + unsigned(getpid()));
    }
};
StartUp g_start_up;

struct LogState {
    bool enabled = false;
    FILE* file = nullptr;    // null: standard output
};

LogState& GetLogState()
{
    static LogState state = [] {
        LogState s;
        s.enabled = RollbackPlatform::GetConfigBool("rollback_log");
        if (s.enabled && RollbackPlatform::GetConfigBool("rollback_log_file")) {
            char name[64];
            snprintf(name, sizeof name, "log-%d.log", RollbackPlatform::GetProcessID());
            s.file = fopen(name, "w");  // an unwritable folder leaves the lines on standard output
        }
        return s;
    }();
    return state;
}

// Whether a debugger traces this process (a trap would otherwise end it).
bool DebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

}  // namespace

namespace RollbackPlatform {

uint32_t GetCurrentTimeMS()
{
    if (!g_start_taken) {
        clock_gettime(CLOCK_MONOTONIC, &g_start);
        g_start_taken = true;
        return 0;
    }
    return ElapsedMS();
}

int GetProcessID() { return int(getpid()); }

void AssertFailed(char* message)
{
    fprintf(stderr, "%s\n", message);
    fflush(stderr);
}

int CreateDirectory(const char* path) { return mkdir(path, 0755); }

int GetConfigInt(const char* name)
{
    const char* value = getenv(name);
    if (!value) return 0;
    return int(strtol(value, nullptr, 10));
}

bool GetConfigBool(const char* name)
{
    const char* value = getenv(name);
    return value && strcasecmp(value, "true") == 0;
}

// Without a debugger a trap signal would end the game; the messages before it are
// what matters, so the run goes on.
void DebugBreak()
{
    if (DebuggerAttached()) raise(SIGTRAP);
}

}  // namespace RollbackPlatform

namespace Rollback {

bool LogEnabled() { return GetLogState().enabled; }

void Log(const char* format, ...)
{
    LogState& state = GetLogState();
    if (!state.enabled) return;
    // Taken once, at the first logged line, as a one-time initialisation.
    static const uint32_t base = RollbackPlatform::GetCurrentTimeMS();
    const uint32_t ms = RollbackPlatform::GetCurrentTimeMS() - base;
    FILE* out = state.file ? state.file : stdout;
    fprintf(out, "%d.%03d : ", int(ms / 1000), int(ms % 1000));
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    if (state.file) fflush(state.file);
}

// A broken invariant ends the process as a failure (abort, so that debuggers and
// fuzzers stop there): the state it guards is already wrong, and carrying on would
// only spread it.
void AssertionFailed(const char* condition, const char* file, int line)
{
    char message[1024];
    snprintf(message, sizeof message, "Assertion: %s @ %s:%d (pid:%d)", condition, file, line,
             RollbackPlatform::GetProcessID());
    Log("%s\n\n\n\n", message);
    RollbackPlatform::AssertFailed(message);
    std::abort();
}

}  // namespace Rollback
