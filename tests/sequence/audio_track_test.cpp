// Audio tracks: the calls a playing sequence makes to the audio layer, recorded, for
// the keyframe under the head: the voice starts at the offset of the head into the
// keyframe (mirrored when playing backwards), restarts when the direction turns,
// stops when the head leaves, the track hides or the sequence ends; pausing pauses
// the voices; freeing the element frees the emitters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/layer_elements.h"
#include "core/timing.h"
#include "sequence/sequence_audio.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"

namespace {

struct Call {
    std::string what;
    int32_t id;          // emitter or voice
    double value;        // offset, gain or position x
    bool operator==(const Call& o) const { return what == o.what && id == o.id && std::abs(value - o.value) < 1e-6; }
};
std::ostream& operator<<(std::ostream& os, const Call& c) { return os << c.what << "(" << c.id << ", " << c.value << ")"; }

std::vector<Call> g_calls;
int32_t g_nextEmitter = 0, g_nextVoice = 100;
std::vector<int32_t> g_paused;

SequenceAudioCalls Recorder()
{
    SequenceAudioCalls r = SequenceAudio_Defaults();
    r.emitterCreate = [] { g_calls.push_back({"create", g_nextEmitter, 0}); return g_nextEmitter++; };
    r.emitterExists = [](int32_t e) { return e >= 0; };
    r.emitterFree = [](int32_t e) { g_calls.push_back({"free", e, 0}); };
    r.emitterSetPosition = [](int32_t, float, float, float) {};
    r.emitterSetGain = [](int32_t e, float gain, int32_t) { g_calls.push_back({"gain", e, gain}); };
    r.emitterSetPitch = [](int32_t, float) {};
    r.emitterSetFalloff = [](int32_t, float, float, float) {};
    r.playbackPropsCreate = [] { return QFAL_PlaybackProperties{}; };
    r.soundPlay = [](const QFAL_PlaybackProperties& p) {
        EXPECT_EQ(p.kind, 2);
        EXPECT_EQ(p.sound, 7);
        g_calls.push_back({"play", p.emitter, p.offset});
        return g_nextVoice++;
    };
    r.soundStop = [](int32_t v) { g_calls.push_back({"stop", v, 0}); };
    r.soundPause = [](int32_t v) { g_calls.push_back({"pause", v, 0}); g_paused.push_back(v); };
    r.soundResume = [](int32_t v) { g_calls.push_back({"resume", v, 0}); g_paused.clear(); };
    r.soundIsPaused = [](int32_t v) { return std::find(g_paused.begin(), g_paused.end(), v) != g_paused.end(); };
    // Without effect sub-tracks no bus is made; emitters report none.
    r.busCreate = []() -> AudioBusStruct* { return nullptr; };
    r.emitterGetBus = [](int32_t) -> AudioBusStruct* { return nullptr; };
    r.mainBus = []() -> AudioBusStruct* { return nullptr; };
    return r;
}

class AudioTracks : public SequenceModel {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        g_GameTimer.SetFrameRate(60.0);
        g_SequenceAudio = Recorder();
        g_calls.clear();
        g_paused.clear();
        g_nextEmitter = 0;
        g_nextVoice = 100;
    }
    void TearDown() override
    {
        for (CLayerSequenceElement* e : m_elements) delete e;
        // The instances go with the recorder still in place: their voices were never real.
        SequenceModel::TearDown();
        g_SequenceAudio = SequenceAudio_Defaults();
    }
    // 30 frames a second (half a frame a step at 60), one audio keyframe from 10 to 40.
    CSequence* Sequence(CSequenceAudioTrack*& track)
    {
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_playbackMode = ePlayback_Once;
        s->m_length = 60.0f;
        s->m_playbackSpeed = 30.0f;
        s->m_playbackSpeedType = 0;
        track = new CSequenceAudioTrack();
        auto* k = new CAudioTrackKey();
        k->m_soundIndex = 7;
        EXPECT_TRUE(AddKeyframe(track->m_keyframeStore, 10.0f, 30.0f, false, k));
        s->AddTrack(track, true);
        return s;
    }
    CLayerSequenceElement* Play(CSequence* s, float head, float direction)
    {
        auto* e = new CLayerSequenceElement();
        m_elements.push_back(e);
        CSequenceInstance* i = g_SequenceManager.GetNewInstance();
        i->m_sequence = s->m_id;
        i->m_headPosition = head;
        i->m_headDirection = direction;
        e->m_instanceIndex = i->m_id;
        return e;
    }
    static CSequenceInstance* Of(CLayerSequenceElement* e) { return g_SequenceManager.GetInstanceFromID(e->m_instanceIndex); }
    static void Step(CLayerSequenceElement* e) { CSequenceManager::EvaluateLayerSequenceElement(e, false); }
    // The calls of one kind.
    static std::vector<Call> Only(const char* what)
    {
        std::vector<Call> out;
        for (const Call& c : g_calls)
            if (c.what == what) out.push_back(c);
        return out;
    }
    std::vector<CLayerSequenceElement*> m_elements;
};

