// The built-in variable table: registration, lookups, and the direct calls of a
// row's getter and setter.
#include "script/variable_builtin.h"

#include <cmath>
#include <cstdio>

#include "core/code_variable.h"
#include "core/instance.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "platform/os/message_box.h"
#include "script/code_error.h"

RVariableRoutine builtin_variables[MAX_BUILTIN_VARIABLES];
int32_t builtin_numb = 0;
int32_t g_nStartGlobalVariables = 0;
CHashMap<const char*, int32_t, 3> g_builtinVarLookup;

void Variable_BuiltIn_ClearRows()
{
    // The index's keys are the rows' names: drop them before the names go.
    for (RVariableRoutine& row : builtin_variables) {
        if (row.f_name != nullptr) g_builtinVarLookup.DeleteCheckKey(row.f_name);
    }
    for (RVariableRoutine& row : builtin_variables) {
        QFStrFree(row.f_name);
        row = RVariableRoutine{};
    }
    builtin_numb = 0;
}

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
    // The texts are compared too: a user name sharing a built-in's stored hash is no built-in.
    const int32_t* row = g_builtinVarLookup.Find(name);
    return row != nullptr ? *row : -1;
}

const char* Variable_BuiltIn_Find_Name(int id)
{
    if (id < 0 || id >= builtin_numb) return "<unknown built-in variable>";
    return builtin_variables[id].f_name;
}

// The instance a row's routine receives: rows only ever read instances, so any other
// object goes as null, and instance rows are not run on it at all (they would read
// fields the object does not have).
static bool RowInstance(QFObjectBase* obj, int id, CInstance** inst)
{
    const bool isInstance = obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE;
    *inst = isInstance ? static_cast<CInstance*>(obj) : nullptr;
    return isInstance || id >= g_nStartGlobalVariables;
}

bool Variable_GetBuiltIn_Direct(QFObjectBase* obj, int id, int index, RValue* value)
{
    FREE_RValue(value);
    value->kind = VALUE_UNSET;
    if (id < 0 || id >= builtin_numb || builtin_variables[id].f_getroutine == nullptr) return false;
    CInstance* inst = nullptr;
    if (!RowInstance(obj, id, &inst)) return false;
    return builtin_variables[id].f_getroutine(inst, index, value);
}

bool Variable_SetBuiltIn_Direct(QFObjectBase* obj, int id, int index, RValue* value)
{
    if (id < 0 || id >= builtin_numb) return false;
    const RVariableRoutine& row = builtin_variables[id];
    if (row.f_setroutine == nullptr) {
        QFError("unable to set built in variable %s\n", row.f_name != nullptr ? row.f_name : "");
        return false;
    }
    CInstance* inst = nullptr;
    if (!RowInstance(obj, id, &inst)) return false;
    return row.f_setroutine(inst, index, value);
}

int32_t Variable_BuiltIn_Rounded(const RValue* value) { return RealToInt32(std::nearbyint(REAL_RValue(value))); }

void CreateNameFile()
{
    FILE* file = std::fopen("vnames.txt", "wt");
    if (file == nullptr) return;
    for (int i = 0; i < builtin_numb; ++i) {
        const RVariableRoutine& row = builtin_variables[i];
        std::fprintf(file, "%s%s", row.f_name != nullptr ? row.f_name : "", row.f_canset ? "\n" : "*\n");
    }
    std::fclose(file);
}

namespace {

// The variable names (core/code_variable.h) find built-in rows and their names here.
const bool g_builtinVariableHooksFilled =
    (g_BuiltinVariableHooks.find = Variable_BuiltIn_Find, g_BuiltinVariableHooks.name = Variable_BuiltIn_Find_Name, true);

}  // namespace
