// The program's script-exception state, as the catcher of last resort uses it.
//
// The current exception value lives with the throws (script/js_errors.h); the handler's
// object is kept alive as a global object by exception_unhandled_handler.
#pragma once

#include "core/rvalue.h"

extern RValue g_ExceptionUnhandledHandler;        // exception_unhandled_handler's value; unset at start
extern bool g_fExceptionThrown;                   // set from a throw until a catch block finishes
extern bool g_fDoExceptionUnwind;                 // frames are being left to reach a handler
