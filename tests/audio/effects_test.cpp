// The mixer's effects against outside models: the two-pole filters against
// scipy's lfilter over cookbook coefficients computed in Python, the tremolo and
// bitcrusher against numpy models (tests/data/audio/make_effect_cases.py), and
// the behaviours the effects promise (impulse positions, steady states, clamps,
// ramps, bypass and device changes).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "audio/engine/effects.h"
#include "audio/engine/mixer.h"
#include "audio/engine/sounds.h"
#include "audio_test_support.h"

#include "data/audio/effect_cases.inc"

namespace {

// Pseudo-random samples from a linear congruential generator. Bits 8 to 23 of the state give a
// value from 0 to 65535, which maps to [-0.5, 0.5): 0 becomes -0.5 and 32768 becomes 0. The model
// comparisons need this exact sequence, so changing the arithmetic or a seed there invalidates the
// expected tables.
std::vector<float> TestInput(int n, uint32_t seed)
{
    std::vector<float> out;
    uint64_t state = seed;
    for (int i = 0; i < n; ++i) {
        state = (state * 1103515245u + 12345u) % (1u << 31);
        out.push_back(static_cast<float>((((state >> 8) & 0xFFFF) / 32768.0 - 1.0) * 0.5));
    }
    return out;
}

// Parameter 0 is the bypass switch for each type made here; the meaning of the rest depends on the
// type. The vector dies when Make returns, so the tests rely on Create having read the values by
// then.
std::shared_ptr<AudioEffect> Make(QFAL_EffectType type, std::vector<double> params, int rate = 48000, int channels = 2)
{
    return AudioEffect::Create(type, params.data(), QFAL_DeviceProps{rate, channels});
}

// Compares in double, so the float results are widened and the model's values lose nothing. The
// caller must make sure that both sequences hold at least n values.
double MaxDiff(const std::vector<float>& got, const double* expected, size_t n)
{
    double worst = 0.0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(got[i] - expected[i]));
    return worst;
}

// The 1 goes into the first sample, which is channel 0 of frame 0; with more channels the others
// stay silent. At least one frame is needed, since block[0] is written unconditionally.
std::vector<float> Impulse(int frames, int channels = 1)
{
    std::vector<float> block(static_cast<size_t>(frames) * channels, 0.0f);
    block[0] = 1.0f;
    return block;
}

} // namespace

TEST(Effects, TwoPoleFiltersMatchLfilterOverCookbookCoefficients)
{
    for (const BiquadCase& c : kBiquadCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.freq << " Hz, rate " << c.rate);
        auto effect = Make(static_cast<QFAL_EffectType>(c.type), {0, c.freq, c.q, c.gain}, c.rate, 1);
        ASSERT_TRUE(effect);
        // The seed must be the one behind c.expected, because the table holds the response to this
        // particular input.
        std::vector<float> block = TestInput(kEffectCaseFrames, 12345);
        // Two calls: the filter state carries across periods.
        effect->Process(block.data(), 1, 100);
        // The block is mono, so frame 100 is also sample 100. A filter that started again from
        // zero state here would depart from the model, which filters the input in one run.
        effect->Process(block.data() + 100, 1, kEffectCaseFrames - 100);
        EXPECT_LE(MaxDiff(block, c.expected, kEffectCaseFrames), 1e-6);
    }
}

TEST(Effects, TwoPoleFilterParametersAreClamped)
{
    // Each row changes one parameter and lists all three values held afterwards, so a change
    // leaking into another parameter shows too. The rows pin frequency to 10 up to 21600 Hz at a
    // 48000 Hz device (0.45 of the rate), Q to 1 up to 100 and gain to at least 0.000001. NaN
    // lands on the lower bound.
    struct Case {
        QFAL_EffectType type;
        int index;
        double value;
        double freq, q, gain;                     // what the filter holds afterwards
    } cases[] = {
        {QFAL_EFFECT_LPF2, 1, 5.0, 10.0, 2.0, 1.0},
        {QFAL_EFFECT_LPF2, 1, 30000.0, 21600.0, 2.0, 1.0},
        {QFAL_EFFECT_HPF2, 2, 0.5, 1000.0, 1.0, 1.0},
        {QFAL_EFFECT_HPF2, 2, 500.0, 1000.0, 100.0, 1.0},
        {QFAL_EFFECT_PEAKEQ, 3, 0.0, 1000.0, 2.0, 0.000001},
        {QFAL_EFFECT_LOSHELF, 3, std::nan(""), 1000.0, 2.0, 0.000001},
        {QFAL_EFFECT_HISHELF, 1, std::nan(""), 10.0, 2.0, 3.0},
        {QFAL_EFFECT_LPF2, 3, 7.0, 1000.0, 2.0, 1.0},   // no gain on a low-pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " index " << c.index << " value " << c.value);
        auto effect = Make(c.type, {0, 1000.0, 2.0, 3.0});
        // The pass filters are made again with gain 1, the value their rows expect to find. The
        // last row then writes 7 to index 3 and still expects 1.
        if (c.type == QFAL_EFFECT_LPF2 || c.type == QFAL_EFFECT_HPF2) effect = Make(c.type, {0, 1000.0, 2.0, 1.0});
        effect->UpdateParam(c.index, c.value);
        auto* f = dynamic_cast<BiquadEffect*>(effect.get());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetFreq(), c.freq);
        EXPECT_EQ(f->GetQ(), c.q);
        EXPECT_EQ(f->GetGain(), c.gain);
    }
    // The pass filters' cutoff setter clamps as index 1 does.
    auto low = Make(QFAL_EFFECT_LPF2, {0, 1000.0, 2.0});
    static_cast<LPF2Effect*>(low.get())->SetCutoff(30000.0);
    EXPECT_EQ(dynamic_cast<BiquadEffect*>(low.get())->GetFreq(), 21600.0);
    auto high = Make(QFAL_EFFECT_HPF2, {0, 1000.0, 2.0});
    static_cast<HPF2Effect*>(high.get())->SetCutoff(5.0);
    EXPECT_EQ(dynamic_cast<BiquadEffect*>(high.get())->GetFreq(), 10.0);
    // A device change does not clamp the frequency again.
    auto effect = Make(QFAL_EFFECT_LPF2, {0, 30000.0, 1.0});
    // The 30000 Hz request was already cut to 21600 when the effect was made at 48000 Hz. That
    // value has to survive the move to 44100 Hz, where it is still below half the rate, 22050.
    effect->DeviceUpdated({44100, 2});
    EXPECT_EQ(dynamic_cast<BiquadEffect*>(effect.get())->GetFreq(), 21600.0);
}

