// The script call stack as scripts read it (debug_get_callstack): the compiled code's
// stack-trace frames, newest first.
#pragma once

#include <string>
#include <vector>

#include "core/rvalue.h"

class CInstance;

// debug_get_callstack([maxdepth = 100]): an array of "name:line" texts (line counted
// from 1; a frame with no known line gives its name alone), newest frame first, at most
// maxdepth of them, then the real 0. A negative maxdepth counts as 0.
void F_VMGetCallStack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Records the script call stack of an error report (its frames, innermost first), which
// vmGetCallStack then returns, one frame a line. Main thread only.
void Debug_RecordCallStack(const std::vector<std::string>& frames);
// The script call stack the error reporting last recorded; empty text when none.
const char* vmGetCallStack();