TEST_F(AudioTracks, VoicesStartAtTheHeadsOffset)
{
    struct Case {
        const char* what;
        float head, direction;    // before the step (the step moves half a frame)
        double offset;            // seconds into the sound
    };
    const Case cases[] = {
        {"forwards, landing on 25", 24.5f, 1, (25.0 - 10.0) / 30.0},
        {"backwards, landing on 35", 35.5f, -1, (10.0 + 29.0 - 35.0) / 30.0},
        {"backwards near the end: not below 0", 40.0f, -1, 0.0},
        {"forwards at the start", 9.5f, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        CSequenceAudioTrack* track = nullptr;
        CLayerSequenceElement* e = Play(Sequence(track), c.head, c.direction);
        Step(e);
        const std::vector<Call> plays = Only("play");
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_NEAR(plays[0].value, c.offset, 1e-6);
        EXPECT_EQ(Only("create").size(), 1u);
        EXPECT_EQ(Of(e)->m_activeTracks->m_eval.soundIndex, g_nextVoice - 1);
        EXPECT_EQ(Of(e)->m_activeTracks->m_eval.emitterIndex, plays[0].id);
        // Playing on: no second start.
        Step(e);
        EXPECT_EQ(Only("play").size(), 1u);
        Of(e)->m_paused = true;
    }
}

TEST_F(AudioTracks, VoicesRestartStopPauseAndGo)
{
    CSequenceAudioTrack* track = nullptr;
    CSequence* s = Sequence(track);
    s->m_volume = 0.5f;
    CLayerSequenceElement* e = Play(s, 24.5f, 1);
    CSequenceInstance* i = Of(e);
    i->m_volume = 0.5f;
    Step(e);                                               // 25: voice 100
    EXPECT_EQ(Only("gain").back().value, 0.25);
    // Turning round restarts at the mirrored offset.
    i->m_headDirection = -1;
    g_calls.clear();
    Step(e);                                               // 24.5
    EXPECT_EQ(g_calls.front(), (Call{"stop", 100, 0}));
    ASSERT_EQ(Only("play").size(), 1u);
    EXPECT_NEAR(Only("play")[0].value, (39.0 - 24.5) / 30.0, 1e-6);
    // Pausing pauses the voice; playing resumes it.
    i->Pause();
    i->Play();
    EXPECT_EQ(Only("pause"), (std::vector<Call>{{"pause", 101, 0}}));
    EXPECT_EQ(Only("resume"), (std::vector<Call>{{"resume", 101, 0}}));
    // Leaving the keyframe stops the voice.
    g_calls.clear();
    i->m_headDirection = 1;
    i->m_headPosition = 39.5f;
    Step(e);                                               // 40: past the keyframe
    EXPECT_EQ(g_calls, (std::vector<Call>{{"stop", 101, 0}}));
    EXPECT_EQ(i->m_activeTracks->m_eval.soundIndex, -1);
    // A hidden track stops its voice at the next evaluation.
    i->m_headPosition = 19.5f;
    Step(e);                                               // 20: voice 102
    g_calls.clear();
    track->AddTag(new TagInvisible());
    Step(e);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"stop", 102, 0}}));
    // Freeing the element frees its emitter.
    g_calls.clear();
    g_SequenceManager.FreeInstance(i);
    e->m_instanceIndex = -1;
    EXPECT_EQ(Only("free"), (std::vector<Call>{{"free", 0, 0}}));
}

// A once-only sequence that reaches its end under a keyframe stops the voice there:
// finished, it is not evaluated again, so nothing later would stop it. The emitter
// stays until the instance goes.
TEST_F(AudioTracks, ReachingTheEndStopsTheVoiceAndKeepsTheEmitter)
{
    CSequenceAudioTrack* track = nullptr;
    CSequence* s = Sequence(track);
    auto* first = new CAudioTrackKey();
    first->m_soundIndex = 7;
    ASSERT_TRUE(AddKeyframe(track->m_keyframeStore, 0.0f, 5.0f, false, first));
    CLayerSequenceElement* e = Play(s, 0.5f, -1);          // backwards: the end is frame 0
    Step(e);
    ASSERT_TRUE(Of(e)->m_finished);
    ASSERT_EQ(Only("play").size(), 1u);
    EXPECT_EQ(Only("stop"), (std::vector<Call>{{"stop", 100, 0}}));
    EXPECT_TRUE(Only("free").empty());
    g_calls.clear();
    Step(e);
    EXPECT_TRUE(g_calls.empty()) << "a finished sequence starts no voice again";
}

