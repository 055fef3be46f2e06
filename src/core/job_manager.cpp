// The job manager and its workers.
//
// Locks: a worker's adding lock serialises its adders; its lock serialises everyone who
// takes from or looks into its queue, and its thread's coming and going. An adder takes
// both (adding lock first) only to grow the ring, and the worker's lock alone only to
// start or join its thread; Drain takes both to reset an empty ring. The manager's lock
// guards the token map and is taken alone or inside a worker's lock (the dependency
// test). A thread about to sleep holds its wake mutex from before it last looks at its
// queue until it waits, and a job's adder wakes it only after it has queued the job, so
// no wake-up is lost; the adder never holds a worker lock while it takes the wake mutex,
// so the two orders cannot deadlock.
#include "core/job_manager.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sched.h>

#include "core/console.h"
#include "core/loop_hooks.h"
#include "core/runtime_error.h"
#include "core/threads.h"
#include "core/memory_manager.h"
#include "core/timing.h"

namespace {
// On a cache line of its own: counters that every allocating thread writes would
// otherwise share it, and each job queued would wait for the line to come back.
struct alignas(64) JobIdLine {
    std::atomic<int64_t> next{0};
};
JobIdLine s_jobIds;
}  // namespace

std::atomic<int64_t>& g_CurrJobID = s_jobIds.next;
JobManager* g_pJobMan = nullptr;

namespace {

constexpr int64_t kRetryMicros = 250;             // a thread whose jobs all wait for tokens looks again after this
constexpr int64_t kIdleExitMicros = 9'999'999;    // an idle thread ends after longer than this
constexpr int64_t kIdleSleepMicros = 10'000'000;  // longest sleep of an idle thread
constexpr int64_t kSpinMicros = 30;               // an emptied thread watches its queue this long before it sleeps,
constexpr int64_t kBurstSpinMicros = 1000;        // or while the pool keeps getting jobs, up to this long

// A queue worth robbing: it holds jobs and its thread is not watching it (a watching
// thread takes its own next job sooner than a thief, and a thief would only contend
// for the queue's lock with it and with the adder).
bool Stealable(const JobWorker& worker)
{
    return !worker.m_watching.load(std::memory_order_relaxed) && worker.GetNumTasks() > 0;
}

// Read after a job is queued, and the watcher reads the queues after it stops watching:
// one of the two sees the other, so a sleeper with a job is always woken by one of them.
bool AnyWatching(const JobManager& manager)
{
    for (int32_t i = 0; i < manager.m_numWorkers; ++i)
        if (manager.m_ppWorkers[i]->m_watching.load())
            return true;
    return false;
}

// A worker's lock is held for a few hundred nanoseconds at a time: spinning a little
// spares the sleep in the kernel, and the wake-up the holder would then owe.
void LockQueue(Mutex& mutex)
{
    for (int spins = 0; spins < 64; ++spins) {
        if (mutex.TryLock())
            return;
        SpinPause();
    }
    mutex.Lock();
}

int64_t JobsAdded(const JobManager& manager)
{
    int64_t added = 0;
    for (int32_t i = 0; i < manager.m_numWorkers; ++i)
        added += manager.m_ppWorkers[i]->m_added.load(std::memory_order_relaxed);
    return added;
}

bool OthersHaveJobs(const JobManager& manager)
{
    for (int32_t i = 0; i < manager.m_numWorkers; ++i)
        if (Stealable(*manager.m_ppWorkers[i]))
            return true;
    return false;
}

int JobWorkerThread(void* arg)
{
    auto* thread = static_cast<CThread*>(arg);
    auto* worker = static_cast<JobWorker*>(thread->m_pUserData);
    for (;;) {
        thread->m_pTermMutex->Lock();
        const bool quit = thread->m_quitRequested;
        thread->m_pTermMutex->Unlock();
        if (quit)
            break;
        worker->Process();
    }
    worker->m_state = JobWorker::eState_ThreadFinished;
    return 0;
}

}  // namespace

