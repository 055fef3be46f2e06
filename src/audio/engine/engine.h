// The Engine singleton with its debug signal, the gain ramps the tick advances,
// the device listener that carries output-device changes, and the ledger of
// end-of-playback events.
//
// Relies on: host services (host.h), the mixer's AudioBuffer (mixer.h), buffer
// queues and decoding threads (buffer_queue.h, decoding.h), the file manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "audio/engine/decoding.h"
#include "audio/engine/host.h"
#include "audio/engine/mixer.h"

class BufferQueue;
class BufferQueuePool;
class DecodingTask;
namespace qfal { class FileManager; }

// Double-buffers the mixed output for a debug view.
class DebugSignal {
public:
    void Store(const AudioBuffer& buffer);        // render thread
    AudioBuffer& Acquire();
    void Release();

private:
    AudioBuffer m_buffers[2];
    qfal::mutex m_lock;
    int32_t m_acquired = -1;
    int32_t m_write = 0;
};

class SyncGroup;

class Engine {
public:
    static constexpr ThreadMode THREAD_MODE = THREAD_MODE_THREADED;

    static bool Create();
    static void Destroy();
    static Engine*& Get() { return s_self; }

    bool Init();
    void Deinit();
    void Suspend();
    void Unsuspend();
    bool IsSuspended() const { return m_state.load() == 1; }
    int32_t GetState() const { return m_state.load(); }

    uint64_t GetVoiceCount() const { return m_voiceCount; }
    void SetVoiceCount(uint64_t count);
    BufferQueue* GetBufferQueue();
    BufferQueuePool* GetBufferQueuePool() { return m_bufferQueuePool.get(); }
    DecodingThreadPool* GetDecodingThreadPool() { return m_decodingPool.get(); }
    void DelegateDecodingTask(DecodingTask&& task);
    void PushDecodingTaskMessage(int32_t voiceId, int32_t type, double value);
    qfal::FileManager* GetFileManager() { return m_fileManager.get(); }

    bool GetDebugMode() const { return m_debugMode.load(); }
    void SetDebugMode(bool on) { m_debugMode.store(on); }
    // Sync groups by index; a destroyed group leaves its slot empty for reuse.
    int32_t CreateSyncGroup(bool looping);
    bool DestroySyncGroup(int32_t index);
    SyncGroup* GetSyncGroup(int32_t index);
    void TickSyncGroups();
    void ForEachSyncGroup(void (*fn)(SyncGroup&));
    const std::vector<std::unique_ptr<SyncGroup>>& GetSyncGroups() const { return m_syncGroups; }
    void DestroySyncGroups();                     // force-stops the playing ones

    AudioBuffer& AcquireDebugSignal() { return m_debugSignal.Acquire(); }
    void ReleaseDebugSignal() { m_debugSignal.Release(); }
    void StoreDebugSignal(const AudioBuffer& buffer) { m_debugSignal.Store(buffer); }

    ~Engine();

private:
    Engine() = default;
    static Engine* s_self;

    uint64_t m_voiceCount = 128;
    std::unique_ptr<BufferQueuePool> m_bufferQueuePool;
    std::unique_ptr<DecodingThreadPool> m_decodingPool;
    std::unique_ptr<qfal::FileManager> m_fileManager;
    std::atomic<int32_t> m_state{0};              // 0 not running, 1 suspended, 2 running
    DebugSignal m_debugSignal;
    std::atomic<bool> m_debugMode{false};
    std::vector<std::unique_ptr<SyncGroup>> m_syncGroups;
};

// A linear gain ramp advanced by the tick.
class TimeRampedParamLinear {
public:
    explicit TimeRampedParamLinear(float value = 1.0f)
        : m_current(value), m_start(value), m_target(value) {}
    ~TimeRampedParamLinear();
    TimeRampedParamLinear(const TimeRampedParamLinear&) = delete;
    TimeRampedParamLinear& operator=(const TimeRampedParamLinear&) = delete;

    float Get() const { return m_current; }
    void Set(float value, int32_t milliseconds);
    bool Update();                                // true while still running

private:
    float m_current;
    float m_start;
    float m_target;
    float m_delta = 0.0f;
    int64_t m_startTime = 0;                      // steady ns
    int64_t m_endTime = 0;
    float m_inverseDuration = 0.0f;               // 1 / ns
};

// Advances every running ramp; removes the finished ones.
void UpdateRampingParams();
size_t CountRampingParams(const TimeRampedParamLinear* ramp);   // how often a ramp is listed

class DeviceListener {
public:
    static void DeviceUpdated();                  // any thread
    static bool DeviceWasUpdated();               // once per change
    static bool DeviceIsInitial() { return s_deviceIsInitial.load(); }
    static void FinishedMix(int64_t time, int frames, int sampleRate);
    static int64_t GetContextSyncStep(int frames, int sampleRate);

private:
    static std::atomic<bool> s_deviceUnchanged;
    // Atomic, not a plain byte: the notification thread writes it while the host thread
    // may be reading it in a device constructor.
    static std::atomic<bool> s_deviceIsInitial;
    static std::atomic<int64_t> s_nextMixTime;
    static double s_frameFrac;
};

class EndOfPlaybackData {
public:
    EndOfPlaybackData(int32_t voice, int32_t asset) : m_voice(voice), m_asset(asset) {}
    int32_t GetVoiceHandle() const { return m_voice; }
    int32_t GetAssetIndex() const { return m_asset; }
    bool WasStopped() const { return m_stopped; }
    void FlagAsStopped() { m_stopped = true; }

private:
    int32_t m_voice;
    int32_t m_asset;
    bool m_stopped = false;
};

class EndOfPlaybackManager {
public:
    void RegisterPlayback(int32_t sourceSlot, int32_t voice, int32_t asset);
    void RegisterStoppage(int32_t sourceSlot);
    void QueueFinishedSources(std::vector<uint32_t>& sources);   // render thread; empties the list
    void ProcessQueue();
    void Reset();
    std::deque<EndOfPlaybackData>& GetEventQueue() { return m_events; }

private:
    size_t TimesFinished(uint32_t source) const;

    std::map<uint32_t, std::deque<EndOfPlaybackData>> m_playbacks;
    std::deque<uint32_t> m_finished;
    std::deque<EndOfPlaybackData> m_events;
    qfal::mutex m_lock;
};

extern std::atomic<EndOfPlaybackManager*> g_EndOfPlaybackManager;
extern uint32_t* g_pAudioSources;                 // core source names, one per voice slot
extern int32_t g_falloffmodel;
extern uint32_t g_GlobalListenerMask;
extern const float g_Audio_Max_Distance;

// The core's value of the selected falloff model, -1 for an unknown one.
int Audio_GetFallOffModel();
// Re-opens the default output on the current context after a device change.
void QFAL_ReInit();
