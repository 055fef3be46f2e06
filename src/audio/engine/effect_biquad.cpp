// The two-pole filters and EQ sections: one biquad with the audio-EQ cookbook's
// high-pass, low-pass, peaking and shelf coefficients (gain as a linear factor).
#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/engine/effects.h"

namespace {

// About 1.7e-7 above 2π in double precision, so swapping in the full constant would shift the
// computed coefficients slightly.
constexpr double kTwoPiSingle = 6.2831854820251465;   // 2π rounded to single precision

} // namespace

BiquadEffect::BiquadEffect(Kind kind, double* params, const QFAL_DeviceProps& props)
    : m_kind(kind), m_rate(props.sampleRate)
{
    SetBypassState(params[0]);
    // The ceiling of 45% of the rate lies below half the rate, so the angle in CalculateCoeffs
    // stays under π: 48000 Hz allows up to 21600 Hz. The floor of 10 keeps the clamp's upper bound
    // from dropping under its lower one at tiny rates.
    double top = std::max(m_rate * 0.45, 10.0);
    m_freq = ClampParam(params[1], 10.0, top);
    m_q = ClampParam(params[2], 1.0, 100.0);
    // params[3] is read only for the three kinds that use a gain; the high-pass and low-pass leave
    // m_gain at its initial value.
    if (kind == Kind::Peak || kind == Kind::LowShelf || kind == Kind::HighShelf)
        m_gain = ClampParam(params[3], 0.000001, std::numeric_limits<double>::max());
    // Written straight to the live set, since no other thread can be processing an object still
    // under construction; later changes go through Publish.
    m_live = CalculateCoeffs();
}

BiquadEffect::Coeffs BiquadEffect::CalculateCoeffs() const
{
    double w = m_freq * kTwoPiSingle / m_rate;
    double c = std::cos(w), s = std::sin(w);
    double alpha = s / (2.0 * m_q);
    // The cookbook's A is the square root of the linear gain. A gain of 4 gives A = 2, and the
    // peak's response at its centre is A * A = 4.
    double A = std::sqrt(m_gain);
    double beta = std::sqrt(A) * 2.0 * alpha;
    double a0 = 1, b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    switch (m_kind) {
    case Kind::HighPass:
        // The three b terms sum to zero, so a constant input is removed entirely.
        a0 = 1 + alpha, b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case Kind::LowPass:
        a0 = 1 + alpha, b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case Kind::Peak:
        // At gain 1, A is 1 and the b terms equal the a terms, so the section passes its input
        // unchanged.
        a0 = 1 + alpha / A, b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A, a1 = -2 * c, a2 = 1 - alpha / A;
        break;
    case Kind::LowShelf:
        // At zero frequency the b terms sum to 4A²(1 - c) and the a terms to 4(1 - c), so the lows
        // get A², the requested gain.
        a0 = (A + 1) + (A - 1) * c + beta;
        b0 = A * ((A + 1) - (A - 1) * c + beta);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - beta);
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - beta;
        break;
    case Kind::HighShelf:
        a0 = (A + 1) - (A - 1) * c + beta;
        b0 = A * ((A + 1) + (A - 1) * c + beta);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - beta);
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - beta;
        break;
    }
    // Dividing by a0 here makes the leading feedback coefficient 1, which is why Process needs no
    // division per sample.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

void BiquadEffect::Publish()
{
    // Computed before the lock is taken, so the lock covers just a copy and Process seldom finds
    // it held.
    Coeffs next = CalculateCoeffs();
    std::lock_guard<std::mutex> guard(m_pendingLock);
    m_pending = next;
    m_pendingDirty = true;
}

void BiquadEffect::SetFreq(double value)
{
    // The limit depends on the current rate, so after a rate change SetFs has to run before
    // SetFreq for the new ceiling to count.
    m_freq = ClampParam(value, 10.0, std::max(m_rate * 0.45, 10.0));
    Publish();
}

void BiquadEffect::SetQ(double value)
{
    m_q = ClampParam(value, 1.0, 100.0);
    Publish();
}

void BiquadEffect::SetGain(double value)
{
    if (m_kind == Kind::HighPass || m_kind == Kind::LowPass) return;
    m_gain = ClampParam(value, 0.000001, std::numeric_limits<double>::max());
    Publish();
}

void BiquadEffect::SetFs(int rate)
{
    m_rate = rate;                                // the frequency is not clamped again
    Publish();
}

void BiquadEffect::UpdateParam(int index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetFreq(value); break;
    case 2: SetQ(value); break;
    case 3: SetGain(value); break;
    default: break;
    }
}

void BiquadEffect::Process(float* samples, int channels, int frames)
{
    if (frames <= 0 || channels <= 0) return;
    // Never waits on the host: a set that is being written right now is taken next period.
    if (m_pendingDirty.load() && m_pendingLock.try_lock()) {
        m_live = m_pending;
        // Cleared while the lock is held; clearing it after the unlock could erase the mark of a
        // set published in between.
        m_pendingDirty = false;
        m_pendingLock.unlock();
    }
    const Coeffs k = m_live;
    const bool bypassed = IsBypassed();
    const int n = std::min(channels, 8);
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + static_cast<size_t>(f) * n;
        for (int c = 0; c < n; ++c) {
            double x = frame[c];
            double y = k.b1 * static_cast<double>(m_x1[c]);
            y = std::fma(k.b0, x, y);
            y = std::fma(k.b2, static_cast<double>(m_x2[c]), y);
            y = std::fma(-k.a1, static_cast<double>(m_y1[c]), y);
            y = std::fma(-k.a2, static_cast<double>(m_y2[c]), y);
            // The older slot takes the previous value before that value is overwritten; the
            // reverse order would lose one sample of history.
            m_x2[c] = m_x1[c];
            m_x1[c] = frame[c];
            m_y2[c] = m_y1[c];
            m_y1[c] = static_cast<float>(y);
            // The histories above advance during bypass too, so switching the filter back on
            // continues from recent samples and not from stale ones.
            if (!bypassed) frame[c] = static_cast<float>(y);
        }
    }
}
