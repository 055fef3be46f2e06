// The sequence and sequence-instance registries and the shut-down of the sequence
// module. Playback is sequence_player.cpp.
#include "sequence/sequence_manager.h"

#include <algorithm>
#include <cstring>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_instance.h"

// Two slot arrays hand out the ids: an id is the index of a slot, so a lookup is a bounds check
// and one read, and a freed id can be given out again. An array doubles when its live count
// reaches its slot count, and entries keep their slots as it grows. With the garbage collector on,
// an object is registered as a global object when it takes a slot and its release only drops that
// registration; with it off, release deletes the object at once.
CSequenceManager g_SequenceManager;

void CSequenceManager::Reset(int32_t n)
{
    Clean();
    if (n < 0) n = 0;
    // Room for at least one pointer is asked for, so n = 0 still gives a block while the slot
    // count stays 0.
    m_sequences = static_cast<CSequence**>(
        MemoryManager::Alloc(sizeof(CSequence*) * size_t(std::max(n, 1)), __FILE__, __LINE__, true));
    // The live count starts full although the slots are empty. After Reset(4) the first
    // GetNewSequence therefore grows the array to 8, then still takes slot 0 if the loader left it
    // empty, and the count becomes 5.
    m_numSequences = m_maxSequences = n;
}

CSequence* CSequenceManager::GetNewSequence()
{
    auto* sequence = new CSequence();
    if (m_numSequences >= m_maxSequences) {
        const int32_t grown = m_maxSequences == 0 ? 1 : m_maxSequences * 2;
        m_sequences = static_cast<CSequence**>(
            MemoryManager::ReAlloc(m_sequences, sizeof(CSequence*) * size_t(grown), __FILE__, __LINE__, false));
        // The search below takes null for free, so the new part must be cleared. The loop starts
        // at the old slot count and has to run before that count is replaced.
        for (int32_t i = m_maxSequences; i < grown; ++i) m_sequences[i] = nullptr;
        m_maxSequences = grown;
    }
    for (int32_t i = 0; i < m_maxSequences; ++i) {
        if (m_sequences[i] != nullptr) continue;
        m_sequences[i] = sequence;
        sequence->m_id = i;
        ++m_numSequences;
        if (g_fGarbageCollection) AddGlobalObject(sequence);
        return sequence;
    }
    // Reached only when the count promised room but no slot was null; the unregistered object is
    // still owned here.
    delete sequence;
    return nullptr;
}

void CSequenceManager::FreeSequence(CSequence* sequence)
{
    if (sequence == nullptr) return;
    // Only a sequence that held a slot lowers the live count: counting one that held
    // none would let the count fall below the sequences still registered.
    bool held = false;
    for (int32_t i = 0; i < m_maxSequences; ++i)
        if (m_sequences[i] == sequence) {
            m_sequences[i] = nullptr;
            held = true;
        }
    if (held) --m_numSequences;
    if (g_fGarbageCollection) RemoveGlobalObject(sequence);
    else delete sequence;
}

CSequence* CSequenceManager::GetSequenceFromID(int32_t id) const
{
    return id >= 0 && id < m_maxSequences ? m_sequences[id] : nullptr;
}

CSequence* CSequenceManager::GetSequenceFromName(const char* name) const
{
    if (name == nullptr) return nullptr;
    // Slots are searched from 0 up, so of two sequences with the same name the one with the lower
    // id is returned.
    for (int32_t i = 0; i < m_maxSequences; ++i)
        if (m_sequences[i] != nullptr && m_sequences[i]->m_name != nullptr && std::strcmp(m_sequences[i]->m_name, name) == 0)
            return m_sequences[i];
    return nullptr;
}

bool CSequenceManager::IsLiveSequence(const CSequence* sequence) const
{
    if (sequence == nullptr) return false;
    // Only addresses are compared and the argument is not dereferenced, so a pointer to a sequence
    // already freed can be asked about.
    for (int32_t i = 0; i < m_maxSequences; ++i)
        if (m_sequences[i] == sequence) return true;
    return false;
}

CSequenceInstance* CSequenceManager::GetNewInstance()
{
    auto* instance = new CSequenceInstance();
    if (m_numInstances >= m_maxInstances) {
        const int32_t grown = m_maxInstances == 0 ? 1 : m_maxInstances * 2;
        m_instances = static_cast<CSequenceInstance**>(
            MemoryManager::ReAlloc(m_instances, sizeof(CSequenceInstance*) * size_t(grown), __FILE__, __LINE__, false));
        for (int32_t i = m_maxInstances; i < grown; ++i) m_instances[i] = nullptr;
        m_maxInstances = grown;
    }
    for (int32_t i = 0; i < m_maxInstances; ++i) {
        if (m_instances[i] != nullptr) continue;
        m_instances[i] = instance;
        instance->m_id = i;
        ++m_numInstances;
        if (g_fGarbageCollection) AddGlobalObject(instance);
        return instance;
    }
    delete instance;
    return nullptr;
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance)
{
    if (instance == nullptr) return;
    // Clean-up comes first, while the instance still holds its slot and can be found by its id.
    instance->CleanUpInstances();
    instance->CleanupAudioEmitters();
    instance->CleanUpParticles();
    bool held = false;
    for (int32_t i = 0; i < m_maxInstances; ++i)
        if (m_instances[i] == instance) {
            m_instances[i] = nullptr;
            held = true;
        }
    if (held) --m_numInstances;
    if (g_fGarbageCollection) RemoveGlobalObject(instance);
    else delete instance;
}

CSequenceInstance* CSequenceManager::GetInstanceFromID(int32_t id) const
{
    return id >= 0 && id < m_maxInstances ? m_instances[id] : nullptr;
}

void CSequenceManager::Clean()
{
    for (int32_t i = 0; i < m_maxInstances; ++i) {
        CSequenceInstance* s = m_instances[i];
        if (s == nullptr) continue;
        // Voices, emitters and particle systems go here, on the main thread, not when
        // the collector gets round to the instance on its own thread.
        s->StopAllSounds();
        s->CleanUpParticles();
        // The slot is emptied before the release, so a lookup by this id during the release gives
        // null.
        m_instances[i] = nullptr;
        if (g_fGarbageCollection) RemoveGlobalObject(s);
        else delete s;
    }
    MemoryManager::Free(m_instances);
    m_instances = nullptr;
    m_numInstances = m_maxInstances = 0;
    for (int32_t i = 0; i < m_maxSequences; ++i) {
        CSequence* s = m_sequences[i];
        if (s == nullptr) continue;
        m_sequences[i] = nullptr;
        if (g_fGarbageCollection) RemoveGlobalObject(s);
        else delete s;
    }
    MemoryManager::Free(m_sequences);
    m_sequences = nullptr;
    m_numSequences = m_maxSequences = 0;
}


void FINALIZE_Sequence_Main()
{
    Sequence_FreeSpriteSequences();
    g_SequenceManager.Clean();
    g_AnimCurveManager.Clean();
}
