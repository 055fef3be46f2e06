// The runtime data of sequence layer elements (sequence_elements.h).
#include "sequence/sequence_elements.h"

#include "core/gc.h"
#include "core/layer_elements.h"
#include "core/room.h"
#include "core/run_state.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"

// Ties a layer element to the sequence instance that plays it. Building takes an instance from
// g_SequenceManager, copies the element's settings into it, links the two by id and then runs the
// create event; cleaning goes the other way and clears the link.
bool SequenceElement_BuildRuntimeData(CRoom* room, CLayer*, CLayerSequenceElement* element)
{
    if (room == nullptr || element == nullptr) return false;
    CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
    if (instance == nullptr) return false;
    instance->m_sequence = element->m_sequenceIndex;
    instance->m_headPosition = element->m_headPosition;
    // An id that names no sequence leaves the speed scale the instance was made with.
    if (Sequence_Exists(element->m_sequenceIndex)) instance->m_speedScale = element->m_sequenceSpeed;
    // The instance now refers to its sequence, which the collector is told.
    if (CSequence* sequence = g_SequenceManager.GetSequenceFromID(element->m_sequenceIndex))
        DeterminePotentialRoot(instance, sequence);
    instance->m_elementID = element->m_id;
    element->m_instanceIndex = instance->m_id;
    room->AddSeqInstance(element->m_id);
    CSequenceManager::HandleInstanceEvent(instance, EVENT_CREATE, 0);
    return true;
}

void SequenceElement_CleanRuntimeData(CRoom* room, CLayerSequenceElement* element)
{
    if (element == nullptr) return;
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    // Must come before the free, since the event function runs with this instance as self. A null
    // instance is ignored here.
    CSequenceManager::HandleInstanceEvent(instance, EVENT_CLEAN_UP, 0);
    g_SequenceManager.FreeInstance(instance);
    element->m_instanceIndex = -1;
    if (room != nullptr) room->RemoveSeqInstance(element->m_id);
}
