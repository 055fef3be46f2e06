// Voices and the play path: play requests and the gain/pitch calculator, voice
// choice with priority stealing, configuring and starting sources, stop with
// fade, pause, resume, gain, pitch, masks, positions and loop points; also the
// listener and the emitter record the play path reads.
//
// Relies on: the core's sources (al_core.h), assets and groups (sounds.h), the
// end-of-playback ledger (engine.h), decoding tasks (decoding.h).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "audio/engine/al_core.h"
#include "audio/engine/decoding.h"
#include "audio/engine/mixer.h"
#include "audio/engine/sounds.h"
#include "audio/engine/sync_groups.h"

// Turns a play request into a running source. A request is checked, given a voice from this pool,
// copied into that voice and its source, and started; the voice then answers to a fresh id until
// it stops. Stopped voices stay in the pool for reuse, so code that walks it has to test active
// and stopping before it relies on a voice's other fields. Changes to a live voice go straight to
// its source or, when a decoding task feeds it, as a message keyed by voice id. The entry points
// at the end take one id whose range tells a voice from an asset.
std::vector<CNoise*> playingsounds;
// Source of voice ids. Each LoadProps takes the next value, so a reused voice no longer answers to
// the id of the sound it played before. The start above BASE_SOUND_INDEX keeps these ids apart
// from asset ids, which IsVoiceId relies on.
std::atomic<uint32_t> g_NoiseHandleIndex{BASE_SOUND_INDEX + 1};
CListener* g_pAudioListener = nullptr;
// Indexed by emitter number. A slot can be null or hold an inactive emitter, so look emitters up
// through GetEmitter.
std::vector<CEmitter*> g_Emitters;

