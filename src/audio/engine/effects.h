// The mixer's effects other than the gain stage: bitcrusher, delay, the two-pole
// filters and EQ sections, the multi-band EQ, the compressor, the reverb and the
// tremolo with its wavetable oscillator. AudioEffect::Create (mixer.cpp) makes them.
//
// Relies on: the effect interface, smoother and AudioBuffer of mixer.h; host memory.
// Parameter setters run on the host's thread while Process runs on the render
// thread: values that several fields depend on are handed over as pending values
// that Process takes up at the start of its next call, so nothing is seen torn.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/engine/mixer.h"

// A value the host sets and the render thread takes over at its next period.
template <typename T>
struct PendingValue {
    // Set stores the value before it raises the flag, and Take lowers the flag before it reads the
    // value. A Set that lands between Take's two steps is read at once and leaves the flag up, so
    // the value is taken a second time rather than lost.
    std::atomic<T> value{};
    std::atomic<bool> dirty{false};
    void Set(T v)
    {
        value.store(v);
        dirty.store(true);
    }
    bool Take(T& out)
    {
        // With nothing new, out keeps what it held, so a caller can pass its live field directly.
        // Several Set calls between two Takes collapse into one and the last value wins: after
        // Set(0.2) and Set(0.5), Take gives 0.5 and true, and the next Take gives false.
        if (!dirty.exchange(false)) return false;
        out = value.load();
        return true;
    }
};

// A 720-frame linear glide towards a clamped target.
struct ParamRamp {
    // The length is counted in frames, so the duration of a glide follows the sample rate: 720 /
    // 48000 is 15 ms, 720 / 96000 is 7.5 ms.
    static constexpr int32_t kLength = 720;
    float target = 0.0f;
    float current = 0.0f;
    float increment = 0.0f;
    int32_t remaining = 0;
    PendingValue<float> pending;                  // a new target from the host thread

    void SetImmediate(float value);               // construction: no glide
    // Leaves target, current and increment alone, since the render thread works on them; the new
    // target waits in pending.
    void Set(float value) { pending.Set(value); }
    void Step();
};

// ---- bitcrusher ---------------------------------------------------------------------

class BitcrusherEffect : public AudioEffect {
public:
    explicit BitcrusherEffect(double* params);
    void DeviceUpdated(const QFAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    void SetGain(double value);
    void SetFactor(double value);
    void SetResolution(double value);
    void SetMix(double value);

private:
    ParamSmoother m_gain;
    // Factor and resolution can be plain atomics because neither is derived from another field. At
    // a factor of 4, a 48000 Hz signal keeps 12000 values per second.
    std::atomic<int32_t> m_factor{1};             // frames a held value lasts, 1..100
    std::atomic<int32_t> m_resolution{16};        // quantiser bits, 2..16
    ParamRamp m_mix;
    // The held values and the counter are members because a hold can outlast one Process call:
    // with a factor of 100 it may begin near the end of one period and finish in the next.
    double m_held[8] = {};
    int32_t m_holdCounter = 0;
};

// ---- delay -----------------------------------------------------------------------------

class DelayLine : public AudioBuffer {
public:
    DelayLine() = default;
    ~DelayLine();
    void ExpandToFit(int channels, int frames) override;
    // Read takes its delay in seconds, so the line needs a rate to turn it into frames: 0.25 s at
    // 48000 Hz is 12000 frames. The rate is 0 until this has been called.
    void SetFs(int rate) { m_rate = rate; }
    int GetFs() const { return m_rate; }
    void Write(int channel, float value);
    float Read(int channel, double seconds) const;
    // Hands out a reference so that the caller can move the position itself. The channel isn't
    // checked and must lie below PositionCount().
    int32_t& Position(int channel) { return m_positions[channel]; }
    int PositionCount() const { return m_positionCount; }
    // Allocates or widens the position array for `channels` without touching the samples.
    void FitPositions(int channels);

private:
    int32_t* m_positions = nullptr;               // last written frame per channel, qfal::malloc
    int32_t m_positionCount = 0;
    int32_t m_rate = 0;
};

class DelayEffect : public AudioEffect {
public:
    DelayEffect(double* params, const QFAL_DeviceProps& props);
    void DeviceUpdated(const QFAL_DeviceProps& props) override;
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    void SetTime(double value);
    void SetFeedback(double value);
    void SetMix(double value);

private:
    // At the longest delay and 48000 Hz, the line has to reach back 5 * 48000 = 240000 frames on
    // each channel.
    ParamRamp m_time;                             // seconds, 0..5
    ParamRamp m_feedback;
    ParamRamp m_mix;
    DelayLine m_line;
};

// ---- two-pole filters and EQ sections ------------------------------------------------------

class BiquadEffect : public AudioEffect {
public:
    enum class Kind { HighPass, LowPass, Peak, LowShelf, HighShelf };
    struct Coeffs {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;   // divided by a0
    };

