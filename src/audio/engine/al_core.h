// The engine's core: an AL-style object model of one output device, one context,
// buffers that point at sample data without copying it and sources that play
// them, plus the mix loop that turns the playing sources into device periods.
//
// Relies on: host services (host.h), the mixer (mixer.h) for the buses, buffer
// queues (buffer_queue.h) for streaming sources, the platform's audio output.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "audio/engine/host.h"

class AudioBus;
class BufferQueue;
class DecodingBuffer;
struct ALCcontext_struct;
struct ALCdevice_struct;

// ---- AL values ----------------------------------------------------------------

enum : int32_t {
    AL_NO_ERROR = 0,
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
    AL_INVALID_OPERATION = 0xA004,
    AL_OUT_OF_MEMORY = 0xA005,

    AL_SOURCE_RELATIVE = 0x202,
    AL_CONE_INNER_ANGLE = 0x1001,
    AL_CONE_OUTER_ANGLE = 0x1002,
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_DIRECTION = 0x1005,
    AL_VELOCITY = 0x1006,
    AL_LOOPING = 0x1007,
    AL_BUFFER = 0x1009,
    AL_GAIN = 0x100A,
    AL_MIN_GAIN = 0x100D,
    AL_MAX_GAIN = 0x100E,
    AL_ORIENTATION = 0x100F,
    AL_SOURCE_STATE = 0x1010,
    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    AL_LOOP_START = 0x1018,                       // seconds, a double
    AL_LOOP_END = 0x1019,
    AL_WAITING = 0x101A,                          // started, no data yet
    AL_FADING = 0x101B,                           // ramping to silence, then stopped
    AL_PENDING_STATE = 0x101C,
    AL_REFERENCE_DISTANCE = 0x1020,
    AL_ROLLOFF_FACTOR = 0x1021,
    AL_CONE_OUTER_GAIN = 0x1022,
    AL_MAX_DISTANCE = 0x1023,
    AL_SEC_OFFSET = 0x1024,
    AL_SAMPLE_OFFSET = 0x1025,
    AL_BYTE_OFFSET = 0x1026,
    AL_SOURCE_TYPE = 0x1027,
    AL_STATIC = 0x1028,
    AL_STREAMING = 0x1029,
    AL_UNDETERMINED = 0x1030,
    AL_SOURCE_BUS = 0x102A,
    AL_SOURCE_BUFFER_QUEUE = 0x102B,
    AL_SOURCE_SYNC = 0x102C,
    AL_SOURCE_NOTIFY = 0x102D,
    AL_DOPPLER_SCALE = 0xC000,
    AL_DISTANCE_MODEL = 0xD000,
    AL_INVERSE_DISTANCE = 0xD001,
    AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
    AL_LINEAR_DISTANCE = 0xD003,
    AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
    AL_EXPONENT_DISTANCE = 0xD005,
    AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
    AL_INVERSE_DISTANCE_CLAMPED_FADE = 0xD007,
    AL_EXPONENT_DISTANCE_CLAMPED_FADE = 0xD008,
    AL_SOURCE_NON_POSITIONAL = 0xE000,

    AL_FREQUENCY = 0x2001,
    AL_BITS = 0x2002,
    AL_CHANNELS = 0x2003,
    AL_SIZE = 0x2004,

    AL_FORMAT_MONO8 = 0x1100,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO8 = 0x1102,
    AL_FORMAT_STEREO16 = 0x1103,
    AL_FORMAT_QUAD8 = 0x1204,
    AL_FORMAT_QUAD16 = 0x1205,
    AL_FORMAT_QUAD32 = 0x1206,
    AL_FORMAT_51CHN8 = 0x120A,
    AL_FORMAT_51CHN16 = 0x120B,
    AL_FORMAT_51CHN32 = 0x120C,
    AL_FORMAT_61CHN8 = 0x120D,
    AL_FORMAT_61CHN16 = 0x120E,
    AL_FORMAT_61CHN32 = 0x120F,
    AL_FORMAT_71CHN8 = 0x1210,
    AL_FORMAT_71CHN16 = 0x1211,
    AL_FORMAT_71CHN32 = 0x1212,
    AL_FORMAT_QUAD8_LOKI = 0x10004,
    AL_FORMAT_QUAD16_LOKI = 0x10005,
    AL_FORMAT_MONO_FLOAT32 = 0x10010,
    AL_FORMAT_STEREO_FLOAT32 = 0x10011,
    AL_FORMAT_MONO_DOUBLE_EXT = 0x10012,
    AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013,

