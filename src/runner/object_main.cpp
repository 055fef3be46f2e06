// Object types and the object table; see object_main.h for what waits for the
// game data loader.
#include "runner/object_main.h"

#include <cstdio>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"

Hash<CObjectTW>* g_ObjectHash = nullptr;
int32_t g_ObjectNumber = 0;
int32_t Current_Object = -1;

// Parent links come from the game data: a chain longer than the table holds
// types (and the one it starts from) must loop, and a walk stops there instead
// of running forever.
static int32_t LongestParentChain() { return (g_ObjectHash != nullptr ? g_ObjectHash->m_Count : 0) + 1; }

CObjectTW::~CObjectTW()
{
    MemoryManager::Free(m_pName);
    MemoryManager::Free(m_pPhysicsVertices);
}

void CObjectTW::SetName(const char* name)
{
    MemoryManager::Free(m_pName);
    m_pName = (name != nullptr && name[0] != '\0') ? QFStrDup(name) : nullptr;
}

void CObjectTW::AddInstance(CInstance* instance)
{
    m_Instances.Add(instance);
    int32_t steps = LongestParentChain();
    for (CObjectTW* type = this; type != nullptr && steps-- > 0; type = type->m_pParent)
        type->m_Instances_Recursive.Add(instance);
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
    int32_t steps = LongestParentChain();
    for (const CObjectTW* type = this; steps-- > 0;) {
        if (type->m_ParentIndex == index) return true;
        type = g_ObjectHash->FindObject(type->m_ParentIndex);
        if (type == nullptr) return false;
    }
    return false;
}

GameDataChunk g_ObjectChunk;

bool Object_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_ObjectChunk.Record(chunk, length); }

void Object_Init()
{
    FINALIZE_Object_Main();
    g_ObjectChunk.Forget();
    g_ObjectHash = new Hash<CObjectTW>(512);
}

int32_t Object_Add()
{
    if (g_ObjectHash == nullptr) Object_Init();
    const int32_t index = g_ObjectNumber++;
    CObjectTW* type = new CObjectTW(index);
    char name[40];
    std::snprintf(name, sizeof name, "__QFInternalObject__%d", index);
    type->SetName(name);
    g_ObjectHash->Insert(index, type);
    return index;
}

bool Object_Exists(int32_t index) { return g_ObjectHash != nullptr && g_ObjectHash->FindObject(index) != nullptr; }

const char* Object_Name(int32_t index)
{
    const CObjectTW* type = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(index) : nullptr;
    return type != nullptr && type->m_pName != nullptr ? type->m_pName : "<undefined>";
}

// Instances that outlive the types (a shut-down in another order) must not be
// left pointing at freed ones.
static void ForgetObjectTypes()
{
    for (int32_t i = 0; i < g_slotObjects.m_capacity; ++i) {
        QFObjectBase* obj = g_slotObjects.m_slots[i];
        if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) continue;
        CInstance* instance = static_cast<CInstance*>(obj);
        instance->m_pObject = nullptr;
        instance->m_pOldObject = nullptr;
    }
}

void FINALIZE_Object_Main()
{
    if (g_ObjectHash != nullptr) {
        ForgetObjectTypes();
        delete g_ObjectHash;   // deletes every type
        g_ObjectHash = nullptr;
    }
    g_ObjectNumber = 0;
}
