// Calls of function values: the one call path through a function reference and its
// entry points, accessor calls, the new operator on script and native constructors,
// statics, and the internal built-ins ("@@...@@") that compiled code calls for
// language constructs. Function objects themselves, and the instance test they
// share, are the object model's (core/function_object.h); the core reaches the calls
// here through its ScriptCallHooks, which this library fills.
//
// A call returns 2 when a script exception is unwinding after it, else 0; callers
// pass a 2 on without further work. Main thread only.
#pragma once

#include <cstdint>

#include "core/function_object.h"

class QFObjectBase;
class CInstance;
class CScriptRef;
class QFRValue;
class CCode;
struct RValue;

// ---------------------------------------------------------------- calls

// Calls ref with self and other as given: its bytecode script, else its built-in,
// else its compiled function, else its extension function.
int Call_ScriptRef_Direct(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args);
// As Call_ScriptRef_Direct, after binding: a reference bound to a self runs with it
// as self and the caller's self as other.
int Call_ScriptRef(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args);
// Calls a method value through Call_ScriptRef; 1 when the callee is not an object
// value holding a function reference.
int CALL_RValue(CInstance* self, CInstance* other, RValue* result, RValue* callee, int argc, RValue* args);
// CALL_RValue with self as other.
int Call_RValue(CInstance* self, RValue* result, RValue* callee, int argc, RValue* args);

// The locals object of a call of fn's bytecode: sized for the code, its scope link
// fn's first value when that is an object.
QFObjectBase* JS_NewCallLocals(CScriptRef* fn, CCode* code);
// Frees a call's locals object (out of the roots first), unless the code keeps it.
void JS_FreeCallLocals(QFObjectBase* locals, const CCode* code);

// ---------------------------------------------------------------- constructors and instances

// Construct hook of script functions: self is the function object.
void F_JSObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---------------------------------------------------------------- compiled code

// The first instance that an object index or instance id designates, relative to
// self and other; null for none.
CInstance* QFTWS_GetObject(CInstance* self, CInstance* other, int id);
// An instance's id; reports "unable to get ID of a non-instance" and gives -1 for
// anything else.
int QFTWS_GetID(CInstance* instance);
// Links a constructor's statics: static's prototype becomes parent, self's becomes static.
// A link that would make a prototype chain a cycle is not made.
void QFTWS_CopyStatic(CInstance* self, QFObjectBase* staticStruct, QFObjectBase* parent);

// ---------------------------------------------------------------- internal built-ins

// Registers the "@@...@@" built-ins and the script test helpers, once, while the
// built-in table is built.
void InitJavaScriptFunctions();

void F_JSNewTWSObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);   // "@@NewTWSObject@@"
// "@@NewTWSObject@@" called from compiled code as QFTWS_CallLegacyFunction calls
// built-in index with these arguments (the constructor first). While the table holds
// the built-in's own routine, a compiled constructor given as a function value is run
// on the new struct with the caller's own argument pointers: no copies of the
// arguments and no table call. The constructor must not write through them, as it
// must not through any argument it is given.
QFRValue& QFTWS_NewTWSObject(CInstance* self, CInstance* other, QFRValue& result, int index, int argc, QFRValue** args);
void F_JSThis(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);           // "@@This@@"
void F_JSGlobal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);         // "@@Global@@"
void F_JSPrint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);          // "$PRINT"
void F_JSError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);          // "$FAIL", "$ERROR", ...
void F_JSTypeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);         // "@@typeof@@"
void F_JSNew(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);            // "@@new@@"
void F_JSDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);         // "@@delete@@"
void F_JSInstanceOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);     // "@@instanceof@@"
void F_JSNull(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);           // "@@Null@@"
void F_JSNullObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);     // "@@NullObject@@"
void F_JSOther(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);          // "@@Other@@"
void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);    // "@@GetInstance@@"
void F_JSGlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);    // "@@GlobalScope@@"
// Statics of the code the interpreter runs (nothing without a run): "@@SetStatic@@" makes
// self's prototype the running code's static struct (made on first use, or the one its
// script already has); "@@CopyStatic@@"(script id or index) makes the parent script's
// static struct the prototype of the running code's.
void F_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);       // "@@CopyStatic@@"
void F_SetStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);        // "@@SetStatic@@"
