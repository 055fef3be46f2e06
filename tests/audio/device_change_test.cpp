// Device changes: SDL reporting that the engine's open output went away makes the
// next tick reopen the default output and tell the mixer's effects about it; the
// loss of a capture device or of another output changes nothing.
#include <SDL.h>

#include <vector>

#include "audio_test_support.h"

#include "audio/engine/effects.h"
#include "audio/engine/engine.h"
#include "audio/engine/host.h"
#include "audio/engine/mixer.h"

using namespace audiotest;

namespace {

void PushRemoved(bool capture)
{
    // The engine's output is one of the first few device ids SDL handed out.
    for (Uint32 id = 1; id <= 16; ++id) {
        SDL_Event event{};
        event.type = SDL_AUDIODEVICEREMOVED;
        event.adevice.which = id;
        event.adevice.iscapture = capture ? 1 : 0;
        SDL_PushEvent(&event);
    }
    SDL_FlushEvent(SDL_AUDIODEVICEREMOVED);
}

class DeviceChangeTest : public EngineTest {};

TEST_F(DeviceChangeTest, LosingTheOutputReopensItAtTheNextTick)
{
    ASSERT_FALSE(DeviceListener::DeviceWasUpdated());
    PushRemoved(true);
    EXPECT_FALSE(DeviceListener::DeviceWasUpdated()) << "a capture device is not the output";

    // A delay holding an echo: the reopened device clears it.
    double params[4] = {0.0, 0.001, 0.0, 1.0};
    int32_t handle = -1;
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_DELAY, params, &handle), QFAL_SUCCESS);
    auto delay = g_pAudioMixer.load()->GetFxWithHandle(handle);
    std::vector<float> block(2 * 256, 0.0f);
    block[0] = 1.0f;
    delay->Process(block.data(), 2, 10);

    PushRemoved(false);
    ASSERT_TRUE(DeviceListener::DeviceWasUpdated());
    EXPECT_FALSE(DeviceListener::DeviceWasUpdated()) << "one change is reported once";
    PushRemoved(false);
    ASSERT_EQ(QFAL_Tick(), QFAL_SUCCESS);
    EXPECT_FALSE(DeviceListener::DeviceWasUpdated()) << "the tick took the change";
    EXPECT_NE(QFAL_DeviceGetPtr(), nullptr);
    std::vector<float> after(2 * 256, 0.0f);
    delay->Process(after.data(), 2, 256);
    for (float v : after) ASSERT_EQ(v, 0.0f) << "the echo went with the old device";
    QFAL_DevicePause();
}

TEST_F(DeviceChangeTest, ANewDeviceCatchesUpTheTimeSinceTheLastMixLessItsOwnPeriod)
{
    // A mix ended ten seconds ago. The new device's first mix of half a second skips the
    // time since then, less its own half second; the last mix adds only its whole seconds.
    struct Case {
        int lastFrames;                           // at 48000 frames a second
        int64_t atLeast;                          // frames skipped
    };
    const Case cases[] = {
        {24000, 480000 - 24000},                  // half a second: adds nothing
        {72000, 480000 - 48000 - 24000},          // one and a half: adds one second
        {96000, 480000 - 96000 - 24000},          // two seconds
    };
    for (const Case& c : cases) {
        DeviceListener::FinishedMix(qfal::now_ns() - 10000000000, c.lastFrames, 48000);
        EXPECT_GE(DeviceListener::GetContextSyncStep(24000, 48000), c.atLeast) << c.lastFrames;
    }
}

} // namespace

namespace {

// The output starts only once it is both opened and initialised, and only once.
TEST_F(DeviceChangeTest, TheOutputStartsOnlyWhenInitialised)
{
    auto* output = dynamic_cast<ALCdevice_output*>(static_cast<ALCdevice_struct*>(QFAL_DeviceGetPtr()));
    if (output == nullptr) GTEST_SKIP() << "no output opened (the null device stands in)";
    ASSERT_TRUE(output->IsInitialised());
    output->startPlayback();
    EXPECT_TRUE(output->flags & 4);
    output->startPlayback();
    EXPECT_TRUE(LogCapture::Contains("Warning: Audio output start request rejected - device is already active"));
    output->stopPlayback();
    const uint32_t flags = output->flags;
    for (uint32_t half : {1u, 2u}) {
        SCOPED_TRACE(half);
        output->flags = half;                     // opened only, or initialised only
        EXPECT_FALSE(output->IsInitialised());
        LogCapture::Clear();
        output->startPlayback();
        EXPECT_FALSE(output->flags & 4);
        EXPECT_TRUE(LogCapture::Contains("Warning: Audio output start request rejected - device has not been initialised"));
    }
    output->flags = flags;
}

}  // namespace
