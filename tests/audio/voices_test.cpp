// Voices, assets, groups and end-of-playback events: stealing by priority, the
// event sequences of ends, stops, fades and steals, loop-point clipping, gain
// ramps, asset and group lifetimes with voices still playing, and the in-memory
// WAV reader's refusals.
#include <chrono>
#include <cfloat>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/buffer_queue.h"
#include "audio/engine/engine.h"
#include "audio/engine/sounds.h"

using namespace audiotest;

namespace {

class VoicesTest : public EngineTest {
protected:
    int32_t LongSound() { return AddAsset(MakeWav(1, 16, 48000, std::vector<int>(48000, 2000)), 0, 1.0f); }
    int32_t ShortSound(int frames = 100) { return AddAsset(MakeWav(1, 16, 48000, std::vector<int>(frames, 2000)), 0); }

    // A group other than the default one (id 0 is always the game file's own group).
    int32_t NewGroup(const char* name)
    {
        int32_t id = -1;
        EXPECT_EQ(QFAL_GroupCreate(name, "group.dat", &id), QFAL_SUCCESS);
        if (id == 0) {
            EXPECT_EQ(QFAL_GroupCreate(name, "group.dat", &id), QFAL_SUCCESS);
        }
        return id;
    }

    std::vector<QFAL_EndOfPlaybackData> Events()
    {
        std::vector<QFAL_EndOfPlaybackData> out;
        QFAL_EndOfPlaybackData e;
        while (QFAL_PopEndOfPlaybackEvent(&e) == QFAL_SUCCESS) out.push_back(e);
        return out;
    }
};

TEST_F(VoicesTest, StealingFollowsPriority)
{
    int32_t sound = LongSound();
    std::vector<uint32_t> voices;
    for (int i = 0; i < 128; ++i) voices.push_back(Play(sound, 5.0));
    for (uint32_t v : voices) ASSERT_NE(v, 0xFFFFFFFFu);
    EXPECT_EQ(Play(sound, 5.0), 0xFFFFFFFFu);      // equal priority steals nothing

    uint32_t stolen = Play(sound, 6.0);
    ASSERT_NE(stolen, 0xFFFFFFFFu);
    EXPECT_EQ(playingsounds[0]->voiceId, stolen);  // the first voice in table order
    bool playing = true;
    QFAL_AudioIsPlaying(static_cast<int32_t>(voices[0]), &playing);
    EXPECT_FALSE(playing);

    // A fading voice goes before any other, even one of lower priority.
    QFAL_AudioStop(static_cast<int32_t>(voices[5]));
    Render(8);                                     // the fade is under way
    uint32_t next = Play(sound, 5.5);
    EXPECT_EQ(playingsounds[5]->voiceId, next);
    EXPECT_GT(next, stolen);                        // ids only grow
}

TEST_F(VoicesTest, EndOfPlaybackSequences)
{
    int32_t shortSound = ShortSound(100);
    int32_t longSound = LongSound();

    // Played to its end: one event, not stopped.
    uint32_t a = Play(shortSound);
    Render(256);
    QFAL_Tick();
    QFAL_Tick();
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].voice, static_cast<int32_t>(a));
    EXPECT_EQ(events[0].asset, shortSound);
    EXPECT_FALSE(events[0].stopped);

    // Stopped with a fade, stopped again at once, fade finishes: one stopped event.
    uint32_t b = Play(longSound);
    Render(64);
    QFAL_AudioStop(static_cast<int32_t>(b));
    Audio_StopSoundNoise(playingsounds[0], true);
    Render(64);
    Render(64);
    QFAL_Tick();
    QFAL_Tick();
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].voice, static_cast<int32_t>(b));
    EXPECT_TRUE(events[0].stopped);

    // A voice that is never heard again after a steal still has its own stopped event,
    // and the new sound's end makes its own.
    QFAL_EngineSetNumVoices(1);
    EXPECT_TRUE(Events().empty());
    uint32_t c = Play(longSound, 1.0);
    Render(16);
    uint32_t d = Play(shortSound, 2.0);
    ASSERT_NE(d, 0xFFFFFFFFu);
    Render(256);
    QFAL_Tick();
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].voice, static_cast<int32_t>(c));
    EXPECT_TRUE(events[0].stopped);
    EXPECT_EQ(events[1].voice, static_cast<int32_t>(d));
    EXPECT_FALSE(events[1].stopped);
}

