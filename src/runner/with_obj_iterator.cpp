// Walks the object's recursive list, the room's active list, or one object.
#include "runner/with_obj_iterator.h"

#include "core/instance.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/variable_main.h"

namespace {

// Either bit alone hides an instance, so one masked test covers both.
constexpr uint32_t DESTROYED_FLAGS = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED;
constexpr int FIRST_INSTANCE_ID = 100000;

bool IsDestroyed(const CInstance* inst) { return (inst->m_Instflags & DESTROYED_FLAGS) != 0; }

}  // namespace

WithObjIterator::WithObjIterator(int target, CInstance* self, CInstance* other)
{
    // Cases that return here without setting m_source leave it at Single, so the first Next() ends
    // the walk.
    switch (target) {
    case -1:
    case -6: m_pCurrent = self; return;
    case -2: m_pCurrent = other; return;
    // The cast only lets the global struct travel through operator*; no instance flags are read
    // through it here.
    case -5: m_pCurrent = reinterpret_cast<CInstance*>(g_pGlobal); return;
    case -3:
        m_source = Source::Room;
        // m_source has to be set before SkipDestroyed(), which picks the list to walk by it.
        m_pCurrent = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr;
        SkipDestroyed();
        return;
    default: break;
    }
    // Other negative targets, such as -4, match neither branch and leave m_pCurrent null, so the
    // walk is over at once.
    if (target >= FIRST_INSTANCE_ID) {
        CInstance* inst = CInstance::Find(target);
        m_pCurrent = inst != nullptr && !IsDestroyed(inst) ? inst : nullptr;
    } else if (target >= 0) {
        const CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(target) : nullptr;
        m_source = Source::Object;
        m_pNode = object != nullptr ? object->m_Instances_Recursive.m_pFirst : nullptr;
        m_pCurrent = m_pNode != nullptr ? m_pNode->m_pObj : nullptr;
        SkipDestroyed();
    }
}

void WithObjIterator::Next()
{
    switch (m_source) {
    case Source::Single: m_pCurrent = nullptr; return;
    case Source::Room:
        // The link is read only now, so the current instance must still be valid and linked when
        // Next() is called.
        if (m_pCurrent != nullptr) m_pCurrent = m_pCurrent->m_pNext;
        break;
    case Source::Object:
        if (m_pNode != nullptr) m_pNode = m_pNode->m_pNext;
        m_pCurrent = m_pNode != nullptr ? m_pNode->m_pObj : nullptr;
        break;
    }
    SkipDestroyed();
}

// Stops at the first live entry from the current one on: with A, B (marked), C, Next() steps from
// A to B and this moves on to C.
void WithObjIterator::SkipDestroyed()
{
    if (m_source == Source::Room) {
        while (m_pCurrent != nullptr && IsDestroyed(m_pCurrent)) m_pCurrent = m_pCurrent->m_pNext;
    } else if (m_source == Source::Object) {
        while (m_pNode != nullptr && (m_pNode->m_pObj == nullptr || IsDestroyed(m_pNode->m_pObj))) m_pNode = m_pNode->m_pNext;
        // The node may have moved, so m_pCurrent is taken from it again to keep the two in step.
        m_pCurrent = m_pNode != nullptr ? m_pNode->m_pObj : nullptr;
    }
}
