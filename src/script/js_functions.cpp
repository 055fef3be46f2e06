// Calls of function values: the call path through a function reference and its
// entry points, accessor calls, the new operator on script and native constructors,
// and the statics that constructors link.
//
// Relies on function objects and the standard struct set-up (function_object.h,
// object_model.h), argument objects (js_arrays.h), the script throws (js_errors.h),
// the method built-in, scripts and code entries, with-iteration and the runtime
// error reporter.

#include "core/core_hooks.h"
#include "script/js_functions.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/exception_state.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/js_arrays.h"
#include "core/object_base.h"
#include "core/object_handout.h"
#include "core/object_model.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/call_entry_points.h"
#include "script/code_entry.h"
#include "script/code_function.h"
#include "script/js_errors.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/vm_exec.h"
#include "script/with_iterator.h"

QFObjectBase* JS_NewCallLocals(CScriptRef* fn, CCode* code)
{
    QFObjectBase* locals = QFAllocLocalStackNew(code->i_locals);
    if (locals != nullptr && fn->m_tag.Kind() == VALUE_OBJECT && fn->m_tag.pObj != nullptr) {
        locals->m_pPrevObject = fn->m_tag.pObj;
        DeterminePotentialRoot(locals, fn->m_tag.pObj);
    }
    return locals;
}

void JS_FreeCallLocals(QFObjectBase* locals, const CCode* code)
{
    if (locals == nullptr || (code->i_flags & CODE_FLAG_KEEP_LOCALS) != 0)
        return;
    RemoveGCRoot(locals);
    QFObjectBase::Free(locals, false);
}

