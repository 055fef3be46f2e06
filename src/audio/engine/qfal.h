// The audio engine's front door: every QFAL_ entry point the host may call, the
// records they take and the result codes they give. The runner's audio layer is
// the only caller; everything else in src/audio/engine/ is the engine's own.
//
// Relies on: nothing outside the engine (the host installs memory, file, log,
// mutex and thread services through the QFAL_Set*Functions hooks; defaults exist).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- results ---------------------------------------------------------------

enum qfal_result_t : int32_t {
    QFAL_SUCCESS = 0,
    QFAL_FAILED = 1,
    QFAL_NOT_INITIALISED = 2,
    QFAL_NULL_ARGUMENT = 3,
    QFAL_INVALID_STATE = 4,
    QFAL_INVALID_INDEX = 5,
    QFAL_INVALID_VOICE = 6,
    QFAL_INVALID_VALUE = 7,
    QFAL_EMPTY = 8,                               // nothing to return; no message recorded
};

constexpr int32_t BASE_SOUND_INDEX = 400000;      // ids above it are voices

// ---- host hooks ------------------------------------------------------------

struct qfal_alloc_fns_t {
    void* (*malloc)(size_t size);                 // must return zero-filled memory
    void* (*aligned_alloc)(size_t alignment, size_t size);
    void (*free)(void* p);
};

typedef void (*qfal_file_loaded_fn)(void* file, void* user);
typedef void (*qfal_file_error_fn)(void* user);

struct qfal_fs_fns_t {
    int (*fopen)(const char* path, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn onError);
    int (*fclose)(void* file);
    size_t (*fread)(void* buffer, size_t size, size_t count, void* file);
    int (*fseek)(void* file, int64_t offset, int whence);
    int64_t (*ftell)(void* file);
};

struct qfal_log_fns_t {
    void (*log)(int level, const char* text);
};

struct qfal_mutex_fns_t {                         // mutexes must be re-entrant
    void* (*create)();
    void (*destroy)(void* handle);
    void (*lock)(void* handle);
    void (*unlock)(void* handle);
};

typedef void (*qfal_thread_fn)(void* arg);

struct qfal_thrd_fns_t {
    void (*create)(void** slot, qfal_thread_fn fn, void* arg);
    void (*join)(void* handle);                   // asks the thread to stop, waits, frees it
    void (*sleep)(uint32_t milliseconds);
    bool (*stop_requested)(void* handle);
};

qfal_result_t QFAL_SetAllocatorFunctions(const qfal_alloc_fns_t* fns);
qfal_result_t QFAL_SetFilesystemFunctions(const qfal_fs_fns_t* fns);
qfal_result_t QFAL_SetLogFunctions(const qfal_log_fns_t* fns);
qfal_result_t QFAL_SetMutexFunctions(const qfal_mutex_fns_t* fns);
qfal_result_t QFAL_SetThreadFunctions(const qfal_thrd_fns_t* fns);

// ---- lifecycle and engine-wide ---------------------------------------------

qfal_result_t QFAL_Init();
qfal_result_t QFAL_Quit();
qfal_result_t QFAL_Suspend();
qfal_result_t QFAL_Unsuspend();
qfal_result_t QFAL_DevicePause();
qfal_result_t QFAL_DeviceResume();
qfal_result_t QFAL_EngineIsAvailable(bool* out);   // always true
qfal_result_t QFAL_EngineGetNumSources(int32_t* out);
qfal_result_t QFAL_EngineSetNumVoices(int32_t count);
qfal_result_t QFAL_EngineSetFalloffModel(int32_t model);
qfal_result_t QFAL_LinToDb(double* out, double linear);
qfal_result_t QFAL_DbToLin(double* out, double decibels);
const char* QFAL_GetErrorMsg();
qfal_result_t QFAL_Tick();
qfal_result_t QFAL_SubTick();

struct QFAL_DebugSignal {
    const float* samples;                         // interleaved
    int32_t frames;
    int32_t channels;
};

