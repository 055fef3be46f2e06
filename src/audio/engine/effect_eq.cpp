// The multi-band EQ: up to eight other effects run in series as its bands, held
// by weak reference; its own bypass restores the block it was given.
#include <algorithm>
#include <cstring>

#include "audio/engine/effects.h"

EQEffect::EQEffect(double* params) { SetBypassState(params[0]); }

void EQEffect::UpdateParam(int index, double value)
{
    if (index == 0) SetBypassState(value);
}

bool EQEffect::Reaches(const AudioEffect* target, int depth) const
{
    if (this == target) return true;
    if (depth > 64) return true;                  // deeper than any sane chain: treat as a cycle
    for (const auto& band : m_bands) {
        std::shared_ptr<AudioEffect> live = band.lock();
        if (!live) continue;
        if (live.get() == target) return true;
        if (auto* eq = dynamic_cast<const EQEffect*>(live.get()); eq && eq->Reaches(target, depth + 1)) return true;
    }
    return false;
}

bool EQEffect::RegisterBand(int band, const std::shared_ptr<AudioEffect>& effect)
{
    if (band < 0 || band > 7) return false;
    // An EQ that would reach itself through its bands would recurse without end on the
    // render thread.
    if (auto* eq = dynamic_cast<const EQEffect*>(effect.get()); eq && eq->Reaches(this)) return false;
    m_bands[band] = effect;
    return true;
}

void EQEffect::Process(float* samples, int channels, int frames)
{
    const int n = std::min(channels, 8);
    m_dry.ExpandToFit(n, frames);
    size_t count = n > 0 && frames > 0 ? static_cast<size_t>(n) * frames : 0;
    if (count) std::memcpy(m_dry.GetData(), samples, count * sizeof(float));
    for (const auto& band : m_bands)
        if (std::shared_ptr<AudioEffect> live = band.lock()) live->Process(samples, n, frames);
    if (frames > 0 && IsBypassed() && count) std::memcpy(samples, m_dry.GetData(), count * sizeof(float));
}