namespace {

// The widest argument count a code entry can declare (13 bits of its argument word):
// a "length" beyond it cannot be a declared count and does not pad a call.
constexpr int kMaxDeclaredArguments = 0x1FFF;
// Script names begin with "tws_Script_"; the constructor's global variable is named
// without it.
constexpr size_t kJsScriptPrefixLength = 11;

bool IsObject(const RValue& value) { return value.Kind() == VALUE_OBJECT && value.pObj != nullptr; }

bool IsFunction(const RValue& value) { return IsObject(value) && value.pObj->m_kind == OBJECT_KIND_SCRIPTREF; }

QFObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QFObjectBase*>(instance); }
CInstance* AsJsInstance(QFObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

// The bound self of a reference, or null when it is not bound.
QFObjectBase* BoundSelf(const CScriptRef* ref) { return IsObject(ref->m_boundThis) ? ref->m_boundThis.pObj : nullptr; }

void SetBoolValue(RValue& result, bool b)
{
    FREE_RValue(&result);
    result.val = b ? 1.0 : 0.0;
    result.kind = VALUE_BOOL;
}

// Values copied with their references, released when the copy goes.
class ArgumentCopies {
public:
    ArgumentCopies(int count, const RValue* from) : m_values(size_t(count > 0 ? count : 0))
    {
        for (size_t i = 0; i < m_values.size(); ++i) {
            SetUndefined(&m_values[i]);
            COPY_RValue(&m_values[i], &from[i]);
        }
    }
    ~ArgumentCopies()
    {
        for (RValue& value : m_values) FREE_RValue(&value);
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    RValue* Values() { return m_values.empty() ? nullptr : m_values.data(); }

private:
    std::vector<RValue> m_values;
};

// The constructor counter reads 1 for the length of a constructor call made by new,
// and its old value afterwards.
class ConstructorCall {
public:
    ConstructorCall() : m_saved(g_QFCConstructorCalledFromNew) { g_QFCConstructorCalledFromNew = 1; }
    ~ConstructorCall() { g_QFCConstructorCalledFromNew = m_saved; }
    ConstructorCall(const ConstructorCall&) = delete;
    ConstructorCall& operator=(const ConstructorCall&) = delete;

private:
    int32_t m_saved;
};

// obj's prototype becomes proto, unless that would close a cycle of prototypes (a
// script's statics made the parent of themselves), which every lookup would walk for
// ever.
void LinkPrototype(QFObjectBase* obj, QFObjectBase* proto)
{
    if (obj == nullptr || OnPrototypeChain(proto, obj)) return;
    obj->m_pPrototype = proto;
    DeterminePotentialRoot(obj, proto);
}

// The reference's own "length", when it is a number that a code entry could declare.
int DeclaredLength(const CScriptRef* ref)
{
    const RValue* length = ref->FindValue("length");
    if (length == nullptr) return 0;
    switch (length->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        const double n = REAL_RValue(length);
        if (!(n > 0.0)) return 0;
        return n > double(kMaxDeclaredArguments) ? 0 : int(n);
    }
    default:
        return 0;
    }
}

// A call of a script that carries bytecode.
void CallBytecodeScript(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, CCode* code, int argc, RValue* args)
{
    QFObjectBase* locals = JS_NewCallLocals(ref, code);

    // Missing arguments up to the declared count read as undefined; the given ones
    // are lent, not copied with references.
    const int count = argc > 0 ? argc : 0;
    const int declared = DeclaredLength(ref);
    const int m = declared > count ? declared : count;
    std::vector<RValue> padded;
    RValue* argv = args;
    if (count < m) {
        padded.resize(size_t(m));
        for (int i = 0; i < m; ++i) {
            if (i < count) padded[size_t(i)] = args[i];
            else SetUndefined(&padded[size_t(i)]);
        }
        argv = padded.data();
    }

    const bool wantsArguments = (code->i_flags & CODE_FLAG_ARGUMENTS) != 0;
    RValue arguments;
    SetUndefined(&arguments);
    if (wantsArguments) CreateArgumentsObject(&arguments, ref, m, argv, false);

    if (g_bProfile) ProfilerPush(PROFILE_CODE, code->i_CodeIndex);
    // The locals belong to this call: the run does not free them.
    VM::Exec(code, AsObject(self), AsObject(other), result, locals, m, argv);
    if (g_bProfile) ProfilerPop();

    if (!wantsArguments) JS_FreeCallLocals(locals, code);
}

// The global variable that holds a script's constructor: its value when set, else a
// new unbound method of the script, stored there.
RValue ScriptConstructor(int id, CInstance* self, CInstance* other)
{
    const char* fullName = Script_Name(id - SCRIPT_ID_BASE);
    const char* name = std::strlen(fullName) >= kJsScriptPrefixLength ? fullName + kJsScriptPrefixLength : fullName;
    if (g_pGlobal != nullptr && g_pGlobal->HasValue(name)) return *g_pGlobal->FindValue(name);

    RValue methodArgs[2];
    SetUndefined(&methodArgs[0]);
    SetReal(&methodArgs[1], double(id));
    RValue made;
    SetUndefined(&made);
    CoreMakeMethod(made, self, other, 2, methodArgs);
    if (g_pGlobal != nullptr) g_pGlobal->Add(name, made, 0);
    return made;   // an object value: no reference to give back
}

// The code entry the interpreter runs now; null when none runs.
CCode* RunningCode() { return g_pCurrentExec != nullptr ? g_pCurrentExec->pCCode : nullptr; }

// The static struct of a running code entry, made when it has none. A script that
// already has one (its methods were made with it) shares it with its code: a second
// struct would leave the method's statics (static_get, the prototype new gives) apart
// from the ones the code's static variables live in.
QFObjectBase* RunningStatics(CCode* code)
{
    if (code->m_pStaticObject != nullptr) return code->m_pStaticObject;
    CScript* script = Script_FindCompileIndex(code->i_CodeIndex);
    QFObjectBase* statics = script != nullptr ? script->s_pStaticObject : nullptr;
    if (statics == nullptr) {
        statics = Code_CreateStatic();
        if (code->i_pName != nullptr) statics->m_class = code->i_pName;
    }
    code->m_pStaticObject = statics;
    if (script != nullptr) script->s_pStaticObject = statics;
    return statics;
}

}  // namespace

