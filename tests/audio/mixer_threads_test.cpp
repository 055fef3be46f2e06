// The host thread changes effect parameters, bus gains, slots and EQ bands while
// the render thread mixes through them: nothing may tear or race (this suite runs
// under ThreadSanitizer through scripts/tsan.sh audio).
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/engine.h"
#include "audio/engine/mixer.h"

using namespace audiotest;

namespace {

class MixerThreadsTest : public EngineTest {};

TEST_F(MixerThreadsTest, ParametersChangeWhileTheRenderThreadMixes)
{
    int32_t sound = AddAsset(MakeWav(1, 16, 48000, std::vector<int>(48000, 6000)), 0, 1.0f);
    Play(sound, 0.0, true);
    const int32_t main = g_pAudioMixer.load()->GetMainBus()->GetHandle();
    struct Fx {
        QFAL_EffectType type;
        std::vector<double> params;
    } kinds[] = {
        {QFAL_EFFECT_BITCRUSHER, {0, 1, 4, 8, 0.5}}, {QFAL_EFFECT_DELAY, {0, 0.01, 0.3, 0.5}},
        {QFAL_EFFECT_HPF2, {0, 200, 1}},             {QFAL_EFFECT_REVERB1, {0, 0.5, 0.5, 0.3}},
        {QFAL_EFFECT_TREMOLO, {0, 5, 0.5, 0.25, 2}}, {QFAL_EFFECT_EQ, {0}},
        {QFAL_EFFECT_COMPRESSOR, {0, 1, 0.1, 4, 0.01, 0.1, 1}},
    };
    std::vector<int32_t> handles;
    for (int slot = 0; slot < 7; ++slot) {
        int32_t h = -1;
        ASSERT_EQ(QFAL_EffectCreate(kinds[slot].type, kinds[slot].params.data(), &h), QFAL_SUCCESS);
        ASSERT_EQ(QFAL_BusSetEffect(main, slot, h), QFAL_SUCCESS);
        handles.push_back(h);
    }
    double peakParams[4] = {0, 1000, 2, 2};
    int32_t band = -1;
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_PEAKEQ, peakParams, &band), QFAL_SUCCESS);

    std::atomic<bool> stop{false};
    std::atomic<int> periods{0};
    std::thread render([&] {
        std::vector<float> out(2 * 256);
        while (!stop) {
            aluMixData(&device, out.data(), 256, true);
            aluAdvanceSource(&device, 256);
            ++periods;
        }
    });
    for (int round = 0; round < 300; ++round) {
        const double x = (round % 17) / 16.0;
        for (size_t i = 0; i < handles.size(); ++i)
            for (int p = 0; p < 7; ++p) QFAL_EffectSetParam(handles[i], p, x * (p + 1) * (i + 1));
        QFAL_EffectSetParam(band, 1, 200 + 50 * round);
        QFAL_BusSetParameter(main, QFAL_BUS_GAIN, 0.5 + x);
        QFAL_BusSetParameter(main, QFAL_BUS_BYPASS, round % 5 == 0);
        QFAL_EQRegisterBand(handles[5], round % 8, round % 2 ? band : -1);
        if (round % 10 == 0) QFAL_BusClearEffect(main, 7);
        else QFAL_BusSetEffect(main, 7, band);
    }
    while (periods < 20) std::this_thread::yield();
    stop = true;
    render.join();
    std::vector<float> last = Render(256);
    for (float v : last) EXPECT_TRUE(std::isfinite(v));
}

// The render thread stores each period's output while the host may hold the last one:
// the held copy must not change under the reader, and the next acquire after the
// release sees the newest period.
TEST(DebugSignalTest, TheHeldCopyIsNeverWrittenByLaterStores)
{
    DebugSignal signal;
    AudioBuffer period;
    period.ExpandToFit(2, 4);
    auto store = [&](float value) {
        for (int f = 0; f < 4; ++f)
            for (int c = 0; c < 2; ++c) period.Write(c, f, value);
        signal.Store(period);
    };
    store(1.0f);
    AudioBuffer& held = signal.Acquire();
    ASSERT_EQ(held.GetNumFrames(), 4);
    EXPECT_EQ(held.Read(1, 3), 1.0f);
    store(2.0f);
    store(3.0f);
    EXPECT_EQ(held.Read(0, 0), 1.0f) << "a store went into the copy the reader holds";
    EXPECT_EQ(held.Read(1, 3), 1.0f);
    signal.Release();
    store(4.0f);
    AudioBuffer& next = signal.Acquire();
    EXPECT_EQ(next.Read(0, 2), 4.0f);
    signal.Release();
}

} // namespace
