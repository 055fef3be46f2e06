// The held clock of held_clock.h: the wrapped calls and the state they read.
#include "support/held_clock.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>

// A suite that wraps only some of them still links: the others' real functions
// are weak and never called.
extern "C" int __real_clock_gettime(clockid_t id, timespec* ts) __attribute__((weak));
extern "C" int __real_nanosleep(const timespec* request, timespec* remaining) __attribute__((weak));
extern "C" int64_t __real__ZNSt6chrono3_V212steady_clock3nowEv() __attribute__((weak));
extern "C" int __real_poll(pollfd* fds, nfds_t count, int timeoutMs) __attribute__((weak));
extern "C" int __real_pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* deadline)
    __attribute__((weak));

namespace {

std::atomic<bool> s_held{false};
std::atomic<int64_t> s_nowNs{0};                  // the monotonic clock while held
std::atomic<int64_t> s_startNs{0};                // and when it was held
std::atomic<int64_t> s_aheadNs{0};                // added to the system's clock by a release or a skipped sleep
std::atomic<bool> s_skipping{false};              // the holder's sleeps are skipped while not held
// The thread whose sleeps move it: set by the test's thread, read in every thread's sleep.
std::atomic<pthread_t> s_holder{};

}  // namespace

namespace {

int64_t RealNs()
{
    timespec now;
    __real_clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t SystemNs() { return RealNs() + s_aheadNs.load(); }

// What the program's CLOCK_MONOTONIC reads.
int64_t ProgramNs() { return s_held.load() ? s_nowNs.load() : SystemNs(); }

}  // namespace

void HoldClock()
{
    s_nowNs.store(SystemNs());
    s_startNs.store(s_nowNs.load());
    s_holder = pthread_self();
    s_held.store(true);
}

void AdvanceClock(std::chrono::nanoseconds by) { s_nowNs.fetch_add(by.count()); }

std::chrono::nanoseconds HeldTime() { return std::chrono::nanoseconds(s_nowNs.load() - s_startNs.load()); }

bool ClockHeld() { return s_held.load(); }

// The clock goes on from where the held one stood, never back: a held run usually moves
// it faster than the system's, and a runner that goes on stepping after the release
// would see a negative step.
void ReleaseClock()
{
    if (!s_held.exchange(false)) return;
    s_aheadNs.fetch_add(std::max<int64_t>(0, s_nowNs.load() - SystemNs()));
}

void SkipSleeps()
{
    s_holder = pthread_self();
    s_skipping.store(true);
}

extern "C" int __wrap_clock_gettime(clockid_t id, timespec* ts)
{
    if (id != CLOCK_MONOTONIC) return __real_clock_gettime(id, ts);
    const int64_t ns = ProgramNs();
    ts->tv_sec = time_t(ns / 1000000000);
    ts->tv_nsec = long(ns % 1000000000);
    return 0;
}

extern "C" int __wrap_nanosleep(const timespec* request, timespec* remaining)
{
    const bool held = s_held.load();
    if ((!held && !s_skipping.load()) || !pthread_equal(pthread_self(), s_holder.load())) return __real_nanosleep(request, remaining);
    (held ? s_nowNs : s_aheadNs).fetch_add(int64_t(request->tv_sec) * 1000000000 + request->tv_nsec);
    if (remaining != nullptr) *remaining = timespec{};
    return 0;
}

// std::chrono::steady_clock::now(), which reads CLOCK_MONOTONIC too.
extern "C" int64_t __wrap__ZNSt6chrono3_V212steady_clock3nowEv()
{
    if (!s_held.load()) return __real__ZNSt6chrono3_V212steady_clock3nowEv() + s_aheadNs.load();
    return s_nowNs.load();
}

// A bounded wait on the holding thread looks at the descriptors, and when none is ready
// moves the clock by the whole wait and looks again: what a wait that nothing ended
// early would see at its end.
extern "C" int __wrap_poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    if (!s_held.load() || timeoutMs <= 0 || !pthread_equal(pthread_self(), s_holder.load())) return __real_poll(fds, count, timeoutMs);
    const int ready = __real_poll(fds, count, 0);
    if (ready != 0) return ready;
    s_nowNs.fetch_add(int64_t(timeoutMs) * 1000000);
    return __real_poll(fds, count, 0);
}

// A timed wait's deadline was read from the wrapped clock, but the kernel waits on the
// system's: it is moved by the difference first. Without it, a thread that sleeps a
// millisecond while the held clock stands a minute ahead sleeps a minute, and one whose
// clock stands behind never sleeps. The program's conditions wait on CLOCK_MONOTONIC.
extern "C" int __wrap_pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* deadline)
{
    const int64_t aheadNs = ProgramNs() - RealNs();
    const int64_t ns = std::max<int64_t>(0, int64_t(deadline->tv_sec) * 1000000000 + deadline->tv_nsec - aheadNs);
    const timespec system{time_t(ns / 1000000000), long(ns % 1000000000)};
    return __real_pthread_cond_timedwait(cond, mutex, &system);
}
