// Emitters: slot reuse and defaults, the index checks of every entry point,
// clamps, the listener mask they start from, and their bus links heard through
// renders (a voice on an emitter follows it from bus to bus).
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/mixer.h"
#include "audio/engine/sounds.h"

using namespace audiotest;

namespace {

class EmittersTest : public EngineTest {
protected:
    // Returns -1 if creation fails; the expectation records the failure but does not stop the
    // calling test.
    int32_t NewEmitter()
    {
        int32_t e = -1;
        EXPECT_EQ(QFAL_EmitterCreate(&e), QFAL_SUCCESS);
        return e;
    }
    // The largest absolute sample over all channels, and 0 for an empty block.
    double Peak(const std::vector<float>& block)
    {
        double peak = 0;
        for (float v : block) peak = std::max(peak, double(std::fabs(v)));
        return peak;
    }
};

TEST_F(EmittersTest, SlotsAreReusedWithDefaults)
{
    // The exact numbers rely on the fixture starting with no emitters, since the lowest free slot
    // is handed out first.
    EXPECT_EQ(NewEmitter(), 0);
    EXPECT_EQ(NewEmitter(), 1);
    EXPECT_EQ(NewEmitter(), 2);
    // Position, pitch, gain and bus are all moved away from their defaults, so that a reused slot
    // which was not reset would be noticed below.
    EXPECT_EQ(QFAL_EmitterSetPosition(1, 5, 6, 7), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_EmitterSetPitch(1, 2.0), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_EmitterSetGain(1, 0.5, 0), QFAL_SUCCESS);
    int32_t bus = -1;
    ASSERT_EQ(QFAL_BusCreate(&bus), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_EmitterSetBus(1, bus), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_EmitterFree(1), QFAL_SUCCESS);
    int32_t last = -9, slots = -9, active = -9;
    EXPECT_EQ(QFAL_EngineGetNumEmitters(&last, &slots, &active), QFAL_SUCCESS);
    // Freeing slot 1 leaves a hole: the highest index in use is still 2 and three slots exist, but
    // two emitters are active.
    EXPECT_EQ(last, 2);
    EXPECT_EQ(slots, 3);
    EXPECT_EQ(active, 2);

    EXPECT_EQ(NewEmitter(), 1);
    float x = -1, y = -1, z = -1, pitch = 0, gain = 0;
    EXPECT_EQ(QFAL_EmitterGetPosition(1, &x, &y, &z), QFAL_SUCCESS);
    // A leftover position would sum to 18, and outputs that were never written to -3.
    EXPECT_EQ(x + y + z, 0.0f);
    QFAL_EmitterGetPitch(1, &pitch);
    QFAL_EmitterGetGain(1, &gain);
    EXPECT_EQ(pitch, 1.0f);
    EXPECT_EQ(gain, 1.0f);
    int32_t on = -1;
    EXPECT_EQ(QFAL_EmitterGetBus(1, &on), QFAL_SUCCESS);
    EXPECT_EQ(on, g_pAudioMixer.load()->GetMainBus()->GetHandle());
}

TEST_F(EmittersTest, UnknownIndicesAreRefused)
{
    NewEmitter();
    NewEmitter();
    QFAL_EmitterFree(1);
    const char* kNoEmitter = "Index did not map to an existing audio emitter\n";
    float f = 0;
    uint32_t mask = 0;
    int32_t i = 0;
    const int32_t mainBus = g_pAudioMixer.load()->GetMainBus()->GetHandle();
    // The four ways to miss: negative, a slot that exists but was freed, the first index past the
    // slots, and one far beyond them. Asking whether an emitter exists is no error for any of
    // them; it succeeds and answers false.
    for (int32_t index : {-1, 1, 2, 99}) {
        SCOPED_TRACE(index);
        bool exists = true;
        EXPECT_EQ(QFAL_EmitterExists(index, &exists), QFAL_SUCCESS);
        EXPECT_FALSE(exists);
        // The remaining arguments are valid, a real bus handle and real output pointers, so the
        // index is the one thing left to refuse. The lambdas capture by reference and run within
        // the same loop pass.
        std::function<qfal_result_t()> calls[] = {
            [&] { return QFAL_EmitterFree(index); },
            [&] { return QFAL_EmitterSetPosition(index, 1, 2, 3); },
            [&] { return QFAL_EmitterGetPosition(index, &f, &f, &f); },
            [&] { return QFAL_EmitterSetVelocity(index, 1, 2, 3); },
            [&] { return QFAL_EmitterGetVelocity(index, &f, &f, &f); },
            [&] { return QFAL_EmitterSetFalloff(index, 1, 2, 3); },
            [&] { return QFAL_EmitterSetGain(index, 1, 0); },
            [&] { return QFAL_EmitterGetGain(index, &f); },
            [&] { return QFAL_EmitterSetPitch(index, 1); },
            [&] { return QFAL_EmitterGetPitch(index, &f); },
            [&] { return QFAL_EmitterSetListenerMask(index, 3); },
            [&] { return QFAL_EmitterGetListenerMask(index, &mask); },
            [&] { return QFAL_EmitterSetBus(index, mainBus); },
            [&] { return QFAL_EmitterGetBus(index, &i); },
        };
        for (auto& call : calls) {
            EXPECT_EQ(call(), QFAL_INVALID_INDEX);
            EXPECT_STREQ(QFAL_GetErrorMsg(), kNoEmitter);
        }
    }
    bool exists = false;
    EXPECT_EQ(QFAL_EmitterExists(0, &exists), QFAL_SUCCESS);
    EXPECT_TRUE(exists);
    EXPECT_EQ(QFAL_EmitterExists(0, nullptr), QFAL_NULL_ARGUMENT);
    EXPECT_EQ(QFAL_EmitterCreate(nullptr), QFAL_NULL_ARGUMENT);
}

TEST_F(EmittersTest, ClampsAndMasks)
{
    int32_t e = NewEmitter();
    // Zero, negative and NaN pitches become the smallest normal float, which keeps the stored
    // pitch above 0. 0.25 passes through unchanged.
    struct Case {
        double pitch;
        float stored;
    } pitches[] = {{0.0, FLT_MIN}, {-3.0, FLT_MIN}, {std::nan(""), FLT_MIN}, {0.25, 0.25f}};
    for (const Case& c : pitches) {
        float got = 0;
        QFAL_EmitterSetPitch(e, c.pitch);
        QFAL_EmitterGetPitch(e, &got);
        EXPECT_EQ(got, c.stored) << c.pitch;
    }
    float gain = 1;
    QFAL_EmitterSetGain(e, -1.0, 0);
    QFAL_EmitterGetGain(e, &gain);
    EXPECT_EQ(gain, 0.0f);

    uint32_t before = 0, after = 0;
    // The global mask is copied when an emitter is created. The earlier emitter therefore keeps 1
    // while the later one starts with 6.
    QFAL_ListenerSetGlobalMask(6);
    int32_t later = NewEmitter();
    QFAL_EmitterGetListenerMask(e, &before);
    QFAL_EmitterGetListenerMask(later, &after);
    QFAL_ListenerSetGlobalMask(1);
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(after, 6u);
}

TEST_F(EmittersTest, VoicesFollowTheirEmitterAcrossBuses)
{
    // One second of a constant 8000, about 0.24 of full scale, which gives a steady level well
    // above the 0.05 threshold. Looping keeps the voice from ending during the test.
    int32_t sound = AddAsset(MakeWav(1, 16, 48000, std::vector<int>(48000, 8000)), 0, 1.0f);
    int32_t e = NewEmitter();
    QFAL_PlaybackProperties r = DefaultRequest(sound);
    // Kind 2 puts the voice on the emitter's own list, which is why freeing the emitter at the end
    // stops it.
    r.kind = 2;
    r.emitter = e;
    r.loop = true;
    uint32_t voice = 0;
    ASSERT_EQ(QFAL_AudioPlay(&r, &voice), QFAL_SUCCESS);
    QFAL_Tick();
    EXPECT_GT(Peak(Render(256)), 0.05);

    int32_t bus = -1, silence = -1;
    ASSERT_EQ(QFAL_BusCreate(&bus), QFAL_SUCCESS);
    // Not bypassed and gain 0. A bus with this effect is silent, so silence in the render shows
    // that the voice was routed through it.
    double params[2] = {0.0, 0.0};
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_GAIN, params, &silence), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_BusSetEffect(bus, 0, silence), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_EmitterSetBus(e, bus), QFAL_SUCCESS);
    Render(64);                                   // the smoothers of the new path settle
    EXPECT_EQ(Peak(Render(256)), 0.0) << "the voice plays through the silent bus";

    int32_t count = 0, ids[4] = {-1, -1, -1, -1};
    EXPECT_EQ(QFAL_BusGetNumEmitters(bus, &count), QFAL_SUCCESS);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(QFAL_BusGetEmitterIds(bus, ids, 4), QFAL_SUCCESS);
    EXPECT_EQ(ids[0], e);
    // One emitter is linked, so the rest of the array keeps its -1 although there was room for
    // four.
    EXPECT_EQ(ids[1], -1);
    ids[0] = -1;
    EXPECT_EQ(QFAL_BusGetEmitterIds(bus, ids, 0), QFAL_SUCCESS);
    EXPECT_EQ(ids[0], -1) << "nothing is written past the length given";

    int32_t mainHandle = g_pAudioMixer.load()->GetMainBus()->GetHandle();
    // The main bus refuses, as it is where the emitters of a cleared or freed bus go.
    EXPECT_EQ(QFAL_BusClearEmitters(mainHandle), QFAL_INVALID_STATE);
    ASSERT_EQ(QFAL_BusFree(bus), QFAL_SUCCESS);
    int32_t on = -1;
    // The bus was freed with the emitter still linked. The emitter must end up on the main bus and
    // be counted there, and the voice must be heard again without being restarted.
    EXPECT_EQ(QFAL_EmitterGetBus(e, &on), QFAL_SUCCESS);
    EXPECT_EQ(on, mainHandle);
    EXPECT_EQ(QFAL_BusGetNumEmitters(mainHandle, &count), QFAL_SUCCESS);
    EXPECT_EQ(count, 1);
    EXPECT_GT(Peak(Render(256)), 0.05) << "back on the main bus";

    // Clearing a bus's emitters moves them back too.
    ASSERT_EQ(QFAL_BusCreate(&bus), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_EmitterSetBus(e, bus), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_BusClearEmitters(bus), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_BusGetNumEmitters(bus, &count), QFAL_SUCCESS);
    EXPECT_EQ(count, 0);

    // Freeing the emitter stops its voices at once.
    EXPECT_EQ(QFAL_EmitterFree(e), QFAL_SUCCESS);
    bool playing = true;
    QFAL_AudioIsPlaying(static_cast<int32_t>(voice), &playing);
    EXPECT_FALSE(playing);
}

