// The tremolo: per-channel amplitude modulation by wavetable oscillators over
// five shared 512-entry waveforms; odd channels may run out of phase.
#include <algorithm>
#include <cmath>
#include <new>

#include "audio/engine/effects.h"

namespace {

double FallingRamp(double x) { return 1.0 - x; }
double RisingRamp(double x) { return x; }
// The quarter-turn shift makes the wave start at 0, reach 1 at x = 0.5 and return to 0, within the
// same 0 to 1 range as the other shapes.
double SineWave(double x) { return (std::sin(std::fma(6.283185307179586, x, -1.5707963267948966)) + 1.0) * 0.5; }
double SquareWave(double x) { return x < 0.5 ? 0.0 : 1.0; }
double TriangleWave(double x) { return x < 0.5 ? 2.0 * x : std::fma(-2.0, x, 2.0); }

// The order is the meaning of the shape parameter: ApplyShape turns 0 to 4 into an index, and Read
// uses it to choose the table.
double (*const kShapes[5])(double) = {FallingRamp, RisingRamp, SineWave, SquareWave, TriangleWave};

double* NewTable(double (*function)(double))
{
    // The non-throwing form yields null when memory is short; the callers check for that and the
    // readers fall back to 1.0.
    double* table = new (std::nothrow) double[Wavetable::len];
    if (!table) return nullptr;
    for (int i = 0; i < Wavetable::len; ++i) table[i] = function(i * Wavetable::phaseInc);
    return table;
}

double ReadTable(const double* table, double phase)
{
    double position = phase * Wavetable::len;
    int i = static_cast<int>(position);
    double r = position - i;
    double a = table[i > Wavetable::len - 1 ? i - Wavetable::len : i];
    // The last entry blends with the first, since the wave is periodic: phase 511.5 / 512 lies
    // halfway between table[511] and table[0].
    double b = i >= Wavetable::len - 1 ? table[0] : table[i + 1];
    return std::fma(b - a, r, a);
}

// The shared tables live until the program ends.
struct TableRelease {
    ~TableRelease()
    {
        for (double*& table : WavetableLFO::wavetables) {
            delete[] table;
            // Nulled after deletion so that a later Read finds no table and returns 1.0 instead of
            // using freed memory.
            table = nullptr;
        }
    }
} g_tableRelease;

} // namespace

// ---- Wavetable ------------------------------------------------------------------------------

bool Wavetable::Init(double (*function)(double))
{
    DeInit();
    m_table = NewTable(function);
    return m_table != nullptr;
}

void Wavetable::DeInit()
{
    delete[] m_table;
    m_table = nullptr;
}

// Without a table the result is 1.0, which as a multiplier leaves the level unchanged.
double Wavetable::Read(double phase) const { return m_table ? ReadTable(m_table, phase) : 1.0; }

// ---- WavetableLFO ------------------------------------------------------------------------------

double* WavetableLFO::wavetables[5] = {};
bool WavetableLFO::initialisedWavetables = false;

WavetableLFO::WavetableLFO()
{
    if (initialisedWavetables) return;
    for (int s = 0; s < 5; ++s) {
        // Keeps the tables that an earlier, partly failed attempt managed to build.
        if (wavetables[s]) continue;
        wavetables[s] = NewTable(kShapes[s]);
        if (!wavetables[s]) return;               // a later oscillator builds the rest
    }
    // Reached only once all five tables exist, so a failed allocation leaves the work open for the
    // next constructor.
    initialisedWavetables = true;
}

void WavetableLFO::SetFs(int rate)
{
    m_rate = rate;
    UpdatePhaseInc();
}

void WavetableLFO::SetFreq(double f)
{
    m_freq = ClampParam(f, minFreq, maxFreq);
    UpdatePhaseInc();
}

// A device without a rate (props {0, 0} while no device is open) holds the oscillator
// still: frequency / 0 is infinite and Read's wrap would never end on the render thread,
// and a negative rate would walk the phase below the table.
void WavetableLFO::UpdatePhaseInc() { m_inc = m_rate > 0 ? m_freq / m_rate : 0.0; }

// The clamp keeps the value a valid index into wavetables.
void WavetableLFO::SetShape(LFO::Shape shape) { m_shape = static_cast<LFO::Shape>(std::clamp<int>(shape, minShape, maxShape)); }

void WavetableLFO::SetPhase(double p, bool withOffset)
{
    if (withOffset) p += m_offset;
    // Keeps the fractional part and moves negatives up by one: 1.3 becomes 0.3 and -0.25 becomes
    // 0.75.
    double part = p - std::trunc(p);
    m_phase = part < 0.0 ? part + 1.0 : part;
}

