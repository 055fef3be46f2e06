// The audio entry points of sequences (sequence_audio.h), the audio track's bus and
// the audio-effect track's effect, and the parameters effect sub-tracks push.
#include "sequence/sequence_audio.h"

#include <cmath>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/audio_effects.h"
#include "audio/audio_sounds.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "script/code_error.h"
#include "sequence/sequence.h"
#include "sequence/track_eval.h"

namespace {

constexpr int kBusSlots = 8;

// The table's float forms of the audio layer's emitter setters.
void SetPosition(int32_t emitter, float x, float y, float z) { Audio_EmitterSetPosition(emitter, x, y, z); }
void SetGain(int32_t emitter, float gain, int32_t milliseconds) { Audio_EmitterSetGain(emitter, gain, milliseconds); }
void SetPitch(int32_t emitter, float pitch) { Audio_EmitterSetPitch(emitter, pitch); }
void SetFalloff(int32_t emitter, float reference, float maximum, float factor)
{
    Audio_EmitterSetFalloff(emitter, reference, maximum, factor);
}
AudioEffectStruct* EffectCreate(QFAL_EffectType type) { return Audio_EffectStructCreate(type, nullptr); }

// With the collector off a track frees its bus or effect itself: the object's slot goes
// back first, as the collector gives it back before it frees an object.
void FreeOwned(QFObjectBase* obj)
{
    // While the collector is on, nothing is freed here: the owner's destructor just drops its
    // pointer and the object is left to the collector.
    if (obj == nullptr || g_fGarbageCollection) return;
    // The slot goes back only if it lies in the table and still holds this very object; otherwise
    // a stale index could release another object's slot. Free comes last because obj must not be
    // touched after it.
    if (obj->m_slot >= 0 && obj->m_slot < g_slotObjects.m_capacity && g_slotObjects.m_slots[obj->m_slot] == obj)
        g_slotObjects.freeSlot(obj->m_slot);
    obj->m_slot = -1;
    obj->Free(false);
}

// The audio track a sub-track hangs under; null when its parent is anything else.
CSequenceAudioTrack* ParentAudioTrack(CSequenceBaseTrack* track)
{
    CSequenceBaseClass* parent = track->m_parent;
    if (parent == nullptr || parent->m_kind != OBJECT_KIND_SEQUENCE_TRACK) return nullptr;
    auto* t = static_cast<CSequenceBaseTrack*>(parent);
    return t->m_type == eSTT_Audio ? static_cast<CSequenceAudioTrack*>(t) : nullptr;
}

// Reads every channel of the end of the sub-track's link chain into the parameters
// and hands each value on; a chain ending in a track without float channels gives none.
template <typename Target>
void PushParams(CSequenceBaseTrack* subTrack, float head, float length, std::vector<double>& current, Target* target)
{
    // The values come from the last track of the chain, but the target belongs to subTrack itself,
    // so one set of keys can feed several effects.
    CSequenceBaseTrack* v = subTrack->getLastLinkedTrack();
    if (v->m_type != eSTT_Real && v->m_type != eSTT_AudioEffect) return;
    auto* values = static_cast<CSequenceParameterTrack*>(v);
    // p starts as a float copy of the present parameters, so a channel for which getValue writes
    // nothing gets its old value handed back. Looping over the copy also keeps the loop
    // independent of whatever SetParam does to the target's own list.
    std::vector<float> p(current.begin(), current.end());
    for (size_t i = 0; i < p.size(); ++i) {
        values->getValue(int(i), head, length, &p[i]);
        target->SetParam(int(i), double(p[i]));
    }
}

}  // namespace

SequenceAudioCalls SequenceAudio_Defaults()
{
    SequenceAudioCalls t{};
    t.emitterCreate = Audio_EmitterCreate;
    t.emitterExists = Audio_EmitterExists;
    t.emitterFree = Audio_EmitterFree;
    t.emitterSetPosition = SetPosition;
    t.emitterSetGain = SetGain;
    t.emitterSetPitch = SetPitch;
    t.emitterSetFalloff = SetFalloff;
    t.playbackPropsCreate = Audio_PlaybackPropsCreate;
    t.soundPlay = Audio_SoundPlay;
    t.soundStop = Audio_SoundStop;
    t.soundPause = Audio_SoundPause;
    t.soundResume = Audio_SoundResume;
    t.soundIsPaused = Audio_SoundIsPaused;
    t.busCreate = Audio_BusCreate;
    t.effectCreate = EffectCreate;
    t.emitterGetBus = Audio_EmitterGetBus;
    t.emitterSetBus = Audio_EmitterSetBus;
    t.busClearEmitters = Audio_BusClearEmitters;
    t.mainBus = AudioBusStructManager::GetMainBusStruct;
    return t;
}