// ---------------------------------------------------------------- calls

int Call_ScriptRef_Direct(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args)
{
    // A script of compiled code has no code entry: its method reaches it through the
    // compiled function the method holds.
    CScript* script = ref->m_callScript;
    if (script != nullptr && script->s_code != nullptr) {
        CallBytecodeScript(self, other, result, ref, script->s_code, argc, args);
    } else if (ref->m_callCpp != nullptr) {
        ContextOwner owner(AsObject(self));
        CallRoutine(ref->m_callCpp, Function_RoutineArguments(ref->m_callCpp), *result, self, other, argc, args);
    } else if (ref->m_callCompiled != nullptr) {
        ContextOwner owner(AsObject(self));
        std::vector<QFRValue*> pointers(size_t(argc > 0 ? argc : 0));
        for (int i = 0; i < argc; ++i) pointers[size_t(i)] = static_cast<QFRValue*>(&args[i]);
        ref->m_callCompiled(self, other, static_cast<QFRValue&>(*result), argc, pointers.data());
    } else if (ref->m_tagIndex >= 0) {
        CoreCallExtension(self, other, ref->m_tagIndex, argc, args, result);
    }
    return g_fDoExceptionUnwind ? 2 : 0;
}

int Call_ScriptRef(CInstance* self, CInstance* other, RValue* result, CScriptRef* ref, int argc, RValue* args)
{
    if (QFObjectBase* bound = BoundSelf(ref)) return Call_ScriptRef_Direct(AsJsInstance(bound), self, result, ref, argc, args);
    return Call_ScriptRef_Direct(self, other, result, ref, argc, args);
}

int CALL_RValue(CInstance* self, CInstance* other, RValue* result, RValue* callee, int argc, RValue* args)
{
    if (callee == nullptr || !IsFunction(*callee)) return 1;
    return Call_ScriptRef(self, other, result, static_cast<CScriptRef*>(callee->pObj), argc, args);
}

int Call_RValue(CInstance* self, RValue* result, RValue* callee, int argc, RValue* args)
{
    return CALL_RValue(self, self, result, callee, argc, args);
}

// ---------------------------------------------------------------- accessor calls

namespace {

// The native a function object may keep in its own "[[Call_Cpp_Builtin]]" (a pointer
// value): called as (self, 0, the result or the value being set).
using PFUNC_CPP_BUILTIN = void (*)(QFObjectBase* self, int unused, RValue* value);

// Runs a getter or setter whose script carries bytecode: the locals, the arguments
// object (of the call's arguments: none for a getter, the value for a setter) and the
// profiler entry around the run.
void CallBytecodeAccessor(QFObjectBase* self, CScriptRef* fn, CCode* code, RValue* out, int argc, RValue* args)
{
    QFObjectBase* locals = JS_NewCallLocals(fn, code);
    RValue arguments;
    SetUndefined(&arguments);
    if ((code->i_flags & CODE_FLAG_ARGUMENTS) != 0) CreateArgumentsObject(&arguments, fn, argc, args, false);
    if (g_bProfile) ProfilerPush(PROFILE_CODE, code->i_CodeIndex);
    {
        ContextOwner owner(self);
        VM::Exec(code, self, self, out, locals, argc, args);
    }
    if (g_bProfile) ProfilerPop();
    JS_FreeCallLocals(locals, code);
}

// One accessor call: argc 0 with out the result (a getter), or argc 1 with args the
// value and out a scratch result (a setter).
void CallAccessor(QFObjectBase* self, CScriptRef* fn, RValue* out, int argc, RValue* args)
{
    CInstance* inst = reinterpret_cast<CInstance*>(self);
    CScript* script = fn->m_callScript;
    if (script != nullptr && script->s_code != nullptr) {
        CallBytecodeAccessor(self, fn, script->s_code, out, argc, args);
    } else if (fn->m_callCpp != nullptr) {
        ContextOwner owner(self);
        CallRoutine(fn->m_callCpp, Function_RoutineArguments(fn->m_callCpp), *out, inst, inst, argc, args);
    } else if (fn->m_callCompiled != nullptr) {
        // A script of compiled code: the compiled function is its code.
        ContextOwner owner(self);
        QFRValue* pointers[1] = {argc > 0 ? static_cast<QFRValue*>(args) : nullptr};
        fn->m_callCompiled(inst, inst, static_cast<QFRValue&>(*out), argc, argc > 0 ? pointers : nullptr);
    } else if (const RValue* builtin = fn->FindValue("[[Call_Cpp_Builtin]]");
               builtin != nullptr && builtin->Kind() == VALUE_PTR && builtin->ptr != nullptr) {
        ContextOwner owner(self);
        reinterpret_cast<PFUNC_CPP_BUILTIN>(builtin->ptr)(self, 0, argc > 0 ? args : out);
    }
}

}  // namespace

