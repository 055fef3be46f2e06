// Threads and locks: CThread (a thread with a wake-up condition), Mutex (recursive)
// and SLock (exclusive). All of the runner's own concurrency goes through these.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

// One turn of a spin wait: tells the core that this thread is only waiting, so a
// sibling hyper-thread gets the pipeline and the waiting loop costs less power.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#endif
}

// A recursive mutex. The name is accepted for the call sites' sake and not stored.
class Mutex {
public:
    explicit Mutex(const char* name = nullptr);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Init(const char* name);
    // Inline: the value mutex is taken around every shared string's reference change.
    bool Lock() { return pthread_mutex_lock(&m_mutex) == 0; }   // true when taken
    bool TryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }   // true when taken; never waits
    void Unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

// An exclusive lock, as the memory manager takes: a system reader-writer lock, only
// ever taken for writing. Statically initialised, so a global one works before any
// constructor has run, and never destroyed: the collector's thread may still free
// memory while the globals go at exit.
class SLock {
public:
    SLock() = default;
    SLock(const SLock&) = delete;
    SLock& operator=(const SLock&) = delete;

    void Init();
    void Lock() { pthread_rwlock_wrlock(&m_lock); }
    void Unlock() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock = PTHREAD_RWLOCK_INITIALIZER;
};

// Takes an SLock for the life of a scope.
class SLockGuard {
public:
    explicit SLockGuard(SLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~SLockGuard() { m_lock.Unlock(); }
    SLockGuard(const SLockGuard&) = delete;
    SLockGuard& operator=(const SLockGuard&) = delete;

private:
    SLock& m_lock;
};

class CThread {
public:
    enum ePriority { ePriority_Low = 0, ePriority_Normal = 1, ePriority_High = 2 };
    typedef int (*ThreadFunc)(void* arg);

    // The mutex, condition and hold count a sleeping thread waits on; made by Start.
    struct WakeRecord {
        pthread_mutex_t mutex;                    // recursive
        pthread_cond_t cond;                      // waits on the monotonic clock
        std::atomic<int32_t> holds{0};            // times the mutex is currently held
    };

    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread running func; it receives this CThread when m_passThread is 1,
    // else data. Name and priority are accepted and not applied here.
    bool Start(ThreadFunc func, void* data, const char* name, ePriority priority = ePriority_Normal);
    void WaitForExit();
    void CleanPlatformSpecificData();

    void LockConditionMutex();
    void UnlockConditionMutex();
    // 0 when woken, 1 when the timeout (microseconds; negative: none) passed, -1 on failure.
    // The caller holds the wake mutex zero times afterwards, however often it took it.
    int SleepUntilWoken(int64_t timeoutMicros);
    void WakeUp();

    // The end of a thread whose user made its termination mutex (new Mutex): asks it to
    // quit, wakes it, waits for it (when it started) and deletes it with the mutex.
    static void QuitAndDelete(CThread* thread);

    static void Sleep(uint32_t milliseconds);
    static int GetNumAvailableHardwareThreads();

    pthread_t m_handle{};
    int32_t m_createResult = -1;                  // result of thread creation, 0 on success
    bool m_quitRequested = false;                 // read and written under m_pTermMutex
    std::atomic<bool> m_running{false};           // from just before creation until the function returns
    uint8_t m_passThread = 0;                     // 1: the function receives this CThread
    void* m_pUserData = nullptr;
    ThreadFunc m_pFunc = nullptr;
    Mutex* m_pTermMutex = nullptr;                // owned by the thread's user
    std::atomic<bool> m_waiting{false};           // true while asleep on the wake condition
    WakeRecord* m_pWake = nullptr;                // made by Start

private:
    static void* EntryRoutine(void* self);
};