TEST_F(VoicesTest, ChangingTheVoiceCountReportsPendingPlaybacksAsStopped)
{
    int32_t sound = LongSound();
    uint32_t first = Play(sound);
    uint32_t second = Play(sound);
    Render(16);
    EXPECT_EQ(QFAL_EngineSetNumVoices(128), QFAL_SUCCESS);  // unchanged: nothing happens
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(QFAL_EngineSetNumVoices(-5), QFAL_SUCCESS);
    auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].voice, static_cast<int32_t>(first));
    EXPECT_EQ(events[1].voice, static_cast<int32_t>(second));
    EXPECT_TRUE(events[0].stopped && events[1].stopped);
    EXPECT_EQ(Play(sound), 0xFFFFFFFFu);           // no voices left
    int32_t sources = -1;
    QFAL_EngineGetNumSources(&sources);
    EXPECT_EQ(sources, 0);
}

TEST_F(VoicesTest, DebugRecordsStayWithinTheCallersRoom)
{
    Play(LongSound());
    int32_t sources = 0;
    ASSERT_EQ(QFAL_EngineGetNumSources(&sources), QFAL_SUCCESS);
    ASSERT_GT(sources, 3);
    // A caller that counted fewer sources than there are now gets only what fits.
    std::vector<QFAL_SourceDebugInfo> few(3);
    int32_t room = 3;
    EXPECT_EQ(QFAL_EngineGetDebugInfo(few.data(), &room), QFAL_SUCCESS);
    EXPECT_EQ(room, 3);
    std::vector<QFAL_SourceDebugInfo> all(size_t(sources) + 2);
    room = int32_t(all.size());
    EXPECT_EQ(QFAL_EngineGetDebugInfo(all.data(), &room), QFAL_SUCCESS);
    EXPECT_EQ(room, sources);
    EXPECT_EQ(few[0].sourceId, all[0].sourceId);
}

TEST_F(VoicesTest, PauseResumeAndQueries)
{
    int32_t sound = LongSound();
    int32_t v = static_cast<int32_t>(Play(sound));
    Render(32);
    bool flag = false;
    EXPECT_EQ(QFAL_AudioPause(v), QFAL_SUCCESS);
    QFAL_AudioIsPaused(v, &flag);
    EXPECT_TRUE(flag);
    QFAL_AudioIsPlaying(v, &flag);
    EXPECT_TRUE(flag);                             // paused counts as playing
    std::vector<float> silent = Render(32);
    for (float s : silent) EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(QFAL_AudioResume(sound), QFAL_SUCCESS);
    QFAL_AudioIsPaused(sound, &flag);
    EXPECT_FALSE(flag);
    float position = 0;
    EXPECT_EQ(QFAL_AudioGetPlaybackPosition(v, &position), QFAL_SUCCESS);
    EXPECT_NEAR(position, 32.0 / 48000, 1e-6);

    EXPECT_EQ(QFAL_AudioSetPitch(v, 0.0f), QFAL_SUCCESS);
    float pitch = -1;
    QFAL_AudioGetPitch(v, &pitch);
    EXPECT_EQ(pitch, FLT_MIN);
    EXPECT_TRUE(LogCapture::Contains("Warning: Source pitch was clipped to 0.003906\n"));
}

// A voice's source pitch is the emitter's times the asset's times its own, clamped to
// 1/256 below and above to 256, or to 4 for data a decoding task reads, with a warning
// (and for that limit a note) only when the clamp changed it.
TEST_F(VoicesTest, TheSourcePitchMultipliesAndClampsByTheAssetsDecoding)
{
    const char* const warning = "Warning: Source pitch was clipped to ";
    const char* const note = "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n";
    const struct {
        float asset, voice;
        bool compressed;
        float pitch;
        bool warned, noted;
    } cases[] = {
        {2, 4, false, 8, false, false},      {2, 4, true, 4, true, true},
        {1, 0.001f, false, 0.00390625f, true, false}, {1, 0.001f, true, 0.00390625f, true, false},
        {4, 65, false, 256, true, false},    {1, 256, false, 256, false, false},
        {1, 4, true, 4, false, false},
    };
    const int32_t sound = LongSound();
    const uint32_t id = Play(sound);
    CNoise* voice = Audio_GetNoiseFromID(static_cast<int32_t>(id));
    ASSERT_NE(voice, nullptr);
    cAudio_Sound* asset = Audio_GetSound(sound);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asset << " x " << c.voice << (c.compressed ? ", compressed" : ""));
        asset->pitch = c.asset;
        asset->compressed = c.compressed;
        voice->pitch = c.voice;
        LogCapture::Clear();
        EXPECT_EQ(AudioPropsCalc::CalcPitch(voice), c.pitch);
        EXPECT_EQ(LogCapture::Contains(warning), c.warned);
        EXPECT_EQ(LogCapture::Contains(note), c.noted);
    }
    asset->compressed = false;
    asset->pitch = 1;
}

