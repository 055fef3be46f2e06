// What the engine plays: sound assets and their tables, audio groups, voices,
// play requests and the calculator that combines their gains and pitches, the
// listener, and the emitter record voices may play on.
//
// Relies on: the engine (engine.h) for ramps and the end-of-playback ledger, the
// core (al_core.h) for buffers and sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/engine/engine.h"
#include "audio/engine/qfal.h"

class AudioBus;
struct CNoise;

struct AssetMetadata {
    double duration = -1.0;                       // seconds, -1 unknown
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

struct cAudio_Sound {
    std::string name;
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;
    double loopStart = 0.0;                       // seconds
    double loopEnd = 0.0;                         // 0: the end of the sound
    const uint8_t* dataBlock = nullptr;           // u32 length + bytes, owned by the host
    uint32_t hostBufferId = 0;
    uint32_t indexInGroup = 0;
    int32_t buffer = -1;                          // core buffer name; -1 and 0 mean none
    bool streamed = false;
    bool compressed = false;
    bool decodeWhole = false;
    bool empty = false;
    bool vorbis = true;                           // streamed files: Ogg Vorbis, else WAV
    bool mp3 = false;                             // streamed files: MP3 (vorbis false)
    const uint8_t* compressedData = nullptr;
    uint32_t compressedSize = 0;
    std::string filePath;
    AssetMetadata metadata;
    float startPosition = 0.0f;                   // seconds
    int32_t group = 0;
    CNoise* queueVoice = nullptr;
    bool isQueue = false;
    int32_t queueFormat = 0;                      // bytes per sample of a queue's regions
    int32_t queueLayout = 0;                      // 0 mono, 1 stereo, 2 played as mono
    bool queuePostsEvents = false;

    ~cAudio_Sound();
    void LoadFromChunk(const QFAL_Asset& record);
    void Prepare();
    int32_t DecodeMemoryStream();
    void FreeALBuffer();
    void FetchMetadata();
    bool DecodedByTask() const { return compressed || streamed; }
    double GetLoopStart() const { return loopStart; }
    double GetLoopEnd() const { return loopEnd; }
    // The loop points of the asset alone (not of its voices), clipped as the entry points
    // clip them; an unknown duration counts as 0.
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
};

// Any sound id below BASE_SOUND_INDEX: asset, buffer sound, queue or stream.
cAudio_Sound* Audio_GetSound(int32_t id);
void Audio_PrepareGroup(int32_t group);
// Prepare on every asset of the group, without looking the group up: its loader thread
// runs this, and the host may change the group table meanwhile.
void Audio_PrepareGroupAssets(int32_t group);
// Wraps a WAV file image in a core buffer without copying; 0 when the image is refused.
uint32_t alutCreateBufferFromFileImage(const void* image, int32_t length);
bool IsAudioQueueId(int32_t id);
// Releases the regions the core has played on a queue's voice, posting their events
// (shutdown: the release comes from freeing the queue).
void Audio_Unqueue_Processed_Buffers(CNoise* voice, int32_t queueId, bool shutdown);
// Every existing queue's played regions, as the tick releases them.
void Audio_UnqueueAllProcessedBuffers();

extern std::vector<cAudio_Sound*> g_Sounds;       // asset table; null marks a free slot
extern std::vector<std::string> g_SoundNames;
extern std::unordered_map<std::string, int32_t> g_SoundNameIndex;
extern std::vector<cAudio_Sound*> g_BufferSounds;
extern std::vector<cAudio_Sound*> g_QueueSounds;
extern std::vector<cAudio_Sound*> mStreamSounds;
// Asset records the data-block attachment has examined since the process began: what a
// loader of audio data charges for the work its blocks cost.
extern uint64_t g_AssetRecordsExamined;

void FreeAllSounds();                             // QFAL_Quit

// ---- audio groups -------------------------------------------------------------------

class CAudioGroup {
public:
    CAudioGroup(int32_t id, const char* name, const char* path);
    ~CAudioGroup();

