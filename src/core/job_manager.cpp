// The job manager and its workers.
//
// Locks: an adder to a worker with a thread takes the thread's wake mutex, then the
// worker's lock; everyone else who takes from or looks into a queue takes the worker's
// lock alone. The manager's lock guards the token map and is taken alone or inside a
// worker's lock (the dependency test). No lock is held while a job's function runs.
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

bool JobWorker::QuitRequested()
{
    m_termMutex.Lock();
    const bool quit = m_pThread->m_quitRequested;
    m_termMutex.Unlock();
    return quit;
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
    if (token >= 0) {
        job.m_taskToken = token;
        m_pManager->AcquireTaskToken(token);
    }
    if (dependencies != nullptr && numDependencies > 0) {
        job.m_pDependencies = static_cast<int32_t*>(
            MemoryManager::Alloc(size_t(numDependencies) * sizeof(int32_t), __FILE__, __LINE__, false));
        if (job.m_pDependencies == nullptr) {
            if (job.m_taskToken >= 0)
                m_pManager->ReleaseTaskToken(job.m_taskToken);
            return -1;
        }
        memcpy(job.m_pDependencies, dependencies, size_t(numDependencies) * sizeof(int32_t));
        job.m_numDependencies = numDependencies;
    }

    // While the manager terminates, the thread is being stopped (perhaps by a job of
    // this very worker queueing more): the job waits for the drain.
    const bool manageThread = m_threaded != 0 && !m_pManager->IsTerminating();
    const bool wakeLocked = manageThread && HasWakeMutex();
    if (wakeLocked) {
        while (m_state == eState_Terminating)
            sched_yield();
        m_pThread->LockConditionMutex();
    }
    m_mutex.Lock();
    if (!Grow()) {
        m_mutex.Unlock();
        if (wakeLocked)
            m_pThread->UnlockConditionMutex();
        if (job.m_taskToken >= 0)
            m_pManager->ReleaseTaskToken(job.m_taskToken);
        job.FreeDependencies();
        dbg_csol->Output("JobWorker %d: no memory to queue job %lld\n", m_index, (long long)job.m_id);
        return -1;
    }
    m_pRing[m_tail] = job;
    m_tail = (m_tail + 1) % m_capacity;
    const int32_t pending = m_numPending.load() + 1;
    m_numPending = pending;
    if (pending > m_maxPending)
        m_maxPending = pending;
    bool wake = false;
    if (manageThread) {
        // A thread that found its queue empty for ten seconds ends without these locks,
        // after it has let go of them: had this job come just then, it would wait in a
        // queue with no thread. Wait for the end, then start a fresh thread for the job.
        while (m_state == eState_Terminating)
            sched_yield();
        if (m_state == eState_ThreadFinished) {
            m_pThread->WaitForExit();
            m_state = eState_NoThread;
        }
        if (m_state == eState_NoThread)
            Start();
        else if (m_state == eState_Idle)
            wake = true;
    }
    m_mutex.Unlock();
    // Woken outside the queue's lock: an adder that found the thread started takes the
    // wake mutex first and then waits for the queue's, so one that came before the start
    // (wakeLocked false) must not take the wake mutex while it holds the queue's. The job
    // is queued, and the wake-up is made under the wake mutex, so it cannot be lost.
    if (wake)
        m_pThread->WakeUp();
    if (wakeLocked)
        m_pThread->UnlockConditionMutex();
    return job.m_id;
}

bool JobWorker::Grow()
{
    if (m_capacity > 0 && m_numPending < m_capacity - 1)
        return true;
    const int32_t capacity = m_capacity > 0 ? m_capacity * 2 : 2;
    auto* ring = static_cast<JobTask*>(
        MemoryManager::ReAlloc(m_pRing, size_t(capacity) * sizeof(JobTask), __FILE__, __LINE__, true));
    if (ring == nullptr)
        return false;
    // A wrapped queue: the entries before the tail move to just after the old end.
    if (m_tail < m_head) {
        memcpy(static_cast<void*>(ring + m_capacity), ring, size_t(m_tail) * sizeof(JobTask));
        m_tail += m_capacity;
    }
    m_pRing = ring;
    m_capacity = capacity;
    return true;
}