// Two equal high-passes get the same stereo input in two halves of 200 frames, one of them
// bypassed for the first half. If bypass froze the filter state instead of advancing it, the
// second halves would differ.
TEST(Effects, TwoPoleFilterKeepsChannelsApartAndRunsWhileBypassed)
{
    auto a = Make(QFAL_EFFECT_HPF2, {0, 1000.0, 1.0});
    auto b = Make(QFAL_EFFECT_HPF2, {1, 1000.0, 1.0});   // starts bypassed
    std::vector<float> in = TestInput(400, 99);
    std::vector<float> stereo(800, 0.0f);
    // The signal sits on the even samples, channel 0. Channel 1 is silent, so anything other than
    // an exact 0 there must have come over from channel 0's filter state.
    for (int i = 0; i < 400; ++i) stereo[2 * i] = in[i];
    std::vector<float> ya = stereo, yb = stereo;
    a->Process(ya.data(), 2, 200);
    b->Process(yb.data(), 2, 200);
    for (int i = 0; i < 400; ++i) EXPECT_EQ(yb[i], stereo[i]) << "bypassed output changed at " << i;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(ya[2 * i + 1], 0.0f);
    // Bypass ends on the boundary between the halves. From here both filters must hold identical
    // state, which is why the comparison below is exact and has no tolerance.
    b->UpdateParam(0, 0.0);
    a->Process(ya.data() + 400, 2, 200);
    b->Process(yb.data() + 400, 2, 200);
    for (int i = 400; i < 800; ++i) EXPECT_EQ(ya[i], yb[i]) << "no transient after the bypass, sample " << i;
    // A constant input decays towards 0 through the high-pass.
    std::vector<float> dc(48000, 1.0f);
    auto h = Make(QFAL_EFFECT_HPF2, {0, 1000.0, 1.0}, 48000, 1);
    h->Process(dc.data(), 1, 48000);
    // After one second the step's transient has died out, leaving the high-pass response to a
    // constant, which is 0 apart from rounding.
    EXPECT_LT(std::fabs(dc.back()), 1e-6);
}

TEST(Effects, TremoloMatchesWavetableModel)
{
    for (const TremoloCase& c : kTremoloCases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " intensity " << c.intensity << " offset "
                                        << c.offset);
        // The parameters are bypass, rate in Hz, intensity, the phase offset of the odd channels
        // and the shape. At 2000 Hz a 10 Hz tremolo takes 200 frames a cycle, 0.005 of a cycle per
        // frame, so short blocks cover a good part of the table.
        auto effect = Make(QFAL_EFFECT_TREMOLO, {0, 10.0, c.intensity, c.offset, static_cast<double>(c.shape)}, 2000);
        std::vector<float> block = TestInput(2 * kEffectCaseFrames, 777);
        effect->Process(block.data(), 2, 64);
        // 64 stereo frames are 128 samples. The oscillator phase has to carry over from the first
        // call.
        effect->Process(block.data() + 128, 2, kEffectCaseFrames - 64);
        EXPECT_LE(MaxDiff(block, c.expected, block.size()), 1e-6);
    }
}

