// Calls from compiled code into built-ins, method values, scripts and extension
// functions. Relies on the built-in table, the script table, the method built-in,
// the object model's call path and the extension tables.
#include "script/call_entry_points.h"

#include <cstring>
#include <vector>

#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/script_hooks.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/extension_function_hooks.h"
#include "script/function_method.h"
#include "script/js_functions.h"
#include "script/script_main.h"
#include "script/string_conversion_hooks.h"

int32_t g_strictMethodOther = 1;

namespace {

constexpr int64_t FIRST_SCRIPT_ID = 100000;
constexpr uint32_t CODE_INDEX_MASK = 0x7FFFFFFFu;

// Argument values of one call, copied out of the compiled code's pointers. Raw
// copies share what the originals hold; counted copies take their references.
class ScratchArgs {
public:
    ScratchArgs(int argc, QFRValue** args, bool counted) : m_count(argc > 0 ? argc : 0), m_counted(counted)
    {
        if (m_count > SCRATCH_ON_STACK) m_heap.resize(size_t(m_count));
        RValue* values = Values();
        for (int i = 0; i < m_count; ++i) {
            if (counted) {
                SetUndefined(&values[i]);
                COPY_RValue(&values[i], args[i]);
            } else {
                // Payload and tag word apart, as the caller has just stored them: one
                // 16-byte load of two 8-byte stores waits for both to retire.
                values[i].v64 = args[i]->v64;
                SetTag(values[i], TagOf(*args[i]));
            }
        }
    }
    ~ScratchArgs()
    {
        if (!m_counted) return;
        RValue* values = Values();
        for (int i = 0; i < m_count; ++i) FREE_RValue(&values[i]);
    }
    ScratchArgs(const ScratchArgs&) = delete;
    ScratchArgs& operator=(const ScratchArgs&) = delete;

    RValue* Values() { return m_count > SCRATCH_ON_STACK ? m_heap.data() : m_local; }

private:
    int m_count;
    bool m_counted;
    RValue m_local[SCRATCH_ON_STACK];
    std::vector<RValue> m_heap;
};

bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

bool IsScriptReference(const RValue& value)
{
    return (value.kind & MASK_KIND_RVALUE) == VALUE_REF && RefType(value) == REF_SCRIPT;
}

// The function number a number or script reference names.
int64_t FunctionNumber(const RValue& value)
{
    return IsScriptReference(value) ? int64_t(RefIndex(value)) : INT64_RValue(&value);
}

// Scripts by code index, built on first use. A slot holds a script's table index,
// not the script, and is checked against the table when used: the table can be
// freed and loaded again while the game data changes.
std::vector<int32_t> s_scriptByCodeIndex;

void BuildScriptArray()
{
    const int count = Script_Number();
    s_scriptByCodeIndex.assign(size_t(count > 0 ? count : 0), -1);
    for (int i = 0; i < count; ++i) {
        const CScript* script = Script_Data(i);
        if (script == nullptr || script->s_ownsSource) continue;
        const uint32_t codeIndex = script->s_compiledIndex & CODE_INDEX_MASK;
        if (codeIndex < uint32_t(count)) s_scriptByCodeIndex[codeIndex] = i;
    }
}

CScript* ScriptInSlot(int codeIndex)
{
    if (size_t(codeIndex) >= s_scriptByCodeIndex.size()) return nullptr;
    const int32_t index = s_scriptByCodeIndex[size_t(codeIndex)];
    if (index < 0) return nullptr;
    CScript* script = Script_Data(index);
    if (script == nullptr || script->s_ownsSource || (script->s_compiledIndex & CODE_INDEX_MASK) != uint32_t(codeIndex))
        return nullptr;
    return script;
}

// The script at code index n, or null; the array is rebuilt once when it does not
// match the table.
CScript* ScriptByCodeIndex(int n)
{
    if (n < 0 || n >= Script_Number()) return nullptr;
    if (CScript* script = ScriptInSlot(n)) return script;
    BuildScriptArray();
    return ScriptInSlot(n);
}

}  // namespace

bool Function_IsValidId(int64_t n)
{
    if (n >= 0 && n < the_numb) return true;
    if (n >= FIRST_SCRIPT_ID && n <= INT32_MAX && Script_Exists(int(n))) return true;
    return n > EXTENSION_ID_OFFSET && n <= INT32_MAX && ExtensionFunctionName(int(n - EXTENSION_ID_OFFSET)) != nullptr;
}