int64_t GetNextJobID()
{
    return g_CurrJobID.fetch_add(1);
}

// ---------------------------------------------------------------- JobTask

bool JobTask::HasUnsatisfiedDependencies(JobManager& manager) const
{
    return manager.CheckTaskTokensExist(m_pDependencies, m_numDependencies);
}

void JobTask::FreeDependencies()
{
    MemoryManager::Free(m_pDependencies);
    m_pDependencies = nullptr;
    m_numDependencies = 0;
}

// ---------------------------------------------------------------- JobWorker

JobWorker::JobWorker(JobManager* manager, bool threaded, int32_t index)
    : m_threaded(threaded ? 1 : 0), m_index(index), m_pManager(manager)
{
    m_pRing = static_cast<JobTask*>(
        MemoryManager::Alloc(size_t(m_capacity) * sizeof(JobTask), __FILE__, __LINE__, true));
    if (m_pRing == nullptr)
        m_capacity = 0;
}

JobWorker::~JobWorker()
{
    StopThread();
    delete m_pThread;
    JobTask job;
    while (TakeHead(job))
        job.FreeDependencies();
    MemoryManager::Free(m_pRing);
}

void JobWorker::RequestQuit()
{
    m_termMutex.Lock();
    m_pThread->m_quitRequested = true;
    m_termMutex.Unlock();
}

int64_t JobWorker::AddNewJob(JobFunction run, JobFunction cancel, int64_t argument, int32_t token,
                             const int32_t* dependencies, int32_t numDependencies)
{
    JobTask job;
    job.m_id = GetNextJobID();
    job.m_pRun = run;
    job.m_pCancel = cancel;
    job.m_argument = argument;
    if (dependencies != nullptr && numDependencies > 0) {
        job.m_pDependencies = static_cast<int32_t*>(
            MemoryManager::Alloc(size_t(numDependencies) * sizeof(int32_t), __FILE__, __LINE__, false));
        if (job.m_pDependencies == nullptr)
            return -1;
        memcpy(job.m_pDependencies, dependencies, size_t(numDependencies) * sizeof(int32_t));
        job.m_numDependencies = numDependencies;
    }
    if (token >= 0) {
        job.m_taskToken = token;
        m_pManager->AcquireTaskToken(token);
    }

    m_addLock.Lock();
    if (!Grow()) {
        m_addLock.Unlock();
        if (job.m_taskToken >= 0)
            m_pManager->ReleaseTaskToken(job.m_taskToken);
        job.FreeDependencies();
        dbg_csol->Output("JobWorker %d: no memory to queue job %lld\n", m_index, (long long)job.m_id);
        return -1;
    }
    const int32_t tail = m_tail.load(std::memory_order_relaxed);
    m_pRing[tail] = job;
    // Counted before it shows, so the count never falls short of what a taker finds.
    // The store is ordered before the reads of the state and the sleeping flag below.
    const int64_t added = m_added.load(std::memory_order_relaxed) + 1;
    m_added.store(added);
    m_tail.store((tail + 1) % m_capacity, std::memory_order_release);
    const int32_t pending = int32_t(added - m_taken.load());
    if (pending > m_maxPending)
        m_maxPending = pending;
    m_addLock.Unlock();

    if (m_threaded == 0 || m_pManager->IsTerminating())
        return job.m_id;
    const int32_t state = m_state.load();
    if (state == eState_NoThread || state == eState_Terminating || state == eState_ThreadFinished) {
        LockQueue(m_mutex);
        // A thread that has just decided to end leaves without needing this lock: wait
        // for it, then start a fresh one for the job. One that saw the job stays.
        while (m_state == eState_Terminating)
            sched_yield();
        if (m_state == eState_ThreadFinished) {
            m_pThread->WaitForExit();
            m_state = eState_NoThread;
        }
        if (m_state == eState_NoThread) {
            m_sleeping = false;
            Start();
        }
        m_mutex.Unlock();
    } else if (m_sleeping.load() && !AnyWatching(*m_pManager) && m_sleeping.exchange(false)) {
        // With a thread watching, the wake is its to give (see WakeSleepers): a burst
        // then costs its adder one wake-up at most, not one per sleeper.
        m_pThread->WakeUp();
    }
    return job.m_id;
}

