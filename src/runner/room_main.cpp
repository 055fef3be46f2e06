// Room state and the least of a room's instance bookkeeping. TODO: names from
// the room table once the game data loader builds it; until then no room exists.
#include "runner/room_main.h"

#include "core/gc_containers.h"
#include "core/instance.h"
#include "world/physics_world.h"

CRoom* Run_Room = nullptr;
int32_t Current_Room = -1;
constinit std::atomic<int32_t> New_Room{ROOM_NONE};

const char* Room_Name(int32_t) { return "<undefined>"; }

// ---------------------------------------------------------------- instance lists

void CInstanceList::Append(CInstance* instance)
{
    instance->m_pNext = nullptr;
    instance->m_pPrev = m_pLast;
    if (m_pLast != nullptr) m_pLast->m_pNext = instance;
    else m_pFirst = instance;
    m_pLast = instance;
    ++m_Count;
}

bool CInstanceList::Contains(const CInstance* instance) const
{
    for (const CInstance* i = m_pFirst; i != nullptr; i = i->m_pNext)
        if (i == instance) return true;
    return false;
}

void CInstanceList::Unlink(CInstance* instance)
{
    // An instance that heads no list and has no predecessor is in none: unlinking
    // it would cut this list.
    if (instance->m_pPrev == nullptr && m_pFirst != instance) return;
    if (instance->m_pPrev != nullptr) instance->m_pPrev->m_pNext = instance->m_pNext;
    else m_pFirst = instance->m_pNext;
    if (instance->m_pNext != nullptr) instance->m_pNext->m_pPrev = instance->m_pPrev;
    else m_pLast = instance->m_pPrev;
    instance->m_pNext = nullptr;
    instance->m_pPrev = nullptr;
    --m_Count;
}

// ---------------------------------------------------------------- rooms

CRoom::~CRoom() { delete m_pPhysicsWorld; }

void CRoom::AddInstance(CInstance* instance)
{
    AddGlobalObject(instance);
    m_Active.Append(instance);
    CInstance::ms_ID2Instance.Insert(instance->i_id, instance);
}

void CRoom::DeleteInstance(CInstance* instance, bool release, bool, bool mustBeListed)
{
    CInstanceList& list = (instance->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0 ? m_Deactive : m_Active;
    if (mustBeListed && !list.Contains(instance)) return;
    CInstance::ms_ID2Instance.Delete(instance->i_id, instance);
    instance->DisconnectFromLists();
    if (release) RemoveGlobalObject(instance);
    list.Unlink(instance);
}
