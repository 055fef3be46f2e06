// Sync groups and their entry points; the engine keeps the table (Engine::*SyncGroup*).
//
// Relies on: voices and assets (sounds.h), the core's grouped source calls
// (al_core.h), the end-of-playback ledger and decoding tasks (engine.h).
#include "audio/engine/sync_groups.h"

#include <cfloat>
#include <memory>

#include "audio/engine/al_core.h"
#include "audio/engine/decoding.h"
#include "audio/engine/engine.h"
#include "audio/engine/sounds.h"

namespace {

// Plays several sounds as one unit: a group holds a list of tracks, takes a voice for each when it
// starts, and hands all their sources to the core in single calls, so they start, pause, fade and
// stop together. Tracks are added while the group is stopped or fading, and Play binds voices to
// them. Stop may leave the group fading, and the engine's tick then returns it to stopped once no
// track holds a live voice. The engine owns the groups in a table whose slot numbers serve as the
// indices that callers pass to the entry points.
constexpr const char* kSyncGroupUnit = "QFAL/src/SyncGroup";

qfal_result_t SyncNoEngine()
{
    return qfal::error::set(QFAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
}
qfal_result_t SyncNoGroup()
{
    return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio sync group\n");
}

} // namespace

// ---- SyncGroup -----------------------------------------------------------------------------

SyncGroup::~SyncGroup()
{
    // The state check keeps an idle group from logging ForceStop's "already stopped" error. A
    // playing, paused or fading one gives its voices up here, before its track list goes.
    if (m_state != kStopped) ForceStop();
}

// Adding during a fade is allowed because the new track has no voice yet: Stop's loops run over
// the sources taken by Play, and the other loops skip a track without a voice.
void SyncGroup::Add(int32_t assetId)
{
    if (m_state != kStopped && m_state != kStopping) {
        qfal::log::_prelog(2, "Error: Cannot add assets to a sync group that isn't stopped\n");
        return;
    }
    m_tracks.push_back(TrackInfo{assetId});
    // Grows in step with the track list, since Stop uses one index for the track, its source and
    // its flag.
    m_stopped.push_back(0);
}

// Undoes a Play that failed part way. Tracks not reached yet have no voice and are skipped.
void SyncGroup::ReleaseVoices()
{
    for (TrackInfo& track : m_tracks) {
        if (!track.voice) continue;
        // Pointing a source's sync at itself takes it out of the group; Play had pointed it at the
        // first track's source.
        qfalSourcei(track.voice->Source(), AL_SOURCE_SYNC, static_cast<int>(track.voice->Source()));
        Audio_SetNoiseInactive(track.voice);
        track.voice = nullptr;
        track.voiceId = -1;
    }
    m_sources.clear();
}

void SyncGroup::Play()
{
    // Playing during a fade cuts the fade short. ForceStop ends in the stopped state, so the check
    // below passes and the tracks start anew.
    if (m_state == kStopping) ForceStop();
    if (m_state == kPlaying || m_state == kPaused) {
        qfal::log::_prelog(2, "Error: Cannot play a sync group that isn't stopped\n");
        return;
    }
    if (m_tracks.empty()) {
        qfal::log::_prelog(2, "Error: Cannot play a sync group that contains no tracks\n");
        return;
    }
    // Every voice is taken before anything is started or registered, so a failure
    // part way can hand the voices back without leaving pending playbacks behind.
    for (TrackInfo& track : m_tracks) {
        AudioPlaybackProperties props(track.assetId, FLT_MAX, m_looping);
        if (props.Invalid()) {
            qfal::log::_prelog(2, "Error: Failed to play sync group - playback configuration was invalid\n");
            ReleaseVoices();
            return;
        }
        CNoise* voice = Audio_GetSoundSourceToPlay(track.assetId, FLT_MAX);
        if (!voice) {
            qfal::log::_prelog(2, "Error: Failed to play sync group - could not acquire voice for channel\n");
            ReleaseVoices();
            return;
        }
        uint32_t source = voice->Source();
        m_sources.push_back(source);
        // The first source leads, itself included: sources 7, 9 and 12 all get 7. The push has to
        // come first so that front() exists for the first track.
        qfalSourcei(source, AL_SOURCE_SYNC, static_cast<int>(m_sources.front()));
        voice->decodedByTask = props.asset->DecodedByTask();
        voice->LoadProps(props);
        voice->active = true;
        track.voice = voice;
        // The id is kept beside the pointer because a voice can later be given to another sound;
        // Tick compares the two to notice that.
        track.voiceId = static_cast<int32_t>(voice->voiceId);
    }
    // Decoding and end-of-playback registration are set up for the whole group before the single
    // start call, so no track begins ahead of the others.
    for (TrackInfo& track : m_tracks) {
        cAudio_Sound* asset = Audio_GetSound(track.assetId);
        if (track.voice->decodedByTask) {
            if (Engine* engine = Engine::Get()) engine->DelegateDecodingTask(DecodingTask(asset, track.voice));
        } else {
            qfalBufferDebugName(static_cast<uint32_t>(asset->buffer), asset->name.c_str());
            CHECK_AL("Setting source buffer name", kSyncGroupUnit, "Play");
        }
        if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager)
            manager->RegisterPlayback(track.voice->sourceSlot, track.voiceId, track.assetId);
    }
    qfalSourcePlayv(static_cast<int>(m_sources.size()), m_sources.data());
    CHECK_AL("Playing sources", kSyncGroupUnit, "Play");
    m_state = kPlaying;
}