TEST_F(VoicesTest, LoopPointsAreClipped)
{
    int32_t sound = LongSound();
    int32_t v = static_cast<int32_t>(Play(sound));
    struct Case {
        bool start;
        double requested;
        double stored;
        const char* warning;                      // null: none
    } cases[] = {
        {false, 0.0, 0.0, nullptr},
        {false, -1.0, 0.0, "Warning: Loop end (-1.000000) was clipped to 0.000000 as it cannot be less than the loop start (0.000000)\n"},
        {true, 2.0, 1.0, "Warning: Loop start (2.000000) was clipped to 1.000000 as it cannot be greater than the loop end (1.000000)\n"},
        {true, -0.5, 0.0, "Warning: Loop start was clipped to 0.000000 as it cannot be negative (-0.500000)\n"},
        {false, 5.0, 1.0, "Warning: Loop end (5.000000) was clipped to 1.000000 as it cannot be greater than the duration\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        LogCapture::Clear();
        double stored = -7;
        if (c.start) {
            EXPECT_EQ(QFAL_LoopSetStart(v, c.requested), QFAL_SUCCESS);
            QFAL_LoopGetStart(v, &stored);
        } else {
            EXPECT_EQ(QFAL_LoopSetEnd(v, c.requested), QFAL_SUCCESS);
            QFAL_LoopGetEnd(v, &stored);
        }
        EXPECT_DOUBLE_EQ(stored, c.stored);
        if (c.warning) EXPECT_TRUE(LogCapture::Contains(c.warning));
        else EXPECT_TRUE(LogCapture::Lines().empty());
    }
    EXPECT_EQ(QFAL_AudioSetPlaybackPosition(sound, 1.0f), QFAL_INVALID_VALUE);  // equal to the duration
    EXPECT_EQ(QFAL_AudioSetPlaybackPosition(sound, 0.5f), QFAL_SUCCESS);
}

TEST_F(VoicesTest, LoopPointsOfOneVoiceLeaveTheOthersAlone)
{
    std::vector<int> ramp(96);
    for (int i = 0; i < 96; ++i) ramp[i] = i * 100;
    int32_t sound = AddAsset(MakeWav(1, 16, 48000, ramp), 0, 96.0f / 48000);
    uint32_t looped = Play(sound, 0, true);
    QFAL_LoopSetStart(static_cast<int32_t>(looped), 8.5 / 48000);
    QFAL_LoopSetEnd(static_cast<int32_t>(looped), 16.5 / 48000);
    uint32_t plain = Play(sound, 0, true);
    ALCcontext_struct* ctx = g_pCurrentContext;
    ALsource* a = ctx->FindSource(playingsounds[0]->Source());
    ALsource* b = ctx->FindSource(playingsounds[1]->Source());
    EXPECT_EQ(a->loopStart, 8u);
    EXPECT_EQ(a->loopEnd, 16u);
    EXPECT_EQ(b->loopStart, 0u);
    EXPECT_EQ(b->loopEnd, 96u);
    (void)plain;
}

TEST_F(VoicesTest, GainRampsFollowTheTick)
{
    int32_t sound = LongSound();
    float gain = 0;
    EXPECT_EQ(QFAL_AudioSetGain(sound, 0.5f, 0), QFAL_SUCCESS);
    QFAL_AudioGetGain(sound, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    EXPECT_EQ(QFAL_AudioSetGain(sound, 1.0f, 0), QFAL_SUCCESS);

    QFAL_AudioSetGain(sound, 0.5f, 1000);
    QFAL_AudioGetGain(sound, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);                   // nothing moves until a tick
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QFAL_Tick();
    QFAL_AudioGetGain(sound, &gain);
    EXPECT_LT(gain, 0.96f);
    EXPECT_GT(gain, 0.5f);
    QFAL_AudioSetGain(sound, 0.25f, 500);          // restarts from the last ticked value
    cAudio_Sound* asset = Audio_GetSound(sound);
    EXPECT_EQ(CountRampingParams(&asset->gain), 1u);

    QFAL_Suspend();
    QFAL_Suspend();
    float before = asset->gain.Get();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QFAL_Tick();                                   // a suspended engine's tick changes nothing
    EXPECT_EQ(asset->gain.Get(), before);
    QFAL_Unsuspend();
    EXPECT_FALSE(Engine::Get()->IsSuspended());
    QFAL_GroupSetGain(0, -0.5f, -100);
}

TEST_F(VoicesTest, FreeingAnAssetStopsItsVoicesAtOnce)
{
    int32_t group = NewGroup("sfx");
    auto image = MakeBlock(MakeWav(1, 16, 48000, std::vector<int>(48000, 3000)));
    QFAL_Asset record{"twin", nullptr, 0, 1.0f, group, 0, 1.0f};
    int32_t first = -1, second = -1;
    ASSERT_EQ(QFAL_AudioCreate(&record, &first), QFAL_SUCCESS);
    record.indexInGroup = 1;
    ASSERT_EQ(QFAL_AudioCreate(&record, &second), QFAL_SUCCESS);
    QFAL_WADLoadAssetAudioData(group, 0, image.data());
    ASSERT_EQ(QFAL_GroupLoad(group, image.data()), QFAL_SUCCESS);
    for (int i = 0; i < 200; ++i) {
        QFAL_Tick();
        qfal_agrp_state_t state = 0;
        QFAL_GroupGetLoadState(group, &state);
        if (state == 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int32_t loaded = -1;
    bool sawLoad = false;
    while (QFAL_GroupPopLoadQueue(&loaded) == QFAL_SUCCESS) sawLoad |= loaded == group;
    EXPECT_TRUE(sawLoad);

    int32_t v = static_cast<int32_t>(Play(first));
    Render(32);
    EXPECT_EQ(QFAL_AudioFree(first), QFAL_SUCCESS);
    bool playing = true;
    QFAL_AudioIsPlaying(v, &playing);
    EXPECT_FALSE(playing);
    Render(32);                                    // the freed buffer is not read
    int32_t found = -1;
    EXPECT_EQ(QFAL_AudioGetIdFromName("twin", &found), QFAL_SUCCESS);
    EXPECT_EQ(found, second);                      // the duplicate stays findable

    // Destroying a group whose voices still play stops them before its buffers go.
    QFAL_Asset three{"three", nullptr, 0, 1.0f, group, 0, 1.0f};
    int32_t third = -1;
    ASSERT_EQ(QFAL_AudioCreate(&three, &third), QFAL_SUCCESS);
    EXPECT_EQ(third, first);                       // the freed slot is reused
    QFAL_WADLoadAssetAudioData(group, 0, image.data());
    Audio_GetSound(third)->Prepare();
    int32_t w = static_cast<int32_t>(Play(third));
    Render(32);
    EXPECT_EQ(QFAL_GroupDestroy(group), QFAL_SUCCESS);
    QFAL_AudioIsPlaying(w, &playing);
    EXPECT_FALSE(playing);
    Render(32);
    const void* block = nullptr;
    EXPECT_EQ(QFAL_GroupPopUnloadQueue(&block), QFAL_SUCCESS);
    EXPECT_EQ(block, image.data());
}

TEST_F(VoicesTest, UnloadingWaitsForTheFade)
{
    int32_t group = NewGroup("music");
    auto image = MakeBlock(MakeWav(2, 16, 48000, std::vector<int>(96000, 3000)));
    QFAL_Asset record{"song", nullptr, 0, 1.0f, group, 0, 1.0f};
    int32_t sound = -1;
    ASSERT_EQ(QFAL_AudioCreate(&record, &sound), QFAL_SUCCESS);
    QFAL_WADLoadAssetAudioData(group, 0, image.data());
    ASSERT_EQ(QFAL_GroupLoad(group, image.data()), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_GroupLoad(group, image.data()), QFAL_INVALID_STATE);  // already loading
    qfal_agrp_state_t state = 0;
    for (int i = 0; i < 200 && state != 2; ++i) {
        QFAL_Tick();
        QFAL_GroupGetLoadState(group, &state);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(state, 2);
    Play(sound);
    Render(32);
    ASSERT_EQ(QFAL_GroupUnload(group), QFAL_SUCCESS);
    QFAL_Tick();
    QFAL_GroupGetLoadState(group, &state);
    EXPECT_EQ(state, 3);                           // the voice is still fading
    const void* block = nullptr;
    EXPECT_EQ(QFAL_GroupPopUnloadQueue(&block), QFAL_EMPTY);
    Render(32);
    QFAL_Tick();
    QFAL_Tick();
    QFAL_GroupGetLoadState(group, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(QFAL_GroupPopUnloadQueue(&block), QFAL_SUCCESS);
    EXPECT_EQ(block, image.data());
    EXPECT_EQ(QFAL_GroupPopUnloadQueue(&block), QFAL_EMPTY);
    EXPECT_EQ(Play(sound), 0xFFFFFFFFu);
    EXPECT_TRUE(LogCapture::Contains("Error: Audio group for song"));

    // Each state change is one log line, ended as every log line of the engine is.
    std::vector<std::string> changes;
    const std::string prefix = "Audio group " + std::to_string(group) + " -> ";
    for (const std::string& line : LogCapture::Lines())
        if (line.rfind(prefix, 0) == 0) changes.push_back(line.substr(prefix.size()));
    EXPECT_EQ(changes, (std::vector<std::string>{"Loading...\n", "Loaded\n", "Unloading...\n", "Unloaded\n"}));
}

// The group entry points at their edges: a group without assets cannot load, progress
// and name of an unknown group answer without failing, group 0 counts as loaded, a
// negative gain and time set 0 at once, and the id of a destroyed group is not given again.
TEST_F(VoicesTest, GroupEntryPointsAtTheirEdges)
{
    const int32_t a = NewGroup("a");
    int32_t b = -1, c = -1, d = -1;
    ASSERT_EQ(QFAL_GroupCreate("b", "b.dat", &b), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_GroupCreate("c", "c.dat", &c), QFAL_SUCCESS);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    ASSERT_EQ(QFAL_GroupDestroy(b), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_GroupCreate("d", "d.dat", &d), QFAL_SUCCESS);
    EXPECT_EQ(d, a + 3);

    static const uint8_t data[16] = {};
    EXPECT_EQ(QFAL_GroupLoad(a, data), QFAL_INVALID_STATE) << "no assets";
    double progress = -1;
    EXPECT_EQ(QFAL_GroupGetLoadProgress(b, &progress), QFAL_SUCCESS);
    EXPECT_EQ(progress, 0.0);
    EXPECT_EQ(QFAL_GroupGetLoadProgress(0, &progress), QFAL_SUCCESS);
    EXPECT_EQ(progress, 100.0);
    EXPECT_TRUE(g_AudioGroups.IsGroupLoaded(0));
    EXPECT_FALSE(g_AudioGroups.IsGroupLoaded(b));
    const char* name = nullptr;
    EXPECT_EQ(QFAL_GroupGetName(b, &name), QFAL_SUCCESS);
    EXPECT_STREQ(name, "<undefined>");
    EXPECT_EQ(QFAL_GroupSetGain(a, -0.5f, -100), QFAL_SUCCESS);
    float gain = -1;
    EXPECT_EQ(QFAL_GroupGetGain(a, &gain), QFAL_SUCCESS);
    EXPECT_EQ(gain, 0.0f);
}

TEST_F(VoicesTest, WavImagesRefusedOrReadInPlace)
{
    std::vector<int> samples(16, 100);
    auto good = MakeWav(2, 16, 44100, samples, true);
    uint32_t id = alutCreateBufferFromFileImage(good.data(), static_cast<int32_t>(good.size()));
    ASSERT_NE(id, 0u);
    ALbuffer* b = g_pCurrentContext.load()->FindBuffer(id);
    EXPECT_EQ(b->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(b->frequency, 44100);
    EXPECT_EQ(b->frames, 8u);
    EXPECT_GE(static_cast<const uint8_t*>(b->data), good.data());
    EXPECT_LT(static_cast<const uint8_t*>(b->data), good.data() + good.size());

    auto floatTag = MakeWav(1, 16, 44100, samples, false, 3);
    auto threeChannels = MakeWav(3, 16, 44100, std::vector<int>(18, 1));
    auto dataFirst = good;
    // Swap so "data" comes before "fmt ": move the fmt chunk to the end.
    {
        std::vector<uint8_t> v(good.begin(), good.begin() + 12);
        size_t fmt = 12 + 14;                      // after the LIST chunk and its pad byte
        std::vector<uint8_t> fmtChunk(good.begin() + fmt, good.begin() + fmt + 24);
        v.insert(v.end(), good.begin() + 12, good.begin() + fmt);
        v.insert(v.end(), good.begin() + fmt + 24, good.end());
        v.insert(v.end(), fmtChunk.begin(), fmtChunk.end());
        dataFirst = v;
    }
    auto truncated = std::vector<uint8_t>(good.begin(), good.end() - 10);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    } refused[] = {{"float tag", floatTag}, {"three channels", threeChannels}, {"data before fmt", dataFirst},
                   {"data past the end", truncated}, {"empty", {}},
                   {"rate 0", MakeWav(1, 16, 0, samples)},
                   {"rate beyond an int", MakeWav(1, 16, -1, samples)}};   // 0xFFFFFFFF in the file
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(alutCreateBufferFromFileImage(c.image.data(), static_cast<int32_t>(c.image.size())), 0u);
    }
    LogCapture::Clear();
    int32_t asset = AddAsset(floatTag);
    EXPECT_TRUE(LogCapture::Contains("Error: Failed to create AL buffer from file image\n"));
    EXPECT_EQ(Play(asset), 0xFFFFFFFFu);
}

// Freeing the asset a name is looked up to leaves the name to another asset of the same
// name; once none is left, the name finds nothing.
TEST_F(VoicesTest, ANameFreedFromOneOfTwoAssetsNamesTheOther)
{
    const int32_t group = NewGroup("sfx");
    QFAL_Asset record{"twin", nullptr, 101, 1.0f, group, 40, 1.0f};
    int32_t first = -1, second = -1, found = -1;
    ASSERT_EQ(QFAL_AudioCreate(&record, &first), QFAL_SUCCESS);
    record.indexInGroup = 41;
    ASSERT_EQ(QFAL_AudioCreate(&record, &second), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_AudioGetIdFromName("twin", &found), QFAL_SUCCESS);
    ASSERT_EQ(found, first);
    ASSERT_EQ(QFAL_AudioFree(first), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_AudioGetIdFromName("twin", &found), QFAL_SUCCESS);
    EXPECT_EQ(found, second);
    ASSERT_EQ(QFAL_AudioFree(second), QFAL_SUCCESS);
    EXPECT_NE(QFAL_AudioGetIdFromName("twin", &found), QFAL_SUCCESS);
}

// Attaching a block takes the first asset in index order at that place in the group,
// also when a freed lower slot was given to a later asset; the other keeps its block.
TEST_F(VoicesTest, AttachingDataTakesTheFirstAssetAtItsPlace)
{
    const int32_t group = NewGroup("sfx");
    QFAL_Asset record{"same place", nullptr, 101, 1.0f, group, 5, 1.0f};
    int32_t first = -1, second = -1, reused = -1;
    ASSERT_EQ(QFAL_AudioCreate(&record, &first), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_AudioCreate(&record, &second), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_AudioFree(first), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_AudioCreate(&record, &reused), QFAL_SUCCESS);
    ASSERT_EQ(reused, first);
    auto block = MakeBlock(MakeWav(1, 16, 48000, std::vector<int>(64, 1)));
    ASSERT_EQ(QFAL_WADLoadAssetAudioData(group, 5, block.data()), QFAL_SUCCESS);
    EXPECT_EQ(Audio_GetSound(reused)->dataBlock, block.data());
    EXPECT_EQ(Audio_GetSound(second)->dataBlock, nullptr);
}

// A new block replaces the buffer its voices read from: they are stopped at once (their
// end says so), and mixing on reads nothing of the old buffer.
TEST_F(VoicesTest, AttachingNewDataStopsTheAssetsVoices)
{
    const int32_t sound = LongSound();
    const int32_t indexInGroup = nextIndex - 1;
    const int32_t voice = static_cast<int32_t>(Play(sound));
    Render(32);
    bool playing = false;
    QFAL_AudioIsPlaying(voice, &playing);
    ASSERT_TRUE(playing);
    auto other = MakeBlock(MakeWav(1, 16, 48000, std::vector<int>(4800, -2000)));
    ASSERT_EQ(QFAL_WADLoadAssetAudioData(0, indexInGroup, other.data()), QFAL_SUCCESS);
    QFAL_AudioIsPlaying(voice, &playing);
    EXPECT_FALSE(playing);
    Render(32);
    QFAL_Tick();
    QFAL_Tick();
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].voice, voice);
    EXPECT_TRUE(events[0].stopped) << "stopped, not played to its end";
    Audio_GetSound(sound)->Prepare();
    EXPECT_NE(Play(sound), 0xFFFFFFFFu);
}

// Ogg data that does not decode leaves no buffer, and flagging that no-buffer is
// reported as the core error it is.
TEST_F(VoicesTest, DecodingWholeThatFailsReportsTheFlagging)
{
    const std::vector<uint8_t> notOgg(64, 0x5A);
    const int32_t sound = AddAsset(notOgg, 103);
    EXPECT_LE(Audio_GetSound(sound)->buffer, 0);
    EXPECT_TRUE(LogCapture::Contains("After: Flagging buffer"));
}

TEST(EngineLifecycle, VoiceIdsKeepCountingAcrossRestarts)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture::Install();
    auto block = MakeBlock(MakeWav(1, 16, 48000, std::vector<int>(4800, 1)));
    uint32_t last = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(QFAL_Init(), QFAL_SUCCESS);
        QFAL_Asset record{"s", nullptr, 0, 1.0f, 0, 0, 0.1f};
        int32_t index = -1;
        ASSERT_EQ(QFAL_AudioCreate(&record, &index), QFAL_SUCCESS);
        QFAL_WADLoadAssetAudioData(0, 0, block.data());
        Audio_GetSound(index)->Prepare();
        QFAL_PlaybackProperties r = DefaultRequest(index);
        uint32_t voice = 0;
        QFAL_AudioPlay(&r, &voice);
        EXPECT_GT(voice, last);
        last = voice;
        QFAL_Tick();
        ASSERT_EQ(QFAL_Quit(), QFAL_SUCCESS);
    }
    QFAL_SetLogFunctions(nullptr);
}

} // namespace

