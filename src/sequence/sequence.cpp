#include "sequence/sequence.h"

#include "core/growing_array.h"
#include "core/memory_manager.h"

CKeyframeStore::~CKeyframeStore() { MemoryManager::Free(m_keyframes); }

int32_t CKeyframeStore::Add(float key, float length)
{
    AppendToArray(m_keyframes, m_numKeyframes, m_capacity, CKeyframe{key, length});
    return m_numKeyframes - 1;
}

CKeyframe* CKeyframeStore::Get(int32_t index) const
{
    return index >= 0 && index < m_numKeyframes ? &m_keyframes[index] : nullptr;
}

CSequence::~CSequence() { delete m_tracks; }
