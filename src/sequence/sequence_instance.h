// Sequence instances: one playing copy of a sequence (its head, direction, speed and
// state, and the tree of evaluated tracks), and the stack of sequences, tracks,
// keyframes and keys being walked.
//
#pragma once

#include <cstdint>

#include "core/hash_map.h"
#include "sequence/sequence.h"
#include "sequence/track_eval.h"

// A copy of the walk's stack: the key every record is found again by. Bytewise
// copyable so that the runtime's map can hold it; the map's owner frees the items of
// each key it stores (FreeItems), where an owning copy's destructor would.
struct CSeqStackSnapshot {
    int32_t m_count = 0;
    uint64_t* m_items = nullptr;                  // memory-manager block when owned

    static CSeqStackSnapshot Take();              // a deep copy of g_SeqStack
    static CSeqStackSnapshot Borrow();            // g_SeqStack's own items, for a lookup only
    void FreeItems();                             // of a snapshot from Take; count back to 0
};

// The rotating xor of the items' low words, each turned by its place.
uint32_t CHashMapCalculateHash(const CSeqStackSnapshot& key);
bool CHashMapCompareKeys(const CSeqStackSnapshot& a, const CSeqStackSnapshot& b);

// An object instance an instance-track key asked for.
struct CSeqTrackInstanceInfo {
    CInstanceTrackKey* key = nullptr;
    int32_t objectIndex = -1;                     // the object to create; -1 none
    int32_t instanceId = -1;                      // the instance in use; -1 none
    bool owned = false;                           // made here, destroyed with the sequence instance
};

// The emitter and voice of an audio-track key.
struct CSeqTrackAudioInfo {
    int32_t voice = -1;                           // the playing voice; -1 none
    int32_t playingDirection = 1;                 // the head direction when the voice started
    int32_t emitter = -1;
};

// The particle system a particle track runs.
struct CSeqTrackParticleInfo {
    CParticleTrackKey* key = nullptr;             // the key whose system is alive; null none
    int32_t system = -1;
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    int32_t m_id = -1;                            // slot in the manager's instance registry
    TrackEvalNode* m_activeTracks = nullptr;      // first node of the evaluated tree
    int32_t m_sequence = -1;                      // id of the sequence played
    float m_headPosition = 0.0f;                  // frames of the sequence
    float m_lastHeadPosition = 0.0f;
    float m_headDirection = 1.0f;
    float m_speedScale = 1.0f;
    float m_volume = 1.0f;
    bool m_paused = false;
    bool m_finished = false;
    bool m_setUp = false;                         // the tracks' instances and emitters are made
    bool m_wrapped = false;                       // the head wrapped or ended in the latest evaluation
    int32_t m_elementID = -1;

    CSequenceInstance();
    ~CSequenceInstance() override;                // with the collector off, deletes the node tree
    bool Mark4GC(uint32_t* map, int count) override;
    void PreFree() override;                      // before the collector frees it: its sounds stop

    // Records by the whole path of sequences, tracks, keyframes and keys to what asked
    // for them; walked in slot order.
    CHashMap<CSeqStackSnapshot, CSeqTrackAudioInfo, 3> m_audioRecords;
    CHashMap<CSeqStackSnapshot, CSeqTrackInstanceInfo, 3> m_instanceRecords;
    CHashMap<CSeqStackSnapshot, CSeqTrackParticleInfo, 3> m_particleRecords;

    // Creates, reuses or replaces the instances of the instance tracks from track on
    // (and its siblings, children and nested sequences). The caller has pushed the
    // root sequence. objectFilter: the object whose keys take the replacement (-3
    // every key, -1 none); replacement: an object below 10000, else an instance id.
    // layerID -1 creates at depth 0.
    void SetupInstances(CSequenceBaseTrack* track, int32_t objectFilter, int32_t replacement, int32_t layerID);
    // The record of the path on the walk's stack, or null.
    CSeqTrackInstanceInfo* FindInstanceRecord();
    void SetInstanceInSequenceStatus(bool inSequence);
    void CleanUpInstances();                      // releases every instance, destroying the owned ones
    void Pause();
    void Play();

    // Gives every audio key from track on an emitter record (walked as SetupInstances).
    void SetupAudioEmitters(CSequenceBaseTrack* track);
    CSeqTrackAudioInfo* FindAudioRecord();        // of the path on the walk's stack, or null
    void CleanupAudioEmitters();                  // stops every voice and frees every emitter
    void StopAllSounds();                         // the same, and the records go
    void StopAllSoundsAndKeepEmitters();

    CSeqTrackParticleInfo* FindParticleRecord(bool add);   // of the walk's stack; add: made when missing
    void CleanUpParticles();                      // destroys every system
};

// The walk's stack of sequences, tracks, keyframes and keys, innermost last.
class CSeqStack {
public:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    uint64_t* m_items = nullptr;                  // memory-manager block

    ~CSeqStack();
    void Push(const void* item);
    void Pop() { if (m_count > 0) --m_count; }
};

extern CSeqStack g_SeqStack;
