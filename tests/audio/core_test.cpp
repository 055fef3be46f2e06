// The engine's core: buffer data, source parameters and states, errors, the
// panning table, distance attenuation and Doppler against the equations
// OpenAL 1.1 publishes, and the mix loop's gain ramps,
// 16-bit output, loop crossing and a stream that runs dry inside its family.
#include <cmath>
#include <limits>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/buffer_queue.h"
#include "audio/engine/engine.h"
#include "audio/engine/mixer.h"

using namespace audiotest;

namespace {

class CoreTest : public EngineTest {
protected:
    uint32_t NewSource()
    {
        uint32_t id = 0;
        qfalGenSources(1, &id);
        return id;
    }
    uint32_t NewBuffer(int format, const void* data, int size, int rate)
    {
        uint32_t id = 0;
        qfalGenBuffers(1, &id);
        qfalBufferData(id, format, data, size, rate);
        return id;
    }
};

TEST_F(CoreTest, BufferDataChecksSizeAndFormat)
{
    static const std::vector<uint8_t> bytes(4096, 0);
    struct Case {
        int format;
        int size;
        int error;
        int frames;
    } cases[] = {
        {AL_FORMAT_MONO16, 1000, AL_NO_ERROR, 500},
        {AL_FORMAT_MONO16, 1001, AL_INVALID_VALUE, 0},
        {AL_FORMAT_QUAD16, 1000, AL_INVALID_ENUM, 0},
        {AL_FORMAT_STEREO16, 0, AL_INVALID_VALUE, 0},
        {AL_FORMAT_STEREO_FLOAT32, 800, AL_NO_ERROR, 100},
        {AL_FORMAT_STEREO8, 8, AL_NO_ERROR, 4},
        {AL_FORMAT_STEREO8, 9, AL_INVALID_VALUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        qfalGetError();
        uint32_t id = NewBuffer(c.format, bytes.data(), c.size, 44100);
        EXPECT_EQ(qfalGetError(), c.error);
        if (c.error == AL_NO_ERROR) {
            ALbuffer* b = g_pCurrentContext.load()->FindBuffer(id);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->frames, static_cast<uint32_t>(c.frames));
            EXPECT_EQ(b->loopEnd, static_cast<uint32_t>(c.frames));
            EXPECT_EQ(b->data, bytes.data());  // never copied
        }
        qfalDeleteBuffers(1, &id);
    }
}

TEST_F(CoreTest, ErrorsAndTexts)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {{0, "No error"},          {0xA001, "Invalid name"},     {0xA002, "Invalid enum"},
                 {0xA003, "Invalid value"}, {0xA004, "Invalid operation"}, {0xA005, "Out of memory"},
                 {0xA006, "Unknown error"}, {-1, "Unknown error"}};
    for (const Case& c : cases) EXPECT_STREQ(qfalGetString(c.code), c.text);

    qfalListenerf(AL_GAIN, -0.5f);
    EXPECT_EQ(qfalGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(qfalGetError(), AL_NO_ERROR);
    EXPECT_FLOAT_EQ(g_pCurrentContext.load()->listenerGain, 1.0f);

    qfalDistanceModel(0);
    EXPECT_EQ(qfalGetError(), AL_NO_ERROR);
    qfalDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED_FADE + 1);
    EXPECT_EQ(qfalGetError(), AL_INVALID_VALUE);

    int out = 0;
    qfalGetSourcei(999999, AL_SOURCE_STATE, &out);
    EXPECT_EQ(qfalGetError(), AL_INVALID_NAME);
    qfalSourcei(999999, AL_LOOPING, 1);  // set calls ignore unknown sources
    EXPECT_EQ(qfalGetError(), AL_NO_ERROR);
    qfalGetSourcei(NewSource(), AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(qfalGetError(), AL_INVALID_VALUE);
}

TEST_F(CoreTest, SourceParametersAndStates)
{
    static const int16_t samples[64] = {};
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    uint32_t s = NewSource();

    struct Range {
        int param;
        float bad;
        float good;
    } ranges[] = {{AL_CONE_INNER_ANGLE, 361, 90},  {AL_PITCH, -1, 2},      {AL_MIN_GAIN, 1.5f, 0.25f},
                  {AL_MAX_GAIN, -0.1f, 0.5f},     {AL_CONE_OUTER_GAIN, 2, 0.5f}, {AL_DOPPLER_SCALE, 1.1f, 0.5f},
                  {AL_REFERENCE_DISTANCE, -1, 3}, {AL_MAX_DISTANCE, -1, 50}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.param);
        qfalSourcef(s, r.param, r.bad);
        EXPECT_EQ(qfalGetError(), AL_INVALID_VALUE);
        qfalSourcef(s, r.param, r.good);
        EXPECT_EQ(qfalGetError(), AL_NO_ERROR);
        float got = 0;
        qfalGetSourcef(s, r.param, &got);
        EXPECT_FLOAT_EQ(got, r.good);
        // The integer call takes none of the float parameters, whatever the value.
        qfalSourcei(s, r.param, 0);
        EXPECT_EQ(qfalGetError(), AL_INVALID_ENUM);
        qfalGetSourcef(s, r.param, &got);
        EXPECT_FLOAT_EQ(got, r.good);
    }

