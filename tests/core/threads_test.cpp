// Threads and locks: waking and timing out, the wake mutex's hold count, real
// sleeps of a second or more, and mutual exclusion under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 19.9 ms counts as 19. The lower bounds in the tests leave room
// for this.
int64_t MillisSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A thread that sleeps on its own wake condition once and records the result.
struct Sleeper {
    CThread thread;
    int64_t timeout = -1;
    // Starts at a value that no test expects, so a body that never ran can't pass for one that was
    // woken (0) or timed out (1).
    std::atomic<int> result{-2};

    static int Body(void* arg)
    {
        // With m_passThread at 1 the argument is the CThread itself; its user data leads back to
        // the Sleeper.
        auto* self = static_cast<Sleeper*>(static_cast<CThread*>(arg)->m_pUserData);
        self->result = self->thread.SleepUntilWoken(self->timeout);
        return 0;
    }

    bool Start()
    {
        // Set before the start, since the new thread may read it at once.
        thread.m_passThread = 1;
        return thread.Start(&Body, this, "Sleeper");
    }
};

}  // namespace

TEST(CThread, RunsItsFunctionWithTheChosenArgument)
{
    // Static, so the lambda needs no capture and still converts to a plain function pointer.
    static std::atomic<void*> seen{nullptr};
    auto body = [](void* arg) -> int { seen = arg; return 0; };
    int data = 0;
    for (uint8_t pass : {0, 1}) {
        CThread thread;
        thread.m_passThread = pass;
        ASSERT_TRUE(thread.Start(body, &data, "Test"));
        thread.WaitForExit();
        EXPECT_EQ(seen.load(), pass == 1 ? static_cast<void*>(&thread) : static_cast<void*>(&data));
        EXPECT_FALSE(thread.m_running);
    }
}

TEST(CThread, WakeUpEndsTheSleep)
{
    Sleeper sleeper;
    // Ten seconds in microseconds: a lost wake-up ends the test with result 1 instead of hanging
    // it.
    sleeper.timeout = 10'000'000;
    ASSERT_TRUE(sleeper.Start());
    // A wake-up sent before the thread waits would be forgotten, so the test holds it back until
    // the flag is up.
    while (!sleeper.thread.m_waiting)
        std::this_thread::yield();
    sleeper.thread.WakeUp();
    sleeper.thread.WaitForExit();
    EXPECT_EQ(sleeper.result, 0);
    EXPECT_FALSE(sleeper.thread.m_waiting);
}

TEST(CThread, SleepTimesOut)
{
    Sleeper sleeper;
    sleeper.timeout = 20'000;
    auto start = Clock::now();
    ASSERT_TRUE(sleeper.Start());
    sleeper.thread.WaitForExit();
    EXPECT_EQ(sleeper.result, 1);
    EXPECT_GE(MillisSince(start), 19);
}

TEST(CThread, WakeUpOfAThreadThatIsNotWaitingIsForgotten)
{
    CThread idle;
    ASSERT_TRUE(idle.Start([](void*) { return 0; }, nullptr, "Idle"));
    idle.WaitForExit();
    idle.WakeUp();
    EXPECT_FALSE(idle.m_waiting);
    // The test's own thread sleeps here on the object, whose thread has already ended. Result 1
    // means that the time ran out.
    EXPECT_EQ(idle.SleepUntilWoken(20'000), 1) << "an earlier wake-up is not remembered";
}

TEST(CThread, SleepingReleasesEveryHoldOfTheWakeMutex)
{
    CThread self;
    ASSERT_TRUE(self.Start([](void*) { return 0; }, nullptr, "Holder"));
    self.WaitForExit();
    self.LockConditionMutex();
    // The second lock by the same thread raises the count to 2. If the sleep let go of just one
    // hold, the other thread below would block and the join would never return.
    self.LockConditionMutex();
    EXPECT_EQ(self.m_pWake->holds, 2);
    EXPECT_EQ(self.SleepUntilWoken(1000), 1);
    EXPECT_EQ(self.m_pWake->holds, 0);
    // Released for real: another thread can take it.
    std::thread other([&] { self.LockConditionMutex(); self.UnlockConditionMutex(); });
    other.join();
}

TEST(CThread, SleepOfASecondOrMoreReallySleeps)
{
    auto start = Clock::now();
    // Milliseconds here, while SleepUntilWoken takes microseconds.
    CThread::Sleep(1000);
    EXPECT_GE(MillisSince(start), 990);
}

TEST(Locks, MutualExclusion)
{
    SLock slock;
    Mutex mutex("Test");
    // Plain integers on purpose: if two threads got in at once, increments could be lost and the
    // sums would fall short of 160000.
    int64_t underSLock = 0, underMutex = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                {
                    SLockGuard guard(slock);
                    ++underSLock;
                }
                mutex.Lock();
                mutex.Lock();                     // recursive
                ++underMutex;
                mutex.Unlock();
                mutex.Unlock();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(underSLock, 8 * 20000);
    EXPECT_EQ(underMutex, 8 * 20000);
}

TEST(Locks, TryLockTakesOnlyAFreeOrOwnMutex)
{
    Mutex mutex("Test");
    EXPECT_TRUE(mutex.TryLock()) << "free";
    EXPECT_TRUE(mutex.TryLock()) << "held by this thread: recursive";
    // Starts as true, so the false checked below must come from the other thread.
    bool elsewhere = true;
    std::thread([&] { elsewhere = mutex.TryLock(); }).join();
    EXPECT_FALSE(elsewhere) << "held by another thread";
    // Two successful TryLocks need two unlocks; after the first one the mutex is still held.
    mutex.Unlock();
    mutex.Unlock();
    std::thread([&] {
        elsewhere = mutex.TryLock();
        if (elsewhere)
            mutex.Unlock();
    }).join();
    EXPECT_TRUE(elsewhere) << "let go";
}

TEST(CThread, HardwareThreads)
{
    EXPECT_GE(CThread::GetNumAvailableHardwareThreads(), 1);
}
