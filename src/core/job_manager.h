// JobManager: short background jobs (image decoding, texture and skeleton load
// completion, zip archives) on a small pool of JobWorker threads, plus one worker that
// runs on the main thread in the time a frame has left over. Relies on threads and
// locks, the clock, the runtime hash map and error reporting.
//
// A job is a plain function of one 64-bit argument, optionally with a cancel function.
// It may hold a task token and may depend on tokens: a token is a reference-counted
// number, and a job that depends on tokens runs only once none of them exists any more.
// The usual pattern (texture loading): generate a token, queue decoding jobs that hold
// it, release the generator's own reference, and queue a completion job that depends on
// it; the completion job runs after the last decoding job has finished.
//
// Jobs are queued from the main thread and from jobs; they run on the worker threads and,
// for the main-thread worker, inside Process. No lock is held while a job's run or cancel
// function runs. A job leaves the queue and becomes the worker's running job in one step
// under the worker's lock, so HasJobFinished never sees a job that is neither queued nor
// running before it has run. A removed or drained job gives back the token it holds, as a
// job that ran does, so nothing that depends on the token waits for ever. A worker runs
// only the jobs of its own queue; a thread with nothing to run goes to sleep at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/hash_map.h"
#include "core/threads.h"

class JobManager;

typedef void (*JobFunction)(int64_t argument);

extern std::atomic<int64_t>& g_CurrJobID;         // the next job id; ids are never reused
int64_t GetNextJobID();

// One queued job. It lives by value in its worker's ring and is copied out to run, so it
// owns nothing but its dependency array, which FreeDependencies gives back once the job
// has run or been cancelled.
struct JobTask {
    // True while any token the job depends on still exists in the manager.
    bool HasUnsatisfiedDependencies(JobManager& manager) const;
    void FreeDependencies();

    int64_t m_id = -1;                            // -1 when unset
    JobFunction m_pRun = nullptr;
    JobFunction m_pCancel = nullptr;              // called instead of m_pRun when the job is removed or drained
    int64_t m_argument = 0;
    int32_t m_taskToken = -1;                     // the token the job holds, -1 for none
    int32_t* m_pDependencies = nullptr;           // tokens to wait for (memory manager, owned), or null
    int32_t m_numDependencies = 0;
};

// A worker's queue is a ring under the worker's lock. An adder to a worker with a thread
// takes the thread's wake mutex first, then the worker's lock; a thread about to sleep
// holds its wake mutex from before it last looks at its queue until it waits, so no
// wake-up is lost.
class JobWorker {
public:
    enum eState : int32_t {
        eState_NoThread = 0,
        eState_Busy = 1,
        eState_Idle = 2,                          // waiting for work
        eState_Terminating = 3,
        eState_ThreadFinished = 4,
    };

    // A threaded worker starts its thread when its first job arrives; the main-thread
    // worker (threaded false, index -1) has none.
    JobWorker(JobManager* manager, bool threaded, int32_t index);
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // The new job's id, or -1 when the queue could not grow (nothing is queued then).
    int64_t AddNewJob(JobFunction run, JobFunction cancel, int64_t argument, int32_t token,
                      const int32_t* dependencies, int32_t numDependencies);
    bool Start();                                 // starts the thread; worker lock held
    void Process();                               // one round: run a job, or go idle
    bool ExecuteJob();                            // false when every queued job waits for tokens
    bool RemoveJob(int64_t id);                   // a queued job, cancelled; true when found
    bool HasJobFinished(int64_t id);              // false while it is queued or running here
    int32_t GetNumTasks() const { return m_numPending.load(); }
    int32_t GetState() const { return m_state.load(); }
    void CleanupFinishedThread();                 // joins a thread that has ended (state 4 to 0)
    // Stopping a thread that other threads may still queue jobs for needs the manager's
    // terminating flag set (JobManager::Terminate sets it): then no adder starts or joins
    // the thread meanwhile.
    void Terminate();                             // StopThread, then Drain
    void StopThread();                            // ends and joins the thread; state 0
    void Drain();                                 // each queued job's cancel function, or its run function

