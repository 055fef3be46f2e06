// Script resource built-ins over the script and built-in function tables.
//
// Relies on Script_Perform for scripts, MethodGetIndex for methods, and the
// constructor flag that compiled constructors read.
#include "builtins/script_resource_builtins.h"

#include <vector>

#include "builtins/methods.h"
#include "core/gc.h"
#include "core/js_conversions.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/script_exception.h"
#include "script/script_main.h"

namespace {

constexpr int32_t kScriptBase = 100000;

// A script, method or built-in id: a method stands for what it calls.
int32_t CalledId(RValue* args)
{
    if (args[0].Kind() == VALUE_OBJECT && args[0].pObj != nullptr && args[0].pObj->m_kind == OBJECT_KIND_SCRIPTREF)
        return MethodGetIndex(args[0]);
    return QFGetRef(args, 0, REF_SCRIPT, 0, nullptr, true, false);
}

// A negative id names no built-in (it would index before the table's start): it goes on
// to the script check, which reports it as a missing script.
bool IsBuiltinId(int32_t id) { return id >= 0 && id < kScriptBase && id < the_numb; }

// Keeps the flag compiled constructors read set for the call, and puts it back, also
// when the call ends in an error: a flag left set made every later `new` look like a
// plain call.
class PlainCallScope {
public:
    PlainCallScope() : m_saved(g_QFCConstructorCalledFromNew) { g_QFCConstructorCalledFromNew = 1; }
    ~PlainCallScope() { g_QFCConstructorCalledFromNew = m_saved; }
    PlainCallScope(const PlainCallScope&) = delete;
    PlainCallScope& operator=(const PlainCallScope&) = delete;

private:
    int32_t m_saved;
};

// Runs script id with the arguments; what it returns becomes the result.
void RunScript(RValue& result, CInstance* self, CInstance* other, int32_t id, int argc, RValue* args)
{
    if (!Script_Exists(id - kScriptBase)) {
        QFError("Trying to execute non-existing script.");
        return;
    }
    RValue returned;
    SetUndefined(&returned);
    Script_Perform(id, self, other, argc, &returned, args);
    // The collector hears of an object or array the result lets go of for nothing.
    QFObjectBase* dropped = nullptr;
    if (returned.Kind() == VALUE_UNDEFINED) {
        if (result.Kind() == VALUE_OBJECT) dropped = result.pObj;
        else if (result.Kind() == VALUE_ARRAY && result.pArray != nullptr) dropped = result.pArray->m_pOwner;
    }
    FREE_RValue(&result);
    COPY_RValue(&result, &returned);
    if (dropped != nullptr) GCCollectHint(dropped);
    FREE_RValue(&returned);
}

}  // namespace

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t id = QFGetRef(a.get(), 0, REF_SCRIPT, 0, nullptr, true, true);
    SetResultReal(result, Script_Exists(id) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (JS_IsCallable(&a.get()[0])) {
        CScriptRef* method = static_cast<CScriptRef*>(a.get()[0].pObj);
        if (method->m_name.empty()) {
            // A method without a name keeps the one of the script it calls.
            const CScript* script = method->m_callScript;
            if (script == nullptr && method->m_callCompiled != nullptr)
                script = Script_FindCallQFC(method->m_callCompiled);
            if (script == nullptr || script->s_name == nullptr) return;
            method->m_name = script->s_name;
        }
        FREE_RValue(&result);
        QFSetString(&result, method->m_name.c_str());
        return;
    }
    const int32_t id = QFGetRef(a.get(), 0, REF_SCRIPT, 0, nullptr, true, false);
    const char* name;
    if (id < 0) name = "<undefined>";
    else if (id >= kScriptBase) name = Script_Id_Name(id);
    else if (id < the_numb) name = the_functions[id].f_name;
    else name = "<unknown>";
    FREE_RValue(&result);
    QFSetString(&result, name);
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t id = CalledId(a.get());
    PlainCallScope plain;
    const int count = argc > 0 ? argc - 1 : 0;
    RValue* rest = argc > 1 ? args + 1 : nullptr;
    if (IsBuiltinId(id)) {
        RFunction* function = &the_functions[id];
        RunningFunction running(function);
        CallRow(*function, result, self, other, count, rest);
        return;
    }
    RunScript(result, self, other, id, count, rest);
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue* items = nullptr;
    int length = 0;
    int count = 0;
    if (argc >= 2) {
        const bool isArray = args[1].Kind() == VALUE_ARRAY;
        if (isArray && args[1].pArray != nullptr && args[1].pArray->m_Array != nullptr) {
            items = args[1].pArray->m_Array;
            length = args[1].pArray->length;
        }
        int offset = 0;
        count = length;
        if (argc >= 3) {
            offset = QFGetInt32(args, 2);
            if (offset < 0 || offset > length) {
                QFError("array base offset %d is out of range 0..%d", offset, length);
                return;
            }
            count = length - offset;
            if (items != nullptr) items += offset;
            if (argc >= 4) {
                const int asked = QFGetInt32(args, 3);
                if (asked < count) count = asked;
            }
        }
        if (!isArray) {
            QFError("script_execute_ext : argument 2 is not an array");
            return;
        }
        if (count < 1) count = 0;
    }
    PlainCallScope plain;
    PaddedArgs<1> a(argc, args);
    const int32_t id = CalledId(a.get());
    // The callee gets copies: it may change the array it came from.
    std::vector<RValue> block(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SetUndefined(&block[size_t(i)]);
        COPY_RValue(&block[size_t(i)], &items[i]);
    }
    RValue* pass = count > 0 ? block.data() : nullptr;
    if (IsBuiltinId(id)) CallRow(the_functions[id], result, self, other, count, pass);
    else RunScript(result, self, other, id, count, pass);
    for (RValue& v : block) {
        FREE_RValue(&v);
        SetUndefined(&v);
    }
}
