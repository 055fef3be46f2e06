// Play queues: regions of the host's bytes queued on one voice play in order and
// come back as events at the first tick after each has played; freeing a queue
// returns what is still queued with the shutdown flag; a queue without events
// still releases its regions.
#include <cmath>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/sounds.h"

using namespace audiotest;

namespace {

class PlayQueuesTest : public EngineTest {
protected:
    // Three 256-frame mono 16-bit regions of one host buffer, levels 1000, 2000, 3000.
    void SetUp() override
    {
        EngineTest::SetUp();
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 256; ++i) host.push_back(static_cast<int16_t>(1000 * (r + 1)));
    }
    int32_t QueueThree(bool events)
    {
        int32_t queue = -1, voice = -1;
        EXPECT_EQ(QFAL_QueueCreate(2, 48000, 0, events, &queue), QFAL_SUCCESS);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(QFAL_QueueBuffer(queue, host.data(), 7 + r, r * 512, 512, &voice), QFAL_SUCCESS);
        return queue;
    }
    std::vector<QFAL_QueueEventData> Events()
    {
        int32_t n = 0;
        QFAL_QueueGetNumEvents(&n);
        std::vector<QFAL_QueueEventData> out(static_cast<size_t>(n));
        if (n > 0) QFAL_QueueGetEvents(out.data());
        return out;
    }
    std::vector<int16_t> host;
};

TEST_F(PlayQueuesTest, RegionsPlayInOrderAndComeBackAfterPlaying)
{
    int32_t queue = QueueThree(true);
    int32_t queued = 0;
    EXPECT_EQ(QFAL_QueueGetNumBuffers(queue, &queued), QFAL_SUCCESS);
    EXPECT_EQ(queued, 3);
    Play(queue);
    std::vector<int> arrivals;                    // the period after which each event came
    std::vector<QFAL_QueueEventData> all;
    std::vector<float> out;
    for (int period = 1; period <= 8; ++period) {
        std::vector<float> part = Render(128);
        out.insert(out.end(), part.begin(), part.end());
        QFAL_Tick();
        for (const QFAL_QueueEventData& e : Events()) {
            all.push_back(e);
            arrivals.push_back(period);
        }
    }
    ASSERT_EQ(all.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(all[r].queueId, queue);
        EXPECT_EQ(all[r].hostBufferId, 7 + r);
        EXPECT_FALSE(all[r].queueShutdown);
    }
    EXPECT_EQ(arrivals, (std::vector<int>{2, 4, 6}));
    // The regions sound one after the other at their own level (centre pan on each side).
    const float centre = 1.0f / std::sqrt(2.0f);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(out[2 * (r * 256 + 100)], 1000.0f * (r + 1) / 32768.0f * centre, 1e-6) << r;
    EXPECT_TRUE(Events().empty()) << "collecting empties the list";
}

TEST_F(PlayQueuesTest, FreeingReturnsWhatIsStillQueued)
{
    int32_t queue = QueueThree(true);
    Play(queue);
    Render(128);
    Render(128);
    QFAL_Tick();
    std::vector<QFAL_QueueEventData> first = Events();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].queueShutdown);
    ASSERT_EQ(QFAL_QueueFree(queue), QFAL_SUCCESS);
    std::vector<QFAL_QueueEventData> rest = Events();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].hostBufferId, 8);
    EXPECT_EQ(rest[1].hostBufferId, 9);
    EXPECT_TRUE(rest[0].queueShutdown && rest[1].queueShutdown);
    EXPECT_EQ(QFAL_QueueFree(queue), QFAL_INVALID_INDEX);
    for (cAudio_Sound* s : g_BufferSounds) EXPECT_EQ(s, nullptr) << "every region was released";
}

