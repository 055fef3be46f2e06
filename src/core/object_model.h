// The object model: properties, hooks, prototypes and calls of method values.
//
// Not done yet: only what the collector and its containers need. Properties
// are plain variables found along the prototype chain, the hooks are the
// default ones without attributes, and a call reaches a method's built-in or
// compiled function with its bound self.
#pragma once

class QFObjectBase;
class CInstance;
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

// Calls the setter of an accessor holder (an object of kind 2) with the value
// and self as self and other; the setter's result is dropped. Only native
// setters run yet: script setters wait for the calls of scripts.
void Call_Accessor_Set(QFObjectBase* self, RValue* value, RValue* holder);

// Calls a method value; 1 when the callee is not a method, else 0.
int CALL_RValue(CInstance* self, CInstance* other, RValue* result, RValue* callee, int argc, RValue* args);
int Call_RValue(CInstance* self, RValue* result, RValue* callee, int argc, RValue* args);
