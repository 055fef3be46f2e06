// Building one stage's road (track_build of the first USA stage: 4145 segments with
// their points, scenery and markers) in the booted game, against the same build written
// as plain C++ over plain structs (plain_track.h) and as Lua tables under LuaJIT
// (bench/lua/track_build.lua), both fed the game's stage record copied once untimed.
// Before they are timed, both must build the road the game built, every segment's
// fields, points and roadside sprites alike (the hidden extras drawn from a clock fixed
// for that one build). Counters: ms per build and the ratio to the plain and Lua builds.
// BM_TrackBuild/Interleaved times the three in interleaved rounds: the figures to judge by.
// A build is done within one game step, so it must stay under 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <utility>
#include <string>
#include <vector>

#include "core/gc_thread.h"
#include "core/qf_value.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "game_title.h"
#include "interleaved.h"
#include "lua_peer.h"
#include "peer_ratio.h"
#include "plain_track.h"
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
    timerFunc();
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

GameVar v_index{"index"}, v_p1{"p1"}, v_p2{"p2"}, v_cars{"cars"}, v_shape{"shape"}, v_curves{"curves"},
    v_slopes{"slopes"}, v_water{"water"}, v_len{"len"}, v_theme{"theme"}, v_feature{"feature"}, v_idx{"idx"};
const GameVar kPointVars[] = {GameVar("wx"), GameVar("wy"), GameVar("wz"), GameVar("sx"),
                              GameVar("sy"), GameVar("sw"), GameVar("scale"), GameVar("camz")};
const GameVar kSegmentVars[] = {GameVar("curve"), GameVar("dark"), GameVar("clip"), GameVar("fog"), GameVar("apron"),
                                GameVar("tunnel"), GameVar("tclip"), GameVar("txl"), GameVar("txr")};
const GameVar kSpriteVars[] = {GameVar("spr"), GameVar("frm"), GameVar("off"),
                               GameVar("scl"), GameVar("egg"), GameVar("anim")};

// Every figure of the game's built road, in the order Checksum(road) adds them.
uint64_t GameChecksum()
{
    WorkChecksum sum;
    const QFRValue segs = Global(v_segs);
    const int n = int(Call(TitleSelf(), TitleSelf(), f_array_length, segs).val);
    sum.Add(n);
    for (int i = 0; i < n; ++i) {
        const QFRValue seg = Index(segs, i);
        sum.Add(Real(Member(seg, v_index)));
        for (const GameVar* point : {&v_p1, &v_p2})
            for (const GameVar& field : kPointVars) sum.Add(Real(Member(Member(seg, *point), field)));
        for (const GameVar& field : kSegmentVars) sum.Add(Real(Member(seg, field)));
        const QFRValue sprites = Member(seg, v_sprites);
        const int count = int(Call(TitleSelf(), TitleSelf(), f_array_length, sprites).val);
        sum.Add(count);
        for (int k = 0; k < count; ++k)
            for (const GameVar& field : kSpriteVars) sum.Add(Real(Member(Index(sprites, k), field)));
        sum.Add(Real(Call(TitleSelf(), TitleSelf(), f_array_length, Member(seg, v_cars))));
    }
    return sum.Value();
}

// The stage's inputs, copied once from the game's stage record; its extras' seed comes
// from a clock fixed for the check, so that the peers can take the same one.
plain_track::Stage g_stage;
bool g_stageFits = false;                          // a shaped coast stage with the beach landmarks
uint64_t g_gameSum = 0;
constexpr time_t kCheckClock = 1767225600;
const int32_t kCheckEggSeed = plain_track::ClockSeed(int64_t(kCheckClock) * 1000000);