    int value = -1;
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    qfalGetSourcei(s, AL_BUFFER, &value);
    EXPECT_EQ(value, 1);  // a flag, not the buffer's id

    qfalSourcePlay(s);
    qfalGetSourcei(s, AL_SOURCE_STATE, &value);
    EXPECT_EQ(value, AL_WAITING);
    qfalSourcei(s, AL_BUFFER, 0);
    EXPECT_EQ(qfalGetError(), AL_INVALID_VALUE);
    Render(16);  // the mix moves a waiting source with data to its pending state
    qfalGetSourcei(s, AL_SOURCE_STATE, &value);
    EXPECT_EQ(value, AL_PLAYING);

    bool stopped = true;
    qfalSourceFade(s, &stopped);
    EXPECT_FALSE(stopped);
    qfalSourcef(s, AL_GAIN, 0.5f);
    EXPECT_FLOAT_EQ(g_pCurrentContext.load()->FindSource(s)->targetGain, 0.0f);
    Render(16);
    qfalGetSourcei(s, AL_SOURCE_STATE, &value);
    EXPECT_EQ(value, AL_STOPPED);

    qfalDeleteSources(1, &s);
    uint32_t again = NewSource();
    EXPECT_EQ(again, s);  // released sources are reused with their ids
}

// The parameters with only a lower bound take any value from 0 up, infinity included
// (an emitter may fall off over an endless distance); NaN and negatives stay refused.
// Their integer readings of infinity give the largest int.
TEST_F(CoreTest, UnboundedParametersTakeInfinityButNotNaN)
{
    static const int16_t samples[64] = {};
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        int param;
        bool readsAsFloat;  // the float getter gives back the stored value
        bool truncatedInt;  // the int getter gives it truncated
    } rows[] = {{AL_PITCH, true, false},           {AL_GAIN, false, false},
                {AL_REFERENCE_DISTANCE, true, true}, {AL_ROLLOFF_FACTOR, true, true},
                {AL_MAX_DISTANCE, true, true},     {AL_SEC_OFFSET, false, false},
                {AL_SAMPLE_OFFSET, false, false},  {AL_BYTE_OFFSET, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        uint32_t s = NewSource();
        qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
        for (float bad : {nan, -inf, -1.0f}) {
            qfalSourcef(s, r.param, bad);
            EXPECT_EQ(qfalGetError(), AL_INVALID_VALUE) << bad;
        }
        qfalSourcef(s, r.param, inf);
        EXPECT_EQ(qfalGetError(), AL_NO_ERROR);
        if (r.readsAsFloat) {
            float got = 0;
            qfalGetSourcef(s, r.param, &got);
            EXPECT_EQ(got, inf);
        }
        if (r.truncatedInt) {
            int got = 0;
            qfalGetSourcei(s, r.param, &got);
            EXPECT_EQ(got, std::numeric_limits<int>::max());
        }
        ALsource* source = g_pCurrentContext.load()->FindSource(s);
        if (r.param == AL_GAIN) {
            EXPECT_EQ(source->targetGain, inf);  // read back is the current gain
        }
        EXPECT_LE(source->sampleOffset, 64u);  // the offsets stop at the buffer's end
        qfalDeleteSources(1, &s);
    }
}

TEST_F(CoreTest, StereoPanningRows)
{
    const float h = std::sqrt(0.5f);
    struct Row {
        int p;
        float left;
        float right;
    } rows[] = {{0, h, h}, {128, 0, 1}, {256, h, h}, {384, 1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p);
        EXPECT_NEAR(device.panningTable[r.p][0], r.left, 1e-6);
        EXPECT_NEAR(device.panningTable[r.p][1], r.right, 1e-6);
    }
    ALCdevice_struct six;
    six.format = AL_FORMAT_51CHN32;
    six.initPanning();
    EXPECT_EQ(six.numChannels, 6);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(six.channelMap[j], j);
    ALCdevice_struct seven;
    seven.format = AL_FORMAT_61CHN32;
    seven.initPanning();
    EXPECT_EQ(seven.numChannels, 7);  // every slot of a seven-channel frame is written
}

