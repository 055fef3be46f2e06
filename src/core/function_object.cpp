// Function objects: the Function prototype, natives' function objects and the
// instance test; the hook table through which the core calls them.
//
// Relies on the standard struct set-up (object_model.h) and the object slots' count
// (object_base.h), which bounds a prototype chain's walk.
#include "core/function_object.h"

#include "core/gc.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"

QFObjectBase* JS_Standard_Builtin_Function_Prototype = nullptr;
constinit ScriptCallHooks g_ScriptCallHooks = {nullptr, nullptr, nullptr};

namespace {

bool IsObject(const RValue& value) { return value.Kind() == VALUE_OBJECT && value.pObj != nullptr; }

// Each object of a chain is visited once, so no chain is longer than the number of
// live objects: a longer walk has met a cycle.
int32_t ChainLimit() { return g_slotObjects.m_used + 1; }

}  // namespace

bool OnPrototypeChain(const QFObjectBase* from, const QFObjectBase* obj)
{
    int32_t steps = ChainLimit();
    for (const QFObjectBase* p = from; p != nullptr && steps-- > 0; p = p->m_pPrototype)
        if (p == obj) return true;
    return false;
}

// ---------------------------------------------------------------- function objects

QFObjectBase* JS_SetupFunction(JSBuiltin fn, int count, bool constructor)
{
    RValue made;
    SetUndefined(&made);
    JS_StandardScriptRefConstructor(made, nullptr, nullptr, 0, nullptr);
    CScriptRef* function = static_cast<CScriptRef*>(made.pObj);
    function->m_callCpp = fn;
    function->m_hasInstance = HasInstance;
    if (constructor) function->m_construct = JS_StandardBuiltInObjectConstructor;
    function->Add("length", count, 0);
    return function;
}

void JS_StandardScriptRefConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CScriptRef* function = new CScriptRef(0, VALUE_UNSET);
    function->m_pPrototype = JS_Standard_Builtin_Function_Prototype;
    DeterminePotentialRoot(function, function->m_pPrototype);
    function->m_class = "Function";
    function->m_flags |= OBJ_FLAG_EXTENSIBLE;
    SetDefaultObjectHooks(function);
    SetObjectResult(result, function);
}

// ---------------------------------------------------------------- the instance test

int HasInstance(QFObjectBase* function, RValue* value)
{
    if (value == nullptr || !IsObject(*value)) return 0;
    const RValue* prototype = function->InternalReadQFVar(0);
    if (prototype == nullptr || !IsObject(*prototype)) return 2;
    return OnPrototypeChain(value->pObj->m_pPrototype, prototype->pObj) ? 1 : 0;
}