bool JobWorker::Grow()
{
    auto full = [this] {
        const int32_t used = m_capacity == 0 ? 0
            : (m_tail.load(std::memory_order_relaxed) - m_head.load(std::memory_order_acquire) + m_capacity) % m_capacity;
        return m_capacity == 0 || used >= m_capacity - 1;
    };
    if (!full())
        return true;
    // Both sides locked: nobody reads the ring while it moves.
    LockQueue(m_mutex);
    bool grown = true;
    if (full()) {
        const int32_t capacity = m_capacity > 0 ? m_capacity * 2 : 2;
        auto* ring = static_cast<JobTask*>(
            MemoryManager::ReAlloc(m_pRing, size_t(capacity) * sizeof(JobTask), __FILE__, __LINE__, true));
        if (ring == nullptr) {
            grown = false;
        } else {
            // A wrapped queue: the entries before the tail move to just after the old end.
            const int32_t tail = m_tail.load(std::memory_order_relaxed);
            if (tail < m_head.load(std::memory_order_relaxed)) {
                memcpy(static_cast<void*>(ring + m_capacity), ring, size_t(tail) * sizeof(JobTask));
                m_tail.store(tail + m_capacity, std::memory_order_relaxed);
            }
            m_pRing = ring;
            m_capacity = capacity;
        }
    }
    m_mutex.Unlock();
    return grown;
}

bool JobWorker::Start()
{
    if (m_threaded == 0)
        return false;
    if (m_pThread != nullptr && m_pThread->m_createResult == 0) {
        dbg_csol->Output("Job worker thread %d being restarted incorrectly\n", m_index);
        RequestQuit();
        m_pThread->WakeUp();
        m_pThread->WaitForExit();
    }
    if (m_pThread == nullptr) {
        m_pThread = new CThread;
        m_pThread->m_passThread = 1;
        m_pThread->m_pTermMutex = &m_termMutex;
    }
    m_termMutex.Lock();
    m_pThread->m_quitRequested = false;
    m_termMutex.Unlock();

    const int64_t began = Timing_Time();
    m_state = eState_Busy;
    if (!m_pThread->Start(JobWorkerThread, this, "Job Worker Thread", CThread::ePriority_Normal)) {
        m_state = eState_NoThread;
        dbg_csol->Output("Job worker thread %d could not be started\n", m_index);
        return false;
    }
    m_startMicros = Timing_Time() - began;
    return true;
}

void JobWorker::Process()
{
    if (GetNumTasks() > 0) {
        // Busy, unless a stop is already under way.
        int32_t state = m_state;
        while ((state == eState_NoThread || state == eState_Idle) &&
               !m_state.compare_exchange_weak(state, eState_Busy)) {
        }
        if (ExecuteJob())
            m_watch = true;
        else if (m_threaded != 0)
            Timing_Sleep(kRetryMicros, false);
        return;
    }

    // Jobs come in bursts: a thread that has just run one, or has just been woken for
    // one, watches its queue a little before it sleeps, so the next job of the burst
    // costs neither a wake nor a switch.
    if (m_threaded != 0 && m_watch) {
        m_watch = Watch();
        if (m_watch)
            return;
    }

    if (m_threaded != 0)
        m_pThread->LockConditionMutex();
    m_mutex.Lock();
    bool sleep = false;
    // Adders publish a job, then read the state and the sleeping flag; the thread sets
    // those, then looks at the queue again. One of the two sees the other.
    if (GetNumTasks() == 0 && m_state != eState_Terminating) {
        const int64_t now = Timing_Time();
        if (m_state != eState_Idle) {
            m_idleSince = now;
            m_state = eState_Idle;
            sleep = m_threaded != 0;
        } else if (m_threaded != 0 && now - m_idleSince > kIdleExitMicros) {
            m_state = eState_Terminating;
            if (GetNumTasks() > 0) {
                m_state = eState_Idle;            // a job came: stay for it
            } else {
                m_sleeping = false;
                RequestQuit();
                m_mutex.Unlock();
                m_pThread->UnlockConditionMutex();
                return;
            }
        } else {
            sleep = m_threaded != 0;
        }
    }
    if (sleep) {
        m_sleeping = true;
        sleep = GetNumTasks() == 0;
    }
    if (!sleep)
        m_sleeping = false;
    m_mutex.Unlock();
    if (sleep)
        m_watch = m_pThread->SleepUntilWoken(kIdleSleepMicros) == 0;  // lets go of the wake mutex
    else if (m_threaded != 0)
        m_pThread->UnlockConditionMutex();
}

