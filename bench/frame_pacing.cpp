// Frame pacing against the system's monotonic clock: 600 headless ticks of the main
// loop at 60 steps per second should take 10.0 s (within 1 %). Its peer is a plain
// loop sleeping until each frame's deadline on std::chrono::steady_clock. Reports the
// seconds each took, the error against 10 s, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/threads.h"
#include "core/timing.h"
#include "data/buffer_manager.h"
#include "runner/game_step.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "runner/room_main.h"
#include "support/gc_support.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), Timing_Init(), true);

constexpr int kFrames = 600;
constexpr double kExpected = 10.0;                 // seconds
double g_peerSeconds = 0.0;

void Report(benchmark::State& state, double seconds)
{
    state.counters["seconds"] = seconds;
    state.counters["error_percent"] = 100.0 * (seconds - kExpected) / kExpected;
    if (g_peerSeconds > 0.0) state.counters["ratio_to_sleep_loop"] = seconds / g_peerSeconds;
}

void BM_SleepUntilLoop(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= kFrames; ++frame)
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(frame) * 1000000 / 60));
        g_peerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, g_peerSeconds);
}

void BM_MainLoop60(benchmark::State& state)
{
    MakeGlobalRoot();
    if (g_pBufferMutex == nullptr) g_pBufferMutex = new Mutex("g_pBufferMutex");
    CRoom* room = new CRoom();
    Run_Room = room;
    g_GameTimer.SetFixed(true);
    g_GameTimer.SetFrameRate(60.0);
    double seconds = 0.0;
    for (auto _ : state) {
        Run_Running = true;
        MainLoop_Init();
        MainLoop_Process();                        // the first tick starts the clock
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame) MainLoop_Process();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, seconds);
    Run_Running = false;
    Run_Room = nullptr;
    delete room;
    FreeEveryObject();
}

BENCHMARK(BM_SleepUntilLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainLoop60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
