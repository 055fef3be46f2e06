// The built-in variable table: one row per built-in variable (x, room, ...), each with
// a getter and an optional setter over the runner's own state, and the name index over
// it. A built-in's variable slot id is its row.
// Relies on the runtime hash map, QFStrDup copies and the message window.
#pragma once

#include <cstdint>

#include "core/hash_map.h"

struct RValue;
class CInstance;
class QFObjectBase;

// Getter and setter of a built-in variable: index is the array index, ARRAY_INDEX_NO_INDEX
// for the variable itself. False when the access failed.
typedef bool (*TGetVarRoutine)(CInstance* inst, int index, RValue* value);
typedef bool (*TSetVarRoutine)(CInstance* inst, int index, RValue* value);

struct RVariableRoutine {
    char* f_name;                                 // owned QFStrDup copy; null for an unused row
    TGetVarRoutine f_getroutine;
    TSetVarRoutine f_setroutine;                  // null: read-only
    bool f_canset;                                // exactly when a setter is present
};

constexpr int32_t MAX_BUILTIN_VARIABLES = 500;

extern RVariableRoutine builtin_variables[MAX_BUILTIN_VARIABLES];
extern int32_t builtin_numb;                      // rows in use
extern int32_t g_nStartGlobalVariables;           // first row of the global built-ins
// Name to row. Each key is the text of the row it maps to (that row's copy), so a
// probe compares texts and the key lives exactly as long as the row's name.
extern CHashMap<const char*, int32_t, 3> g_builtinVarLookup;

// Adds a row; a name registered again maps to the new row. When all rows are taken,
// "INTERNAL ERROR: Adding too many variables" is shown and nothing is added. The flag
// is not stored: a variable can be set exactly when it has a setter.
void Variable_BuiltIn_Add(const char* name, TGetVarRoutine getter, TSetVarRoutine setter, bool flag);
// The row of the built-in with exactly that name, or -1.
int Variable_BuiltIn_Find(const char* name);
// The row's name, "<unknown built-in variable>" outside the rows in use.
const char* Variable_BuiltIn_Find_Name(int id);

// Frees every row's name, clears the rows and empties the name index.
void Variable_BuiltIn_ClearRows();
// The row's getter or setter on the object as the instance; false beyond the table.
// The value is unset before a get. An object that is not an instance reaches global
// rows as a null instance, and instance rows not at all (false). A row without a
// setter reports "unable to set built in variable %s\n" and gives false.
bool Variable_GetBuiltIn_Direct(QFObjectBase* obj, int id, int index, RValue* value);
bool Variable_SetBuiltIn_Direct(QFObjectBase* obj, int id, int index, RValue* value);
// The setters' rounding: the value as a number (any kind), to the nearest integer
// with halves to even; out-of-range values saturate and NaN gives 0.
int32_t Variable_BuiltIn_Rounded(const RValue* value);

// Writes "vnames.txt": every row's name, then "\n" when settable or "*\n" when read-only.
void CreateNameFile();
