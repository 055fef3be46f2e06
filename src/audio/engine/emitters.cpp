// Emitters: the reusable table of points voices play on, their entry points,
// and the links between emitters and mixer buses.
//
// Relies on: voices and the playback calculator (sounds.h), the core's sources
// (al_core.h), the mixer (mixer.h).
#include <algorithm>
#include <cfloat>

#include "audio/engine/al_core.h"
#include "audio/engine/mixer.h"
#include "audio/engine/sounds.h"

namespace {

constexpr const char* kEmitterUnit = "QFAL/src/Audio_Emitter";

// Records the error and returns its code in one go, so an entry point can leave with a single
// return statement.
qfal_result_t NoEmitter()
{
    return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio emitter\n");
}

// The slot test comes on top of the flags because a voice without a slot has no source to pass to
// the core. A voice that is already stopping is left alone, so a late change of gain or pitch
// doesn't disturb its ending.
bool IsLive(const CNoise* voice) { return voice && voice->active && !voice->stopping && voice->sourceSlot >= 0; }

// Calls fn(voice) for each live voice of the emitter, on a copy: a call may change the list.
template <typename Fn>
void ForLiveVoices(CEmitter* emitter, Fn fn)
{
    std::vector<CNoise*> voices = emitter->voices;
    // Liveness is tested as each voice comes up, not when the list is copied, so a voice that an
    // earlier call has ended is passed over.
    for (CNoise* voice : voices)
        if (IsLive(voice)) fn(voice);
}

} // namespace

// ---- CEmitter -----------------------------------------------------------------------------

void CEmitter::Reset()
{
    for (float& v : position) v = 0.0f;
    for (float& v : velocity) v = 0.0f;
    // A reset emitter counts as free, so QFAL_EmitterCreate has to raise the flag after calling
    // this, not before.
    active = false;
    falloffReference = 100.0f;
    falloffMaximum = 100000.0f;
    falloffFactor = 1.0f;
    // A duration of 0 sets the gain at once and also takes a ramp left over from the slot's last
    // use off the ramping list.
    gain.Set(1.0f, 0);
    pitch = 1.0f;
    listenerMask = g_GlobalListenerMask;
    // Drops the pointers without deleting the voices. It comes before the relinking below so that
    // SetBus would find no voice of the previous use to reroute.
    voices.clear();
    if (AudioMixer* mixer = g_pAudioMixer) mixer->LinkEmitterToMainBus(this);
}

void CEmitter::SetBus(AudioBus* next)
{
    bus = next;
    // Unlike ForLiveVoices, this includes stopping voices: they may still be heard while they end,
    // and must follow the emitter to the new bus.
    for (CNoise* voice : voices)
        if (voice && voice->sourceSlot >= 0) qfalSourcePtr(voice->Source(), AL_SOURCE_BUS, next);
}

// ---- emitter entry points ---------------------------------------------------------------------