    BiquadEffect(Kind kind, double* params, const QFAL_DeviceProps& props);
    // A frequency in Hz is a different fraction of the sample rate on another device: 1000 Hz is
    // 1/48 of 48000 but 1/96 of 96000. The coefficients therefore depend on the rate as well as on
    // the host's parameters.
    void DeviceUpdated(const QFAL_DeviceProps& props) override { SetFs(props.sampleRate); }
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    void SetFreq(double value);                   // the cutoff of the high- and low-pass
    void SetQ(double value);
    void SetGain(double value);
    void SetFs(int rate);
    double GetFreq() const { return m_freq; }
    double GetQ() const { return m_q; }
    double GetGain() const { return m_gain; }
    Coeffs CalculateCoeffs() const;

private:
    void Publish();

    Kind m_kind;
    int32_t m_rate = 0;
    double m_freq = 10.0;
    double m_q = 1.0;
    double m_gain = 1.0;                          // linear; peak and shelves only
    Coeffs m_live;                                // what Process uses
    // The five coefficients belong together, as a mix of old and new ones could make a recursive
    // filter unstable. They are handed over as one block under a lock, with a flag to tell whether
    // a new block is waiting.
    Coeffs m_pending;
    std::mutex m_pendingLock;
    std::atomic<bool> m_pendingDirty{false};
    // Fixed arrays need no allocation on the render thread, but they bound the channel index to
    // 0..7.
    float m_x1[8] = {}, m_x2[8] = {}, m_y1[8] = {}, m_y2[8] = {};
};

// This type and the four after it add no state. They fix the Kind, for which the base offers no
// setter, and SetCutoff is a second name for SetFreq.
struct HPF2Effect : BiquadEffect {
    HPF2Effect(double* p, const QFAL_DeviceProps& d) : BiquadEffect(Kind::HighPass, p, d) {}
    void SetCutoff(double value) { SetFreq(value); }
};
struct LPF2Effect : BiquadEffect {
    LPF2Effect(double* p, const QFAL_DeviceProps& d) : BiquadEffect(Kind::LowPass, p, d) {}
    void SetCutoff(double value) { SetFreq(value); }
};
struct PeakEQEffect : BiquadEffect {
    PeakEQEffect(double* p, const QFAL_DeviceProps& d) : BiquadEffect(Kind::Peak, p, d) {}
};
struct HiShelfEffect : BiquadEffect {
    HiShelfEffect(double* p, const QFAL_DeviceProps& d) : BiquadEffect(Kind::HighShelf, p, d) {}
};
struct LoShelfEffect : BiquadEffect {
    LoShelfEffect(double* p, const QFAL_DeviceProps& d) : BiquadEffect(Kind::LowShelf, p, d) {}
};

// ---- multi-band EQ ----------------------------------------------------------------------

class EQEffect : public AudioEffect {
public:
    explicit EQEffect(double* params);
    void DeviceUpdated(const QFAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    // False (and nothing changes) for a band outside 0-7 or an effect whose bands
    // would reach this EQ again: a cycle would recurse without end on the render thread.
    bool RegisterBand(int band, const std::shared_ptr<AudioEffect>& effect);
    bool Reaches(const AudioEffect* target, int depth = 0) const;

private:
    // An EQ doesn't keep its bands alive. An entry can expire at any time, so it has to be locked
    // to a shared_ptr before use; a band that was never registered locks to null just like an
    // expired one.
    std::weak_ptr<AudioEffect> m_bands[8];
    AudioBuffer m_dry;
};

// ---- compressor ------------------------------------------------------------------------

struct Envelope {
    double coefficient = 0.0;
    int32_t rate = 0;
    // The rate must be stored before SetTime runs, because SetTime is given no rate and can find
    // it only in the field.
    Envelope(int r, double time) : rate(r) { SetTime(time); }
    // Leaves the coefficient as it was, so SetTime has to be called again before the new rate has
    // any effect on it.
    void SetFs(int r) { rate = r; }
    void SetTime(double time);
    double Process(double input, double state) const;
};

struct AttRelEnvelope {
    Envelope attack, release;
    // An Envelope keeps a coefficient and a rate but not the time behind them. The times are held
    // here so that a change of rate can work out both coefficients afresh.
    double attackTime, releaseTime;
    AttRelEnvelope(int rate, double att, double rel)
        : attack(rate, att), release(rate, rel), attackTime(att), releaseTime(rel) {}
    void SetFs(int rate);
    void SetAtt(double time);
    void SetRel(double time);
    double Process(double input, double state) const;
};

class CompressorEffect : public AudioEffect {
public:
    CompressorEffect(double* params, const QFAL_DeviceProps& props);
    void DeviceUpdated(const QFAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    void SetInputGain(double value);
    void SetThreshold(double value);
    void SetRatio(double value);
    void SetAttack(double value);
    void SetRelease(double value);
    void SetOutputGain(double value);
    double GetEnvelope() const { return m_envelope; }

private:
    ParamSmoother m_inputGain;
    std::atomic<double> m_threshold{1.0};         // linear amplitude
    std::atomic<double> m_ratio{1.0};
    std::atomic<double> m_attack{0.05};           // seconds
    std::atomic<double> m_release{0.25};
    ParamSmoother m_outputGain;
    // Threshold and envelope use different units: a level of 1.0 over a threshold of 0.5 is 20 *
    // log10(2), about 6.02 dB.
    double m_envelope = 0.0;                      // dB above the threshold
    AttRelEnvelope m_follower;
};

// ---- reverb ------------------------------------------------------------------------------

struct LowPassFeedbackCombFilter {
    float* buffer = nullptr;                      // qfal::malloc, owned
    int32_t size = 0;
    int32_t index = 0;
    // The two fields must change together and add up to 1: a damping of 0.2 goes with 0.8.
    float damping = 0.0f, oneMinusDamping = 0.0f;
    float feedback = 0.0f;
    float store = 0.0f;

