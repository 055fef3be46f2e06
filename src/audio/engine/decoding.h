// Decoding tasks and the four workers that run them: a task owns one voice's
// stream reader and fills the buffer queue of the voice's source; control of the
// voice reaches it as messages by voice id; finished tasks wait for the tick.
//
// Relies on: stream readers (streams.h), buffer queues (buffer_queue.h), the host's
// threads and mutexes (host.h).
// In the caller-ticked mode 0 (the engine runs mode 1) SuspendAll does nothing: there
// are no worker threads to stop, and a suspended engine does not tick them (QFAL_SubTick).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "audio/engine/host.h"

class BufferQueue;
class CompressedAudioStream;
class DecodingThreadPool;
struct cAudio_Sound;
struct CNoise;

class DecodingTask {
public:
    struct Message {
        int32_t type;                             // 0 loop flag, 1 loop start, 2 loop end, 3 seek, 4 close
        bool flag;
        double value;                             // seconds
    };

    DecodingTask(cAudio_Sound* asset, CNoise* voice);
    DecodingTask(DecodingTask&& other) noexcept;
    ~DecodingTask();

    void Setup();
    void CheckSetup();
    void Run();
    void ProcessMessages();
    void CheckQueueFlags();
    void PushMessage(const Message& message) { m_messages.push_back(message); }
    int32_t GetState() const { return m_state; }
    bool Finished() const { return m_state == 3 || m_state == 4; }
    int32_t GetId() const { return m_id; }
    const char* GetError() const;
    CompressedAudioStream* GetStream() { return m_stream.get(); }

private:
    std::unique_ptr<CompressedAudioStream> m_stream;
    BufferQueue* m_queue = nullptr;
    int32_t m_state = 0;
    std::deque<Message> m_messages;
    int32_t m_id = 0;
};

class DecodingThread {
public:
    explicit DecodingThread(DecodingThreadPool* pool);
    ~DecodingThread();

    void QueueTask(std::unique_ptr<DecodingTask> task);
    size_t GetNumTasks();
    int PushMessage(int32_t id, const DecodingTask::Message& message);   // 1 accepted, 2 finished, 0 none
    void GetCompletedTasks(std::vector<std::unique_ptr<DecodingTask>>& out);
    void Tick();
    void AddBufferedData();
    void CheckSuspend();
    bool ShouldQuit() const { return m_quit.load() || m_thread.stop_requested(); }

private:
    static void ThreadFn(void* self);

    qfal::thread m_thread;
    std::atomic<bool> m_quit{false};              // set before the join, so the worker's wait ends at once
    qfal::mutex m_lock;
    std::list<std::unique_ptr<DecodingTask>> m_active;
    std::list<std::unique_ptr<DecodingTask>> m_new;
    std::vector<std::unique_ptr<DecodingTask>> m_completed;
    std::deque<std::pair<int32_t, DecodingTask::Message>> m_pending;
    DecodingThreadPool* m_pool;
};

// How the pool's workers are ticked: by the caller through TickAll, or each on its own thread.
enum ThreadMode : int32_t { THREAD_MODE_TICKED = 0, THREAD_MODE_THREADED = 1 };

class DecodingThreadPool {
public:
    static constexpr int THREAD_PERIOD = 16;      // ms
    static constexpr int WORKERS = 4;

    explicit DecodingThreadPool(ThreadMode mode);
    ~DecodingThreadPool();

    void Init();
    void Quit();
    void DelegateTask(DecodingTask&& task);
    void PushMessage(int32_t id, const DecodingTask::Message& message);
    std::vector<std::unique_ptr<DecodingTask>> GetCompletedTasks();
    void TickAll();
    void SuspendAll();
    void ResumeAll();
    ThreadMode GetMode() const { return m_mode; }
    size_t WorkerTasks(size_t worker);            // active + new tasks of one worker

private:
    friend class DecodingThread;

    std::vector<std::unique_ptr<DecodingThread>> m_workers;
    qfal::mutex m_lock;
    std::atomic<int64_t> m_suspended{0};
    std::atomic<bool> m_suspendRequested{false};
    std::atomic<uint64_t> m_resumes{0};           // counts ResumeAll, so a quick re-suspend cannot strand a worker
    std::condition_variable_any m_condition;
    ThreadMode m_mode;
};