struct QFAL_SourceDebugInfo {
    int32_t sourceId;
    int32_t bufferId;                             // -1 without a buffer
    const char* name;                             // "none" without one
    int32_t syncSourceId;                         // -1 when none
    int32_t queued;
    int32_t gain;                                 // gain × 65535
    uint32_t sampleOffset;
    float progress;                               // offset / buffer length
    int32_t state;                                // 0 initial … 5 stopped
};

qfal_result_t QFAL_EngineSetDebugMode(bool on);
qfal_result_t QFAL_EngineAcquireDebugSignal(QFAL_DebugSignal* out);
qfal_result_t QFAL_EngineReleaseDebugSignal();
// count: the room in out on entry, the records written on return; sources added since
// the caller counted them are left out rather than written past its array.
qfal_result_t QFAL_EngineGetDebugInfo(QFAL_SourceDebugInfo* out, int32_t* count);

// ---- sound assets ------------------------------------------------------------

struct QFAL_Asset {
    const char* name;
    const char* filePath;                         // streamed sounds; null or empty otherwise
    int32_t kind;                                 // kind code: 0/101 WAV, 100 streamed Ogg, 102/103 Ogg, 104 empty
    float gain;
    int32_t group;
    int32_t indexInGroup;
    float duration;                               // seconds, -1 unknown
};

qfal_result_t QFAL_AudioCreate(const QFAL_Asset* asset, int32_t* outIndex);
qfal_result_t QFAL_AudioFree(int32_t index);
qfal_result_t QFAL_WADLoadAssetAudioData(int32_t group, int32_t indexInGroup, const void* block);
qfal_result_t QFAL_AudioExists(int32_t id, bool* out);
qfal_result_t QFAL_AudioGetType(int32_t id, int32_t* out);
qfal_result_t QFAL_AudioGetCount(int32_t* out);
qfal_result_t QFAL_AudioGetIds(int32_t* out);
qfal_result_t QFAL_AudioGetName(int32_t id, const char** out);
qfal_result_t QFAL_AudioGetFilepath(int32_t id, const char** out);
qfal_result_t QFAL_AudioGetDuration(int32_t id, float* out);
qfal_result_t QFAL_AudioGetGroupId(int32_t id, int32_t* out);
qfal_result_t QFAL_AudioGetIdFromName(const char* name, int32_t* out);
qfal_result_t QFAL_AudioGetIdFromVoice(int32_t voice, int32_t* out);

qfal_result_t QFAL_StreamCreate(const char* path, bool isVorbis, int32_t* out);
qfal_result_t QFAL_StreamFree(int32_t id);

// ---- audio groups --------------------------------------------------------------

typedef int32_t qfal_agrp_state_t;                // 0 unloaded, 1 loading, 2 loaded, 3 unloading

qfal_result_t QFAL_GroupCreate(const char* name, const char* path, int32_t* out);
qfal_result_t QFAL_GroupDestroy(int32_t id);
qfal_result_t QFAL_GroupLoad(int32_t id, const void* data);
qfal_result_t QFAL_GroupUnload(int32_t id);
qfal_result_t QFAL_GroupGetLoadState(int32_t id, qfal_agrp_state_t* out);
qfal_result_t QFAL_GroupGetLoadProgress(int32_t id, double* out);
qfal_result_t QFAL_GroupGetName(int32_t id, const char** out);
qfal_result_t QFAL_GroupGetPath(int32_t id, const char** out);
qfal_result_t QFAL_GroupGetCount(int32_t* out);
qfal_result_t QFAL_GroupGetNumAssets(int32_t id, int32_t* out);
qfal_result_t QFAL_GroupGetAssetIds(int32_t id, int32_t* out);
qfal_result_t QFAL_GroupSetGain(int32_t id, float gain, int32_t milliseconds);
qfal_result_t QFAL_GroupGetGain(int32_t id, float* out);
qfal_result_t QFAL_GroupStopAll(int32_t id);
qfal_result_t QFAL_GroupPopLoadQueue(int32_t* out);
qfal_result_t QFAL_GroupPopUnloadQueue(const void** out);

