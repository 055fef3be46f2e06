// Rollback-managed instances (rollback_managed.h).
#include "rollback/rollback_managed.h"

#include "core/instance.h"
#include "runner/room_main.h"

namespace Rollback {

// One flag test decides which instances count, and the collector applies it to each entry of the
// room's active list.
bool IsManagedInstance(const CInstance* instance)
{
    const uint32_t f = instance->m_Instflags;
    return (f & INSTFLAG_MANAGED) != 0 && (f & (INSTFLAG_ROLLBACK_DESTROYED | INSTFLAG_MARKED)) == 0;
}

std::vector<CInstance*> CollectManagedInstances()
{
    std::vector<CInstance*> out;
    // With no running room the caller gets an empty vector.
    if (Run_Room == nullptr) return out;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (IsManagedInstance(i)) out.push_back(i);
    return out;
}

}  // namespace Rollback
