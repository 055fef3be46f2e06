// Sound, voice, group and engine entries; play requests, streams, buffer sounds, queues.
#include "audio/audio_sounds.h"

#include "audio/audio_bus.h"
#include "audio/audio_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "audio/audio_main.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "data/load_save.h"
#include "gfx/frame_timing.h"

namespace {

// Gives the runner guarded entries to the sound engine for sounds, voices, listeners, emitters,
// buses, recording, groups, streams and queues. Simple entries go through Query or Run, which test
// Audio_Running, make the engine call and report its result through CheckQFAL. Entries that take
// script data check it first and report problems with Audio_ReportError before the engine sees it.
// Two kinds of state outlive a call: this set, which spares Audio_SoundPlay repeated file
// look-ups, and the sound-use counts on script buffers. A count is raised when the engine accepts
// a buffer and lowered when the sound is freed or its queue event arrives.
std::unordered_set<int32_t> g_StreamedSoundIds;   // sounds whose backing file is known to exist

// The family's shape: preset, guard under the entry's name, call, check, the out-value.
template <class T, class Call>
T Query(const char* entry, T neutral, Call call)
{
    // The neutral value is also the answer when the engine fails without writing to out, so each
    // entry picks one its caller can live with. The entry's name is a parameter because __func__
    // names the function it is written in: used here or inside a lambda, it would not name the
    // entry in the warning.
    T out = neutral;
    if (!Audio_Running(entry)) return neutral;
    CheckQFAL(call(&out));
    return out;
}

template <class Call>
void Run(const char* entry, Call call)
{
    // The counterpart of Query for calls without an out-value; the call is not made at all when
    // the layer is not running.
    if (Audio_Running(entry)) CheckQFAL(call());
}

// A null name, whether from audio being off or from a failed look-up, is shown to scripts as
// "<undefined>", so callers never get a null pointer.
const char* TextOr(const char* text) { return text != nullptr ? text : "<undefined>"; }

// The script buffer behind an id, for the buffer-sound and queue checks; null after the
// invalid-id message.
IBuffer* CheckedBuffer(const char* entry, int32_t buffer)
{
    IBuffer* data = GetIBuffer(buffer);
    if (data == nullptr) Audio_ReportError("%s: invalid buffer id: %d\n", entry, buffer);
    return data;
}

// Accepts the three script constants audio_mono, audio_stereo and audio_3d, which span 0 to 2.
bool ValidChannels(int32_t channels) { return channels >= 0 && channels <= 2; }
bool ValidRate(int32_t rate) { return rate >= 8000 && rate <= 48000; }
// Only buffer_u8 (1) and buffer_s16 (4) can be played.
bool ValidType(int32_t type) { return type == 1 || type == 4; }
// Any type other than 1 counts as two bytes, so ValidType must have accepted the type first.
int32_t BytesPerSample(int32_t type) { return type == 1 ? 1 : 2; }

// Offset plus length beyond the used size, without the sum overflowing.
bool PastEnd(const IBuffer* data, int32_t offset, int32_t length)
{
    // With offset and length both 2000000000 the sum is 4000000000, which 32 bits cannot hold but
    // 64 can. Ending exactly at the used size is allowed: with 4096 bytes used, offset 4000 and
    // length 96 fit, length 97 does not. Negative values are not caught here; callers test for
    // them separately.
    return int64_t(offset) + int64_t(length) > int64_t(data->m_UsedSize);
}

void TakeBufferRef(int32_t buffer)
{
    // Raises the count that Audio_ReleaseBufferRef lowers. Call it only once the engine has
    // accepted the buffer, or no later release will balance it.
    if (IBuffer* data = GetIBuffer(buffer)) data->TakeSoundUse();
}

}  // namespace

// ---------------------------------------------------------------- sounds and voices

bool Audio_SoundExists(int32_t id)
{
    return Query(__func__, false, [&](bool* out) { return QFAL_AudioExists(id, out); });
}

int32_t Audio_Find(const char* name)
{
    int32_t index = -1;
    if (!Audio_Running(__func__)) return -1;
    // The result is deliberately not passed to CheckQFAL, so a name that is not found gives -1
    // without any report. Audio_SoundGetIdFromName makes the same look-up but reports the failure.
    QFAL_AudioGetIdFromName(name, &index);
    return index;
}

int32_t Audio_SoundGetIdFromName(const char* name)
{
    return Query(__func__, int32_t(-1), [&](int32_t* out) { return QFAL_AudioGetIdFromName(name, out); });
}

void Audio_SoundList(std::vector<int32_t>& ids)
{
    if (!Audio_Running(__func__)) return;
    int32_t count = 0;
    CheckQFAL(QFAL_AudioGetCount(&count));
    // No sounds: an empty vector has no storage to hand over, and the engine would
    // report a missing pointer for a list that is simply empty.
    if (count <= 0) return;
    // The vector grows to the count but is never shrunk: entries beyond the count keep what the
    // caller had in them, so pass an empty vector to get exactly the ids.
    if (ids.size() < size_t(count)) ids.resize(size_t(count), 0);
    CheckQFAL(QFAL_AudioGetIds(ids.data()));
}