TEST_F(PlayQueuesTest, AFadingVoiceKeepsItsPlayedRegionsUntilItEnds)
{
    // The tick hands regions back only through a voice of the queue that is not stopping.
    int32_t queue = QueueThree(true);
    Play(queue);
    Render(128);
    Render(128);
    ASSERT_EQ(QFAL_AudioStop(queue), QFAL_SUCCESS);
    bool fading = false;
    for (CNoise* voice : playingsounds)
        if (voice->assetId == queue) fading = voice->stopping;
    ASSERT_TRUE(fading) << "the stop fades the queue's voice out";
    QFAL_Tick();
    EXPECT_TRUE(Events().empty());
    ASSERT_EQ(QFAL_QueueFree(queue), QFAL_SUCCESS);
    EXPECT_EQ(Events().size(), 3u) << "freeing the queue still returns every region";
}

TEST_F(PlayQueuesTest, AQueueWithoutEventsStillReleasesItsRegions)
{
    int32_t queue = QueueThree(false);
    Play(queue);
    for (int i = 0; i < 8; ++i) {
        Render(128);
        QFAL_Tick();
    }
    EXPECT_TRUE(Events().empty());
    for (cAudio_Sound* s : g_BufferSounds) EXPECT_EQ(s, nullptr);
    int32_t n = -1;
    EXPECT_EQ(QFAL_QueueBuffer(queue + 1, host.data(), 1, 0, 2, &n), QFAL_INVALID_INDEX);
    EXPECT_EQ(QFAL_QueueFree(queue), QFAL_SUCCESS);
}

TEST_F(PlayQueuesTest, CountingQueuedRegionsResolvesTheIdAsAnySoundId)
{
    int32_t queue = QueueThree(false);
    int32_t asset = AddAsset(MakeWav(1, 16, 48000, std::vector<int>(480, 1000)));
    ASSERT_GE(asset, 0);
    struct Case {
        int32_t id;
        qfal_result_t result;
        int32_t count;
    } cases[] = {
        {queue, QFAL_SUCCESS, 3},
        {queue + 1, QFAL_INVALID_INDEX, -1},
        {asset, QFAL_SUCCESS, 0},
        // From 400000 up the id reaches the asset of its remainder.
        {BASE_SOUND_INDEX + asset, QFAL_SUCCESS, 0},
        {BASE_SOUND_INDEX + asset + 1, QFAL_INVALID_INDEX, -1},
        {-1, QFAL_INVALID_INDEX, -1},
    };
    for (const Case& c : cases) {
        int32_t n = -1;
        EXPECT_EQ(QFAL_QueueGetNumBuffers(c.id, &n), c.result) << c.id;
        EXPECT_EQ(n, c.count) << c.id;
    }
    EXPECT_EQ(QFAL_QueueGetNumBuffers(queue, nullptr), QFAL_NULL_ARGUMENT);
    EXPECT_EQ(QFAL_QueueFree(queue), QFAL_SUCCESS);
}

// A queue sounds as one voice: a second play while it sounds is refused with the
// engine's error, and once that voice has stopped the queue plays on it again. A
// queue's voice ends without an end-of-playback event, stopped or played out.
TEST_F(PlayQueuesTest, AQueuePlaysOnceAtATimeAndEndsWithoutAnEvent)
{
    const uint32_t none = 0xFFFFFFFFu;
    const int32_t queue = QueueThree(true);
    ASSERT_NE(Play(queue), none);
    CNoise* voice = nullptr;
    for (CNoise* v : playingsounds)
        if (v->assetId == queue) voice = v;
    ASSERT_NE(voice, nullptr);
    Render(128);
    LogCapture::Clear();
    EXPECT_EQ(Play(queue), none);
    EXPECT_TRUE(LogCapture::Contains("Error: Can only play one instance of each audio queue\n"));
    for (int period = 0; period < 8; ++period) {
        Render(128);
        QFAL_Tick();
    }
    EXPECT_FALSE(voice->active) << "all three regions played";
    int32_t id = -1;
    ASSERT_EQ(QFAL_QueueBuffer(queue, host.data(), 10, 0, 512, &id), QFAL_SUCCESS);
    const uint32_t again = Play(queue);
    ASSERT_NE(again, none);
    EXPECT_EQ(voice->voiceId, again) << "the queue's own voice again";
    Render(128);
    ASSERT_EQ(QFAL_AudioStop(int32_t(again)), QFAL_SUCCESS);
    for (int period = 0; period < 4; ++period) {
        Render(128);
        QFAL_Tick();
    }
    QFAL_EndOfPlaybackData event;
    EXPECT_EQ(QFAL_PopEndOfPlaybackEvent(&event), QFAL_EMPTY);
    EXPECT_EQ(QFAL_QueueFree(queue), QFAL_SUCCESS);
}