void WavetableLFO::SetPhaseOffset(double offset)
{
    // Shifts by the difference from the previous offset, so setting the same value twice moves
    // nothing; going from 0.25 to 0.5 adds 0.25.
    m_phase += offset - m_offset;
    while (m_phase >= 1.0) m_phase -= 1.0;
    while (m_phase < 0.0) m_phase += 1.0;
    m_offset = offset;
}

double WavetableLFO::Read()
{
    const double* table = wavetables[m_shape];
    if (!table) return 1.0;
    double value = ReadTable(table, m_phase);
    m_phase += m_inc;
    while (m_phase >= 1.0) m_phase -= 1.0;
    return value;
}

// ---- TremoloEffect -------------------------------------------------------------------------------

TremoloEffect::TremoloEffect(double* params, const QFAL_DeviceProps& props)
{
    DeviceUpdated(props);
    SetBypassState(params[0]);
    ApplyRate(params[1]);
    ApplyOffset(params[3]);
    ApplyShape(params[4]);
    double g = ClampParam(params[2], 0.0, 1.0);
    m_intensity.target = g;
    m_intensity.current = g;
}

void TremoloEffect::ApplyRate(double value)
{
    for (auto& lfo : m_lfos) lfo.SetFreq(value);
}

void TremoloEffect::ApplyOffset(double value)
{
    double offset = ClampParam(value, 0.0, 1.0);
    // Only odd channels are shifted, so in stereo the right side runs ahead of the left by this
    // fraction of a cycle.
    for (int k = 1; k < 8; k += 2) m_lfos[k].SetPhaseOffset(offset);
}

void TremoloEffect::ApplyShape(double value)
{
    double t = std::trunc(value);
    // NaN is caught and the range limited before the cast, because converting either NaN or an
    // out-of-range double to int is undefined.
    int shape = std::isnan(t) ? 0 : static_cast<int>(std::clamp(t, 0.0, 4.0));
    for (auto& lfo : m_lfos) lfo.SetShape(static_cast<LFO::Shape>(shape));
}

// Queued unclamped; TakePending applies it, and the limits with it, so a setter never alters an
// oscillator while Process is reading it.
void TremoloEffect::SetRate(double value) { m_pendingRate.Set(value); }
void TremoloEffect::SetIntensity(double value) { m_intensity.target = ClampParam(value, 0.0, 1.0); }
void TremoloEffect::SetOffset(double value) { m_pendingOffset.Set(value); }
void TremoloEffect::SetShape(double value) { m_pendingShape.Set(value); }

void TremoloEffect::UpdateParam(int index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: SetRate(value); break;
    case 2: SetIntensity(value); break;
    case 3: SetOffset(value); break;
    case 4: SetShape(value); break;
    default: break;
    }
}

void TremoloEffect::TakePending()
{
    double v;
    if (m_pendingRate.Take(v)) ApplyRate(v);
    if (m_pendingOffset.Take(v)) ApplyOffset(v);
    if (m_pendingShape.Take(v)) ApplyShape(v);
}

void TremoloEffect::Sync()
{
    // Copied before the loop because the loop also sets oscillator 0. The others get this phase
    // plus their own offset: 0.9 with an offset of 0.25 wraps to 0.15.
    double p0 = m_lfos[0].GetPhase();
    for (auto& lfo : m_lfos) lfo.SetPhase(p0, true);
}

void TremoloEffect::DeviceUpdated(const QFAL_DeviceProps& props)
{
    // A queued offset has to be in place before Sync, which adds each oscillator's offset to the
    // common phase.
    TakePending();
    for (auto& lfo : m_lfos) lfo.SetFs(props.sampleRate);
    Sync();
}

void TremoloEffect::Process(float* samples, int channels, int frames)
{
    if (frames <= 0) return;
    TakePending();
    const int n = std::max(std::min(channels, 8), 0);
    const bool bypassed = IsBypassed();
    for (int f = 0; f < frames; ++f) {
        m_intensity.Step();
        double g = m_intensity.current, d = 1.0 - g;
        float* frame = samples + static_cast<size_t>(f) * n;
        for (int k = 0; k < n; ++k) {
            // Read advances the phase, so it runs before the bypass check and the modulation keeps
            // its place in the cycle. Oscillators of channels beyond n stand still until Sync
            // realigns them.
            double l = m_lfos[k].Read();
            if (bypassed) continue;
            double x = frame[k];
            // Scales the sample by 1 - g + g * l. With intensity 0.5 the level moves between 0.5
            // and 1; with intensity 0 it stays at 1.
            frame[k] = static_cast<float>(g * (l * x) + static_cast<double>(static_cast<float>(d * x)));
        }
    }
}
