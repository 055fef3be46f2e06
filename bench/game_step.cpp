// One game step of a room whose instances each have a step event doing a little work
// (move by their speed, keep a running sum), at 1,000 and 10,000 instances, against a
// plain C++ loop doing the same work over a std::vector of the same fields: the floor
// that the step's dispatch, stage walks and collection add to. Reports µs per step and
// per instance; compare the two rows of one size for the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <vector>

#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "runner/game_step.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "support/gc_support.h"
#include "support/room_support.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), Timing_Init(), true);

// The work of one step event.
struct Mover {
    float x, y, hspeed, vspeed, total;
};
inline void Work(float& x, float& y, float hspeed, float vspeed, float& total)
{
    x += hspeed;
    y += vspeed;
    total += x * 0.5f + y;
}

float g_sink = 0.0f;
std::map<int, double> g_floorMicros;               // the plain loop's µs per step, by instance count

// Times the loop; sets the per-step and per-instance counters, and the ratio to the
// plain loop of the same size once that has run.
template <typename F>
double Measure(benchmark::State& state, int count, bool againstFloor, F&& step)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) step();
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                          double(state.iterations());
    state.counters["us_per_step"] = micros;
    state.counters["ns_per_instance"] = micros * 1000.0 / count;
    auto floor = g_floorMicros.find(count);
    if (againstFloor && floor != g_floorMicros.end()) state.counters["ratio_to_plain_loop"] = micros / floor->second;
    return micros;
}
void StepEvent(CInstance* self, CInstance*)
{
    float total = self->i_depth;
    Work(self->i_x, self->i_y, 0.25f, -0.5f, total);
    self->i_depth = total;
}

void BM_GameStep(benchmark::State& state)
{
    const int count = int(state.range(0));
    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_mover_Step_0", StepEvent)}};
    LoadedObjects objects{{{"mover", -1, {{EVENT_STEP, 0, 0}}}}};
    Create_Object_Lists();
    MakeGlobalRoot();
    g_GameTimer.SetFixed(true);
    g_GameTimer.SetFrameRate(60.0);
    {
        TestRoom room;
        for (int i = 0; i < count; ++i) room.Place(0, 100001 + i, float(i % 640));
        Measure(state, count, true, [] { DoAStep(); });
        room.Clear();
    }
    FreeEveryObject();
    g_GameTimer.SetFrameRate(0.0);
}

void BM_PlainLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<Mover> movers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) movers[size_t(i)] = Mover{float(i % 640), 0.0f, 0.25f, -0.5f, 0.0f};
    g_floorMicros[count] = Measure(state, count, false, [&] {
        for (Mover& m : movers) Work(m.x, m.y, m.hspeed, m.vspeed, m.total);
        benchmark::DoNotOptimize(movers.data());
        benchmark::ClobberMemory();
    });
    g_sink += movers[0].total;
}

// The floor first, so that each step row can print its ratio to it.
BENCHMARK(BM_PlainLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
