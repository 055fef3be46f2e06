// Sequences' audio tracks through the running engine: the track's bus takes the effects
// of its effect sub-tracks in sub-track order from slot 7 down, their parameters and the
// bus's own follow the keyframes step by step (read back from the mixer), the voices'
// emitters play on the bus, and a voice that stops (its keyframe left, or the sequence
// finished) sends them back to the main bus.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/audio_effects.h"
#include "audio/audio_sounds.h"
#include "audio/engine/effects.h"
#include "audio/engine/mixer.h"
#include "audio_layer_support.h"
#include "audio_test_support.h"
#include "core/layer_elements.h"
#include "core/timing.h"
#include "sequence/sequence.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/track_eval.h"

namespace audiotest {
namespace {

// Builds a sequence with one audio track in code and steps it by hand through a layer element. A
// test calls Sequence first, which sets m_audio, then EffectTrack to hang sub-tracks on it, then
// Play, which sets m_element for Step and Instance to use.
class SequenceBuses : public AudioLayerTest {
protected:
    void SetUp() override
    {
        AudioLayerTest::SetUp();
        // At 60 steps a second, a playback speed of 30 moves the head 0.5 frame a step; the head
        // positions in the tests rest on this rate.
        g_GameTimer.SetFrameRate(60.0);
    }
    void TearDown() override
    {
        // A test that has already deleted the element leaves null here, which delete accepts. The
        // element goes before the sequences its instance refers to.
        delete m_element;
        FINALIZE_Sequence_Main();
        AudioLayerTest::TearDown();
    }

    // A sub-track of an audio track whose keyframes each set one channel: (frame, channel, value).
    CSequenceAudioEffectTrack* EffectTrack(CSequenceAudioTrack* audio, int builtin,
                                           const std::vector<std::tuple<float, int, float>>& keys)
    {
        auto* t = new CSequenceAudioEffectTrack();
        t->m_builtinName = builtin;
        // With this setting values run linearly between keyframes: 0.25 at 0 and 0.75 at 20 give
        // 0.5 at 10.
        t->m_interpolation = 1;
        for (const auto& [at, channel, value] : keys) {
            auto* key = new CAudioEffectTrackKey();
            key->m_channel = channel;
            key->m_value = value;
            auto* channels = new CHashMap<int, CAudioEffectTrackKey*, 0>();
            channels->Insert(channel, key);
            EXPECT_TRUE(t->m_keyframeStore->AddKeyframe(at, 1.0f, false, false, channels));
        }
        audio->AddTrack(t, true);
        return t;
    }

    // Once, 60 frames at 30 a second (half a frame a step); one sound from 0 for keyLength frames.
    CSequence* Sequence(int32_t sound, float keyLength = 60.0f)
    {
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_length = 60.0f;
        s->m_playbackSpeed = 30.0f;
        m_audio = new CSequenceAudioTrack();
        auto* key = new CAudioTrackKey();
        key->m_channel = 0;
        key->m_soundIndex = sound;
        auto* channels = new CHashMap<int, CAudioTrackKey*, 0>();
        channels->Insert(0, key);
        EXPECT_TRUE(m_audio->m_keyframeStore->AddKeyframe(0.0f, keyLength, false, false, channels));
        s->AddTrack(m_audio, true);
        return s;
    }

    // Evaluates nothing yet: the bus and effects are checked after the first Step, which moves the
    // head before the test reads it, so a start at 9.5 is first seen at 10. Call it once a test,
    // as a second call would overwrite the element that TearDown deletes.
    void Play(CSequence* s, float head)
    {
        m_element = new CLayerSequenceElement();
        CSequenceInstance* i = g_SequenceManager.GetNewInstance();
        i->m_sequence = s->m_id;
        i->m_headPosition = head;
        m_element->m_instanceIndex = i->m_id;
    }
    void Step() { CSequenceManager::EvaluateLayerSequenceElement(m_element, false); }
    CSequenceInstance* Instance() { return g_SequenceManager.GetInstanceFromID(m_element->m_instanceIndex); }

    // The gain the mixer's own instance of a gain effect holds.
    static double EngineGain(AudioEffectStruct* fx)
    {
        // One instance is expected because the effect sits in one slot of one bus. A missing
        // instance or one of another type gives -1, which matches no gain the tests set.
        EXPECT_EQ(fx->GetInstances().size(), 1u);
        if (fx->GetInstances().empty()) return -1.0;
        auto* gain = dynamic_cast<GainEffect*>(g_pAudioMixer.load()->GetFxWithHandle(fx->GetInstances()[0]).get());
        return gain != nullptr ? gain->GetGain() : -1.0;
    }

