// Building one stage's road (track_build of the first USA stage: 4145 segments with
// their points, scenery and markers) in the booted game, against building the same number of plain
// C++ segment structs with the same number of roadside sprites: the floor that values,
// structs and the script calls add to; and the same plain build as Lua tables under
// LuaJIT (bench/lua/track_build.lua), which must build the same segments before it is
// timed. Counters: ms per build and the ratio to the plain and Lua builds. A build is
// done within one game step, so it must stay under 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "game_title.h"
#include "lua_peer.h"
#include "peer_ratio.h"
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

void BM_TrackBuild_Game(benchmark::State& state)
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

void BuildPlain(std::vector<Segment>& road)
{
    road = {};
    double y = 0;
    for (int i = 0; i < g_segments; ++i) {
        const double next = y + 0.5 * (i % 7);
        road.push_back({i, {0, y, 200.0 * i, 0, 0, 0, 0, 0}, {0, next, 200.0 * (i + 1), 0, 0, 0, 0, 0}, 0.1 * (i % 5),
                        i % 6 < 3, {}, {}, 0, 0, 0, 0, -16000, -16000, 16000});
        y = next;
    }
    for (int k = 0; k < g_sprites; ++k) road[(k * 7) % g_segments].sprites.push_back({24, 0, 1.5, 1, -1, 0});
}

void BM_TrackBuild_Plain(benchmark::State& state)
{
    if (g_segments == 0) {
        state.SkipWithError("runs after the track build");
        return;
    }
    std::vector<Segment> road;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        BuildPlain(road);
        benchmark::DoNotOptimize(road.data());
    }
    const double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                          double(state.iterations());
    state.counters["ms_per_build"] = millis;
    state.counters["ratio_build_to_plain"] = g_buildMillis / millis;
}

// Every figure of the road, segment by segment, in the order of the struct's fields.
uint64_t Checksum(const std::vector<Segment>& road)
{
    WorkChecksum sum;
    sum.Add(double(road.size()));
    for (const Segment& s : road) {
        sum.Add(s.index);
        for (const Point& p : {s.p1, s.p2})
            for (double figure : {p.wx, p.wy, p.wz, p.sx, p.sy, p.sw, p.scale, p.camz}) sum.Add(figure);
        for (double figure : {s.curve, double(s.dark), s.clip, s.fog, s.apron, double(s.tunnel), s.tclip, s.txl, s.txr})
            sum.Add(figure);
        sum.Add(double(s.sprites.size()));
        for (const Sprite& sp : s.sprites)
            for (double figure : {double(sp.spr), double(sp.frm), sp.off, sp.scl, double(sp.egg), double(sp.anim)})
                sum.Add(figure);
        sum.Add(double(s.cars.size()));
    }
    return sum.Value();
}

uint64_t Checksum(LuaPeer& lua)
{
    static const char* const kPoint[] = {"wx", "wy", "wz", "sx", "sy", "sw", "scale", "camz"};
    static const char* const kSegment[] = {"curve", "dark", "clip", "fog", "apron", "tunnel", "tclip", "txl", "txr"};
    static const char* const kSprite[] = {"spr", "frm", "off", "scl", "egg", "anim"};
    lua_State* L = lua.State();
    // The number of elements of the table at the top, added and given.
    const auto count = [&](WorkChecksum& sum) {
        const int n = lua_istable(L, -1) ? int(lua_objlen(L, -1)) : -1;
        sum.Add(n);
        return n;
    };
    WorkChecksum sum;
    lua_getglobal(L, "road");
    const int segments = count(sum);
    for (int i = 1; i <= segments; ++i) {
        lua_rawgeti(L, -1, i);
        sum.Add(lua.Field("index"));
        for (const char* point : {"p1", "p2"}) {
            lua_getfield(L, -1, point);
            for (const char* field : kPoint) sum.Add(lua.Field(field));
            lua_pop(L, 1);
        }
        for (const char* field : kSegment) sum.Add(lua.Field(field));
        lua_getfield(L, -1, "sprites");
        const int sprites = count(sum);
        for (int k = 1; k <= sprites; ++k) {
            lua_rawgeti(L, -1, k);
            for (const char* field : kSprite) sum.Add(lua.Field(field));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        lua_getfield(L, -1, "cars");
        count(sum);
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return sum.Value();
}

// The same build as Lua tables; each build starts as the game's does, with the previous
// road collected.
void BM_TrackBuild_Lua(benchmark::State& state)
{
    if (g_segments == 0) {
        state.SkipWithError("runs after the track build");
        return;
    }
    LuaPeer lua("track_build.lua");
    lua.Call("build", {double(g_segments), double(g_sprites)});
    std::vector<Segment> plain;
    BuildPlain(plain);
    if (!lua.Ready()) {
        state.SkipWithError(lua.Error().c_str());
        return;
    }
    if (Checksum(lua) != Checksum(plain)) {
        state.SkipWithError("the Lua build's segments differ from the plain build's");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lua.Call("drop", {});
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        lua.Call("build", {double(g_segments), double(g_sprites)});
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (!lua.Ready()) {
        state.SkipWithError(lua.Error().c_str());
        return;
    }
    const double millis = total / double(state.iterations());
    state.counters["ms_per_build"] = millis;
    state.counters["ratio_build_to_lua"] = g_buildMillis / millis;
}

}  // namespace

BENCHMARK(BM_TrackBuild_Game)->Name("BM_TrackBuild/Game")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadSegments)->Arg(1000)->Arg(4145)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackBuild_Plain)->Name("BM_TrackBuild/Plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackBuild_Lua)->Name("BM_TrackBuild/Lua")->Unit(benchmark::kMillisecond);

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/Plain"}, PeerRule{"/Game", "/Lua"});