namespace {

class SuspendTest : public audiotest::EngineTest {};

TEST_F(SuspendTest, VoiceCountChangesWhileSuspended)
{
    // The workers sit in their suspension when the pool is rebuilt: they must still end.
    ASSERT_EQ(QFAL_Suspend(), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_EngineSetNumVoices(40), QFAL_SUCCESS);
    EXPECT_EQ(Engine::Get()->GetBufferQueuePool()->Count(), 32u);
    EXPECT_EQ(QFAL_EngineSetNumVoices(200), QFAL_SUCCESS);
    EXPECT_EQ(Engine::Get()->GetBufferQueuePool()->Count(), 100u);
    EXPECT_EQ(QFAL_Unsuspend(), QFAL_SUCCESS);
    int32_t sources = 0;
    QFAL_EngineGetNumSources(&sources);
    EXPECT_EQ(sources, 200);
}

} // namespace

// The request constructors of the engine's own paths: an emitter's request takes the
// emitter's listener mask, a positioned one its position, and Init re-aims a request
// at another asset and emitter with the defaults back.
TEST_F(VoicesTest, RequestsFromAnEmitterOrAPosition)
{
    const int32_t sound = ShortSound();
    int32_t emitter = -1;
    ASSERT_EQ(QFAL_EmitterCreate(&emitter), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_EmitterSetListenerMask(emitter, 6), QFAL_SUCCESS);
    const AudioPlaybackProperties fromEmitter(emitter, sound, true, 3.0f);
    EXPECT_EQ(fromEmitter.kind, 2);
    EXPECT_EQ(fromEmitter.emitterIndex, emitter);
    EXPECT_NE(fromEmitter.emitter, nullptr);
    EXPECT_EQ(fromEmitter.listenerMask, 6u);
    EXPECT_TRUE(fromEmitter.loop);
    EXPECT_EQ(fromEmitter.priority, 3.0f);
    EXPECT_EQ(fromEmitter.offset, -1.0f);
    const AudioPlaybackProperties noEmitter(-1, sound, false, 0.0f);
    EXPECT_EQ(noEmitter.listenerMask, 1u);

    AudioPosition at;
    at.x = 4;
    at.falloffMaximum = 50;
    AudioPlaybackProperties positioned(sound, false, 2.0f, at);
    EXPECT_EQ(positioned.kind, 1);
    EXPECT_EQ(positioned.position.x, 4.0f);
    EXPECT_EQ(positioned.position.falloffMaximum, 50.0f);
    EXPECT_EQ(positioned.emitter, nullptr);
    EXPECT_EQ(positioned.asset, fromEmitter.asset);

    positioned.gain = 0.5f;
    positioned.pitch = 2.0f;
    positioned.Init(sound, emitter, 1.0f, true);
    EXPECT_EQ(positioned.kind, 1) << "kind and position stay";
    EXPECT_EQ(positioned.position.x, 4.0f);
    EXPECT_EQ(positioned.gain, 1.0f);
    EXPECT_EQ(positioned.pitch, 1.0f);
    EXPECT_EQ(positioned.offset, -1.0f);
    EXPECT_EQ(positioned.listenerMask, 6u);
    EXPECT_TRUE(positioned.loop);
    EXPECT_EQ(QFAL_EmitterFree(emitter), QFAL_SUCCESS);
}