const char* Audio_SoundGetName(int32_t id)
{
    return TextOr(Query(__func__, static_cast<const char*>(nullptr),
                        [&](const char** out) { return QFAL_AudioGetName(id, out); }));
}

int32_t Audio_SoundGetType(int32_t id)
{
    return Query(__func__, int32_t(-1), [&](int32_t* out) { return QFAL_AudioGetType(id, out); });
}
float Audio_SoundGetDuration(int32_t id)
{
    // -1 marks an unknown duration, since 0 could be a real one.
    return Query(__func__, -1.0f, [&](float* out) { return QFAL_AudioGetDuration(id, out); });
}
int32_t Audio_SoundGetGroupId(int32_t id)
{
    return Query(__func__, int32_t(-1), [&](int32_t* out) { return QFAL_AudioGetGroupId(id, out); });
}
int32_t Audio_SoundGetIdFromVoice(int32_t voice)
{
    return Query(__func__, int32_t(-1), [&](int32_t* out) { return QFAL_AudioGetIdFromVoice(voice, out); });
}
float Audio_SoundGetGain(int32_t id)
{
    return Query(__func__, 0.0f, [&](float* out) { return QFAL_AudioGetGain(id, out); });
}
void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds)
{
    Run(__func__, [&] { return QFAL_AudioSetGain(id, gain, milliseconds); });
}
float Audio_SoundGetPitch(int32_t id)
{
    // The neutral pitch is 1, which leaves playback speed unchanged, whereas the neutral gain
    // above is 0, which is silence.
    return Query(__func__, 1.0f, [&](float* out) { return QFAL_AudioGetPitch(id, out); });
}
void Audio_SoundSetPitch(int32_t id, float pitch)
{
    Run(__func__, [&] { return QFAL_AudioSetPitch(id, pitch); });
}
float Audio_SoundGetPlaybackPosition(int32_t id)
{
    return Query(__func__, 0.0f, [&](float* out) { return QFAL_AudioGetPlaybackPosition(id, out); });
}
void Audio_SoundSetPlaybackPosition(int32_t id, float seconds)
{
    Run(__func__, [&] { return QFAL_AudioSetPlaybackPosition(id, seconds); });
}
uint32_t Audio_SoundGetListenerMask(int32_t id)
{
    return Query(__func__, uint32_t(0), [&](uint32_t* out) { return QFAL_AudioGetListenerMask(id, out); });
}
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask)
{
    Run(__func__, [&] { return QFAL_AudioSetListenerMask(id, mask); });
}
void Audio_SoundStop(int32_t id)
{
    Run(__func__, [&] { return QFAL_AudioStop(id); });
}
void Audio_SoundPause(int32_t id)
{
    Run(__func__, [&] { return QFAL_AudioPause(id); });
}
void Audio_SoundResume(int32_t id)
{
    Run(__func__, [&] { return QFAL_AudioResume(id); });
}
bool Audio_SoundIsPlaying(int32_t id)
{
    return Query(__func__, false, [&](bool* out) { return QFAL_AudioIsPlaying(id, out); });
}
bool Audio_SoundIsPaused(int32_t id)
{
    return Query(__func__, false, [&](bool* out) { return QFAL_AudioIsPaused(id, out); });
}
void Audio_SoundStopAll(bool immediate)
{
    Run(__func__, [&] { return QFAL_AudioStopAll(immediate); });
}
void Audio_SoundPauseAll()
{
    Run(__func__, [] { return QFAL_AudioPauseAll(); });
}
void Audio_SoundResumeAll()
{
    Run(__func__, [] { return QFAL_AudioResumeAll(); });
}
bool Audio_LoopGetState(int32_t id)
{
    // The loop entries hand their values over unchanged; a bad id or time shows only through the
    // engine's result, which CheckQFAL reports.
    return Query(__func__, false, [&](bool* out) { return QFAL_LoopGetState(id, out); });
}
void Audio_LoopSetState(int32_t id, bool loop)
{
    Run(__func__, [&] { return QFAL_LoopSetState(id, loop); });
}
double Audio_LoopGetStart(int32_t id)
{
    return Query(__func__, 0.0, [&](double* out) { return QFAL_LoopGetStart(id, out); });
}
void Audio_LoopSetStart(int32_t id, double seconds)
{
    Run(__func__, [&] { return QFAL_LoopSetStart(id, seconds); });
}
double Audio_LoopGetEnd(int32_t id)
{
    return Query(__func__, 0.0, [&](double* out) { return QFAL_LoopGetEnd(id, out); });
}
void Audio_LoopSetEnd(int32_t id, double seconds)
{
    Run(__func__, [&] { return QFAL_LoopSetEnd(id, seconds); });
}

// ---------------------------------------------------------------- the listener