// The speaker layout text moves named ring speakers and orders the ring by angle; the
// configuration gives none, so the built-in rings stay as they are.
TEST(SpeakerLayout, NamedSpeakersTakeTheirAnglesAndTheRingIsOrdered)
{
    LogCapture::Install();
    const std::vector<SpeakerPosition> quad = {{4, -135}, {0, -45}, {1, 45}, {5, 135}};
    struct Case {
        const char* text;
        std::vector<SpeakerPosition> ring;        // identities and angles afterwards
        const char* logged;                       // "" none
    } cases[] = {
        {"", quad, ""},
        {" front-left = -20 , back-right=170", {{4, -135}, {0, -20}, {1, 45}, {5, 170}}, ""},
        {"back-left=90", {{0, -45}, {1, 45}, {4, 90}, {5, 135}}, ""},
        {"middle=10,front-right=50", {{4, -135}, {0, -45}, {1, 50}, {5, 135}}, "Unknown speaker for layout: \"middle\"\n"},
        {"front-left=-200", quad, "Invalid angle for speaker \"front-left\": -200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture::Clear();
        std::vector<SpeakerPosition> ring = quad;
        ParseSpeakerLayout("layout", c.text, ring);
        ASSERT_EQ(ring.size(), c.ring.size());
        for (size_t i = 0; i < ring.size(); ++i) {
            EXPECT_EQ(ring[i].identity, c.ring[i].identity) << i;
            EXPECT_EQ(ring[i].degrees, c.ring[i].degrees) << i;
        }
        if (c.logged[0] != '\0') {
            EXPECT_TRUE(LogCapture::Contains(c.logged));
        }
    }
    EXPECT_FALSE(ConfigValueExists(nullptr, "layout"));
    EXPECT_STREQ(GetConfigValue(nullptr, "layout", "dflt"), "dflt");
    EXPECT_EQ(GetConfigValueInt(nullptr, "frequency", 7), 7);
    EXPECT_EQ(GetConfigValueFloat(nullptr, "gain", 0.5f), 0.5f);
    EXPECT_TRUE(GetConfigValueBool(nullptr, "scalemix", true));
}

// The distance equations OpenAL 1.1 publishes, written from its text.
double Published(int model, double d, double ref, double max, double r)
{
    switch (model) {
    case AL_INVERSE_DISTANCE_CLAMPED: d = std::min(std::max(d, ref), max); [[fallthrough]];
    case AL_INVERSE_DISTANCE: return ref / (ref + r * (d - ref));
    case AL_LINEAR_DISTANCE_CLAMPED: d = std::min(std::max(d, ref), max); [[fallthrough]];
    case AL_LINEAR_DISTANCE: return 1.0 - r * (std::min(d, max) - ref) / (max - ref);
    case AL_EXPONENT_DISTANCE_CLAMPED: d = std::min(std::max(d, ref), max); [[fallthrough]];
    case AL_EXPONENT_DISTANCE: return std::pow(d / ref, -r);
    default: return 1.0;
    }
}

TEST_F(CoreTest, DistanceModelsFollowThePublishedEquations)
{
    struct Case {
        double d, ref, max, r;
    } cases[] = {{10, 1, 100, 1}, {50, 2, 100, 0.5}, {0.5, 1, 100, 1}, {150, 1, 100, 2}, {3, 1, 4, 1}};
    int models[] = {AL_INVERSE_DISTANCE, AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE,
                    AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED};
    for (int model : models) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << model << std::dec << " d=" << c.d);
            float got = CalcDistanceAttenuation(model, static_cast<float>(c.d), static_cast<float>(c.ref),
                                                static_cast<float>(c.max), static_cast<float>(c.r));
            double want = Published(model, c.d, c.ref, c.max, c.r);
            EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want)));
        }
    }
    EXPECT_NEAR(CalcDistanceAttenuation(AL_INVERSE_DISTANCE, 10, 1, 100, 1), 0.1, 1e-7);
    EXPECT_NEAR(CalcDistanceAttenuation(AL_LINEAR_DISTANCE, 10, 1, 100, 1), 1.0 - 9.0 / 99.0, 1e-7);
    EXPECT_EQ(CalcDistanceAttenuation(0, 10, 1, 100, 1), 1.0f);
}

TEST_F(CoreTest, GainsPanningAndDoppler)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    const float orientation[6] = {0, 0, -1, 0, 1, 0};
    qfalListenerfv(AL_ORIENTATION, orientation);
    ALsource s;
    SMixingParams out{};
    const float h = std::sqrt(0.5f);
    struct Case {
        float x, z;
        float left, right;
    } cases[] = {
        {0, -5, 0.2f * h, 0.2f * h},  // ahead at distance 5
        {5, 0, 0.0f, 0.2f},           // to the right
        {-5, 0, 0.2f, 0.0f},          // to the left
        {0, 0, h, h},                 // at the listener
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        s.position[0] = c.x;
        s.position[2] = c.z;
        s.calcSourceParams(ctx, &device, 1.0f, &out, true);
        EXPECT_NEAR(out.gains[0], c.left, 1e-6);
        EXPECT_NEAR(out.gains[1], c.right, 1e-6);
        EXPECT_FLOAT_EQ(out.pitch, 1.0f);
    }

    s.position[0] = 0;
    s.position[2] = -10;
    qfalListener3f(AL_VELOCITY, 0, 0, -342.3f);  // towards the source at the speed of sound less one
    s.calcSourceParams(ctx, &device, 1.0f, &out, true);
    EXPECT_NEAR(out.pitch, (343.3 + 342.3) / 343.3, 1e-5);
    qfalListener3f(AL_VELOCITY, 0, 0, -1000.0f);  // faster than sound: limited to c - 1
    s.calcSourceParams(ctx, &device, 1.0f, &out, true);
    EXPECT_NEAR(out.pitch, (343.3 + 342.3) / 343.3, 1e-5);
    s.dopplerScale = 0.0f;
    s.calcSourceParams(ctx, &device, 1.0f, &out, true);
    EXPECT_FLOAT_EQ(out.pitch, 1.0f);
}

