// Variable names and slots.
#include "core/code_variable.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"

using VarLookup = CHashMap<const char*, int32_t, 3>;

cARRAY_OF_POINTERS g_VarNamesInstance(8);
cARRAY_OF_POINTERS g_VarNamesGlobal(8);
VarLookup* g_instanceVarLookup = nullptr;
char** VarNames = nullptr;
int32_t VarNumb = 0;
int32_t g_subFunctionsOption = 0;
int g_nInstanceVariables = 0;
int g_nGlobalVariables = 0;
constinit BuiltinVariableHooks g_BuiltinVariableHooks = {nullptr, nullptr};

namespace {

// The names are owned here, not by the arrays: free them at exit, before the arrays go.
struct VariableTablesExit {
    ~VariableTablesExit() { Code_Variable_Free(); }
} s_variableTablesExit;

const char* const kUnknownVariable = "<unknown variable>";

// ---------------------------------------------------------------- helpers

void FreeNames(cARRAY_OF_POINTERS& names, int32_t capacity)
{
    for (int32_t i = 0; i < names.m_count; ++i) QFStrFree(static_cast<char*>(names.m_items[i]));
    names.Reset(capacity);
}

void FreeLookup()
{
    if (g_instanceVarLookup == nullptr) return;
    for (int32_t i = 0; i < g_instanceVarLookup->m_curSize; ++i) {
        if (g_instanceVarLookup->m_elements[i].hash != 0) QFStrFree(g_instanceVarLookup->m_elements[i].k);
    }
    delete g_instanceVarLookup;
    g_instanceVarLookup = nullptr;
}

const int32_t* FindUserSlot(const char* name)
{
    return g_instanceVarLookup != nullptr ? g_instanceVarLookup->Find(name) : nullptr;
}

// A new user slot at the end of the instance-name array; the lookup gets its own copy.
int NewUserSlot(const char* name)
{
    char* copy = QFStrDup(name);
    const int32_t k = g_VarNamesInstance.AddPointer(copy);
    if (k < 0) {
        QFStrFree(copy);
        return -1;
    }
    g_instanceVarLookup->Insert(QFStrDup(name), USER_SLOT_BASE + k);
    return USER_SLOT_BASE + k;
}

const char* InstanceName(int32_t k)
{
    return k >= 0 && k < g_VarNamesInstance.m_count ? static_cast<const char*>(g_VarNamesInstance.m_items[k]) : nullptr;
}

const char* FlatName(int32_t k)
{
    return k >= 0 && k < VarNumb ? VarNames[k] : nullptr;
}

// Makes VarNames hold at least count entries, the new ones null. False when no memory is left.
bool GrowVarNames(int32_t count)
{
    if (count <= VarNumb) return true;
    auto* grown = static_cast<char**>(
        MemoryManager::ReAlloc(VarNames, size_t(count) * sizeof(char*), __FILE__, __LINE__, false));
    if (grown == nullptr) return false;
    std::memset(grown + VarNumb, 0, size_t(count - VarNumb) * sizeof(char*));
    VarNames = grown;
    VarNumb = count;
    return true;
}

const char* UserSlotName(int slot)
{
    const int32_t k = slot - USER_SLOT_BASE;
    if ((g_subFunctionsOption & 1) == 0) {
        // A name made at run time is only in the instance-name array: without it a
        // struct member added by name could never be named again.
        const char* name = FlatName(k);
        if (name == nullptr) name = InstanceName(k);
        return name != nullptr ? name : kUnknownVariable;
    }
    if (const char* name = InstanceName(k)) return name;
    if (g_instanceVarLookup != nullptr) {
        for (int32_t i = 0; i < g_instanceVarLookup->m_curSize; ++i) {
            const VarLookup::Element& e = g_instanceVarLookup->m_elements[i];
            if (e.hash != 0 && e.v == slot) return e.k;
        }
    }
    return kUnknownVariable;
}

}  // namespace

// ---------------------------------------------------------------- cARRAY_OF_POINTERS

cARRAY_OF_POINTERS::cARRAY_OF_POINTERS(int32_t capacity) : m_capacity(0), m_count(0), m_items(nullptr)
{
    Reset(capacity);
}

cARRAY_OF_POINTERS::~cARRAY_OF_POINTERS()
{
    MemoryManager::Free(m_items);
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
}

void cARRAY_OF_POINTERS::Reset(int32_t capacity)
{
    MemoryManager::Free(m_items);
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
    if (capacity <= 0) return;
    m_items = static_cast<void**>(MemoryManager::Alloc(size_t(capacity) * sizeof(void*), __FILE__, __LINE__, true));
    if (m_items != nullptr) m_capacity = capacity;
}

int32_t cARRAY_OF_POINTERS::AddPointer(void* pointer)
{
    const int32_t index = m_count;
    return SetPointer(index, pointer) ? index : -1;
}

bool cARRAY_OF_POINTERS::SetPointer(int32_t index, void* pointer)
{
    if (index < 0) return false;
    if (index >= m_capacity) {
        int64_t capacity = (int64_t(m_capacity) * 3 + 2) / 2;
        if (capacity <= index) capacity = int64_t(index) + 1;
        if (capacity > INT32_MAX) return false;
        auto* grown = static_cast<void**>(
            MemoryManager::ReAlloc(m_items, size_t(capacity) * sizeof(void*), __FILE__, __LINE__, false));
        if (grown == nullptr) return false;
        std::memset(grown + m_capacity, 0, size_t(capacity - m_capacity) * sizeof(void*));
        m_items = grown;
        m_capacity = int32_t(capacity);
    }
    m_items[index] = pointer;
    if (index >= m_count) m_count = index + 1;
    return true;
}