    ALC_CAPTURE_SAMPLES = 0x312,
    ALC_DEVICE_SPECIFIER = 0x1005,
    ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
};

int channelsFromFormat(int format);
int bytesFromFormat(int format);

// ---- buffers --------------------------------------------------------------------

struct ALbuffer {
    ALbuffer* next = nullptr;                     // context's buffer list
    ALbuffer* prev = nullptr;
    ALbuffer* queueNext = nullptr;                // the queue of the source it is queued on
    ALbuffer* queuePrev = nullptr;
    const void* data = nullptr;                   // interleaved samples; owned only with ownsData
    int32_t size = 0;                             // bytes
    int32_t format = 0;
    int32_t frequency = 0;
    uint32_t loopStart = 0;                       // frames
    uint32_t loopEnd = 0;
    uint32_t frames = 0;
    bool ownsData = false;
    uint32_t id = 0;
    std::string debugName;
    const void* waypoints = nullptr;              // the decoding buffer's waypoint list, or null

    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    bool IsInLoopSection(uint32_t frame) const { return loopStart <= frame && frame < loopEnd; }
    uint32_t LoopSectionLength() const { return loopEnd - loopStart; }
};

void ConvertData(float* out, const void* in, int bytesPerSample, int count);

// ---- sources ---------------------------------------------------------------------

struct SMixingParams {
    float gains[9];                               // per output slot
    float pitch;                                  // Doppler factor
};

struct ALsource {
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    BufferQueue* bufferQueue = nullptr;           // feeds a streaming source
    int32_t queued = 0;
    int32_t processed = 0;
    bool notify = false;                          // report released buffers
    uint32_t listenerMask = 1;
    uint32_t id = 0;
    int32_t state = AL_INITIAL;
    int32_t pendingState = 0;
    bool firstMix = false;
    bool nonPositional = false;
    SMixingParams previous{};
    int64_t playTimestamp = 0;                    // steady ns
    int32_t framesMixed = 0;
    float pitch = 1.0f;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    bool headRelative = false;
    bool looping = false;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t loopStart = 0;                       // frames; each source keeps its own loop section
    uint32_t loopEnd = 0;
    uint32_t sampleOffset = 0;                    // frames into the current buffer
    int32_t fraction = 0;                         // 14 bits
    float dopplerScale = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float pitchFactor = 1.0f;
    AudioBus* bus = nullptr;
    ALsource* syncTarget = nullptr;
    std::unordered_set<ALsource*> observers;

    void BufferNewData();
    void FastUnqueue();
    void InvalidateBuffers();
    void ReleaseBufferQueue();
    double GetSecondsOffset() const;
    uint32_t GetSampleOffset() const;
    void SetOffset(int param, double value);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void calcSourceParams(ALCcontext_struct* context, ALCdevice_struct* device, float gain,
                          SMixingParams* out, bool panning);
    void calcNonAttnSourceParams(ALCcontext_struct* context, ALCdevice_struct* device);
    void TransitionToWaiting();
    void TransitionToPending();
    // Leaves the current sync target's observers; follows target, or no one when target is this source.
    void SyncTo(ALsource* target);
    void AddObserver(ALsource* source) { observers.insert(source); }
    void RemoveObserver(ALsource* source) { observers.erase(source); }
    bool IsSyncing() const { return syncTarget || !observers.empty(); }
    bool CanSync() const { return currentBuffer != nullptr; }
    // On the head of a family: releases every member in one mix cycle once all have
    // data, otherwise holds them all back.
    void CheckObservers();
};

constexpr float kPi = 3.1415927f;   // for the cone and speaker angles

// Distance attenuation of one model, as calcSourceParams applies it.
float CalcDistanceAttenuation(int model, float distance, float reference, float maximum, float rolloff);

// ---- devices ------------------------------------------------------------------------