// ---- voices ----------------------------------------------------------------------

struct QFAL_PlaybackProperties {
    int32_t kind;                                 // 0 plain, 1 at a position, 2 on an emitter
    int32_t sound;
    double priority;
    bool loop;
    double gain;
    double offset;                                // seconds, -1: the asset's start position
    double pitch;
    uint32_t listenerMask;
    float x, y, z;
    float falloffReference;
    float falloffMaximum;
    float falloffFactor;
    int32_t emitter;
};

qfal_result_t QFAL_AudioPlay(const QFAL_PlaybackProperties* request, uint32_t* voice);
qfal_result_t QFAL_AudioStop(int32_t id);
qfal_result_t QFAL_AudioStopAll(bool immediate);
qfal_result_t QFAL_AudioPause(int32_t id);
qfal_result_t QFAL_AudioResume(int32_t id);
qfal_result_t QFAL_AudioPauseAll();
qfal_result_t QFAL_AudioResumeAll();
qfal_result_t QFAL_AudioIsPlaying(int32_t id, bool* out);
qfal_result_t QFAL_AudioIsPaused(int32_t id, bool* out);
qfal_result_t QFAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds);
qfal_result_t QFAL_AudioGetGain(int32_t id, float* out);
qfal_result_t QFAL_AudioSetPitch(int32_t id, float pitch);
qfal_result_t QFAL_AudioGetPitch(int32_t id, float* out);
qfal_result_t QFAL_AudioGetListenerMask(int32_t id, uint32_t* out);
qfal_result_t QFAL_AudioSetListenerMask(int32_t id, uint32_t mask);
qfal_result_t QFAL_AudioSetPlaybackPosition(int32_t id, float seconds);
qfal_result_t QFAL_AudioGetPlaybackPosition(int32_t id, float* out);
qfal_result_t QFAL_LoopGetState(int32_t id, bool* out);
qfal_result_t QFAL_LoopSetState(int32_t id, bool loop);
qfal_result_t QFAL_LoopGetStart(int32_t id, double* out);
qfal_result_t QFAL_LoopGetEnd(int32_t id, double* out);
qfal_result_t QFAL_LoopSetStart(int32_t id, double seconds);
qfal_result_t QFAL_LoopSetEnd(int32_t id, double seconds);

struct QFAL_EndOfPlaybackData {
    int32_t voice;
    int32_t asset;
    bool stopped;                                 // false: played to its end
};

qfal_result_t QFAL_PopEndOfPlaybackEvent(QFAL_EndOfPlaybackData* out);

// ---- the listener (index 0) ------------------------------------------------------------

struct QFAL_ListenerData {
    float position[3];
    float velocity[3];
    float lookAt[3];
    float up[3];
};

struct QFAL_ListenerInfo {
    const char* name;
    uint32_t mask;
    int32_t index;
};

qfal_result_t QFAL_ListenerSetPosition(int32_t index, double x, double y, double z);
qfal_result_t QFAL_ListenerSetVelocity(int32_t index, double x, double y, double z);
qfal_result_t QFAL_ListenerSetOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX,
                                          double upY, double upZ);
qfal_result_t QFAL_ListenerGetData(int32_t index, QFAL_ListenerData* out);
qfal_result_t QFAL_ListenerSetGain(int32_t index, float gain);
qfal_result_t QFAL_ListenerGetGain(int32_t index, float* out);
qfal_result_t QFAL_ListenerGetGlobalMask(uint32_t* out);
qfal_result_t QFAL_ListenerSetGlobalMask(uint32_t mask);   // emitters and voices made later start from it
qfal_result_t QFAL_ListenerGetInfo(int32_t index, QFAL_ListenerInfo* out);
qfal_result_t QFAL_ListenerGetCount(int32_t* out);

