// The runner's clock and sleeps, the local wall-clock time, and CTimingSource, which
// turns per-frame clock readings into a frame length, an accumulated game time and a
// frame rate. The clock is monotonic: setting the wall clock back never moves it backwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

extern int64_t g_TimingStart;                     // monotonic clock at Timing_Init, microseconds
extern uint32_t g_SleepMargin;                    // milliseconds a precise sleep busy-waits ("-sleepmargin")

extern bool g_bLocalTime;                         // calendar in local time (true) or UTC; the date built-ins set it

void Timing_Init();                               // once, before other threads start
// The wall clock broken down, in local time or UTC by g_bLocalTime: seconds, minutes,
// hours, day of month, month from 0, years since 1900, weekday from 0 for Sunday.
tm CurrentTimeToTM();
// The wall clock in seconds since the epoch: the system's, or the fixed time set for a
// test. Everything that reads the calendar (the current_* variables, the date
// built-ins) reads it here, so one setting moves them all.
time_t Timing_WallClock();
void Timing_FixWallClock(time_t seconds);         // until Timing_FreeWallClock
void Timing_FreeWallClock();
int64_t Timing_Time();                            // microseconds since Timing_Init (before it: since boot)
void Timing_Sleep(int64_t micros, bool precise);  // precise: sleep, then busy-wait the last g_SleepMargin ms
void Timing_Wait(int64_t micros, bool precise);   // the same as Timing_Sleep

// The two decisions of Timing_Sleep, apart so they can be checked without sleeping.
int64_t Timing_SleepLength(int64_t micros);       // 0 for no wait, else capped at three seconds
int64_t Timing_CoarseSleep(int64_t micros);       // part of a precise wait given to the system sleep

// Frame timing. All fields but m_paused are atomic, so other threads may read
// the frame length and rate while the main thread updates.
class CTimingSource {
public:
    constexpr explicit CTimingSource(bool fixed = false) : m_fixed(fixed) {}

    void Reset();
    void SetFrameRate(double rate);
    int64_t Update();                             // advances one frame; returns the new last time
    double GetFPS() const;

    int64_t GetElapsed() const { return m_elapsed.load(); }
    int64_t GetDelta() const { return m_delta.load(); }
    int64_t GetLastTime() const { return m_lastTime.load(); }
    double GetFrameRate() const { return m_frameRate.load(); }
    bool IsFixed() const { return m_fixed.load(); }
    void SetFixed(bool fixed) { m_fixed.store(fixed); }
    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }

private:
    std::atomic<int64_t> m_elapsed{0};            // game time accumulated, microseconds
    std::atomic<int64_t> m_lastTime{0};           // clock at the last update, microseconds
    bool m_paused = false;                        // updates add nothing to m_elapsed; main thread only
    std::atomic<bool> m_fixed{false};             // with a positive rate every frame lasts 1 / rate
    std::atomic<double> m_frameRate{0.0};         // frames per second, 0 for none
    std::atomic<int64_t> m_delta{0};              // length of the last frame, microseconds
};

extern CTimingSource g_GameTimer;                 // updated once per frame by the main loop
