// The built-in variable table: registration and lookups.
#include "script/variable_builtin.h"

#include "core/rvalue.h"
#include "platform/message_box.h"

RVariableRoutine builtin_variables[MAX_BUILTIN_VARIABLES];
int32_t builtin_numb = 0;
int32_t g_nStartGlobalVariables = 0;
CHashMap<const char*, int32_t, 3> g_builtinVarLookup;

void Variable_BuiltIn_Add(const char* name, TGetVarRoutine getter, TSetVarRoutine setter, bool)
{
    if (builtin_numb >= MAX_BUILTIN_VARIABLES) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    RVariableRoutine& row = builtin_variables[builtin_numb];
    if (row.f_name != nullptr) {
        // A name left from an earlier registration: the index may still hold it as a key.
        const int32_t* mapped = g_builtinVarLookup.Find(row.f_name);
        if (mapped != nullptr && *mapped == builtin_numb) g_builtinVarLookup.DeleteCheckKey(row.f_name);
        QFStrFree(row.f_name);
    }
    row = RVariableRoutine{QFStrDup(name), getter, setter, setter != nullptr};
    g_builtinVarLookup.Insert(row.f_name, builtin_numb);
    ++builtin_numb;
}

int Variable_BuiltIn_Find(const char* name)
{
    if (name == nullptr) return -1;
    const int32_t* row = g_builtinVarLookup.Find(name);
    return row != nullptr ? *row : -1;
}

const char* Variable_BuiltIn_Find_Name(int id)
{
    if (id < 0 || id >= builtin_numb) return "<unknown built-in variable>";
    return builtin_variables[id].f_name;
}
