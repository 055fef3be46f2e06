// Walks the object's recursive list and pending sets, the room's active list, or one
// instance.
#include "core/with_obj_iterator.h"

#include "core/instance.h"
#include "core/object_model.h"
#include "core/object_type.h"
#include "core/room.h"

namespace {

// Targets from this value up are looked up as instance ids, smaller non-negative ones as object
// indexes: 99999 is an object, 100000 an instance.
constexpr int FIRST_INSTANCE_ID = 100000;

}  // namespace

WithObjIterator::WithObjIterator(int target, CInstance* self, CInstance* other, bool includeDeactivated)
    : m_target(target), m_includeDeactivated(includeDeactivated)
{
    switch (target) {
    case -1: m_pCurrent = self; return;
    case -2: m_pCurrent = other; return;
    case -5: m_pCurrent = reinterpret_cast<CInstance*>(g_pGlobal); return;
    case -3:
        m_source = Source::Room;
        m_pCurrent = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr;
        return;
    default: break;
    }
    if (target >= FIRST_INSTANCE_ID) {
        m_pCurrent = CInstance::Find(target);
    } else if (target >= 0) {
        const CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(target) : nullptr;
        if (object == nullptr) return;
        m_source = Source::Object;
        m_pNode = object->m_Instances_Recursive.m_pFirst;
        m_pCurrent = m_pNode != nullptr ? m_pNode->m_pObj : nullptr;
        // With no instance at the head of the recursive list, the search goes straight on, so one
        // found only in the pending sets still comes first.
        if (m_pCurrent == nullptr) Advance();
    }
}

// An exact object index is accepted before any hash lookup; otherwise the instance's object must
// descend from the target. Null is refused, so array slots can be passed unchecked.
bool WithObjIterator::Matches(const CInstance* inst) const
{
    if (inst == nullptr) return false;
    if (inst->i_objectindex == m_target) return true;
    const CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(inst->i_objectindex) : nullptr;
    return object != nullptr && object->IsDecendentOf(m_target);
}

// Phases run in order: 0 the recursive list, 1 the change array, 2 the activate/deactivate set, 3
// the room's deactivated list, 4 the end. An exhausted phase falls through to the next within the
// same call; in phase 4 m_pCurrent stays null.
void WithObjIterator::Advance()
{
    m_pCurrent = nullptr;
    if (m_phase == 0) {
        if (m_pNode != nullptr) m_pNode = m_pNode->m_pNext;
        if (m_pNode != nullptr) {
            m_pCurrent = m_pNode->m_pObj;
            if (m_pCurrent != nullptr) return;
        }
        m_phase = 1;
        m_index = 0;
    }
    if (m_phase == 1) {
        while (m_index < g_InstanceChangeArray.m_Count) {
            // The index moves on before the test, so the next call resumes after a match: one
            // found at 2 leaves m_index at 3.
            CInstance* inst = g_InstanceChangeArray.m_pArray[m_index++];
            if (Matches(inst)) {
                m_pCurrent = inst;
                return;
            }
        }
        m_phase = 2;
        m_index = 0;
    }
    if (m_phase == 2) {
        while (m_index < g_InstanceActivateDeactive.m_curSize) {
            const auto& e = g_InstanceActivateDeactive.m_elements[m_index++];
            if (e.hash == 0) continue;
            CInstance* inst = e.k;
            if (inst != nullptr && (inst->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0 && Matches(inst)) {
                m_pCurrent = inst;
                return;
            }
        }
        m_phase = 3;
        if (!m_includeDeactivated || Run_Room == nullptr) {
            m_phase = 4;
            return;
        }
        m_pDeactive = Run_Room->m_Deactive.m_pFirst;
    } else if (m_phase == 3) {
        // Steps past the instance returned last time. Entry from phase 2 bypasses this, or the
        // list's first instance would be missed.
        m_pDeactive = m_pDeactive != nullptr ? m_pDeactive->m_pNext : nullptr;
    }
    if (m_phase == 3) {
        while (m_pDeactive != nullptr && !Matches(m_pDeactive)) m_pDeactive = m_pDeactive->m_pNext;
        m_pCurrent = m_pDeactive;
        if (m_pCurrent == nullptr) m_phase = 4;
    }
}

void WithObjIterator::Next()
{
    switch (m_source) {
    case Source::Single: m_pCurrent = nullptr; return;
    case Source::Room:
        // The link is read only now, so the current instance must still exist when Next is called.
        if (m_pCurrent != nullptr) m_pCurrent = m_pCurrent->m_pNext;
        break;
    case Source::Object: Advance(); break;
    }
}
