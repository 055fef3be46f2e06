// The mixer, its buses and the effect interface with the gain effect; the bus,
// effect and device entry points.
//
// Relies on: host services (host.h), the core's current device (al_core.h).
#include "audio/engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/engine/al_core.h"
#include "audio/engine/effects.h"
#include "audio/engine/sounds.h"

// Null while there is no mixer. The bus and effect entry points load it once into a local, so that
// the null test and the later use see the same pointer.
std::atomic<AudioMixer*> g_pAudioMixer{nullptr};
// Effects and buses count separately, so an effect and a bus can carry the same number; a handle
// means something only together with its kind.
std::atomic<int32_t> AudioEffect::handleSrc{0};
std::atomic<int32_t> AudioBus::handle_src{0};

// ---- AudioBuffer -----------------------------------------------------------------------

void AudioBuffer::ExpandToFit(int channels, int frames)
{
    // Shapes below 1 are raised to 1, so the allocation is never empty.
    if (channels < 2) channels = 1;
    if (frames < 2) frames = 1;
    // Reallocates when either dimension is too small, and then to exactly the requested shape, not
    // the larger of old and new. From 2 by 1024, a request for 6 by 512 leaves a capacity of 6 by
    // 512, and going back to 2 by 1024 allocates again. Old samples are not carried over.
    if (m_capacityChannels < channels || m_capacityFrames < frames) {
        Free();
        m_data = static_cast<float*>(qfal::malloc(sizeof(float) * static_cast<size_t>(channels) * frames));
        m_capacityChannels = channels;
        m_capacityFrames = frames;
    }
    m_channels = channels;
    m_frames = frames;
    // Clear works on the current shape, so the new shape has to be stored first. The mixer adds
    // into these buffers and relies on this silence at the start of a block.
    Clear();
}

void AudioBuffer::Resize(int channels, int frames)
{
    // Reallocates even if the old block would fit. Free also zeroes the current shape and only the
    // capacity is set afterwards, so Read, Write and Clear see a 0 by 0 buffer until ExpandToFit
    // gives it a shape.
    Free();
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    m_data = static_cast<float*>(qfal::malloc(sizeof(float) * static_cast<size_t>(channels) * frames));
    m_capacityChannels = channels;
    m_capacityFrames = frames;
}

void AudioBuffer::Clear()
{
    if (m_data) std::memset(m_data, 0, sizeof(float) * static_cast<size_t>(m_channels) * m_frames);
}

void AudioBuffer::Free()
{
    qfal::free(m_data);
    m_data = nullptr;
    // Zeroing the capacity makes the next ExpandToFit allocate again instead of reusing a freed
    // block.
    m_capacityChannels = m_capacityFrames = 0;
    m_channels = m_frames = 0;
}