SequenceAudioCalls g_SequenceAudio = SequenceAudio_Defaults();

// ---------------------------------------------------------------- the audio track's bus

CSequenceAudioTrack::~CSequenceAudioTrack()
{
    FreeOwned(m_bus);
    m_bus = nullptr;
}

void CSequenceAudioTrack::InstantiateBus()
{
    // Made on first need and then kept. When busCreate gives null, m_bus stays null and the next
    // call tries again, so callers must test m_bus after calling this.
    if (m_bus != nullptr) return;
    m_bus = g_SequenceAudio.busCreate();
    if (m_bus != nullptr) DeterminePotentialRoot(this, m_bus);
}

void CSequenceAudioTrack::PushEffectStruct(AudioEffectStruct* effect)
{
    InstantiateBus();
    if (m_bus == nullptr) return;
    // Takes the highest free slot: on an empty bus the first effect goes to 7 and the second to 6,
    // the same direction UpdateBusLayout uses. With eight slots taken the loop runs out and the
    // error follows.
    for (int slot = kBusSlots - 1; slot >= 0; --slot) {
        if (m_bus->GetEffect(slot) != nullptr) continue;
        m_bus->SetEffect(slot, effect);
        return;
    }
    QFError("Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n", kBusSlots);
}

void CSequenceAudioTrack::UpdateBusLayout()
{
    // Lays the effects out afresh in sub-track order. With effect tracks A, B and C where B has no
    // effect yet, A gets slot 7, C gets 6, and slots 5 to 0 are emptied at the end. A missing bus
    // is made here only once an effect is found.
    int slot = kBusSlots - 1;
    for (CSequenceBaseTrack* t = m_subTracks; t != nullptr; t = t->m_next) {
        if (t->m_type != eSTT_AudioEffect) continue;
        AudioEffectStruct* effect = static_cast<CSequenceAudioEffectTrack*>(t)->m_effect;
        if (effect == nullptr) continue;
        InstantiateBus();
        if (m_bus == nullptr) return;
        if (slot < 0) {
            QFError("Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
                    kBusSlots);
            return;
        }
        if (m_bus->GetEffect(slot) != effect) m_bus->SetEffect(slot, effect);
        --slot;
    }
    if (m_bus == nullptr) return;
    // Clears what lies below the last effect placed, which takes off the bus effects whose
    // sub-tracks have gone.
    for (; slot >= 0; --slot)
        if (m_bus->GetEffect(slot) != nullptr) m_bus->SetEffect(slot, nullptr);
}

bool CSequenceAudioTrack::Mark4GC(uint32_t* map, int count)
{
    if (!CSequenceBaseTrack::Mark4GC(map, count)) return false;
    if (m_bus != nullptr) AddGCRefObj(m_bus, false, this);
    return true;
}

// ---------------------------------------------------------------- the audio-effect track

int32_t AudioEffectTypeFromTrackName(int32_t builtinName)
{
    static const int32_t kTypes[] = {0, 11, 1, 2, 8, 3, 9, 4, 7, 5, 6};   // numbers 35 to 45
    // Example: number 36 is index 1 and gives 11. A wider range of numbers needs as many more
    // entries in kTypes.
    if (builtinName >= eT_AudioEffect_First && builtinName <= eT_AudioEffect_Last)
        return kTypes[builtinName - eT_AudioEffect_First];
    QFError("Unsupported audio effect track type");
    return -1;
}

CSequenceAudioEffectTrack::~CSequenceAudioEffectTrack()
{
    FreeOwned(m_effect);
    m_effect = nullptr;
}

void CSequenceAudioEffectTrack::InstantiateEffect()
{
    // An existing effect returns here, so the push onto the parent's bus happens once per effect;
    // later changes of order are left to UpdateBusLayout.
    if (m_effect != nullptr) return;
    const int32_t type = AudioEffectTypeFromTrackName(m_builtinName);
    m_effect = g_SequenceAudio.effectCreate(static_cast<QFAL_EffectType>(type));
    if (m_effect == nullptr) return;
    DeterminePotentialRoot(this, m_effect);
    // An effect track outside an audio track has no bus to sit on.
    if (CSequenceAudioTrack* audio = ParentAudioTrack(this)) audio->PushEffectStruct(m_effect);
}

