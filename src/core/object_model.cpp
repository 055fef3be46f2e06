// The least of the object model that the collector, its containers and compiled
// code use: the standard object prototype, the default hooks over plain
// variables, property reads along the prototype chain and calls of method values.
#include "core/object_model.h"

#include "core/qf_value.h"

#include <vector>

#include "core/exception_state.h"
#include "core/js_functions.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "platform/extensions.h"
#include "script/code_variable.h"
#include "script/script_main.h"

QFObjectBase* g_pStandardObjectPrototype = nullptr;
QFObjectBase* g_pGenericObjectPrototype = nullptr;

void SetDefaultObjectHooks(QFObjectBase* obj)
{
    obj->m_getOwnProperty = &JS_DefaultGetOwnProperty;
    obj->m_deleteProperty = &JS_DeleteProperty;
    obj->m_defineOwnProperty = &JS_DefineOwnProperty_Internal;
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

void JS_DefaultGetOwnProperty(QFObjectBase* obj, RValue* out, const char* name)
{
    const RValue* value = obj->FindValue(name);
    if (value == nullptr) {
        SetUnset(out);
        return;
    }
    *out = *value;
}

void JS_DeleteProperty(QFObjectBase* obj, RValue* out, const char* name, bool)
{
    RValue* value = obj->FindValue(name);
    if (value != nullptr) {
        FREE_RValue(value);
        value->kind = VALUE_UNSET;
    }
    if (out != nullptr) {
        out->val = 1.0;
        out->flags = 0;
        out->kind = VALUE_BOOL;
    }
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

// ---------------------------------------------------------------- TODO: not built yet

void JS_GetOwnProperty(QFObjectBase* obj, RValue* out, const char* name) { JS_DefaultGetOwnProperty(obj, out, name); }
bool JS_HasProperty(QFObjectBase*, const char*) { return false; }
void F_JS_Object_Get(QFObjectBase* obj, RValue* out, const char* name) { JS_GetProperty(obj, out, name); }
bool JS_CanPut(QFObjectBase*, const char*) { return true; }
int JS_Object_Put(QFObjectBase* obj, RValue* value, const char* name, bool t) { return JS_DefineOwnProperty_Internal(obj, name, value, t); }
int JS_DefineOwnProperty(QFObjectBase* obj, const char* name, RValue* d, bool t) { return JS_DefineOwnProperty_Internal(obj, name, d, t); }
int JS_DefineOwnPropertyRV(QFObjectBase*, RValue*, RValue*, bool) { return 0; }
int F_JS_ToPropertyDescriptor(RValue*, RValue*) { return 1; }
void F_JS_FromPropertyDescriptor(RValue* out, RValue*) { SetUndefined(out); }
bool JS_IsDataDescriptor(const RValue*) { return true; }
bool JS_IsAccessorDescriptor(const RValue*) { return false; }
bool JS_IsGenericDescriptor(const RValue*) { return false; }
void Call_Accessor_Get(QFObjectBase*, RValue* out, RValue*) { SetUndefined(out); }
QFObjectBase* JS_SetupProperty(JSBuiltin, JSBuiltin) { return nullptr; }
void F_JSNewProperty(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) { JS_StandardBuiltInObjectConstructor(result, self, other, argc, args); }
