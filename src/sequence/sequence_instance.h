// Sequence instances: one playing copy of a sequence (its head, direction, speed and
// state, and the tree of evaluated tracks), and the stack of sequences, tracks,
// keyframes and keys being walked.
//
// Not done yet: what playback makes outside the sequence (the object instances of
// instance tracks, the emitters and voices of audio tracks, the particle systems of
// particle tracks) and the script properties of an instance.
#pragma once

#include <cstdint>

#include "sequence/sequence.h"
#include "sequence/track_eval.h"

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

    void SetInstanceInSequenceStatus(bool) {}     // TODO: with instance tracks
    void StopAllSoundsAndKeepEmitters() {}        // TODO: with audio tracks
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
