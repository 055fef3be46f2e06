// The soak runner's clock (SkipSleeps in support/held_clock.h): the skipping thread's
// sleeps return at once and move the program's clocks on by what they asked, while
// another thread's sleep and a timed condition wait still last their time on the system's
// clock. Run in a child, since the skipping lasts for the process.
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "support/child_require.h"
#include "support/held_clock.h"

namespace {

int64_t Nanos(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// CLOCK_MONOTONIC_RAW is not the program's clock: it tells how long a wait really took.
constexpr clockid_t kSystem = CLOCK_MONOTONIC_RAW;
constexpr int64_t kShortWait = 30000000;          // 30 ms

void SleepsOfTheSkippingThread()
{
    alarm(120);                                   // a sleep not skipped ends the child here
    const int64_t monotonic = Nanos(CLOCK_MONOTONIC), system = Nanos(kSystem);
    const auto steady = std::chrono::steady_clock::now();
    SkipSleeps();
    const timespec hour{3600, 0};
    REQUIRE(nanosleep(&hour, nullptr) == 0);
    std::this_thread::sleep_for(std::chrono::hours(1));
    const int64_t twoHours = int64_t(7200) * 1000000000;
    REQUIRE(Nanos(CLOCK_MONOTONIC) - monotonic >= twoHours);
    REQUIRE(std::chrono::steady_clock::now() - steady >= std::chrono::hours(2));
    REQUIRE(Nanos(kSystem) - system < twoHours);

    // Another thread's sleep waits for real.
    int64_t slept = 0;
    std::thread other([&] {
        const int64_t begun = Nanos(kSystem);
        const timespec wait{0, long(kShortWait)};
        nanosleep(&wait, nullptr);
        slept = Nanos(kSystem) - begun;
    });
    other.join();
    REQUIRE(slept >= kShortWait);

    // A timed wait's deadline, read from the program's clock two hours ahead, still
    // lies 30 ms away.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_t cond;
    pthread_cond_init(&cond, &attr);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    const int64_t deadline = Nanos(CLOCK_MONOTONIC) + kShortWait, begun = Nanos(kSystem);
    const timespec at{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    pthread_mutex_lock(&mutex);
    int result = 0;
    while ((result = pthread_cond_timedwait(&cond, &mutex, &at)) == 0) {
    }
    pthread_mutex_unlock(&mutex);
    REQUIRE(result == ETIMEDOUT);
    REQUIRE(Nanos(kSystem) - begun >= kShortWait);
    std::_Exit(0);
}

TEST(SkippedSleeps, OnlyTheSkippingThreadsSleepsMoveTheClock)
{
    EXPECT_EXIT(SleepsOfTheSkippingThread(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