// A plain or positioned sound that names an emitter is not on the emitter's list, yet
// it takes the emitter's gain, pitch and bus, and an emitter freed under it (kept in
// its slot, inactive) leaves it playing.
TEST_F(EmittersTest, OtherKindsNamingAnEmitterTakeItsGainPitchAndBus)
{
    int32_t sound = AddAsset(MakeWav(1, 16, 48000, std::vector<int>(48000, 8000)), 0, 1.0f);
    int32_t bus = -1, silence = -1;
    ASSERT_EQ(QFAL_BusCreate(&bus), QFAL_SUCCESS);
    double params[2] = {0.0, 0.0};
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_GAIN, params, &silence), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_BusSetEffect(bus, 0, silence), QFAL_SUCCESS);
    // The voice is played twice per kind: first with the emitter on the main bus, to read gain and
    // pitch, then with the emitter already on the silent bus, to check the route chosen at the
    // start.
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        int32_t e = NewEmitter();
        ASSERT_EQ(QFAL_EmitterSetGain(e, 0.5, 0), QFAL_SUCCESS);
        ASSERT_EQ(QFAL_EmitterSetPitch(e, 2.0), QFAL_SUCCESS);
        QFAL_PlaybackProperties r = DefaultRequest(sound);
        r.kind = kind;
        r.emitter = e;
        r.loop = true;
        r.falloffReference = 1.0f;
        r.falloffMaximum = 100000.0f;
        uint32_t id = 0;
        ASSERT_EQ(QFAL_AudioPlay(&r, &id), QFAL_SUCCESS);
        CNoise* voice = Audio_GetNoiseFromID(static_cast<int32_t>(id));
        ASSERT_NE(voice, nullptr);
        QFAL_Tick();
        // The threshold is lower than in the test above because the emitter halves the gain.
        EXPECT_GT(Peak(Render(256)), 0.02) << "heard on the main bus";
        float gain = 0, pitch = 0;
        qfalGetSourcef(voice->Source(), AL_GAIN, &gain);
        qfalGetSourcef(voice->Source(), AL_PITCH, &pitch);
        EXPECT_EQ(gain, 0.5f);
        EXPECT_EQ(pitch, 2.0f);
        // Ends the first voice before the emitter changes bus, so the silence below is down to the
        // second one. The voice pointer is not used after this.
        QFAL_AudioStopAll(true);
        ASSERT_EQ(QFAL_EmitterSetBus(e, bus), QFAL_SUCCESS);
        ASSERT_EQ(QFAL_AudioPlay(&r, &id), QFAL_SUCCESS);
        QFAL_Tick();
        Render(64);                               // the smoothers of the new path settle
        EXPECT_EQ(Peak(Render(256)), 0.0) << "the voice plays through the emitter's silent bus";

        EXPECT_EQ(QFAL_EmitterFree(e), QFAL_SUCCESS);
        // An update has to run after the free, so that the voice is handled once while its emitter
        // is inactive. It loops, so it cannot have ended by itself.
        QFAL_Tick();
        bool playing = false;
        QFAL_AudioIsPlaying(static_cast<int32_t>(id), &playing);
        EXPECT_TRUE(playing) << "only the emitter's own voices stop with it";
        QFAL_AudioStopAll(true);
    }
}