// ---------------------------------------------------------------- loading

bool Code_Variable_InstanceTableExists() { return g_instanceVarLookup != nullptr; }

void Code_Variable_Init(int globalCount, int instanceCount, int)
{
    FreeNames(g_VarNamesGlobal, globalCount);
    FreeNames(g_VarNamesInstance, instanceCount);
    FreeLookup();
    g_instanceVarLookup = new VarLookup();
    // A replaced entry's key is the lookup's own copy.
    g_instanceVarLookup->m_deleteCallback = [](const char** key, VarLookup::Element*) { QFStrFree(*key); };
}

int Code_Variable_Find_Set(const char* name, int, int)
{
    if (name == nullptr) return -1;
    const int32_t* slot = FindUserSlot(name);
    if (slot != nullptr && *slot >= 0) return *slot;
    const int builtin = BuiltinVariableFind(name);
    if (builtin >= 0) return builtin;
    if (g_instanceVarLookup == nullptr) return -1;
    return NewUserSlot(name);
}

void InsertToInstanceVarLookup(const char* name, int slot)
{
    if (g_instanceVarLookup == nullptr || name == nullptr) return;
    g_instanceVarLookup->Insert(QFStrDup(name), slot);
}

bool Code_Variable_Size_Names(int32_t count)
{
    return GrowVarNames(count);
}

void Code_Variable_Set_Slot_Name(int slot, const char* name)
{
    if (slot < USER_SLOT_BASE || name == nullptr) return;
    const int32_t k = slot - USER_SLOT_BASE;

    if (GrowVarNames(k + 1)) {
        QFStrFree(VarNames[k]);
        VarNames[k] = QFStrDup(name);
    }
    char* previous = const_cast<char*>(InstanceName(k));
    char* copy = QFStrDup(name);
    if (g_VarNamesInstance.SetPointer(k, copy))
        QFStrFree(previous);
    else
        QFStrFree(copy);
    InsertToInstanceVarLookup(name, slot);
}

int Code_Variable_Find(const char* name)
{
    const int builtin = BuiltinVariableFind(name);
    return builtin >= 0 ? builtin : Variable_FindName(name);
}

int Variable_FindName(const char* name)
{
    if (name == nullptr) return -1;
    const int found = Variable_FindNameNoAlloc(name);
    if (found >= 0) return found;
    const int32_t k = VarNumb;
    if (!GrowVarNames(k + 1)) return -1;
    VarNames[k] = QFStrDup(name);
    return USER_SLOT_BASE + k;
}

int Variable_FindNameNoAlloc(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t k = 0; k < VarNumb; ++k) {
        if (VarNames[k] != nullptr && std::strcmp(VarNames[k], name) == 0) return USER_SLOT_BASE + k;
    }
    return -1;
}

// ---------------------------------------------------------------- lookup by name

int Code_Variable_Find_Slot_From_Name(QFObjectBase*, const char* name)
{
    if (name == nullptr) return -1;
    const int32_t* slot = FindUserSlot(name);
    if (slot != nullptr && *slot >= 0) return *slot;
    return BuiltinVariableFind(name);
}

int Code_Variable_FindAlloc_Slot_From_Name(QFObjectBase*, const char* name)
{
    if (name == nullptr) return -1;
    if (const int32_t* slot = FindUserSlot(name)) return *slot;
    const int builtin = BuiltinVariableFind(name);
    if (builtin >= 0) return builtin;
    if (g_instanceVarLookup == nullptr) return -1;
    return NewUserSlot(name);
}

int Code_Variable_Find_Slot_From_Local_Name(const char* name)
{
    if (name == nullptr) return -1;
    const int32_t* slot = FindUserSlot(name);
    return slot != nullptr ? *slot : -1;
}

int Code_Variable_Find_Slot_From_Global_Name(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_VarNamesGlobal.m_count; ++i) {
        const char* global = static_cast<const char*>(g_VarNamesGlobal.m_items[i]);
        if (global != nullptr && std::strcmp(global, name) == 0) return i;
    }
    return -1;
}

int New_Code_Variable_Find(const char* name, EVariableType kind)
{
    if (name == nullptr) return -1;
    const int builtin = BuiltinVariableFind(name);
    if (builtin >= 0) return builtin;
    switch (kind) {
    case eVariableType_Self:
    case eVariableType_Global:
    case eVariableType_Local:
    case eVariableType_Struct:
        return Code_Variable_Find_Slot_From_Local_Name(name);
    default:
        return -1;
    }
}

// ---------------------------------------------------------------- names of slots

const char* Code_Variable_Find_Name(int, int slot)
{
    return slot < USER_SLOT_BASE ? BuiltinVariableName(slot) : UserSlotName(slot);
}

const char* Variable_GetName_Scope(int, int slot)
{
    return slot < USER_SLOT_BASE ? kUnknownVariable : UserSlotName(slot);
}

const char* Variable_GetName(int slot)
{
    const char* name = slot >= USER_SLOT_BASE ? FlatName(slot - USER_SLOT_BASE) : nullptr;
    return name != nullptr ? name : kUnknownVariable;
}

void FINALIZE_Code_Variable() {}

void Code_Variable_Free()
{
    FreeNames(g_VarNamesGlobal, 0);
    FreeNames(g_VarNamesInstance, 0);
    FreeLookup();
    for (int32_t k = 0; k < VarNumb; ++k) QFStrFree(VarNames[k]);
    MemoryManager::Free(VarNames);
    VarNames = nullptr;
    VarNumb = 0;
}