bool RValue_IsCallable(const RValue* value)
{
    if (value == nullptr) return false;
    const uint32_t kind = value->kind & MASK_KIND_RVALUE;
    if (kind == VALUE_OBJECT) return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    if (IsNumberKind(kind) || IsScriptReference(*value)) return Function_IsValidId(FunctionNumber(*value));
    return false;
}

QFRValue& QFTWS_CallLegacyFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int index,
                                   QFRValue** args)
{
    ScratchArgs scratch(argc, args, false);
    return CallBuiltinScratch(self, other, result, argc, index, scratch.Values());
}

QFRValue& CallBuiltinValuesLong(CInstance* self, CInstance* other, QFRValue& result, int argc, int index,
                                const RValue* values)
{
    std::vector<RValue> copies(values, values + argc);
    return CallBuiltinScratch(self, other, result, argc, index, copies.data());
}

QFRValue& QFTWS_string(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    ScratchArgs scratch(argc, args, false);
    FREE_RValue(&result);   // the result is undefined until the call sets it
    StringFromValues(result, self, other, argc, scratch.Values());
    return result;
}

QFRValue& QFTWS_CallMethod(CInstance* self, CInstance* other, QFRValue& result, int argc, const QFRValue& function,
                           QFRValue** args)
{
    // The method made for a number; it keeps the callee alive while it runs.
    QFRValue made;
    const RValue* callee = &function;
    const bool wasMethod = !(IsNumberKind(function.kind & MASK_KIND_RVALUE) || IsScriptReference(function));
    if (!wasMethod) {
        const int64_t n = FunctionNumber(function);
        if (Function_IsValidId(n)) {
            RValue methodArgs[2];
            SetUndefined(&methodArgs[0]);
            SetReal(&methodArgs[1], double(n));
            F_Method(made, self, other, 2, methodArgs);
            callee = &made;
        } else {
            QFError("attempting to call invalid function with script index %d", int(n));
        }
    }
    if ((callee->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || callee->pObj == nullptr ||
        callee->pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
        QFError("argument is not a method, unable to call");
        return result;
    }

    CScriptRef* method = static_cast<CScriptRef*>(callee->pObj);
    FREE_RValue(&result);   // the result is undefined until the call sets it
    CInstance* callSelf = self;
    CInstance* callOther = other;
    if ((method->m_boundThis.kind & MASK_KIND_RVALUE) == VALUE_OBJECT && method->m_boundThis.pObj != nullptr) {
        callSelf = reinterpret_cast<CInstance*>(method->m_boundThis.pObj);
        if (g_strictMethodOther == 1 && wasMethod) callOther = self;
    }
    if (method->m_callCompiled != nullptr) {
        method->m_callCompiled(callSelf, callOther, result, argc, args);
        return result;
    }
    ScratchArgs copies(argc, args, true);
    if (method->m_tagIndex < 0)
        Call_ScriptRef_Direct(callSelf, callOther, &result, method, argc, copies.Values());
    else
        ExtensionFunctionCallNative(callSelf, callOther, method->m_tagIndex, argc, copies.Values(), &result);
    return result;
}

QFRValue& QFTWS_CallScriptFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int n,
                                   QFRValue** args)
{
    if (n >= FIRST_SCRIPT_ID) n -= int(FIRST_SCRIPT_ID);
    CScript* script = ScriptByCodeIndex(n);
    if (script == nullptr || script->s_pFunc == nullptr || script->s_pFunc->Script() == nullptr) return result;
    result = 0.0;
    return script->s_pFunc->Script()(self, other, result, argc, args);
}

QFRValue& QFTWS_CallExtensionFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int id,
                                      QFRValue** args)
{
    ScratchArgs copies(argc, args, true);
    ExtensionFunctionCall(self, other, int(int64_t(id) - EXTENSION_ID_OFFSET), argc, copies.Values(), &result);
    return result;
}

namespace {

// The argument getters (core/rvalue_convert.h) ask whether a value can be called.
const bool g_isCallableHookFilled = (g_ScriptTableHooks.isCallable = RValue_IsCallable, true);

}  // namespace