bool JobWorker::Watch()
{
    if (StealJob())
        return true;
    // It watches as an idle worker, so that the chooser hands it the next job at once.
    const int64_t now = Timing_Time();
    m_mutex.Lock();
    if (GetNumTasks() == 0 && m_state == eState_Busy) {
        m_idleSince = now;
        m_state = eState_Idle;
    }
    m_mutex.Unlock();
    // A burst spread over the pool goes on while jobs keep coming to any worker: a
    // thread asleep by then would cost the burst's adder a wake-up, and the burst a
    // thread that the system must first schedule.
    int64_t until = now + kSpinMicros;
    const int64_t last = now + kBurstSpinMicros;
    int64_t added = JobsAdded(*m_pManager);
    bool found = false;
    m_watching = true;
    // The clock is dear next to a pause: read it every so many turns, and look at the
    // other queues as often.
    for (uint32_t turn = 1; !found; ++turn) {
        if (GetNumTasks() > 0) {
            found = true;
            break;
        }
        SpinPause();
        if (turn % 64 != 0)
            continue;
        if (OthersHaveJobs(*m_pManager)) {
            int32_t state = eState_Idle;
            if (!m_state.compare_exchange_strong(state, eState_Busy))
                break;                            // a stop is under way
            m_watching = false;
            found = StealJob();
            if (found)
                return true;
            // Every job there waits for tokens, or its owner came first: watch on.
            m_watching = true;
            state = eState_Busy;
            m_state.compare_exchange_strong(state, eState_Idle);
        }
        const int64_t time = Timing_Time();
        const int64_t addedNow = JobsAdded(*m_pManager);
        if (addedNow != added && time < last) {
            added = addedNow;
            until = time + kSpinMicros;
        } else if (time >= until) {
            break;
        }
    }
    m_watching = false;
    WakeSleepers();
    return found;
}

void JobWorker::WakeSleepers()
{
    JobManager& manager = *m_pManager;
    for (int32_t i = 0; i < manager.m_numWorkers; ++i) {
        JobWorker* other = manager.m_ppWorkers[i];
        if (other != this && other->GetNumTasks() > 0 && other->m_sleeping.load() && other->m_sleeping.exchange(false))
            other->m_pThread->WakeUp();
    }
}

bool JobWorker::TakeHead(JobTask& job)
{
    const int32_t head = m_head.load(std::memory_order_relaxed);
    if (head == m_tail.load(std::memory_order_acquire))
        return false;
    job = m_pRing[head];
    m_head.store((head + 1) % m_capacity, std::memory_order_release);
    m_taken.fetch_add(1);
    return true;
}

bool JobWorker::ExecuteJob()
{
    if (GetNumTasks() == 0)
        return true;
    LockQueue(m_mutex);
    // A job counted but not shown yet is being written: look again.
    const bool shown = m_head.load(std::memory_order_relaxed) != m_tail.load(std::memory_order_acquire);
    JobTask job;
    const bool taken = shown && TakeRunnable(this, job);
    m_mutex.Unlock();
    if (!taken)
        return !shown;
    Finish(job, true);
    return true;
}