TEST(Effects, TremoloShapesRatesAndPhases)
{
    // Out-of-range shapes land on the nearest table; each pair must give identical output.
    struct Case {
        // Shapes run from 0 to 4: 7 is cut to 4, -2 raised to 0, 2.9 loses its fraction and NaN
        // counts as 0.
        double shape, same;
    } shapes[] = {{7, 4}, {-2, 0}, {2.9, 2}, {std::nan(""), 0}};
    for (const Case& c : shapes) {
        auto a = Make(QFAL_EFFECT_TREMOLO, {0, 5.0, 1.0, 0.0, c.shape});
        auto b = Make(QFAL_EFFECT_TREMOLO, {0, 5.0, 1.0, 0.0, c.same});
        std::vector<float> xa = TestInput(2000, 5), xb = xa;
        a->Process(xa.data(), 2, 1000);
        b->Process(xb.data(), 2, 1000);
        EXPECT_EQ(xa, xb) << "shape " << c.shape;
    }
    // Rate 0 stands still; rate 30 runs as 20 Hz.
    auto still = Make(QFAL_EFFECT_TREMOLO, {0, 0.0, 1.0, 0.0, 1.0});
    std::vector<float> ones(200, 1.0f);
    still->Process(ones.data(), 2, 100);
    // Shape 1 is a ramp that rises from 0. A phase that stays at 0 with full intensity therefore
    // multiplies the whole block by 0.
    for (float v : ones) EXPECT_EQ(v, 0.0f);
    auto fast = Make(QFAL_EFFECT_TREMOLO, {0, 30.0, 1.0, 0.0, 1.0}, 1000, 1);
    std::vector<float> ramp(100, 1.0f);
    fast->Process(ramp.data(), 1, 100);
    // 20 Hz at 1000 Hz is 0.02 of a cycle per frame, so frame 49 has phase 0.98 and the ramp gives
    // 0.98. An unclamped 30 Hz would have reached 1.47, which wraps to 0.47.
    EXPECT_NEAR(ramp[49], 49 * 0.02 - std::floor(49 * 0.02), 1e-6);
    // Intensity 0 leaves the signal exactly.
    auto none = Make(QFAL_EFFECT_TREMOLO, {0, 3.0, 0.0, 0.3, 2.0});
    std::vector<float> x = TestInput(400, 3), y = x;
    none->Process(y.data(), 2, 200);
    EXPECT_EQ(x, y);
    // After a device change channel k's phase is channel 0's plus its offset.
    auto t = Make(QFAL_EFFECT_TREMOLO, {0, 7.0, 1.0, 0.25, 2.0});
    std::vector<float> z(2 * 333, 0.5f);
    // An odd number of frames leaves the phase at an uneven place, about 333 * 7 / 48000 = 0.0486,
    // so the relation checked below is not met merely because the phases are 0.
    t->Process(z.data(), 2, 333);
    t->UpdateParam(3, 0.75);
    t->Process(z.data(), 2, 1);
    t->DeviceUpdated({44100, 2});
    auto* trem = dynamic_cast<TremoloEffect*>(t.get());
    double p0 = trem->Phase(0);
    // Eight oscillators are checked although the device has two channels. Odd ones run 0.75 of a
    // cycle ahead, even ones with channel 0, and the sum is wrapped back into [0, 1).
    for (int k = 1; k < 8; ++k) {
        double want = (k & 1) ? p0 + 0.75 : p0;
        EXPECT_NEAR(trem->Phase(k), want - std::floor(want), 1e-12) << "oscillator " << k;
    }
}

// A device that reports no rate (or a negative one) holds the oscillators where they are:
// Process returns, the phases stay in the table and the gain stays what it was.
TEST(Effects, TremoloOnADeviceWithoutARateStandsStill)
{
    for (int rate : {0, -48000}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        auto t = Make(QFAL_EFFECT_TREMOLO, {0, 7.0, 1.0, 0.25, 2.0});
        std::vector<float> warm(2 * 100, 1.0f);
        t->Process(warm.data(), 2, 100);
        auto* trem = dynamic_cast<TremoloEffect*>(t.get());
        t->DeviceUpdated({rate, 0});
        const double p0 = trem->Phase(0), p1 = trem->Phase(1);
        // The warm-up must have moved the phase, about 100 * 7 / 48000 = 0.0146. Without this
        // check, an oscillator reset to 0 by the device change would also pass as standing still.
        EXPECT_NE(p0, 0.0);
        std::vector<float> ones(2 * 200, 1.0f);
        t->Process(ones.data(), 2, 200);
        EXPECT_EQ(trem->Phase(0), p0);
        EXPECT_EQ(trem->Phase(1), p1);
        // ones[i & 1] is the first frame's sample on the same channel. The input is constant, so
        // equal output means that the gain did not move during the block.
        for (int i = 2; i < 400; ++i) EXPECT_EQ(ones[i], ones[i & 1]) << "sample " << i;
    }
}

TEST(Effects, BitcrusherMatchesHoldAndQuantiseModel)
{
    for (const CrushCase& c : kCrushCases) {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << " factor " << c.factor << " bits " << c.bits);
        // The parameters are bypass, input gain, the number of frames a captured value is held,
        // the bit depth and the wet mix.
        auto effect = Make(QFAL_EFFECT_BITCRUSHER, {0, c.gain, double(c.factor), double(c.bits), c.mix});
        std::vector<float> block = TestInput(2 * kEffectCaseFrames, 777);
        effect->Process(block.data(), 2, 50);
        // 50 stereo frames are 100 samples. The hold counter and the captured values must persist
        // between calls, or the second part would begin with a capture of its own.
        effect->Process(block.data() + 100, 2, kEffectCaseFrames - 50);
        EXPECT_LE(MaxDiff(block, c.expected, block.size()), 1e-7);
    }
}

