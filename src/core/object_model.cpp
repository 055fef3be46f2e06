// The least of the object model that the collector, its containers and compiled
// code use: the standard object prototype, the default hooks over plain
// variables, property reads along the prototype chain and calls of method values.
#include "core/object_model.h"

#include "core/qf_value.h"

#include <vector>

#include "core/exception_state.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "platform/extensions.h"
#include "script/code_variable.h"
#include "script/script_main.h"

QFObjectBase* g_pStandardObjectPrototype = nullptr;
QFObjectBase* JS_Standard_Builtin_Function_Prototype = nullptr;

void SetDefaultObjectHooks(QFObjectBase* obj)
{
    obj->m_getOwnProperty = reinterpret_cast<void*>(&JS_DefaultGetOwnProperty);
    obj->m_deleteProperty = reinterpret_cast<void*>(&JS_DeleteProperty);
    obj->m_defineOwnProperty = reinterpret_cast<void*>(&JS_DefineOwnProperty_Internal);
}

QFObjectBase* Create_StandardBuiltInObjectPrototype()
{
    if (g_pStandardObjectPrototype == nullptr) {
        QFObjectBase* proto = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
        proto->m_class = "struct";
        SetDefaultObjectHooks(proto);
        AddGlobalObject(proto);
        g_pStandardObjectPrototype = proto;
    }
    return g_pStandardObjectPrototype;
}

static void SetUnset(RValue* out)
{
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
}

bool JS_DefaultGetOwnProperty(QFObjectBase* obj, RValue* out, const char* name)
{
    const RValue* value = obj->FindValue(name);
    if (value == nullptr) {
        SetUnset(out);
        return false;
    }
    *out = *value;
    return true;
}

bool JS_DeleteProperty(QFObjectBase* obj, RValue* out, const char* name, bool)
{
    RValue* value = obj->FindValue(name);
    if (value != nullptr) {
        FREE_RValue(value);
        value->kind = VALUE_UNSET;
    }
    if (out != nullptr) SetUnset(out);
    return true;
}

int JS_DefineOwnProperty_Internal(QFObjectBase* obj, const char* name, RValue* descriptor, bool)
{
    if (descriptor == nullptr || !obj->IsExtensible()) return 0;
    return obj->Add(name, *descriptor, int(descriptor->flags)) != nullptr ? 1 : 0;
}

void JS_GetProperty(QFObjectBase* obj, RValue* out, const char* name)
{
    const int slot = Code_Variable_Find_Slot_From_Name(obj, name);
    for (QFObjectBase* o = obj; slot >= 0 && o != nullptr; o = o->m_pPrototype) {
        if (const RValue* value = o->InternalReadQFVar(slot)) {
            *out = *value;
            return;
        }
    }
    SetUnset(out);
}

void JS_GenericObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFObjectBase* obj = result.pObj;
    if ((result.kind & MASK_KIND_RVALUE) != VALUE_OBJECT || obj == nullptr) return;
    obj->m_flags |= OBJ_FLAG_EXTENSIBLE;
    obj->m_class = "Object";
    SetDefaultObjectHooks(obj);
}

void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFObjectBase* proto = Create_StandardBuiltInObjectPrototype();
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    obj->m_pPrototype = proto;
    DeterminePotentialRoot(obj, proto);
    obj->m_class = "struct";
    obj->m_flags |= OBJ_FLAG_EXTENSIBLE;
    SetDefaultObjectHooks(obj);
    FREE_RValue(&result);
    result.pObj = obj;
    result.kind = VALUE_OBJECT;
}

QFObjectBase* JS_SetupFunction(void (*fn)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args),
                               int count, bool)
{
    CScriptRef* function = new CScriptRef(0, VALUE_UNSET);
    function->m_pPrototype = JS_Standard_Builtin_Function_Prototype;
    DeterminePotentialRoot(function, function->m_pPrototype);
    function->m_class = "Function";
    function->m_flags |= OBJ_FLAG_EXTENSIBLE;
    SetDefaultObjectHooks(function);
    function->m_callCpp = fn;
    function->Add("length", count, 0);
    return function;
}

namespace {

// Self is the collector's context owner for the length of a native call, thrown
// out of or not.
class ContextOwner {
public:
    explicit ContextOwner(QFObjectBase* owner) { PushContextStack(owner); }
    ~ContextOwner() { PopContextStack(); }
    ContextOwner(const ContextOwner&) = delete;
    ContextOwner& operator=(const ContextOwner&) = delete;
};

}  // namespace

int Call_ScriptRef_Direct(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args)
{
    // Precedence: a script with a code entry runs as bytecode; then the built-in;
    // then the compiled function. A script of compiled code has no code entry, so
    // its method reaches it through the compiled function the method holds.
    const CScript* script = ref->m_callScript;
    if (script != nullptr && script->s_code != nullptr) {
        // TODO: bytecode scripts run through the interpreter, which is not built
        // yet; until then such a call runs nothing.
    } else if (ref->m_callCpp != nullptr) {
        ContextOwner owner(reinterpret_cast<QFObjectBase*>(self));
        ref->m_callCpp(*result, self, other, argc, args);
    } else if (ref->m_callCompiled != nullptr) {
        ContextOwner owner(reinterpret_cast<QFObjectBase*>(self));
        std::vector<QFRValue*> pointers(size_t(argc > 0 ? argc : 0));
        for (int i = 0; i < argc; ++i) pointers[size_t(i)] = static_cast<QFRValue*>(&args[i]);
        ref->m_callCompiled(self, other, static_cast<QFRValue&>(*result), argc, pointers.data());
    } else if (ref->m_tagIndex >= 0) {
        Extension_Call_DLL_Function(self, other, ref->m_tagIndex, argc, args, result);
    }
    return g_fExceptionUnwinding ? 2 : 0;
}

int Call_ScriptRef(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args)
{
    const RValue& bound = ref->m_boundThis;
    if ((bound.kind & MASK_KIND_RVALUE) == VALUE_OBJECT && bound.pObj != nullptr)
        return Call_ScriptRef_Direct(reinterpret_cast<CInstance*>(bound.pObj), self, result, ref, argc, args);
    return Call_ScriptRef_Direct(self, other, result, ref, argc, args);
}

int CALL_RValue(CInstance* self, CInstance* other, RValue* result, RValue* callee, int argc, RValue* args)
{
    if ((callee->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || callee->pObj == nullptr ||
        callee->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
        return 1;
    return Call_ScriptRef(self, other, result, static_cast<CScriptRef*>(callee->pObj), argc, args);
}

int Call_RValue(CInstance* self, RValue* result, RValue* callee, int argc, RValue* args)
{
    return CALL_RValue(self, self, result, callee, argc, args);
}

void Call_Accessor_Set(QFObjectBase* self, RValue* value, RValue* holder)
{
    if ((holder->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || holder->pObj == nullptr ||
        holder->pObj->m_kind != OBJECT_KIND_ACCESSOR)
        return;
    const RValue* setter = holder->pObj->InternalReadQFVar(1);   // the getter is slot 0
    if (setter == nullptr || setter->pObj == nullptr) return;
    const uint32_t kind = setter->kind & MASK_KIND_RVALUE;
    if ((kind != VALUE_ACCESSOR && kind != VALUE_OBJECT) || setter->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
    const CScriptRef* function = static_cast<const CScriptRef*>(setter->pObj);
    if (function->m_callScript != nullptr || function->m_callCpp == nullptr) return;
    RValue result;
    SetUndefined(&result);
    PushContextStack(self);
    function->m_callCpp(result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), 1, value);
    PopContextStack();
    FREE_RValue(&result);
}