bool JobWorker::Start()
{
    if (m_threaded == 0)
        return false;
    if (m_pThread != nullptr && m_pThread->m_createResult == 0) {
        dbg_csol->Output("Job worker thread %d being restarted incorrectly\n", m_index);
        m_pThread->WakeUp();
        RequestQuit();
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
    m_wakeReady.store(true, std::memory_order_release);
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
        if (!ExecuteJob() && m_threaded != 0)
            Timing_Sleep(kRetryMicros, false);
        return;
    }

    if (m_threaded != 0)
        m_pThread->LockConditionMutex();
    m_mutex.Lock();
    bool sleep = false;
    if (GetNumTasks() == 0 && m_state != eState_Terminating) {
        const int64_t now = Timing_Time();
        if (m_state != eState_Idle) {
            m_idleSince = now;
            m_state = eState_Idle;
        } else if (m_threaded != 0 && now - m_idleSince > kIdleExitMicros) {
            m_state = eState_Terminating;
            m_pThread->WakeUp();
            RequestQuit();
            m_mutex.Unlock();
            m_pThread->UnlockConditionMutex();
            return;
        }
        sleep = m_threaded != 0 && !QuitRequested();
    }
    m_mutex.Unlock();
    if (sleep)
        m_pThread->SleepUntilWoken(kIdleSleepMicros);  // lets go of the wake mutex
    else if (m_threaded != 0)
        m_pThread->UnlockConditionMutex();
}

bool JobWorker::TakeHead(JobTask& job)
{
    if (m_head == m_tail)
        return false;
    job = m_pRing[m_head];
    m_head = (m_head + 1) % m_capacity;
    m_numPending = m_numPending.load() - 1;
    return true;
}

bool JobWorker::ExecuteJob()
{
    if (GetNumTasks() == 0)
        return true;
    m_mutex.Lock();
    JobTask job;
    const bool taken = TakeRunnable(job);
    m_mutex.Unlock();
    if (!taken)
        return false;
    Finish(job, true);
    return true;
}

bool JobWorker::TakeRunnable(JobTask& job)
{
    if (m_head == m_tail)
        return false;
    if (m_pRing[m_head].HasUnsatisfiedDependencies(*m_pManager)) {
        int32_t slot = (m_head + 1) % m_capacity;
        while (slot != m_tail && m_pRing[slot].HasUnsatisfiedDependencies(*m_pManager))
            slot = (slot + 1) % m_capacity;
        if (slot == m_tail)
            return false;
        // The waiting head job takes the found job's place.
        std::swap(m_pRing[slot], m_pRing[m_head]);
    }
    TakeHead(job);
    // Recorded before the lock goes: between the two, HasJobFinished would find the job
    // neither queued nor running, and call it finished before it has run.
    m_runningJobId = job.m_id;
    return true;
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
    JobTask found;
    bool removed = false;
    for (int32_t s = m_head; s != m_tail; s = (s + 1) % m_capacity) {
        if (m_pRing[s].m_id != id)
            continue;
        found = m_pRing[s];
        // Every later job moves one place towards the head.
        for (int32_t k = s, next = (s + 1) % m_capacity; next != m_tail; k = next, next = (next + 1) % m_capacity)
            m_pRing[k] = m_pRing[next];
        m_tail = (m_tail + m_capacity - 1) % m_capacity;
        m_numPending = m_numPending.load() - 1;
        removed = true;
        break;
    }
    m_mutex.Unlock();
    if (!removed)
        return false;
    if (found.m_pCancel != nullptr)
        found.m_pCancel(found.m_argument);
    // The removed job gives back its token as a run one does: kept, the token would
    // live for ever and a completion job that depends on it would never run.
    if (found.m_taskToken != -1)
        m_pManager->ReleaseTaskToken(found.m_taskToken);
    found.FreeDependencies();
    return true;
}

bool JobWorker::HasJobFinished(int64_t id)
{
    m_mutex.Lock();
    bool finished = m_runningJobId != id;
    for (int32_t s = m_head; finished && s != m_tail; s = (s + 1) % m_capacity)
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
        // Woken after the request, and without the worker's lock (adders take the wake
        // mutex first): a thread about to sleep looks at the request under its wake mutex.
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
        // Outside the lock: a job's function may queue more on this worker. Finish gives
        // back the job's token, as a removal does: a drained job's token would otherwise
        // outlive it and hold back a completion job queued behind it.
        Finish(job, false);
    }
    m_mutex.Lock();
    if (m_head == m_tail) {
        m_head = 0;
        m_tail = 0;
    }
    m_mutex.Unlock();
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
    for (int32_t i = 0; i < m_numWorkers; ++i)
        if (!m_ppWorkers[i]->HasJobFinished(id))
            return false;
    return m_pMainWorker == nullptr || m_pMainWorker->HasJobFinished(id);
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