bool JobWorker::TakeRunnable(JobWorker* runner, JobTask& job)
{
    const int32_t head = m_head.load(std::memory_order_relaxed);
    const int32_t tail = m_tail.load(std::memory_order_acquire);
    if (head == tail)
        return false;
    if (m_pRing[head].HasUnsatisfiedDependencies(*m_pManager)) {
        int32_t slot = (head + 1) % m_capacity;
        while (slot != tail && m_pRing[slot].HasUnsatisfiedDependencies(*m_pManager))
            slot = (slot + 1) % m_capacity;
        if (slot == tail)
            return false;
        // The waiting head job takes the found job's place.
        std::swap(m_pRing[slot], m_pRing[head]);
    }
    TakeHead(job);
    runner->m_runningJobId = job.m_id;
    return true;
}

bool JobWorker::StealJob()
{
    JobManager& manager = *m_pManager;
    const int32_t count = manager.m_numWorkers;
    for (int32_t k = 1; k < count; ++k) {
        JobWorker* victim = manager.m_ppWorkers[(m_index + k) % count];
        // A queue whose lock is taken is passed over: its owner or an adder is at it,
        // and waiting on a lock whose holder the system has parked stalls everyone.
        if (!Stealable(*victim) || !victim->m_mutex.TryLock())
            continue;
        // Terminate cancels what is queued: nothing is taken once it has begun.
        JobTask job;
        const bool taken = !manager.IsTerminating() && victim->TakeRunnable(this, job);
        if (taken)
            manager.m_steals.fetch_add(1);        // before the victim's lock goes: see HasJobFinished
        victim->m_mutex.Unlock();
        if (taken) {
            // Queues whose threads sleep are this thread's to wake once it stops watching.
            WakeSleepers();
            Finish(job, true);
            return true;
        }
    }
    return false;
}

void JobWorker::Finish(JobTask& job, bool run)
{
    if (run || job.m_pCancel == nullptr)
        job.m_pRun(job.m_argument);
    else
        job.m_pCancel(job.m_argument);
    if (job.m_taskToken != -1)
        m_pManager->ReleaseTaskToken(job.m_taskToken);
    m_runningJobId = -1;
    job.FreeDependencies();
}

bool JobWorker::RemoveJob(int64_t id)
{
    m_mutex.Lock();
    const int32_t head = m_head.load(std::memory_order_relaxed);
    const int32_t tail = m_tail.load(std::memory_order_acquire);
    JobTask found;
    bool removed = false;
    for (int32_t s = head; s != tail; s = (s + 1) % m_capacity) {
        if (m_pRing[s].m_id != id)
            continue;
        found = m_pRing[s];
        // The jobs before it move one place towards the tail (the tail is the adders'),
        // which leaves the rest in the same order.
        for (int32_t k = s; k != head;) {
            const int32_t before = (k + m_capacity - 1) % m_capacity;
            m_pRing[k] = m_pRing[before];
            k = before;
        }
        m_head.store((head + 1) % m_capacity, std::memory_order_release);
        m_taken.fetch_add(1);
        removed = true;
        break;
    }
    m_mutex.Unlock();
    if (!removed)
        return false;
    if (found.m_pCancel != nullptr)
        found.m_pCancel(found.m_argument);
    if (found.m_taskToken != -1)
        m_pManager->ReleaseTaskToken(found.m_taskToken);
    found.FreeDependencies();
    return true;
}

bool JobWorker::HasJobFinished(int64_t id)
{
    m_mutex.Lock();
    bool finished = m_runningJobId != id;
    const int32_t tail = m_tail.load(std::memory_order_acquire);
    for (int32_t s = m_head.load(std::memory_order_relaxed); finished && s != tail; s = (s + 1) % m_capacity)
        finished = m_pRing[s].m_id != id;
    m_mutex.Unlock();
    return finished;
}

void JobWorker::CleanupFinishedThread()
{
    m_mutex.Lock();
    if (m_state == eState_ThreadFinished) {
        m_pThread->WaitForExit();
        m_state = eState_NoThread;
    }
    m_mutex.Unlock();
}