float Audio_ListenerGetGain(int32_t listener)
{
    return Query(__func__, 0.0f, [&](float* out) { return QFAL_ListenerGetGain(listener, out); });
}
void Audio_ListenerSetGain(int32_t listener, float gain)
{
    Run(__func__, [&] { return QFAL_ListenerSetGain(listener, gain); });
}
void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z)
{
    Run(__func__, [&] { return QFAL_ListenerSetPosition(listener, x, y, z); });
}
void Audio_ListenerSetVelocity(int32_t listener, double x, double y, double z)
{
    Run(__func__, [&] { return QFAL_ListenerSetVelocity(listener, x, y, z); });
}
void Audio_ListenerSetOrientation(int32_t listener, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ)
{
    Run(__func__, [&] { return QFAL_ListenerSetOrientation(listener, lookX, lookY, lookZ, upX, upY, upZ); });
}

int32_t Audio_ListenerGetData(int32_t listener)
{
    if (!Audio_Running(__func__)) return -1;
    QFAL_ListenerData data{};
    // Unlike the Query entries, this one stops on a failed call, so no map is created for a
    // listener whose data could not be read.
    if (CheckQFAL(QFAL_ListenerGetData(listener, &data)) != QFAL_SUCCESS) return -1;
    const DsMapEntry entries[] = {
        {"x", data.position[0], nullptr},  {"y", data.position[1], nullptr},  {"z", data.position[2], nullptr},
        {"vx", data.velocity[0], nullptr}, {"vy", data.velocity[1], nullptr}, {"vz", data.velocity[2], nullptr},
        {"lookat_x", data.lookAt[0], nullptr}, {"lookat_y", data.lookAt[1], nullptr},
        {"lookat_z", data.lookAt[2], nullptr}, {"up_x", data.up[0], nullptr},
        {"up_y", data.up[1], nullptr},     {"up_z", data.up[2], nullptr}};
    // The count comes from the array itself, twelve entries here, so adding a key needs no second
    // change. The result is the id of a new map, which the caller takes over.
    return CreateDsMap(int(sizeof entries / sizeof entries[0]), entries);
}

uint32_t Audio_ListenerGetGlobalMask()
{
    return Query(__func__, uint32_t(0), [](uint32_t* out) { return QFAL_ListenerGetGlobalMask(out); });
}
void Audio_ListenerSetGlobalMask(uint32_t mask)
{
    Run(__func__, [&] { return QFAL_ListenerSetGlobalMask(mask); });
}

int32_t Audio_ListenerGetInfo(int32_t listener)
{
    if (!Audio_Running(__func__)) return -1;
    QFAL_ListenerInfo info{};
    if (CheckQFAL(QFAL_ListenerGetInfo(listener, &info)) != QFAL_SUCCESS) return -1;
    // A missing name becomes an empty text, because a null text would turn the entry into the
    // number 0.
    const DsMapEntry entries[] = {{"name", 0.0, info.name != nullptr ? info.name : ""},
                                  {"mask", double(info.mask), nullptr},
                                  {"index", double(info.index), nullptr}};
    return CreateDsMap(3, entries);
}

int32_t Audio_ListenerGetCount()
{
    return Query(__func__, int32_t(0), [](int32_t* out) { return QFAL_ListenerGetCount(out); });
}

// ---------------------------------------------------------------- emitters

int32_t Audio_EmitterCreate()
{
    return Query(__func__, int32_t(-1), [](int32_t* out) { return QFAL_EmitterCreate(out); });
}
void Audio_EmitterFree(int32_t emitter)
{
    Run(__func__, [&] { return QFAL_EmitterFree(emitter); });
}
bool Audio_EmitterExists(int32_t emitter)
{
    return Query(__func__, false, [&](bool* out) { return QFAL_EmitterExists(emitter, out); });
}
void Audio_EmitterGetPosition(int32_t emitter, float& x, float& y, float& z)
{
    // Cleared before the guard, so the caller reads zeros rather than leftovers when audio is off
    // or the engine writes nothing.
    x = y = z = 0.0f;
    if (Audio_Running(__func__)) CheckQFAL(QFAL_EmitterGetPosition(emitter, &x, &y, &z));
}
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z)
{
    Run(__func__, [&] { return QFAL_EmitterSetPosition(emitter, x, y, z); });
}
void Audio_EmitterGetVelocity(int32_t emitter, float& x, float& y, float& z)
{
    x = y = z = 0.0f;
    if (Audio_Running(__func__)) CheckQFAL(QFAL_EmitterGetVelocity(emitter, &x, &y, &z));
}
void Audio_EmitterSetVelocity(int32_t emitter, double x, double y, double z)
{
    Run(__func__, [&] { return QFAL_EmitterSetVelocity(emitter, x, y, z); });
}
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor)
{
    Run(__func__, [&] { return QFAL_EmitterSetFalloff(emitter, reference, maximum, factor); });
}
float Audio_EmitterGetGain(int32_t emitter)
{
    return Query(__func__, 0.0f, [&](float* out) { return QFAL_EmitterGetGain(emitter, out); });
}
void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds)
{
    Run(__func__, [&] { return QFAL_EmitterSetGain(emitter, gain, milliseconds); });
}
float Audio_EmitterGetPitch(int32_t emitter)
{
    return Query(__func__, 1.0f, [&](float* out) { return QFAL_EmitterGetPitch(emitter, out); });
}
void Audio_EmitterSetPitch(int32_t emitter, double pitch)
{
    Run(__func__, [&] { return QFAL_EmitterSetPitch(emitter, pitch); });
}
uint32_t Audio_EmitterGetListenerMask(int32_t emitter)
{
    // The neutral mask is 1 here and not 0 as for sounds, matching the default mask in
    // Audio_PlaybackPropsCreate.
    return Query(__func__, uint32_t(1), [&](uint32_t* out) { return QFAL_EmitterGetListenerMask(emitter, out); });
}
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask)
{
    Run(__func__, [&] { return QFAL_EmitterSetListenerMask(emitter, mask); });
}
int32_t Audio_EngineGetNumEmitters(int32_t& highest, int32_t& slots)
{
    int32_t active = 0;
    // highest and slots are written only by this call. When the layer is not running they keep the
    // caller's values, so the caller should set them beforehand.
    if (Audio_Running(__func__)) CheckQFAL(QFAL_EngineGetNumEmitters(&highest, &slots, &active));
    return active;
}