TEST_F(CoreTest, ConeGainInsideAtAndBeyondItsAngles)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    const float orientation[6] = {0, 0, -1, 0, 1, 0};
    qfalListenerfv(AL_ORIENTATION, orientation);
    const float h = std::sqrt(0.5f);
    // The source sits ahead at distance 1 (no attenuation); its direction sets the angle.
    struct Case {
        float inner, outer;
        float dx, dz;                             // direction; zero counts as 90 degrees
        float cone;
    } cases[] = {
        {90, 180, 0, 1, 1.0f},                    // facing the listener: inside
        {90, 180, 1, 0, 1.0f},                    // 90 degrees, at the inner edge: ramp start
        {90, 180, 0, -1, 0.25f},                  // facing away: at the outer edge
        {60, 120, 1, 0, 0.625f},                  // half way along the ramp
        {90, 90, 1, 0, 0.25f},                    // equal angles: the edge takes the outer gain
        {90, 90, 0, 0, 0.25f},
        {90, 90, 0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inner << "/" << c.outer << " " << c.dx << "," << c.dz);
        ALsource s;
        s.position[2] = -1;
        s.direction[0] = c.dx;
        s.direction[2] = c.dz;
        s.coneInnerAngle = c.inner;
        s.coneOuterAngle = c.outer;
        s.coneOuterGain = 0.25f;
        SMixingParams out{};
        s.calcSourceParams(ctx, &device, 1.0f, &out, true);
        EXPECT_FALSE(std::isnan(out.gains[0]));
        EXPECT_NEAR(out.gains[0], c.cone * h, 1e-5);
        EXPECT_NEAR(out.gains[1], c.cone * h, 1e-5);
    }
}

TEST(MixTest, RampsTheChangingSlotLinearly)
{
    ALCdevice_struct device;
    device.initPanning();
    const int n = 8;
    std::vector<float> source(2 * n, 1.0f), out(2 * n, 0.0f);
    float from[9] = {1, 1}, to[9] = {0, 1};
    Mix(&device, 2, source.data(), 2, out.data(), from, to, n, 0, n);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(out[2 * k], 1.0f - static_cast<float>(k) / n, 1e-6) << k;
        EXPECT_FLOAT_EQ(out[2 * k + 1], 1.0f);
    }
    EXPECT_FLOAT_EQ(from[0], 0.0f);  // the ramp ran its length and landed on its target
}

// A constant gain adds every frame, a gain of 0 too: a sample of no number reaches the
// destination as one, where skipping the slot would hide it.
TEST(MixTest, AConstantGainAddsEveryFrameEvenAtZero)
{
    ALCdevice_struct device;
    device.initPanning();
    const int n = 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> source = {0.5f, 0.5f, nan, nan, 0.25f, 0.25f, 1.0f, 1.0f}, out(2 * n, 1.0f);
    float from[9] = {0, 2}, to[9] = {0, 2};
    Mix(&device, 2, source.data(), 2, out.data(), from, to, n, 0, n);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        if (k == 1) {
            EXPECT_TRUE(std::isnan(out[2 * k]));
            EXPECT_TRUE(std::isnan(out[2 * k + 1]));
        } else {
            EXPECT_FLOAT_EQ(out[2 * k], 1.0f);
            EXPECT_FLOAT_EQ(out[2 * k + 1], 1.0f + 2.0f * source[2 * k + 1]);
        }
    }
    EXPECT_FLOAT_EQ(from[0], 0.0f);
    EXPECT_FLOAT_EQ(from[1], 2.0f);   // a constant gain leaves gainsFrom as it was
}

TEST(MixTest, StereoRoutingFactors)
{
    struct Case {
        int format;
        int channels;
        int slot;                                 // for source channel 0
        float factor;
    } cases[] = {
        {AL_FORMAT_MONO_FLOAT32, 1, 0, 0.707f}, {AL_FORMAT_STEREO_FLOAT32, 2, 1, 0.0f},
        {AL_FORMAT_51CHN32, 6, 2, 0.707f},      {AL_FORMAT_71CHN32, 8, 6, 0.5f},
        {AL_FORMAT_71CHN32, 8, 4, 1.0f},        {AL_FORMAT_QUAD32, 4, 2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ALCdevice_struct d;
        d.format = c.format;
        d.initPanning();
        ASSERT_EQ(d.numChannels, c.channels);
        EXPECT_FLOAT_EQ(get_mix_gain(&d, 2, c.channels, 0, c.slot), c.factor);
    }
}

TEST_F(CoreTest, SixteenBitOutputClamps)
{
    // The last frame of a buffer is only ever an interpolation partner, never a frame of its own.
    static const float samples[10] = {1.0f, -1.0f, 0.99999f, -0.5f, 2.0f, -3.0f, 0.0f, 0.25f, 0.0f, 0.0f};
    uint32_t buffer = NewBuffer(AL_FORMAT_STEREO_FLOAT32, samples, sizeof(samples), 48000);
    uint32_t s = NewSource();
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
    qfalSourcePlay(s);
    ALCdevice_struct d16;  // 48 kHz stereo, 16-bit
    d16.initPanning();
    std::vector<int16_t> out(8, 99);
    g_mixerTimestamp = 0;
    aluMixData(&d16, out.data(), 4, true);
    const int16_t want[8] = {32767, -32768, 32767, -16384, 32767, -32768, 0, 8192};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

// A source's loop section on its buffer's frames: an end of 0 is the frame count, a start
// beyond the end is the end less one, with no end set the frame count less one.
TEST_F(CoreTest, LoopSectionLimitsOfASource)
{
    static const std::vector<int16_t> samples(1000, 0);
    const uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples.data(), int(samples.size() * 2), 1000);
    const uint32_t s = NewSource();
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    const ALsource* source = g_pCurrentContext.load()->FindSource(s);
    const struct {
        int param;
        double seconds;
        uint32_t start, end;                      // the section afterwards
    } steps[] = {
        {AL_LOOP_END, 0.0, 0, 1000}, {AL_LOOP_START, 2.0, 999, 1000}, {AL_LOOP_START, 0.0, 0, 1000},
        {AL_LOOP_END, 0.5, 0, 500},  {AL_LOOP_START, 0.9, 499, 500},  {AL_LOOP_END, 0.25, 499, 500},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << step.param << std::dec << " " << step.seconds);
        qfalSourced(s, step.param, step.seconds);
        EXPECT_EQ(source->loopStart, step.start);
        EXPECT_EQ(source->loopEnd, step.end);
    }
}

