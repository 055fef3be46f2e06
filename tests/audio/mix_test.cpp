// Renders checked against files made by sox: plain voices of sox WAV images
// equal sox's own float conversion times the centre pan, a 44.1 kHz source
// equals numpy's linear interpolation at the engine's fixed-point step, loops
// equal the concatenated sections, and a whole run through SDL's disk driver
// writes the same samples. Skipped when sox (or numpy) is missing.
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/sounds.h"
#include "support/suite_paths.h"

using namespace audiotest;

namespace {

// Generates sounds with sox, plays them through the engine and compares the rendered floats with
// reference samples read from raw files. MakeSox supplies a WAV and its float twin; the fixture
// tests load the WAV with AddAsset, start it with Play and pull frames with Render, while the last
// test runs the engine in real time and reads what SDL wrote to disk. Sounds at the engine's own
// rate are compared exactly through Render; the resampled and disk runs allow an error of 1e-6.
const float kCentre = (1.0f - 0.0f) / std::sqrt(2.0f);  // a plain voice's gain on each slot

std::vector<float> ReadFloats(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    // Only whole floats count: 10 bytes give 2 floats and the last 2 bytes are dropped.
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// A sox-made WAV and sox's float conversion of it.
struct SoxSound {
    std::vector<uint8_t> wav;
    std::vector<float> samples;                   // interleaved, as sox converts them
};

// Returns an empty wav when either sox run fails, which callers must check first. The raw file
// stays in the temporary directory under this name, and the resampling test reads it from there.
SoxSound MakeSox(const std::string& name, const std::string& format, const std::string& synth)
{
    std::string dir = TempDir();
    std::string wav = dir + "/" + name + ".wav", raw = dir + "/" + name + ".f32";
    SoxSound s;
    if (!RunTool("sox -n " + format + " " + wav + " synth " + synth)) return s;
    // The floats are converted from the finished WAV, not synthesised again, so both hold the same
    // rounded samples, even for noise.
    if (!RunTool("sox " + wav + " -e floating-point -b 32 -t raw " + raw)) return s;
    s.wav = ReadFile(wav);
    s.samples = ReadFloats(raw);
    return s;
}

// Puts a LIST chunk of odd length before the "data" chunk and another after it.
std::vector<uint8_t> WithListChunks(const std::vector<uint8_t>& wav)
{
    // The size field says 5 for "INFOx", and the final zero is the pad byte that RIFF adds after
    // an odd chunk without counting it.
    static const uint8_t list[] = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0};
    // Skips "RIFF", the size and "WAVE" to reach the first chunk header.
    size_t data = 12;
    while (data + 8 <= wav.size() && std::memcmp(&wav[data], "data", 4) != 0) {
        uint32_t n;
        std::memcpy(&n, &wav[data + 4], 4);
        // A 16-byte chunk at 12 leads to 36; one of 5 bytes takes 8 + 5 + 1 = 14, pad included.
        data += 8 + n + (n & 1);
    }
    std::vector<uint8_t> out(wav.begin(), wav.begin() + static_cast<long>(data));
    out.insert(out.end(), std::begin(list), std::end(list));
    out.insert(out.end(), wav.begin() + static_cast<long>(data), wav.end());
    out.insert(out.end(), std::begin(list), std::end(list));
    return out;
}

class SoxMixTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The skip returns before the engine is started, and the test body does not run.
        if (!ToolAvailable("sox")) GTEST_SKIP() << "sox is not installed";
        EngineTest::SetUp();
    }
};