bool CSequenceAudioEffectTrack::getCachedChannelVal(int c, float head, float length, float* out)
{
    if (out == nullptr || c < 0) return false;
    const int32_t n = RefreshRows(c, length);
    if (n <= 0) return false;
    // The parameter's default and rule; a channel past the parameters starts from 0.
    const ParamDescriptor* rows = nullptr;
    int count = 0;
    if (m_builtinName == eT_AudioEffect_Bus) {
        rows = AudioBusStruct::GetParamDescriptors();
        count = 2;
    } else if (m_effect != nullptr) {
        rows = m_effect->GetParamDescriptors();
        count = m_effect->GetParamCount();
    }
    const float d = c < count ? float(rows[c].def) : 0.0f;
    const bool whole = c < count && rows[c].integer;
    const CCachedPoint* p = m_cachedPoints[c];
    float value;
    if (head > p[n - 1].x) {
        value = p[n - 1].value;
    } else {
        // Binary search for the last point at or before head, which needs the points in rising x.
        // With points at x 0 and 10 and head 5, hi drops to 1, mid becomes 0 and the search ends
        // at point 0. A head before the first point also ends at 0, hence the separate test for
        // started.
        int32_t lo = 0, hi = n, mid = n / 2;
        while (mid != lo) {
            if (p[mid].x > head) hi = mid;
            else lo = mid;
            mid = (lo + hi) / 2;
        }
        const bool started = p[0].x <= head;
        if (lo == n - 1 || m_interpolation == 0) {
            value = started ? p[lo].value : d;
        } else {
            // Before the first of several points the value runs from the default at x 0 to that
            // point. With default 2, a first point of value 8 at x 4 and head 1, t is 0.25 and the
            // value 8 * 0.25 + 0.75 * 2 = 3.5, floored to 3 for an integer parameter.
            const CCachedPoint a = started ? p[lo] : CCachedPoint{0.0f, d};
            const CCachedPoint b = started ? p[lo + 1] : p[lo];
            // The width test prevents a division by zero or a backward span, which arises when the
            // first point lies at or below x 0 and head lies before it.
            if (c == 0 || b.x - a.x <= 0.0f) {
                value = a.value;                  // bypass is never interpolated
            } else {
                const float t = (head - a.x) / (b.x - a.x);
                value = b.value * t + (1.0f - t) * a.value;
                if (whole) value = std::floor(value);
            }
        }
    }
    *out = value;
    return true;
}

bool CSequenceAudioEffectTrack::Mark4GC(uint32_t* map, int count)
{
    if (!CSequenceBaseTrack::Mark4GC(map, count)) return false;
    if (m_effect != nullptr) AddGCRefObj(m_effect, false, this);
    return true;
}

// ---------------------------------------------------------------- evaluation

void Sequence_PushAudioEffectParams(CSequenceBaseTrack* c, float head, float length, bool flagged,
                                    uint64_t evaluatedMask)
{
    if (c->m_type != eSTT_AudioEffect) return;
    const int32_t n = c->m_builtinName;
    // Example: a bus track has number 34, so bit 34 of the mask is tested. The & 63 keeps the
    // shift below the mask's width. Being held stops the values from being pushed, not the bus or
    // effect from being created, since that happens first.
    const bool held = flagged && ((evaluatedMask >> (uint32_t(n) & 63)) & 1) != 0;
    if (n == eT_AudioEffect_Bus) {
        CSequenceBaseClass* parent = c->m_parent;
        if (parent == nullptr || parent->m_kind != OBJECT_KIND_SEQUENCE_TRACK) {
            QFError("Error: eT_AudioEffect_Bus sequence track has NULL parent");
            return;
        }
        CSequenceAudioTrack* audio = ParentAudioTrack(c);
        if (audio == nullptr) return;             // a bus belongs to an audio track only
        audio->InstantiateBus();
        if (audio->m_bus == nullptr || held || audio->m_bus->GetParams().empty()) return;
        PushParams(c, head, length, audio->m_bus->GetParams(), audio->m_bus);
        return;
    }
    if (n < eT_AudioEffect_First || n > eT_AudioEffect_Last) return;
    auto* track = static_cast<CSequenceAudioEffectTrack*>(c);
    track->InstantiateEffect();
    if (track->m_effect == nullptr || held || track->m_effect->GetParams().empty()) return;
    PushParams(c, head, length, track->m_effect->GetParams(), track->m_effect);
}
