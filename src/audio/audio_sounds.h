// The runner's audio entries over the engine's sounds, voices, groups and engine-wide
// calls, each behind the layer's guard with a neutral value and the check policy; the
// play request built from defaults or a script struct; playing with the streamed-file
// check; streams; buffer sounds and play queues over script buffers.
//
// Relies on: the engine (qfal.h), the guard and check policy (audio_main.h), the
// buffer table (data/buffer_manager.h), the bundle and save-area files.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/engine/qfal.h"

class QFObjectBase;

// ---- sounds and voices
bool Audio_SoundExists(int32_t id);
int32_t Audio_Find(const char* name);             // asset index; -1, quietly, for an unknown name
int32_t Audio_SoundGetIdFromName(const char* name);
// Every sound id the engine knows (assets, buffer sounds, queues, streams), written
// from the front of the vector, which grows to hold them and is never shrunk.
void Audio_SoundList(std::vector<int32_t>& ids);
const char* Audio_SoundGetName(int32_t id);       // "<undefined>" when the engine gives no name
int32_t Audio_SoundGetType(int32_t id);
float Audio_SoundGetDuration(int32_t id);
int32_t Audio_SoundGetGroupId(int32_t id);
int32_t Audio_SoundGetIdFromVoice(int32_t voice);
float Audio_SoundGetGain(int32_t id);
void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds);
float Audio_SoundGetPitch(int32_t id);
void Audio_SoundSetPitch(int32_t id, float pitch);
float Audio_SoundGetPlaybackPosition(int32_t id);
void Audio_SoundSetPlaybackPosition(int32_t id, float seconds);
uint32_t Audio_SoundGetListenerMask(int32_t id);
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);
void Audio_SoundStop(int32_t id);
void Audio_SoundPause(int32_t id);
void Audio_SoundResume(int32_t id);
bool Audio_SoundIsPlaying(int32_t id);
bool Audio_SoundIsPaused(int32_t id);
void Audio_SoundStopAll(bool immediate);
void Audio_SoundPauseAll();
void Audio_SoundResumeAll();
bool Audio_LoopGetState(int32_t id);
void Audio_LoopSetState(int32_t id, bool loop);
double Audio_LoopGetStart(int32_t id);
void Audio_LoopSetStart(int32_t id, double seconds);
double Audio_LoopGetEnd(int32_t id);
void Audio_LoopSetEnd(int32_t id, double seconds);

// ---- the listener
float Audio_ListenerGetGain(int32_t listener);
void Audio_ListenerSetGain(int32_t listener, float gain);
void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t listener, double x, double y, double z);
void Audio_ListenerSetOrientation(int32_t listener, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ);
int32_t Audio_ListenerGetData(int32_t listener);  // a new ds_map, -1 when the engine gives nothing
uint32_t Audio_ListenerGetGlobalMask();
void Audio_ListenerSetGlobalMask(uint32_t mask);
int32_t Audio_ListenerGetInfo(int32_t listener);  // a new ds_map, -1 when the engine gives nothing
int32_t Audio_ListenerGetCount();

// ---- emitters

int32_t Audio_EmitterCreate();                    // -1 when none was made
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterGetPosition(int32_t emitter, float& x, float& y, float& z);
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z);
void Audio_EmitterGetVelocity(int32_t emitter, float& x, float& y, float& z);
void Audio_EmitterSetVelocity(int32_t emitter, double x, double y, double z);
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor);
float Audio_EmitterGetGain(int32_t emitter);
void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds);
float Audio_EmitterGetPitch(int32_t emitter);
void Audio_EmitterSetPitch(int32_t emitter, double pitch);
uint32_t Audio_EmitterGetListenerMask(int32_t emitter);
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
// Active emitters; the highest slot index and the slot count through the references.
int32_t Audio_EngineGetNumEmitters(int32_t& highest, int32_t& slots);

// ---- buses and effects (the script objects are audio_bus.h and audio_effects.h)