// ---------------------------------------------------------------- constructors and instances

void F_JSObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
    QFObjectBase* made = result.pObj;
    QFObjectBase* function = AsObject(self);
    if (function == nullptr || function->m_kind != OBJECT_KIND_SCRIPTREF) return;

    CScriptRef* ref = static_cast<CScriptRef*>(function);
    const RValue* prototype = ref->InternalReadQFVar(0);
    made->m_pPrototype = prototype != nullptr && IsObject(*prototype) ? prototype->pObj : nullptr;
    DeterminePotentialRoot(made, made->m_pPrototype);
    if (ref->m_callScript == nullptr) return;

    QFRValue scratch;
    SetUndefined(&scratch);
    if (QFObjectBase* bound = BoundSelf(ref))
        Call_ScriptRef_Direct(AsJsInstance(bound), AsJsInstance(made), &scratch, ref, argc, args);
    else
        Call_ScriptRef_Direct(AsJsInstance(made), other, &scratch, ref, argc, args);
}

namespace {

// The rest of "@@NewTWSObject@@" once made holds the new struct and ref is its
// constructor: the statics linked, the struct sized as the constructor's last, and
// the constructor run on it with count arguments, compiled code given pointers
// (pointers when the caller has them, else to values) and a script copies of values.
// Inline: compiled code's every struct literal and new runs it, a call's frame about a
// tenth of it.
[[gnu::always_inline]] inline void ConstructTWSObject(QFObjectBase* made, CInstance* self, CScriptRef* ref, int count,
                                                      QFRValue* const* pointers, RValue* values)
{
    QFObjectBase* prototype = ref->m_pStaticObject;
    if (made->m_pPrototype != prototype) {
        made->m_pPrototype = prototype;
        DeterminePotentialRoot(made, prototype);
    }
    ContextOwner owner(made);
    QFObjectBase* bound = BoundSelf(ref);
    CInstance* callOther = bound != nullptr ? AsJsInstance(bound) : self;
    if (ref->m_callScript != nullptr) {
        made->m_class = ref->m_callScript->s_name;
        if (prototype != nullptr) prototype->m_class = ref->m_callScript->s_name;
    }

    // The struct gets as many value slots of its own as the constructor's last struct
    // held variables, and the constructor's shapes: structs that add the same names in
    // the same order share one set of elements.
    if (ref->m_madeVars > 0) {
        if (ref->m_madeShape == nullptr) {
            ref->m_madeShape = StructShape::RootFor(ref->m_callCompiled != nullptr
                                                        ? reinterpret_cast<const void*>(ref->m_callCompiled)
                                                        : static_cast<const void*>(ref->m_callScript));
        }
        made->ReserveVars(ref->m_madeMapSize, ref->m_madeVars, ref->m_madeShape);
    }
    ConstructorCall counting;
    QFRValue scratch;
    SetUndefined(&scratch);
    if (ref->m_callCompiled != nullptr) {
        if (pointers != nullptr) {
            ref->m_callCompiled(AsJsInstance(made), callOther, scratch, count, const_cast<QFRValue**>(pointers));
        } else {
            // Most constructors take a few arguments: their pointers need no allocation.
            constexpr int kOnStack = 16;
            QFRValue* onStack[kOnStack];
            std::vector<QFRValue*> onHeap(count > kOnStack ? static_cast<size_t>(count) : 0);
            QFRValue** built = count > kOnStack ? onHeap.data() : onStack;
            for (int i = 0; i < count; ++i) built[i] = static_cast<QFRValue*>(&values[i]);
            ref->m_callCompiled(AsJsInstance(made), callOther, scratch, count, built);
        }
    } else {
        ArgumentCopies copies(count, values);
        Call_ScriptRef_Direct(AsJsInstance(made), callOther, &scratch, ref, count, copies.Values());
    }
    if (made->m_qfvarsMap != nullptr) {
        ref->m_madeMapSize = made->m_qfvarsMap->m_curSize;
        ref->m_madeVars = made->m_qfvarsMap->m_numUsed;
    }
}

}  // namespace

