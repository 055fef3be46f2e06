// The game step's deferred instance lists. Not done yet: the step itself.
#include "runner/game_step.h"

#include "core/instance.h"

CInstanceChangeDepth g_InstanceChangeDepth;

void RemoveFromActiveLists(CInstance* instance)
{
    g_InstanceActivateDeactive.DeleteCheckKey(instance);
    CInstanceChangeArray& changes = g_InstanceChangeArray;
    int32_t kept = 0;
    for (int32_t i = 0; i < changes.m_Count; ++i)
        if (changes.m_pArray[i] != instance) changes.m_pArray[kept++] = changes.m_pArray[i];
    changes.m_Count = kept;
}
