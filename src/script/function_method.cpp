// The method built-in and the prototype of method values.
#include "script/function_method.h"

#include "core/core_hooks.h"
#include "core/function_object.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/hash_map.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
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
        proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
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
constexpr int32_t kFunctionBits = 0xFFFFFF;          // of a function id: the function's number
constexpr int32_t kNoFunctionBit = 0x1000000;        // of a function id: it names no function
constexpr int32_t kUnboundTarget = -16;              // method(-16, f) leaves the method unbound

using MethodCacheMap = CHashMap<int32_t, CScriptRef*, 3>;

// Unbound methods made from function ids, shared per id; each is kept alive as a
// global object. Made again once FreeAllObjects let every object go: an address
// kept from before may hold a new method by now, held for someone else.
MethodCacheMap* g_MethodCache = nullptr;
uint32_t s_methodCacheWorld = 0;

MethodCacheMap& MethodCache()
{
    if (g_MethodCache == nullptr || s_methodCacheWorld != g_GCObjectWorld) {
        delete g_MethodCache;
        g_MethodCache = new MethodCacheMap();
        s_methodCacheWorld = g_GCObjectWorld;
    }
    return *g_MethodCache;
}

void Bind(CScriptRef* method, QFObjectBase* self)
{
    if (self == nullptr) return;
    method->m_boundThis.pObj = self;
    method->m_boundThis.kind = VALUE_OBJECT;
    DeterminePotentialRoot(method, self);
}

bool IsUnbound(const CScriptRef* method) { return (method->m_boundThis.kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED; }

// The script an id's function number names: a compile index below 100000, else the
// script's index plus 100000.
CScript* ScriptOfNumber(int32_t n)
{
    return n < SCRIPT_ID_BASE ? Script_FindCompileIndex(n) : Script_Data(n - SCRIPT_ID_BASE);
}

int32_t ScriptIndexOf(const CScript* script)
{
    for (int32_t i = Script_Number() - 1; i >= 0; --i)
        if (Script_Data(i) == script) return i;
    return -1;
}

// Whether a cached method still calls what the id names: the built-in table and the
// scripts may have been loaded again since it was made.
bool StillNames(const CScriptRef* method, int32_t id)
{
    const int32_t n = id & kFunctionBits;
    if (id != -1 && n < the_numb) return method->m_callCpp == the_functions[n].f_routine;
    if (CScript* script = ScriptOfNumber(n)) return method->m_callScript == script;
    return n > EXTENSION_ID_OFFSET && method->m_tagIndex == n - EXTENSION_ID_OFFSET;
}

CScriptRef* FromCache(int32_t id)
{
    CScriptRef** found = MethodCache().Find(id);
    if (found == nullptr) return nullptr;
    CScriptRef* method = *found;
    if (!IsGlobalObject(method) || method->m_kind != OBJECT_KIND_SCRIPTREF || !IsUnbound(method) ||
        !StillNames(method, id))
        return nullptr;
    return method;
}

// Binds the method to the target, or keeps it for the next unbound request of the id.
CScriptRef* BindOrCache(CScriptRef* method, int32_t id, QFObjectBase* target)
{
    if (target != nullptr) {
        Bind(method, target);
    } else if (g_pGCObjectContainer != nullptr) {
        MethodCache().Insert(id, method);
        AddGlobalObject(method);
    }
    return method;
}

void SetStaticObject(CScriptRef* method, QFObjectBase* statics)
{
    if (statics == nullptr) return;
    method->m_pStaticObject = statics;
    DeterminePotentialRoot(method, statics);
}

// The static struct a script with a code entry shares with it: the script's, else the
// code's, else a new one named after the script; kept by both, so a method made before
// the code first runs has the statics its code will use.
QFObjectBase* SharedStatics(CScript* script, CCode* code)
{
    QFObjectBase* statics = script->s_pStaticObject != nullptr ? script->s_pStaticObject : code->m_pStaticObject;
    if (statics == nullptr) {
        statics = Code_CreateStatic();
        if (script->s_name != nullptr) statics->m_class = script->s_name;
    }
    script->s_pStaticObject = code->m_pStaticObject = statics;
    return statics;
}

// A new method of a script: its compiled function, its static struct for new, and
// the constructor flag when the script is a constructor.
CScriptRef* ScriptMethod(CScript* script, QFObjectBase* target)
{
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    // Kept beside the compiled function too: its readers (calls, names, statics) then need
    // no search by compiled function, and method_get_index finds the same id either way.
    method->m_callScript = script;
    method->m_class = "method";
    if (script->s_name != nullptr) method->m_name = script->s_name;
    if (script->s_pFunc != nullptr) method->m_callCompiled = script->s_pFunc->Script();
    if (!script->s_ownsSource && (script->s_compiledIndex & CONSTRUCTOR_BIT) != 0) method->m_flags |= OBJ_FLAG_CONSTRUCTOR;
    const int32_t index = ScriptIndexOf(script);
    if (script->GetCode() != nullptr) SetStaticObject(method, SharedStatics(script, script->GetCode()));
    else if (index >= 0) SetStaticObject(method, QFTWS_GetStaticObject(SCRIPT_ID_BASE + index));
    Bind(method, target);
    return method;
}

// The target of method(): undefined none, an object itself, a number as a with
// statement's target. False, with the report, when a number names nothing.
bool ResolveTarget(RValue* args, CInstance* self, CInstance* other, QFObjectBase** target)
{
    *target = nullptr;
    const RValue& value = args[0];
    switch (value.kind & MASK_KIND_RVALUE) {
    case VALUE_UNDEFINED: return true;
    case VALUE_OBJECT: *target = value.pObj; return true;
    default: break;
    }
    const int32_t id = QFGetInt32(args, 0);
    if (id == kUnboundTarget) return true;
    WithObjIterator it(id, self, other);
    *target = *it;
    if (*target != nullptr) return true;
    QFError("Unable to find instance for id %d", id);
    return false;
}

}  // namespace