void F_JSNewTWSObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
    if (argc <= 0) return;
    QFObjectBase* made = result.pObj;

    RValue constructor = args[0];   // a view: objects need no reference
    switch (constructor.Kind()) {
    case VALUE_OBJECT:
        break;
    case VALUE_UNSET:
        JSThrowReferenceError("Trying to find a constructor which does not exist");
        break;
    default: {
        const int32_t id = INT32_RValue(&args[0]);
        if (id >= SCRIPT_ID_BASE && Script_Exists(id)) constructor = ScriptConstructor(id, self, other);
        break;
    }
    }

    if (!IsFunction(constructor)) {
        QFError("Trying to construct something that isn't a function");
        return;
    }
    CScriptRef* ref = static_cast<CScriptRef*>(constructor.pObj);
    if ((ref->m_flags & OBJ_FLAG_CONSTRUCTOR) == 0) QFError("target function for 'new' must be a constructor");
    ConstructTWSObject(made, self, ref, argc - 1, nullptr, args + 1);
}

QFRValue& QFTWS_NewTWSObject(CInstance* self, CInstance* other, QFRValue& result, int index, int argc, QFRValue** args)
{
    // Only the common case goes direct: the table's own routine, and a compiled
    // constructor held as a function value. Anything else (a replaced built-in, a
    // script id, an error to report) takes the table's call as it would.
    const RValue* constructor = argc > 0 ? args[0] : nullptr;
    if (constructor == nullptr || index < 0 || index >= the_numb || the_functions[index].f_routine != &F_JSNewTWSObject ||
        constructor->Kind() != VALUE_OBJECT || !IsFunction(*constructor))
        return QFTWS_CallLegacyFunction(self, other, result, argc, index, args);
    CScriptRef* ref = static_cast<CScriptRef*>(constructor->pObj);
    if ((ref->m_flags & OBJ_FLAG_CONSTRUCTOR) == 0 || ref->m_callCompiled == nullptr)
        return QFTWS_CallLegacyFunction(self, other, result, argc, index, args);
    FREE_RValue(&result);
    RunningFunction running(&the_functions[index]);
    // Made on the constructor's statics at once: the standard prototype it would
    // first get is replaced before anything can read it.
    QFObjectBase* made = NewStandardStructOf(ref->m_pStaticObject, ref->m_madeVars);
    result.pObj = made;   // freed above: nothing to release again
    result.kind = VALUE_OBJECT;
    ConstructTWSObject(made, self, ref, argc - 1, args + 1, nullptr);
    return result;
}