// A source's start within the period follows its play time: 100 frames after the end of
// the last mix it starts 100 frames into the next period; a whole period or more after
// it, or before it, at the period's first frame.
TEST_F(CoreTest, APlayTimeInsideThePeriodStartsTheSourceThere)
{
    static const std::vector<float> samples(2 * 1024, 0.5f);
    const uint32_t buffer = NewBuffer(AL_FORMAT_STEREO_FLOAT32, samples.data(), int(samples.size() * sizeof(float)), 48000);
    const struct {
        int64_t delay;                            // frames from the last mix's end to the play
        int start;                                // the first frame the source is heard in
    } cases[] = {{100, 100}, {255, 255}, {256, 0}, {1000, 0}, {-5, 0}};
    const int64_t mixEnd = 1000000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        uint32_t s = NewSource();
        qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
        qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
        qfalSourcePlay(s);
        // The play time rounded up to the next nanosecond, so that it lies on or just past the frame.
        const int64_t ns = c.delay >= 0 ? (c.delay * 1000000000 + 47999) / 48000 : c.delay * 1000000000 / 48000;
        g_pCurrentContext.load()->FindSource(s)->playTimestamp = mixEnd + ns;
        g_mixerTimestamp = mixEnd;
        std::vector<float> out(2 * 256, 0.0f);
        aluMixData(&device, out.data(), 256, true);
        int first = -1;
        for (int f = 0; f < 256 && first < 0; ++f)
            if (out[2 * f] != 0.0f) first = f;
        EXPECT_EQ(first, c.start);
        qfalSourceStop(s);
        qfalDeleteSources(1, &s);
    }
    g_mixerTimestamp = 0;
}

// An endless gain (its range has no top) makes NaN in the mix: none reaches the device,
// as a float, or as a 16-bit sample (where the conversion of NaN is undefined).
TEST_F(CoreTest, AnEndlessGainSendsTheDeviceNoNaN)
{
    static const float samples[10] = {0.0f, 0.5f, -0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t buffer = NewBuffer(AL_FORMAT_STEREO_FLOAT32, samples, sizeof(samples), 48000);
    std::vector<float> mixed[2];  // float, 16-bit
    for (int bytes : {4, 2}) {
        SCOPED_TRACE(bytes);
        uint32_t s = NewSource();
        qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
        qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
        qfalSourcef(s, AL_GAIN, std::numeric_limits<float>::infinity());
        qfalSourcePlay(s);
        ALCdevice_struct d;  // 48 kHz stereo
        if (bytes == 4) d.format = AL_FORMAT_STEREO_FLOAT32;
        d.initPanning();
        std::vector<float> out(4, 99.0f);  // room for either format
        g_mixerTimestamp = 0;
        aluMixData(&d, out.data(), 2, true);
        std::vector<float>& got = mixed[bytes == 2];
        for (int i = 0; i < 4; ++i)
            got.push_back(bytes == 4 ? out[i] : reinterpret_cast<const int16_t*>(out.data())[i] / 32768.0f);
        for (float v : got) EXPECT_FALSE(std::isnan(v));
        qfalDeleteSources(1, &s);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mixed[1][i], std::clamp(mixed[0][i], -1.0f, 32767.0f / 32768.0f)) << i;
}

TEST_F(CoreTest, LoopCrossingWrapsIntoTheLoopStart)
{
    std::vector<int16_t> samples(10);
    for (int i = 0; i < 10; ++i) samples[i] = static_cast<int16_t>(i * 1000);
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples.data(), 20, 48000);
    uint32_t s = NewSource();
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    qfalSourcei(s, AL_LOOPING, 1);
    qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
    qfalSourced(s, AL_LOOP_START, 2.5 / 48000);
    qfalSourced(s, AL_LOOP_END, 6.5 / 48000);
    qfalSourcePlay(s);
    std::vector<float> first = Render(7), second = Render(5);
    const int want[12] = {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3};
    for (int k = 0; k < 12; ++k) {
        float got = k < 7 ? first[2 * k] : second[2 * (k - 7)];
        EXPECT_FLOAT_EQ(got, want[k] * 1000 / 32768.0f) << k;
    }
    // The loop section belongs to this source: the buffer's own section is untouched.
    EXPECT_EQ(g_pCurrentContext.load()->FindBuffer(buffer)->loopEnd, 10u);
}

