// The method built-in and the prototype of method values.
#include "script/function_method.h"

#include <vector>

#include "core/core_hooks.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/extension_function_hooks.h"
#include "script/js_functions.h"
#include "script/script_exception.h"
#include "script/script_main.h"

namespace {

constexpr int kMethodPropertyFlags = 6;          // writable, configurable

}  // namespace

QFObjectBase* GetMethodPrototype()
{
    if (JS_Standard_Builtin_Function_Prototype == nullptr) {
        QFObjectBase* proto = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
        proto->m_class = "[[Method]]";
        proto->m_flags |= OBJ_FLAG_EXTENSIBLE;
        AddGlobalObject(proto);
        // Stored first: its toString is a method value, whose prototype it is.
        JS_Standard_Builtin_Function_Prototype = proto;
        proto->Add("toString", JS_SetupFunction(F_TWS_Method_toString, 0, false), kMethodPropertyFlags);
    }
    return JS_Standard_Builtin_Function_Prototype;
}


// ---------------------------------------------------------------- method()

namespace {

constexpr uint32_t CONSTRUCTOR_BIT = 0x80000000u;   // of a script's code index

// Unbound methods of built-ins and of extension functions, shared per function
// number. An entry is trusted only while the global container still holds it and
// the objects it was made among have not all been let go.
struct MethodCache {
    std::vector<CScriptRef*> methods;
    uint32_t world = 0;

    // Forgets every entry made before FreeAllObjects: the address of one may hold
    // a new method by now, one the global container holds for someone else.
    void ForgetOtherWorlds()
    {
        if (world == g_GCObjectWorld) return;
        methods.clear();
        world = g_GCObjectWorld;
    }
};
MethodCache s_builtinMethods;
MethodCache s_extensionMethods;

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

void Bind(CScriptRef* method, QFObjectBase* self)
{
    if (self == nullptr) return;
    method->m_boundThis.pObj = self;
    method->m_boundThis.kind = VALUE_OBJECT;
    DeterminePotentialRoot(method, self);
}

bool IsUnbound(const CScriptRef* method) { return (method->m_boundThis.kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED; }

CScriptRef* Cached(MethodCache& cache, int index)
{
    cache.ForgetOtherWorlds();
    if (size_t(index) >= cache.methods.size()) return nullptr;
    CScriptRef* method = cache.methods[size_t(index)];
    if (!IsGlobalObject(method) || method->m_kind != OBJECT_KIND_SCRIPTREF || !IsUnbound(method)) return nullptr;
    return method;
}

// An unbound method is kept for the next request of the same number (after Cached
// has asked for it).
void Cache(MethodCache& cache, int index, CScriptRef* method)
{
    if (g_pGCObjectContainer == nullptr) return;
    if (cache.methods.size() <= size_t(index)) cache.methods.resize(size_t(index) + 1, nullptr);
    cache.methods[size_t(index)] = method;
    AddGlobalObject(method);
}

CScriptRef* BuiltinMethod(int index, QFObjectBase* self)
{
    const TRoutine routine = the_functions[index].f_routine;
    if (self == nullptr) {
        CScriptRef* cached = Cached(s_builtinMethods, index);
        if (cached != nullptr && cached->m_callCpp == routine) return cached;
    }
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callCpp = routine;
    if (self != nullptr) Bind(method, self);
    else Cache(s_builtinMethods, index, method);
    return method;
}

CScriptRef* ExtensionMethod(int index, QFObjectBase* self)
{
    if (self == nullptr) {
        CScriptRef* cached = Cached(s_extensionMethods, index);
        if (cached != nullptr && cached->m_tagIndex == index) return cached;
    }
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_tagIndex = index;
    if (self != nullptr) Bind(method, self);
    else Cache(s_extensionMethods, index, method);
    return method;
}

void SetStaticObject(CScriptRef* method, QFObjectBase* statics)
{
    if (statics == nullptr) return;
    method->m_pStaticObject = statics;
    DeterminePotentialRoot(method, statics);
}

// A method of a script: its compiled function, its static struct for new, and
// the constructor flag when the script is a constructor.
CScriptRef* ScriptMethod(int id, QFObjectBase* self)
{
    CScript* script = Script_Data(id - SCRIPT_ID_BASE);
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callScript = script;
    method->m_class = "method";
    if (script->s_pFunc != nullptr) method->m_callCompiled = script->s_pFunc->Script();
    if (!script->s_ownsSource && (script->s_compiledIndex & CONSTRUCTOR_BIT) != 0) method->m_flags |= OBJ_FLAG_CONSTRUCTOR;
    SetStaticObject(method, QFTWS_GetStaticObject(id));
    Bind(method, self);
    return method;
}

CScriptRef* ReboundMethod(const CScriptRef* from, QFObjectBase* self)
{
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callScript = from->m_callScript;
    method->m_callCpp = from->m_callCpp;
    method->m_callCompiled = from->m_callCompiled;
    method->m_tagIndex = from->m_tagIndex;
    method->m_class = from->m_class;
    method->m_flags |= from->m_flags & OBJ_FLAG_CONSTRUCTOR;
    SetStaticObject(method, from->m_pStaticObject);
    Bind(method, self);
    return method;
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
        if (self == nullptr && id != -16) QFError("Unable to find instance for id %d", id);
    }

    const RValue& function = args[1];
    if ((function.kind & MASK_KIND_RVALUE) == VALUE_OBJECT) {
        if (function.pObj == nullptr || function.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
        SetObjectResult(result, ReboundMethod(static_cast<CScriptRef*>(function.pObj), self));
        return;
    }
    const int32_t index = IsNumberKind(function.kind) ? INT32_RValue(&function) : -1;
    if (index >= 0 && index < the_numb && the_functions[index].f_routine != nullptr) {
        SetObjectResult(result, BuiltinMethod(index, self));
    } else if (index >= SCRIPT_ID_BASE && index <= EXTENSION_ID_OFFSET && Script_Exists(index)) {
        SetObjectResult(result, ScriptMethod(index, self));
    } else if (index > EXTENSION_ID_OFFSET && ExtensionFunctionName(index - EXTENSION_ID_OFFSET) != nullptr) {
        SetObjectResult(result, ExtensionMethod(index - EXTENSION_ID_OFFSET, self));
    } else {
        SetObjectResult(result, nullptr);
    }
}

namespace {

// Filled as the program starts, so that every program linking this file has the
// core's method values.
const bool g_makeMethodHookFilled = (g_CoreHooks.makeMethod = F_Method, g_CoreHooks.methodPrototype = GetMethodPrototype, true);

}  // namespace
