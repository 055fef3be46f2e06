// Sync groups: lists of sound assets started together and kept sample-aligned.
// The first track's source heads a family the others follow; the mixer holds
// the family back until every member has data (ALsource::CheckObservers).
//
// Relies on: voices and assets (sounds.h), the core's sources (al_core.h), the
// end-of-playback ledger and decoding tasks (engine.h).
#pragma once

#include <cstdint>
#include <vector>

struct CNoise;

class SyncGroup {
public:
    struct TrackInfo {
        int32_t assetId;
        CNoise* voice = nullptr;
        int32_t voiceId = -1;
    };
    enum State : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2, kStopping = 3 };

    explicit SyncGroup(bool looping) : m_looping(looping) {}
    ~SyncGroup();
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    void Add(int32_t assetId);
    void Play();
    void Pause();
    void Resume();
    void Stop();
    void ForceStop();
    void Tick();
    void Reset();
    float GetPlaybackPosition() const;
    int32_t GetState() const { return m_state; }
    int32_t GetSize() const { return static_cast<int32_t>(m_tracks.size()); }

private:
    void ReleaseVoices();                         // undoes a play that failed part way

    std::vector<TrackInfo> m_tracks;
    std::vector<uint32_t> m_sources;              // AL names of the playing tracks, track order
    std::vector<uint8_t> m_stopped;               // per track: the fade found its source stopped
    int32_t m_state = kStopped;
    bool m_looping;
};
