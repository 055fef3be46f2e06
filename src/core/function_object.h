// Function objects as the object model makes them: the Function prototype, a function
// object for a native, and the instance test that function objects share.
//
// Calls of function values are the interpreter's (script/js_functions.h): the values,
// the objects and the collector reach them through ScriptCallHooks, which the
// interpreter fills as the program starts, from a static initialiser in the file that
// defines the calls; an entry left null gives the answer named beside it. A call
// returns 2 when a script exception is unwinding after it, else 0. Main thread only.
#pragma once

class QFObjectBase;
class CInstance;
class CScriptRef;
struct RValue;

using JSBuiltin = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The Function prototype (class "[[Method]]"): the prototype of method values and of
// function objects; made by GetMethodPrototype (script/function_method.h) before
// any script runs.
extern QFObjectBase* JS_Standard_Builtin_Function_Prototype;

// ---------------------------------------------------------------- function objects

// A new function object for a native: class "Function", the Function prototype,
// extensible, the default hooks, HasInstance as its instance test, "length" = count
// (attributes 0); a constructor gets JS_StandardBuiltInObjectConstructor as its
// construct hook.
QFObjectBase* JS_SetupFunction(JSBuiltin fn, int count, bool constructor);
// The result becomes a new function object set up as above, without a function,
// hooks or "length".
void JS_StandardScriptRefConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Whether value's prototype chain meets function's raw slot 0: 0 no, 1 yes, 2 when
// that slot holds no object.
int HasInstance(QFObjectBase* function, RValue* value);
// Whether obj lies on the prototype chain that starts at from (from included). A walk
// longer than the live objects has met a cycle and ends with no.
bool OnPrototypeChain(const QFObjectBase* from, const QFObjectBase* obj);

// ---------------------------------------------------------------- calls

struct ScriptCallHooks {
    // Call_RValue: calls a method value with self as self and other; 1 when the callee
    // is not an object value holding a function reference. Null: 1, nothing is called.
    int (*callValue)(CInstance* self, RValue* result, RValue* callee, int argc, RValue* args);
    // Call_ScriptRef_Direct: calls ref with self and other as given. Null: 0, nothing is called.
    int (*callRef)(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args);
    // An accessor's call on self: argc 0 with out the result (a getter), or argc 1
    // with args the value and out a scratch result (a setter). Null: nothing is called.
    void (*callAccessor)(QFObjectBase* self, CScriptRef* fn, RValue* out, int argc, RValue* args);
};
extern ScriptCallHooks g_ScriptCallHooks;

inline int ScriptCallValue(CInstance* self, RValue* result, RValue* callee, int argc, RValue* args)
{
    return g_ScriptCallHooks.callValue != nullptr ? g_ScriptCallHooks.callValue(self, result, callee, argc, args) : 1;
}
inline int ScriptCallRef(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args)
{
    return g_ScriptCallHooks.callRef != nullptr ? g_ScriptCallHooks.callRef(self, other, result, ref, argc, args) : 0;
}
inline void ScriptCallAccessor(QFObjectBase* self, CScriptRef* fn, RValue* out, int argc, RValue* args)
{
    if (g_ScriptCallHooks.callAccessor != nullptr) g_ScriptCallHooks.callAccessor(self, fn, out, argc, args);
}
