// Threads and locks over pthreads. The wake condition waits on the monotonic clock,
// so a wall-clock change cannot stretch or cut a timed sleep.
#include "core/threads.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <sched.h>
#include <unistd.h>

#include "core/console.h"

// ---------------------------------------------------------------- Mutex

Mutex::Mutex(const char* name) { Init(name); }

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::Init(const char*)
{
    // Recursive, so a thread that holds the mutex can lock it again; it must unlock as many times.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// ---------------------------------------------------------------- SLock

void SLock::Init()
{
    // The member is already initialised statically, and a live lock must be destroyed before it is
    // initialised again. No thread may hold it during this call.
    pthread_rwlock_destroy(&m_lock);
    pthread_rwlock_init(&m_lock, nullptr);
}

// ---------------------------------------------------------------- CThread

CThread::CThread() = default;

// Frees the wake record only: it neither joins the thread nor deletes m_pTermMutex.
CThread::~CThread() { CleanPlatformSpecificData(); }

// The function's int result is dropped. The CThread is still written to after the function
// returns, so the function must not delete it.
void* CThread::EntryRoutine(void* arg)
{
    CThread* self = static_cast<CThread*>(arg);
    self->m_pFunc(self->m_passThread == 1 ? static_cast<void*>(self) : self->m_pUserData);
    self->m_running = false;
    return nullptr;
}

bool CThread::Start(ThreadFunc func, void* data, const char*, ePriority)
{
    m_pFunc = func;
    m_pUserData = data;
    // The wake record exists before the thread runs, so the thread may sleep at once.
    if (m_pWake == nullptr) {
        // If this allocation fails the thread still starts, but SleepUntilWoken then returns -1
        // and WakeUp does nothing. A later Start reuses an existing record.
        m_pWake = new (std::nothrow) WakeRecord;
        if (m_pWake != nullptr) {
            pthread_mutexattr_t attr;
            pthread_mutexattr_init(&attr);
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
            if (pthread_mutex_init(&m_pWake->mutex, &attr) != 0)
                dbg_csol->Output("Error creating thread wake mutex\n");
            pthread_mutexattr_destroy(&attr);
            pthread_condattr_t cattr;
            pthread_condattr_init(&cattr);
            pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
            if (pthread_cond_init(&m_pWake->cond, &cattr) != 0)
                dbg_csol->Output("Error creating thread wake condition variable\n");
            pthread_condattr_destroy(&cattr);
        }
    }
    // Set before creation: a short thread could otherwise finish and clear the flag first, and it
    // would then stay true.
    m_running = true;
    m_createResult = pthread_create(&m_handle, nullptr, &CThread::EntryRoutine, this);
    if (m_createResult != 0) {
        m_running = false;
        return false;
    }
    return true;
}

void CThread::WaitForExit()
{
    if (m_createResult == 0) {
        pthread_join(m_handle, nullptr);
        // A thread may be joined only once; -1 makes a second call return at once.
        m_createResult = -1;
    }
}

// Needs a CThread made with new and a non-null m_pTermMutex. It must not be called from the thread
// itself, which cannot join itself.
void CThread::QuitAndDelete(CThread* thread)
{
    // A thread that never started has nothing to wake or wait for.
    const bool started = thread->m_createResult == 0;
    if (started) thread->WakeUp();
    thread->m_pTermMutex->Lock();
    thread->m_quitRequested = true;
    thread->m_pTermMutex->Unlock();
    // The join comes before the clean-up because the running thread may still use the wake record
    // and the termination mutex.
    if (started) thread->WaitForExit();
    thread->CleanPlatformSpecificData();
    delete thread->m_pTermMutex;
    thread->m_pTermMutex = nullptr;
    delete thread;
}

void CThread::CleanPlatformSpecificData()
{
    if (m_pWake == nullptr)
        return;
    pthread_mutex_destroy(&m_pWake->mutex);
    pthread_cond_destroy(&m_pWake->cond);
    delete m_pWake;
    m_pWake = nullptr;
}

// Needs the wake record, so only valid after Start has made it. The count changes only while the
// mutex is held.
void CThread::LockConditionMutex()
{
    pthread_mutex_lock(&m_pWake->mutex);
    ++m_pWake->holds;
}

void CThread::UnlockConditionMutex()
{
    --m_pWake->holds;
    pthread_mutex_unlock(&m_pWake->mutex);
}

int CThread::SleepUntilWoken(int64_t timeoutMicros)
{
    if (m_pWake == nullptr)
        return -1;
    LockConditionMutex();
    // A waiter on a recursive mutex must hold it exactly once, or the wait cannot release it.
    while (m_pWake->holds > 1)
        UnlockConditionMutex();

    // Set under the wake mutex, which the wait releases as it goes to sleep, so WakeUp cannot slip
    // in between the two.
    m_waiting = true;
    int rc;
    if (timeoutMicros < 0) {
        rc = pthread_cond_wait(&m_pWake->cond, &m_pWake->mutex);
    } else {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The wait takes an absolute time on the condition's own clock. At 5.9 s with a timeout of
        // 250000, until is 6150000, giving 6 s and 150000000 ns.
        int64_t until = int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000 + timeoutMicros;
        timespec deadline{time_t(until / 1000000), long(until % 1000000) * 1000};
        rc = pthread_cond_timedwait(&m_pWake->cond, &m_pWake->mutex, &deadline);
    }
    m_waiting = false;
    UnlockConditionMutex();

    // Pthreads also allows a wait to end without a signal, so a caller should check its own
    // condition again after a 0.
    if (rc == 0)
        return 0;
    return rc == ETIMEDOUT ? 1 : -1;
}

void CThread::WakeUp()
{
    if (m_pWake == nullptr)
        return;
    LockConditionMutex();
    // A wake-up is not remembered: with no thread waiting, nothing is sent. Clearing the flag
    // keeps a second call from signalling again before the sleeper has run.
    if (m_waiting) {
        pthread_cond_signal(&m_pWake->cond);
        m_waiting = false;
    }
    UnlockConditionMutex();
}

void CThread::Sleep(uint32_t milliseconds)
{
    // Whole seconds go in tv_sec: a nanosecond field of a second or more is refused.
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left into ts, so the loop sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int CThread::GetNumAvailableHardwareThreads()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell; callers then get 1.
    return n > 0 ? int(n) : 1;
}
