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
#include "platform/os/audio_output.h"

using namespace audiotest;

// The default output as a test wants it seen (suite.cmake wraps the two platform calls);
// while no test asks, the platform's own answers pass through.
namespace {
struct FakeOutput {
    bool on = false;
    bool found = true;                            // whether a default output exists
    int channels = 2;                             // its channel count
    int openedWith = 0;                           // the channel count it was opened with
} g_fakeOutput;
}  // namespace

extern "C" bool __real__Z24AudioOutput_QueryDefaultP17AudioOutputFormatPPKc(AudioOutputFormat*, const char**);
extern "C" bool __wrap__Z24AudioOutput_QueryDefaultP17AudioOutputFormatPPKc(AudioOutputFormat* format, const char** error)
{
    const bool found = __real__Z24AudioOutput_QueryDefaultP17AudioOutputFormatPPKc(format, error);
    if (!g_fakeOutput.on) return found;
    if (!g_fakeOutput.found) {
        *error = "no default output in this test";
        return false;
    }
    if (!found) format->frequency = 48000;
    format->channels = g_fakeOutput.channels;
    return true;
}
extern "C" uint32_t __real__Z16AudioOutput_OpenRK17AudioOutputFormatPFvPvPfiES2_PS_PPKc(
    const AudioOutputFormat&, AudioOutputCallback, void*, AudioOutputFormat*, const char**);
extern "C" uint32_t __wrap__Z16AudioOutput_OpenRK17AudioOutputFormatPFvPvPfiES2_PS_PPKc(
    const AudioOutputFormat& wanted, AudioOutputCallback callback, void* user, AudioOutputFormat* obtained,
    const char** error)
{
    if (g_fakeOutput.on) g_fakeOutput.openedWith = wanted.channels;
    return __real__Z16AudioOutput_OpenRK17AudioOutputFormatPFvPvPfiES2_PS_PPKc(wanted, callback, user, obtained, error);
}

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

// The default output's channel count chooses the format: five, which has no layout, is
// driven as stereo with a warning; six is 5.1 float with the channels in their own order.
TEST_F(DeviceChangeTest, TheDefaultOutputsChannelCountChoosesTheFormat)
{
    const struct {
        int channels;
        int format;
        int driven;                               // the channel count the output is opened with
        const char* warning;                      // null: none
    } cases[] = {
        {5, AL_FORMAT_STEREO_FLOAT32, 2, "Warning: Audio output channel count (5) is unsupported - defaulting to a stereo mix\n"},
        {6, AL_FORMAT_51CHN32, 6, nullptr},
    };
    QFAL_Quit();                                  // the engine's output is SDL's one open output
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        g_fakeOutput = FakeOutput{true, true, c.channels, 0};
        LogCapture::Clear();
        ALCdevice_struct* device = qfalcOpenDevice(nullptr);
        g_fakeOutput.on = false;
        ASSERT_NE(device, nullptr);
        if (dynamic_cast<ALCdevice_output*>(device) == nullptr) {
            qfalcCloseDevice(device);
            QFAL_Init();
            GTEST_SKIP() << "no output opened (the null device stands in)";
        }
        EXPECT_EQ(device->format, c.format);
        EXPECT_EQ(g_fakeOutput.openedWith, c.driven);
        if (c.warning != nullptr) {
            EXPECT_TRUE(LogCapture::Contains(c.warning));
        } else {
            EXPECT_FALSE(LogCapture::Contains("is unsupported"));
        }
        if (c.channels == 6) {
            for (int j = 0; j < 6; ++j) EXPECT_EQ(device->channelMap[j], j) << j;
        }
        qfalcCloseDevice(device);
    }
    QFAL_Init();
    QFAL_DevicePause();
}

// Without a default output the null device stands in, after the find failure and the two
// lines of the fallback: stereo at 48000 Hz, advancing its sources 1600 frames at a time.
TEST_F(DeviceChangeTest, WithoutADefaultOutputTheNullDeviceStandsIn)
{
    g_fakeOutput = FakeOutput{true, false, 2, 0};
    LogCapture::Clear();
    ALCdevice_struct* device = qfalcOpenDevice(nullptr);
    g_fakeOutput.on = false;
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_TRUE(LogCapture::Contains("Error: Failed to find audio output component\n"));
    EXPECT_TRUE(LogCapture::Contains("Warning: Could not initialize audio output device. Falling back to dummy device.\n"));
    EXPECT_TRUE(LogCapture::Contains("Note: No audio will be heard.\n"));
    EXPECT_EQ(device->numChannels, 2);
    EXPECT_EQ(device->frequency, 48000u);
    EXPECT_EQ(device->updateSize, 1600u);
    qfalcCloseDevice(device);
}

}  // namespace
