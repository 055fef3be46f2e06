// Stack-trace frames of compiled code. Every compiled function keeps one on its
// stack for as long as it runs and stores its current source line in it; the error
// reporter walks the chain from the innermost frame.
// One chain serves the whole process: compiled code runs on the main thread only.
#pragma once

#include <cstdint>

struct SQFStackTrace {
    SQFStackTrace* pNext;                         // the calling (outer) frame; null for the outermost
    const char* pName;                            // function name, constant text
    int32_t line;                                 // current source line; negative: not known (built-ins)

    static inline SQFStackTrace* s_pStart = nullptr;  // innermost frame; null: no compiled code running

    SQFStackTrace(const char* name, int32_t lineNumber) : pNext(s_pStart), pName(name), line(lineNumber)
    {
        s_pStart = this;
    }
    // Runs on every exit, unwinding included.
    ~SQFStackTrace() { s_pStart = pNext; }

    SQFStackTrace(const SQFStackTrace&) = delete;
    SQFStackTrace& operator=(const SQFStackTrace&) = delete;
};