    uint8_t m_threaded;                           // 1: has its own thread; 0: the main-thread worker
    // Made on the first start and kept until the worker goes, joined in between: an adder
    // may be taking its wake mutex while the thread ends.
    CThread* m_pThread = nullptr;
    JobTask* m_pRing = nullptr;                   // circular queue of m_capacity jobs, in place (memory manager)
    int32_t m_head = 0;                           // next job to run; under m_mutex
    int32_t m_tail = 0;                           // where the next job goes; equal to m_head when empty
    std::atomic<int32_t> m_numPending{0};         // jobs queued; read freely, written under m_mutex
    int32_t m_capacity = 8;
    int32_t m_maxPending = 0;                     // most jobs ever queued at once
    int32_t m_index;                              // 0 upwards for thread workers, -1 for the main-thread worker
    std::atomic<int32_t> m_state{eState_NoThread};
    std::atomic<int64_t> m_runningJobId{-1};      // -1 when none; set under m_mutex as the job leaves the queue
    Mutex m_mutex{"JobWorker"};                   // guards the ring and the thread's coming and going
    int64_t m_idleSince = -1;                     // microseconds when the worker last went idle; under m_mutex
    JobManager* m_pManager;                       // owner: tokens are acquired, checked and released there
    Mutex m_termMutex{"TermMutex"};               // guards the thread's quit request
    int64_t m_startMicros = 0;                    // how long the last thread start took (diagnostics)
    // Raised once the thread's wake mutex exists (after the first start), which adders read
    // without the worker's lock; the thread object and its wake record stay from then on.
    std::atomic<bool> m_wakeReady{false};

private:
    void RequestQuit();
    bool QuitRequested();
    bool Grow();                                  // worker lock held; false when out of memory
    bool TakeHead(JobTask& job);                  // worker lock held; the head job, out of the ring
    // Worker lock held: the first job that may run (the head, unless it waits for tokens),
    // out of the ring and recorded as the running job; false when all wait.
    bool TakeRunnable(JobTask& job);
    void Finish(JobTask& job, bool run);          // runs or cancels a job taken out
    bool HasWakeMutex() const { return m_wakeReady.load(std::memory_order_acquire); }
};

class JobManager {
public:
    JobManager() = default;
    ~JobManager();                                // terminates, then frees the workers
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // One thread worker when the machine has fewer than 4 hardware threads, otherwise that
    // number less 2; plus the main-thread worker. The second form takes the count of
    // hardware threads to plan for.
    void Init();
    void Init(int hardwareThreads);
    void Start() {}

    // Queues a job: on the main-thread worker when onMainThread is set or there are no
    // thread workers, else on an idle or the least busy thread worker. A token of 0 or
    // more is acquired for the job and released when it is done. Returns the job's id,
    // or -1 (nothing queued) when run is null or the queue cannot grow.
    int64_t AddNewJob(JobFunction run, JobFunction cancel, int64_t argument, int32_t token,
                      const int32_t* dependencies, int32_t numDependencies, bool onMainThread);
    // Runs main-thread jobs for up to budget microseconds (at least one round when any is
    // queued) and joins one worker thread that has ended. Returns the budget left, >= 0.
    int64_t Process(int64_t budget);
    bool RemoveJob(int64_t id);                   // cancels a job that has not started; true when found
    bool HasJobFinished(int64_t id);              // true unless queued or running (ids never issued too)
    int32_t GetNumTasks() const;                  // pending jobs of all workers
    // Stops every worker thread, then drains every queue (jobs queued meanwhile too) on
    // the calling thread: each job's cancel function, or its run function when it has none.
    void Terminate();
    bool IsTerminating() const { return m_terminating.load(); }

    int32_t GenTaskToken();                       // a new token with count 1
    void AcquireTaskToken(int32_t token);
    void ReleaseTaskToken(int32_t token);         // the token goes at count 0
    bool CheckTaskTokenExists(int32_t token);
    bool CheckTaskTokensExist(const int32_t* tokens, int32_t count);  // any of them; false for none

    JobWorker** m_ppWorkers = nullptr;            // the thread workers (memory manager array)
    int32_t m_numWorkers = 0;
    JobWorker* m_pMainWorker = nullptr;
    std::atomic<int32_t> m_nextTaskToken{0};
    CHashMap<int, int, 3> m_tokens;               // token to reference count; under m_mutex
    Mutex m_mutex{"JobManager"};
    std::atomic<bool> m_terminating{false};       // Terminate is running: no thread is started or joined elsewhere
};

extern JobManager* g_pJobMan;                     // the runner's one manager, made by the start-up sequence