// ---------------------------------------------------------------- buses and effects

AudioBusStruct* Audio_EmitterGetBus(int32_t emitter)
{
    int32_t handle = -1;
    if (!Audio_Running(__func__)) return nullptr;
    if (CheckQFAL(QFAL_EmitterGetBus(emitter, &handle)) != QFAL_SUCCESS) return nullptr;
    // The engine knows buses by handle only; the manager's map leads from the handle back to the
    // script's struct.
    return AudioBusStructManager::GetStruct(handle);
}
void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus)
{
    // The handle is read inside the lambda, so the struct is not touched when the guard refuses
    // the call.
    Run(__func__, [&] { return QFAL_EmitterSetBus(emitter, bus->GetHandle()); });
}
AudioBusStruct* Audio_BusCreate()
{
    return Audio_Running(__func__) ? AudioBusStructManager::CreateStruct() : nullptr;
}
void Audio_BusDestroy(AudioBusStruct* bus)
{
    const int32_t handle = bus->GetHandle();
    // The state is tested for 2 before the guard runs, so a struct collected after shut-down
    // causes no prevented-call warning. The main bus is left out, so its engine bus is never put
    // up for freeing from here.
    if (g_AudioState != 2 && Audio_Running(__func__) && bus != AudioBusStructManager::GetMainBusStruct())
        // The collector may run a struct's destructor on its own thread: the engine bus
        // is freed on the main thread, at the next hand-over of collected objects.
        Audio_DeferEngineFree(true, handle);
    // The map entry goes in every state, shut down or audio off too: left in the map,
    // a freed struct would be what GetStruct hands out for its handle.
    AudioBusStructManager::DestroyStruct(handle);
}
std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus)
{
    std::vector<int32_t> ids;
    if (!Audio_Running(__func__)) return ids;
    int32_t count = 0;
    CheckQFAL(QFAL_BusGetNumEmitters(bus->GetHandle(), &count));
    if (count <= 0) return ids;
    // Filled with -1 so that entries the engine does not write can be told from real ids. If it
    // counts 3 emitters and writes 5 and 7, the list 5, 7, -1 is cut to 5, 7 below.
    ids.assign(static_cast<size_t>(count), -1);
    CheckQFAL(QFAL_BusGetEmitterIds(bus->GetHandle(), ids.data(), count));
    // Linked but inactive emitters are counted and not written: their entries stay -1 and
    // are dropped, rather than read as emitter ids.
    ids.erase(std::remove(ids.begin(), ids.end(), -1), ids.end());
    return ids;
}
void Audio_BusClearEmitters(AudioBusStruct* bus)
{
    Run(__func__, [&] { return QFAL_BusClearEmitters(bus->GetHandle()); });
}
double Audio_BusGetParameter(AudioBusStruct* bus, QFAL_BusParameter param)
{
    return Query(__func__, 0.0, [&](double* out) { return QFAL_BusGetParameter(bus->GetHandle(), param, out); });
}
void Audio_BusSetParameter(AudioBusStruct* bus, QFAL_BusParameter param, double value)
{
    Run(__func__, [&] { return QFAL_BusSetParameter(bus->GetHandle(), param, value); });
}
AudioEffectStruct* Audio_EffectStructCreate(QFAL_EffectType type, QFObjectBase* init)
{
    return Audio_Running(__func__) ? AudioEffectStructManager::CreateStruct(type, init) : nullptr;
}

// ---------------------------------------------------------------- recording