struct ALCdevice_struct {
    int32_t lastError = 0;
    int32_t format = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600;
    uint32_t listenerMask = 1;
    int32_t numChannels = 2;
    int32_t channelMap[9] = {};
    float panningTable[512][9] = {};
    bool needsResync = false;

    ALCdevice_struct();
    virtual ~ALCdevice_struct() = default;
    virtual void ReorderChannels();
    virtual void openPlayback(const char*) {}
    virtual void closePlayback() {}
    virtual void resetPlayback() {}
    virtual void startPlayback() {}
    virtual void stopPlayback() {}
    virtual void pausePlayback() {}
    virtual void resumePlayback() {}
    // Capture devices (capture.h) record; an output device does nothing here.
    virtual void openRecording(int, int) {}
    virtual void closeRecording() {}
    virtual void startRecording() {}
    virtual void stopRecording() {}
    virtual void getRecordingData(void*, int) {}
    virtual int getRecordingDataLen() { return 0; }

    void initPanning();
    void Resync(int frames);
};

// The configuration lookups. There is no configuration source: each answers the default
// it is given (ConfigValueExists: false).
const char* GetConfigValue(const char* block, const char* key, const char* def);
bool ConfigValueExists(const char* block, const char* key);
int GetConfigValueInt(const char* block, const char* key, int def);
float GetConfigValueFloat(const char* block, const char* key, float def);
bool GetConfigValueBool(const char* block, const char* key, bool def);

// A ring speaker: its channel identity and its angle in degrees (0 ahead, positive right).
struct SpeakerPosition {
    int identity;
    float degrees;
};
// The speaker layout text of a configuration key ("front-left=-30, front-right=30"):
// each named speaker of the ring takes the angle given (-180 to 180), and the ring is
// then ordered by angle; an empty text leaves the ring as it is. Unknown names and bad
// angles are logged and passed over.
void ParseSpeakerLayout(const char* key, const char* text, std::vector<SpeakerPosition>& ring);

// Stands in when no output opens: mixes in real time on its own thread and discards the samples.
struct ALCdevice_null : ALCdevice_struct {
    qfal::thread thread;
    void* block = nullptr;

    ~ALCdevice_null() override;
    void startPlayback() override;
    void stopPlayback() override;
    static void ThreadFn(void* self);
};

// The system's default output, through the platform's audio output. It keeps the base channel order:
// the platform interleaves quad, 5.1, 6.1 and 7.1 as the base ReorderChannels maps them.
struct ALCdevice_output : ALCdevice_struct {
    int32_t handle = 0;                           // the platform's device id, 0 when none
    uint32_t flags = 0;                           // 1 opened, 2 initialised, 4 started

    ALCdevice_output();
    ~ALCdevice_output() override;
    void startPlayback() override;
    void stopPlayback() override;
    void pausePlayback() override { stopPlayback(); }
    void resumePlayback() override { startPlayback(); }
    bool InitOutput();
    void Deinit();
    bool IsInitialised() const { return (flags & 3) == 3; }   // opened and initialised
    static void RenderCallback(void* self, float* out, int frames);
};

// ---- context -------------------------------------------------------------------------

struct ALCcontext_struct {
    int32_t lastError = 0;
    int32_t distanceModel = 0;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float listenerUnused = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t listenerMask = 1;
    qfal::mutex lock;
    std::vector<ALsource*> sources;               // creation order
    uint32_t nextSourceId = 1;
    std::vector<ALsource*> freeSources;           // released, reused last first
    std::unordered_set<ALsource*> activeSources;
    std::vector<uint32_t> finishedSources;
    std::unordered_map<uint32_t, std::deque<uint32_t>> bufferNotifications;
    ALbuffer* buffersHead = nullptr;
    ALbuffer* buffersTail = nullptr;
    uint32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;

    ~ALCcontext_struct();
    void HandleSourceDeinit(ALsource* source);
    ALsource* FindSource(uint32_t id);
    ALbuffer* FindBuffer(uint32_t id);
};

// Read by the render thread while the host thread starts and stops the engine.
extern std::atomic<ALCcontext_struct*> g_pCurrentContext;
extern std::atomic<int32_t> g_ALError;
extern std::atomic<int64_t> g_mixerTimestamp;     // end of the last main-listener mix, steady ns
extern std::atomic<int64_t> g_audioTimestamp;     // time of the last tick, steady ns

