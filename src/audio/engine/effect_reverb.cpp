// The reverb: per channel eight low-pass-feedback combs in parallel and four
// all-passes in series, tuned at 44.1 kHz and scaled to the device's rate; even
// and odd channels differ by 23 samples so left and right decorrelate.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/engine/effects.h"

namespace {

// Delay lengths in samples. They differ from one another so that the echoes of the parallel combs
// don't fall together and ring at one pitch.
const int kCombEven[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int kAllPassEven[4] = {556, 441, 341, 225};
constexpr int kOddSpread = 23;

int ScaledLength(int tuned, int rate)
{
    // For example, 1116 at 48000 Hz becomes 1214.69 and rounds to 1215.
    double scaled = std::round(static_cast<double>(rate) / 44100.0 * tuned);   // halves away from zero
    // The minimum of one sample covers a zero or negative rate, so a filter's index 0 always lies
    // within its length.
    return scaled < 1.0 ? 1 : static_cast<int>(scaled);
}

// Zero and subnormal values become +0 so decaying tails never reach subnormal arithmetic.
float Flush(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return (bits & 0x7f800000u) == 0 ? 0.0f : v;
}

float* NewSamples(int size) { return static_cast<float*>(qfal::malloc(sizeof(float) * static_cast<size_t>(size))); }

} // namespace

// ---- filters ---------------------------------------------------------------------------------

LowPassFeedbackCombFilter::LowPassFeedbackCombFilter(int n) : size(n < 2 ? 1 : n) { buffer = NewSamples(size); }
LowPassFeedbackCombFilter::~LowPassFeedbackCombFilter() { qfal::free(buffer); }

// The source is left with a null buffer and size 0, so its destructor can't release the memory
// this object now owns.
LowPassFeedbackCombFilter::LowPassFeedbackCombFilter(LowPassFeedbackCombFilter&& o) noexcept
    : buffer(std::exchange(o.buffer, nullptr)), size(std::exchange(o.size, 0)), index(std::exchange(o.index, 0)),
      damping(o.damping), oneMinusDamping(o.oneMinusDamping), feedback(o.feedback), store(o.store)
{
}

// BuildChannel relies on this to replace filters in place: the old delay memory is released and
// the new filter's is taken over.
LowPassFeedbackCombFilter& LowPassFeedbackCombFilter::operator=(LowPassFeedbackCombFilter&& o) noexcept
{
    // Without this check, assigning a filter to itself would free the buffer it goes on using.
    if (this == &o) return *this;
    qfal::free(buffer);
    buffer = std::exchange(o.buffer, nullptr);
    size = std::exchange(o.size, 0);
    index = std::exchange(o.index, 0);
    damping = o.damping;
    oneMinusDamping = o.oneMinusDamping;
    feedback = o.feedback;
    store = o.store;
    return *this;
}

void LowPassFeedbackCombFilter::SetFeedback(float value) { feedback = static_cast<float>(ClampParam(value, 0.0, 1.0)); }

void LowPassFeedbackCombFilter::SetDamp(float value)
{
    damping = static_cast<float>(ClampParam(value, 0.0, 1.0));
    // Kept in step with damping so the two weights sum to 1, which gives the low-pass in the
    // feedback path unity gain for a constant signal.
    oneMinusDamping = 1.0f - damping;
}

AllPassFilter::AllPassFilter(int n) : size(n < 2 ? 1 : n) { buffer = NewSamples(size); }
AllPassFilter::~AllPassFilter() { qfal::free(buffer); }

AllPassFilter::AllPassFilter(AllPassFilter&& o) noexcept
    : buffer(std::exchange(o.buffer, nullptr)), size(std::exchange(o.size, 0)), index(std::exchange(o.index, 0)),
      feedback(o.feedback)
{
}

// Ownership moves as in the comb's assignment: release the old buffer, take the new one, leave the
// source empty.
AllPassFilter& AllPassFilter::operator=(AllPassFilter&& o) noexcept
{
    if (this == &o) return *this;
    qfal::free(buffer);
    buffer = std::exchange(o.buffer, nullptr);
    size = std::exchange(o.size, 0);
    index = std::exchange(o.index, 0);
    feedback = o.feedback;
    return *this;
}

void AllPassFilter::SetFeedback(float value) { feedback = static_cast<float>(ClampParam(value, 0.0, 1.0)); }

// ---- the effect ----------------------------------------------------------------------------

Reverb1Effect::Reverb1Effect(double* params, const QFAL_DeviceProps& props)
{
    SetBypassState(params[0]);
    // Maps a size of 0 to 1 onto a comb feedback of 0.7 to 0.98, so 0.5 gives 0.84. Staying below
    // 1 makes the tail die away at any size.
    m_room = static_cast<float>(std::fma(ClampParam(params[1], 0.0, 1.0), 0.2800000011920929, 0.699999988079071));
    m_damp = static_cast<float>(ClampParam(params[2], 0.0, 1.0) * 0.4000000059604645);
    m_mix.SetImmediate(static_cast<float>(ClampParam(params[3], 0.0, 1.0)));
    // Has to follow the assignments to m_room and m_damp, because ApplySettings copies both into
    // the filters built here.
    DeviceUpdated(props);
}

void Reverb1Effect::SetSize(double value)
{
    // Same mapping as in the constructor; the two must change together. The value is only queued,
    // and TakePending hands it to the combs.
    m_pendingRoom.Set(static_cast<float>(std::fma(ClampParam(value, 0.0, 1.0), 0.2800000011920929, 0.699999988079071)));
}

void Reverb1Effect::SetDamp(double value)
{
    m_pendingDamp.Set(static_cast<float>(ClampParam(value, 0.0, 1.0) * 0.4000000059604645));
}

void Reverb1Effect::SetMix(double value) { m_mix.Set(static_cast<float>(ClampParam(value, 0.0, 1.0))); }

void Reverb1Effect::UpdateParam(int index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetSize(value); break;
    case 2: SetDamp(value); break;
    case 3: SetMix(value); break;
    default: break;
    }
}