int32_t Audio_InputGetCount()
{
    return Query(__func__, int32_t(0), [](int32_t* out) { return QFAL_InputEnumerateDevices(out); });
}
int32_t Audio_InputGetInfo(int32_t device)
{
    if (!Audio_Running(__func__)) return -1;
    const char* name = nullptr;
    // A device that cannot be queried gives -1 and no map, so the caller has nothing to destroy.
    if (CheckQFAL(QFAL_InputGetInfo(device, &name)) != QFAL_SUCCESS) return -1;
    // Recording always delivers signed 16-bit mono (buffer type 4, channel value 0) at 16000 Hz.
    const DsMapEntry entries[] = {{"name", 0.0, name != nullptr ? name : ""},
                                  {"index", double(device), nullptr},
                                  {"data_format", 4.0, nullptr},
                                  {"sample_rate", 16000.0, nullptr},
                                  {"channels", 0.0, nullptr}};
    return CreateDsMap(5, entries);
}
int32_t Audio_InputStart(int32_t device)
{
    return Query(__func__, int32_t(-1), [&](int32_t* out) { return QFAL_InputStart(device, out); });
}
int32_t Audio_InputStop(int32_t channel)
{
    if (!Audio_Running(__func__)) return -1;
    // Success is 0 here, while Audio_StreamFree answers 1; both give -1 on failure.
    return CheckQFAL(QFAL_InputStop(channel)) == QFAL_SUCCESS ? 0 : -1;
}

// ---------------------------------------------------------------- sync groups

int32_t Audio_SyncGroupCreate(bool looping)
{
    return Query(__func__, int32_t(-1), [&](int32_t* out) { return QFAL_SyncGroupCreate(looping, out); });
}
void Audio_SyncGroupFree(int32_t group)
{
    Run(__func__, [&] { return QFAL_SyncGroupFree(group); });
}
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound)
{
    // -1 means the sound did not join the group, as long as the engine left the out-value alone.
    return Query(__func__, int32_t(-1), [&](int32_t* out) { return QFAL_SyncGroupAddSound(group, sound, out); });
}
void Audio_SyncGroupPlay(int32_t group)
{
    Run(__func__, [&] { return QFAL_SyncGroupPlay(group); });
}
void Audio_SyncGroupStop(int32_t group)
{
    Run(__func__, [&] { return QFAL_SyncGroupStop(group); });
}
void Audio_SyncGroupPause(int32_t group)
{
    Run(__func__, [&] { return QFAL_SyncGroupPause(group); });
}
void Audio_SyncGroupResume(int32_t group)
{
    Run(__func__, [&] { return QFAL_SyncGroupResume(group); });
}
float Audio_SyncGroupGetPlaybackPosition(int32_t group)
{
    return Query(__func__, 0.0f, [&](float* out) { return QFAL_SyncGroupGetPlaybackPosition(group, out); });
}
bool Audio_SyncGroupIsPlaying(int32_t group)
{
    return Query(__func__, false, [&](bool* out) { return QFAL_SyncGroupIsPlaying(group, out); });
}
bool Audio_SyncGroupIsPaused(int32_t group)
{
    return Query(__func__, false, [&](bool* out) { return QFAL_SyncGroupIsPaused(group, out); });
}

// ---------------------------------------------------------------- engine

void Audio_EngineSetNumVoices(int32_t count)
{
    Run(__func__, [&] { return QFAL_EngineSetNumVoices(count); });
}
void Audio_EngineSetFalloffModel(int32_t model)
{
    Run(__func__, [&] { return QFAL_EngineSetFalloffModel(model); });
}
int32_t Audio_EngineGetSampleRate()
{
    return Query(__func__, int32_t(0), [](int32_t* out) { return QFAL_DeviceGetSampleRate(out); });
}
bool Audio_EngineIsAvailable()
{
    // With audio off this is false without a warning, which Audio_EngineReportStatus relies on.
    return Query(__func__, false, [](bool* out) { return QFAL_EngineIsAvailable(out); });
}
int32_t Audio_EngineGetVersion() { return 1; }

void Audio_EngineInvokeCallback(void*)
{
    // No callback is run. Audio_Running is called purely for its warning, when audio is on but the
    // layer is not in state 1.
    if (!g_fNoAudio && g_AudioState != 1) Audio_Running(__func__);
}

void Audio_EngineSetDebugMode(bool on)
{
    if (!Audio_Running(__func__)) return;
    // Switching off writes 0 and so clears every display flag, not only the two bits set when
    // switching on.
    GraphicsPerf::ms_DisplayFlags = on ? 0x40000010u : 0u;
    CheckQFAL(QFAL_EngineSetDebugMode(on));
}

QFAL_DebugSignal Audio_EngineAcquireDebugSignal()
{
    QFAL_DebugSignal signal{};
    // The zeroed signal is returned when the layer is not running, so callers must cope with one
    // that holds nothing.
    if (Audio_Running(__func__)) CheckQFAL(QFAL_EngineAcquireDebugSignal(&signal));
    return signal;
}

void Audio_EngineReleaseDebugSignal()
{
    Run(__func__, [] { return QFAL_EngineReleaseDebugSignal(); });
}