// ---- emitters (indices from 0, slots reused) ---------------------------------------------

qfal_result_t QFAL_EmitterCreate(int32_t* out);
qfal_result_t QFAL_EmitterFree(int32_t index);
qfal_result_t QFAL_EmitterExists(int32_t index, bool* out);
qfal_result_t QFAL_EmitterSetPosition(int32_t index, double x, double y, double z);
qfal_result_t QFAL_EmitterGetPosition(int32_t index, float* x, float* y, float* z);
qfal_result_t QFAL_EmitterSetVelocity(int32_t index, double x, double y, double z);
qfal_result_t QFAL_EmitterGetVelocity(int32_t index, float* x, float* y, float* z);
qfal_result_t QFAL_EmitterSetFalloff(int32_t index, double reference, double maximum, double factor);
qfal_result_t QFAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds);
qfal_result_t QFAL_EmitterGetGain(int32_t index, float* out);
qfal_result_t QFAL_EmitterSetPitch(int32_t index, double pitch);
qfal_result_t QFAL_EmitterGetPitch(int32_t index, float* out);
qfal_result_t QFAL_EmitterSetListenerMask(int32_t index, uint32_t mask);
qfal_result_t QFAL_EmitterGetListenerMask(int32_t index, uint32_t* out);
qfal_result_t QFAL_EngineGetNumEmitters(int32_t* lastIndex, int32_t* slots, int32_t* active);
qfal_result_t QFAL_EmitterSetBus(int32_t index, int32_t bus);
qfal_result_t QFAL_EmitterGetBus(int32_t index, int32_t* out);
// Writes at most `capacity` indices (size it from QFAL_BusGetNumEmitters).
qfal_result_t QFAL_BusGetEmitterIds(int32_t bus, int32_t* out, int32_t capacity);
qfal_result_t QFAL_BusClearEmitters(int32_t bus);

// ---- sync groups (indices from 0, slots reused) -----------------------------------------

qfal_result_t QFAL_SyncGroupCreate(bool looping, int32_t* out);
qfal_result_t QFAL_SyncGroupFree(int32_t index);  // force-stops a playing group
qfal_result_t QFAL_SyncGroupAddSound(int32_t index, int32_t asset, int32_t* outTrack);
qfal_result_t QFAL_SyncGroupPlay(int32_t index);
qfal_result_t QFAL_SyncGroupStop(int32_t index);
qfal_result_t QFAL_SyncGroupPause(int32_t index);
qfal_result_t QFAL_SyncGroupResume(int32_t index);
qfal_result_t QFAL_SyncGroupGetPlaybackPosition(int32_t index, float* out);
qfal_result_t QFAL_SyncGroupIsPlaying(int32_t index, bool* out);   // true also while paused
qfal_result_t QFAL_SyncGroupIsPaused(int32_t index, bool* out);

// ---- capture: 16-bit mono at 16000 Hz from the input devices ------------------------------

qfal_result_t QFAL_InputEnumerateDevices(int32_t* out);   // indices stay while the set of devices does not change
qfal_result_t QFAL_InputGetCount(int32_t* out);
qfal_result_t QFAL_InputGetInfo(int32_t device, const char** outName);
qfal_result_t QFAL_InputStart(int32_t device, int32_t* outHandle);
qfal_result_t QFAL_InputStop(int32_t handle);   // frees the slot and its device
qfal_result_t QFAL_InputPause();
qfal_result_t QFAL_InputResume();
qfal_result_t QFAL_InputGetSlotCount(int32_t* out);
// The active recordings' handles in ascending order, at most capacity of them (size
// the array from QFAL_InputGetSlotCount).
qfal_result_t QFAL_InputGetActiveHandles(int32_t* out, int32_t capacity);
qfal_result_t QFAL_InputGetDataSize(int32_t handle, int32_t* outBytes);
qfal_result_t QFAL_InputGetData(int32_t handle, void* destination, int32_t bytes);