void SyncGroup::Pause()
{
    if (m_state != kPlaying) {
        qfal::log::_prelog(2, "Error: Cannot pause a sync group that isn't playing\n");
        return;
    }
    qfalSourcePausev(static_cast<int>(m_sources.size()), m_sources.data());
    CHECK_AL("Pausing sources", kSyncGroupUnit, "Pause");
    m_state = kPaused;
}

void SyncGroup::Resume()
{
    if (m_state != kPaused) {
        qfal::log::_prelog(2, "Error: Cannot resume a sync group that isn't paused\n");
        return;
    }
    qfalSourcePlayv(static_cast<int>(m_sources.size()), m_sources.data());
    CHECK_AL("Playing sources", kSyncGroupUnit, "Resume");
    m_state = kPlaying;
}

// Starts a fade over all sources. The core's answer in the flags decides whether the group is
// stopped at once or stays in the stopping state until Tick or ForceStop finishes it.
void SyncGroup::Stop()
{
    if (m_state != kPlaying && m_state != kPaused) {
        qfal::log::_prelog(2, "Error: Cannot stop a sync group that isn't playing\n");
        return;
    }
    if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager)
        for (const TrackInfo& track : m_tracks)
            if (track.voice) manager->RegisterStoppage(track.voice->sourceSlot);
    // The core call takes an array of bool, while the group stores bytes, so the flags are copied
    // out and back.
    std::unique_ptr<bool[]> flags(new bool[m_sources.size() + 1]);
    for (size_t i = 0; i < m_sources.size(); ++i) flags[i] = m_stopped[i] != 0;
    qfalSourceFadev(static_cast<int>(m_sources.size()), m_sources.data(), flags.get());
    CHECK_AL("Fading sources", kSyncGroupUnit, "Stop");
    bool all = true;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        m_stopped[i] = flags[i] ? 1 : 0;
        // A source flagged as stopped frees its voice now. With flags {true, false}, the first
        // voice is released, the second goes on fading and the group becomes stopping.
        if (flags[i] && m_tracks[i].voice) Audio_SetNoiseInactive(m_tracks[i].voice);
        all = all && flags[i];
    }
    if (all) Reset();
    else m_state = kStopping;
}

void SyncGroup::ForceStop()
{
    if (m_state == kStopped) {
        qfal::log::_prelog(2, "Error: Cannot force stop a sync group that is already stopped\n");
        return;
    }
    // A stopping group had its stoppages registered by Stop, so they are not registered a second
    // time. This must precede Reset, which drops the voice pointers.
    if (m_state != kStopping)
        if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager)
            for (const TrackInfo& track : m_tracks)
                if (track.voice) manager->RegisterStoppage(track.voice->sourceSlot);
    qfalSourceStopv(static_cast<int>(m_sources.size()), m_sources.data());
    CHECK_AL("Stopping sources", kSyncGroupUnit, "ForceStop");
    for (TrackInfo& track : m_tracks)
        if (track.voice) Audio_SetNoiseInactive(track.voice);
    Reset();
}

// One track that still holds its voice keeps the whole group in its state. A voice counts as lost
// when it is inactive or carries a different id, so a voice reused by another sound can't keep the
// group alive.
void SyncGroup::Tick()
{
    if (m_state == kStopped) return;
    for (const TrackInfo& track : m_tracks)
        if (track.voice && track.voice->active && static_cast<int32_t>(track.voice->voiceId) == track.voiceId) return;
    Reset();
}

// Forgets the voices without stopping them, so callers do that first or know they have ended. The
// tracks stay, and the group can be played again.
void SyncGroup::Reset()
{
    for (TrackInfo& track : m_tracks) {
        track.voice = nullptr;
        track.voiceId = -1;
    }
    for (uint8_t& flag : m_stopped) flag = 0;
    m_sources.clear();
    m_state = kStopped;
}

// The first track's offset stands for the whole group. A stopped or fading group reports 0.
float SyncGroup::GetPlaybackPosition() const
{
    if ((m_state != kPlaying && m_state != kPaused) || m_sources.empty()) return 0.0f;
    float seconds = 0.0f;
    qfalGetSourcef(m_sources.front(), AL_SEC_OFFSET, &seconds);
    CHECK_AL("Getting source offset", kSyncGroupUnit, "GetPlaybackPosition");
    return seconds;
}

// ---- the engine's table -----------------------------------------------------------------------

