// Error objects and script throws, and the script-settable handler of exceptions
// nobody catches.
//
// A throw searches the try records of interpreter frames across nested runs; with
// no handler, an error struct of the runtime's own errors (class "QFTWSException")
// leaves as the native QFTWSException, and any other value is reported as a runtime
// error. Compiled code runs no interpreter frames, so its throws always end there.
#pragma once

#include "core/object_model.h"

class QFObjectBase;
class CInstance;
struct RValue;

extern RValue g_exceptionVar;                     // the value last thrown; holds a reference
// The prototype the error kinds share, g_pErrorPrototype, is kept with the other
// shared prototypes (core/object_model.h).

// Out becomes a new error object of the kind (class "Error"): "message" (argument 0's
// text), "name", "callstack", and raw slot 0 holding a struct whose "constructor" is
// the error object.
void NativeErrorCall(const char* name, QFObjectBase* prototype, RValue& out, CInstance* self, CInstance* other,
                     int argc, RValue* args);
void F_JSSyntaxErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSRangeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSReferenceErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSTypeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSURIErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Build an error object of the kind with the message and throw it.
void JSThrowSyntaxError(const char* message);
void JSThrowRangeError(const char* message);
void JSThrowReferenceError(const char* message);
// Reports the message as a runtime error (no error object).
void JSThrowTypeError(const char* message);
// Throws a ReferenceError "unimplemented function".
void JS_Global_unimplemented(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// "@@try_hook@@"(catch, finally), "@@try_unhook@@": try records of interpreter frames.
void F_JSTryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSTryUnHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "@@throw@@"(value): throws the value.
void F_JSThrow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void QFThrow(RValue* value);
// The search for a handler; with none left, raises or reports the exception value.
void UnwindExceptionStack();
void F_JSFinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSFinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "exception_unhandled_handler"(handler): installs the handler, returns the previous one.
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