// Removing a voice clears only the first list entry holding it, and clears the voice's
// link only when it was on the list: a voice that merely names the emitter keeps it.
TEST(EmitterVoiceList, RemoveClearsTheLinkOnlyForAListedVoice)
{
    CNoise listed, twice, named;
    // The removed entry becomes null and the list keeps its length, so other voices stay at their
    // index. With the same voice listed twice, the second entry remains although the voice's link
    // is already cleared.
    struct Case {
        const char* name;
        CNoise* voice;
        std::vector<CNoise*> before, after;
        bool linkCleared;
    } cases[] = {
        {"listed", &listed, {&named, &listed}, {&named, nullptr}, true},
        {"first of two entries", &twice, {&twice, &twice}, {nullptr, &twice}, true},
        {"not on the list", &named, {&listed}, {&listed}, false},
        {"empty list", &named, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEmitter e;
        e.voices = c.before;
        // The link is set in each row, even where the voice is not listed; that is the case of a
        // voice that merely names the emitter, and there the link must survive.
        c.voice->emitter = &e;
        e.RemoveNoiseFromEmitter(c.voice);
        EXPECT_EQ(e.voices, c.after);
        EXPECT_EQ(c.voice->emitter, c.linkCleared ? nullptr : &e);
    }
}

} // namespace
