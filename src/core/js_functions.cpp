// Functions of the object model: function objects, the call path through a function
// reference and its entry points.
#include "core/js_functions.h"

#include <vector>

#include "core/exception_state.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "platform/extensions.h"
#include "script/script_main.h"

QFObjectBase* JS_Standard_Builtin_Function_Prototype = nullptr;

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


// ---------------------------------------------------------------- TODO: not built yet

void JS_StandardScriptRefConstructor(RValue&, CInstance*, CInstance*, int, RValue*) {}
int HasInstance(QFObjectBase*, RValue*) { return 0; }
void F_JSObjectConstructor(RValue&, CInstance*, CInstance*, int, RValue*) {}
CInstance* QFTWS_GetObject(CInstance*, CInstance*, int) { return nullptr; }
int QFTWS_GetID(CInstance*) { return -1; }
void QFTWS_CopyStatic(CInstance*, QFObjectBase*, QFObjectBase*) {}
void InitJavaScriptFunctions() {}
void F_JSNewTWSObject(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSThis(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSGlobal(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSPrint(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSError(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSTypeof(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSNew(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSDelete(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSInstanceOf(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSNull(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSNullObject(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSOther(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSGetInstance(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JSGlobalScope(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_CopyStatic(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_SetStatic(RValue&, CInstance*, CInstance*, int, RValue*) {}
