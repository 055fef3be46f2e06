// Sequences as sprites use them: a sprite's own frame sequence, whose first track
// is its frames track, with one keyframe per frame.
//
// Not done yet: sequences themselves (loading, playback, the other track kinds,
// curves, events) come with the sequence subsystem. Until then a sequence is
// plain data that its maker fills.
#pragma once

#include <cstdint>

enum : int32_t { SEQUENCE_TRACK_FRAMES = 13 };   // track type of a sprite's frames track

// One keyframe: where on the track it starts, and how long it lasts.
struct CKeyframe {
    float m_key = 0.0f;                           // start value
    float m_length = 1.0f;
};

// A track's keyframes, in order.
class CKeyframeStore {
public:
    CKeyframeStore() = default;
    ~CKeyframeStore();
    CKeyframeStore(const CKeyframeStore&) = delete;
    CKeyframeStore& operator=(const CKeyframeStore&) = delete;

    int32_t Add(float key, float length);         // the new keyframe's index
    CKeyframe* Get(int32_t index) const;          // null out of range

    CKeyframe* m_keyframes = nullptr;             // memory-manager block
    int32_t m_numKeyframes = 0;
    int32_t m_capacity = 0;
};

class CSequenceBaseTrack {
public:
    int32_t getKeyframeCount() const { return m_keyframeStore.m_numKeyframes; }

    int32_t m_type = 0;                           // SEQUENCE_TRACK_FRAMES for a frames track
    CKeyframeStore m_keyframeStore;
};

class CSequence {
public:
    CSequence() = default;
    ~CSequence();
    CSequence(const CSequence&) = delete;
    CSequence& operator=(const CSequence&) = delete;

    CSequenceBaseTrack* m_tracks = nullptr;       // the first track, owned; null when none
};