TEST(Effects, BitcrusherHoldCounterAndEdges)
{
    auto loud = Make(QFAL_EFFECT_BITCRUSHER, {0, 4.0, 1.0, 8.0, 1.0});
    std::vector<float> x = {0.5f, -0.5f, 0.05f, -0.05f};
    loud->Process(x.data(), 2, 2);
    // The input is multiplied by 4, clamped to [-1, 1] and then quantised with 127 steps above
    // zero and 128 below. 0.5 becomes 2, clamped to 1. 0.05 becomes 0.2, and 0.2 * 127 = 25.4
    // rounds to 25. -0.05 becomes -0.2, and -0.2 * 128 = -25.6 rounds to -26, giving -26 / 128 =
    // -0.203125.
    EXPECT_EQ(x, (std::vector<float>{1.0f, -1.0f, static_cast<float>(25 / 127.0), -0.203125f}));
    // Factor 100 -> 10 with the counter at 57: hold, hold, hold, capture.
    auto crush = Make(QFAL_EFFECT_BITCRUSHER, {0, 1.0, 100.0, 16.0, 1.0}, 48000, 1);
    std::vector<float> warm(57, 0.25f);
    crush->Process(warm.data(), 1, 57);
    // 10.9 is cut to 10. Counts 57, 58 and 59 hold and 60, a multiple of 10, captures. Rounding to
    // 11 would put the next capture at 66, beyond the five frames below.
    crush->UpdateParam(2, 10.9);
    std::vector<float> next = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    crush->Process(next.data(), 1, 5);
    // Sixteen bits scale positive values by 32767: 0.25 gives 8191.75, rounded to 8192, and 0.5
    // gives 16383.5, rounded up to 16384.
    const float quarter = static_cast<float>(8192 / 32767.0), half = static_cast<float>(16384 / 32767.0);
    EXPECT_EQ(next, (std::vector<float>{quarter, quarter, quarter, half, half}));
    // Mix 0 is the input exactly.
    auto dry = Make(QFAL_EFFECT_BITCRUSHER, {0, 3.0, 5.0, 2.0, 0.0});
    std::vector<float> in = TestInput(200, 8), out = in;
    // Gain 3, hold 5 and two bits would distort the signal heavily, so exact equality shows that
    // no wet part gets through.
    dry->Process(out.data(), 2, 100);
    EXPECT_EQ(in, out);
}

TEST(Effects, RampsGlideOver720FramesAndSnap)
{
    ParamRamp ramp;
    ramp.SetImmediate(0.0f);
    ramp.Set(1.0f);
    // The expected value is built by the same repeated float addition as the ramp, so both gather
    // identical rounding error and can be compared exactly. 720 frames are 15 ms at 48000 Hz.
    float inc = static_cast<float>(1.0 / 720);
    float expect = 0.0f;
    for (int i = 1; i <= 720; ++i) {
        ramp.Step();
        expect += inc;
        ASSERT_EQ(ramp.current, expect) << "step " << i;
    }
    // The accumulated sum need not be exactly 1 after 720 steps. One further step puts the ramp on
    // its target, without the rounding error.
    ramp.Step();
    EXPECT_EQ(ramp.current, 1.0f);
    // The bitcrusher's mix ramp: halfway through a 1 -> 0 glide the output is half dry.
    auto crush = Make(QFAL_EFFECT_BITCRUSHER, {0, 1.0, 1.0, 2.0, 1.0}, 48000, 1);
    crush->UpdateParam(4, 0.0);
    std::vector<float> block(800, 0.3f);
    crush->Process(block.data(), 1, 800);
    // Sample 359 is the 360th step, where the mix is 1 - 360 / 720 = 0.5. One step changes the
    // output by 0.3 / 720, about 0.0004, so the tolerance allows a few steps either way.
    EXPECT_NEAR(block[359], 0.5 * 0.3 + 0.5 * 0.0, 2e-3);   // 0.3 quantises to 0 at two bits
    EXPECT_EQ(block[799], 0.3f);
}

TEST(Effects, DelayPutsImpulsesWhereTheLineSays)
{
    // An echo comes one frame after the nominal delay: one second at 48000 Hz lands on frame
    // 48001. Negative times count as 0 and 7 seconds is cut to 5, or 240000 frames. With feedback
    // 1 the echo returns undiminished after another 24001 frames: 24001, 48002, 72003.
    struct Case {
        double time, feedback;
        std::vector<int> echoes;                  // frames holding 1, all others 0
    } cases[] = {
        {0.0, 0.0, {1}},
        {-1.0, 0.0, {1}},
        {1.0, 0.0, {48001}},
        {7.0, 0.0, {240001}},
        {0.5, 1.0, {24001, 48002, 72003}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " feedback " << c.feedback);
        auto delay = Make(QFAL_EFFECT_DELAY, {0, c.time, c.feedback, 1.0}, 48000, 1);
        // The block ends on the last expected echo, so later repeats of the feedback case fall
        // outside it.
        int frames = c.echoes.back() + 1;
        std::vector<float> block = Impulse(frames);
        delay->Process(block.data(), 1, frames);
        std::vector<int> found;
        for (int i = 0; i < frames; ++i)
            if (block[i] != 0.0f) {
                found.push_back(i);
                EXPECT_EQ(block[i], 1.0f);
            }
        EXPECT_EQ(found, c.echoes);
    }
}