    int32_t GetId() const { return m_id; }
    qfal_agrp_state_t GetLoadState() const { return m_state; }
    void SetLoadState(qfal_agrp_state_t state);
    void AddSound(cAudio_Sound* asset);
    void RemoveSound(cAudio_Sound* asset);
    void FreeBuffers();
    float GetGain() const { return m_gain.Get(); }
    void SetGain(float gain, int32_t milliseconds) { m_gain.Set(gain, milliseconds); }
    void UpdateGain() { m_gain.Update(); }
    bool StartLoad(const void* data);
    void JoinLoader() { m_loader.join(); }
    bool LoadDone() const { return m_loadDone.load(); }
    const void* GetData() const { return m_data; }
    void ClearData() { m_data = nullptr; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetPath() const { return m_path; }
    std::vector<cAudio_Sound*>& GetAssets() { return m_assets; }
    int32_t GetLoadProgress() const { return m_progress.load(); }

private:
    static void LoaderFn(void* self);

    qfal_agrp_state_t m_state = 0;
    int32_t m_id;
    std::atomic<int32_t> m_progress{0};
    std::atomic<bool> m_loadDone{false};
    const void* m_data = nullptr;
    std::string m_name;
    std::string m_path;
    qfal::thread m_loader;
    std::vector<cAudio_Sound*> m_assets;
    TimeRampedParamLinear m_gain{1.0f};
};

class CAudioGroupMan {
public:
    CAudioGroup*& GetGroup(int32_t id);
    bool IsGroupLoaded(int32_t id);
    CAudioGroup* CreateGroup(const char* name, const char* path);
    bool LoadGroup(int32_t id, const void* data);
    bool UnloadGroup(int32_t id);
    void DestroyGroup(int32_t id);
    void DestroyAll();
    void Update();
    std::deque<int32_t>& LoadQueue() { return m_loadQueue; }
    std::deque<const void*>& UnloadQueue() { return m_unloadQueue; }
    size_t Count() const { return m_groups.size(); }

    static int32_t s_groupHandleSrc;
    static CAudioGroup* s_invalidGroup;
    static const char* const s_undefinedGroupName;

private:
    std::unordered_map<int32_t, CAudioGroup*> m_groups;   // owned
    std::deque<int32_t> m_loadQueue;
    std::deque<const void*> m_unloadQueue;
};

extern CAudioGroupMan g_AudioGroups;
bool Audio_AllGroupSoundsStopped(int32_t group);

// ---- listener and emitters --------------------------------------------------------------

struct CListener {
    float position[3] = {};
    float velocity[3] = {};
    float orientation[6] = {0, 0, -1, 0, 1, 0};   // look-at, then up
    float gain = 1.0f;

    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetOrientation(const float* values);
    void SetGain(float value);
    void Update();
};

extern CListener* g_pAudioListener;

// A point voices can play on; slots are reused, never deleted while the engine runs.
struct CEmitter {
    float position[3] = {};
    float velocity[3] = {};
    bool active = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CNoise*> voices;
    AudioBus* bus = nullptr;

    void AddNoiseToEmitter(CNoise* voice);
    void RemoveNoiseFromEmitter(CNoise* voice);
    void Reset();
    AudioBus* GetBus() const { return bus; }
    void SetBus(AudioBus* next);                  // repoints the sources of its voices
};

extern std::vector<CEmitter*> g_Emitters;
CEmitter* GetEmitter(int32_t index);

// ---- play requests ---------------------------------------------------------------------------

struct AudioPosition {
    float x = 0, y = 0, z = 0;
    float falloffReference = 0, falloffMaximum = 1, falloffFactor = 1;
};

struct AudioPlaybackProperties {
    int32_t kind = 0;
    AudioPosition position;
    cAudio_Sound* asset = nullptr;
    int32_t assetId = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float offset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;

