// The program's script-exception state, as the catcher of last resort uses it.
//
// Not done yet: the rest of the state (the current exception, the handler search)
// and the try machinery come with the interpreter's exception handling; the handler
// value is not yet a collector root, so whoever sets it keeps its object alive.
#pragma once

#include "core/rvalue.h"

extern RValue g_ExceptionUnhandledHandler;        // exception_unhandled_handler's value; unset at start
extern bool g_fExceptionThrown;                   // set from a throw until a catch block finishes
extern bool g_fExceptionUnwinding;                // frames are being left to reach a handler
