// Error objects, throws and the unhandled-exception handler.
#include "core/js_errors.h"

#include "core/rvalue.h"

// Holds one global script value, zero-initialised, beside the error constructors, throw helpers,
// try and catch hooks and unhandled-exception handler, whose bodies are all empty. A call to one
// of them returns at once: the result argument keeps what the caller put there, g_ExceptionValue
// is not written and no unwinding starts. Control therefore carries on after a JSThrow helper as
// after a plain call, so a caller that must stop there needs its own return.
RValue g_ExceptionValue = {};

// TODO: not built yet.
void NativeErrorCall(const char*, QFObjectBase*, RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSSyntaxErrorCall(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSRangeErrorCall(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSReferenceErrorCall(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSTypeErrorCall(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSURIErrorCall(RValue&, CInstance*, CInstance*, int, RValue*) {}
void JSThrowSyntaxError(const char*) {}
void JSThrowRangeError(const char*) {}
void JSThrowReferenceError(const char*) {}
void JSThrowTypeError(const char*) {}
void JS_Global_unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSTryHook(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSTryUnHook(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSThrow(RValue&, CInstance*, CInstance*, int, RValue*) {}
void QFThrow(RValue*) {}
void UnwindExceptionStack() {}
void F_JSFinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSFinishFinally(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_ExceptionUnhandledHandler(RValue&, CInstance*, CInstance*, int, RValue*) {}