// ---- buffer sounds and play queues -------------------------------------------------

struct QFAL_QueueEventData {
    int32_t queueId;
    int32_t hostBufferId;                         // -1: the region belonged to no buffer sound
    bool queueShutdown;                           // released because the queue was freed
};

// The host's bytes are not copied: they must stay put until the sound is freed, which
// hands the host buffer id back.
qfal_result_t QFAL_BufferSoundCreate(const void* bytes, int32_t hostBufferId, int32_t bytesPerSample, int32_t rate,
                                     int32_t offset, int32_t length, int32_t layout, int32_t* out);
qfal_result_t QFAL_BufferSoundFree(int32_t id, int32_t* outHostBufferId);
qfal_result_t QFAL_QueueCreate(int32_t bytesPerSample, int32_t rate, int32_t layout, bool postsEvents, int32_t* out);
qfal_result_t QFAL_QueueBuffer(int32_t queue, const void* bytes, int32_t hostBufferId, int32_t offset, int32_t length,
                               int32_t* outVoice);
qfal_result_t QFAL_QueueFree(int32_t queue);
qfal_result_t QFAL_QueueGetNumBuffers(int32_t queue, int32_t* out);
qfal_result_t QFAL_QueueGetNumEvents(int32_t* out);
qfal_result_t QFAL_QueueGetEvents(QFAL_QueueEventData* out);   // sized from QFAL_QueueGetNumEvents

// ---- mixer, buses, effects, device ---------------------------------------------

enum QFAL_EffectType : int32_t {
    QFAL_EFFECT_BITCRUSHER = 0, QFAL_EFFECT_DELAY, QFAL_EFFECT_GAIN, QFAL_EFFECT_HPF2,
    QFAL_EFFECT_LPF2, QFAL_EFFECT_REVERB1, QFAL_EFFECT_TREMOLO, QFAL_EFFECT_PEAKEQ,
    QFAL_EFFECT_HISHELF, QFAL_EFFECT_LOSHELF, QFAL_EFFECT_EQ, QFAL_EFFECT_COMPRESSOR,
};

enum QFAL_BusParameter : int32_t { QFAL_BUS_BYPASS = 0, QFAL_BUS_GAIN = 1 };

struct QFAL_DeviceProps {
    int32_t sampleRate;
    int32_t channels;
};

qfal_result_t QFAL_BusCreate(int32_t* out);
qfal_result_t QFAL_BusFree(int32_t handle);
// The main bus's handle: 0 in the first engine of a process, later ones count on.
qfal_result_t QFAL_BusGetMain(int32_t* out);
qfal_result_t QFAL_BusGetParameter(int32_t handle, QFAL_BusParameter param, double* out);
qfal_result_t QFAL_BusSetParameter(int32_t handle, QFAL_BusParameter param, double value);
qfal_result_t QFAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* out);
qfal_result_t QFAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect);
qfal_result_t QFAL_BusClearEffect(int32_t handle, int32_t slot);
qfal_result_t QFAL_BusGetNumEmitters(int32_t handle, int32_t* out);
qfal_result_t QFAL_EffectCreate(QFAL_EffectType type, double* params, int32_t* out);
qfal_result_t QFAL_EffectFree(int32_t handle);
qfal_result_t QFAL_EffectSetParam(int32_t handle, int32_t param, double value);
// The band slot is 0-7; an EQ may not end up among its own bands.
qfal_result_t QFAL_EQRegisterBand(int32_t eqHandle, int32_t band, int32_t bandHandle);
QFAL_DeviceProps QFAL_DeviceGetProps();
void* QFAL_DeviceGetPtr();
qfal_result_t QFAL_DeviceGetSampleRate(int32_t* out);
int32_t QFAL_DeviceGetNumChannels();
const char* Audio_GetDeviceName();
