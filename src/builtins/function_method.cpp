// The method built-in, the prototype of method values, and the variable copy
// that AssignVars uses.
//
// Not done yet: scripts (ids of 100,000 and more) and extension functions
// cannot be named until the script table and extension packages exist; such
// numbers name nothing for now.
#include "builtins/function_method.h"

#include <vector>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"
#include "script/code_function.h"

QFObjectBase* GetMethodPrototype()
{
    // The pointer itself marks whether the prototype exists, so the next call after it is reset to
    // null builds and registers a new one.
    if (JS_Standard_Builtin_Function_Prototype == nullptr) {
        QFObjectBase* proto = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
        proto->m_class = "[[Method]]";
        AddGlobalObject(proto);
        JS_Standard_Builtin_Function_Prototype = proto;
    }
    return JS_Standard_Builtin_Function_Prototype;
}

void InstanceCopyAllVariables(QFObjectBase* dst, QFObjectBase* src, int, RValue* (*allocate)())
{
    // With no variable map in src, dst is left untouched and does not even get a map of its own.
    // Returning before the push also keeps the context stack balanced. Variables that only dst has
    // survive a copy, since the loop visits the slots of src alone.
    if (src->m_qfvarsMap == nullptr) return;
    dst->AllocVars();
    PushContextStack(dst);
    src->m_qfvarsMap->ForEach([dst, allocate](int slot, RValue* value) {
        RValue* copy = dst->InternalReadQFVar(slot);
        if (copy == nullptr) {   // an existing variable is overwritten in place, not leaked
            copy = allocate();
            // A fresh slot becomes a proper undefined value first, so COPY_RValue does not meet
            // whatever allocate left in it.
            copy->v64 = 0;
            copy->flags = 0;
            copy->kind = VALUE_UNDEFINED;
            dst->m_qfvarsMap->Insert(slot, copy);
        }
        COPY_RValue(copy, value);
    });
    PopContextStack();
}

// ---------------------------------------------------------------- method()

namespace {

// Unbound methods of built-ins, shared per function number. An entry is
// trusted only while the global container still holds it.
std::vector<CScriptRef*> s_builtinMethods;

// References count as numbers here, so F_Method accepts one both as the instance and as the
// function. Strings and undefined do not.
bool IsNumberKind(uint32_t kind)
{
    switch (kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// With a null self the method keeps the m_boundThis its constructor gave it. CachedBuiltinMethod
// relies on that being undefined to recognise an unbound method.
void Bind(CScriptRef* method, QFObjectBase* self)
{
    if (self == nullptr) return;
    method->m_boundThis.pObj = self;
    method->m_boundThis.kind = VALUE_OBJECT;
    DeterminePotentialRoot(method, self);
}

CScriptRef* CachedBuiltinMethod(int index, TRoutine routine)
{
    if (size_t(index) >= s_builtinMethods.size()) return nullptr;
    CScriptRef* method = s_builtinMethods[size_t(index)];
    if (!IsGlobalObject(method)) return nullptr;
    // Being in the container is not proof enough, because another global object may have come to
    // live at the same address. Kind, routine and the missing binding must all match before the
    // entry is handed out.
    if (method->m_kind != OBJECT_KIND_SCRIPTREF || method->m_callCpp != routine ||
        (method->m_boundThis.kind & MASK_KIND_RVALUE) != VALUE_UNDEFINED)
        return nullptr;
    return method;
}

// The index must lie within the_functions, which F_Method checks before calling. A bound method is
// a new object on each call, since its self differs. An unbound one is cached, unless there is no
// global container yet to keep it alive.
CScriptRef* BuiltinMethod(int index, QFObjectBase* self)
{
    const TRoutine routine = the_functions[index].f_routine;
    if (self == nullptr) {
        if (CScriptRef* cached = CachedBuiltinMethod(index, routine)) return cached;
    }
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callCpp = routine;
    method->m_flags |= OBJ_FLAG_METHOD;
    if (self != nullptr) {
        Bind(method, self);
    } else if (g_pGCObjectContainer != nullptr) {
        // The table grows just far enough for the number used: index 40 on an empty table makes 41
        // entries, the first 40 of them null.
        if (s_builtinMethods.size() <= size_t(index)) s_builtinMethods.resize(size_t(index) + 1, nullptr);
        s_builtinMethods[size_t(index)] = method;
        AddGlobalObject(method);
    }
    return method;
}

// Makes a new method and leaves the source as it was. The source's own binding is not carried
// over, so a null self turns a bound method into an unbound one. The static object is shared, not
// duplicated.
CScriptRef* RebindMethod(const CScriptRef* from, QFObjectBase* self)
{
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callScript = from->m_callScript;
    method->m_callCpp = from->m_callCpp;
    method->m_callCompiled = from->m_callCompiled;
    method->m_class = from->m_class;
    method->m_flags |= OBJ_FLAG_METHOD;
    if (from->m_pStaticObject != nullptr) {
        method->m_pStaticObject = from->m_pStaticObject;
        DeterminePotentialRoot(method, from->m_pStaticObject);
    }
    Bind(method, self);
    return method;
}

// A null obj still gives a result of object kind, holding a null pointer, and not undefined.
void SetObjectResult(RValue& result, QFObjectBase* obj)
{
    FREE_RValue(&result);
    result.flags = 0;
    result.kind = VALUE_OBJECT;
    result.pObj = obj;
}

}  // namespace

void F_Method(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        SetObjectResult(result, nullptr);
        return;
    }
    QFObjectBase* self = nullptr;
    const RValue& target = args[0];
    if ((target.kind & MASK_KIND_RVALUE) == VALUE_OBJECT) {
        self = target.pObj;
    } else if (IsNumberKind(target.kind)) {
        const int32_t id = INT32_RValue(&target);
        self = CInstance::Find(id);
        // Id -16 may find nothing without raising the error; self then stays null and the method
        // is unbound. A target that is neither object nor number also leaves self null.
        if (self == nullptr && id != -16) QFError("Unable to find instance for id %d", id);
    }

    const RValue& function = args[1];
    if ((function.kind & MASK_KIND_RVALUE) == VALUE_OBJECT) {
        if (function.pObj == nullptr || function.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
        SetObjectResult(result, RebindMethod(static_cast<CScriptRef*>(function.pObj), self));
        return;
    }
    // The -1 for a non-number fails the range test below, so it ends in the null object, as does a
    // number out of range or without a routine.
    const int32_t index = IsNumberKind(function.kind) ? INT32_RValue(&function) : -1;
    if (index >= 0 && index < the_numb && the_functions[index].f_routine != nullptr) {
        SetObjectResult(result, BuiltinMethod(index, self));
        return;
    }
    SetObjectResult(result, nullptr);
}