float AudioBuffer::Read(int channel, int frame) const
{
    if (!m_data || channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return 0.0f;
    // Samples are interleaved by the current channel count, not by the capacity: with 2 channels,
    // channel 1 of frame 3 is at index 7.
    return m_data[channel + static_cast<size_t>(frame) * m_channels];
}

void AudioBuffer::Write(int channel, int frame, float value)
{
    if (!m_data || channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return;
    m_data[channel + static_cast<size_t>(frame) * m_channels] = value;
}

// ---- effects ------------------------------------------------------------------------------

double ClampParam(double value, double lo, double hi)
{
    if (value > hi) value = hi;
    return value >= lo ? value : lo;              // NaN fails the comparison and takes lo
}

void ParamSmoother::Step()
{
    const double t = target.load(std::memory_order_relaxed);
    // The exchange reads and clears the flag in one operation, so a requested jump is taken once.
    if (snap.exchange(false, std::memory_order_acq_rel)) current = t;
    // The two factors add up to 1, so a value that has reached its target stays there. From 0
    // towards 1 the first step gives about 0.0258 and the second about 0.0510. It must run once
    // per frame, since the speed of the approach is counted in steps.
    current = std::fma(t, b, current * a);
}

AudioEffect::AudioEffect() : m_handle(handleSrc.fetch_add(1)) {}

void AudioEffect::SetBypassState(double value)
{
    // Zero, negative values and NaN clamp to 0 and switch the bypass off; anything above 0, such
    // as 0.3, switches it on.
    m_bypass.store(ClampParam(value, 0.0, 1.0) != 0.0, std::memory_order_relaxed);
}

std::shared_ptr<AudioEffect> AudioEffect::Create(QFAL_EffectType type, double* params, const QFAL_DeviceProps& props)
{
    // Only the gain effect has a constructor without parameters, so a null array yields an effect
    // for that type alone.
    if (!params) return type == QFAL_EFFECT_GAIN ? std::make_shared<GainEffect>() : nullptr;
    switch (type) {
    case QFAL_EFFECT_BITCRUSHER: return std::make_shared<BitcrusherEffect>(params);
    case QFAL_EFFECT_DELAY: return std::make_shared<DelayEffect>(params, props);
    case QFAL_EFFECT_GAIN: return std::make_shared<GainEffect>(params);
    case QFAL_EFFECT_HPF2: return std::make_shared<HPF2Effect>(params, props);
    case QFAL_EFFECT_LPF2: return std::make_shared<LPF2Effect>(params, props);
    case QFAL_EFFECT_REVERB1: return std::make_shared<Reverb1Effect>(params, props);
    case QFAL_EFFECT_TREMOLO: return std::make_shared<TremoloEffect>(params, props);
    case QFAL_EFFECT_PEAKEQ: return std::make_shared<PeakEQEffect>(params, props);
    case QFAL_EFFECT_HISHELF: return std::make_shared<HiShelfEffect>(params, props);
    case QFAL_EFFECT_LOSHELF: return std::make_shared<LoShelfEffect>(params, props);
    case QFAL_EFFECT_EQ: return std::make_shared<EQEffect>(params);
    case QFAL_EFFECT_COMPRESSOR: return std::make_shared<CompressorEffect>(params, props);
    default: return nullptr;
    }
}

GainEffect::GainEffect()
{
    m_gain.target = 1.0;
    m_gain.current = 1.0;
}

GainEffect::GainEffect(double* params)
{
    // The array has the same layout as the UpdateParam indices: 0 is the bypass, 1 the gain. The
    // caller must supply at least two values.
    SetBypassState(params[0]);
    double g = ClampParam(params[1], 0.0, std::numeric_limits<double>::max());
    m_gain.target = g;
    // Target and current value start equal, so a new effect begins at its gain instead of fading
    // in from 0.
    m_gain.current = g;
}

void GainEffect::SetGain(double value)
{
    // The host thread sets it while the render thread may be stepping: the current
    // value is the render thread's, so it takes the jump at its next step.
    m_gain.target = ClampParam(value, 0.0, std::numeric_limits<double>::max());
    m_gain.snap = true;
}

void GainEffect::UpdateParam(int index, double value)
{
    if (index == 0) SetBypassState(value);
    else if (index == 1) SetGain(value);
}

void GainEffect::Process(float* samples, int channels, int frames)
{
    if (frames <= 0) return;
    if (IsBypassed() || channels <= 0) {
        // The smoother keeps stepping while bypassed, once per frame, so it also takes a pending
        // jump and the gain is up to date when the bypass ends.
        for (int f = 0; f < frames; ++f) m_gain.Step();
        return;
    }
    for (int f = 0; f < frames; ++f) {
        // One step per frame, not per sample: the channels of a frame share the same gain, and the
        // speed does not depend on the channel count.
        m_gain.Step();
        double g = m_gain.current;
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int c = 0; c < channels; ++c) frame[c] = static_cast<float>(frame[c] * g);
    }
}

// ---- buses ----------------------------------------------------------------------------------

AudioBus::AudioBus() : m_handle(handle_src.fetch_add(1)) {}

std::shared_ptr<AudioEffect> AudioBus::GetEffect(int slot) const
{
    if (slot < 0 || slot > 7) return nullptr;
    // Returns a shared copy, so the effect stays alive for the caller even if the slot is changed
    // meanwhile.
    return m_effects[slot];
}

void AudioBus::SetEffect(int slot, std::shared_ptr<AudioEffect> effect)
{
    if (slot < 0 || slot > 7) return;
    // Declared outside the locked stretch so that the replaced effect, if this was its last
    // reference, is destroyed after the unlock and its destructor does not run under the mixer
    // lock.
    std::shared_ptr<AudioEffect> old;
    AudioMixer* mixer = g_pAudioMixer;
    if (mixer) mixer->lock.lock();
    old = std::move(m_effects[slot]);
    m_effects[slot] = std::move(effect);
    if (mixer) mixer->lock.unlock();
}

void AudioBus::LinkEmitter(CEmitter* emitter)
{
    // An emitter is listed at most once, so a single erase in UnlinkEmitter removes it completely.
    if (std::find(m_emitters.begin(), m_emitters.end(), emitter) == m_emitters.end()) m_emitters.push_back(emitter);
}

void AudioBus::UnlinkEmitter(CEmitter* emitter)
{
    auto it = std::find(m_emitters.begin(), m_emitters.end(), emitter);
    if (it != m_emitters.end()) m_emitters.erase(it);
}

void AudioBus::Process(int channels, int frames)
{
    // A bypassed bus is not silent: its buffer stays as mixed, without effects or bus gain, and
    // the mixer still adds it to the output.
    if (GetBypassState()) return;
    AudioMixer* mixer = g_pAudioMixer;
    // A bus without linked emitters skips its effects and gain. The main bus is exempt because it
    // also carries the sum of the other buses.
    if ((!mixer || mixer->GetMainBus() != this) && m_emitters.empty()) return;
    float* data = m_mixBuffer.GetData();
    // Effects run in place in slot order, 0 to 7, each on the result of the one before; the bus
    // gain comes last.
    for (auto& effect : m_effects)
        if (effect) effect->Process(data, channels, frames);
    m_gainStage.Process(data, channels, frames);
}

// ---- mixer -------------------------------------------------------------------------------------

AudioMixer::AudioMixer() : m_mainBus(std::make_unique<AudioBus>()) {}

AudioMixer::~AudioMixer()
{
    // Created buses still listed belong to the mixer too; leaving them would leak them at shut-down.
    for (AudioBus* bus : m_buses) delete bus;
}

int32_t AudioMixer::CreateBus()
{
    // Growing the list can move its storage, while Process and ResizeAndClearBuffers walk it
    // without locking, so their caller has to keep them apart from this. The new bus has no sample
    // memory until the next ResizeAndClearBuffers, which must come before the next Process.
    qfal::lock_guard guard(lock);
    auto* bus = new AudioBus();
    m_buses.push_back(bus);
    return bus->GetHandle();
}

void AudioMixer::DestroyBus(AudioBus* bus)
{
    auto it = std::find(m_buses.begin(), m_buses.end(), bus);
    // The main bus is not in this list, so it is left alone here, as is a pointer the mixer does
    // not know.
    if (it == m_buses.end()) return;
    qfal::lock_guard guard(lock);
    // Works on a copy, because relinking an emitter erases it from the bus's own list during the
    // loop. LinkEmitterToBus takes the mixer lock again while it is held here, so the lock has to
    // be re-entrant.
    std::vector<CEmitter*> moving = bus->GetLinkedEmitters();
    for (CEmitter* emitter : moving) LinkEmitterToMainBus(emitter);
    // A source can point at the bus without being a playing voice of one of its emitters
    // (set directly, or kept by a stopped source that is played again): left there, the mix
    // would write into the freed bus, so every such source falls back to the main bus.
    if (ALCcontext_struct* ctx = g_pCurrentContext) {
        // The context lock is taken inside the mixer lock. Code that needs both must take them in
        // this order, or two threads can block each other.
        qfal::lock_guard contextGuard(ctx->lock);
        for (ALsource* s : ctx->sources)
            if (s->bus == bus) s->bus = m_mainBus.get();
    }
    // Comes only after the emitters and sources have been moved, since both hold plain pointers to
    // the bus.
    delete bus;
    m_buses.erase(std::find(m_buses.begin(), m_buses.end(), bus));
}

void AudioMixer::LinkEmitterToBus(CEmitter* emitter, AudioBus* bus)
{
    // A null emitter or one already on the bus is ignored. The target bus is used unchecked and
    // must not be null when a link is made.
    if (!emitter || emitter->GetBus() == bus) return;
    qfal::lock_guard guard(lock);
    // Removing the emitter from the old bus first keeps it in one list at a time, which the
    // emitter counts and the empty-bus test in AudioBus::Process depend on.
    if (AudioBus* old = emitter->GetBus()) old->UnlinkEmitter(emitter);
    bus->LinkEmitter(emitter);
    emitter->SetBus(bus);
}

AudioBus* AudioMixer::GetBusWithHandle(int32_t handle)
{
    // The main bus is kept outside the list and needs its own test. The pointer returned is not
    // owning and is good only until DestroyBus.
    if (m_mainBus->GetHandle() == handle) return m_mainBus.get();
    for (AudioBus* bus : m_buses)
        if (bus->GetHandle() == handle) return bus;
    return nullptr;
}

int32_t AudioMixer::CreateEffect(QFAL_EffectType type, double* params)
{
    std::shared_ptr<AudioEffect> effect = AudioEffect::Create(type, params, QFAL_DeviceGetProps());
    // Handles count up from 0, so -1 can stand for failure.
    if (!effect) return -1;
    int32_t handle = effect->GetHandle();
    m_effects[handle] = std::move(effect);
    return handle;
}

// Drops only the map's reference. An effect still held by a bus slot goes on processing, but its
// handle can no longer reach it; an unknown handle does nothing.
void AudioMixer::DestroyEffect(int32_t handle) { m_effects.erase(handle); }

std::shared_ptr<AudioEffect> AudioMixer::GetFxWithHandle(int32_t handle)
{
    auto it = m_effects.find(handle);
    return it == m_effects.end() ? nullptr : it->second;
}

void AudioMixer::ResizeAndClearBuffers(int maxSourceChannels, int deviceChannels, int frames)
{
    // The temporary buffer is shaped by the source channels, the others by the device's. Each
    // ExpandToFit also clears, so this must run before a block is mixed, not between mixing and
    // Process.
    m_temp.ExpandToFit(maxSourceChannels, frames);
    m_bypass.ExpandToFit(deviceChannels, frames);
    m_mainBus->GetMixBuffer().ExpandToFit(deviceChannels, frames);
    for (AudioBus* bus : m_buses) bus->GetMixBuffer().ExpandToFit(deviceChannels, frames);
}

void AudioMixer::Process(float* out, int channels, int frames)
{
    // A non-positive shape gives 0, so the loops below copy nothing; 2 channels by 512 frames give
    // 1024 samples.
    size_t count = channels > 0 && frames > 0 ? static_cast<size_t>(channels) * frames : 0;
    float* main = m_mainBus->GetMixBuffer().GetData();
    // The created buses are finished and summed into the main buffer before the main bus runs, so
    // its effects and gain act on the whole mix.
    for (AudioBus* bus : m_buses) {
        bus->Process(channels, frames);
        const float* data = bus->GetMixBuffer().GetData();
        for (size_t i = 0; i < count; ++i) main[i] += data[i];
    }
    m_mainBus->Process(channels, frames);
    // Adds to the output rather than overwriting it, so the caller must hand in a cleared buffer
    // or one whose content is to be kept.
    for (size_t i = 0; i < count; ++i) out[i] += main[i];
}

void AudioMixer::ProcessBus(AudioBus* bus, float* out, int channels, int frames)
{
    // Sends a single bus straight to the output, past the main bus's effects and gain. Calling
    // Process for the same block as well would run this bus's effects twice.
    bus->Process(channels, frames);
    size_t count = channels > 0 && frames > 0 ? static_cast<size_t>(channels) * frames : 0;
    const float* data = bus->GetMixBuffer().GetData();
    for (size_t i = 0; i < count; ++i) out[i] += data[i];
}

void AudioMixer::DeviceUpdated(const QFAL_DeviceProps& props)
{
    qfal::lock_guard guard(lock);
    // Remembers who has been notified, so an effect that is in the map and in one or more slots
    // gets the new shape once.
    std::vector<AudioEffect*> told;
    for (auto& entry : m_effects) {
        entry.second->DeviceUpdated(props);
        told.push_back(entry.second.get());
    }
    // Effects still in bus slots after their handle was freed run on the same device:
    // without the new shape the delay and reverb would address channels the block lacks.
    auto tell = [&](AudioBus* bus) {
        // Slots are searched after the map, so only effects whose handle was freed are still left
        // to notify.
        for (int slot = 0; slot < 8; ++slot) {
            std::shared_ptr<AudioEffect> effect = bus->GetEffect(slot);
            if (!effect || std::find(told.begin(), told.end(), effect.get()) != told.end()) continue;
            effect->DeviceUpdated(props);
            told.push_back(effect.get());
        }
    };
    tell(m_mainBus.get());
    for (AudioBus* bus : m_buses) tell(bus);
}

// ---- entry points ----------------------------------------------------------------------------------

namespace {

qfal_result_t NoEffect()
{
    return qfal::error::set(QFAL_INVALID_INDEX, "Handle did not map to an existing audio effect\n");
}

} // namespace

qfal_result_t QFAL_BusCreate(int32_t* out)
{
    // Checked first, so a failing call neither creates a bus nor writes a handle.
    if (!out) return qfal::error::null_argument();
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    *out = mixer->CreateBus();
    return QFAL_SUCCESS;
}

// Bus handles keep counting across engines of a process, so only the first main bus has
// handle 0: the host asks for the real one instead of assuming it.
qfal_result_t QFAL_BusGetMain(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    *out = mixer->GetMainBus()->GetHandle();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusFree(int32_t handle)
{
    if (handle == 0) return qfal::error::set(QFAL_INVALID_STATE, "Cannot free main audio bus\n");
    AudioMixer* mixer = g_pAudioMixer;
    // Without a mixer there is no bus left to free, so this counts as success, unlike in the other
    // bus calls.
    if (!mixer) return QFAL_SUCCESS;
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // The main bus keeps its handle 0 only in the first engine of a process; refuse it by identity.
    if (bus == mixer->GetMainBus()) return qfal::error::set(QFAL_INVALID_STATE, "Cannot free main audio bus\n");
    mixer->DestroyBus(bus);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusGetParameter(int32_t handle, QFAL_BusParameter param, double* out)
{
    if (!out) return qfal::error::null_argument();
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // An unknown parameter leaves the host's value unwritten.
    if (param == QFAL_BUS_GAIN) *out = bus->GetGain();
    else if (param == QFAL_BUS_BYPASS) *out = bus->GetBypassState() ? 1.0 : 0.0;
    else return qfal::error::set(QFAL_INVALID_STATE, "Attempted to get unknown bus parameter\n");
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusSetParameter(int32_t handle, QFAL_BusParameter param, double value)
{
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // The value passes through float, so a gain of 0.1 reads back as about 0.10000000149. Negative
    // values and NaN end as 0 in GainEffect::SetGain.
    if (param == QFAL_BUS_GAIN) bus->SetGain(static_cast<float>(value));
    else if (param == QFAL_BUS_BYPASS) bus->SetBypassState(value != 0.0);
    else return qfal::error::set(QFAL_INVALID_STATE, "Attempted to set unknown bus parameter\n");
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // Both an empty slot and one outside 0 to 7 give -1. An effect whose handle was freed still
    // reports its old number while it sits in the slot.
    std::shared_ptr<AudioEffect> effect = bus->GetEffect(slot);
    *out = effect ? effect->GetHandle() : -1;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effectHandle)
{
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // Only effects still in the map can be placed. The slot shares ownership, so one effect can be
    // put into several slots and then shares its state between them.
    std::shared_ptr<AudioEffect> effect = mixer->GetFxWithHandle(effectHandle);
    if (!effect) return NoEffect();
    bus->SetEffect(slot, std::move(effect));
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusClearEffect(int32_t handle, int32_t slot)
{
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    if (slot > 7) return qfal::error::set(QFAL_INVALID_VALUE, "Attempted to clear a non-existent effect slot\n");
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // Read before the slot is cleared, as afterwards it could not be told whether there was
    // anything to remove. A negative slot also reads as empty and ends in that error.
    bool held = bus->GetEffect(slot) != nullptr;
    bus->SetEffect(slot, nullptr);
    if (!held) return qfal::error::set(QFAL_INVALID_STATE, "Attempted to clear an empty bus slot\n");
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusGetNumEmitters(int32_t handle, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    *out = static_cast<int32_t>(bus->GetLinkedEmitters().size());
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EffectCreate(QFAL_EffectType type, double* params, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    // Every effect's constructor reads its parameters: without them it would read through null.
    if (!params) return qfal::error::null_argument();
    int32_t handle = mixer->CreateEffect(type, params);
    // A type the factory does not build would otherwise hand back a handle of nothing.
    if (handle < 0) return qfal::error::set(QFAL_INVALID_VALUE, "Value does not map to an audio effect type\n");
    *out = handle;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EffectFree(int32_t handle)
{
    // Succeeds for an unknown handle and without a mixer too, so a second free of the same handle
    // is harmless.
    if (AudioMixer* mixer = g_pAudioMixer) mixer->DestroyEffect(handle);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EffectSetParam(int32_t handle, int32_t param, double value)
{
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    std::shared_ptr<AudioEffect> effect = mixer->GetFxWithHandle(handle);
    if (!effect) return NoEffect();
    // Runs without the mixer lock, so UpdateParam must cope with Process running on the render
    // thread; the gain effect does this with atomics.
    effect->UpdateParam(param, value);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EQRegisterBand(int32_t eqHandle, int32_t band, int32_t bandHandle)
{
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    std::shared_ptr<AudioEffect> eqEffect = mixer->GetFxWithHandle(eqHandle);
    // An unknown handle and an effect of another type both give null here and share one error. The
    // shared pointer above keeps the EQ alive while the raw pointer is in use.
    auto* eq = dynamic_cast<EQEffect*>(eqEffect.get());
    if (!eq) return NoEffect();
    // Eight band slots: another index would write past them. An EQ reached again through
    // its bands would recurse without end on the render thread.
    if (band < 0 || band > 7) return qfal::error::set(QFAL_INVALID_VALUE, "Attempted to register a non-existent EQ band\n");
    // A band handle that maps to nothing is not refused here: RegisterBand receives a null
    // pointer.
    std::shared_ptr<AudioEffect> effect = mixer->GetFxWithHandle(bandHandle);
    qfal::lock_guard guard(mixer->lock);           // the render thread walks the bands
    if (!eq->RegisterBand(band, effect))
        return qfal::error::set(QFAL_INVALID_STATE, "An EQ effect cannot contain itself\n");
    return QFAL_SUCCESS;
}

QFAL_DeviceProps QFAL_DeviceGetProps()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    // Without a device both values are 0. CreateEffect passes them to the constructors, so an
    // effect made that early starts with a rate and channel count of 0 until DeviceUpdated brings
    // the real ones.
    if (!ctx || !ctx->device) return {0, 0};
    return {static_cast<int32_t>(ctx->device->frequency), ctx->device->numChannels};
}

void* QFAL_DeviceGetPtr()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    return ctx ? ctx->device : nullptr;
}

qfal_result_t QFAL_DeviceGetSampleRate(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    ALCcontext_struct* ctx = g_pCurrentContext;
    // A missing device is an error here, whereas QFAL_DeviceGetNumChannels returns the count
    // directly and answers 0 in that case.
    if (!ctx || !ctx->device)
        return qfal::error::set(QFAL_NOT_INITIALISED, "Audio output device has not been initialised\n");
    *out = static_cast<int32_t>(ctx->device->frequency);
    return QFAL_SUCCESS;
}

int32_t QFAL_DeviceGetNumChannels()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    return ctx && ctx->device ? ctx->device->numChannels : 0;
}

const char* Audio_GetDeviceName()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    // With no current context the name is asked for with a null device.
    return qfalcGetString(ctx ? ctx->device : nullptr, ALC_DEVICE_SPECIFIER);
}