    // Set by Sequence and not deleted by the fixture; it must not be used after
    // FINALIZE_Sequence_Main.
    CSequenceAudioTrack* m_audio = nullptr;
    CLayerSequenceElement* m_element = nullptr;
};

TEST_F(SequenceBuses, EffectAndBusParametersFollowTheKeyframesAndVoicesPlayOnTheBus)
{
    Start();
    // Three seconds of sound outlast the keyframe's 45 frames (1.5 seconds at 30 a second), so the
    // voice stops because the head leaves the keyframe, not because the sound runs out.
    const int32_t sound = AddWavAsset(MakeWav(1, 16, 22050, std::vector<int>(22050 * 3, 1000)));
    CSequence* s = Sequence(sound, 45.0f);
    // Sub-track order gives the slots: the gain effect 7, the low-pass 6.
    CSequenceAudioEffectTrack* gain = EffectTrack(m_audio, 38, {{0, 1, 0.25f}, {20, 1, 0.75f}});
    CSequenceAudioEffectTrack* lpf = EffectTrack(m_audio, 42, {{0, 1, 800.0f}});
    EffectTrack(m_audio, eT_AudioEffect_Bus, {{0, 1, 0.5f}, {40, 1, 1.5f}});
    Play(s, 9.5f);
    Step();    // head 10

    AudioBusStruct* bus = m_audio->m_bus;
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(gain->m_effect, nullptr);
    ASSERT_NE(lpf->m_effect, nullptr);
    EXPECT_EQ(gain->m_effect->GetType(), QFAL_EFFECT_GAIN);
    EXPECT_EQ(lpf->m_effect->GetType(), QFAL_EFFECT_LPF2);
    EXPECT_EQ(bus->GetEffect(7), gain->m_effect);
    EXPECT_EQ(bus->GetEffect(6), lpf->m_effect);
    // Three sub-tracks fill two slots: the bus sub-track drives the bus's own parameters and takes
    // none.
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(bus->GetEffect(slot), nullptr) << slot;

    struct Reading {
        float head;
        double effectGain, busGain;
    };
    // Halfway from 0.25 to 0.75 at 10; past the last point at 30. The bus goes from
    // 0.5 at 0 to 1.5 at 40.
    const Reading readings[] = {{10.0f, 0.5, 0.75}, {30.0f, 0.75, 1.25}};
    // The bus gain is 0.5 + 10/40 = 0.75 at head 10 and 0.5 + 30/40 = 1.25 at head 30.
    for (const Reading& r : readings) {
        while (Instance()->m_headPosition < r.head) Step();
        // Exact comparison works because steps of 0.5 have no rounding in a float. The first
        // reading needs no further step, the second takes 40.
        ASSERT_EQ(Instance()->m_headPosition, r.head);
        EXPECT_DOUBLE_EQ(gain->m_effect->GetParams()[1], r.effectGain) << r.head;
        // Read from the mixer as well as from the struct's parameters, so a value that changes in
        // the struct but never reaches the engine fails here.
        EXPECT_DOUBLE_EQ(EngineGain(gain->m_effect), r.effectGain) << r.head;
        EXPECT_DOUBLE_EQ(Audio_BusGetParameter(bus, QFAL_BUS_GAIN), r.busGain) << r.head;
    }
    EXPECT_DOUBLE_EQ(lpf->m_effect->GetParams()[1], 800.0);

    const TrackEval& eval = Instance()->m_activeTracks->m_eval;
    ASSERT_NE(eval.soundIndex, -1);
    EXPECT_EQ(Audio_EmitterGetBus(eval.emitterIndex), bus);
    // Copied while the voice plays, so the same emitter can be checked after the evaluation state
    // has dropped its sound.
    const int32_t emitter = eval.emitterIndex;

    // Past its keyframe the voice stops and its emitter goes back to the main bus.
    while (Instance()->m_headPosition < 46.0f) Step();
    // Head 46 is past the keyframe's end at 45 but short of the length of 60, so the emitter's
    // return is due to the keyframe and not to the sequence finishing.
    EXPECT_FALSE(Instance()->m_finished);
    EXPECT_EQ(Instance()->m_activeTracks->m_eval.soundIndex, -1);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), AudioBusStructManager::GetMainBusStruct());
    EXPECT_TRUE(Audio_EmitterExists(emitter));
    while (!Instance()->m_finished) Step();
    EXPECT_EQ(Audio_EmitterGetBus(emitter), AudioBusStructManager::GetMainBusStruct());
}