class AudioBusStruct;
class AudioEffectStruct;
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter);   // null when the engine gives no known bus
void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus);
AudioBusStruct* Audio_BusCreate();                // null when refused
void Audio_BusDestroy(AudioBusStruct* bus);      // the bus struct's destructor: frees its engine bus
std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus);
void Audio_BusClearEmitters(AudioBusStruct* bus);
double Audio_BusGetParameter(AudioBusStruct* bus, QFAL_BusParameter param);
void Audio_BusSetParameter(AudioBusStruct* bus, QFAL_BusParameter param, double value);
AudioEffectStruct* Audio_EffectStructCreate(QFAL_EffectType type, QFObjectBase* init);   // null for no type

// ---- recording

int32_t Audio_InputGetCount();                    // enumerates the input devices
int32_t Audio_InputGetInfo(int32_t device);       // a new ds_map, -1 when the engine gives nothing
int32_t Audio_InputStart(int32_t device);         // the recording's handle, -1
int32_t Audio_InputStop(int32_t channel);         // 0, or -1 for any refusal

// ---- sync groups

int32_t Audio_SyncGroupCreate(bool looping);      // -1 when none was made
void Audio_SyncGroupFree(int32_t group);
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound);   // the track index, -1
void Audio_SyncGroupPlay(int32_t group);
void Audio_SyncGroupStop(int32_t group);
void Audio_SyncGroupPause(int32_t group);
void Audio_SyncGroupResume(int32_t group);
float Audio_SyncGroupGetPlaybackPosition(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);     // true also while paused
bool Audio_SyncGroupIsPaused(int32_t group);

// ---- engine
void Audio_EngineSetNumVoices(int32_t count);
void Audio_EngineSetFalloffModel(int32_t model);
int32_t Audio_EngineGetSampleRate();
bool Audio_EngineIsAvailable();                   // false also while only the null device runs
int32_t Audio_EngineGetVersion();
void Audio_EngineInvokeCallback(void* pointer);
void Audio_EngineSetDebugMode(bool on);
QFAL_DebugSignal Audio_EngineAcquireDebugSignal();
void Audio_EngineReleaseDebugSignal();
// A memory-manager array of count records the caller frees; null when there is none.
QFAL_SourceDebugInfo* Audio_EngineGetDebugInfo(int32_t& count);
double Audio_LinToDb(double linear);
double Audio_DbToLin(double decibels);

// ---- audio groups (Audio_GroupLoad is in audio_load.h)
bool Audio_GroupUnload(int32_t group);
bool Audio_GroupIsLoaded(int32_t group);
double Audio_GroupGetLoadProgress(int32_t group);
const char* Audio_GroupGetName(int32_t group);
void Audio_GroupStopAll(int32_t group);
float Audio_GroupGetGain(int32_t group);
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group);

// ---- play requests, streams, buffer sounds and queues
constexpr double kSmallestPitch = 2.2250738585072014e-308;   // the smallest normal double

// The clamps of play requests; a NaN takes the bound. An offset of exactly -1 means none.
inline double Audio_ClampGain(double v) { return v > 0.0 ? v : 0.0; }
inline double Audio_ClampPitch(double v) { return v > kSmallestPitch ? v : kSmallestPitch; }
inline double Audio_ClampOffset(double v) { return v == -1.0 ? v : Audio_ClampGain(v); }

QFAL_PlaybackProperties Audio_PlaybackPropsCreate();
// The request a script struct describes. A "position" that is not a struct is refused:
// *refused is set (when given) after the error has been reported.
QFAL_PlaybackProperties Audio_PlaybackPropsCreateFromObj(QFObjectBase* object, bool* refused = nullptr);
int32_t Audio_SoundPlay(const QFAL_PlaybackProperties& request);
int32_t Audio_StreamCreate(const char* name);
int32_t Audio_StreamFree(int32_t id);
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_BufferSoundFree(int32_t id);
int32_t Audio_QueueCreate(int32_t type, int32_t rate, int32_t channels, bool postsEvents);
bool Audio_QueueFree(int32_t queue);
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_QueueGetNumBuffers(int32_t queue);

// Gives back one hold on a script buffer the engine no longer reads; an id that names
// no buffer (freed meanwhile, or -1) is passed over.
void Audio_ReleaseBufferRef(int32_t buffer);