void JobWorker::StopThread()
{
    m_mutex.Lock();
    const bool live = m_pThread != nullptr && m_pThread->m_createResult == 0;
    if (live) {
        if (m_state != eState_ThreadFinished)
            m_state = eState_Terminating;
        RequestQuit();
    }
    m_mutex.Unlock();
    if (live) {
        m_pThread->WakeUp();
        m_pThread->WaitForExit();
    }
    m_mutex.Lock();
    m_state = eState_NoThread;
    m_mutex.Unlock();
}

void JobWorker::Drain()
{
    for (;;) {
        m_mutex.Lock();
        JobTask job;
        const bool taken = TakeHead(job);
        if (taken)
            m_runningJobId = job.m_id;
        m_mutex.Unlock();
        if (!taken)
            break;
        Finish(job, false);
    }
    // Both sides locked: no adder is between writing a job and showing it.
    m_addLock.Lock();
    m_mutex.Lock();
    if (m_head.load(std::memory_order_relaxed) == m_tail.load(std::memory_order_relaxed)) {
        m_head.store(0, std::memory_order_relaxed);
        m_tail.store(0, std::memory_order_relaxed);
    }
    m_mutex.Unlock();
    m_addLock.Unlock();
}

void JobWorker::Terminate()
{
    StopThread();
    Drain();
}

// ---------------------------------------------------------------- JobManager

JobManager::~JobManager()
{
    Terminate();
    for (int32_t i = 0; i < m_numWorkers; ++i)
        delete m_ppWorkers[i];
    MemoryManager::Free(m_ppWorkers);
    delete m_pMainWorker;
}

void JobManager::Init()
{
    Init(CThread::GetNumAvailableHardwareThreads());
}

void JobManager::Init(int hardwareThreads)
{
    if (m_pMainWorker != nullptr)
        return;
    const int32_t count = hardwareThreads < 4 ? 1 : hardwareThreads - 2;
    m_ppWorkers = static_cast<JobWorker**>(
        MemoryManager::Alloc(size_t(count) * sizeof(JobWorker*), __FILE__, __LINE__, true));
    if (m_ppWorkers != nullptr) {
        for (int32_t i = 0; i < count; ++i)
            m_ppWorkers[i] = new JobWorker(this, true, i);
        m_numWorkers = count;
    }
    m_pMainWorker = new JobWorker(this, false, -1);
}

int64_t JobManager::AddNewJob(JobFunction run, JobFunction cancel, int64_t argument, int32_t token,
                              const int32_t* dependencies, int32_t numDependencies, bool onMainThread)
{
    if (run == nullptr || m_pMainWorker == nullptr)
        return -1;
    if (m_numWorkers == 0 || onMainThread)
        return m_pMainWorker->AddNewJob(run, cancel, argument, token, dependencies, numDependencies);

    // An idle worker with nothing queued wins at once; else the least busy of those probed.
    const int32_t probes = m_numWorkers < 8 ? m_numWorkers : 8;
    JobWorker* chosen = nullptr;
    int32_t fewest = 0;                           // the chosen worker's count when probed
    for (int32_t p = 0; p < probes; ++p) {
        JobWorker* w = m_numWorkers <= 8 ? m_ppWorkers[p] : m_ppWorkers[rand() % m_numWorkers];
        const int32_t pending = w->GetNumTasks();
        if (pending == 0 && w->GetState() == JobWorker::eState_Idle) {
            chosen = w;
            break;
        }
        if (chosen == nullptr || pending < fewest) {
            chosen = w;
            fewest = pending;
        }
    }
    return chosen->AddNewJob(run, cancel, argument, token, dependencies, numDependencies);
}

int64_t JobManager::Process(int64_t budget)
{
    const int64_t deadline = Timing_Time() + budget;
    if (m_pMainWorker != nullptr) {
        while (m_pMainWorker->GetNumTasks() > 0) {
            m_pMainWorker->Process();
            if (Timing_Time() >= deadline)
                break;
        }
    }
    if (m_numWorkers > 0 && !m_terminating)
        m_ppWorkers[LoopFrame() % m_numWorkers]->CleanupFinishedThread();
    const int64_t left = deadline - Timing_Time();
    return left > 0 ? left : 0;
}