CScriptRef* MethodBoundTo(const CScriptRef* from, QFObjectBase* target)
{
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callScript = from->m_callScript;
    method->m_callCpp = from->m_callCpp;
    method->m_callCompiled = from->m_callCompiled;
    method->m_hasInstance = from->m_hasInstance;
    method->m_construct = from->m_construct;
    method->m_tagIndex = from->m_tagIndex;
    method->m_name = from->m_name;
    method->m_class = from->m_class;
    method->m_flags |= from->m_flags & OBJ_FLAG_CONSTRUCTOR;
    SetStaticObject(method, from->m_pStaticObject);
    Bind(method, target);
    return method;
}

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2) return;
    QFObjectBase* target = nullptr;
    if (!ResolveTarget(args, self, other, &target)) return;

    const RValue& function = args[1];
    if ((function.kind & MASK_KIND_RVALUE) == VALUE_OBJECT) {
        if (function.pObj == nullptr || function.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
        auto* given = static_cast<CScriptRef*>(function.pObj);
        CScript* script = given->m_callScript;
        if (script == nullptr && given->m_callCompiled != nullptr) script = Script_FindCallQFC(given->m_callCompiled);
        // A built-in's or an extension's method stays as it was made, bound or not.
        if (script == nullptr) SetObjectResult(result, given);
        else SetObjectResult(result, ScriptMethod(script, target));
        return;
    }

    const int32_t id = QFGetInt32(args, 1);
    if (target == nullptr)
        if (CScriptRef* cached = FromCache(id)) {
            SetObjectResult(result, cached);
            return;
        }
    const int32_t n = id & kFunctionBits;
    if (id != -1 && n < the_numb) {
        const RFunction& builtin = the_functions[n];
        auto* method = static_cast<CScriptRef*>(JS_SetupFunction(builtin.f_routine, builtin.f_argnumb, false));
        SetObjectResult(result, BindOrCache(method, id, target));
        return;
    }
    if ((id & kNoFunctionBit) != 0) return;
    if (CScript* script = ScriptOfNumber(n)) {
        CScriptRef* method = ScriptMethod(script, nullptr);
        SetObjectResult(result, BindOrCache(method, id, target));
        return;
    }
    if (n <= EXTENSION_ID_OFFSET) {
        SetObjectResult(result, nullptr);
        return;
    }
    auto* method = static_cast<CScriptRef*>(JS_SetupFunction(nullptr, 0, false));
    method->m_tagIndex = n - EXTENSION_ID_OFFSET;
    if (const char* name = ExtensionFunctionName(method->m_tagIndex)) method->m_name = name;
    SetObjectResult(result, BindOrCache(method, id, target));
}

namespace {

// Filled as the program starts, so that every program linking this file has the
// core's method values.
const bool g_makeMethodHookFilled = (g_CoreHooks.makeMethod = F_Method, g_CoreHooks.methodPrototype = GetMethodPrototype, true);

}  // namespace