namespace {

constexpr const char* kNoiseUnit = "QFAL/src/Audio_Noise";
// Rank of a voice that is fading out. The steal loop takes a voice whose rank is strictly below
// the request, so a fading voice gives way to practically any request.
constexpr float kLowestPriority = -3.4028235e38f;

qfal_result_t VoiceNoAsset() { return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio asset\n"); }
qfal_result_t VoiceNoVoice() { return qfal::error::set(QFAL_INVALID_VOICE, "Index did not map to an existing sound instance\n"); }
qfal_result_t VoiceLostAsset() { return qfal::error::set(QFAL_FAILED, "Sound instance did not map to a valid audio asset\n"); }
qfal_result_t QueueNoLoop() { return qfal::error::set(QFAL_INVALID_INDEX, "Audio queues do not support looping operations\n"); }

int SourceState(const CNoise* voice)
{
    int state = 0;
    qfalGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
    CHECK_AL("Getting source state", kNoiseUnit, "SourceState");
    return state;
}

// Gives 0 when the duration can't be read. The clip functions then treat the asset as having no
// length, so a loop point can't land past an end nobody knows.
double AssetDuration(int32_t assetId)
{
    float duration = -1.0f;
    if (QFAL_AudioGetDuration(assetId, &duration) != QFAL_SUCCESS) return 0.0;
    return duration;
}

// Keeps a loop start between 0 and the loop end. A loop end of 0 means none is set, and the
// duration is the limit instead: with a duration of 10, a request of 12 gives 10 when the end is
// 0, but 3 when the end is 3.
double ClipLoopStart(double requested, double loopEnd, double duration)
{
    if (requested < 0.0) {
        qfal::log::_prelog(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, requested);
        return 0.0;
    }
    double limit = loopEnd > 0.0 ? loopEnd : duration;
    if (requested > limit) {
        qfal::log::_prelog(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                           requested, limit, limit);
        return limit;
    }
    return requested;
}

// A request of 0 or less gives 0, which clears the loop end whatever the loop start is; that is
// why the floor is 0 in that case. A positive request is held between loop start and duration:
// with start 2 and duration 10, a request of 1 gives 2 and a request of 12 gives 10.
double ClipLoopEnd(double requested, double loopStart, double duration)
{
    double floor = requested <= 0.0 ? 0.0 : loopStart;
    if (requested < floor) {
        qfal::log::_prelog(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n",
                           requested, floor, floor);
        return floor;
    }
    if (requested > duration) {
        qfal::log::_prelog(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n",
                           requested, duration);
        return duration;
    }
    return requested;
}

// Ids from BASE_SOUND_INDEX up name voices, lower ones assets and queues. The entry points branch
// on this before any lookup.
bool IsVoiceId(int32_t id) { return id >= BASE_SOUND_INDEX; }

} // namespace

// ---- listener and emitters ------------------------------------------------------------------

void CListener::SetPosition(float x, float y, float z)
{
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

void CListener::SetVelocity(float x, float y, float z)
{
    velocity[0] = x;
    velocity[1] = y;
    velocity[2] = z;
}

// Reads six floats, so the caller's array must hold that many. As with position and velocity, the
// value is stored here and sent by Update.
void CListener::SetOrientation(const float* values)
{
    for (int i = 0; i < 6; ++i) orientation[i] = values[i];
}

// Unlike the other listener setters, this one sends its value at once; Update does not send the
// gain.
void CListener::SetGain(float value)
{
    gain = value;
    qfalListenerf(AL_GAIN, gain);
    CHECK_AL("Setting listener gain", "QFAL/src/Audio_Listener", "SetGain");
}

// Sends the stored position, velocity and orientation together. Without a current context it does
// nothing, and the stored values wait for a later call.
void CListener::Update()
{
    if (!g_pCurrentContext) return;
    qfalListener3f(AL_POSITION, position[0], position[1], position[2]);
    CHECK_AL("Setting listener position", "QFAL/src/Audio_Listener", "Update");
    qfalListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    CHECK_AL("Setting listener velocity", "QFAL/src/Audio_Listener", "Update");
    qfalListenerfv(AL_ORIENTATION, orientation);
    CHECK_AL("Setting listener orientation", "QFAL/src/Audio_Listener", "Update");
}

// Fills the first slot that is empty or whose voice has gone inactive, and grows the list only
// when there is none. LoadProps calls this before the voice is marked active, so until the voice
// starts, its slot still counts as free.
void CEmitter::AddNoiseToEmitter(CNoise* voice)
{
    for (CNoise*& entry : voices) {
        if (!entry || !entry->active) {
            entry = voice;
            return;
        }
    }
    voices.push_back(voice);
}

// Empties the slot rather than erasing it, so the other entries keep their places and
// AddNoiseToEmitter can fill the gap. The link is cleared as well, so callers must not use
// voice->emitter after this without testing it.
void CEmitter::RemoveNoiseFromEmitter(CNoise* voice)
{
    // A voice that only names the emitter (not on its list) keeps its link.
    auto it = std::find(voices.begin(), voices.end(), voice);
    if (it == voices.end()) return;
    *it = nullptr;
    if (voice) voice->emitter = nullptr;
}

// Negative, out of range, empty and inactive slots all come back as null, so a caller has one case
// to test.
CEmitter* GetEmitter(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= g_Emitters.size()) return nullptr;
    CEmitter* e = g_Emitters[index];
    return e && e->active ? e : nullptr;
}

// ---- play requests ------------------------------------------------------------------------------

AudioPlaybackProperties::AudioPlaybackProperties(int32_t id) : asset(Audio_GetSound(id)), assetId(id) {}

AudioPlaybackProperties::AudioPlaybackProperties(int32_t id, float prio, bool looping)
    : asset(Audio_GetSound(id)), assetId(id), priority(prio), loop(looping)
{
}

// Kind 2 marks a sound that takes its place, velocity and falloff from an emitter. Init runs after
// the member initialisers and sets the remaining fields, including the emitter's listener mask.
AudioPlaybackProperties::AudioPlaybackProperties(int32_t emitterIndex, int32_t id, bool looping, float prio)
    : kind(2), assetId(id), priority(prio), loop(looping)
{
    Init(id, emitterIndex, prio, looping);
}

AudioPlaybackProperties::AudioPlaybackProperties(int32_t id, bool looping, float prio, const AudioPosition& at)
    : kind(1), position(at), asset(Audio_GetSound(id)), assetId(id), priority(prio), loop(looping)
{
}

// An index without a live emitter leaves emitter null instead of failing here; Invalid reports it
// when the request is played.
void AudioPlaybackProperties::Init(int32_t id, int32_t emitterIndex, float prio, bool looping)
{
    assetId = id;
    asset = Audio_GetSound(id);
    this->emitterIndex = emitterIndex;
    emitter = GetEmitter(emitterIndex);
    priority = prio;
    loop = looping;
    gain = AudioPropsCalc::default_gain;
    offset = AudioPropsCalc::not_specified;
    pitch = AudioPropsCalc::default_pitch;
    listenerMask = emitter != nullptr ? emitter->listenerMask : AudioPropsCalc::default_listener_mask;
}

// Takes the listener mask from the request, whereas Init takes it from the emitter. The emitter is
// looked up for every kind, because its gain, pitch and bus also apply to sounds it does not
// place.
AudioPlaybackProperties::AudioPlaybackProperties(const QFAL_PlaybackProperties* r)
{
    kind = r->kind;
    position = {r->x, r->y, r->z, r->falloffReference, r->falloffMaximum, r->falloffFactor};
    assetId = r->sound;
    asset = Audio_GetSound(r->sound);
    emitterIndex = r->emitter;
    emitter = GetEmitter(r->emitter);
    priority = static_cast<float>(r->priority);
    loop = r->loop;
    gain = static_cast<float>(r->gain);
    offset = static_cast<float>(r->offset);
    pitch = static_cast<float>(r->pitch);
    listenerMask = r->listenerMask;
}

// Gate for Audio_SoundPlay: the later steps use props.asset without a null test, so a request
// without an asset has to end here. The group must be loaded too, and kind 2 needs a live emitter.
bool AudioPlaybackProperties::Invalid() const
{
    if (!asset) return true;
    if (!g_AudioGroups.IsGroupLoaded(asset->group)) {
        const char* name = nullptr;
        QFAL_AudioGetName(assetId, &name);
        // The lookup can leave name null, and passing null to %s is undefined, hence the
        // substitute text.
        qfal::log::_prelog(2, "Error: Audio group for %s (%d) is not loaded\n", name ? name : "(null)", asset->group);
        return true;
    }
    if (kind == 2) {
        // A freed slot resolved to no emitter when the request was made; only an emitter
        // freed since then is the inactive one.
        if (!emitter) {
            qfal::log::_prelog(2, "Error: No emitter found for index %d\n", emitterIndex);
            return true;
        }
        if (!emitter->active) {
            qfal::log::_prelog(2, "Error: Emitter %d is inactive\n", emitterIndex);
            return true;
        }
    }
    return false;
}

// Multiplies four factors: asset, voice, emitter and group. A missing asset, emitter or group
// counts as 1. For example 0.5 for the asset, 0.8 for the voice, no emitter and 0.5 for the group
// give 0.2. A change to one factor therefore means sending the whole product to the source again.
float AudioPropsCalc::CalcGain(const CNoise* voice)
{
    cAudio_Sound* asset = Audio_GetSound(voice->assetId);
    float assetGain = asset ? asset->gain.Get() : 1.0f;
    float emitterGain = voice->emitter ? voice->emitter->gain.Get() : 1.0f;
    float groupGain = 1.0f;
    if (asset)
        if (CAudioGroup* group = g_AudioGroups.GetGroup(asset->group)) groupGain = group->GetGain();
    return ((assetGain * voice->gain.Get()) * emitterGain) * groupGain;
}

float AudioPropsCalc::CalcPitch(const CNoise* voice)
{
    cAudio_Sound* asset = Audio_GetSound(voice->assetId);
    float assetPitch = asset ? asset->pitch : 1.0f;
    float emitterPitch = voice->emitter ? voice->emitter->pitch : 1.0f;
    float p = emitterPitch * (assetPitch * voice->pitch);
    bool byTask = asset && asset->DecodedByTask();
    float maximum = byTask ? 4.0f : 256.0f;
    float clamped = std::clamp(p, 0.00390625f, maximum);
    if (clamped != p) {
        qfal::log::_prelog(3, "Warning: Source pitch was clipped to %f\n", clamped);
        // The note belongs to the upper limit alone; a pitch raised to the floor gets just the
        // warning.
        if (clamped == 4.0f && byTask)
            qfal::log::_prelog(4, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
    }
    return clamped;
}

// An offset of exactly -1 means the request named none, and the asset's start position applies.
// That position is what QFAL_AudioSetPlaybackPosition stores when it is given an asset id.
float AudioPropsCalc::CalcOffset(const CNoise* voice)
{
    if (voice->offset != -1.0f) return voice->offset;
    cAudio_Sound* asset = Audio_GetSound(voice->assetId);
    return asset ? asset->startPosition : default_offset;
}

uint32_t AudioPropsCalc::CalcListenerMask(const CNoise* voice) { return voice->listenerMask; }

// The emitter's own bus wins, then the mixer's main bus. The result is null when there is no
// mixer, so the source gets a null bus in that case.
AudioBus* AudioPropsCalc::CalcBus(const CNoise* voice)
{
    if (voice->emitter && voice->emitter->bus) return voice->emitter->bus;
    AudioMixer* mixer = g_pAudioMixer;
    return mixer ? mixer->GetMainBus() : nullptr;
}

// ---- voice choice and start ------------------------------------------------------------------------

CNoise* Audio_GetNoiseFromID(int32_t id)
{
    // A play that failed returns -1, which ends here. A voice that is fading is skipped below, so
    // its id stops working as soon as the fade begins, not when the sound falls silent.
    if (id < BASE_SOUND_INDEX) return nullptr;
    for (CNoise* voice : playingsounds)
        if (voice->active && !voice->stopping && voice->voiceId == static_cast<uint32_t>(id)) return voice;
    return nullptr;
}

float Audio_GetGainFromSoundID(int32_t assetId)
{
    const cAudio_Sound* asset = Audio_GetSound(assetId);
    return asset != nullptr ? asset->gain.Get() : 1.0f;
}

// With a time of 0 the new product goes to the source at once. With a longer time just the voice's
// gain record is given the target and the time, and the source is left alone here.
void Audio_SetGainForNoise(CNoise* voice, float gain, int32_t milliseconds)
{
    if (voice == nullptr) return;
    voice->gain.Set(std::max(gain, 0.0f), milliseconds);
    if (milliseconds == 0) {
        qfalSourcef(voice->Source(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
        CHECK_AL("Setting source gain", kNoiseUnit, "setGainForNoiseImmediate");
    }
}

// True when the voice's asset is decoded by a task. It looks at neither the voice's state nor its
// source, so an idle voice can answer true as well.
bool Audio_NoiseIsPlayingOgg(const CNoise* voice)
{
    const cAudio_Sound* asset = voice != nullptr ? Audio_GetSound(voice->assetId) : nullptr;
    return asset != nullptr && asset->DecodedByTask();
}

void cAudio_Sound::SetLoopStart(double seconds)
{
    // An unknown duration makes 0 the limit.
    loopStart = metadata.duration < 0.0 ? ClipLoopStart(seconds, 0.0, 0.0) : ClipLoopStart(seconds, loopEnd, metadata.duration);
}

// An unknown duration counts as 0, so with a loop start of 0 a request of 5 comes out as 0, which
// means no loop end.
void cAudio_Sound::SetLoopEnd(double seconds)
{
    double duration = metadata.duration;
    if (duration < 0.0) {
        qfal::log::_prelog(3, "Warning: Asset duration is not currently known - using %f\n", 0.0);
        duration = 0.0;
    }
    loopEnd = ClipLoopEnd(seconds, loopStart, duration);
}

// Picks a voice in four steps: the queue's own voice, an idle voice, a new one while the engine's
// count allows it, then the lowest ranked voice below the given priority. Null means the sound
// can't play. A stolen voice is stopped before it is returned, so the caller can load it straight
// away.
CNoise* Audio_GetSoundSourceToPlay(int32_t assetId, float priority)
{
    Engine* engine = Engine::Get();
    cAudio_Sound* asset = Audio_GetSound(assetId);
    if (!engine || !asset || !g_pAudioSources) return nullptr;
    bool byTask = asset->DecodedByTask();

    // A queue has one voice, and an idle one may already hold its buffers, so it has to be found
    // again rather than replaced. Waiting and paused count as in use, and a second play is
    // refused; an active voice whose source has stopped may be started again.
    if (IsAudioQueueId(assetId)) {
        for (CNoise* voice : playingsounds) {
            if (voice->assetId != assetId || voice->stopping) continue;
            if (!voice->active) return voice;
            int state = SourceState(voice);
            if (state == AL_PLAYING || state == AL_PAUSED || state == AL_WAITING) {
                qfal::log::_prelog(2, "Error: Can only play one instance of each audio queue\n");
                return nullptr;
            }
            return voice;
        }
    }

    // An idle queue voice that still has buffers on its source is passed over, because giving it
    // to another sound would lose the queued audio.
    for (CNoise* voice : playingsounds) {
        if (IsAudioQueueId(voice->assetId)) {
            int queued = 0;
            qfalGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, &queued);
            CHECK_AL("Getting buffers queued", kNoiseUnit, "Audio_GetSoundSourceToPlay");
            if (queued > 0) continue;
        }
        if (!voice->active && !voice->stopping) return voice;
    }

    // The slot is taken before the push, so it equals the voice's index in the pool. Voices are
    // not removed one by one, which keeps that true.
    if (playingsounds.size() < engine->GetVoiceCount()) {
        auto* voice = new CNoise();
        voice->sourceSlot = static_cast<int32_t>(playingsounds.size());
        playingsounds.push_back(voice);
        return voice;
    }

    // The test is strict, so an equal priority doesn't steal. A request at 10 against voices at 12
    // and 10 finds nothing; against 8, 5 and 5 it takes the first of the two at 5.
    CNoise* chosen = nullptr;
    float lowest = priority;
    for (CNoise* voice : playingsounds) {
        // An asset not decoded by a task can't take a voice that a task feeds, whatever the
        // priorities. The reverse is allowed.
        if (!byTask && voice->decodedByTask) continue;
        float p = voice->stopping ? kLowestPriority : voice->priority;
        if (p < lowest) {
            lowest = p;
            chosen = voice;
        }
    }
    // Immediate, since a fade would leave the source busy when LoadProps configures it. For a
    // voice already fading this ends the fade and skips the bookkeeping done when the fade began.
    if (chosen) Audio_StopSoundNoise(chosen, true);
    return chosen;
}

// Copies the request into the voice, then sets up its source. ConfigureSource comes last because
// the calculators read gain, pitch, offset, mask and emitter from the voice, not from the request.
// It doesn't mark the voice active; Audio_StartSoundNoise does that once the start has gone
// through.
void CNoise::LoadProps(AudioPlaybackProperties& props)
{
    voiceId = g_NoiseHandleIndex.fetch_add(1);
    stopping = false;
    assetId = props.assetId;
    priority = props.priority;
    // A time of 0 makes the gain take effect at once, so that CalcGain below doesn't read a value
    // left from the previous sound.
    gain.Set(props.gain, 0);
    offset = props.offset;
    pitch = props.pitch;
    listenerMask = props.listenerMask;
    // Every kind keeps the emitter it names (its gain, pitch and bus); only kind 2 joins its list.
    emitter = props.emitter;
    // Queues don't loop, so a request that asks for it is overruled here without an error.
    loop = IsAudioQueueId(props.assetId) ? false : props.loop;
    if (props.asset) {
        loopStart = props.asset->loopStart;
        loopEnd = props.asset->loopEnd;
    }
    if (props.kind == 2 && emitter) emitter->AddNoiseToEmitter(this);
    ConfigureSource(props);
}

// Writes the source settings in three groups: how it gets its data, the calculated values, and its
// place in space. Sources are reused from sound to sound, so what an earlier sound set has to be
// overwritten here.
void CNoise::ConfigureSource(AudioPlaybackProperties& props)
{
    uint32_t source = Source();
    cAudio_Sound* asset = props.asset;
    bool notify = false;
    if (asset && asset->DecodedByTask()) {
        qfalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        CHECK_AL("Setting source type", kNoiseUnit, "ConfigureSource");
        // The source itself must not loop: for a decoded sound the loop is handled by the task,
        // which SetLoopState tells through a message. Buffer 0 detaches whatever the source held
        // before.
        qfalSourcei(source, AL_LOOPING, 0);
        CHECK_AL("Setting source loop state", kNoiseUnit, "ConfigureSource");
        qfalSourcei(source, AL_BUFFER, 0);
        CHECK_AL("Setting source buffer", kNoiseUnit, "ConfigureSource");
    } else if (IsAudioQueueId(props.assetId)) {
        // AL_BUFFER is left alone on purpose of the queue: its buffers are already on the source,
        // and setting the buffer to 0 would drop them. Audio_StartSoundNoise counts them next.
        qfalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        CHECK_AL("Setting source type", kNoiseUnit, "ConfigureSource");
        notify = true;
    } else {
        qfalSourcei(source, AL_SOURCE_TYPE, AL_STATIC);
        CHECK_AL("Setting source type", kNoiseUnit, "ConfigureSource");
        // A buffer number below 0 is turned into 0, meaning no buffer. The play then fails in
        // Audio_StartSoundNoise, which refuses numbers of 0 or less.
        qfalSourcei(source, AL_BUFFER, asset ? std::max(asset->buffer, 0) : 0);
        CHECK_AL("Setting source buffer", kNoiseUnit, "ConfigureSource");
        qfalSourcef(source, AL_SEC_OFFSET, AudioPropsCalc::CalcOffset(this));
        CHECK_AL("Setting source offset", kNoiseUnit, "ConfigureSource");
        qfalSourcei(source, AL_LOOPING, loop ? 1 : 0);
        CHECK_AL("Setting source loop state", kNoiseUnit, "ConfigureSource");
        qfalSourced(source, AL_LOOP_START, loopStart);
        CHECK_AL("Setting source loop start", kNoiseUnit, "ConfigureSource");
        qfalSourced(source, AL_LOOP_END, loopEnd);
        CHECK_AL("Setting source loop end", kNoiseUnit, "ConfigureSource");
    }
    qfalSourcei(source, AL_SOURCE_NOTIFY, notify ? 1 : 0);
    CHECK_AL("Setting buffer notifications", kNoiseUnit, "ConfigureSource");
    qfalSourcef(source, AL_GAIN, AudioPropsCalc::CalcGain(this));
    CHECK_AL("Setting source gain", kNoiseUnit, "ConfigureSource");
    qfalSourcef(source, AL_PITCH, AudioPropsCalc::CalcPitch(this));
    CHECK_AL("Setting source pitch", kNoiseUnit, "ConfigureSource");
    qfalSourcePtr(source, AL_SOURCE_BUS, AudioPropsCalc::CalcBus(this));
    CHECK_AL("Setting source bus", kNoiseUnit, "ConfigureSource");
    // The call names no source, so its order matters: it has to come before the qfalSourcePlay
    // that starts this voice. Audio_ResumeSoundNoise sets the mask again for the same reason.
    qfalcSetListenerMask(AudioPropsCalc::CalcListenerMask(this));

    // Kind 0 sits at the origin relative to the listener and so moves with it. With no distance
    // between them the falloff values have nothing to act on, and the return skips them.
    if (props.kind == 0) {
        qfalSourcef(source, AL_MAX_DISTANCE, g_Audio_Max_Distance);
        CHECK_AL("Setting source max distance", kNoiseUnit, "ConfigureSource");
        qfalSourcei(source, AL_SOURCE_RELATIVE, 1);
        CHECK_AL("Setting source relativity", kNoiseUnit, "ConfigureSource");
        qfalSource3f(source, AL_POSITION, 0, 0, 0);
        CHECK_AL("Setting source position", kNoiseUnit, "ConfigureSource");
        qfalSource3f(source, AL_VELOCITY, 0, 0, 0);
        CHECK_AL("Setting source velocity", kNoiseUnit, "ConfigureSource");
        return;
    }
    // Velocity starts at zero and stays so for a fixed position. For an emitter the values are
    // copied at this moment; the source doesn't read the emitter again by itself.
    float maxDistance, ref, factor, pos[3], vel[3] = {0, 0, 0};
    if (props.kind == 2 && emitter) {
        maxDistance = emitter->falloffMaximum;
        ref = emitter->falloffReference;
        factor = emitter->falloffFactor;
        for (int i = 0; i < 3; ++i) {
            pos[i] = emitter->position[i];
            vel[i] = emitter->velocity[i];
        }
    } else {
        maxDistance = props.position.falloffMaximum;
        ref = props.position.falloffReference;
        factor = props.position.falloffFactor;
        pos[0] = props.position.x;
        pos[1] = props.position.y;
        pos[2] = props.position.z;
    }
    qfalSourcef(source, AL_MAX_DISTANCE, maxDistance);
    CHECK_AL("Setting source max distance", kNoiseUnit, "ConfigureSource");
    qfalSourcei(source, AL_SOURCE_RELATIVE, 0);
    CHECK_AL("Setting source relativity", kNoiseUnit, "ConfigureSource");
    qfalSource3f(source, AL_POSITION, pos[0], pos[1], pos[2]);
    CHECK_AL("Setting source position", kNoiseUnit, "ConfigureSource");
    qfalSource3f(source, AL_VELOCITY, vel[0], vel[1], vel[2]);
    CHECK_AL("Setting source velocity", kNoiseUnit, "ConfigureSource");
    qfalSourcef(source, AL_REFERENCE_DISTANCE, ref);
    CHECK_AL("Setting source reference distance", kNoiseUnit, "ConfigureSource");
    qfalSourcef(source, AL_ROLLOFF_FACTOR, factor);
    CHECK_AL("Setting source rolloff factor", kNoiseUnit, "ConfigureSource");
    qfalSourcei(source, AL_DISTANCE_MODEL, Audio_GetFallOffModel());
    CHECK_AL("Setting source distance model", kNoiseUnit, "ConfigureSource");
}

// Starts a configured voice, or returns false when there is nothing to play. The asset must not be
// null. On failure the voice is taken off its emitter's list, undoing what LoadProps did, and
// playback isn't registered.
bool Audio_StartSoundNoise(cAudio_Sound* asset, CNoise* voice)
{
    uint32_t source = voice->Source();
    if (IsAudioQueueId(voice->assetId)) {
        int queued = 0, processed = 0;
        qfalGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        CHECK_AL("Getting buffers queued", kNoiseUnit, "Audio_StartSoundNoise");
        qfalGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        // Processed buffers are already used up, so what counts is the difference. With 3 queued
        // and 3 processed nothing is left and the play fails; with 3 and 1 it goes on with two.
        if (processed >= queued) {
            qfal::log::_prelog(2, "Error: Audio queue has no queued buffers\n");
            if (voice->emitter) voice->emitter->RemoveNoiseFromEmitter(voice);
            return false;
        }
        qfalcSetListenerMask(voice->listenerMask);
    } else if (asset->DecodedByTask()) {
        // The task is handed over before the source is played, since the source was left without a
        // buffer and gets its data from the task.
        if (Engine* engine = Engine::Get()) engine->DelegateDecodingTask(DecodingTask(asset, voice));
    } else {
        if (asset->buffer <= 0) {
            if (voice->emitter) voice->emitter->RemoveNoiseFromEmitter(voice);
            return false;
        }
        qfalBufferDebugName(static_cast<uint32_t>(asset->buffer), asset->name.c_str());
        CHECK_AL("Setting source buffer name", kNoiseUnit, "Audio_StartSoundNoise");
    }
    qfalSourcePlay(source);
    CHECK_AL("Playing source", kNoiseUnit, "Audio_StartSoundNoise");
    // Remembered on the voice so that stop, seek, loop changes and stealing know whether to
    // address a task or the source without asking the asset again.
    voice->decodedByTask = asset->DecodedByTask();
    voice->active = true;
    return true;
}

// Runs the whole path and returns the new voice id, or -1 when the request is invalid, no voice
// can be had or the start fails. Playback is registered after the start succeeded, so a failed
// play leaves no entry; queues are not registered here.
int32_t Audio_SoundPlay(AudioPlaybackProperties& props)
{
    if (props.Invalid()) return -1;
    CNoise* voice = Audio_GetSoundSourceToPlay(props.assetId, props.priority);
    if (!voice) return -1;
    // The voice may have been taken from a queue. That queue must forget it before LoadProps
    // overwrites assetId, as afterwards nothing on the voice tells which queue it belonged to.
    if (IsAudioQueueId(voice->assetId) && voice->assetId != props.assetId)
        if (cAudio_Sound* queue = Audio_GetSound(voice->assetId); queue && queue->queueVoice == voice)
            queue->queueVoice = nullptr;
    voice->LoadProps(props);
    if (!Audio_StartSoundNoise(props.asset, voice)) return -1;
    if (!IsAudioQueueId(props.assetId))
        if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager)
            manager->RegisterPlayback(voice->sourceSlot, static_cast<int32_t>(voice->voiceId), props.assetId);
    return static_cast<int32_t>(voice->voiceId);
}

// Returns the voice to the pool without touching its source, so the caller has to know that the
// source has stopped. The explicit null at the end covers a voice that names an emitter but isn't
// on its list, where RemoveNoiseFromEmitter keeps the link.
void Audio_SetNoiseInactive(CNoise* voice)
{
    voice->active = false;
    voice->stopping = false;
    if (voice->emitter) voice->emitter->RemoveNoiseFromEmitter(voice);
    voice->emitter = nullptr;
}

// Stops at once or starts a fade. The stoppage record and the message to the decoding task go out
// once, at the first stop; a later immediate stop of a fading voice goes straight to stopping the
// source. A second request to fade is ignored.
void Audio_StopSoundNoise(CNoise* voice, bool immediate)
{
    if (!voice) return;
    // An idle queue voice is let through because its source may still hold buffers; other idle
    // voices have nothing to stop.
    if (!voice->active && !IsAudioQueueId(voice->assetId)) return;
    if (!immediate && voice->stopping) return;
    if (!voice->stopping) {
        if (!IsAudioQueueId(voice->assetId))
            if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager) manager->RegisterStoppage(voice->sourceSlot);
        if (voice->decodedByTask)
            if (Engine* engine = Engine::Get()) engine->PushDecodingTaskMessage(static_cast<int32_t>(voice->voiceId), 4, 1.0);
        if (!immediate) {
            // The fade call reports whether the source had already stopped. If so the voice is
            // released now, as there is no fade to wait for. Otherwise it stays active with
            // stopping set, which hides it from id lookups and makes it the first choice for
            // stealing.
            bool stopped = true;
            qfalSourceFade(voice->Source(), &stopped);
            CHECK_AL("Fading source", kNoiseUnit, "Audio_StopSoundNoise");
            if (stopped) {
                Audio_SetNoiseInactive(voice);
            } else {
                voice->stopping = true;
                voice->priority = kLowestPriority;
            }
            return;
        }
    }
    qfalSourceStop(voice->Source());
    CHECK_AL("Stopping source", kNoiseUnit, "Audio_StopSoundNoise");
    Audio_SetNoiseInactive(voice);
}

// A fading voice is left out, so a pause can't hold up a fade that is under way.
void Audio_PauseSoundNoise(CNoise* voice)
{
    if (!voice || !voice->active || voice->stopping) return;
    qfalSourcePause(voice->Source());
    CHECK_AL("Pausing source", kNoiseUnit, "Audio_PauseSoundNoise");
}

void Audio_ResumeSoundNoise(CNoise* voice)
{
    if (!voice || !voice->active || voice->stopping) return;
    // Playing again uses the mask set last, and another voice may have been configured since, so
    // this voice's mask is set first.
    qfalcSetListenerMask(voice->listenerMask);
    qfalSourcePlay(voice->Source());
    CHECK_AL("Playing source", kNoiseUnit, "Audio_ResumeSoundNoise");
}

// A waiting source counts as paused when the state it is waiting to enter is paused; reading
// AL_SOURCE_STATE alone would miss that.
bool Audio_NoiseIsPaused(const CNoise* voice)
{
    if (!voice->active) return false;
    int state = SourceState(voice);
    if (state == AL_PAUSED) return true;
    if (state == AL_WAITING) {
        int pending = 0;
        qfalGetSourcei(voice->Source(), AL_PENDING_STATE, &pending);
        CHECK_AL("Getting source pending state", kNoiseUnit, "Audio_NoiseIsPaused");
        return pending == AL_PAUSED;
    }
    return false;
}

// Means not finished rather than audible: paused and waiting sources count too, so a paused voice
// answers true here and in Audio_NoiseIsPaused.
bool Audio_NoiseIsPlaying(const CNoise* voice)
{
    if (!voice->active) return false;
    int state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_WAITING;
}

void Audio_StopAllVoices()
{
    for (CNoise* voice : playingsounds) Audio_StopSoundNoise(voice, true);
}

// Frees the voice records without stopping their sources; Audio_StopAllVoices does that and takes
// the voices off their emitters' lists. Pointers to voices held elsewhere are dead after this
// call. Clearing the pool makes slot numbers start from 0 again.
void Audio_DeleteAllVoices()
{
    for (CNoise* voice : playingsounds) delete voice;
    playingsounds.clear();
}

// ---- loop points of a voice -------------------------------------------------------------------------------

bool CNoise::GetLoopState() const { return active && !stopping && sourceSlot >= 0 && loop; }
// The stored points are reported for a live voice only. An idle or fading one gives 0, so values
// left from its last sound don't show.
double CNoise::GetLoopStart() const { return active && !stopping && sourceSlot >= 0 ? loopStart : 0.0; }
double CNoise::GetLoopEnd() const { return active && !stopping && sourceSlot >= 0 ? loopEnd : 0.0; }
// Resolves the 0 that stands for no loop end into the asset's duration, which GetLoopEnd doesn't
// do.
double CNoise::GetTrueLoopEnd() const
{
    if (!active || stopping || sourceSlot < 0) return 0.0;
    return loopEnd > 0.0 ? loopEnd : AssetDuration(assetId);
}
// With start 2, end 0 and a duration of 10 the length is 8. For an idle or fading voice both parts
// are 0, and so is the result.
double CNoise::GetLoopLength() const { return GetTrueLoopEnd() - GetLoopStart(); }

// The voice keeps the value in either case, so GetLoopState needn't ask the task. A task gets it
// as message 0; messages 1 and 2 carry loop start and end, 3 a seek and 4 a stop.
void CNoise::SetLoopState(bool value)
{
    if (!active || stopping || sourceSlot < 0) return;
    loop = value;
    if (decodedByTask) {
        if (Engine* engine = Engine::Get()) engine->PushDecodingTaskMessage(static_cast<int32_t>(voiceId), 0, value ? 1.0 : 0.0);
    } else {
        qfalSourcei(Source(), AL_LOOPING, value ? 1 : 0);
        CHECK_AL("Setting source loop state", kNoiseUnit, "SetLoopState");
    }
}

void CNoise::SetLoopStart(double seconds)
{
    if (!active || stopping || sourceSlot < 0) return;
    // Clipped against the voice's own loop end, which may differ from the asset's. The clipped
    // value is what the task or the source gets, so they agree with GetLoopStart.
    loopStart = ClipLoopStart(seconds, loopEnd, AssetDuration(assetId));
    if (decodedByTask) {
        if (Engine* engine = Engine::Get()) engine->PushDecodingTaskMessage(static_cast<int32_t>(voiceId), 1, loopStart);
    } else {
        qfalSourced(Source(), AL_LOOP_START, loopStart);
        CHECK_AL("Setting source loop start", kNoiseUnit, "SetLoopStart");
    }
}

void CNoise::SetLoopEnd(double seconds)
{
    if (!active || stopping || sourceSlot < 0) return;
    loopEnd = ClipLoopEnd(seconds, loopStart, AssetDuration(assetId));
    if (decodedByTask) {
        if (Engine* engine = Engine::Get()) engine->PushDecodingTaskMessage(static_cast<int32_t>(voiceId), 2, loopEnd);
    } else {
        qfalSourced(Source(), AL_LOOP_END, loopEnd);
        CHECK_AL("Setting source loop end", kNoiseUnit, "SetLoopEnd");
    }
}

// ---- entry points --------------------------------------------------------------------------------------------

// Calls f on every voice that plays the asset and is neither stopping nor idle.
template <typename F>
void ForEachPlayingVoiceOf(int32_t asset, F&& f)
{
    for (CNoise* voice : playingsounds)
        if (voice->assetId == asset && voice->active && !voice->stopping) f(voice);
}

// A property of the voice (for a voice id) or of the asset (for an asset id).
template <typename T, typename V, typename A>
qfal_result_t ReadVoiceOrAsset(int32_t id, T* out, V&& ofVoice, A&& ofAsset)
{
    if (!out) return qfal::error::null_argument();
    // The id's range picks one kind for good: an unknown voice id is an error and is not tried as
    // an asset.
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (!voice) return VoiceNoVoice();
        *out = ofVoice(voice);
        return QFAL_SUCCESS;
    }
    cAudio_Sound* asset = Audio_GetSound(id);
    if (!asset) return VoiceNoAsset();
    *out = ofAsset(asset);
    return QFAL_SUCCESS;
}