qfal_result_t QFAL_EmitterCreate(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    // An emitter's index is its handle, so entries are never erased while the engine runs; a freed
    // one is reused instead. With slots 0 to 2 and slot 1 freed, the next call returns 1, and the
    // one after that appends slot 3.
    for (size_t i = 0; i < g_Emitters.size(); ++i) {
        if (g_Emitters[i]->active) continue;
        g_Emitters[i]->Reset();
        g_Emitters[i]->active = true;
        *out = static_cast<int32_t>(i);
        return QFAL_SUCCESS;
    }
    auto* emitter = new CEmitter();
    emitter->listenerMask = g_GlobalListenerMask;
    if (AudioMixer* mixer = g_pAudioMixer) mixer->LinkEmitterToMainBus(emitter);
    g_Emitters.push_back(emitter);
    emitter->active = true;
    *out = static_cast<int32_t>(g_Emitters.size() - 1);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterFree(int32_t index)
{
    CEmitter* emitter = GetEmitter(index);
    if (!emitter) return NoEmitter();
    // Voices are stopped while the emitter is still active and on its bus. The ones already
    // stopping are skipped here.
    ForLiveVoices(emitter, [](CNoise* voice) { Audio_StopSoundNoise(voice, true); });
    // A free slot goes back to the main bus, so that no other bus keeps an emitter that is no
    // longer in use.
    if (AudioMixer* mixer = g_pAudioMixer) mixer->LinkEmitterToMainBus(emitter);
    emitter->active = false;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterExists(int32_t index, bool* out)
{
    // A bad index isn't an error here: the answer is false and the call succeeds.
    if (!out) return qfal::error::null_argument();
    *out = GetEmitter(index) != nullptr;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterSetPosition(int32_t index, double x, double y, double z)
{
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    // Only the stored position changes. The sources get it at the next QFAL_Tick, which sends the
    // position and velocity of all active emitters.
    e->position[0] = static_cast<float>(x), e->position[1] = static_cast<float>(y), e->position[2] = static_cast<float>(z);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterGetPosition(int32_t index, float* x, float* y, float* z)
{
    // The pointers are checked before the index, and nothing is written unless both are good, so
    // the host's variables survive a failed call.
    if (!x || !y || !z) return qfal::error::null_argument();
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    *x = e->position[0], *y = e->position[1], *z = e->position[2];
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterSetVelocity(int32_t index, double x, double y, double z)
{
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    e->velocity[0] = static_cast<float>(x), e->velocity[1] = static_cast<float>(y), e->velocity[2] = static_cast<float>(z);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterGetVelocity(int32_t index, float* x, float* y, float* z)
{
    if (!x || !y || !z) return qfal::error::null_argument();
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    *x = e->velocity[0], *y = e->velocity[1], *z = e->velocity[2];
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterSetFalloff(int32_t index, double reference, double maximum, double factor)
{
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    // The values are kept for voices started later and also sent to the live ones at once, since
    // QFAL_Tick doesn't send falloff again.
    e->falloffReference = static_cast<float>(reference);
    e->falloffMaximum = static_cast<float>(maximum);
    e->falloffFactor = static_cast<float>(factor);
    ForLiveVoices(e, [e](CNoise* voice) {
        qfalSourcef(voice->Source(), AL_REFERENCE_DISTANCE, e->falloffReference);
        CHECK_AL("Setting source reference distance", kEmitterUnit, "QFAL_EmitterSetFalloff");
        qfalSourcef(voice->Source(), AL_MAX_DISTANCE, e->falloffMaximum);
        CHECK_AL("Setting source max distance", kEmitterUnit, "QFAL_EmitterSetFalloff");
        qfalSourcef(voice->Source(), AL_ROLLOFF_FACTOR, e->falloffFactor);
        CHECK_AL("Setting source rolloff factor", kEmitterUnit, "QFAL_EmitterSetFalloff");
    });
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds)
{
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    // A negative gain becomes 0 and a negative duration means at once. With a duration above 0 the
    // current gain hasn't moved yet, so the loop below sends the starting level and QFAL_Tick
    // carries the ramp on from there.
    e->gain.Set(static_cast<float>(std::max(gain, 0.0)), std::max(milliseconds, 0));
    ForLiveVoices(e, [](CNoise* voice) {
        qfalSourcef(voice->Source(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
        CHECK_AL("Setting source gain", kEmitterUnit, "QFAL_EmitterSetGain");
    });
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterGetGain(int32_t index, float* out)
{
    if (!out) return qfal::error::null_argument();
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    *out = e->gain.Get();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterSetPitch(int32_t index, double pitch)
{
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    // Narrowing comes before the test because a tiny positive double can become zero on the way:
    // 1e-50 turns into 0.0f, which the next line raises to FLT_MIN.
    float p = static_cast<float>(pitch);
    e->pitch = p > FLT_MIN ? p : FLT_MIN;         // NaN too: a pitch must stay positive
    ForLiveVoices(e, [](CNoise* voice) {
        qfalSourcef(voice->Source(), AL_PITCH, AudioPropsCalc::CalcPitch(voice));
        CHECK_AL("Setting source pitch", kEmitterUnit, "QFAL_EmitterSetPitch");
    });
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterGetPitch(int32_t index, float* out)
{
    if (!out) return qfal::error::null_argument();
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    *out = e->pitch;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterSetListenerMask(int32_t index, uint32_t mask)
{
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    e->listenerMask = mask;
    ForLiveVoices(e, [mask](CNoise* voice) {
        // The voice's own mask is replaced first because the calculator works from the voice. A
        // mask that was set on a single voice is overwritten too.
        voice->listenerMask = mask;
        qfalSourceSetListenerMask(voice->Source(), AudioPropsCalc::CalcListenerMask(voice));
        CHECK_AL("Setting source listener mask", kEmitterUnit, "QFAL_EmitterSetListenerMask");
    });
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterGetListenerMask(int32_t index, uint32_t* out)
{
    if (!out) return qfal::error::null_argument();
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    *out = e->listenerMask;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EngineGetNumEmitters(int32_t* lastIndex, int32_t* slots, int32_t* active)
{
    // Slots counts freed emitters as well, and the last index is -1 when there are none. With four
    // slots and one of them freed, the host gets 3, 4 and 3.
    if (!lastIndex || !slots || !active) return qfal::error::null_argument();
    *slots = static_cast<int32_t>(g_Emitters.size());
    *lastIndex = *slots - 1;
    *active = static_cast<int32_t>(std::count_if(g_Emitters.begin(), g_Emitters.end(),
                                                 [](const CEmitter* e) { return e->active; }));
    return QFAL_SUCCESS;
}

// ---- emitters on buses --------------------------------------------------------------------------

qfal_result_t QFAL_EmitterSetBus(int32_t index, int32_t busHandle)
{
    // Mixer, bus and emitter are checked in this order, so with several of them wrong the host
    // sees the first error. Nothing is linked until all three are found.
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(busHandle);
    if (!bus) return qfal::error::no_bus();
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    mixer->LinkEmitterToBus(e, bus);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EmitterGetBus(int32_t index, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    CEmitter* e = GetEmitter(index);
    if (!e) return NoEmitter();
    // An emitter made while there was no mixer hasn't been linked to a bus, so the pointer has to
    // be tested before its handle is read.
    if (!e->GetBus()) return qfal::error::no_bus();
    *out = e->GetBus()->GetHandle();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusGetEmitterIds(int32_t handle, int32_t* out, int32_t capacity)
{
    if (!out) return qfal::error::null_argument();
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // The host sizes the array from the bus's emitter count; the length it passes keeps
    // the walk inside that array whatever the count was.
    int32_t n = 0;
    // Ids come out in rising order, and those beyond the capacity are left out without an error:
    // emitters 0, 3 and 5 with a capacity of 2 give 0 and 3. A capacity of 0 or less writes
    // nothing.
    for (size_t i = 0; i < g_Emitters.size() && n < capacity; ++i)
        if (g_Emitters[i]->active && g_Emitters[i]->GetBus() == bus) out[n++] = static_cast<int32_t>(i);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BusClearEmitters(int32_t handle)
{
    AudioMixer* mixer = g_pAudioMixer;
    if (!mixer) return qfal::error::no_mixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return qfal::error::no_bus();
    // Emitters taken off a bus go to the main bus, so the main bus itself has nowhere to send
    // them.
    if (bus == mixer->GetMainBus())
        return qfal::error::set(QFAL_INVALID_STATE, "Cannot clear emitters on the main audio bus\n");
    // The walk goes over the emitter table rather than a list held by the bus, so relinking can't
    // disturb the iteration.
    for (CEmitter* e : g_Emitters)
        if (e->GetBus() == bus) mixer->LinkEmitterToMainBus(e);
    return QFAL_SUCCESS;
}