void alSetError(ALCcontext_struct* context, int32_t code);

// Device and context calls.
ALCdevice_struct* qfalcOpenDevice(const char* name);
int qfalcCloseDevice(ALCdevice_struct* device);
ALCcontext_struct* qfalcCreateContext(ALCdevice_struct* device, const int* attributes);
int qfalcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* qfalcGetCurrentContext();
void qfalcDestroyContext(ALCcontext_struct* context);
ALCdevice_struct* qfalcGetContextsDevice(ALCcontext_struct* context);
void qfalcSetContextsDevice(ALCcontext_struct* context, ALCdevice_struct* device);
void qfalcSetListenerMask(uint32_t mask);
void alcPauseCurrentDevice();
void alcResumeCurrentDevice();
int qfalcGetError(ALCdevice_struct* device);
void qfalcGetIntegerv(ALCdevice_struct* device, int param, int size, int* out);
const char* qfalcGetString(ALCdevice_struct* device, int param);

// Listener and errors.
void qfalListenerf(int param, float value);
void qfalListener3f(int param, float x, float y, float z);
void qfalListenerfv(int param, const float* values);
void qfalDistanceModel(int model);
int qfalGetError();
const char* qfalGetString(int code);

// Buffers.
void qfalGenBuffers(int n, uint32_t* ids);
void qfalDeleteBuffers(int n, const uint32_t* ids);
bool qfalIsBuffer(uint32_t id);
void qfalBufferData(uint32_t id, int format, const void* data, int size, int frequency);
void qfalBufferData(DecodingBuffer* block);
void qfalBufferMarkNeedsFreed(uint32_t id);
void qfalBufferDebugName(uint32_t id, const char* name);
void qfalGetBufferi(uint32_t id, int param, int* out);
int LoadAndConvertData(ALbuffer* buffer, const void* data, int size, int frequency, int format);

// Sources.
void qfalGenSources(int n, uint32_t* ids);
void qfalDeleteSources(int n, const uint32_t* ids);
bool qfalIsSource(uint32_t id);
void qfalSourcef(uint32_t id, int param, float value);
void qfalSourcei(uint32_t id, int param, int value);
void qfalSource3f(uint32_t id, int param, float x, float y, float z);
void qfalSourced(uint32_t id, int param, double value);
void qfalSourcePtr(uint32_t id, int param, void* pointer);
void qfalGetSourcei(uint32_t id, int param, int* out);
void qfalGetSourcef(uint32_t id, int param, float* out);
void qfalSourcePlay(uint32_t id);
void qfalSourcePlayv(int n, const uint32_t* ids);
void qfalSourcePause(uint32_t id);
void qfalSourcePausev(int n, const uint32_t* ids);
void qfalSourceStop(uint32_t id);
void qfalSourceStopv(int n, const uint32_t* ids);
void qfalSourceFade(uint32_t id, bool* stopped);
void qfalSourceFadev(int n, const uint32_t* ids, bool* stopped);
void qfalSourceSetListenerMask(uint32_t id, uint32_t mask);
void qfalSourceQueueBuffers(uint32_t id, int n, const uint32_t* ids);
void qfalSourceUnqueueBuffers(uint32_t id, int n, uint32_t* out);
void qfalSourceInvalidateBuffers(uint32_t id);

// ---- mix loop ---------------------------------------------------------------------------

void aluMixData(ALCdevice_struct* device, void* out, int frames, bool panning);
// The resamplers of one source format: frames of the source from its position, as
// interleaved floats of its channels; the frames made (fewer when its queue ran out).
int ResampleMono8BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device);
int ResampleMono16BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device);
int ResampleMonoFloatToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device);
int ResampleStereo8BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device);
int ResampleStereo16BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device);
int ResampleStereoFloatToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device);
void aluAdvanceSource(ALCdevice_struct* device, int frames);
void Mix(ALCdevice_struct* device, int sourceChannels, const float* source, int deviceChannels, float* destination,
         float* gainsFrom, const float* gainsTo, int rampFrames, int startFrame, int count);
float get_mix_gain(ALCdevice_struct* device, int sourceChannels, int deviceChannels, int sourceChannel, int slot);
