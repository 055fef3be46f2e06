// The engine's mix against a plain float mix loop: 64 looping voices of 44.1 kHz
// stereo 16-bit sound resampled and mixed to 48 kHz stereo float, one second of
// audio per iteration in 512-frame periods. Reports the share of one core the
// engine needs for real time and its time over the plain loop's (the floor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <time.h>
#include <vector>

#include "audio/engine/al_core.h"
#include "audio/engine/qfal.h"
#include "audio/engine/sounds.h"

namespace {

constexpr int kVoices = 64;
constexpr int kPeriod = 512;
constexpr int kRate = 48000;
constexpr int kSourceRate = 44100;
// Two seconds of sound: 88,200 frames, each a left and a right sample. A voice that reads past the
// last frame starts again at frame 0.
constexpr int kSourceFrames = kSourceRate * 2;

void Quiet(int, const char*) {}

// CPU time of this thread: the machine is shared, so wall time would count other work.
double ThreadSeconds()
{
    // Differences between two readings count only work done on the calling thread, so anything the
    // engine ran on another thread would not show in the figures.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<int16_t> Noise()
{
    std::vector<int16_t> samples(static_cast<size_t>(kSourceFrames) * 2);
    // The fixed seed gives the same samples on every run. Values lie between -10000 and 9999,
    // interleaved left and right.
    std::mt19937 random(7);
    for (auto& s : samples) s = static_cast<int16_t>(static_cast<int>(random() % 20000) - 10000);
    return samples;
}

// Builds what the loader is given: a 4-byte length, then a WAV image of a 44-byte header and the
// samples. For 88,200 frames, data is 352,800 bytes, riff 352,836 (everything after its own field)
// and length 352,844. The numbers are copied as they lie in memory, which matches WAV's byte order
// on a little-endian machine.
std::vector<uint8_t> WavBlock(const std::vector<int16_t>& samples)
{
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> v(4 + 44 + data);
    uint8_t* p = v.data() + 4;
    uint32_t length = 44 + data, riff = 36 + data, fmtSize = 16, rate = kSourceRate, byteRate = kSourceRate * 4;
    uint16_t tag = 1, channels = 2, align = 4, bits = 16;
    std::memcpy(v.data(), &length, 4);
    std::memcpy(p, "RIFF", 4);
    std::memcpy(p + 4, &riff, 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    std::memcpy(p + 16, &fmtSize, 4);
    std::memcpy(p + 20, &tag, 2);
    std::memcpy(p + 22, &channels, 2);
    std::memcpy(p + 24, &rate, 4);
    std::memcpy(p + 28, &byteRate, 4);
    std::memcpy(p + 32, &align, 2);
    std::memcpy(p + 34, &bits, 2);
    std::memcpy(p + 36, "data", 4);
    std::memcpy(p + 40, &data, 4);
    std::memcpy(p + 44, samples.data(), data);
    return v;
}

// The floor: the same resampling and panning with nothing but float arithmetic.
struct PlainVoice {
    // In source frames, with a fraction. It stays at or above 0 and below kSourceFrames between
    // calls, so the sound continues from one period to the next.
    double position = 0;
};

void PlainMix(const std::vector<int16_t>& samples, std::vector<PlainVoice>& voices, float* out, int frames)
{
    // 44100 / 48000 = 0.91875 source frames for each output frame. At position 0.91875 the output
    // is 0.08125 of frame 0 plus 0.91875 of frame 1.
    const double step = static_cast<double>(kSourceRate) / kRate;
    const float gain = 0.70710677f;
    // The voices add into the buffer, so it must start at zero.
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    for (PlainVoice& v : voices) {
        double pos = v.position;
        for (int f = 0; f < frames; ++f) {
            size_t i = static_cast<size_t>(pos);
            // After the last frame, 88,199, the neighbour is frame 0, so the interpolation runs
            // smoothly over the loop's seam and never reads past the samples.
            size_t j = i + 1 < static_cast<size_t>(kSourceFrames) ? i + 1 : 0;
            float t = static_cast<float>(pos - static_cast<double>(i));
            float l = samples[2 * i] * (1.0f - t) + samples[2 * j] * t;
            float r = samples[2 * i + 1] * (1.0f - t) + samples[2 * j + 1] * t;
            out[2 * f] += l * (gain / 32768.0f);
            out[2 * f + 1] += r * (gain / 32768.0f);
            pos += step;
            // One subtraction is enough because the step is below 1. Taking off the length instead
            // of setting 0 keeps the fraction.
            if (pos >= kSourceFrames) pos -= kSourceFrames;
        }
        v.position = pos;
    }
}

void BM_EngineMix(benchmark::State& state)
{
    // Set before QFAL_Init, since SDL looks at the variable when its audio starts; no sound card
    // is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    qfal_log_fns_t log = {Quiet};
    QFAL_SetLogFunctions(&log);
    QFAL_Init();
    QFAL_DevicePause();
    std::vector<int16_t> samples = Noise();
    std::vector<uint8_t> block = WavBlock(samples);
    QFAL_Asset record{"noise", nullptr, 0, 1.0f, 0, 0, 2.0f};
    int32_t asset = -1;
    QFAL_AudioCreate(&record, &asset);
    QFAL_WADLoadAssetAudioData(0, 0, block.data());
    // Done ahead of the timed loop, so its cost stays out of the engine's seconds.
    Audio_GetSound(asset)->Prepare();
    for (int i = 0; i < kVoices; ++i) {
        QFAL_PlaybackProperties r{};
        r.sound = asset;
        r.gain = 1;
        r.offset = -1;
        r.pitch = 1;
        r.listenerMask = 1;
        r.loop = true;
        r.emitter = -1;
        uint32_t voice = 0;
        QFAL_AudioPlay(&r, &voice);
    }
    // A device of the benchmark's own, whose format and rate match the plain loop's output: stereo
    // float at 48 kHz, 2 * kPeriod floats a period.
    ALCdevice_struct device;
    device.format = AL_FORMAT_STEREO_FLOAT32;
    device.frequency = kRate;
    device.initPanning();
    std::vector<float> out(2 * kPeriod);
    std::vector<PlainVoice> plainVoices(kVoices);
    double engineSeconds = 0, plainSeconds = 0;
    int64_t iterations = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        // 48,000 is not a multiple of 512, so the loop rounds up to 94 periods, 48,128 frames. The
        // plain loop has the same bounds, which keeps the ratio fair.
        for (int done = 0; done < kRate; done += kPeriod) {
            aluMixData(&device, out.data(), kPeriod, true);
            // Mixing and advancing are separate calls and must be given the same frame count, or
            // the voices would skip or repeat sound.
            aluAdvanceSource(&device, kPeriod);
        }
        double t1 = ThreadSeconds();
        for (int done = 0; done < kRate; done += kPeriod) PlainMix(samples, plainVoices, out.data(), kPeriod);
        double t2 = ThreadSeconds();
        benchmark::DoNotOptimize(out.data());
        engineSeconds += t1 - t0;
        plainSeconds += t2 - t1;
        ++iterations;
    }
    // CPU seconds for each iteration of about one second of audio, so 0.02 means two percent of a
    // core.
    state.counters["engine_share_of_one_core"] = engineSeconds / static_cast<double>(iterations);
    state.counters["engine_over_plain_loop"] = engineSeconds / plainSeconds;
    QFAL_Quit();
}
// The time printed for the benchmark covers both loops; the two counters tell them apart.
BENCHMARK(BM_EngineMix)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
