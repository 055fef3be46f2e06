// The bitcrusher: holds each captured frame for `factor` frames and quantises it
// to a signed bit depth after a pre-gain and a hard clip, blended with the dry signal.
#include <algorithm>
#include <cmath>

#include "audio/engine/effects.h"

namespace {

double Clip(double v)
{
    if (v > 1.0) return 1.0;
    return v >= -1.0 ? v : -1.0;                  // NaN becomes -1
}

} // namespace

BitcrusherEffect::BitcrusherEffect(double* params)
{
    SetBypassState(params[0]);
    double g = ClampParam(params[1], 0.0, kUnbounded);
    // Target and current start equal, so the first block doesn't glide in from another gain.
    m_gain.target = g;
    m_gain.current = g;
    SetFactor(params[2]);
    SetResolution(params[3]);
    m_mix.SetImmediate(static_cast<float>(ClampParam(params[4], 0.0, 1.0)));
}

void BitcrusherEffect::SetGain(double value) { m_gain.target = ClampParam(value, 0.0, kUnbounded); }
// The cast drops the fraction, so 3.9 becomes 3. The lower bound of 1 keeps the modulo in Process
// from dividing by zero.
void BitcrusherEffect::SetFactor(double value) { m_factor = static_cast<int32_t>(ClampParam(value, 1.0, 100.0)); }
void BitcrusherEffect::SetResolution(double value)
{
    m_resolution = static_cast<int32_t>(ClampParam(value, 2.0, 16.0));
}
void BitcrusherEffect::SetMix(double value) { m_mix.Set(static_cast<float>(ClampParam(value, 0.0, 1.0))); }

void BitcrusherEffect::UpdateParam(int index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetGain(value); break;
    case 2: SetFactor(value); break;
    case 3: SetResolution(value); break;
    case 4: SetMix(value); break;
    default: break;
    }
}

void BitcrusherEffect::Process(float* samples, int channels, int frames)
{
    if (frames <= 0) return;
    const int32_t factor = m_factor.load();
    const double q = std::ldexp(1.0, m_resolution.load() - 1);
    auto quantise = [q](double v) {
        // Positive values have one step fewer, as in signed integers. At 8 bits q is 128: 0.5
        // becomes round(63.5) / 127, about 0.504, while -0.5 stays exactly -64 / 128.
        double s = v > 0.0 ? q - 1.0 : q;
        return std::round(v * s) / s;             // halves away from zero
    };
    const int n = std::min(channels, 8);
    const bool bypassed = IsBypassed();
    for (int f = 0; f < frames; ++f) {
        m_mix.Step();
        double m = m_mix.current;
        double dry = 1.0 - m;
        m_gain.Step();
        double g = m_gain.current;
        float* frame = samples + static_cast<size_t>(f) * (n > 0 ? n : 0);
        for (int c = 0; c < n; ++c) {
            double x = frame[c];
            if (bypassed) {
                // Bypass still captures on schedule, unquantised, so leaving it in the middle of a
                // hold has a recent value to repeat.
                if (m_holdCounter == 0) m_held[c] = Clip(g * x);
                continue;
            }
            // Between captures the held value is quantised again, which matters only when the
            // resolution has changed since the capture.
            m_held[c] = quantise(m_holdCounter == 0 ? Clip(g * x) : m_held[c]);
            frame[c] = static_cast<float>(std::fma(m_held[c], m, static_cast<double>(static_cast<float>(dry * x))));
        }
        // Advanced once per frame, after the channel loop, so all channels capture on the same
        // frame. A factor of 4 counts 0, 1, 2, 3, 0.
        m_holdCounter = (m_holdCounter + 1) % factor;
    }
}