// A refused play still returns success. The caller sees the refusal in the voice id, where -1
// stored as unsigned reads 4294967295.
qfal_result_t QFAL_AudioPlay(const QFAL_PlaybackProperties* request, uint32_t* voice)
{
    if (!request || !voice) return qfal::error::null_argument();
    AudioPlaybackProperties props(request);
    *voice = static_cast<uint32_t>(Audio_SoundPlay(props));
    return QFAL_SUCCESS;
}

// Stops with a fade. An unknown voice id is not an error, so stopping a sound that has just ended
// needs no check by the caller.
qfal_result_t QFAL_AudioStop(int32_t id)
{
    if (IsVoiceId(id)) {
        Audio_StopSoundNoise(Audio_GetNoiseFromID(id), false);
        return QFAL_SUCCESS;
    }
    for (CNoise* voice : playingsounds)
        if (voice->assetId == id) Audio_StopSoundNoise(voice, false);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioStopAll(bool immediate)
{
    for (CNoise* voice : playingsounds) Audio_StopSoundNoise(voice, immediate);
    return QFAL_SUCCESS;
}

// An unknown voice id is an error here, unlike in QFAL_AudioStop. An asset id with no voices
// playing succeeds and does nothing.
qfal_result_t QFAL_AudioPause(int32_t id)
{
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (!voice) return VoiceNoVoice();
        Audio_PauseSoundNoise(voice);
        return QFAL_SUCCESS;
    }
    for (CNoise* voice : playingsounds)
        if (voice->assetId == id && voice->active && !voice->stopping) Audio_PauseSoundNoise(voice);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioResume(int32_t id)
{
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (!voice) return VoiceNoVoice();
        Audio_ResumeSoundNoise(voice);
        return QFAL_SUCCESS;
    }
    for (CNoise* voice : playingsounds)
        if (voice->assetId == id) Audio_ResumeSoundNoise(voice);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioPauseAll()
{
    if (!Engine::Get()) return qfal::error::set(QFAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
    // The groups first, so that their tracks pause together through the group.
    Engine::Get()->ForEachSyncGroup([](SyncGroup& group) {
        if (group.GetState() == SyncGroup::kPlaying) group.Pause();
    });
    for (CNoise* voice : playingsounds)
        if (voice->active && !voice->stopping) Audio_PauseSoundNoise(voice);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioResumeAll()
{
    if (!Engine::Get()) return qfal::error::set(QFAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
    // Groups that are stopped or already playing are passed over; the loop below then covers
    // single voices.
    Engine::Get()->ForEachSyncGroup([](SyncGroup& group) {
        if (group.GetState() == SyncGroup::kPaused) group.Resume();
    });
    for (CNoise* voice : playingsounds)
        if (voice->active) Audio_ResumeSoundNoise(voice);
    return QFAL_SUCCESS;
}

// An unknown or ended voice id gives false rather than an error, so a caller can poll until the
// sound is over. For an asset one unfinished voice is enough for true.
qfal_result_t QFAL_AudioIsPlaying(int32_t id, bool* out)
{
    if (!out) return qfal::error::null_argument();
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        *out = voice && Audio_NoiseIsPlaying(voice);
        return QFAL_SUCCESS;
    }
    *out = false;
    for (CNoise* voice : playingsounds)
        if (voice->assetId == id && voice->active && !voice->stopping && Audio_NoiseIsPlaying(voice)) *out = true;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioIsPaused(int32_t id, bool* out)
{
    if (!out) return qfal::error::null_argument();
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (!voice) return VoiceNoVoice();
        *out = Audio_NoiseIsPaused(voice);
        return QFAL_SUCCESS;
    }
    *out = false;
    // The active test is left to Audio_NoiseIsPaused, which answers false for an idle voice.
    for (CNoise* voice : playingsounds)
        if (voice->assetId == id && !voice->stopping && Audio_NoiseIsPaused(voice)) *out = true;
    return QFAL_SUCCESS;
}

// Negative gains become 0. A change to the asset reaches its live voices at once when the time is
// 0, and each gets its own product from CalcGain, so voice and emitter gains stay in effect.
qfal_result_t QFAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds)
{
    gain = std::max(gain, 0.0f);
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (!voice) return VoiceNoVoice();
        Audio_SetGainForNoise(voice, gain, milliseconds);
        return QFAL_SUCCESS;
    }
    cAudio_Sound* asset = Audio_GetSound(id);
    if (!asset) return VoiceNoAsset();
    asset->gain.Set(gain, milliseconds);
    if (milliseconds == 0) {
        ForEachPlayingVoiceOf(id, [](CNoise* voice) {
            qfalSourcef(voice->Source(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
            CHECK_AL("Setting source gain", kNoiseUnit, "setGainForSoundImmediate");
        });
    }
    return QFAL_SUCCESS;
}

// Returns the voice's or the asset's own factor, not the product that CalcGain sends to the
// source.
qfal_result_t QFAL_AudioGetGain(int32_t id, float* out)
{
    return ReadVoiceOrAsset(id, out, [](CNoise* voice) { return voice->gain.Get(); },
                            [](cAudio_Sound* asset) { return asset->gain.Get(); });
}

// The floor keeps the stored pitch above zero; the real limits are applied to the product in
// CalcPitch. A request of 0 is thus stored as FLT_MIN and, with the other factors at 1, plays at
// 0.00390625.
qfal_result_t QFAL_AudioSetPitch(int32_t id, float pitch)
{
    pitch = std::max(pitch, FLT_MIN);
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (!voice) return VoiceNoVoice();
        voice->pitch = pitch;
        qfalSourcef(voice->Source(), AL_PITCH, AudioPropsCalc::CalcPitch(voice));
        CHECK_AL("Setting source pitch", kNoiseUnit, "QFAL_AudioSetPitch");
        return QFAL_SUCCESS;
    }
    cAudio_Sound* asset = Audio_GetSound(id);
    if (!asset) return VoiceNoAsset();
    asset->pitch = pitch;
    ForEachPlayingVoiceOf(id, [](CNoise* voice) {
        qfalSourcef(voice->Source(), AL_PITCH, AudioPropsCalc::CalcPitch(voice));
        CHECK_AL("Setting source pitch", kNoiseUnit, "QFAL_AudioSetPitch");
    });
    return QFAL_SUCCESS;
}

// Gives the stored factor before limiting. After setting 8 on a voice fed by a task it reads 8,
// though its source runs at 4 when the other factors are 1.
qfal_result_t QFAL_AudioGetPitch(int32_t id, float* out)
{
    return ReadVoiceOrAsset(id, out, [](CNoise* voice) { return voice->pitch; },
                            [](cAudio_Sound* asset) { return asset->pitch; });
}

qfal_result_t QFAL_AudioGetListenerMask(int32_t id, uint32_t* out)
{
    if (!out) return qfal::error::null_argument();
    if (!IsVoiceId(id)) return QFAL_SUCCESS;
    CNoise* voice = Audio_GetNoiseFromID(id);
    if (!voice) return VoiceNoVoice();
    *out = voice->listenerMask;
    return QFAL_SUCCESS;
}

// Works on voices alone; an asset id gets the invalid voice error. The call names the source, so
// it can change a voice that is already playing.
qfal_result_t QFAL_AudioSetListenerMask(int32_t id, uint32_t mask)
{
    CNoise* voice = IsVoiceId(id) ? Audio_GetNoiseFromID(id) : nullptr;
    if (!voice) return VoiceNoVoice();
    voice->listenerMask = mask;
    qfalSourceSetListenerMask(voice->Source(), AudioPropsCalc::CalcListenerMask(voice));
    CHECK_AL("Setting source listener mask", kNoiseUnit, "QFAL_AudioSetListenerMask");
    return QFAL_SUCCESS;
}

// For an asset this sets where later plays start and leaves its playing voices alone; for a voice
// it seeks now.
qfal_result_t QFAL_AudioSetPlaybackPosition(int32_t id, float seconds)
{
    Engine* engine = Engine::Get();
    if (!engine) return qfal::error::set(QFAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
    seconds = std::max(seconds, 0.0f);
    if (!IsVoiceId(id)) {
        if (IsAudioQueueId(id))
            return qfal::error::set(QFAL_INVALID_INDEX, "Audio queues do not support seek operations\n");
        cAudio_Sound* asset = Audio_GetSound(id);
        if (!asset) return VoiceNoAsset();
        float duration = -1.0f;
        // A failed lookup puts the duration at -1. As seconds is at least 0 by now, the test below
        // then refuses the position. The end itself is refused too: with a duration of 10, 9.5 is
        // accepted and 10 is not.
        if (QFAL_AudioGetDuration(id, &duration) != QFAL_SUCCESS) duration = -1.0f;
        if (seconds >= duration)
            return qfal::error::set(QFAL_INVALID_VALUE, "Audio playback position cannot be greater than its duration\n");
        asset->startPosition = seconds;
        return QFAL_SUCCESS;
    }
    CNoise* voice = Audio_GetNoiseFromID(id);
    if (!voice) return VoiceNoVoice();
    if (!Audio_GetSound(voice->assetId)) return VoiceLostAsset();
    // Kept so that QFAL_AudioGetPlaybackPosition can report the target while the source is still
    // waiting.
    voice->offset = seconds;
    if (voice->decodedByTask) {
        // The buffers hold audio decoded for the old position. They are invalidated first, then
        // the task is told to go on from the new one.
        qfalSourceInvalidateBuffers(voice->Source());
        CHECK_AL("Invalidating source buffers", kNoiseUnit, "QFAL_AudioSetPlaybackPosition");
        engine->PushDecodingTaskMessage(static_cast<int32_t>(voice->voiceId), 3, seconds);
    } else {
        qfalSourcef(voice->Source(), AL_SEC_OFFSET, seconds);
        CHECK_AL("Setting source offset", kNoiseUnit, "QFAL_AudioSetPlaybackPosition");
    }
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetPlaybackPosition(int32_t id, float* out)
{
    if (!out) return qfal::error::null_argument();
    if (id < 0) return VoiceNoVoice();
    CNoise* voice = nullptr;
    // Queue ids lie below the voice range, so they have to be tested before the asset branch,
    // which would answer with a start position instead of the queue's progress.
    if (IsAudioQueueId(id)) {
        for (CNoise* v : playingsounds)
            if (v->assetId == id && !v->stopping) {
                voice = v;
                break;
            }
        if (!voice) return VoiceNoVoice();
        if (!Audio_GetSound(id)) return VoiceLostAsset();
    } else if (!IsVoiceId(id)) {
        cAudio_Sound* asset = Audio_GetSound(id);
        if (!asset) return VoiceNoAsset();
        *out = asset->startPosition;
        return QFAL_SUCCESS;
    } else {
        voice = Audio_GetNoiseFromID(id);
        if (!voice) return VoiceNoVoice();
        if (!Audio_GetSound(voice->assetId)) return VoiceLostAsset();
    }
    // While the source is waiting, the position it is due to start from is returned, chosen by the
    // same rule as in CalcOffset. The asset can be used without a null test because both branches
    // that reach this point have checked it.
    if (SourceState(voice) == AL_WAITING) {
        *out = voice->offset != -1.0f ? voice->offset : Audio_GetSound(voice->assetId)->startPosition;
        return QFAL_SUCCESS;
    }
    float offset = 0.0f;
    qfalGetSourcef(voice->Source(), AL_SEC_OFFSET, &offset);
    CHECK_AL("Getting source offset", kNoiseUnit, "QFAL_AudioGetPlaybackPosition");
    *out = offset;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_LoopGetState(int32_t id, bool* out)
{
    if (!out) return qfal::error::null_argument();
    CNoise* voice = IsVoiceId(id) ? Audio_GetNoiseFromID(id) : nullptr;
    if (!voice) return VoiceNoVoice();
    *out = voice->GetLoopState();
    return QFAL_SUCCESS;
}

// The queue check comes before SetLoopState, which has none of its own and would set looping on
// the queue's source.
qfal_result_t QFAL_LoopSetState(int32_t id, bool loop)
{
    CNoise* voice = IsVoiceId(id) ? Audio_GetNoiseFromID(id) : nullptr;
    if (!voice) return VoiceNoVoice();
    if (!Audio_GetSound(voice->assetId)) return VoiceLostAsset();
    if (IsAudioQueueId(voice->assetId)) return QueueNoLoop();
    voice->SetLoopState(loop);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_LoopGetStart(int32_t id, double* out)
{
    return ReadVoiceOrAsset(id, out, [](CNoise* voice) { return voice->GetLoopStart(); },
                            [](cAudio_Sound* asset) { return asset->loopStart; });
}

qfal_result_t QFAL_LoopGetEnd(int32_t id, double* out)
{
    return ReadVoiceOrAsset(id, out, [](CNoise* voice) { return voice->GetLoopEnd(); },
                            [](cAudio_Sound* asset) { return asset->loopEnd; });
}

namespace {

// The checks shared by the loop-point setters; null with the result when one fails.
cAudio_Sound* LoopTarget(int32_t id, CNoise** voice, qfal_result_t* result)
{
    *voice = nullptr;
    // An asset id leaves *voice null, which is how the setters tell the two cases apart. The asset
    // must have a duration above 0, since clipping needs it as a limit; the negated test also
    // rejects a value that is not a number.
    if (!IsVoiceId(id)) {
        cAudio_Sound* asset = Audio_GetSound(id);
        if (!asset) *result = VoiceNoAsset();
        else if (IsAudioQueueId(id)) *result = QueueNoLoop();
        else if (!(asset->metadata.duration > 0.0))
            *result = qfal::error::set(QFAL_FAILED, "Audio asset did not have a valid duration\n");
        else return asset;
        return nullptr;
    }
    *voice = Audio_GetNoiseFromID(id);
    if (!*voice) *result = VoiceNoVoice();
    else if (!Audio_GetSound((*voice)->assetId)) *result = VoiceLostAsset();
    else if (IsAudioQueueId((*voice)->assetId)) *result = QueueNoLoop();
    else return Audio_GetSound((*voice)->assetId);
    return nullptr;
}

} // namespace

// Start and end limit each other, so the order of the two calls matters when a loop moves. To go
// from 2-4 to 6-8, set the end first, or the start of 6 is clipped to 4. To go back, set the start
// first, or the end of 4 is clipped to 6.
qfal_result_t QFAL_LoopSetStart(int32_t id, double seconds)
{
    CNoise* voice = nullptr;
    qfal_result_t result = QFAL_SUCCESS;
    cAudio_Sound* asset = LoopTarget(id, &voice, &result);
    if (!asset) return result;
    if (voice) {
        voice->SetLoopStart(seconds);
        return QFAL_SUCCESS;
    }
    asset->loopStart = ClipLoopStart(seconds, asset->loopEnd, asset->metadata.duration);
    // Each voice clips the value again by its own loop end: if the asset accepts 6, a voice whose
    // end was set to 4 gets 4. Idle and fading voices ignore the call, and a later play copies the
    // points from the asset.
    for (CNoise* v : playingsounds)
        if (v->assetId == id) v->SetLoopStart(asset->loopStart);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_LoopSetEnd(int32_t id, double seconds)
{
    CNoise* voice = nullptr;
    qfal_result_t result = QFAL_SUCCESS;
    cAudio_Sound* asset = LoopTarget(id, &voice, &result);
    if (!asset) return result;
    if (voice) {
        voice->SetLoopEnd(seconds);
        return QFAL_SUCCESS;
    }
    // A request of 0 clears the loop end on the asset and, through the same clipping, on its live
    // voices. For a positive value a voice's own start is the floor: 3 becomes 5 on a voice that
    // starts its loop at 5.
    asset->loopEnd = ClipLoopEnd(seconds, asset->loopStart, asset->metadata.duration);
    for (CNoise* v : playingsounds)
        if (v->assetId == id) v->SetLoopEnd(asset->loopEnd);
    return QFAL_SUCCESS;
}