// A play on an emitter: an index that resolves to none (-1, past the table, a freed slot)
// has no emitter; only an emitter freed after the request was made is an inactive one.
TEST_F(VoicesTest, AnEmitterRequestNeedsItsEmitter)
{
    const int32_t sound = ShortSound();
    int32_t kept = -1, freed = -1;
    ASSERT_EQ(QFAL_EmitterCreate(&kept), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_EmitterCreate(&freed), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_EmitterFree(freed), QFAL_SUCCESS);
    for (const int32_t index : {-1, 99, freed}) {
        SCOPED_TRACE(index);
        LogCapture::Clear();
        QFAL_PlaybackProperties r = DefaultRequest(sound);
        r.kind = 2;
        r.emitter = index;
        uint32_t voice = 0;
        ASSERT_EQ(QFAL_AudioPlay(&r, &voice), QFAL_SUCCESS);
        EXPECT_EQ(voice, 0xFFFFFFFFu);
        EXPECT_EQ(LogCapture::Lines(),
                  std::vector<std::string>{"Error: No emitter found for index " + std::to_string(index) + "\n"});
    }

    const AudioPlaybackProperties request(kept, sound, false, 0.0f);
    ASSERT_FALSE(request.Invalid());
    ASSERT_EQ(QFAL_EmitterFree(kept), QFAL_SUCCESS);
    LogCapture::Clear();
    EXPECT_TRUE(request.Invalid());
    EXPECT_EQ(LogCapture::Lines(),
              std::vector<std::string>{"Error: Emitter " + std::to_string(kept) + " is inactive\n"});
}

