// The rollback library's only ties to the operating system: a monotonic clock in
// milliseconds, the process id, configuration from environment variables, the
// diagnostic log ("rollback_log", "rollback_log_file") and the invariant check.
#pragma once

#include <cstdint>

namespace RollbackPlatform {

uint32_t GetCurrentTimeMS();           // ms since the library's start time
int GetProcessID();
void AssertFailed(char* message);      // the message and a newline on standard error
int CreateDirectory(const char* path); // mode 0755; the system call's result
int GetConfigInt(const char* name);    // the environment variable as a decimal; 0 when unset
bool GetConfigBool(const char* name);  // true when it reads "true" in any case
void DebugBreak();                     // a trap signal when a debugger is attached

}  // namespace RollbackPlatform

namespace Rollback {

// printf-style diagnostic line; the caller puts the newline in the format.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LogEnabled();  // so that callers skip building costly descriptions

// An internal invariant broke: logged, written to standard error, and the process ends.
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);

}  // namespace Rollback

#define ROLLBACK_ASSERT(cond) \
    do { \
        if (!(cond)) ::Rollback::AssertionFailed(#cond, __FILE__, __LINE__); \
    } while (0)
