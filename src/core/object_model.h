// The object model: properties, hooks, prototypes and calls of method values.
//
// Not done yet: only what the collector, its containers and compiled code need.
// Properties are plain variables found along the prototype chain, the hooks are
// the default ones without attributes, and a call of a bytecode script (one with
// a code entry) waits for the interpreter.
#pragma once

class QFObjectBase;
class CInstance;
class CScriptRef;
struct RValue;

// The shared standard object prototype, made on first use and kept alive by
// the global container.
extern QFObjectBase* g_pStandardObjectPrototype;
// The prototype of method values (see GetMethodPrototype).
extern QFObjectBase* JS_Standard_Builtin_Function_Prototype;

QFObjectBase* Create_StandardBuiltInObjectPrototype();

// Default hooks; their addresses go into an object's hook fields.
bool JS_DefaultGetOwnProperty(QFObjectBase* obj, RValue* out, const char* name);
bool JS_DeleteProperty(QFObjectBase* obj, RValue* out, const char* name, bool strict);
int JS_DefineOwnProperty_Internal(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail);

// Gives obj the three default hooks.
void SetDefaultObjectHooks(QFObjectBase* obj);

// The first value named name along obj's prototype chain, or unset.
void JS_GetProperty(QFObjectBase* obj, RValue* out, const char* name);

// Built-in form: sets up the object the result already holds as a generic struct.
void JS_GenericObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Built-in form: the result becomes a new struct of the standard set-up (the shared
// standard prototype, class "struct", extensible, the default hooks).
void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A function object for a native built-in: a method value of class "Function" on the
// method prototype (none while that does not exist), extensible, with the default
// hooks and "length" = count. Not done yet: the instance-test and construct hooks.
QFObjectBase* JS_SetupFunction(void (*fn)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args),
                               int count, bool constructor);

// Calls the setter of an accessor holder (an object of kind 2) with the value
// and self as self and other; the setter's result is dropped. Only native
// setters run yet: script setters wait for the calls of scripts.
void Call_Accessor_Set(QFObjectBase* self, RValue* value, RValue* holder);

// Calls a function reference with self and other as given: its bytecode script, else
// its built-in, else its compiled function, else its extension function. 2 when a
// script exception is unwinding after the call, else 0.
int Call_ScriptRef_Direct(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args);
// As Call_ScriptRef_Direct, after binding: a reference bound to a self runs with it
// as self and the caller's self as other.
int Call_ScriptRef(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args);

// Calls a method value through Call_ScriptRef; 1 when the callee is not an object
// value holding a function reference.
int CALL_RValue(CInstance* self, CInstance* other, RValue* result, RValue* callee, int argc, RValue* args);
// CALL_RValue with self as other.
int Call_RValue(CInstance* self, RValue* result, RValue* callee, int argc, RValue* args);
