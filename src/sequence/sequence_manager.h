// The sequence manager: the sequence registry (ids are slots), the track id map, and
// the entry points the game step and the runner's shut-down call.
//
// Not done yet: sequence instances, their playback and events. Until then a room has
// no sequence instances and the step's entry points find nothing to do.
#pragma once

#include <cstdint>

#include "core/hash_map.h"

class CRoom;
class CSequence;
class CSequenceBaseTrack;

class CSequenceManager {
public:
    CSequence** m_sequences = nullptr;            // memory-manager block; null for a free slot
    int32_t m_numSequences = 0;                   // live count (a loaded chunk counts its empty slots)
    int32_t m_maxSequences = 0;                   // slot count
    CHashMap<int, CSequenceBaseTrack*, 3> m_trackIdMap;   // every live track by id

    CSequence* GetNewSequence();                  // in the lowest free slot; null when none is found
    void FreeSequence(CSequence* sequence);
    CSequence* GetSequenceFromID(int32_t id) const;
    CSequence* GetSequenceFromName(const char* name) const;
    bool IsLiveSequence(const CSequence* sequence) const;
    void Reset(int32_t n);                        // n empty slots, live count n (the chunk loader)
    void Clean();                                 // releases every sequence, empties the slots

    // Runs the sequences' event functions of the event (type, number) for the room's
    // sequence elements: type 3 number 1 begin step, 0 step, 2 end step; type 7 the
    // asynchronous events.
    static void PerformInstanceEvents(CRoom* room, int type, int number);
    // Advances and evaluates every sequence element of the room and drives its
    // instances, sounds and particle systems.
    static void UpdateInstancesForRoom(CRoom* room);
};

extern CSequenceManager g_SequenceManager;

void FINALIZE_Sequence_Main();                    // empties the registries at shut-down
