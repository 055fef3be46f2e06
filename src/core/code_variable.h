// Variable names and slots: every variable name is turned once into a slot id, and
// objects keep their variables by slot id. This module numbers the slots, holds the
// name tables behind them, finds or allocates the slot of a name and gives the name
// of a slot back for messages, the debugger and the listing built-ins.
// Relies on the runtime hash map and QFStrDup copies, and on the built-in variable
// table above it (script/variable_builtin.h), reached through BuiltinVariableHooks.
//
// Slot ids: 0 .. builtin_numb - 1 a built-in variable (its row; instance built-ins
// first, global built-ins from g_nStartGlobalVariables); 100,000 + k a user variable
// (instance variable, struct member or global), k its position in g_VarNamesInstance;
// -1 none.
//
// Ownership: every name in the tables is a QFStrDup copy with exactly one owner. The
// arrays (g_VarNamesInstance, g_VarNamesGlobal, VarNames) own the copies they hold;
// the user-variable lookup owns its keys, and every key is a copy of its own, never an
// array's copy. So a user slot's name is held twice, once by the instance-name array
// and once by the lookup, and each copy is freed exactly once, by its owner: an array's
// when the array is rebuilt or freed, a key when its entry is replaced or the lookup
// is freed.
//
// The game file's variable chunk is read by the loader (VARI_Load,
// runner/code_patch.cpp), which calls Code_Variable_Init and Code_Variable_Find_Set.
#pragma once

#include <climits>
#include <cstdint>

#include "core/hash_map.h"

class QFObjectBase;

constexpr int32_t USER_SLOT_BASE = 100000;        // slot id of user variable 0

// Whether a slot id can name a variable: negative ids name none, and the variable
// map cannot key INT32_MAX (a lookup of either would lose its value slot).
inline bool NamesVariable(int32_t slot) { return slot >= 0 && slot != INT32_MAX; }

// ---------------------------------------------------------------- the built-in rows

// What the names ask of the built-in variable table. The table fills the entries as
// the program starts, from a static initialiser in the file that defines it; an entry
// left null gives the answer of a table without rows, named beside it.
struct BuiltinVariableHooks {
    int (*find)(const char* name);                // Variable_BuiltIn_Find: the row of the name; null: -1
    const char* (*name)(int row);                 // Variable_BuiltIn_Find_Name; null: "<unknown built-in variable>"
};
extern BuiltinVariableHooks g_BuiltinVariableHooks;

inline int BuiltinVariableFind(const char* name)
{
    return g_BuiltinVariableHooks.find != nullptr ? g_BuiltinVariableHooks.find(name) : -1;
}
inline const char* BuiltinVariableName(int row)
{
    return g_BuiltinVariableHooks.name != nullptr ? g_BuiltinVariableHooks.name(row) : "<unknown built-in variable>";
}

// ---------------------------------------------------------------- tables

// A growable array of pointers. It owns its item array, not what the items point at.
struct cARRAY_OF_POINTERS {
    int32_t m_capacity;                           // items allocated
    int32_t m_count;                              // items in use
    void** m_items;                               // cleared beyond m_count; memory manager block

    explicit cARRAY_OF_POINTERS(int32_t capacity = 0);
    ~cARRAY_OF_POINTERS();
    cARRAY_OF_POINTERS(const cARRAY_OF_POINTERS&) = delete;
    cARRAY_OF_POINTERS& operator=(const cARRAY_OF_POINTERS&) = delete;

    // Stores the pointer at index m_count and returns that index. A full array grows to
    // (capacity * 3 + 2) / 2 first. -1 when no memory is left (reported).
    int32_t AddPointer(void* pointer);
    // Stores the pointer at a fixed index, growing the array to cover it; the count
    // becomes at least index + 1 and the items skipped stay null. False, with nothing
    // stored, for a negative index or when no memory is left.
    bool SetPointer(int32_t index, void* pointer);
    // Frees the item array and makes a cleared one of the given capacity, count 0.
    void Reset(int32_t capacity);
};

