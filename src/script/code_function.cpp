// The built-in function table and its name index.
#include "script/code_function.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/script_hooks.h"
#include "script/code_error.h"
#include "script/extension_function_hooks.h"
#include "script/script_main.h"

RFunction* g_pFunction = nullptr;

RFunction* the_functions = nullptr;
int32_t the_numb = 0;
int32_t the_functions_capacity = 0;
uint32_t g_functionTableEdits = 1;
CHashMap<const char*, int32_t, 3> the_functions_lookup;

namespace {

// The index owns its key copies; they go with it at program exit.
struct FunctionTableExit {
    ~FunctionTableExit() { FINALIZE_Code_Function(); }
} s_functionTableExit;

}  // namespace

// ---------------------------------------------------------------- registration

void Function_Add(const char* name, TRoutine routine, int argnumb, bool)
{
    if (the_numb >= the_functions_capacity) {
        const int32_t capacity = the_functions_capacity + FUNCTION_TABLE_STEP;
        auto* grown = static_cast<RFunction*>(
            MemoryManager::ReAlloc(the_functions, size_t(capacity) * sizeof(RFunction), __FILE__, __LINE__, false));
        if (grown == nullptr) return;             // reported by the memory manager
        the_functions = grown;
        the_functions_capacity = capacity;
    }
    const int32_t index = the_numb++;
    the_functions[index] = RFunction{name, routine, argnumb};
    ++g_functionTableEdits;

    if (the_functions_lookup.Find(name) != nullptr) {
        // A report that leaves by an exception leaves the name on the older record.
        QFError("Function_Add being called twice for the same function name %s", name);
        if (int32_t* still = the_functions_lookup.Find(name)) *still = index;
        return;
    }
    the_functions_lookup.Insert(QFStrDup(name), index);
}

void Function_Replace(const char* name, TRoutine routine)
{
    const int32_t* index = the_functions_lookup.Find(name);
    if (index == nullptr) return;
    the_functions[*index].f_routine = routine;
    ++g_functionTableEdits;
}

// ---------------------------------------------------------------- calling a row

void CallRoutinePadded(TRoutine routine, int count, RValue& result, CInstance* self, CInstance* other, int argc,
                       RValue* args)
{
    const int passed = argc > 0 && args != nullptr ? argc : 0;
    RValue onStack[PADDED_ARGS_ON_STACK];
    std::vector<RValue> onHeap;
    RValue* padded = onStack;
    if (count > PADDED_ARGS_ON_STACK) {
        onHeap.resize(size_t(count));
        padded = onHeap.data();
    }
    if (passed > 0) std::memcpy(padded, args, size_t(passed) * sizeof(RValue));   // a view: the caller keeps ownership
    for (int i = passed; i < count; ++i) padded[i] = RValue{{.v64 = 0}, 0, VALUE_UNSET};
    // The passed values go back even when the call leaves by an exception.
    struct HandBack {
        RValue* to;
        const RValue* from;
        int n;
        ~HandBack()
        {
            if (n > 0) std::memcpy(to, from, size_t(n) * sizeof(RValue));
        }
    } handBack{args, padded, passed};
    routine(result, self, other, argc, padded);
}

int Function_RoutineArguments(TRoutine routine)
{
    // Rebuilt when the table changes; only the main thread calls built-ins.
    static std::unordered_map<TRoutine, int32_t> counts;
    static uint32_t builtFor = 0;
    if (builtFor != g_functionTableEdits) {
        counts.clear();
        for (int32_t i = 0; i < the_numb; ++i) {
            int32_t& count = counts.try_emplace(the_functions[i].f_routine, -1).first->second;
            if (the_functions[i].f_argnumb > count) count = the_functions[i].f_argnumb;
        }
        builtFor = g_functionTableEdits;
    }
    const auto found = counts.find(routine);
    return found != counts.end() ? found->second : -1;
}

// ---------------------------------------------------------------- lookups

int Function_GetArguments(int id)
{
    if (id >= EXTENSION_ID_OFFSET) return ExtensionFunctionArguments(id - EXTENSION_ID_OFFSET);
    if (id >= SCRIPT_ID_BASE) return -1;
    if (id < 0 || id >= the_numb) return -100;
    return the_functions[id].f_argnumb;
}

bool Code_Function_Find(const char* name, int* id)
{
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;

    const int script = Script_Find(name);
    if (script >= 0) {
        *id = script + SCRIPT_ID_BASE;
        return true;
    }
    const int extension = ExtensionFunctionId(name);
    if (extension >= 0) {
        *id = extension + EXTENSION_ID_OFFSET;
        return true;
    }
    const int32_t* index = the_functions_lookup.Find(name);
    if (index == nullptr) return false;
    *id = *index;
    return true;
}

void Code_Function_GET_the_function(int index, const char** name, TRoutine* routine, int* argnumb)
{
    if (index < 0 || index >= the_numb) return;
    *name = the_functions[index].f_name;
    *routine = the_functions[index].f_routine;
    *argnumb = the_functions[index].f_argnumb;
}

void FINALIZE_Code_Function()
{
    MemoryManager::Free(the_functions);
    the_functions = nullptr;
    the_numb = 0;
    the_functions_capacity = 0;
    ++g_functionTableEdits;

    // The name index goes with the table: kept, its entries would name records of the
    // freed table (Function_Replace would write through them) and a second
    // registration would report every name as a duplicate.
    std::vector<const char*> keys;
    keys.reserve(size_t(the_functions_lookup.m_numUsed));
    for (int32_t i = 0; i < the_functions_lookup.m_curSize; ++i) {
        if (the_functions_lookup.m_elements[i].hash != 0) keys.push_back(the_functions_lookup.m_elements[i].k);
    }
    for (const char* key : keys) {
        the_functions_lookup.DeleteCheckKey(key);
        QFStrFree(key);
    }
}

const char* GetFunctionName(const RFunction* function)
{
    return function != nullptr && function->f_name != nullptr ? function->f_name : "Unknown Function";
}

namespace {

// The argument getters' errors (core/rvalue_convert.h) name the running built-in.
const char* RunningBuiltinName() { return GetFunctionName(g_pFunction); }

const bool g_runningBuiltinNameHookFilled = (g_ScriptTableHooks.runningBuiltinName = RunningBuiltinName, true);

}  // namespace