TEST(Effects, DelayRunsWhileBypassedAndForgetsOnDeviceChange)
{
    // 2^-10 s at 51200 Hz is exactly 50 frames.
    auto delay = Make(QFAL_EFFECT_DELAY, {1, 0.0009765625, 0.0, 1.0}, 51200, 1);
    std::vector<float> block = Impulse(100);
    delay->Process(block.data(), 1, 10);
    EXPECT_EQ(block[0], 1.0f);
    delay->UpdateParam(0, 0.0);
    // The impulse went in at frame 0 while the effect was bypassed. With 50 frames of delay plus
    // one it comes out at frame 51, inside this second call, provided that the line was being
    // written during bypass.
    delay->Process(block.data() + 10, 1, 90);
    EXPECT_EQ(block[51], 1.0f) << "the echo of input received while bypassed";

    auto cleared = Make(QFAL_EFFECT_DELAY, {0, 0.0009765625, 0.0, 1.0}, 51200, 1);
    std::vector<float> b2 = Impulse(100);
    cleared->Process(b2.data(), 1, 10);
    // Rate and channel count stay the same, yet the line has to come out empty: the notification
    // itself clears it. Otherwise the impulse would reappear at frame 51.
    cleared->DeviceUpdated({51200, 1});
    cleared->Process(b2.data() + 10, 1, 90);
    for (int i = 1; i < 100; ++i) EXPECT_EQ(b2[i], 0.0f) << i;

    // A line for one channel given a stereo block touches only channel 0.
    auto narrow = Make(QFAL_EFFECT_DELAY, {0, 0.0, 0.0, 1.0}, 48000, 1);
    std::vector<float> stereo = {1, 2, 3, 4, 5, 6};
    narrow->Process(stereo.data(), 2, 3);
    // Time 0 delays by one frame, so channel 0 turns 1, 3, 5 into 0, 1, 3, while channel 1 keeps
    // 2, 4, 6.
    EXPECT_EQ(stereo, (std::vector<float>{0, 2, 1, 4, 3, 6}));
}

TEST(Effects, ReverbImpulseAndFilterLengths)
{
    auto reverb = Make(QFAL_EFFECT_REVERB1, {0, 0.5, 0.5, 1.0}, 44100, 1);
    std::vector<float> block = Impulse(1200);
    reverb->Process(block.data(), 1, 1200);
    // The wet signal is silent until the shortest comb filter has gone round once, which takes
    // 1116 frames at 44100 Hz. With mix 1 no dry impulse appears at frame 0 either.
    for (int i = 0; i < 1116; ++i) ASSERT_EQ(block[i], 0.0f) << i;
    EXPECT_EQ(block[1116], 0.014999999664723873f);

    auto r48 = Make(QFAL_EFFECT_REVERB1, {0, 0.5, 0.5, 1.0}, 48000, 2);
    auto* rv = dynamic_cast<Reverb1Effect*>(r48.get());
    // Lengths scale with the rate and round to the nearest frame: 1116 frames at 44100 Hz become
    // 1116 * 48000 / 44100 = 1214.7, so 1215. Combs 0 to 7 belong to channel 0. Comb 8 is channel
    // 1's first and is longer, 1240, so the two channels do not sound alike.
    const int combs48[8] = {1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760};
    const int allPasses48[4] = {605, 480, 371, 245};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rv->Comb(i).size, combs48[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rv->AllPass(i).size, allPasses48[i]);
    EXPECT_EQ(rv->Comb(8).size, 1240);
    r48->DeviceUpdated({22050, 2});
    // All-pass 1 lasts 10 ms: 480 frames at 48000 Hz and 220.5 at 22050 Hz, which rounds up to
    // 221.
    EXPECT_EQ(rv->AllPass(1).size, 221);
    r48->DeviceUpdated({22050, 1});
    EXPECT_EQ(rv->ConfiguredChannels(), 1);
    EXPECT_EQ(rv->Comb(8).buffer, nullptr);

    auto odd = Make(QFAL_EFFECT_REVERB1, {0, 2.0, -1.0, 0.0}, 48000, 2);
    auto* ov = dynamic_cast<Reverb1Effect*>(odd.get());
    // The oversized room setting is held to a feedback of 0.98. Staying below 1 makes the tail
    // decay. The negative damping becomes 0.
    EXPECT_EQ(ov->Comb(3).feedback, 0.9800000190734863f);
    EXPECT_EQ(ov->Comb(3).damping, 0.0f);
    std::vector<float> x = TestInput(400, 4), y = x;
    odd->Process(y.data(), 2, 200);
    EXPECT_EQ(x, y) << "mix 0 is the input exactly";
    // Stereo reverb given a mono block: stays inside the block.
    std::vector<float> mono = Impulse(2000);
    odd->UpdateParam(3, 1.0);
    // With mix 1 the reverb writes its own output. Two configured channels over 2000 frames would
    // reach sample 3999 if the block's own channel count were ignored; the block holds 2000.
    odd->Process(mono.data(), 1, 2000);
}