// randomize's seed of now, as each timed build of the game draws it.
int32_t LiveEggSeed()
{
    return plain_track::ClockSeed(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

void TakeStage(const QFRValue& st)
{
    g_stage = {};
    g_stage.index = int(Real(Member(st, v_idx)));
    g_stage.water = Real(Member(st, v_water));
    g_stage.len = Real(Member(st, v_len));
    const QFRValue shape = Member(st, v_shape);
    const QFRValue curves = Member(shape, v_curves), slopes = Member(shape, v_slopes);
    const int p = int(Call(TitleSelf(), TitleSelf(), f_array_length, curves).val);
    for (int i = 0; i < p; ++i) {
        g_stage.curves.push_back(Real(Index(curves, i)));
        g_stage.slopes.push_back(Real(Index(slopes, i)));
    }
    g_stageFits = p >= 2 && Member(st, v_theme) == Str("coast") && Member(st, v_feature) == Str("beach") &&
                  (g_stage.water == -1 || g_stage.water == 1);
}

// Every figure of the road, segment by segment, in the order of the struct's fields.
uint64_t Checksum(const std::vector<plain_track::Segment>& road)
{
    WorkChecksum sum;
    sum.Add(double(road.size()));
    for (const plain_track::Segment& s : road) {
        sum.Add(s.index);
        for (const plain_track::Point& p : {s.p1, s.p2})
            for (double figure : {p.wx, p.wy, p.wz, p.sx, p.sy, p.sw, p.scale, p.camz}) sum.Add(figure);
        for (double figure : {s.curve, double(s.dark), s.clip, s.fog, s.apron, s.tunnel, s.tclip, s.txl, s.txr})
            sum.Add(figure);
        sum.Add(double(s.sprites.size()));
        for (const plain_track::Sprite& sp : s.sprites)
            for (double figure : {sp.spr, sp.frm, sp.off, sp.scl, sp.egg, sp.anim}) sum.Add(figure);
        sum.Add(double(s.cars.size()));
    }
    return sum.Value();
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
    // One more build with the clock fixed, whose extras the peers can draw alike.
    CollectInAStep();
    Timing_FixWallClock(kCheckClock);
    TakeStage(Run(TitleSelf(), TitleSelf(), tws_Script_track_build, 0));
    Timing_FreeWallClock();
    g_gameSum = GameChecksum();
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

// Empty when the plain build makes the game's road from the check's clock, else why not.
std::string PlainDiffers(plain_track::Build& build)
{
    if (g_segments == 0 || !g_stageFits)
        return g_segments == 0 ? "runs after the track build" : "the stage is not the one ported";
    build.Run(g_stage, kCheckEggSeed);
    return Checksum(build.segs) == g_gameSum ? "" : "the plain build's road differs from the game's";
}

void BM_TrackBuild_Plain(benchmark::State& state)
{
    plain_track::Build build;
    const std::string differs = PlainDiffers(build);
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        build.Run(g_stage, LiveEggSeed());
        benchmark::DoNotOptimize(build.segs.data());
    }
    const double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                          double(state.iterations());
    state.counters["ms_per_build"] = millis;
    state.counters["ratio_build_to_plain"] = g_buildMillis / millis;
}

// The stage's profile as the Lua globals curves and slopes.
void GiveProfile(LuaPeer& lua)
{
    lua_State* L = lua.State();
    for (const auto& [name, values] : {std::pair{"curves", &g_stage.curves}, std::pair{"slopes", &g_stage.slopes}}) {
        lua_createtable(L, int(values->size()), 0);
        for (size_t i = 0; i < values->size(); ++i) {
            lua_pushnumber(L, (*values)[i]);
            lua_rawseti(L, -2, int(i + 1));
        }
        lua_setglobal(L, name);
    }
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

// Empty when the Lua build makes the game's road from the check's clock, else why not.
std::string LuaDiffers(LuaPeer& lua)
{
    if (g_segments == 0) return "runs after the track build";
    if (!g_stageFits) return "the stage is not the one ported";
    GiveProfile(lua);
    lua.Call("build", {double(g_stage.index), g_stage.water, g_stage.len, double(kCheckEggSeed)});
    if (!lua.Ready()) return lua.Error();
    return Checksum(lua) == g_gameSum ? "" : "the Lua build's road differs from the game's";
}

// The same build as Lua tables; each build starts as the game's does, with the previous
// road collected.
void BM_TrackBuild_Lua(benchmark::State& state)
{
    LuaPeer lua("track_build.lua");
    const std::string differs = LuaDiffers(lua);
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lua.Call("drop", {});
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        lua.Call("build", {double(g_stage.index), g_stage.water, g_stage.len, double(LiveEggSeed())});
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

// The three builds in interleaved rounds (interleaved.h), the figures to judge by: the
// argument's count of rounds, ten builds of each a round, each build of ours and of the
// Lua peer after the previous road's collection, untimed. Ours a second time with the
// collector's thread waited for before the timing starts: on one core the thread's
// taking apart of the previous road would otherwise share it with the build, where the
// Lua peer's collection is over before its build starts.
void BM_TrackBuild_Interleaved(benchmark::State& state)
{
    plain_track::Build build;
    LuaPeer lua("track_build.lua");
    for (const std::string& differs : {PlainDiffers(build), LuaDiffers(lua)})
        if (!differs.empty()) {
            state.SkipWithError(differs.c_str());
            return;
        }
    const auto millisOf = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    Interleaved rounds("track build", "ms a build");
    rounds.Peer("Game", [&] {
        CollectInAStep();
        return millisOf([] { Run(TitleSelf(), TitleSelf(), tws_Script_track_build, 0); });
    });
    rounds.Peer("Game, collector's thread idle first", [&] {
        CollectInAStep();
        WaitForGCThread();
        return millisOf([] { Run(TitleSelf(), TitleSelf(), tws_Script_track_build, 0); });
    });
    rounds.Peer("Plain", [&] {
        return millisOf([&] {
            build.Run(g_stage, LiveEggSeed());
            benchmark::DoNotOptimize(build.segs.data());
        });
    });
    rounds.Peer("Lua", [&] {
        lua.Call("drop", {});
        return millisOf([&] { lua.Call("build", {double(g_stage.index), g_stage.water, g_stage.len, double(LiveEggSeed())}); });
    });
    for (auto _ : state) rounds.Go(int(state.range(0)), 10);
    if (!lua.Ready()) {
        state.SkipWithError(lua.Error().c_str());
        return;
    }
    rounds.Report(state, {{"Game", "Plain"}, {"Game", "Lua"}});
}

}  // namespace

BENCHMARK(BM_TrackBuild_Game)->Name("BM_TrackBuild/Game")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadSegments)->Arg(1000)->Arg(4145)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackBuild_Plain)->Name("BM_TrackBuild/Plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackBuild_Lua)->Name("BM_TrackBuild/Lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackBuild_Interleaved)->Name("BM_TrackBuild/Interleaved")->Arg(21)->Iterations(1)->Unit(benchmark::kMillisecond);

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/Plain"}, PeerRule{"/Game", "/Lua"});