TEST_F(CoreTest, AStepLongerThanTheLoopSectionStaysInIt)
{
    std::vector<int16_t> samples(10);
    for (int i = 0; i < 10; ++i) samples[i] = static_cast<int16_t>(i * 1000);
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples.data(), 20, 48000);
    uint32_t s = NewSource();
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    qfalSourcei(s, AL_LOOPING, 1);
    qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
    qfalSourcef(s, AL_PITCH, 3.0f);                // three frames a step over a two-frame loop
    qfalSourced(s, AL_LOOP_START, 2.5 / 48000);
    qfalSourced(s, AL_LOOP_END, 4.5 / 48000);
    qfalSourcePlay(s);
    std::vector<float> first = Render(6), second = Render(4);
    const int want[10] = {0, 3, 2, 3, 2, 3, 2, 3, 2, 3};
    for (int k = 0; k < 10; ++k) {
        float got = k < 6 ? first[2 * k] : second[2 * (k - 6)];
        EXPECT_FLOAT_EQ(got, want[k] * 1000 / 32768.0f) << k;
    }
}

// The advance of one period, where the step times the period's frames passes 32 bits, and
// where the pitch gives no usable step at all: a step past what a frame's fraction can take,
// or none for a pitch factor that is not a number or below 0.
TEST_F(CoreTest, AdvanceOfLongPeriodsAndUnusablePitches)
{
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        float pitch;
        float pitchFactor;
        int frames;
        uint32_t offset;
        int32_t fraction;
    } cases[] = {
        {"pitch 256 over 1,024 frames", 256.0f, 1.0f, 1024, 262144, 0},
        {"pitch 256 over 4,096 frames", 256.0f, 1.0f, 4096, 1048576, 0},
        {"pitch 255.5 over 1,024 frames", 255.5f, 1.0f, 1024, 261632, 0},
        {"a pitch past any step", 1.0e30f, 1.0f, 1, 2000000000 >> 14, 2000000000 & 16383},
        {"a pitch factor that is not a number", 1.0f, nan, 1024, 0, 0},
        {"a pitch factor below 0", 1.0f, -1.0f, 1024, 0, 0},
    };
    std::vector<uint8_t> samples(1100000, 128);
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO8, samples.data(), static_cast<int>(samples.size()), 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t id = NewSource();
        qfalSourcei(id, AL_BUFFER, static_cast<int>(buffer));
        qfalSourcei(id, AL_SOURCE_NON_POSITIONAL, 1);
        qfalSourcef(id, AL_PITCH, c.pitch);
        qfalSourcePlay(id);
        Render(1);                                 // starts it
        ALsource* s = g_pCurrentContext.load()->FindSource(id);
        ASSERT_EQ(s->state, AL_PLAYING);
        s->sampleOffset = 0;
        s->fraction = 0;
        s->pitchFactor = c.pitchFactor;
        aluAdvanceSource(&device, c.frames);
        EXPECT_EQ(s->state, AL_PLAYING);
        EXPECT_EQ(s->sampleOffset, c.offset);
        EXPECT_EQ(s->fraction, c.fraction);
        qfalSourceStop(id);
        qfalDeleteSources(1, &id);
    }
    qfalDeleteBuffers(1, &buffer);
}

// Two streams in one family, the head on the left channel and its follower on the right,
// carrying the same ramp. The head runs dry part way through a period while the follower
// plays on; once the head has data again both must go on from the same stream frame.
TEST_F(CoreTest, AStreamThatRanDryKeepsItsFamilyAligned)
{
    BufferQueuePool* pool = Engine::Get()->GetBufferQueuePool();
    auto feed = [](BufferQueue* queue, int channel, int64_t firstFrame) {
        DecodingBuffer* block = queue->GetFreeBuffer();
        ASSERT_NE(block, nullptr);
        block->SetAttributes(48000, 2, 2);
        auto* samples = reinterpret_cast<int16_t*>(block->GetWritePtr());
        for (int i = 0; i < 100; ++i) {
            samples[2 * i + channel] = static_cast<int16_t>(10 * (firstFrame + i));
            samples[2 * i + 1 - channel] = 0;
        }
        block->PushWaypoint(0, firstFrame);
        block->WroteBytes(400);
        queue->ReturnFilledBuffer(block);
    };
    BufferQueue* headQueue = pool->GetQueue();
    BufferQueue* followerQueue = pool->GetQueue();
    uint32_t ids[2] = {NewSource(), NewSource()};
    for (uint32_t id : ids) {
        qfalSourcei(id, AL_SOURCE_TYPE, AL_STREAMING);
        qfalSourcei(id, AL_SOURCE_NON_POSITIONAL, 1);
    }
    qfalSourcePtr(ids[0], AL_SOURCE_BUFFER_QUEUE, headQueue);
    qfalSourcePtr(ids[1], AL_SOURCE_BUFFER_QUEUE, followerQueue);
    qfalSourcei(ids[1], AL_SOURCE_SYNC, static_cast<int>(ids[0]));
    feed(headQueue, 0, 0);
    feed(followerQueue, 1, 0);
    feed(followerQueue, 1, 100);
    qfalSourcePlayv(2, ids);

    std::vector<float> first = Render(160);      // the head's 100 frames run out at frame 100
    EXPECT_FLOAT_EQ(first[2 * 50], first[2 * 50 + 1]);
    EXPECT_EQ(first[2 * 120], 0.0f);
    EXPECT_FLOAT_EQ(first[2 * 120 + 1], 1200 / 32768.0f);
    std::vector<float> held = Render(20);        // the dry head holds its follower back
    for (float v : held) EXPECT_EQ(v, 0.0f);
    int state = 0;
    qfalGetSourcei(ids[1], AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_WAITING);

    feed(headQueue, 0, 100);
    std::vector<float> resumed = Render(20);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(resumed[2 * k + 1], (1600 + 10 * k) / 32768.0f);
        EXPECT_FLOAT_EQ(resumed[2 * k], resumed[2 * k + 1]);
    }
    qfalSourceStopv(2, ids);
}