    explicit AudioPlaybackProperties(int32_t assetId);
    AudioPlaybackProperties(int32_t assetId, float priority, bool loop);
    // Kind 2: from the emitter, with its listener mask (1 without an emitter).
    AudioPlaybackProperties(int32_t emitterIndex, int32_t assetId, bool loop, float priority);
    // Kind 1: at the position.
    AudioPlaybackProperties(int32_t assetId, bool loop, float priority, const AudioPosition& position);
    explicit AudioPlaybackProperties(const QFAL_PlaybackProperties* record);
    // Another asset and emitter for the same request: gain, offset and pitch back to their
    // defaults, the emitter's listener mask; kind and position kept.
    void Init(int32_t assetId, int32_t emitterIndex, float priority, bool loop);
    bool Invalid() const;
};

namespace AudioPropsCalc {
constexpr int32_t invalid_index = -1;
constexpr float default_priority = 0.0f;
constexpr bool default_loop = false;
constexpr float default_gain = 1.0f;
constexpr float not_specified = -1.0f;
constexpr float default_pitch = 1.0f;
constexpr uint32_t default_listener_mask = 1;
constexpr float default_offset = 0.0f;

float CalcGain(const CNoise* voice);
float CalcPitch(const CNoise* voice);
float CalcOffset(const CNoise* voice);
uint32_t CalcListenerMask(const CNoise* voice);
AudioBus* CalcBus(const CNoise* voice);
}

// ---- voices ----------------------------------------------------------------------------------

struct CNoise {
    bool active = false;
    bool stopping = false;
    bool decodedByTask = false;
    int32_t sourceSlot = -1;
    uint32_t voiceId = 0;
    int32_t assetId = 0;
    float priority = 1.0f;
    bool loop = false;
    TimeRampedParamLinear gain{1.0f};
    float offset = 0.0f;
    float pitch = 1.0f;
    uint32_t listenerMask;
    CEmitter* emitter = nullptr;
    double loopStart = 0.0;
    double loopEnd = 0.0;

    CNoise() : listenerMask(g_GlobalListenerMask) {}
    uint32_t Source() const { return g_pAudioSources ? g_pAudioSources[sourceSlot] : 0; }
    void LoadProps(AudioPlaybackProperties& props);
    void ConfigureSource(AudioPlaybackProperties& props);
    bool GetLoopState() const;
    double GetLoopStart() const;
    double GetLoopEnd() const;
    double GetTrueLoopEnd() const;
    double GetLoopLength() const;
    void SetLoopState(bool loop);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
};

extern std::vector<CNoise*> playingsounds;
extern std::atomic<uint32_t> g_NoiseHandleIndex;

int32_t Audio_SoundPlay(AudioPlaybackProperties& props);
CNoise* Audio_GetSoundSourceToPlay(int32_t assetId, float priority);
bool Audio_StartSoundNoise(cAudio_Sound* asset, CNoise* voice);
void Audio_StopSoundNoise(CNoise* voice, bool immediate);
void Audio_PauseSoundNoise(CNoise* voice);
void Audio_ResumeSoundNoise(CNoise* voice);
void Audio_SetNoiseInactive(CNoise* voice);
CNoise* Audio_GetNoiseFromID(int32_t voiceId);
float Audio_GetGainFromSoundID(int32_t assetId);  // the asset's current gain; 1 without an asset
// The gain rules of QFAL_AudioSetGain on one voice: negative is 0, a time other than 0 ramps.
void Audio_SetGainForNoise(CNoise* voice, float gain, int32_t milliseconds);
bool Audio_NoiseIsPlayingOgg(const CNoise* voice);   // its asset is compressed or streamed
bool Audio_NoiseIsPaused(const CNoise* voice);
bool Audio_NoiseIsPlaying(const CNoise* voice);
void Audio_StopAllVoices();                       // immediate, table order
void Audio_DeleteAllVoices();