TEST_F(SoxMixTest, PlainVoicesEqualSoxConversionTimesTheCentrePan)
{
    struct Case {
        const char* name;
        const char* format;
        const char* synth;
        int channels;
    } cases[] = {
        {"s16_stereo", "-r 48000 -c 2 -b 16 -e signed", "0.02 sine 440 sine 1250", 2},
        {"s16_mono", "-r 48000 -c 1 -b 16 -e signed", "0.02 sine 700", 1},
        {"u8_mono_odd", "-r 48000 -c 1 -b 8 -e unsigned", "961s sine 300", 1},
        {"u8_stereo", "-r 48000 -c 2 -b 8 -e unsigned", "0.02 sine 300 sine 900", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoxSound sox = MakeSox(c.name, c.format, c.synth);
        ASSERT_FALSE(sox.wav.empty());
        int frames = static_cast<int>(sox.samples.size()) / c.channels;
        int32_t asset = AddAsset(WithListChunks(sox.wav));
        ASSERT_NE(Audio_GetSound(asset)->buffer, -1);
        ALbuffer* b = g_pCurrentContext.load()->FindBuffer(static_cast<uint32_t>(Audio_GetSound(asset)->buffer));
        // The buffer points into the block the host handed over: no copy.
        const uint8_t* block = blocks.back().data();
        // Strictly greater, because the WAV headers come before the samples in the block.
        EXPECT_GT(static_cast<const uint8_t*>(b->data), block);
        EXPECT_LT(static_cast<const uint8_t*>(b->data), block + blocks.back().size());

        Play(asset);
        // The 64 extra frames show the silence after the end. For 0.02 s, 960 frames, frames 0 to
        // 958 are compared, 959 is left out, and 960 to 1023 must be zero.
        std::vector<float> out = Render(frames + 64);
        size_t mismatches = 0;
        for (int f = 0; f < frames - 1; ++f) {        // a buffer's last frame is only a partner
            for (int slot = 0; slot < 2; ++slot) {
                // A mono sample feeds both slots; stereo keeps its channels apart.
                float want = sox.samples[static_cast<size_t>(f) * c.channels + (c.channels == 2 ? slot : 0)] * kCentre;
                mismatches += out[static_cast<size_t>(f) * 2 + slot] != want;
            }
        }
        EXPECT_EQ(mismatches, 0u);
        for (size_t i = static_cast<size_t>(frames) * 2; i < out.size(); ++i) EXPECT_EQ(out[i], 0.0f);
        // The cases share one engine, so a voice left playing would mix into the next render.
        QFAL_AudioStopAll(true);
    }
}

TEST_F(SoxMixTest, ResamplingMatchesNumpyInterpolation)
{
    if (!RunTool("/usr/bin/python3 -c 'import numpy'")) GTEST_SKIP() << "numpy is not installed";
    SoxSound sox = MakeSox("s16_44k", "-r 44100 -c 2 -b 16 -e signed", "0.05 sine 440 sine 3000");
    ASSERT_FALSE(sox.wav.empty());
    // 2000 output frames use 1837.5 source frames of the 2205 available, so the comparison ends
    // before the sound does.
    const int frames = 2000;
    std::string raw = TempDir() + "/s16_44k.f32", ref = TempDir() + "/s16_44k.ref";
    ASSERT_TRUE(RunTool("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/audio/resample_reference.py " + raw + " 2 44100 48000 " +
                    std::to_string(frames) + " " + ref));
    std::vector<float> want = ReadFloats(ref);
    ASSERT_EQ(want.size(), static_cast<size_t>(frames) * 2);
    Play(AddAsset(sox.wav));
    std::vector<float> got;
    // Each period advances 500 * 44100 / 48000 = 459.375 source frames, so dropping the fraction
    // between renders would shift the later ones.
    for (int period = 0; period < 4; ++period) {      // periods of 500 carry the fraction across
        std::vector<float> part = Render(frames / 4);
        got.insert(got.end(), part.begin(), part.end());
    }
    double worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(got[i]) - want[i]));
    EXPECT_LT(worst, 1e-6);
}

