// Global variables of scripts (members of g_pGlobal by slot id), the table of
// slots declared global, the scope-chain writes and the debug printing of a value.
// The saved-globals record is the save files' (data/saved_globals.cpp).
#include "script/variable_main.h"

#include <cinttypes>
#include <climits>
#include <cstring>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/script_main.h"
#include "script/variable_builtin.h"

uint8_t* g_pGlobalDeclarations = nullptr;
int32_t globdecl = 0;

namespace {

constexpr int32_t kInitialDeclarations = 10000;
constexpr int32_t kDeclarationStep = 1000;
constexpr uint32_t kNewVariableFlags = 7;         // enumerable, configurable, writable
constexpr uint32_t kDeletableFlag = 2;
constexpr int kOutputArrayElements = 30;          // elements OutputValue prints of one array
constexpr int kOutputMaxDepth = 32;               // arrays nested deeper print as "{ ... }"

// An object made with no reserved variables takes none through this module.
bool AcceptsVariables(const QFObjectBase* obj) { return obj != nullptr && obj->m_nvars != 0; }

bool IsAccessorHolder(const RValue& value)
{
    return value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// Writes a variable; one that was unset becomes enumerable, configurable and
// writable, one that held a value keeps its flags. The caller pushes the owner
// on the context stack.
void WriteVariable(RValue* variable, RValue* value, QFObjectBase* owner, int index)
{
    const bool wasUnset = variable->Kind() == VALUE_UNSET;
    const uint32_t flags = variable->flags;
    SET_RValue(variable, value, owner, index);
    variable->flags = wasUnset ? kNewVariableFlags : flags;
}

void FreeDeclarations()
{
    MemoryManager::Free(g_pGlobalDeclarations);
    g_pGlobalDeclarations = nullptr;
    globdecl = 0;
}

// The first object along the scope chain that takes variables and holds a
// value in the slot, with that variable; null when none does. The lookup
// creates the slot, unset, in every object it visits.
QFObjectBase* FindScopeOwner(int slot, RValue** variable)
{
    for (QFObjectBase* obj = g_pScopeHead; obj != nullptr; obj = obj->m_pPrevObject) {
        if (!AcceptsVariables(obj)) continue;
        RValue* v = obj->InternalGetQFVar(slot);
        if (v->Kind() != VALUE_UNSET) {
            *variable = v;
            return obj;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- debug output

void OutputValueAt(tagIConsole* console, const RValue* value, int depth)
{
    switch (value->Kind()) {
    case VALUE_REAL: {
        const double d = value->val;
        if (d >= double(INT_MIN) && d <= double(INT_MAX) && d == double(int(d)))
            console->Output("%d", int(d));
        else
            console->Output("%f", d);
        break;
    }
    case VALUE_STRING:
        console->Output("\"%s\"", RValueText(*value));
        break;
    case VALUE_ARRAY: {
        if (depth >= kOutputMaxDepth) {   // arrays may hold themselves
            console->Output("{ ... }");
            break;
        }
        const RefDynamicArrayOfRValue* array = value->pArray;
        const int length = (array != nullptr && array->m_Array != nullptr) ? array->length : 0;
        console->Output("{ ");
        for (int i = 0; i < length && i < kOutputArrayElements; ++i) {
            if (i > 0) console->Output(" ,");
            OutputValueAt(console, &array->m_Array[i], depth + 1);
        }
        if (length > kOutputArrayElements) console->Output(" ... ");
        console->Output(" }");
        break;
    }
    case VALUE_PTR:
        console->Output("%p", value->ptr);
        break;
    case VALUE_UNDEFINED:
        console->Output("undefined");
        break;
    case VALUE_OBJECT: {
        const QFObjectBase* obj = value->pObj;
        const char* name = (obj != nullptr && obj->m_class != nullptr) ? obj->m_class : "unknown class";
        console->Output("[[Object %p %s]]", static_cast<const void*>(obj), name);
        break;
    }
    case VALUE_INT32:
    case VALUE_REF:
        console->Output("%d", value->v32);
        break;
    case VALUE_INT64:
        console->Output("%" PRId64, value->v64);
        break;
    case VALUE_BOOL:
        console->Output("%s", value->val != 0.0 ? "true" : "false");
        break;
    case VALUE_ITERATOR:
        console->Output("iterator");
        break;
    case VALUE_UNSET:
        console->Output("unset");
        break;
    default:
        console->Output("UNKNOWN TYPE!!!");
        break;
    }
}

}  // namespace

// ---------------------------------------------------------------- declarations

void Variable_Global_Init()
{
    FreeDeclarations();
    g_pGlobalDeclarations = static_cast<uint8_t*>(
        MemoryManager::Alloc(size_t(kInitialDeclarations), __FILE__, __LINE__, true));
    if (g_pGlobalDeclarations != nullptr) globdecl = kInitialDeclarations;
}

void Variable_Global_Declare(int slot)
{
    if (slot < USER_SLOT_BASE) return;
    const int32_t k = slot - USER_SLOT_BASE;
    if (k >= globdecl) {
        // Whole steps of 1,000 until the byte fits: a far slot must not be
        // written past the table.
        int64_t size = int64_t(globdecl) + kDeclarationStep * (int64_t(k - globdecl) / kDeclarationStep + 1);
        if (size > INT32_MAX) size = int64_t(k) + 1;
        auto* grown = static_cast<uint8_t*>(
            MemoryManager::ReAlloc(g_pGlobalDeclarations, size_t(size), __FILE__, __LINE__, false));
        if (grown == nullptr) return;
        std::memset(grown + globdecl, 0, size_t(size - globdecl));
        g_pGlobalDeclarations = grown;
        globdecl = int32_t(size);
    }
    g_pGlobalDeclarations[k] = 1;
}

bool Variable_Global_Declared(int slot)
{
    if (slot < USER_SLOT_BASE || g_pGlobalDeclarations == nullptr) return false;
    const int32_t k = slot - USER_SLOT_BASE;
    return k < globdecl && (g_pGlobalDeclarations[k] & 1) != 0;
}

// ---------------------------------------------------------------- reads and writes

bool Variable_Global_GetVar(int slot, int index, RValue* value, bool prepare, bool grow)
{
    if (!AcceptsVariables(g_pGlobal)) return false;
    if (!NamesVariable(slot)) {
        FREE_RValue(value);
        value->kind = VALUE_UNSET;
        return false;
    }
    RValue* variable = g_pGlobal->InternalGetQFVar(slot);
    if (prepare && variable->Kind() != VALUE_ARRAY) {
        // The element write that follows is the variable's first write when it was unset.
        const bool wasUnset = variable->Kind() == VALUE_UNSET;
        const uint32_t flags = variable->flags;
        MakeArrayValue(variable, g_pGlobal);
        variable->flags = wasUnset ? kNewVariableFlags : flags;
    }

    QFObjectBase* const savedContainer = g_pGetRValueContainer;
    g_pGetRValueContainer = g_pGlobal;
    const bool result = GET_RValue(value, variable, g_pGlobal, index, prepare, grow);
    g_pGetRValueContainer = savedContainer;

    if (value->Kind() == VALUE_UNSET) {
        int id = -1;
        if (Code_Function_Find(Code_Variable_Find_Name(0, slot), &id)) {
            if (id >= 0 && id < the_numb && the_functions[id].f_routine != nullptr) {
                CScriptRef* method = QFSetScriptRef(value);
                method->m_callCpp = the_functions[id].f_routine;
                return true;
            }
            // A script or an extension function has an id past the built-in table, so
            // there is no record to take a function from: it reads as the unbound
            // method that method() makes of it, and calling the global calls it.
            if (id >= SCRIPT_ID_BASE && Function_IsValidId(id)) {
                RValue args[2];
                SetUndefined(&args[0]);
                SetReal(&args[1], double(id));
                F_Method(*value, nullptr, nullptr, 2, args);
                return value->Kind() == VALUE_OBJECT && value->pObj != nullptr;
            }
        }
    }
    return result;
}

void Variable_Global_SetVar(int slot, int index, RValue* value)
{
    if (!AcceptsVariables(g_pGlobal) || !NamesVariable(slot)) return;
    PushContextStack(g_pGlobal);
    WriteVariable(g_pGlobal->InternalGetQFVar(slot), value, g_pGlobal, index);
    PopContextStack();
}

void Variable_Scope_SetVar(int slot, int index, RValue* value)
{
    if (!NamesVariable(slot)) return;
    RValue* variable = nullptr;
    QFObjectBase* owner = FindScopeOwner(slot, &variable);
    if (owner == nullptr) {
        if (!AcceptsVariables(g_pScopeHead)) return;
        owner = g_pScopeHead;
        variable = owner->InternalGetQFVar(slot);
    }
    if (IsAccessorHolder(*variable)) {
        Call_Accessor_Set(owner, value, variable);
        return;
    }
    PushContextStack(owner);
    WriteVariable(variable, value, owner, index);
    PopContextStack();
}

bool Variable_Scope_DeleteVar(int slot, int index)
{
    if (!NamesVariable(slot)) return true;   // nothing can hold it
    RValue* variable = nullptr;
    QFObjectBase* owner = FindScopeOwner(slot, &variable);
    if (owner == nullptr) return true;
    if ((variable->flags & kDeletableFlag) == 0) return false;
    RValue unset;
    unset.v64 = 0;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    PushContextStack(owner);
    WriteVariable(variable, &unset, owner, index);
    PopContextStack();
    return true;
}

// ---------------------------------------------------------------- saved globals

void Variable_Global_ReplaceDeclarations(uint8_t* table, int32_t count)
{
    FreeDeclarations();
    if (table == nullptr) return;
    g_pGlobalDeclarations = table;
    globdecl = count;
}

// ---------------------------------------------------------------- debug output

void OutputValue(tagIConsole* console, RValue* value) { OutputValueAt(console, value, 0); }

// ---------------------------------------------------------------- shut-down

void FINALIZE_Variable_Main()
{
    Variable_BuiltIn_ClearRows();
    FreeDeclarations();
}
