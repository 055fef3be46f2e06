// The object table and the members of an object type that keep its instance lists
// and walk its parents (object_type.h).
#include "core/object_type.h"

Hash<CObjectTW>* g_ObjectHash = nullptr;
int32_t g_ObjectNumber = 0;
int32_t g_DummyObjectIndex = -1;
bool g_AnyManagedObject = false;
int32_t obj_numb_event[15][EVENT_LIST_NUMBERS];
SObjectEventList obj_has_event[15][EVENT_LIST_NUMBERS];
CHashMap<uint64_t, uint8_t, 3>* g_col_pairs = nullptr;

// Parent links come from the game data: a chain longer than the table holds
// types (and the one it starts from) must loop, and a walk stops there instead
// of running forever.
int32_t LongestParentChain() { return (g_ObjectHash != nullptr ? g_ObjectHash->m_Count : 0) + 1; }

void CObjectTW::AddInstance(CInstance* instance)
{
    m_Instances.Add(instance);
    int32_t steps = LongestParentChain();
    for (CObjectTW* type = this; type != nullptr && steps-- > 0; type = type->m_pParent)
        type->m_Instances_Recursive.Add(instance);
}

void CObjectTW::ClearInstanceInfo()
{
    m_Instances.Clear();
    m_Instances_Recursive.Clear();
}

int CObjectTW::RemoveInstance(CInstance* instance)
{
    const bool wasListed = m_Instances.Remove(instance);
    int32_t steps = LongestParentChain();
    for (CObjectTW* type = this; type != nullptr && steps-- > 0; type = type->m_pParent)
        type->m_Instances_Recursive.Remove(instance);
    return wasListed ? 1 : 0;
}

bool CObjectTW::IsDecendentOf(int32_t index) const
{
    if (g_ObjectHash == nullptr) return false;
    // An ancestor is an object: "no parent" (-1), or a parent index naming no object,
    // ends the walk without a match.
    int32_t steps = LongestParentChain();
    for (const CObjectTW* type = g_ObjectHash->FindObject(m_ParentIndex); type != nullptr && steps-- > 0;
         type = g_ObjectHash->FindObject(type->m_ParentIndex))
        if (type->m_ID == index) return true;
    return false;
}

bool Object_Exists(int32_t index) { return g_ObjectHash != nullptr && g_ObjectHash->FindObject(index) != nullptr; }

const char* Object_Name(int32_t index)
{
    const CObjectTW* type = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(index) : nullptr;
    return type != nullptr && type->m_pName != nullptr ? type->m_pName : "<undefined>";
}