    LowPassFeedbackCombFilter() = default;
    explicit LowPassFeedbackCombFilter(int size);
    ~LowPassFeedbackCombFilter();
    LowPassFeedbackCombFilter(LowPassFeedbackCombFilter&& other) noexcept;
    LowPassFeedbackCombFilter& operator=(LowPassFeedbackCombFilter&& other) noexcept;
    // A copy would share the buffer and both destructors would free it, so ownership can only
    // move. A filter that was moved from must end up without the buffer, because its destructor
    // still runs.
    LowPassFeedbackCombFilter(const LowPassFeedbackCombFilter&) = delete;
    LowPassFeedbackCombFilter& operator=(const LowPassFeedbackCombFilter&) = delete;
    void SetFeedback(float value);
    void SetDamp(float value);
};

struct AllPassFilter {
    float* buffer = nullptr;                      // qfal::malloc, owned
    int32_t size = 0;
    int32_t index = 0;
    float feedback = 0.0f;

    AllPassFilter() = default;
    explicit AllPassFilter(int size);
    ~AllPassFilter();
    AllPassFilter(AllPassFilter&& other) noexcept;
    AllPassFilter& operator=(AllPassFilter&& other) noexcept;
    AllPassFilter(const AllPassFilter&) = delete;
    AllPassFilter& operator=(const AllPassFilter&) = delete;
    void SetFeedback(float value);
};

class Reverb1Effect : public AudioEffect {
public:
    Reverb1Effect(double* params, const QFAL_DeviceProps& props);
    void DeviceUpdated(const QFAL_DeviceProps& props) override;
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    void SetSize(double value);
    void SetDamp(double value);
    void SetMix(double value);
    const LowPassFeedbackCombFilter& Comb(int i) const { return m_combs[i]; }
    const AllPassFilter& AllPass(int i) const { return m_allPasses[i]; }
    int ConfiguredChannels() const { return m_channels; }

private:
    // A filter's feedback and damping default to 0, so a newly built channel needs ApplySettings
    // before it follows the current room and damping values.
    void BuildChannel(int k, int rate);
    void ApplySettings(int k);
    void TakePending();