// A paused element's voices are paused, not stopped, until a script changes the
// element: the drawing's evaluation of the changed element then stops them.
TEST_F(AudioTracks, AChangedPausedElementStopsItsVoices)
{
    CSequenceAudioTrack* track = nullptr;
    CLayerSequenceElement* e = Play(Sequence(track), 24.5f, 1);
    Step(e);                                               // 25: voice 100
    Of(e)->Pause();
    g_calls.clear();
    Step(e);
    CSequenceManager::EvaluateLayerSequenceElement(e, true);
    EXPECT_TRUE(g_calls.empty()) << "unchanged, a paused element is not evaluated";
    e->m_dirtyflags = 1;
    CSequenceManager::EvaluateLayerSequenceElement(e, true);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"stop", 100, 0}}));
    EXPECT_EQ(e->m_dirtyflags, 0u);
}

// A clip mask sets up the emitters of the chains from its mask and from its subject
// before its children: with the subject listed first, the mask's key gets the first.
TEST_F(AudioTracks, AClipMasksMaskChainGetsItsEmittersFirst)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 60.0f;
    auto* clip = new CSequenceClipMaskTrack();
    CSequenceBaseTrack* subject = new CSequenceClipMask_SubjectTrack();
    CSequenceBaseTrack* mask = new CSequenceClipMask_MaskTrack();
    clip->AddTrack(subject, true);
    clip->AddTrack(mask, true);
    CAudioTrackKey* keys[2];
    for (int i = 0; i < 2; ++i) {
        auto* audio = new CSequenceAudioTrack();
        keys[i] = new CAudioTrackKey();
        keys[i]->m_soundIndex = 7;
        ASSERT_TRUE(AddKeyframe(audio->m_keyframeStore, 0.0f, 10.0f, false, keys[i]));
        (i == 0 ? subject : mask)->AddTrack(audio, true);
    }
    s->AddTrack(clip, true);
    CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
    g_SeqStack.Push(s);
    instance->SetupAudioEmitters(s->m_tracks);
    g_SeqStack.Pop();
    ASSERT_EQ(instance->m_audioRecords.m_numUsed, 2);
    auto emitterOf = [&](const CAudioTrackKey* key) {
        const auto& map = instance->m_audioRecords;
        for (int32_t i = 0; i < map.m_curSize; ++i) {
            const auto& r = map.m_elements[i];
            const uint64_t* begin = r.k.m_items;
            const uint64_t* end = begin + r.k.m_count;
            if (r.hash != 0 && std::find(begin, end, uint64_t(reinterpret_cast<uintptr_t>(key))) != end)
                return r.v.emitter;
        }
        return -1;
    };
    EXPECT_EQ(emitterOf(keys[1]), 0);   // the mask's
    EXPECT_EQ(emitterOf(keys[0]), 1);   // the subject's
}

TEST_F(AudioTracks, ShuttingDownStopsVoicesAndFreesEmitters)
{
    CSequenceAudioTrack* track = nullptr;
    CLayerSequenceElement* e = Play(Sequence(track), 24.5f, 1);
    Step(e);
    g_calls.clear();
    FINALIZE_Sequence_Main();
    EXPECT_EQ(g_calls, (std::vector<Call>{{"stop", 100, 0}, {"free", 0, 0}}));
    e->m_instanceIndex = -1;
}

// An instance the collector is about to free stops its voices and frees its emitters
// first, once.
TEST_F(AudioTracks, AnInstanceAboutToBeFreedStopsItsSounds)
{
    CSequenceAudioTrack* track = nullptr;
    CLayerSequenceElement* e = Play(Sequence(track), 24.5f, 1);
    Step(e);
    g_calls.clear();
    CSequenceInstance* i = Of(e);
    i->PreFree();
    EXPECT_EQ(g_calls, (std::vector<Call>{{"stop", 100, 0}, {"free", 0, 0}}));
    EXPECT_EQ(i->m_audioRecords.m_numUsed, 0);
    g_calls.clear();
    FINALIZE_Sequence_Main();
    EXPECT_TRUE(g_calls.empty());
    e->m_instanceIndex = -1;
}

}  // namespace