void Reverb1Effect::TakePending()
{
    float v;
    if (m_pendingRoom.Take(v)) {
        // Stored as well as sent to the combs in use, because channels built later get their
        // feedback from m_room through ApplySettings.
        m_room = v;
        for (int i = 0; i < m_channels * 8; ++i) m_combs[i].SetFeedback(m_room);
    }
    if (m_pendingDamp.Take(v)) {
        m_damp = v;
        for (int i = 0; i < m_channels * 8; ++i) m_combs[i].SetDamp(m_damp);
    }
}

void Reverb1Effect::BuildChannel(int k, int rate)
{
    int spread = (k & 1) ? kOddSpread : 0;
    // Assigning new filters drops the channel's tail along with its feedback and damping, so each
    // call has to be followed by ApplySettings.
    for (int i = 0; i < 8; ++i) m_combs[k * 8 + i] = LowPassFeedbackCombFilter(ScaledLength(kCombEven[i] + spread, rate));
    for (int i = 0; i < 4; ++i) m_allPasses[k * 4 + i] = AllPassFilter(ScaledLength(kAllPassEven[i] + spread, rate));
}

void Reverb1Effect::ApplySettings(int k)
{
    for (int i = 0; i < 8; ++i) {
        m_combs[k * 8 + i].SetFeedback(m_room);
        m_combs[k * 8 + i].SetDamp(m_damp);
    }
    for (int i = 0; i < 4; ++i) m_allPasses[k * 4 + i].SetFeedback(0.5f);
}

void Reverb1Effect::DeviceUpdated(const QFAL_DeviceProps& props)
{
    // Comes first so that the filters built below start with the most recent size and damping.
    TakePending();
    const int n = m_channels;
    const int m = std::clamp(props.channels, 0, 8);
    const int rate = props.sampleRate;
    bool rebuilt = false;
    // Existing channels are rebuilt only when the rate differs. A change in channel count alone
    // leaves the surviving channels' tails intact.
    if (rate != m_rate && n >= 1) {
        for (int k = 0; k < n; ++k) BuildChannel(k, rate);
        rebuilt = true;
    }
    // Adds just the channels that are new; when the count stays the same or shrinks, the loop
    // doesn't run.
    for (int k = n; k < m; ++k) BuildChannel(k, rate);
    if (rebuilt)
        for (int k = 0; k < n; ++k) ApplySettings(k);
    for (int k = n; k < m; ++k) ApplySettings(k);
    // Channels no longer needed receive default-constructed filters, which releases their long
    // buffers.
    for (int k = m; k < n; ++k) {
        for (int i = 0; i < 8; ++i) m_combs[k * 8 + i] = LowPassFeedbackCombFilter();
        for (int i = 0; i < 4; ++i) m_allPasses[k * 4 + i] = AllPassFilter();
    }
    // Updated last, since the comparisons above need the previous rate and channel count.
    m_rate = rate;
    m_channels = m;
}

void Reverb1Effect::Process(float* samples, int channels, int frames)
{
    if (frames <= 0) return;
    TakePending();
    // A reverb left in a bus slot after its handle was freed gets no device change:
    // it works on the channels both it and the block have, at the block's stride.
    const int n = std::min(m_channels, std::max(channels, 0));
    const bool bypassed = IsBypassed();
    for (int f = 0; f < frames; ++f) {
        m_mix.Step();
        if (n == 0) continue;
        // During bypass the wet share is zero, but the filters below still run, so the tail is up
        // to date when the effect comes back.
        float w = bypassed ? 0.0f : m_mix.current;
        float dry = 1.0f - w;
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int k = 0; k < n; ++k) {
            float x = frame[k];
            // Scaled down ahead of the combs because each can build up strongly: at feedback 0.98
            // a constant input grows to 1 / (1 - 0.98) = 50 times its size, and eight of them are
            // summed.
            float input = x * 0.015f;
            float sum = 0.0f;
            for (int i = 0; i < 8; ++i) {
                LowPassFeedbackCombFilter& comb = m_combs[k * 8 + i];
                // Read before the same slot is overwritten, which makes the delay exactly the
                // comb's length.
                float out = Flush(comb.buffer[comb.index]);
                // A one-pole low-pass on the recirculating signal, so high frequencies fade faster
                // than low ones. With damping 0 the store simply equals the delayed sample.
                comb.store = Flush(std::fma(comb.store, comb.damping, comb.oneMinusDamping * out));
                comb.buffer[comb.index] = std::fma(comb.store, comb.feedback, input);
                if (++comb.index >= comb.size) comb.index = 0;
                sum += out;
            }
            float v = sum;
            for (int i = 0; i < 4; ++i) {
                AllPassFilter& ap = m_allPasses[k * 4 + i];
                float b = Flush(ap.buffer[ap.index]);
                ap.buffer[ap.index] = std::fma(b, ap.feedback, v);
                if (++ap.index >= ap.size) ap.index = 0;
                // Has to come after the buffer write, which needs the stage's input; from here v
                // is the input of the next all-pass.
                v = b - v;
            }
            frame[k] = std::fma(v, w, dry * x);
        }
    }
}