    // The arrays are sized for eight channels, which gives each one 64 / 8 = 8 comb filters and 32
    // / 8 = 4 all-pass filters.
    LowPassFeedbackCombFilter m_combs[64];
    AllPassFilter m_allPasses[32];
    ParamRamp m_mix;
    float m_room = 0.7f;
    float m_damp = 0.0f;
    PendingValue<float> m_pendingRoom;
    PendingValue<float> m_pendingDamp;
    int32_t m_rate = 0;
    int32_t m_channels = 0;                       // channels whose filters exist, 0..8
};

// ---- tremolo ----------------------------------------------------------------------------

namespace LFO {
// The values run from 0 to 4 without gaps, in step with minShape, maxShape and the five wavetables
// of WavetableLFO. A new shape means changing all of these.
enum Shape : int32_t { FallingRamp = 0, RisingRamp = 1, Sine = 2, Square = 3, Triangle = 4 };
}

class Wavetable {
public:
    static constexpr int len = 512;
    // One table step as a share of a full cycle, so it must stay 1 / len. A phase of 0.25 falls on
    // entry 0.25 * 512 = 128.
    static constexpr double phaseInc = 1.0 / 512.0;
    ~Wavetable() { DeInit(); }
    bool Init(double (*function)(double));
    void DeInit();
    bool IsInitialised() const { return m_table != nullptr; }
    double Read(double phase) const;

private:
    double* m_table = nullptr;
};

class WavetableLFO {
public:
    static constexpr double minFreq = 0.0, maxFreq = 20.0;
    static constexpr int minShape = 0, maxShape = 4;
    // The tables are static and so shared by all oscillators; the flag below records whether they
    // have been built.
    static double* wavetables[5];
    static bool initialisedWavetables;

    WavetableLFO();
    void SetFs(int rate);
    void SetFreq(double f);
    void UpdatePhaseInc();
    void SetShape(LFO::Shape shape);
    void SetPhase(double p, bool withOffset);
    void SetPhaseOffset(double offset);
    double GetPhase() const { return m_phase; }
    double Read();

private:
    int32_t m_rate = 48000;
    LFO::Shape m_shape = LFO::FallingRamp;
    double m_freq = 1.0;
    double m_phase = 0.0;
    // The phase step per frame follows from frequency and rate, so it goes stale when either
    // changes until UpdatePhaseInc runs. At 20 Hz and 48000 Hz a cycle lasts 2400 frames.
    double m_inc = 0.0;
    double m_offset = 0.0;
};

class TremoloEffect : public AudioEffect {
public:
    TremoloEffect(double* params, const QFAL_DeviceProps& props);
    void DeviceUpdated(const QFAL_DeviceProps& props) override;
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    void SetRate(double value);
    void SetIntensity(double value);
    void SetOffset(double value);
    void SetShape(double value);
    void Sync();
    double Phase(int k) const { return m_lfos[k].GetPhase(); }

private:
    void TakePending();
    void ApplyRate(double value);
    void ApplyOffset(double value);
    void ApplyShape(double value);

    ParamSmoother m_intensity;
    WavetableLFO m_lfos[8];
    // Rate, offset and shape each concern all the oscillators, which the render thread is reading.
    // The setters' values wait here, and the Apply methods are the render thread's side of the
    // handover.
    PendingValue<double> m_pendingRate;
    PendingValue<double> m_pendingOffset;
    PendingValue<double> m_pendingShape;
};