QFAL_SourceDebugInfo* Audio_EngineGetDebugInfo(int32_t& count)
{
    if (!Audio_Running(__func__)) return nullptr;
    // Gives the size for the allocation. The second call receives count by address and may change
    // it, so after a success the caller must use count as it then stands.
    CheckQFAL(QFAL_EngineGetNumSources(&count));
    if (count <= 0) return nullptr;
    auto* records = static_cast<QFAL_SourceDebugInfo*>(
        MemoryManager::Alloc(sizeof(QFAL_SourceDebugInfo) * size_t(count), __FILE__, __LINE__, true));
    // On success the caller owns the records and returns them with MemoryManager::Free. A null
    // result can leave count above 0, so test the pointer, not the count.
    if (CheckQFAL(QFAL_EngineGetDebugInfo(records, &count)) == QFAL_SUCCESS) return records;
    MemoryManager::Free(records, false);
    return nullptr;
}

double Audio_LinToDb(double linear)
{
    // Minus infinity is the decibel value of a linear gain of 0, so the neutral answer means
    // silence, as does the 0 in Audio_DbToLin.
    return Query(__func__, -std::numeric_limits<double>::infinity(),
                 [&](double* out) { return QFAL_LinToDb(out, linear); });
}
double Audio_DbToLin(double decibels)
{
    return Query(__func__, 0.0, [&](double* out) { return QFAL_DbToLin(out, decibels); });
}

// ---------------------------------------------------------------- audio groups

bool Audio_GroupUnload(int32_t group)
{
    if (!Audio_Running(__func__)) return false;
    return CheckQFAL(QFAL_GroupUnload(group)) == QFAL_SUCCESS;
}
bool Audio_GroupIsLoaded(int32_t group)
{
    return Query(__func__, qfal_agrp_state_t(0), [&](qfal_agrp_state_t* out) {
               // State 2 is loaded. A group still loading (1) or being unloaded (3) answers false,
               // and so does the neutral 0 when audio is not running.
               return QFAL_GroupGetLoadState(group, out);
           }) == 2;
}
double Audio_GroupGetLoadProgress(int32_t group)
{
    return Query(__func__, 0.0, [&](double* out) { return QFAL_GroupGetLoadProgress(group, out); });
}
const char* Audio_GroupGetName(int32_t group)
{
    return TextOr(Query(__func__, static_cast<const char*>(nullptr),
                        [&](const char** out) { return QFAL_GroupGetName(group, out); }));
}
void Audio_GroupStopAll(int32_t group)
{
    Run(__func__, [&] { return QFAL_GroupStopAll(group); });
}
float Audio_GroupGetGain(int32_t group)
{
    return Query(__func__, 0.0f, [&](float* out) { return QFAL_GroupGetGain(group, out); });
}
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds)
{
    Run(__func__, [&] { return QFAL_GroupSetGain(group, gain, milliseconds); });
}

std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group)
{
    std::vector<int32_t> ids;
    if (!Audio_Running(__func__)) return ids;
    int32_t count = 0;
    CheckQFAL(QFAL_GroupGetNumAssets(group, &count));
    if (count <= 0) return ids;
    // The engine fills a plain array sized from its own count; the ids are then copied into the
    // vector and the array is freed, so the caller owns nothing but the vector.
    auto* array = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * size_t(count), __FILE__, __LINE__, true));
    CheckQFAL(QFAL_GroupGetAssetIds(group, array));
    ids.assign(array, array + count);
    MemoryManager::Free(array, false);
    return ids;
}

// ---------------------------------------------------------------- play requests

QFAL_PlaybackProperties Audio_PlaybackPropsCreate()
{
    QFAL_PlaybackProperties props{};
    // Kind 0 is a request with neither emitter nor position. Audio_PlaybackPropsCreateFromObj
    // changes it to 1 for a position and 2 for an emitter.
    props.kind = 0;
    // -1 is no sound, so a request whose sound is never filled in does not pick the sound with id
    // 0 by accident.
    props.sound = -1;
    props.priority = 0.0;
    props.loop = false;
    props.gain = 1.0;
    props.offset = -1.0;
    props.pitch = 1.0;
    props.listenerMask = 1;
    props.falloffFactor = 1.0f;
    props.emitter = -1;
    return props;
}