// A device change from stereo to mono lets channel 1's filters go and keeps channel 0's
// tail sounding; a change of rate rebuilds the filters, silent.
TEST(Effects, ReverbTailsAcrossDeviceChanges)
{
    auto reverb = Make(QFAL_EFFECT_REVERB1, {0, 0.5, 0.5, 1.0}, 44100, 2);
    auto* rv = dynamic_cast<Reverb1Effect*>(reverb.get());
    ASSERT_NE(rv, nullptr);
    std::vector<float> block = Impulse(2000, 2);
    // Both channels get an impulse, so channel 1 has a tail to lose as well.
    block[1] = 1.0f;
    reverb->Process(block.data(), 2, 2000);
    // Feeds mono silence and returns the loudest output sample, so anything above 0 comes from
    // sound stored in the filters. Calling it advances the reverb, which means that successive
    // calls hear later parts of the tail.
    const auto heard = [&](int frames) {
        std::vector<float> silence(size_t(frames), 0.0f);
        reverb->Process(silence.data(), 1, frames);
        float peak = 0;
        for (float v : silence) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    reverb->DeviceUpdated({44100, 1});
    EXPECT_EQ(rv->ConfiguredChannels(), 1);
    EXPECT_EQ(rv->Comb(8).buffer, nullptr) << "channel 1's first comb";
    EXPECT_GT(heard(2000), 0.0f) << "channel 0's tail goes on";
    reverb->DeviceUpdated({48000, 1});
    // 4000 frames is more than twice the longest comb of channel 0 at this rate, 1760, so leftover
    // sound would have had time to come out.
    EXPECT_EQ(heard(4000), 0.0f) << "rebuilt at the new rate";
}

// Switched out of bypass in the middle of a hold, the bitcrusher gives the value it
// captured while bypassed, quantised at its resolution (two bits: a positive value is 0
// or 1), until its next capture.
TEST(Effects, BitcrusherLeavesBypassWithTheValueItHeld)
{
    auto crush = Make(QFAL_EFFECT_BITCRUSHER, {1, 1.0, 4.0, 2.0, 1.0}, 48000, 1);
    std::vector<float> bypassed = {0.7f, 0.1f};
    crush->Process(bypassed.data(), 1, 2);
    EXPECT_EQ(bypassed, (std::vector<float>{0.7f, 0.1f})) << "bypassed: the input as it is";
    crush->UpdateParam(0, 0.0);
    std::vector<float> after = {0.2f, 0.3f, 0.2f};
    crush->Process(after.data(), 1, 3);
    // With a hold of 4, frame 0 captured 0.7 during bypass and frame 1 held it. The first two
    // frames here are counts 2 and 3 and still give 0.7, rounded to 1 at two bits. Count 4
    // captures 0.2, which rounds to 0.
    EXPECT_EQ(after, (std::vector<float>{1.0f, 1.0f, 0.0f})) << "0.7 held, then 0.2 captured";
}

TEST(Effects, CompressorSettlesAtTheRatio)
{
    // For the first row, input 0.1 is -20 dB and threshold 0.01 is -40 dB, so the signal is 20 dB
    // over. Ratio 4 lets a quarter through, a reduction of 15 dB. Ratio 1 reduces nothing, 0.9
    // stays under a threshold of 1, and the largest ratio limits 0.5 to the threshold 0.1. The
    // last row reaches the same 0.1 through input gain 2 and is halved on the way out.
    struct Case {
        std::vector<double> params;               // bypass, in gain, threshold, ratio, attack, release, out gain
        float input;
        double settled;                           // output after two seconds
    } cases[] = {
        {{0, 1, 0.01, 4, 0.001, 0.01, 1}, 0.1f, 0.1 * std::pow(10.0, -15.0 / 20.0)},
        {{0, 1, 0.01, 1, 0.001, 0.01, 1}, 0.1f, 0.1},
        {{0, 1, 1.0, 8, 0.001, 0.01, 1}, 0.9f, 0.9},
        {{0, 1, 0.1, std::numeric_limits<double>::max(), 0.001, 0.01, 1}, 0.5f, 0.1},
        {{0, 2, 0.01, 4, 0.0, 5.0, 0.5}, 0.05f, 0.1 * std::pow(10.0, -15.0 / 20.0) * 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.params[3] << " input " << c.input);
        auto comp = AudioEffect::Create(QFAL_EFFECT_COMPRESSOR, const_cast<double*>(c.params.data()), {48000, 2});
        std::vector<float> block(2 * 96000, c.input);
        comp->Process(block.data(), 2, 96000);
        EXPECT_NEAR(block.back(), c.settled, c.settled * 1e-6);
        EXPECT_EQ(block[block.size() - 2], block.back()) << "both channels get one reduction";
    }
    // The loudest channel decides for both.
    double p[] = {0, 1, 0.01, 4, 0.001, 0.01, 1};
    auto linked = AudioEffect::Create(QFAL_EFFECT_COMPRESSOR, p, {48000, 2});
    std::vector<float> pair;
    for (int i = 0; i < 48000; ++i) pair.insert(pair.end(), {0.1f, 0.01f});
    linked->Process(pair.data(), 2, 48000);
    // The quiet channel sits right at the threshold and would not be reduced on its own. Equal
    // ratios of output to input show that it takes the loud channel's reduction.
    EXPECT_NEAR(pair[pair.size() - 2] / 0.1, pair.back() / 0.01, 1e-6);
    // The envelope is the level above the threshold in dB: -20 - (-40) = 20.
    EXPECT_NEAR(dynamic_cast<CompressorEffect*>(linked.get())->GetEnvelope(), 20.0, 1e-6);
}

TEST(Effects, EqRunsBandsInSeriesAndRefusesCycles)
{
    auto eq = Make(QFAL_EFFECT_EQ, {0});
    auto* e = dynamic_cast<EQEffect*>(eq.get());
    std::vector<float> x = TestInput(200, 6), y = x;
    eq->Process(y.data(), 2, 100);
    EXPECT_EQ(x, y) << "no bands";
    auto twice = Make(QFAL_EFFECT_GAIN, {0, 2.0});
    auto half = Make(QFAL_EFFECT_GAIN, {0, 0.5});
    // Slots 0 and 5 share one effect, which then runs twice: 2 * 0.5 * 2 = 2. Powers of two keep
    // the float products exact, so the results can be compared without a tolerance.
    EXPECT_TRUE(e->RegisterBand(0, twice));
    EXPECT_TRUE(e->RegisterBand(5, twice));
    EXPECT_TRUE(e->RegisterBand(2, half));
    y = x;
    eq->Process(y.data(), 2, 100);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], x[i] * 2.0f);
    // This drops the last owner, since a band slot does not keep its effect alive. The remaining
    // chain is 2 * 2 = 4.
    half.reset();                                 // slot 2 expires and is skipped
    y = x;
    eq->Process(y.data(), 2, 100);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], x[i] * 4.0f);
    // Registering null empties the slot and counts as success.
    EXPECT_TRUE(e->RegisterBand(5, nullptr));
    eq->UpdateParam(0, 1.0);
    y = x;
    eq->Process(y.data(), 2, 100);
    EXPECT_EQ(x, y) << "a bypassed EQ gives its input back";

    auto outer = Make(QFAL_EFFECT_EQ, {0});
    auto* o = dynamic_cast<EQEffect*>(outer.get());
    EXPECT_FALSE(e->RegisterBand(1, eq)) << "itself";
    // Putting eq inside outer is allowed, and this link is what turns the next registration into a
    // loop. Processing such a loop would never end.
    EXPECT_TRUE(o->RegisterBand(0, eq));
    EXPECT_FALSE(e->RegisterBand(1, outer)) << "a cycle through another EQ";
    EXPECT_FALSE(e->RegisterBand(8, twice));
    EXPECT_FALSE(e->RegisterBand(-1, twice));
}