bool JobManager::RemoveJob(int64_t id)
{
    for (int32_t i = 0; i < m_numWorkers; ++i)
        if (m_ppWorkers[i]->RemoveJob(id))
            return true;
    return m_pMainWorker != nullptr && m_pMainWorker->RemoveJob(id);
}

bool JobManager::HasJobFinished(int64_t id)
{
    // The workers are asked one at a time, so a job stolen meanwhile could pass for
    // finished: found running in no worker asked before the steal, and queued in none
    // asked after. A thief counts the steal before it lets go of the queue's lock, so a
    // scan that missed the job sees the count move and looks again.
    for (;;) {
        const uint64_t steals = m_steals.load();
        for (int32_t i = 0; i < m_numWorkers; ++i)
            if (!m_ppWorkers[i]->HasJobFinished(id))
                return false;
        if (m_pMainWorker != nullptr && !m_pMainWorker->HasJobFinished(id))
            return false;
        if (m_steals.load() == steals)
            return true;
    }
}

int32_t JobManager::GetNumTasks() const
{
    int32_t total = m_pMainWorker != nullptr ? m_pMainWorker->GetNumTasks() : 0;
    for (int32_t i = 0; i < m_numWorkers; ++i)
        total += m_ppWorkers[i]->GetNumTasks();
    return total;
}

void JobManager::Terminate()
{
    m_terminating = true;
    for (int32_t i = 0; i < m_numWorkers; ++i)
        m_ppWorkers[i]->StopThread();
    // Jobs run here may queue more jobs, on any worker: drain until all are empty.
    while (GetNumTasks() > 0) {
        for (int32_t i = 0; i < m_numWorkers; ++i)
            m_ppWorkers[i]->Drain();
        if (m_pMainWorker != nullptr)
            m_pMainWorker->Drain();
    }
    m_terminating = false;
}

// ---------------------------------------------------------------- task tokens

int32_t JobManager::GenTaskToken()
{
    m_mutex.Lock();
    int32_t token;
    // A number still in use (after the counter has gone round) is passed over.
    do {
        token = m_nextTaskToken;
        m_nextTaskToken = token == INT32_MAX ? 0 : token + 1;
    } while (m_tokens.Find(token) != nullptr);
    m_tokens.Insert(token, 1);
    m_mutex.Unlock();
    return token;
}

void JobManager::AcquireTaskToken(int32_t token)
{
    m_mutex.Lock();
    int* count = m_tokens.Find(token);
    if (count != nullptr)
        ++*count;
    m_mutex.Unlock();
    if (count == nullptr)
        QFError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
}

void JobManager::ReleaseTaskToken(int32_t token)
{
    m_mutex.Lock();
    int* found = m_tokens.Find(token);
    const int count = found != nullptr ? *found : 0;
    if (found != nullptr) {
        if (count == 1)
            m_tokens.DeleteCheckKey(token);
        else if (count > 1)
            --*found;
    }
    m_mutex.Unlock();
    // Reported outside the lock: reporting may leave this frame.
    if (found == nullptr)
        QFError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    else if (count < 1)
        QFError("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n",
                token, count - 1);
}

bool JobManager::CheckTaskTokenExists(int32_t token)
{
    m_mutex.Lock();
    const bool exists = m_tokens.Find(token) != nullptr;
    m_mutex.Unlock();
    return exists;
}

bool JobManager::CheckTaskTokensExist(const int32_t* tokens, int32_t count)
{
    if (tokens == nullptr || count <= 0)
        return false;
    m_mutex.Lock();
    bool any = false;
    for (int32_t i = 0; i < count && !any; ++i)
        any = m_tokens.Find(tokens[i]) != nullptr;
    m_mutex.Unlock();
    return any;
}