// Buffer sounds over the host's bytes: the core format from the sample width and the
// layout (only layout 1 is stereo), the duration from the frames, a region the format
// cannot hold refused with its slot given back, slots reused lowest first, and the
// host's buffer id handed back by the free.
TEST_F(PlayQueuesTest, BufferSoundsTakeTheirFormatAndGiveBackTheHostsId)
{
    static const std::vector<uint8_t> bytes(176400, 0);
    struct Case {
        int bytesPerSample, rate, length, layout;
        int32_t format;
    } cases[] = {
        {2, 44100, 176400, 1, AL_FORMAT_STEREO16}, {1, 8000, 8000, 0, AL_FORMAT_MONO8},
        {2, 8000, 16000, 2, AL_FORMAT_MONO16},     {1, 8000, 8000, 2, AL_FORMAT_MONO8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerSample << " bytes, layout " << c.layout);
        int32_t id = -1, host = -1;
        ASSERT_EQ(QFAL_BufferSoundCreate(bytes.data(), 42, c.bytesPerSample, c.rate, 0, c.length, c.layout, &id),
                  QFAL_SUCCESS);
        EXPECT_EQ(id, 100000);
        const ALbuffer* buffer = g_pCurrentContext.load()->FindBuffer(uint32_t(Audio_GetSound(id)->buffer));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->format, c.format);
        EXPECT_EQ(buffer->data, bytes.data()) << "the host's bytes, not a copy";
        float duration = 0;
        EXPECT_EQ(QFAL_AudioGetDuration(id, &duration), QFAL_SUCCESS);
        EXPECT_EQ(duration, 1.0f);
        ASSERT_EQ(QFAL_BufferSoundFree(id, &host), QFAL_SUCCESS);
        EXPECT_EQ(host, 42);
    }
    int32_t id = -1;
    EXPECT_EQ(QFAL_BufferSoundCreate(bytes.data(), 1, 2, 44100, 0, 6, 1, &id), QFAL_FAILED) << "6 bytes of 16-bit stereo";
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Failed to buffer the given data\n");
    for (cAudio_Sound* s : g_BufferSounds) EXPECT_EQ(s, nullptr);
    int32_t first = -1, second = -1, again = -1, host = -1;
    ASSERT_EQ(QFAL_BufferSoundCreate(bytes.data(), 1, 1, 8000, 0, 8, 0, &first), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_BufferSoundCreate(bytes.data(), 2, 1, 8000, 0, 8, 0, &second), QFAL_SUCCESS);
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(QFAL_BufferSoundFree(first, &host), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_BufferSoundCreate(bytes.data(), 3, 1, 8000, 0, 8, 0, &again), QFAL_SUCCESS);
    EXPECT_EQ(again, first);
    QFAL_BufferSoundFree(again, &host);
    QFAL_BufferSoundFree(second, &host);
}

TEST_F(PlayQueuesTest, ARegionWithoutAVoiceIsNotKept)
{
    ASSERT_EQ(QFAL_EngineSetNumVoices(0), QFAL_SUCCESS);
    int32_t queue = -1, voice = -1;
    ASSERT_EQ(QFAL_QueueCreate(2, 48000, 0, true, &queue), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_QueueBuffer(queue, host.data(), 7, 0, 512, &voice), QFAL_FAILED);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Failed to reserve a voice for an audio queue\n");
    // Left in its table, the region would keep pointing at bytes the host may delete.
    for (cAudio_Sound* s : g_BufferSounds) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(QFAL_QueueFree(queue), QFAL_SUCCESS);
}

} // namespace