// What every effect shares and the gain effect: bypass for any value that the clamp to
// [0, 1] leaves above 0; a new gain heard from the very next frame, a negative or NaN
// gain as 0; an index the effect lacks changes nothing; a block of no frames leaves the
// samples and the smoothers as they were.
TEST(Effects, SharedParametersAndTheGainEffect)
{
    const double nan = std::nan("");
    const struct {
        double value;
        bool bypassed;
    } bypasses[] = {{0.5, true}, {1, true}, {7, true}, {0, false}, {-3, false}, {nan, false}};
    for (const auto& b : bypasses) {
        auto gain = Make(QFAL_EFFECT_GAIN, {0, 1.0});
        gain->SetBypassState(b.value);
        EXPECT_EQ(gain->IsBypassed(), b.bypassed) << b.value;
    }
    const struct {
        double gain;
        float factor;
    } gains[] = {{2.0, 2.0f}, {0.25, 0.25f}, {-1.0, 0.0f}, {nan, 0.0f}};
    for (const auto& g : gains) {
        auto effect = Make(QFAL_EFFECT_GAIN, {0, 1.0});
        // Ten frames at gain 1 come first, so a gain that glided to its new value would still be
        // audible in the four frames checked after the update.
        std::vector<float> warm = TestInput(20, 2);
        effect->Process(warm.data(), 2, 10);
        effect->UpdateParam(1, g.gain);
        effect->UpdateParam(9, 5.0);
        const std::vector<float> x = TestInput(8, 3);
        std::vector<float> y = x;
        effect->Process(y.data(), 2, 4);
        for (size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(y[i], x[i] * g.factor) << g.gain << " sample " << i;
    }
    std::vector<double> params(8, 0.5);
    for (int type = 0; type < 12; ++type) {
        auto effect = AudioEffect::Create(static_cast<QFAL_EffectType>(type), params.data(), {48000, 2});
        const std::vector<float> x = TestInput(8, 4);
        std::vector<float> y = x;
        effect->Process(y.data(), 2, 0);
        EXPECT_EQ(y, x) << "type " << type;
    }
    // The bitcrusher's gain glides: after 1 -> 0 its first frame has a times the old gain,
    // however many empty blocks came between.
    auto crush = Make(QFAL_EFFECT_BITCRUSHER, {0, 1.0, 1.0, 16.0, 1.0}, 48000, 1);
    crush->UpdateParam(1, 0.0);
    std::vector<float> none(4, 0.5f);
    // Were an empty block to advance the smoother, the first real frame would have a cubed times
    // the old gain instead of a.
    crush->Process(none.data(), 1, 0);
    crush->Process(none.data(), 1, 0);
    std::vector<float> one = {0.5f};
    crush->Process(one.data(), 1, 1);
    EXPECT_EQ(one[0], static_cast<float>(std::round(0.5 * ParamSmoother::a * 32767) / 32767));
}

TEST(Effects, FactoryMakesEveryTypeAndSkipsUnknownOnes)
{
    std::vector<double> params(8, 0.5);
    for (int type = 0; type < 12; ++type)
        EXPECT_TRUE(AudioEffect::Create(static_cast<QFAL_EffectType>(type), params.data(), {48000, 2})) << type;
    auto before = AudioEffect::Create(QFAL_EFFECT_GAIN, params.data(), {48000, 2});
    EXPECT_FALSE(AudioEffect::Create(static_cast<QFAL_EffectType>(12), params.data(), {48000, 2}));
    EXPECT_FALSE(AudioEffect::Create(static_cast<QFAL_EffectType>(-1), params.data(), {48000, 2}));
    auto after = AudioEffect::Create(QFAL_EFFECT_GAIN, params.data(), {48000, 2});
    // Handles are handed out in sequence, and the two refused types must not use one up. No other
    // effect may be created between the two calls.
    EXPECT_EQ(after->GetHandle(), before->GetHandle() + 1);
}

TEST(Effects, MixerTellsEffectsLeftInBusSlotsAboutTheDevice)
{
    AudioMixer mixer;
    g_pAudioMixer = &mixer;                       // the main bus knows itself through the global
    auto delay = Make(QFAL_EFFECT_DELAY, {0, 0.0, 0.0, 1.0}, 48000, 1);   // never in the effect map
    mixer.GetMainBus()->SetEffect(3, delay);
    mixer.DeviceUpdated({48000, 2});
    // Sizing also clears, so it has to come before the mix is filled. The data pointer is fetched
    // afterwards so that it addresses the fitted buffer.
    mixer.ResizeAndClearBuffers(2, 2, 4);
    float* mix = mixer.GetMainBus()->GetMixBuffer().GetData();
    const float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(in, in + 8, mix);
    std::vector<float> out(8, 0.0f);
    mixer.Process(out.data(), 2, 4);
    g_pAudioMixer = nullptr;
    // The main bus's delay of one frame must now act on both channels. Had the delay kept its mono
    // line, channel 1 would pass undelayed and the output would be 0, 2, 1, 4, 3, 6, 5, 8.
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6}));
}