QFAL_PlaybackProperties Audio_PlaybackPropsCreateFromObj(QFObjectBase* object, bool* refused)
{
    QFAL_PlaybackProperties props = Audio_PlaybackPropsCreate();
    if (refused != nullptr) *refused = false;
    // A null object gives the plain defaults and is not counted as refused.
    if (object == nullptr) return props;
    auto real = [](const RValue* v) { return REAL_RValue(v); };
    if (const RValue* v = object->FindValue("sound")) props.sound = INT32_RValue(v);
    if (const RValue* v = object->FindValue("priority")) props.priority = real(v);
    if (const RValue* v = object->FindValue("loop")) props.loop = BOOL_RValue(v);
    // Gain, offset and pitch from the script are clamped on the way in; priority is taken as it
    // is. A key that is absent leaves the default in place.
    if (const RValue* v = object->FindValue("gain")) props.gain = Audio_ClampGain(real(v));
    if (const RValue* v = object->FindValue("offset")) props.offset = Audio_ClampOffset(real(v));
    if (const RValue* v = object->FindValue("pitch")) props.pitch = Audio_ClampPitch(real(v));
    // An emitter wins over a position: when both keys are present, the position is not even looked
    // at.
    if (const RValue* v = object->FindValue("emitter")) {
        props.kind = 2;
        props.emitter = INT32_RValue(v);
        // The emitter's own mask replaces the default of 1. Testing that it exists first avoids
        // asking the engine for the mask of an unknown emitter, in which case the mask stays 1.
        if (Audio_EmitterExists(props.emitter)) props.listenerMask = Audio_EmitterGetListenerMask(props.emitter);
    } else if (const RValue* v = object->FindValue("position")) {
        // The refused flag matters because Audio_ReportError may only warn and return. The caller
        // then holds a half-filled request that still looks like kind 0, and only the flag says it
        // must not be played.
        if (v->Kind() != VALUE_OBJECT || v->pObj == nullptr) {
            if (refused != nullptr) *refused = true;
            Audio_ReportError("audio_play_sound_ext: position must be a struct\n");
            return props;
        }
        props.kind = 1;
        QFObjectBase* position = v->pObj;
        // Copies one number from the position struct, narrowed to float. A key that is missing
        // leaves the field at its default, so a script may give just x and y.
        auto narrow = [&](const char* key, float* field) {
            if (const RValue* p = position->FindValue(key)) *field = float(real(p));
        };
        narrow("x", &props.x);
        narrow("y", &props.y);
        narrow("z", &props.z);
        narrow("falloff_ref", &props.falloffReference);
        narrow("falloff_max", &props.falloffMaximum);
        narrow("falloff_fac", &props.falloffFactor);
    }
    // Read last so that an explicit mask overrides the one taken from the emitter. A script value
    // of -1 becomes 0xFFFFFFFF, which sets all 32 bits.
    if (const RValue* v = object->FindValue("listener_mask")) props.listenerMask = uint32_t(INT32_RValue(v));
    return props;
}

int32_t Audio_SoundPlay(const QFAL_PlaybackProperties& request)
{
    if (!Audio_Running(__func__)) return -1;
    const char* path = nullptr;
    CheckQFAL(QFAL_AudioGetFilepath(request.sound, &path));
    // An empty or null path means there is no file to look for. For the others the bundle is
    // searched only until the file has been found once; later plays of the same id skip the
    // look-up.
    if (path != nullptr && path[0] != '\0' && g_StreamedSoundIds.count(request.sound) == 0) {
        if (!LoadSave::BundleFileExists(path)) {
            Audio_ReportError("Failed to find streamed sound with path '%s'\n", path);
            // The id is not remembered after a miss, so the next play looks for the file again.
            return -1;
        }
        g_StreamedSoundIds.insert(request.sound);
    }
    // The engine's voice is unsigned; all bits set turns into -1 on return, which is the answer
    // when no voice was given.
    uint32_t voice = uint32_t(-1);
    CheckQFAL(QFAL_AudioPlay(&request, &voice));
    return int32_t(voice);
}

// ---------------------------------------------------------------- streams

int32_t Audio_StreamCreate(const char* name)
{
    if (!Audio_Running(__func__)) return -1;
    char path[1024] = {};
    // A file in the save area takes precedence over one of the same name in the bundle.
    if (LoadSave::SaveFileExists(name)) {
        LoadSave::_GetSaveFileName(path, sizeof path, name);
    } else if (LoadSave::BundleFileExists(name)) {
        LoadSave::_GetBundleFileName(path, sizeof path, name);
    } else {
        Audio_ReportError("audio_create_stream: could not find file '%s'\n", name != nullptr ? name : "");
        return -1;
    }
    int32_t id = -1;
    if (CheckQFAL(QFAL_StreamCreate(path, true, &id)) != QFAL_SUCCESS) return id;
    // The file was found just above, so the id is entered at once. This matters for save-area
    // files: Audio_SoundPlay looks in the bundle only and could refuse to play them.
    g_StreamedSoundIds.insert(id);
    return id;
}

int32_t Audio_StreamFree(int32_t id)
{
    if (!Audio_Running(__func__)) return -1;
    if (CheckQFAL(QFAL_StreamFree(id)) != QFAL_SUCCESS) return -1;
    // Forgotten only after the engine has freed the stream. Were the id kept, a later sound given
    // the same id would skip its file check.
    g_StreamedSoundIds.erase(id);
    return 1;
}

// ---------------------------------------------------------------- buffer sounds and queues

void Audio_ReleaseBufferRef(int32_t buffer)
{
    IBuffer* data = GetIBuffer(buffer);
    // The buffer may have been deleted while the engine still had it listed, or the id may be -1;
    // either way there is no count to lower.
    if (data == nullptr) return;
    data->ReleaseSoundUse();
}