// An asset's own loop points, apart from its voices: clipped as the entry points clip
// them, an unknown duration taken as 0 (with a warning for the end).
TEST_F(VoicesTest, AnAssetsOwnLoopPoints)
{
    const int32_t id = LongSound();              // one second
    cAudio_Sound* asset = Audio_GetSound(id);
    ASSERT_NE(asset, nullptr);
    asset->SetLoopEnd(0.75);
    asset->SetLoopStart(0.9);                     // past the end: the end
    EXPECT_DOUBLE_EQ(asset->GetLoopEnd(), 0.75);
    EXPECT_DOUBLE_EQ(asset->GetLoopStart(), 0.75);
    asset->SetLoopEnd(5.0);                       // past the duration
    EXPECT_DOUBLE_EQ(asset->GetLoopEnd(), 1.0);
    const double duration = asset->metadata.duration;
    asset->metadata.duration = -1;
    asset->SetLoopStart(0.5);
    EXPECT_DOUBLE_EQ(asset->GetLoopStart(), 0.0);
    LogCapture::Clear();
    asset->SetLoopEnd(0.5);
    EXPECT_TRUE(LogCapture::Contains("Warning: Asset duration is not currently known - using 0.000000\n"));
    EXPECT_DOUBLE_EQ(asset->GetLoopEnd(), 0.0);
    asset->metadata.duration = duration;
    EXPECT_EQ(Audio_GetGainFromSoundID(id), 1.0f);
    EXPECT_EQ(Audio_GetGainFromSoundID(987654), 1.0f);
    ASSERT_EQ(QFAL_AudioSetGain(id, 0.25f, 0), QFAL_SUCCESS);
    EXPECT_EQ(Audio_GetGainFromSoundID(id), 0.25f);
}

// A request's own offset reaches the source as the calculator gives it: one below 0 (other
// than -1, which means none) is the core's to refuse, and that refusal is reported.
TEST_F(VoicesTest, ANegativeRequestOffsetIsReportedByTheCore)
{
    const int32_t sound = LongSound();
    QFAL_PlaybackProperties r = DefaultRequest(sound);
    r.offset = -0.5;
    LogCapture::Clear();
    uint32_t voice = 0;
    ASSERT_EQ(QFAL_AudioPlay(&r, &voice), QFAL_SUCCESS);
    EXPECT_NE(voice, 0xFFFFFFFFu);
    EXPECT_TRUE(LogCapture::Contains("After: Setting source offset"));
    r.offset = -1;                                // no offset given: nothing to refuse
    LogCapture::Clear();
    ASSERT_EQ(QFAL_AudioPlay(&r, &voice), QFAL_SUCCESS);
    EXPECT_FALSE(LogCapture::Contains("After: Setting source offset"));
}