// The mix of the buses: a created bus with no emitter linked runs none of its effects
// (a tail stops there) but its buffer is still summed; a bypassed bus passes its dry mix
// to the main bus and a bypassed main bus the dry sum to the output. A buffer fitted to
// nothing is one zeroed sample.
TEST(Effects, BusesRunTheirEffectsOnlyLinkedAndNotBypassed)
{
    AudioMixer mixer;
    g_pAudioMixer = &mixer;
    mixer.DeviceUpdated({48000, 2});
    AudioBus* bus = mixer.GetBusWithHandle(mixer.CreateBus());
    ASSERT_NE(bus, nullptr);
    // The slot keeps this effect alive after the temporary pointer is gone, unlike a band slot of
    // the EQ.
    bus->SetEffect(0, Make(QFAL_EFFECT_GAIN, {0, 2.0}));
    mixer.GetMainBus()->SetEffect(0, Make(QFAL_EFFECT_GAIN, {0, 3.0}));
    CEmitter emitter;
    // The bus doubles and the main bus triples, so the output tells which of them ran: 1 * 2 * 3 =
    // 6 with both, 3 with the main bus alone and 2 with the created bus alone.
    const struct {
        const char* what;
        bool linked, busBypassed, mainBypassed;
        float out;                                // what a 1 in the bus's buffer becomes
    } cases[] = {
        {"a bus without emitters", false, false, false, 3.0f},
        {"a linked bus", true, false, false, 6.0f},
        {"a bypassed bus", true, true, false, 3.0f},
        {"a bypassed main bus", true, false, true, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.linked) bus->LinkEmitter(&emitter);
        else bus->UnlinkEmitter(&emitter);
        bus->SetBypassState(c.busBypassed);
        mixer.GetMainBus()->SetBypassState(c.mainBypassed);
        // Clears what the previous case left in the buffers; the ones below have to be written
        // after this.
        mixer.ResizeAndClearBuffers(2, 2, 4);
        std::fill(bus->GetMixBuffer().GetData(), bus->GetMixBuffer().GetData() + 8, 1.0f);
        std::vector<float> out(8, 0.0f);
        mixer.Process(out.data(), 2, 4);
        EXPECT_EQ(out, std::vector<float>(8, c.out));
    }
    // The bus holds a pointer to this local emitter, which is destroyed before the mixer, so the
    // link must be gone by then.
    bus->UnlinkEmitter(&emitter);
    g_pAudioMixer = nullptr;

    AudioBuffer none;
    none.ExpandToFit(0, 0);
    EXPECT_EQ(none.GetNumChannels(), 1);
    EXPECT_EQ(none.GetNumFrames(), 1);
    ASSERT_NE(none.GetData(), nullptr);
    EXPECT_EQ(none.GetData()[0], 0.0f);
}

namespace {

class EqEntryPointTest : public audiotest::EngineTest {};

TEST_F(EqEntryPointTest, RegisterBandChecksTheBandAndTheChain)
{
    double eqParams[1] = {0};
    double gainParams[2] = {0, 1};
    int32_t eq = -1, outer = -1, gain = -1;
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_EQ, eqParams, &eq), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_EQ, eqParams, &outer), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_GAIN, gainParams, &gain), QFAL_SUCCESS);
    // The rows run in order and build on each other: outer must take eq in before eq asking for
    // outer becomes a cycle. Effect -1 empties a slot, a band outside 0 to 7 is an invalid value,
    // and a handle that is unknown or names something other than an EQ is an invalid index.
    struct Case {
        int32_t eq, band, effect;
        qfal_result_t result;
    } cases[] = {
        {eq, 0, gain, QFAL_SUCCESS},        {eq, 7, -1, QFAL_SUCCESS},     {eq, 8, gain, QFAL_INVALID_VALUE},
        {eq, -1, gain, QFAL_INVALID_VALUE}, {eq, 1, eq, QFAL_INVALID_STATE}, {outer, 0, eq, QFAL_SUCCESS},
        {eq, 2, outer, QFAL_INVALID_STATE}, {gain, 0, eq, QFAL_INVALID_INDEX}, {12345, 0, gain, QFAL_INVALID_INDEX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QFAL_EQRegisterBand(c.eq, c.band, c.effect), c.result) << c.eq << " " << c.band << " " << c.effect;
}

} // namespace