int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (!Audio_Running(__func__)) return -1;
    IBuffer* data = CheckedBuffer("audio_create_buffer_sound", buffer);
    if (data == nullptr) return -1;
    const char* error = nullptr;
    // The checks form one chain, so only the first problem is reported. Messages with numbers are
    // sent on the spot; fixed texts wait in error for the shared report below. The negative-offset
    // test has to come before PastEnd: offset -100 with length 150 gives 50 and would pass in a
    // buffer of 100 bytes.
    if (data->m_Type == eBuffer_Format_Grow) error = "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n";
    else if (data->m_UsedSize == 0) {
        Audio_ReportError("audio_create_buffer_sound: buffer with index %d is empty\n", buffer);
        return -1;
    } else if (!ValidType(type))
        error = "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n";
    else if (!ValidRate(rate))
        error = "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n";
    else if (offset < 0) error = "audio_create_buffer_sound: offset cannot be a negative value\n";
    else if (PastEnd(data, offset, length)) {
        Audio_ReportError(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n", offset,
            length);
        return -1;
    } else if (!ValidChannels(channels))
        error = "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n";
    else if (length <= 0) error = "audio_create_buffer_sound: length must be greater than zero\n";
    if (error != nullptr) {
        // The fixed texts go through "%s", so they are never taken as a format themselves.
        Audio_ReportError("%s", error);
        return -1;
    }
    int32_t id = -1;
    // The engine gets a pointer to the script buffer's data together with the buffer's id. The id
    // is what Audio_BufferSoundFree gets back and uses to find the buffer again.
    CheckQFAL(QFAL_BufferSoundCreate(data->m_pData, buffer, BytesPerSample(type), rate, offset, length, channels, &id));
    if (id == -1) return -1;
    // Taken only after a valid id came back, so a refused sound leaves the buffer's count as it
    // was.
    TakeBufferRef(buffer);
    return id;
}

bool Audio_BufferSoundFree(int32_t id)
{
    if (!Audio_Running(__func__)) return false;
    int32_t buffer = -1;
    CheckQFAL(QFAL_BufferSoundFree(id, &buffer));
    // -1 means the engine named no buffer, so there is no use to release and the script is told
    // that nothing was freed.
    if (buffer == -1) return false;
    Audio_ReleaseBufferRef(buffer);
    return true;
}

int32_t Audio_QueueCreate(int32_t type, int32_t rate, int32_t channels, bool postsEvents)
{
    if (!Audio_Running(__func__)) return -1;
    const char* error = nullptr;
    // Only the format is checked here, since a queue has no data yet; each buffer is checked when
    // Audio_QueueBuffer adds it.
    if (!ValidChannels(channels))
        error = "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n";
    else if (!ValidRate(rate))
        error = "audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n";
    else if (!ValidType(type)) error = "audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)\n";
    if (error != nullptr) {
        Audio_ReportError("%s", error);
        return -1;
    }
    int32_t id = -1;
    // The engine takes bytes per sample rather than the script's type: buffer_u8 becomes 1 and
    // buffer_s16 becomes 2.
    CheckQFAL(QFAL_QueueCreate(BytesPerSample(type), rate, channels, postsEvents, &id));
    return id;
}

bool Audio_QueueFree(int32_t queue)
{
    if (!Audio_Running(__func__)) return false;
    if (CheckQFAL(QFAL_QueueFree(queue)) != QFAL_SUCCESS) return false;
    // Events waiting in the engine are posted now and not at the next tick. That also releases the
    // uses of the buffers they name, so the script can get those buffers back sooner.
    Audio_GenerateQueueEvents();
    return true;
}

int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length)
{
    if (!Audio_Running(__func__)) return -1;
    IBuffer* data = CheckedBuffer("audio_queue_sound", buffer);
    if (data == nullptr) return -1;
    if (data->m_Type == eBuffer_Format_Grow) {
        Audio_ReportError("audio_queue_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (data->m_UsedSize == 0) {
        Audio_ReportError("audio_queue_sound: buffer with index %d is empty\n", buffer);
        return -1;
    }
    // Must come before PastEnd, which adds offset and length and would let a negative offset
    // through.
    if (offset < 0) {
        Audio_ReportError("audio_queue_sound: offset cannot be a negative value\n");
        return -1;
    }
    if (PastEnd(data, offset, length)) {
        Audio_ReportError("audio_queue_sound: not enough data in buffer to queue sound with offset %d and length %d\n",
                          offset, length);
        return -1;
    }
    // A negative length can pass PastEnd, because it only makes the sum smaller; this test catches
    // it before the engine is called.
    if (length <= 0) {
        Audio_ReportError("audio_queue_sound: length must be greater than zero\n");
        return -1;
    }
    int32_t result = -1;
    CheckQFAL(QFAL_QueueBuffer(queue, data->m_pData, buffer, offset, length, &result));
    // Still -1 when the engine did not take the buffer; returning here keeps its use count
    // unchanged.
    if (result == -1) return -1;
    // This use lasts until the engine reports the buffer in a queue event;
    // Audio_GenerateQueueEvents then releases it. Each queued piece counts separately, so a buffer
    // queued twice needs two events.
    TakeBufferRef(buffer);
    return result;
}

int32_t Audio_QueueGetNumBuffers(int32_t queue)
{
    // 0 can mean an empty queue or a layer that is not running; the two look the same to the
    // caller.
    return Query(__func__, int32_t(0), [&](int32_t* out) { return QFAL_QueueGetNumBuffers(queue, out); });
}
