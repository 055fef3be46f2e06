// Sync groups: an Ogg track made by oggenc (decoded by a worker) and a sox WAV
// of the same click, one on each stereo side, start on the same output sample;
// the group's states, refusals and entry-point checks; a play that fails part
// way hands its voices back.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/al_core.h"
#include "audio/engine/engine.h"
#include "audio/engine/sounds.h"

using namespace audiotest;

namespace {

// Small wrappers over the sync group calls, so that the tests can work with plain return values.
// Their EXPECT checks are non-fatal: a failed call is reported, but the test runs on with whatever
// index the helper returns.
class SyncGroupsTest : public EngineTest {
protected:
    int32_t Group(bool looping = false)
    {
        int32_t g = -1;
        EXPECT_EQ(QFAL_SyncGroupCreate(looping, &g), QFAL_SUCCESS);
        return g;
    }
    // Expects success even from a group that refuses the track, because a refusal is reported
    // through the log and not the result code. StatesAndRefusals relies on this when it adds to a
    // playing group.
    int32_t Track(int32_t group, int32_t asset)
    {
        int32_t t = -1;
        EXPECT_EQ(QFAL_SyncGroupAddSound(group, asset, &t), QFAL_SUCCESS);
        return t;
    }
    // 48000 samples at 48 kHz last one second, so the renders of 256 or 512 frames in these tests
    // stop well short of its end.
    int32_t LongSound() { return AddAsset(MakeWav(1, 16, 48000, std::vector<int>(48000, 3000)), 0, 1.0f); }
    // The result code is dropped and b starts as false, so a call that fails without writing b
    // reads as "not playing".
    bool IsPlaying(int32_t g)
    {
        bool b = false;
        QFAL_SyncGroupIsPlaying(g, &b);
        return b;
    }
    bool IsPaused(int32_t g)
    {
        bool b = false;
        QFAL_SyncGroupIsPaused(g, &b);
        return b;
    }
};

TEST_F(SyncGroupsTest, DecodedAndInMemoryTracksStartOnTheSameSample)
{
    if (!ToolAvailable("sox") || !ToolAvailable("oggenc")) GTEST_SKIP() << "sox and oggenc are not installed";
    const std::string dir = TempDir();
    const std::string click = dir + "/click.wav", left = dir + "/click_left.wav", right = dir + "/click_right.wav";
    const std::string ogg = dir + "/click_left.ogg";
    // A short burst 50 ms in, then silence; left-only for the Ogg, right-only for the WAV.
    ASSERT_TRUE(RunTool("sox -n -r 48000 -c 1 -b 16 " + click + " synth 0.004 sine 2500 pad 0.05 0.2"));
    // In sox, "remix 1 0" feeds the input to the left output channel and leaves the right silent;
    // "remix 0 1" does the reverse. Each output channel then carries just one of the two tracks.
    ASSERT_TRUE(RunTool("sox " + click + " -c 2 " + left + " remix 1 0"));
    ASSERT_TRUE(RunTool("sox " + click + " -c 2 " + right + " remix 0 1"));
    ASSERT_TRUE(RunTool("oggenc -Q -q 6 -o " + ogg + " " + left));
    // The last argument matches the clip's length in seconds: 0.05 of lead-in, 0.004 of tone and
    // 0.2 of tail make 0.254.
    int32_t decoded = AddAsset(ReadFile(ogg), 102, 0.254f);
    int32_t inMemory = AddAsset(ReadFile(right), 0, 0.254f);

    int32_t g = Group();
    Track(g, decoded);
    Track(g, inMemory);
    ASSERT_EQ(QFAL_SyncGroupPlay(g), QFAL_SUCCESS);
    std::vector<float> out;
    // 60 blocks of 256 frames are 15360 frames, or 320 ms at 48 kHz. That covers the 254 ms clip
    // and leaves about 66 ms for a late start.
    for (int i = 0; i < 60; ++i) {                // renders while the worker decodes
        std::vector<float> part = Render(256);
        out.insert(out.end(), part.begin(), part.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The output is interleaved stereo: frame f has its left sample at 2 * f and its right one at
    // 2 * f + 1.
    const size_t frames = out.size() / 2;
    double energyL = 0, energyR = 0;
    for (size_t f = 0; f < frames; ++f) {
        energyL += out[2 * f] * out[2 * f];
        energyR += out[2 * f + 1] * out[2 * f + 1];
    }
    // Both sides must be audible before the lag means anything. With a silent side every sum would
    // be 0, and the search would simply keep its first lag, -2000.
    ASSERT_GT(energyL, 0.1);
    ASSERT_GT(energyR, 0.1);
    int bestLag = 9999;
    double best = -1;
    // Cross-correlates the two sides: each left frame f is multiplied by right frame f + lag, and
    // the lag with the largest sum is the offset between the tracks. If the right side started 3
    // frames late, the peak would be at lag 3. The range of 2000 frames is about 42 ms either way.
    for (int lag = -2000; lag <= 2000; ++lag) {
        double sum = 0;
        for (size_t f = 0; f < frames; ++f) {
            long o = long(f) + lag;
            if (o < 0 || o >= long(frames)) continue;
            sum += double(out[2 * f]) * out[2 * size_t(o) + 1];
        }
        if (sum > best) best = sum, bestLag = lag;
    }
    EXPECT_EQ(bestLag, 0);
}

TEST_F(SyncGroupsTest, StatesAndRefusals)
{
    int32_t sound = LongSound();
    int32_t g = Group(true);
    // Playing an empty group still returns success; the refusal shows in the log and in the group
    // staying stopped.
    EXPECT_EQ(QFAL_SyncGroupPlay(g), QFAL_SUCCESS);
    EXPECT_TRUE(LogCapture::Contains("Error: Cannot play a sync group that contains no tracks\n"));
    EXPECT_FALSE(IsPlaying(g));
    float position = -1;
    // position starts at -1, so reading 0 proves that the call wrote it.
    EXPECT_EQ(QFAL_SyncGroupGetPlaybackPosition(g, &position), QFAL_SUCCESS);
    EXPECT_EQ(position, 0.0f);

    // The same asset may be added twice, and each add makes a track of its own, numbered from 0.
    EXPECT_EQ(Track(g, sound), 0);
    EXPECT_EQ(Track(g, sound), 1);
    ASSERT_EQ(QFAL_SyncGroupPlay(g), QFAL_SUCCESS);
    EXPECT_TRUE(IsPlaying(g));
    Render(512);
    // Emptied so that the next match can't come from an earlier message.
    LogCapture::Clear();
    EXPECT_EQ(Track(g, sound), 1) << "a playing group refuses and gives the last track";
    EXPECT_TRUE(LogCapture::Contains("Error: Cannot add assets to a sync group that isn't stopped\n"));
    QFAL_SyncGroupPlay(g);
    EXPECT_TRUE(LogCapture::Contains("Error: Cannot play a sync group that isn't stopped\n"));
    EXPECT_EQ(QFAL_SyncGroupGetPlaybackPosition(g, &position), QFAL_SUCCESS);
    EXPECT_NEAR(position, 512 / 48000.0, 1e-6);

    QFAL_SyncGroupPause(g);
    // A paused group still counts as playing, so the two states overlap.
    EXPECT_TRUE(IsPlaying(g));
    EXPECT_TRUE(IsPaused(g));
    QFAL_SyncGroupResume(g);
    EXPECT_FALSE(IsPaused(g));

    QFAL_SyncGroupStop(g);                        // playing: the sources fade over one block
    // The group reports stopped at once, before any block of the fade has been rendered. The
    // voices are checked only after the renders and the tick below.
    EXPECT_TRUE(IsPlaying(g) == false);
    Render(512);
    Render(512);
    QFAL_Tick();
    EXPECT_FALSE(IsPlaying(g));
    for (CNoise* voice : playingsounds) EXPECT_FALSE(voice->active);

    QFAL_SyncGroupPlay(g);
    QFAL_SyncGroupPause(g);
    QFAL_SyncGroupStop(g);                        // paused: stopped at once
    EXPECT_FALSE(IsPlaying(g));
    LogCapture::Clear();
    QFAL_SyncGroupStop(g);
    EXPECT_TRUE(LogCapture::Contains("Error: Cannot stop a sync group that isn't playing\n"));

    // Freeing a playing group stops its sources.
    QFAL_SyncGroupPlay(g);
    Render(256);
    EXPECT_EQ(QFAL_SyncGroupFree(g), QFAL_SUCCESS);
    // No render or tick comes between the free and this check, so the voices must already be
    // inactive when the free returns.
    for (CNoise* voice : playingsounds) EXPECT_FALSE(voice->active);
    EXPECT_EQ(QFAL_SyncGroupFree(g), QFAL_INVALID_INDEX);
    EXPECT_EQ(Group(), g) << "the slot is reused";
}

// The table holds a slot per index ever used; a freed group leaves its slot empty.
TEST_F(SyncGroupsTest, TheTableKeepsTheSlotOfAFreedGroup)
{
    const int32_t groups[] = {Group(), Group(true), Group()};
    ASSERT_EQ(QFAL_SyncGroupFree(groups[1]), QFAL_SUCCESS);
    const auto& table = Engine::Get()->GetSyncGroups();
    // Still 3 after the free, so later groups keep their indexes.
    ASSERT_EQ(table.size(), 3u);
    // Includes the freed index, where both lookups must give null.
    for (int32_t g : groups) EXPECT_EQ(table[size_t(g)].get(), Engine::Get()->GetSyncGroup(g)) << g;
    EXPECT_EQ(table[size_t(groups[1])], nullptr);
    EXPECT_EQ(Group(), groups[1]);
    EXPECT_NE(table[size_t(groups[1])], nullptr);
}

TEST_F(SyncGroupsTest, EntryPointChecks)
{
    int32_t g = Group();
    int32_t t = 0;
    bool b = false;
    float f = 0;
    const char* kNoGroup = "Index did not map to an existing audio sync group\n";
    // The calls run in order while this array is being built, before the loop compares their
    // results. The indexes given to free match no group, so g stays valid for the later rows.
    struct Case {
        qfal_result_t result, expected;
        const char* message;
    } cases[] = {
        {QFAL_SyncGroupCreate(false, nullptr), QFAL_NULL_ARGUMENT, "A given parameter was nullptr\n"},
        {QFAL_SyncGroupFree(-1), QFAL_INVALID_INDEX, kNoGroup},
        {QFAL_SyncGroupFree(g + 50), QFAL_INVALID_INDEX, kNoGroup},
        {QFAL_SyncGroupPlay(g + 50), QFAL_INVALID_INDEX, kNoGroup},
        {QFAL_SyncGroupIsPaused(-1, &b), QFAL_INVALID_INDEX, kNoGroup},
        {QFAL_SyncGroupGetPlaybackPosition(g, nullptr), QFAL_NULL_ARGUMENT, "A given parameter was nullptr\n"},
        {QFAL_SyncGroupAddSound(g, 77777, &t), QFAL_INVALID_INDEX, "Index did not map to an existing audio asset\n"},
        {QFAL_SyncGroupAddSound(g, BASE_SOUND_INDEX + 1, &t), QFAL_INVALID_INDEX,
         "Index did not map to an existing audio asset\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.message;
    }
    (void)f;
    QFAL_Quit();
    EXPECT_EQ(QFAL_SyncGroupCreate(false, &t), QFAL_NOT_INITIALISED);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Audio engine is in an uninitialised state\n");
    // Started again so that the test doesn't end with the engine shut down.
    QFAL_Init();
    QFAL_DevicePause();
}

// An in-memory track names its buffer after its asset; an asset whose data was refused has
// no buffer to name, and the core's report of that is checked under the naming step.
TEST_F(SyncGroupsTest, PlayNamesEachInMemoryBuffer)
{
    const struct {
        const char* what;
        bool refused;
    } cases[] = {{"a good image", false}, {"a refused image", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> garbage(64, 0x5A);
        const int32_t sound = c.refused ? AddAsset(garbage, 0, 1.0f, "snd_broken")
                                        : AddAsset(MakeWav(1, 16, 48000, std::vector<int>(4800, 3000)), 0, 0.1f,
                                                   "snd_named");
        cAudio_Sound* asset = Audio_GetSound(sound);
        ASSERT_NE(asset, nullptr);
        // Confirms the premise of each case: the good image got a buffer and the refused one did
        // not.
        ASSERT_EQ(asset->buffer > 0, !c.refused);
        int32_t g = Group();
        Track(g, sound);
        // Cleared after the asset is loaded, so a report found below comes from the play.
        LogCapture::Clear();
        QFAL_SyncGroupPlay(g);
        const bool reported = LogCapture::Contains("After: Setting source buffer name\n");
        EXPECT_EQ(reported, c.refused);
        if (!c.refused) {
            ALCcontext_struct* ctx = g_pCurrentContext.load();
            // Held while the buffer is looked up and its name read, and released at the end of
            // this block, before the group is freed.
            qfal::lock_guard guard(ctx->lock);
            ALbuffer* b = ctx->FindBuffer(uint32_t(asset->buffer));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->debugName, "snd_named");
        }
        QFAL_SyncGroupFree(g);
    }
}

TEST_F(SyncGroupsTest, APlayThatFailsPartWayHandsItsVoicesBack)
{
    int32_t sound = LongSound();
    // Two voices for three tracks: the first two can get one each, and the third makes the play
    // fail.
    ASSERT_EQ(QFAL_EngineSetNumVoices(2), QFAL_SUCCESS);
    int32_t g = Group();
    for (int i = 0; i < 3; ++i) Track(g, sound);
    QFAL_SyncGroupPlay(g);
    EXPECT_TRUE(LogCapture::Contains("Error: Failed to play sync group - could not acquire voice for channel\n"));
    EXPECT_FALSE(IsPlaying(g));
    for (CNoise* voice : playingsounds) EXPECT_FALSE(voice->active);
    // Both voices are free for ordinary sounds, and no playback is left pending.
    EXPECT_NE(Play(sound, 0.0), 0xFFFFFFFFu);
    EXPECT_NE(Play(sound, 0.0), 0xFFFFFFFFu);
    QFAL_AudioStopAll(true);
    Render(256);
    QFAL_Tick();
    int events = 0;
    QFAL_EndOfPlaybackData e;
    while (QFAL_PopEndOfPlaybackEvent(&e) == QFAL_SUCCESS) ++events;
    // One event for each of the two ordinary plays; a third would mean the failed group had left a
    // playback pending.
    EXPECT_EQ(events, 2);
    QFAL_EngineSetNumVoices(128);
}

} // namespace
