// Building one stage's road (track_build of the first USA stage: 4145 segments with
// their points, scenery and markers) in the booted game, against building the same number of plain
// C++ segment structs with the same number of roadside sprites: the floor that values,
// structs and the script calls add to. Counters: ms per build and the ratio to the
// plain build. A build is done within one game step, so it must stay under 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "game_title.h"
#include "platform/shell.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameFunc f_array_length{"array_length"}, f_gc_collect{"gc_collect"};
GameVar v_segs{"segs"}, v_sprites{"sprites"};

// A whole collection, in the game step that follows.
void CollectInAStep()
{
    Call(TitleSelf(), TitleSelf(), f_gc_collect);
    Shell_HandleEvents();
    Shell_TimerTick();
}

int g_segments = 0, g_sprites = 0;                 // of the built stage
double g_buildMillis = 0;

int SpriteCount()
{
    int count = 0;
    const QFRValue segs = Global(v_segs);
    for (int i = 0; i < g_segments; ++i)
        count += int(Call(TitleSelf(), TitleSelf(), f_array_length, Member(Index(segs, i), v_sprites)).val);
    return count;
}

void BM_TrackBuild(benchmark::State& state)
{
    if (!BootGameToTitle()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    Run(TitleSelf(), TitleSelf(), tws_Script_track_use_cup, 0);
    // Each build starts as a race start does: the previous road collected.
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CollectInAStep();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        Run(TitleSelf(), TitleSelf(), tws_Script_track_build, 0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    g_buildMillis = total / double(state.iterations());
    g_segments = int(Call(TitleSelf(), TitleSelf(), f_array_length, Global(v_segs)).val);
    g_sprites = SpriteCount();
    state.counters["ms_per_build"] = g_buildMillis;
    state.counters["segments"] = g_segments;
    state.counters["sprites"] = g_sprites;
    if (g_buildMillis >= 10) state.SetLabel("over the 10 ms of a game step");
}

// The road alone: the same number of plain segments through road_add_road, no scenery.
void BM_RoadSegments(benchmark::State& state)
{
    if (g_segments == 0) {
        state.SkipWithError("runs after the track build");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CollectInAStep();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        Run(TitleSelf(), TitleSelf(), tws_Script_road_reset);
        Run(TitleSelf(), TitleSelf(), tws_Script_road_add_road, 0, int(state.range(0)), 0, 0, 0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_build"] = total / double(state.iterations());
}

// The same road as plain structs, with the same fields.
struct Point {
    double wx, wy, wz, sx, sy, sw, scale, camz;
};
struct Sprite {
    int spr, frm;
    double off, scl;
    int egg, anim;
};
struct Segment {
    int index;
    Point p1, p2;
    double curve;
    bool dark;
    std::vector<Sprite> sprites;
    std::vector<void*> cars;
    double clip, fog, apron;
    int tunnel;
    double tclip, txl, txr;
};

void BM_PlainStructs(benchmark::State& state)
{
    if (g_segments == 0) {
        state.SkipWithError("runs after the track build");
        return;
    }
    std::vector<Segment> road;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        road = {};
        double y = 0;
        for (int i = 0; i < g_segments; ++i) {
            const double next = y + 0.5 * (i % 7);
            road.push_back({i, {0, y, 200.0 * i, 0, 0, 0, 0, 0}, {0, next, 200.0 * (i + 1), 0, 0, 0, 0, 0}, 0.1 * (i % 5),
                            i % 6 < 3, {}, {}, 0, 0, 0, 0, -16000, -16000, 16000});
            y = next;
        }
        for (int k = 0; k < g_sprites; ++k) road[(k * 7) % g_segments].sprites.push_back({24, 0, 1.5, 1, -1, 0});
        benchmark::DoNotOptimize(road.data());
    }
    const double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                          double(state.iterations());
    state.counters["ms_per_build"] = millis;
    state.counters["ratio_build_to_plain"] = g_buildMillis / millis;
}

}  // namespace

BENCHMARK(BM_TrackBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadSegments)->Arg(1000)->Arg(4145)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStructs)->Unit(benchmark::kMillisecond);
