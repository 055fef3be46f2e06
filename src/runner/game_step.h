// The game step's deferred instance lists, as instance code uses them.
//
// Not done yet: the step itself.
#pragma once

#include <cstdint>

class CInstance;

// The instances whose depth changed during the step, each once; the step applies
// and empties it.
struct CInstanceChangeDepth {
    CInstance** m_pArray = nullptr;               // memory manager block
    int32_t m_Capacity = 0;                       // doubles when full
    int32_t m_Count = 0;
};
extern CInstanceChangeDepth g_InstanceChangeDepth;

// Takes a dying instance out of the pending activation set and the pending object
// change array (the remaining entries keep their order).
void RemoveFromActiveLists(CInstance* instance);
