// Tests of the clock, the sleep decisions and CTimingSource. No assertion depends on
// how fast the machine is: durations are only checked from below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <tuple>

#include "core/timing.h"

TEST(Timing, ClockAdvancesAndNeverGoesBack)
{
    int64_t previous = Timing_Time();
    for (int i = 0; i < 100000; ++i) {
        int64_t now = Timing_Time();
        ASSERT_GE(now, previous);
        previous = now;
    }
    int64_t before = Timing_Time();
    Timing_Sleep(2000, false);
    EXPECT_GE(Timing_Time() - before, 2000);
}

TEST(Timing, SleepLengthIsCappedAtThreeSeconds)
{
    struct Case {
        int64_t asked, slept;
    };
    const Case cases[] = {
        {INT64_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {16666, 16666},
        {2999999, 2999999}, {3000000, 3000000}, {3000001, 3000000},
        {5000000, 3000000}, {INT64_MAX, 3000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Timing_SleepLength(c.asked), c.slept) << c.asked;
}

TEST(Timing, PreciseSleepLeavesTheMarginToTheBusyWait)
{
    const uint32_t saved = g_SleepMargin;
    struct Case {
        uint32_t margin;
        int64_t asked, coarse;
    };
    const Case cases[] = {
        {10, 8000, 0},        // inside the margin: busy-wait only
        {10, 10000, 0},
        {10, 10001, 1},
        {10, 3000000, 2990000},
        {0, 5, 5},
        {4000000, 3000000, 0},    // a margin larger than any wait must not wrap
    };
    for (const Case& c : cases) {
        g_SleepMargin = c.margin;
        EXPECT_EQ(Timing_CoarseSleep(c.asked), c.coarse) << c.margin << " " << c.asked;
    }
    g_SleepMargin = saved;
}

TEST(Timing, SleepsWaitAtLeastTheirLength)
{
    for (bool precise : {false, true}) {
        int64_t before = Timing_Time();
        Timing_Wait(12000, precise);
        EXPECT_GE(Timing_Time() - before, 12000) << "precise " << precise;
    }
    int64_t before = Timing_Time();
    Timing_Sleep(-5000000, true);
    Timing_Sleep(0, true);
    EXPECT_LT(Timing_Time() - before, 3000000);   // returned without waiting the cap
}

// A fixed wall clock moves the local calendar to its day, whatever the system's date,
// and the system's clock comes back when it is freed.
TEST(Timing, AFixedWallClockGivesItsLocalDate)
{
    for (const auto& [year, month, day] : {std::tuple{2026, 12, 10}, {2026, 12, 31}, {2027, 1, 1}, {2024, 2, 29}}) {
        std::tm noon{};
        noon.tm_year = year - 1900;
        noon.tm_mon = month - 1;
        noon.tm_mday = day;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        Timing_FixWallClock(std::mktime(&noon));
        const tm now = CurrentTimeToTM();
        EXPECT_EQ(now.tm_year + 1900, year);
        EXPECT_EQ(now.tm_mon + 1, month);
        EXPECT_EQ(now.tm_mday, day);
        EXPECT_EQ(now.tm_hour, 12);
    }
    Timing_FreeWallClock();
    const time_t system = time(nullptr);
    EXPECT_LE(std::llabs(int64_t(Timing_WallClock()) - int64_t(system)), 2);
}

TEST(TimingSource, FixedRateAdvancesWholeMicrosecondsPerFrame)
{
    CTimingSource source(true);
    source.SetFrameRate(60.0);
    EXPECT_EQ(source.GetElapsed(), 0);
    EXPECT_EQ(source.GetDelta(), 0);
    const int64_t start = source.GetLastTime();
    for (int frame = 1; frame <= 10; ++frame) {
        EXPECT_EQ(source.Update(), start + 16666 * frame);
        EXPECT_EQ(source.GetDelta(), 16666);
    }
    EXPECT_EQ(source.GetElapsed(), 166660);
    EXPECT_DOUBLE_EQ(source.GetFPS(), 60.0);
}

TEST(TimingSource, MeasuredRate)
{
    CTimingSource source;
    EXPECT_DOUBLE_EQ(source.GetFPS(), 30.0);      // never updated
    source.SetFrameRate(60.0);                    // not fixed: the rate is only a hint
    EXPECT_DOUBLE_EQ(source.GetFPS(), 30.0);
    Timing_Sleep(2000, false);
    source.Update();
    EXPECT_GE(source.GetDelta(), 2000);
    EXPECT_DOUBLE_EQ(source.GetFPS(), 1000000.0 / double(source.GetDelta()));
    EXPECT_EQ(source.GetElapsed(), source.GetDelta());
}

TEST(TimingSource, PausedFramesAddNoGameTime)
{
    CTimingSource source(true);
    source.SetFrameRate(50.0);
    source.Update();
    source.SetPaused(true);
    source.Update();
    source.Update();
    EXPECT_EQ(source.GetElapsed(), 20000);
    EXPECT_EQ(source.GetDelta(), 20000);          // frames still have a length
    source.SetPaused(false);
    source.Update();
    EXPECT_EQ(source.GetElapsed(), 40000);

    source.Reset();
    EXPECT_FALSE(source.IsPaused());
    EXPECT_EQ(source.GetElapsed(), 0);
    EXPECT_EQ(source.GetDelta(), 0);
}

TEST(TimingSource, ResetWithoutRateZeroesLastTime)
{
    CTimingSource source(true);
    source.Update();                              // fixed but no rate: measured
    EXPECT_GT(source.GetLastTime(), 0);
    source.SetFrameRate(0.0);
    EXPECT_EQ(source.GetLastTime(), 0);
}

TEST(TimingSource, TinyFixedRateStaysDefined)
{
    CTimingSource source(true);
    source.SetFrameRate(1e-300);
    const int64_t start = source.GetLastTime();
    EXPECT_GT(source.Update(), start);
}

// Read during static initialisation, before any test can touch the game timer.
static const bool s_gameTimerFixedAtStart = g_GameTimer.IsFixed();
static const double s_gameTimerRateAtStart = g_GameTimer.GetFrameRate();

TEST(TimingSource, GameTimerStartsFixedWithoutRate)
{
    EXPECT_TRUE(s_gameTimerFixedAtStart);
    EXPECT_EQ(s_gameTimerRateAtStart, 0.0);
}
