// The feedback delay: a five-second line per channel read with linear
// interpolation; time, feedback and mix glide over 720 frames.
#include <algorithm>
#include <cmath>

#include "audio/engine/effects.h"

// ---- the line ---------------------------------------------------------------------------

DelayLine::~DelayLine() { qfal::free(m_positions); }

void DelayLine::FitPositions(int channels)
{
    if (channels < 2) channels = 1;
    // The array only grows. A request that fits keeps the current positions, while a larger one
    // discards them and starts all channels at 0.
    if (m_positions && m_positionCount >= channels) return;
    qfal::free(m_positions);
    m_positions = static_cast<int32_t*>(qfal::malloc(sizeof(int32_t) * static_cast<size_t>(channels)));
    // When allocation fails the count is 0, which makes Write and Read turn down every channel
    // without touching the null pointer.
    m_positionCount = m_positions != nullptr ? channels : 0;
    // Every position starts at 0 whichever allocator the host installed.
    for (int c = 0; c < m_positionCount; ++c) m_positions[c] = 0;
}

void DelayLine::ExpandToFit(int channels, int frames)
{
    if (channels < 2) channels = 1;
    if (frames < 2) frames = 1;
    FitPositions(channels);
    AudioBuffer::ExpandToFit(channels, frames);
}

void DelayLine::Write(int channel, float value)
{
    int32_t n = GetNumFrames();
    if (channel < 0 || channel >= m_positionCount || n <= 0) return;
    // The position moves before the sample is stored, so between calls it marks the newest sample
    // and Read with 0 seconds returns that one.
    m_positions[channel] = (m_positions[channel] + 1) % n;
    AudioBuffer::Write(channel, m_positions[channel], value);
}

float DelayLine::Read(int channel, double seconds) const
{
    int64_t n = GetNumFrames();
    if (channel < 0 || channel >= m_positionCount || n <= 0) return 0.0f;
    double r = seconds * m_rate;
    // The whole part selects a frame and the remainder weights it against the next older one:
    // 445.41 frames gives d = 445 and fraction 0.41.
    int64_t d = static_cast<int64_t>(r);
    double fraction = r - static_cast<double>(d);
    int64_t p = m_positions[channel];
    // The remainder of a negative number is negative in C++, hence the added n and second modulo.
    // With n = 10, p = 2 and d = 5, -3 becomes 7.
    int64_t p1 = ((p - d) % n + n) % n;
    int64_t p2 = ((p - d - 1) % n + n) % n;
    float a = AudioBuffer::Read(channel, static_cast<int>(p1));
    float b = AudioBuffer::Read(channel, static_cast<int>(p2));
    return static_cast<float>(a + static_cast<double>(b - a) * fraction);
}

// ---- the effect -----------------------------------------------------------------------------

DelayEffect::DelayEffect(double* params, const QFAL_DeviceProps& props)
{
    SetBypassState(params[0]);
    m_time.SetImmediate(static_cast<float>(ClampParam(params[1], 0.0, 5.0)));
    m_feedback.SetImmediate(static_cast<float>(ClampParam(params[2], 0.0, 1.0)));
    m_mix.SetImmediate(static_cast<float>(ClampParam(params[3], 0.0, 1.0)));
    DeviceUpdated(props);
}

void DelayEffect::SetTime(double value) { m_time.Set(static_cast<float>(ClampParam(value, 0.0, 5.0))); }
void DelayEffect::SetFeedback(double value) { m_feedback.Set(static_cast<float>(ClampParam(value, 0.0, 1.0))); }
void DelayEffect::SetMix(double value) { m_mix.Set(static_cast<float>(ClampParam(value, 0.0, 1.0))); }

void DelayEffect::UpdateParam(int index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetTime(value); break;
    case 2: SetFeedback(value); break;
    case 3: SetMix(value); break;
    default: break;
    }
}

void DelayEffect::DeviceUpdated(const QFAL_DeviceProps& props)
{
    int channels = std::max(props.channels, 1);
    m_line.FitPositions(channels);
    // The extra frame lets the full five seconds fit. At 48000 Hz there are 240001 frames, and a
    // delay of 240000 reaches the oldest one; with 240000 frames it would wrap round to the
    // newest.
    int frames = std::max(static_cast<int>(static_cast<float>(props.sampleRate) * 5.0f), 0) + 1;
    // The qualified call goes past DelayLine's own version, whose position fitting has just been
    // done above.
    m_line.AudioBuffer::ExpandToFit(channels, frames);   // clears the memory: the tail is lost
    m_line.SetFs(props.sampleRate);
}

void DelayEffect::Process(float* samples, int channels, int frames)
{
    if (frames <= 0) return;
    const bool bypassed = IsBypassed();
    // A delay left in a bus slot after its handle was freed may meet a block wider
    // than its line: only the channels the line holds are processed.
    const int lineChannels = std::min(m_line.GetNumChannels(), m_line.PositionCount());
    const int n = channels > 0 ? std::min(channels, lineChannels) : 0;
    const int64_t size = m_line.GetNumFrames();
    float* line = m_line.GetData();
    const int stride = m_line.GetNumChannels();
    const double rate = m_line.GetFs();
    for (int f = 0; f < frames; ++f) {
        // The ramps advance even when there are no channels to process, so a glide always takes
        // the same number of frames.
        m_time.Step();
        m_feedback.Step();
        m_mix.Step();
        if (channels <= 0) continue;
        // Bypass only sets the mix to zero. The line is still written and fed back, so echoes are
        // in place when the effect returns.
        double t = m_time.current, fb = m_feedback.current, m = bypassed ? 0.0 : m_mix.current;
        double dry = 1.0 - m;
        // The stride is the block's channel count, not n, so channels beyond the line's width are
        // stepped over and left as they were.
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int c = 0; c < n; ++c) {
            int32_t& p = m_line.Position(c);
            double r = t * rate;
            int64_t d = static_cast<int64_t>(r);
            double fraction = r - static_cast<double>(d);
            // This read comes before the write, so p still marks the previous frame and a time of
            // 0 gives back the sample one frame old. The modulo also brings a position left from a
            // longer line back in range.
            int64_t p1 = ((p - d) % size + size) % size;
            int64_t p2 = ((p - d - 1) % size + size) % size;
            float a = line[c + p1 * stride], b = line[c + p2 * stride];
            double delayed = static_cast<float>(a + static_cast<double>(b - a) * fraction);
            double x = frame[c];
            p = static_cast<int32_t>((p + 1) % size);
            // The input is stored together with the scaled echo. With feedback 0.5 a single
            // impulse of 1 returns as 1, 0.5, 0.25 and so on.
            line[c + static_cast<int64_t>(p) * stride] = static_cast<float>(std::fma(delayed, fb, x));
            frame[c] = static_cast<float>(std::fma(delayed, m, static_cast<double>(static_cast<float>(dry * x))));
        }
    }
}
