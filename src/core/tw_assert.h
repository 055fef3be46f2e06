// The runtime's assertion handler: invariants that correct callers never
// break. A failure is written to the debug console and stops the program, in
// every build.
#pragma once

[[noreturn]] void TWAssertFailed(const char* expression, const char* file, int line);

#define TW_ASSERT(cond) ((cond) ? (void)0 : TWAssertFailed(#cond, __FILE__, __LINE__))
