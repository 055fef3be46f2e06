// The compressor: feed-forward peak detection on the loudest channel, a dB
// envelope with attack and release, a hard knee set by the ratio.
#include <algorithm>
#include <cmath>

#include "audio/engine/effects.h"

// ---- envelope followers ------------------------------------------------------------------

void Envelope::SetTime(double time) { coefficient = std::exp(-1.0 / (rate * time)); }

// One-pole smoothing: the result is the input plus the coefficient's share of the remaining
// distance. With coefficient 0.5, state 10 and input 0 it returns 5.
double Envelope::Process(double input, double state) const { return std::fma(coefficient, state - input, input); }

void AttRelEnvelope::SetFs(int rate)
{
    attack.SetFs(rate);
    release.SetFs(rate);
}

void AttRelEnvelope::SetAtt(double time)
{
    // Process of the effect calls this for each frame, so an unchanged time returns before the
    // costly exponential.
    if (time == attackTime) return;
    attack.SetTime(time);
    attackTime = time;
}

void AttRelEnvelope::SetRel(double time)
{
    if (time == releaseTime) return;
    release.SetTime(time);
    releaseTime = time;
}

double AttRelEnvelope::Process(double input, double state) const
{
    // A rising input uses the attack time; a falling or equal one uses the release time.
    return input > state ? attack.Process(input, state) : release.Process(input, state);
}

// ---- the effect -----------------------------------------------------------------------------

CompressorEffect::CompressorEffect(double* params, const QFAL_DeviceProps& props)
    : m_follower(props.sampleRate, 0.05, 0.25)
{
    SetBypassState(params[0]);
    SetThreshold(params[2]);
    SetRatio(params[3]);
    SetAttack(params[4]);
    SetRelease(params[5]);
    double in = ClampParam(params[1], 0.0, kUnbounded);
    m_inputGain.target = in;
    m_inputGain.current = in;
    double out = ClampParam(params[6], 0.0, kUnbounded);
    m_outputGain.target = out;
    m_outputGain.current = out;
}

void CompressorEffect::SetInputGain(double value) { m_inputGain.target = ClampParam(value, 0.0, kUnbounded); }
// The lower bound of 0.001 is -60 dB and keeps the logarithm in Process finite.
void CompressorEffect::SetThreshold(double value) { m_threshold = ClampParam(value, 0.001, 1.0); }
// A ratio of 1 gives no reduction; larger ratios approach a limiter that removes the whole excess.
void CompressorEffect::SetRatio(double value) { m_ratio = ClampParam(value, 1.0, kUnbounded); }
void CompressorEffect::SetAttack(double value) { m_attack = ClampParam(value, 0.001, 0.1); }
void CompressorEffect::SetRelease(double value) { m_release = ClampParam(value, 0.01, 1.0); }
void CompressorEffect::SetOutputGain(double value) { m_outputGain.target = ClampParam(value, 0.0, kUnbounded); }

void CompressorEffect::UpdateParam(int index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetInputGain(value); break;
    case 2: SetThreshold(value); break;
    case 3: SetRatio(value); break;
    case 4: SetAttack(value); break;
    case 5: SetRelease(value); break;
    case 6: SetOutputGain(value); break;
    default: break;
    }
}

void CompressorEffect::Process(float* samples, int channels, int frames)
{
    if (frames <= 0) return;
    const int n = std::max(std::min(channels, 8), 0);
    const bool bypassed = IsBypassed();
    // Keeps the samples after input gain, so detection and output work from the same values; its
    // size is why n stops at 8.
    double s[8];
    for (int f = 0; f < frames; ++f) {
        m_inputGain.Step();
        double gi = m_inputGain.current;
        float* frame = samples + static_cast<size_t>(f) * n;
        // One peak serves all channels of the frame, so they get the same reduction and the
        // balance between them holds.
        double peak = 0.0;
        for (int k = 0; k < n; ++k) {
            s[k] = gi * frame[k];
            peak = std::max(peak, std::fabs(s[k]));
        }
        // With a peak of 1.0 and a threshold of 0.1 the excess is 0 - (-20) = 20 dB.
        double excess = 20.0 * std::log10(peak) - 20.0 * std::log10(m_threshold.load());
        excess = excess > 0.0 ? excess : 0.0;     // silence (-inf) and NaN give no excess
        m_follower.SetAtt(m_attack.load());
        m_follower.SetRel(m_release.load());
        m_envelope = m_follower.Process(excess, m_envelope);
        // The envelope has already been updated, so the detector stays current during bypass. The
        // output gain's glide pauses here and resumes once bypass ends.
        if (bypassed) continue;
        double ratio = m_ratio.load();
        // An excess of 20 dB at ratio 4 may keep 5 dB, so the change is 5 - 20 = -15 dB, a factor
        // of about 0.178.
        double reduction = std::pow(10.0, (m_envelope / ratio - m_envelope) / 20.0);
        m_outputGain.Step();
        double go = m_outputGain.current;
        for (int k = 0; k < n; ++k) frame[k] = static_cast<float>(go * (reduction * s[k]));
    }
}