// A family started one member at a time: the mixes between the first start and the last
// hold the started head back, and the family then plays from its first frame together.
TEST_F(CoreTest, AFamilyWaitsForItsLastMemberToStart)
{
    static int16_t samples[512];
    for (int i = 0; i < 512; ++i) samples[i] = static_cast<int16_t>(1000 + i);
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    uint32_t ids[2] = {NewSource(), NewSource()};
    for (uint32_t id : ids) {
        qfalSourcei(id, AL_SOURCE_NON_POSITIONAL, 1);
        qfalSourcei(id, AL_BUFFER, static_cast<int>(buffer));
    }
    qfalSourcei(ids[1], AL_SOURCE_SYNC, static_cast<int>(ids[0]));

    qfalSourcePlay(ids[0]);
    for (float v : Render(20)) EXPECT_EQ(v, 0.0f);  // the follower has not been started
    int state = 0;
    qfalGetSourcei(ids[0], AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_WAITING);

    qfalSourcePlay(ids[1]);
    Render(20);
    int offsets[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        qfalGetSourcei(ids[k], AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PLAYING);
        qfalGetSourcei(ids[k], AL_SAMPLE_OFFSET, &offsets[k]);
    }
    EXPECT_GT(offsets[0], 0);
    EXPECT_EQ(offsets[0], offsets[1]);                // released together
    qfalSourceStopv(2, ids);
    qfalDeleteSources(2, ids);
    qfalDeleteBuffers(1, &buffer);
}

TEST_F(CoreTest, DeletingABufferInUseStopsItsSource)
{
    static const int16_t samples[512] = {};
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    uint32_t s = NewSource();
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    qfalSourcePlay(s);
    Render(32);
    qfalDeleteBuffers(1, &buffer);
    int state = 0;
    qfalGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(g_pCurrentContext.load()->FindSource(s)->currentBuffer, nullptr);
    Render(32);  // nothing left to read
}

// Deleting a playing source takes it out of the mix: the buffer it played can then be
// deleted (only listed sources are detached from it) without the mix reading freed samples.
TEST_F(CoreTest, ADeletedPlayingSourceIsNoLongerMixed)
{
    std::vector<int16_t>* samples = new std::vector<int16_t>(4096, 8000);
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples->data(), int(samples->size() * 2), 48000);
    uint32_t s = NewSource();
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    qfalSourcei(s, AL_LOOPING, 1);
    qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
    qfalSourcePlay(s);
    auto peak = [](const std::vector<float>& block) {
        float p = 0;
        for (float v : block) p = std::max(p, std::fabs(v));
        return p;
    };
    Render(64);
    ASSERT_GT(peak(Render(64)), 0.05f);
    qfalDeleteSources(1, &s);
    qfalDeleteBuffers(1, &buffer);
    delete samples;                               // the caller's samples go with the buffer
    EXPECT_EQ(peak(Render(64)), 0.0f) << "the deleted source is not mixed";
    EXPECT_EQ(NewSource(), s);                    // released and reused as before
}

// A source pointed at a bus directly (no emitter moves it) is moved to the main bus when
// the bus is freed: it goes on being heard, and the mix never writes into the freed bus.
TEST_F(CoreTest, ASourceOnAFreedBusKeepsMixingThroughTheMainBus)
{
    static const std::vector<int16_t> samples(4096, 8000);
    uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples.data(), int(samples.size() * 2), 48000);
    uint32_t s = NewSource();
    qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
    qfalSourcei(s, AL_LOOPING, 1);
    qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
    int32_t handle = -1;
    ASSERT_EQ(QFAL_BusCreate(&handle), QFAL_SUCCESS);
    AudioBus* bus = g_pAudioMixer.load()->GetBusWithHandle(handle);
    qfalSourcePtr(s, AL_SOURCE_BUS, bus);
    qfalSourcePlay(s);
    auto peak = [](const std::vector<float>& block) {
        float p = 0;
        for (float v : block) p = std::max(p, std::fabs(v));
        return p;
    };
    Render(64);
    EXPECT_GT(peak(Render(64)), 0.05f) << "heard through the created bus";
    ASSERT_EQ(QFAL_BusFree(handle), QFAL_SUCCESS);
    EXPECT_EQ(g_pCurrentContext.load()->FindSource(s)->bus, g_pAudioMixer.load()->GetMainBus());
    EXPECT_GT(peak(Render(64)), 0.05f) << "still heard, now through the main bus";
    qfalSourceStop(s);
    qfalDeleteSources(1, &s);
    qfalDeleteBuffers(1, &buffer);
}

} // namespace