void F_JSNew(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    if (argc <= 0 || args[0].Kind() != VALUE_OBJECT) {
        if (argc > 0 && args[0].Kind() == VALUE_UNSET)
            JSThrowReferenceError("Trying to find a constructor which does not exist");
        else
            QFError("Trying to construct something which isn't an object");
        return;
    }
    if (!IsFunction(args[0])) {
        QFError("Trying to construct something that isn't a function");
        return;
    }
    CScriptRef* function = static_cast<CScriptRef*>(args[0].pObj);
    if (function->m_construct == nullptr) {
        QFError("Trying to construct something that does not have a constructor");
        return;
    }
    ContextOwner owner(function);
    function->m_construct(result, AsJsInstance(function), other, argc - 1, args + 1);
}

void F_JSInstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue unset;
    unset.v64 = 0;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    RValue* right = argc > 0 ? &args[0] : &unset;
    RValue* left = argc > 1 ? &args[1] : &unset;
    if (left->Kind() == VALUE_UNSET) {
        JSThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (right->Kind() == VALUE_UNSET) {
        JSThrowReferenceError("rhs of instanceof does not exist");
        return;
    }

    SetBoolValue(result, false);
    if (right->Kind() != VALUE_OBJECT) {
        QFError("Trying to look for instances of something which isn't an object");
        return;
    }
    if (right->pObj == nullptr) return;
    if (right->pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
        QFError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    CScriptRef* function = static_cast<CScriptRef*>(right->pObj);
    if (function->m_hasInstance == nullptr) {
        QFError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    switch (function->m_hasInstance(function, left)) {
    case 1:
        SetBoolValue(result, true);
        break;
    case 2:
        QFError("Left-hand side of instanceof is not an object");
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- compiled code

CInstance* QFTWS_GetObject(CInstance* self, CInstance* other, int id)
{
    SWithIterator it;
    QFObjectBase* s = AsObject(self);
    QFObjectBase* o = AsObject(other);
    const QFRValue target(id, false, false);
    QFObjectBase* first = QFTWS_NewWithIterator(&it, &s, &o, target) > 0 ? s : nullptr;
    QFTWS_DeleteWithIterator(&it, &s, &o);
    return AsJsInstance(first);
}

int QFTWS_GetID(CInstance* instance)
{
    const QFObjectBase* obj = AsObject(instance);
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) {
        QFError("unable to get ID of a non-instance");
        return -1;
    }
    return InstanceId(obj);
}

void QFTWS_CopyStatic(CInstance* self, QFObjectBase* staticStruct, QFObjectBase* parent)
{
    LinkPrototype(staticStruct, parent);
    LinkPrototype(AsObject(self), staticStruct);
}

// ---------------------------------------------------------------- statics

void F_SetStatic(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    CCode* code = RunningCode();
    if (code == nullptr) return;
    LinkPrototype(AsObject(self), RunningStatics(code));
}

void F_CopyStatic(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CCode* code = RunningCode();
    if (code == nullptr) return;
    QFObjectBase* statics = RunningStatics(code);
    if (argc <= 0) return;

    const int32_t n = INT32_RValue(&args[0]);
    CScript* parent = Script_Data(n >= SCRIPT_ID_BASE ? n - SCRIPT_ID_BASE : n);
    if (parent == nullptr) return;
    QFObjectBase* parentStatics = parent->s_code != nullptr ? parent->s_code->m_pStaticObject : nullptr;
    // A parent whose code has not run yet has its statics on the script: they are the
    // ones its code takes when it runs, so the chain holds from the first child on.
    if (parentStatics == nullptr) parentStatics = parent->s_pStaticObject;
    if (parentStatics != nullptr) LinkPrototype(statics, parentStatics);
}

namespace {

// The core (core/function_object.h) calls function values through these.
const bool g_scriptCallHooksFilled = (g_ScriptCallHooks.callValue = Call_RValue,
                                      g_ScriptCallHooks.callRef = Call_ScriptRef_Direct,
                                      g_ScriptCallHooks.callAccessor = CallAccessor, true);

}  // namespace