TEST_F(SoxMixTest, LoopsEqualTheConcatenatedSections)
{
    SoxSound sox = MakeSox("loop", "-r 48000 -c 1 -b 16 -e signed", "1000s sine 500");
    ASSERT_EQ(sox.samples.size(), 1000u);
    int32_t asset = AddAsset(sox.wav, 0, 1000.0f / 48000);
    int32_t v = static_cast<int32_t>(Play(asset, 0, true));
    // The half sample keeps rounding in the seconds from slipping to a neighbour: 100.5 lands on
    // sample 100 and 400.5 on 400.
    ASSERT_EQ(QFAL_LoopSetStart(v, 100.5 / 48000), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_LoopSetEnd(v, 400.5 / 48000), QFAL_SUCCESS);
    std::vector<float> want;
    // The first pass plays from sample 0 up to the loop end, which is exclusive; later passes
    // repeat the 300 samples 100 to 399.
    for (int i = 0; i < 400; ++i) want.push_back(sox.samples[i]);
    while (want.size() < 1500)
        for (int i = 100; i < 400; ++i) want.push_back(sox.samples[i]);
    std::vector<float> got;
    // The loop wraps at output frames 400, 700, 1000 and 1300, so both wraps inside a period and
    // one exactly on a boundary are covered.
    for (int period = 0; period < 3; ++period) {
        std::vector<float> part = Render(500);
        for (size_t f = 0; f < 500; ++f) got.push_back(part[f * 2]);
    }
    for (size_t i = 0; i < 1500; ++i) ASSERT_EQ(got[i], want[i] * kCentre) << i;
}

TEST(DiskDriverRender, WholeRunWritesSoxConversionTimesTheCentrePan)
{
    if (!ToolAvailable("sox")) GTEST_SKIP() << "sox is not installed";
    SoxSound sox = MakeSox("disk", "-r 48000 -c 2 -b 16 -e signed", "0.1 whitenoise");
    ASSERT_FALSE(sox.wav.empty());
    std::string out = TempDir() + "/disk_output.raw";
    std::remove(out.c_str());
    // SDL picks its driver when audio starts, so both variables must be set before QFAL_Init.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    LogCapture::Install();
    ASSERT_EQ(QFAL_Init(), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_DeviceGetProps().sampleRate, 48000);
    EXPECT_EQ(QFAL_DeviceGetProps().channels, 2);
    // The engine plays from this block without copying it, so it has to live until QFAL_Quit.
    std::vector<uint8_t> block = MakeBlock(sox.wav);
    QFAL_Asset record{"noise", nullptr, 0, 1.0f, 0, 0, 0.1f};
    int32_t index = -1;
    ASSERT_EQ(QFAL_AudioCreate(&record, &index), QFAL_SUCCESS);
    QFAL_WADLoadAssetAudioData(0, 0, block.data());
    Audio_GetSound(index)->Prepare();
    QFAL_Tick();
    QFAL_PlaybackProperties request = DefaultRequest(index);
    uint32_t voice = 0;
    QFAL_AudioPlay(&request, &voice);
    bool playing = true;
    // Waits at most about 2 s for a 0.1 s sound, so a voice that never ends fails the check below
    // instead of hanging.
    for (int i = 0; i < 100 && playing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QFAL_Tick();
        QFAL_AudioIsPlaying(static_cast<int32_t>(voice), &playing);
    }
    EXPECT_FALSE(playing);
    // Quitting closes the device, so the file is complete before it is read.
    QFAL_Quit();
    QFAL_SetLogFunctions(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::vector<float> written = ReadFloats(out);
    size_t first = 0;
    while (first < written.size() && written[first] == 0.0f) ++first;
    // Steps back to a frame start if the first non-zero sample is in the right channel, for
    // example from 1025 to 1024.
    first -= first % 2;
    size_t frames = sox.samples.size() / 2;
    ASSERT_GE(written.size(), first + frames * 2);
    double worst = 0;
    // Leaves out the last frame, as in the plain voice test.
    for (size_t i = 0; i + 2 < frames * 2; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(written[first + i]) - sox.samples[i] * kCentre));
    EXPECT_LT(worst, 1e-6);
}

} // namespace