namespace {

class ResampleTest : public EngineTest {};

// The interpolation walk written out frame by frame, loop wraps included.
std::vector<float> WalkReference(const std::vector<int16_t>& s, int step, uint32_t ls, uint32_t le, int frames)
{
    std::vector<float> out;
    uint32_t cur = 0, frac = 0;
    for (int k = 0; k < frames; ++k) {
        uint32_t partner = (cur < le && cur + 1 >= le) ? ls : cur + 1;
        float t = static_cast<float>(frac) / 16384;
        out.push_back(s[cur] / 32768.0f * (1.0f - t) + s[partner] / 32768.0f * t);
        frac += static_cast<uint32_t>(step);
        uint32_t next = cur + (frac >> 14);
        frac &= 16383;
        if (cur < le && next >= le) next = ls + (next - le);
        cur = next;
    }
    return out;
}

// Each format's resampler at half speed over a three-frame buffer: the frames, the
// half-way blends between them, the last frame held (nothing follows it), and the count
// stops at the frame whose advance ran out of the buffer.
TEST(Resamplers, EachFormatConvertsAndBlendsItsFrames)
{
    const uint8_t mono8[] = {192, 64, 255};
    const int16_t mono16[] = {16384, -16384, 32767};
    const float monoF[] = {0.5f, -0.5f, 0.25f};
    const uint8_t stereo8[] = {192, 64, 64, 192, 255, 0};
    const int16_t stereo16[] = {16384, -16384, -16384, 16384, 32767, -32768};
    const float stereoF[] = {0.5f, -0.5f, -0.5f, 0.5f, 0.25f, -1.0f};
    const float last8 = 127.0f / 128, last16 = 32767.0f / 32768;
    struct Case {
        const char* name;
        int (*resample)(float*, int, ALbuffer*, ALsource*, ALCdevice_struct*);
        const void* data;
        int channels;
        std::vector<float> frames;                // the three frames, channels interleaved
    } cases[] = {
        {"mono 8-bit", ResampleMono8BitToFloat, mono8, 1, {0.5f, -0.5f, last8}},
        {"mono 16-bit", ResampleMono16BitToFloat, mono16, 1, {0.5f, -0.5f, last16}},
        {"mono float", ResampleMonoFloatToFloat, monoF, 1, {0.5f, -0.5f, 0.25f}},
        {"stereo 8-bit", ResampleStereo8BitToFloat, stereo8, 2, {0.5f, -0.5f, -0.5f, 0.5f, last8, -1.0f}},
        {"stereo 16-bit", ResampleStereo16BitToFloat, stereo16, 2, {0.5f, -0.5f, -0.5f, 0.5f, last16, -1.0f}},
        {"stereo float", ResampleStereoFloatToFloat, stereoF, 2, {0.5f, -0.5f, -0.5f, 0.5f, 0.25f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALbuffer buffer;
        buffer.data = c.data;
        buffer.frames = 3;
        buffer.frequency = 48000;
        ALsource source;
        source.pitch = 0.5f;
        ALCdevice_struct device;
        device.frequency = 48000;
        std::vector<float> out(8 * size_t(c.channels), 9.0f);
        EXPECT_EQ(c.resample(out.data(), 8, &buffer, &source, &device), 5);
        const int ch = c.channels;
        for (int k = 0; k < ch; ++k) {
            auto frame = [&](int f) { return c.frames[size_t(f * ch + k)]; };
            const float want[] = {frame(0), (frame(0) + frame(1)) / 2, frame(1), (frame(1) + frame(2)) / 2, frame(2),
                                  frame(2)};
            for (int f = 0; f < 6; ++f) EXPECT_EQ(out[size_t(f * ch + k)], want[f]) << "frame " << f << " channel " << k;
        }
        EXPECT_EQ(source.sampleOffset, 0u) << "the walk leaves the source's position alone";
    }
}

TEST_F(ResampleTest, PitchedLoopsMatchTheFrameByFrameWalk)
{
    std::vector<int16_t> samples(40);
    for (int i = 0; i < 40; ++i) samples[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    for (float pitch : {0.6f, 1.0f, 1.75f, 3.3f}) {
        SCOPED_TRACE(pitch);
        uint32_t buffer = 0, s = 0;
        qfalGenBuffers(1, &buffer);
        qfalBufferData(buffer, AL_FORMAT_MONO16, samples.data(), 80, 48000);
        qfalGenSources(1, &s);
        qfalSourcei(s, AL_BUFFER, static_cast<int>(buffer));
        qfalSourcei(s, AL_LOOPING, 1);
        qfalSourcei(s, AL_SOURCE_NON_POSITIONAL, 1);
        qfalSourcef(s, AL_PITCH, pitch);
        qfalSourced(s, AL_LOOP_START, 5.5 / 48000);
        qfalSourced(s, AL_LOOP_END, 17.5 / 48000);
        qfalSourcePlay(s);
        std::vector<float> want = WalkReference(samples, static_cast<int>(pitch * 16384.0f), 5, 17, 256);
        for (int period = 0; period < 4; ++period) {
            std::vector<float> got = Render(64);
            for (int f = 0; f < 64; ++f) ASSERT_EQ(got[2 * f], want[period * 64 + f]) << period * 64 + f;
        }
        qfalSourceStop(s);
        qfalDeleteSources(1, &s);
        qfalDeleteBuffers(1, &buffer);
    }
}

} // namespace