extern cARRAY_OF_POINTERS g_VarNamesInstance;     // name of every user slot, by k
extern cARRAY_OF_POINTERS g_VarNamesGlobal;       // global variables' names, in registration order
// Name to slot id of every user slot. Null until the first Code_Variable_Init.
extern CHashMap<const char*, int32_t, 3>* g_instanceVarLookup;
extern char** VarNames;                           // flat name table by slot - 100,000; entries may be null
extern int32_t VarNumb;                           // entries in VarNames
extern int32_t g_subFunctionsOption;              // game option; bit 0: names come from g_VarNamesInstance
extern int g_nInstanceVariables;                  // variables an instance reserves (the game data's count)
extern int g_nGlobalVariables;                    // the game's global variable count (from the game data)

// Whether the user-variable lookup exists (made by Code_Variable_Init while the game
// data loads). Before that, errors cannot be raised to scripts and are shown instead.
bool Code_Variable_InstanceTableExists();

// ---------------------------------------------------------------- loading

// Frees the name arrays and the lookup and makes new ones: arrays with the given
// capacities (0: no storage) and an empty lookup. The local count is not used.
void Code_Variable_Init(int globalCount, int instanceCount, int localCount);
// Makes VarNames at least count entries long (the new ones null); false without memory.
bool Code_Variable_Size_Names(int32_t count);
// The slot of a name: its user slot, else its built-in row, else a new user slot
// (k = the instance-name array's count). The array grows when the load creates more
// slots than Code_Variable_Init was given. Kind and id are not used. -1 for a null
// name, and for a new name before Code_Variable_Init.
int Code_Variable_Find_Set(const char* name, int kind, int id);
// Enters the name in the lookup with a slot id fixed elsewhere (compiled code).
// Nothing happens before Code_Variable_Init.
void InsertToInstanceVarLookup(const char* name, int slot);
// Names a user slot whose id is fixed elsewhere (compiled code): stores the name at
// slot - 100,000 in VarNames and in the instance-name array, growing both to cover it,
// and enters it in the lookup. Ids below 100,000 are ignored.
void Code_Variable_Set_Slot_Name(int slot, const char* name);
// The built-in row of the name, else its position in VarNames + 100,000, else a new
// entry appended to VarNames.
int Code_Variable_Find(const char* name);
// Code_Variable_Find without the built-in step.
int Variable_FindName(const char* name);
// The position of the name in VarNames + 100,000, or -1; adds nothing.
int Variable_FindNameNoAlloc(const char* name);

// ---------------------------------------------------------------- lookup by name

// The object is not consulted by any of these.
// User slot (a value of 0 or more), else built-in row, else -1.
int Code_Variable_Find_Slot_From_Name(QFObjectBase* object, const char* name);
// User slot, else built-in row, else a new user slot: struct literals, struct member
// writes and the object model create members this way. -1 only for a null name, before
// Code_Variable_Init, or when no memory is left.
int Code_Variable_FindAlloc_Slot_From_Name(QFObjectBase* object, const char* name);
int Code_Variable_Find_Slot_From_Local_Name(const char* name);   // user slot only, or -1
int Code_Variable_Find_Slot_From_Global_Name(const char* name);  // position in g_VarNamesGlobal, or -1

// Variable kinds of the debugger's patch records. Kinds 0, 1, 2 and 4 name user
// variables; any other kind finds built-ins only.
enum EVariableType : int32_t {
    eVariableType_Self = 0,
    eVariableType_Global = 1,
    eVariableType_Local = 2,
    eVariableType_BuiltIn = 3,
    eVariableType_Struct = 4,
};
// The built-in row of the name, else (user kinds only) its user slot, else -1.
int New_Code_Variable_Find(const char* name, EVariableType kind);

// ---------------------------------------------------------------- names of slots

// A built-in's name for an id below 100,000 ("<unknown built-in variable>" outside the
// table); for a user slot, with g_subFunctionsOption bit 0 the instance-name array's
// entry or else the lookup's key for the id, without it the VarNames entry;
// "<unknown variable>" when there is none. The scope is not used.
const char* Code_Variable_Find_Name(int scope, int slot);
// Code_Variable_Find_Name, but "<unknown variable>" for every id below 100,000.
const char* Variable_GetName_Scope(int scope, int slot);
// The VarNames entry of the slot, or "<unknown variable>".
const char* Variable_GetName(int slot);

void FINALIZE_Code_Variable();                    // nothing to do: the tables live until exit
// Frees every name table and the lookup: the state before the first Code_Variable_Init.
// Runs at program exit; tests use it to start afresh.
void Code_Variable_Free();