int32_t Engine::CreateSyncGroup(bool looping)
{
    // Fills the lowest free slot before growing the table: with slots 0 and 2 in use, the new
    // group gets index 1. An index freed earlier can therefore name a different group later.
    for (size_t i = 0; i < m_syncGroups.size(); ++i)
        if (!m_syncGroups[i]) {
            m_syncGroups[i] = std::make_unique<SyncGroup>(looping);
            return static_cast<int32_t>(i);
        }
    m_syncGroups.push_back(std::make_unique<SyncGroup>(looping));
    return static_cast<int32_t>(m_syncGroups.size() - 1);
}

bool Engine::DestroySyncGroup(int32_t index)
{
    if (!GetSyncGroup(index)) return false;
    // Empties the slot instead of erasing it, so the indices of the other groups stay valid. The
    // group's destructor stops whatever still sounds.
    m_syncGroups[static_cast<size_t>(index)].reset();
    return true;
}

// Null covers both an index outside the table and a slot whose group was destroyed.
SyncGroup* Engine::GetSyncGroup(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_syncGroups.size()) return nullptr;
    return m_syncGroups[static_cast<size_t>(index)].get();
}

void Engine::TickSyncGroups()
{
    for (auto& group : m_syncGroups)
        if (group) group->Tick();
}

void Engine::ForEachSyncGroup(void (*fn)(SyncGroup&))
{
    for (auto& group : m_syncGroups)
        if (group) fn(*group);
}

// Unlike freeing a single group, this shrinks the table as well, so numbering starts again from 0.
void Engine::DestroySyncGroups() { m_syncGroups.clear(); }

// ---- entry points ----------------------------------------------------------------------------------

qfal_result_t QFAL_SyncGroupCreate(bool looping, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    Engine* engine = Engine::Get();
    if (!engine) return SyncNoEngine();
    *out = engine->CreateSyncGroup(looping);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_SyncGroupFree(int32_t index)
{
    Engine* engine = Engine::Get();
    if (!engine) return SyncNoEngine();
    return engine->DestroySyncGroup(index) ? QFAL_SUCCESS : SyncNoGroup();
}

namespace {

// Success means that the engine and the group exist. When the group refuses an action in its
// current state, such as pausing while stopped, it only logs that.
template <typename Fn>
qfal_result_t WithGroup(int32_t index, Fn fn)
{
    Engine* engine = Engine::Get();
    if (!engine) return SyncNoEngine();
    SyncGroup* group = engine->GetSyncGroup(index);
    if (!group) return SyncNoGroup();
    fn(*group);
    return QFAL_SUCCESS;
}

} // namespace

qfal_result_t QFAL_SyncGroupPlay(int32_t index) { return WithGroup(index, [](SyncGroup& g) { g.Play(); }); }
qfal_result_t QFAL_SyncGroupStop(int32_t index) { return WithGroup(index, [](SyncGroup& g) { g.Stop(); }); }
qfal_result_t QFAL_SyncGroupPause(int32_t index) { return WithGroup(index, [](SyncGroup& g) { g.Pause(); }); }
qfal_result_t QFAL_SyncGroupResume(int32_t index) { return WithGroup(index, [](SyncGroup& g) { g.Resume(); }); }

qfal_result_t QFAL_SyncGroupAddSound(int32_t index, int32_t assetId, int32_t* outTrack)
{
    if (!outTrack) return qfal::error::null_argument();
    Engine* engine = Engine::Get();
    if (!engine) return SyncNoEngine();
    // Voice ids would otherwise reach an unrelated asset through the id's remainder.
    cAudio_Sound* asset = assetId >= BASE_SOUND_INDEX ? nullptr : Audio_GetSound(assetId);
    if (!asset) return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio asset\n");
    // Checked when the sound is added; Play does its own check through the playback properties.
    if (!g_AudioGroups.IsGroupLoaded(asset->group))
        return qfal::error::set(QFAL_INVALID_STATE, "Audio group for asset has not been loaded\n");
    SyncGroup* group = engine->GetSyncGroup(index);
    if (!group) return SyncNoGroup();
    group->Add(assetId);
    *outTrack = group->GetSize() - 1;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_SyncGroupGetPlaybackPosition(int32_t index, float* out)
{
    if (!out) return qfal::error::null_argument();
    return WithGroup(index, [out](SyncGroup& g) { *out = g.GetPlaybackPosition(); });
}

qfal_result_t QFAL_SyncGroupIsPlaying(int32_t index, bool* out)
{
    if (!out) return qfal::error::null_argument();
    // State 2 counts as playing too, so a paused group answers true both here and in the paused
    // query.
    return WithGroup(index, [out](SyncGroup& g) { *out = g.GetState() == 1 || g.GetState() == 2; });
}

qfal_result_t QFAL_SyncGroupIsPaused(int32_t index, bool* out)
{
    if (!out) return qfal::error::null_argument();
    return WithGroup(index, [out](SyncGroup& g) { *out = g.GetState() == 2; });
}
