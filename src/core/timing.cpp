// The clock (CLOCK_MONOTONIC, counted from Timing_Init), the local wall-clock time,
// the plain and precise sleeps, and the frame timing sources, the game timer among them.
#include "core/timing.h"

#include <cerrno>
#include <ctime>

int64_t g_TimingStart = 0;
uint32_t g_SleepMargin = 10;
bool g_bLocalTime = true;

constinit CTimingSource g_GameTimer(true);

namespace {

std::atomic<bool> g_wallClockFixed{false};
std::atomic<int64_t> g_wallClockSeconds{0};
constexpr int64_t kMaxSleep = 3000000;            // no single wait is longer than three seconds
constexpr double kMaxFrameMicros = 1e12;          // bounds the frame of an absurdly low fixed rate

// The monotonic clock, not the wall clock: a wall clock set back or forward (by hand or
// by time synchronisation) would run every frame length, game time and deadline
// backwards or jump them by the change.
int64_t MonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SystemSleep(int64_t micros)
{
    timespec left{time_t(micros / 1000000), long(micros % 1000000) * 1000};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

}  // namespace

// ---------------------------------------------------------------- clock and sleeps

void Timing_Init()
{
    g_TimingStart = MonotonicMicros();
}

time_t Timing_WallClock()
{
    return g_wallClockFixed.load() ? time_t(g_wallClockSeconds.load()) : time(nullptr);
}

void Timing_FixWallClock(time_t seconds)
{
    g_wallClockSeconds.store(int64_t(seconds));
    g_wallClockFixed.store(true);
}

void Timing_FreeWallClock() { g_wallClockFixed.store(false); }

tm CurrentTimeToTM()
{
    const time_t now = Timing_WallClock();
    tm broken{};
    if (g_bLocalTime) localtime_r(&now, &broken);
    else gmtime_r(&now, &broken);
    return broken;
}

int64_t Timing_Time()
{
    return MonotonicMicros() - g_TimingStart;
}

int64_t Timing_SleepLength(int64_t micros)
{
    if (micros <= 0)
        return 0;
    return micros < kMaxSleep ? micros : kMaxSleep;
}

int64_t Timing_CoarseSleep(int64_t micros)
{
    int64_t coarse = micros - 1000 * int64_t(g_SleepMargin);
    return coarse >= 1 ? coarse : 0;
}

void Timing_Sleep(int64_t micros, bool precise)
{
    micros = Timing_SleepLength(micros);
    if (micros == 0)
        return;
    if (!precise) {
        SystemSleep(micros);
        return;
    }
    int64_t start = Timing_Time();
    int64_t coarse = Timing_CoarseSleep(micros);
    if (coarse > 0)
        SystemSleep(coarse);
    for (;;) {
        int64_t now = Timing_Time();
        if (now >= start + micros || now < start)
            break;
    }
}

void Timing_Wait(int64_t micros, bool precise)
{
    Timing_Sleep(micros, precise);
}

// ---------------------------------------------------------------- CTimingSource

void CTimingSource::Reset()
{
    m_elapsed.store(0);
    m_lastTime.store(m_frameRate.load() > 0.0 ? Timing_Time() : 0);
    m_delta.store(0);
    m_paused = false;
}

void CTimingSource::SetFrameRate(double rate)
{
    m_frameRate.store(rate);
    Reset();
}

int64_t CTimingSource::Update()
{
    double rate = m_frameRate.load();
    int64_t last = m_lastTime.load();
    int64_t now;
    if (rate > 0.0 && m_fixed.load()) {
        double frame = 1.0 / rate * 1000000.0;
        now = last + int64_t(frame < kMaxFrameMicros ? frame : kMaxFrameMicros);
    } else {
        now = Timing_Time();
    }
    int64_t delta = now - last;
    m_delta.store(delta);
    if (!m_paused)
        m_elapsed.fetch_add(delta);
    m_lastTime.store(now);
    return now;
}

double CTimingSource::GetFPS() const
{
    double rate = m_frameRate.load();
    if (rate > 0.0 && m_fixed.load())
        return rate;
    int64_t delta = m_delta.load();
    if (delta <= 0)
        return 30.0;
    return 1000000.0 / double(delta);
}
