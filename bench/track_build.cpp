// Building one stage's road (track_build of the first USA stage, laid out from the
// profile in tests/data/game/track_profiles.txt: 4145 segments with their points,
// scenery and markers) in the booted game, against building the same number of plain
// C++ segment structs with the same number of roadside sprites: the floor that values,
// structs and the script calls add to. Counters: ms per build and the ratio to the
// plain build. A build is done within one game step, so it must stay under 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/instance.h"
#include "platform/shell.h"
#include "road/road.h"
#include "runner/room_main.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameFunc f_array_length{"array_length"}, f_gc_collect{"gc_collect"};
GameVar v_segs{"segs"}, v_sprites{"sprites"}, v_stage_get{"stage_get"}, v_stage_shapes{"stage_shapes"},
    v_stage_shape{"stage_shape"}, v_stage_themes{"stage_themes"}, v_stage_water{"stage_water"},
    v_stage_features{"stage_features"}, v_theme{"theme"}, v_water{"water"}, v_feature{"feature"},
    v_shape{"shape"}, v_len{"len"}, v_idx{"idx"};

CInstance* Self() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

// Boots the game once, headless and silent, up to the title room's first steps.
bool Booted()
{
    static const bool booted = [] {
        static std::string game = TW_GAME_DATA_FILE;
        static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                               const_cast<char*>("-headless"), const_cast<char*>("-noaudio"), nullptr};
        if (!Shell_Launch(5, argv)) return false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int steps = 0;
        while (steps < 2 && std::chrono::steady_clock::now() < limit && !Shell_Ended()) {
            Shell_HandleEvents();
            Shell_TimerTick();
            if (Current_Room == 1) ++steps;
        }
        return Current_Room == 1;
    }();
    return booted;
}

// Until the stage rules are in, the record holds what the build reads.
QFRValue& StageRecord(SCRIPT_PARAMS)
{
    const QFRValue s = Arg(argc, args, 0);
    result = NewEmptyStruct(self, other);
    SetMember(result, v_idx, s);
    SetMember(result, v_theme, Index(Global(v_stage_themes), s));
    SetMember(result, v_water, Index(Global(v_stage_water), s));
    SetMember(result, v_feature, Index(Global(v_stage_features), s));
    SetMember(result, v_shape, Index(Global(v_stage_shapes), s));
    SetMember(result, v_len, 3985);
    return result;
}

// The first stage's profile, the first "curves" and "slopes" rows of the table.
void UseFirstProfile()
{
    std::ifstream in(TW_SOURCE_DIR "/tests/data/game/track_profiles.txt");
    std::string line;
    QFRValue rows[2] = {Array(Self(), Self()), Array(Self(), Self())};
    int filled = 0;
    while (filled < 2 && std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag != "curves" && tag != "slopes") continue;
        double x;
        for (int i = 0; words >> x; ++i) SetIndex(rows[filled], i, x);
        ++filled;
    }
    Run(Self(), Self(), tws_Script_track_use_cup, 0);
    if (IsUndefined(Global(v_stage_get))) BindGlobal(v_stage_get, StageRecord);
    SetIndex(Global(v_stage_shapes), 0, New(Self(), Self(), v_stage_shape, rows[0], rows[1]));
}

// A whole collection, in the game step that follows.
void CollectInAStep()
{
    Call(Self(), Self(), f_gc_collect);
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
        count += int(Call(Self(), Self(), f_array_length, Member(Index(segs, i), v_sprites)).val);
    return count;
}

void BM_TrackBuild(benchmark::State& state)
{
    if (!Booted()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    UseFirstProfile();
    // Each build starts as a race start does: the previous road collected.
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CollectInAStep();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        Run(Self(), Self(), tws_Script_track_build, 0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    g_buildMillis = total / double(state.iterations());
    g_segments = int(Call(Self(), Self(), f_array_length, Global(v_segs)).val);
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
        Run(Self(), Self(), tws_Script_road_reset);
        Run(Self(), Self(), tws_Script_road_add_road, 0, int(state.range(0)), 0, 0, 0);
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
