// The rooms every library reads (room.h): the running room, the room table, a room's
// instance lists and its effect-layer and sequence-instance records.
#include "core/room.h"

#include <algorithm>

#include "core/instance.h"

CRoom* Run_Room = nullptr;
int32_t Current_Room = -1;
// Constant initialisation puts ROOM_NONE here before any static initialiser runs, so none can read
// 0, a valid room index, as a pending change.
constinit std::atomic<int32_t> New_Room{ROOM_NONE};
std::vector<CRoom*> g_Rooms;
std::vector<CRoom*> Run_Room_List;
CInstanceChangeDepth g_InstanceChangeDepth;

// Empty slots count too, so this is the bound for an index loop and each slot still needs a null
// check.
int32_t Room_Number() { return int32_t(g_Rooms.size()); }

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

CRoom* Room_Data(int32_t index)
{
    return index >= 0 && size_t(index) < g_Rooms.size() ? g_Rooms[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------- instance lists

void CInstanceList::Append(CInstance* instance)
{
    // Both links are overwritten, so an instance still in another list must be unlinked there
    // first, or its old neighbours keep pointing at it.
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
    // Null links make a second Unlink of the same instance stop at the guard above, leaving the
    // count right. A loop that unlinks as it walks must read m_pNext beforehand.
    instance->m_pNext = nullptr;
    instance->m_pPrev = nullptr;
    --m_Count;
}

void CRoom::AddEffectLayerID(int32_t id)
{
    if (std::find(m_effectLayerIDs.begin(), m_effectLayerIDs.end(), id) == m_effectLayerIDs.end())
        m_effectLayerIDs.push_back(id);
}

void CRoom::RemoveEffectLayerID(int32_t id)
{
    // Order is not kept: removing 5 from {5, 7, 9} leaves {9, 7}.
    auto at = std::find(m_effectLayerIDs.begin(), m_effectLayerIDs.end(), id);
    if (at == m_effectLayerIDs.end()) return;
    *at = m_effectLayerIDs.back();
    m_effectLayerIDs.pop_back();
}

// Duplicates are not filtered here, and RemoveSeqInstance takes out one entry per call.
void CRoom::AddSeqInstance(int32_t elementId) { m_seqInstances.push_back(elementId); }

void CRoom::RemoveSeqInstance(int32_t elementId)
{
    for (size_t i = 0; i < m_seqInstances.size(); ++i)
        if (m_seqInstances[i] == elementId) {
            m_seqInstances[i] = m_seqInstances.back();
            m_seqInstances.pop_back();
            return;
        }
}