TEST_F(SequenceBuses, AFinishedSequenceSendsItsEmittersBackToTheMainBus)
{
    Start();
    const int32_t sound = AddWavAsset(MakeWav(1, 16, 22050, std::vector<int>(22050 * 3, 1000)));
    // The default keyframe covers all 60 frames, so the voice is still on the track's bus when the
    // sequence finishes.
    CSequence* s = Sequence(sound);
    EffectTrack(m_audio, 38, {{0, 1, 0.5f}});
    // Two frames before the end, which leaves a few steps with the voice playing.
    Play(s, 58.0f);
    Step();
    const int32_t emitter = Instance()->m_activeTracks->m_eval.emitterIndex;
    ASSERT_NE(m_audio->m_bus, nullptr);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), m_audio->m_bus);
    while (!Instance()->m_finished) Step();
    EXPECT_EQ(Audio_EmitterGetBus(emitter), AudioBusStructManager::GetMainBusStruct());
    EXPECT_TRUE(Audio_EmitterExists(emitter)) << "the emitter stays for a restart";
}

TEST_F(SequenceBuses, WithTheCollectorOffTheTracksTakeTheirBusAndEffectsWithThem)
{
    Start();
    const int32_t sound = AddWavAsset(MakeWav(1, 16, 22050, std::vector<int>(22050, 1000)));
    const size_t effects = AudioEffectStructManager::fx_structs.size();
    // A global switch, so it is set back to 1 below before later tests run.
    g_fGarbageCollection = 0;
    CSequence* s = Sequence(sound);
    EffectTrack(m_audio, 38, {{0, 1, 0.5f}});
    EffectTrack(m_audio, 44, {{0, 1, 0.2f}});
    EffectTrack(m_audio, eT_AudioEffect_Bus, {{0, 1, 0.5f}});
    Play(s, 0.0f);
    for (int i = 0; i < 10; ++i) Step();
    ASSERT_NE(m_audio->m_bus, nullptr);
    // The handle is kept because the bus itself is expected to be gone after the finalize; looking
    // it up by handle avoids touching a dead pointer.
    const int32_t handle = m_audio->m_bus->GetHandle();
    // Two more, not three: the gain and the type 44 sub-tracks each make an effect struct, the bus
    // sub-track makes none.
    EXPECT_EQ(AudioEffectStructManager::fx_structs.size(), effects + 2);
    delete m_element;
    // Cleared so that TearDown does not delete the element twice. TearDown also runs the finalize
    // again, which therefore has to cope with nothing being left.
    m_element = nullptr;
    FINALIZE_Sequence_Main();
    g_fGarbageCollection = 1;
    EXPECT_EQ(AudioEffectStructManager::fx_structs.size(), effects);
    EXPECT_EQ(AudioBusStructManager::GetStruct(handle), nullptr);
}

TEST_F(SequenceBuses, ANinthEffectIsRefusedAndTheBusKeepsItsEight)
{
    Start();
    const int32_t sound = AddWavAsset(MakeWav(1, 16, 22050, std::vector<int>(22050, 1000)));
    CSequence* s = Sequence(sound);
    std::vector<CSequenceAudioEffectTrack*> tracks;
    // Distinct gains from 0.1 to 0.9, one more track than the bus has slots.
    for (int i = 0; i < 9; ++i) tracks.push_back(EffectTrack(m_audio, 38, {{0, 1, 0.1f * float(i + 1)}}));
    Play(s, 0.0f);
    const std::string error = errors.During([&] { Step(); });
    EXPECT_NE(error.find("Audio tracks cannot hold more than 8 audio effect tracks"), std::string::npos) << error;
    // The error interrupts the evaluation midway, yet the stack must be empty again, or the next
    // evaluation would start on top of stale entries.
    EXPECT_EQ(g_SeqStack.m_count, 0) << "the error left the walk's path behind";
    ASSERT_NE(m_audio->m_bus, nullptr);
    // Slots fill downwards, so tracks[0] is in slot 7 and tracks[7] in slot 0; tracks[8], the
    // ninth, appears in none.
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(m_audio->m_bus->GetEffect(slot), tracks[size_t(7 - slot)]->m_effect);
}

}  // namespace
}  // namespace audiotest
