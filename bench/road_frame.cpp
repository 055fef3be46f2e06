// One road frame (road_render) of the first USA stage in the booted game: 240 segments
// projected and painted, the full sprite pass with 30 traffic cars and the rival, drawn
// through the runner's GL device on Mesa. Against it, the floor: writing the same number
// of vertices into a plain array, and the same writes into Lua tables under LuaJIT
// (bench/lua/road_frame.lua), which must hold the same vertices before they are timed.
// And the road's hot path on its own: reading and writing a segment's field through the
// runtime, against a plain struct's field.
// Counters: us per frame (wall), the main thread's CPU, the driver's draws in it (wall and
// CPU) and the CPU left for the runner and the game, the vertices, the draw calls the
// batch issued and the drawing built-ins called; a race frame must stay under 1.5 ms of
// CPU. Beside each peer, the runner's CPU a frame over the peer's time (runner_to_plain,
// runner_to_lua).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_batch.h"
#include "lua_peer.h"
#include "race_scene.h"
#include "peer_ratio.h"
#include "road/road.h"
#include "road_draw_log.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameFunc f_array_push{"array_push"};
GameVar v_segs{"segs"}, v_cars{"cars"}, v_rival{"rival"}, v_theme{"theme"}, v_water{"water"}, v_feature{"feature"},
    v_active{"active"}, v_z{"z"}, v_off{"off"}, v_spr{"spr"}, v_frm{"frm"}, v_fade{"fade"},
    v_blink_dir{"blink_dir"}, v_sx{"sx"}, v_sy{"sy"}, v_pos{"pos"}, v_x{"x"}, v_name{"name"}, v_fog{"fog"},
    v_blink_on{"blink_on"};

constexpr int kCameraSegment = 404;
constexpr int kTrafficCars = 30;

// Boots the game once, headless and silent, up to the title room's first steps, and
// builds the stage with its traffic and rival. The palette.
const QFRValue* Scene()
{
    static QFRValue th;
    static const bool ready = [] {
        if (!BootDrawnGame()) return false;
        CInstance* self = TitleSelf();
        Run(self, self, tws_Script_track_use_cup, 0);
        const QFRValue st = Run(self, self, tws_Script_track_build, 0);
        th = Run(self, self, tws_Script_theme_set, Member(st, v_theme), Member(st, v_water), Member(st, v_feature));
        SetGlobal(v_blink_on, true);
        // Cars spread over the drawn range, every third one signalling.
        for (int k = 0; k < kTrafficCars; ++k) {
            const int seg = kCameraSegment + 3 + k * 7;
            QFRValue car = NewEmptyStruct(self, self);
            SetMember(car, v_active, true);
            SetMember(car, v_z, 200.0 * seg + 60);
            SetMember(car, v_off, (k % 5 - 2) * 0.3);
            SetMember(car, v_spr, AssetRef(kAssetSprite, 135));
            SetMember(car, v_frm, k % 6);
            SetMember(car, v_fade, 1);
            SetMember(car, v_blink_dir, k % 3 == 0 ? 1 : 0);
            SetMember(car, v_sx, -1000);
            SetMember(car, v_sy, -1000);
            Call(self, self, f_array_push, Member(Index(Global(v_segs), seg), v_cars), car);
        }
        QFRValue rival = NewEmptyStruct(self, self);
        SetMember(rival, v_active, true);
        SetMember(rival, v_pos, 200.0 * (kCameraSegment + 20));
        SetMember(rival, v_x, 0.3);
        SetMember(rival, v_spr, AssetRef(kAssetSprite, 28));
        SetMember(rival, v_frm, 0);
        SetMember(rival, v_name, Str("RIVAL"));
        SetGlobal(v_rival, rival);
        return true;
    }();
    return ready ? &th : nullptr;
}

double Pos() { return 200.0 * kCameraSegment + 50; }

// The vertices one frame puts into the batch, counted from its recorded calls.
long g_vertices = 0, g_calls = 0, g_batches = 0;
double g_frameMicros = 0, g_runnerMicros = 0;            // wall, and CPU less the driver's

void CountFrame(const QFRValue& th)
{
    Graphics::Flush();
    const int32_t before = g_numVertexBatches;
    Run(TitleSelf(), TitleSelf(), tws_Script_road_render, th, Pos(), 0.1);
    Graphics::Flush();
    g_batches = g_numVertexBatches - before;
    RoadDrawLog log(false);
    Run(TitleSelf(), TitleSelf(), tws_Script_road_render, th, Pos(), 0.1);
    g_calls = long(log.Lines().size());
    long vertices = 0;
    int precision = 24;
    for (const std::string& line : log.Lines()) {
        if (line.rfind("draw_vertex_colour", 0) == 0) vertices += 1;
        else if (line.rfind("draw_primitive_end", 0) == 0) vertices += 2;  // a strip of 4 is 6 listed vertices
        else if (line.rfind("draw_rectangle_colour", 0) == 0 || line.rfind("draw_sprite", 0) == 0) vertices += 6;
        else if (line.rfind("draw_set_circle_precision", 0) == 0) precision = std::stoi(line.substr(26));
        else if (line.rfind("draw_circle", 0) == 0) vertices += 3 * precision;
        else if (line.rfind("draw_text_transformed_colour", 0) == 0) vertices += 6 * 5;
    }
    g_vertices = vertices;
}

void BM_RoadFrame_Game(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th == nullptr) {
        state.SkipWithError("the game did not boot");
        return;
    }
    CountFrame(*th);
    DriverDrawSeconds() = 0;
    DriverDrawCpuMicros() = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = ThreadCpuMicros();
        const auto start = std::chrono::steady_clock::now();
        Run(TitleSelf(), TitleSelf(), tws_Script_road_render, *th, Pos(), 0.1);
        Graphics::Flush();
        wall += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuMicros() - cpuStart;
        // The driver finishes the frame, as presenting it would make it: frames left
        // to pile up grow its scene by their vertices (some 170 KB a frame), and the
        // road's draws then paid the page faults of that memory.
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    const double frames = double(state.iterations());
    g_frameMicros = wall / frames;
    state.counters["us_per_frame"] = g_frameMicros;
    state.counters["cpu_us"] = cpu / frames;
    state.counters["driver_us"] = DriverDrawSeconds() * 1e6 / frames;
    state.counters["driver_cpu_us"] = DriverDrawCpuMicros() / frames;
    g_runnerMicros = (cpu - DriverDrawCpuMicros()) / frames;
    state.counters["runner_cpu_us"] = g_runnerMicros;
    state.counters["vertices"] = double(g_vertices);
    state.counters["draw_calls"] = double(g_batches);
    state.counters["drawing_calls"] = double(g_calls);
    if (g_frameMicros >= 1500) state.SetLabel("over the 1.5 ms of a race frame");
}
BENCHMARK(BM_RoadFrame_Game)->Name("BM_RoadFrame/Game")->Unit(benchmark::kMicrosecond);

// The wall time of each of a run's iterations since start.
double MicrosEach(std::chrono::steady_clock::time_point start, const benchmark::State& state)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           double(state.iterations());
}

// The same vertices as the batch keeps them, written into a plain array.
void BM_RoadFrame_PlainVertices(benchmark::State& state)
{
    if (g_vertices == 0) {
        state.SkipWithError("runs after the game's frame");
        return;
    }
    PlainVertices batch(g_vertices);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        batch.Write();
    }
    state.counters["runner_to_plain"] = g_runnerMicros / MicrosEach(start, state);
}
BENCHMARK(BM_RoadFrame_PlainVertices)->Name("BM_RoadFrame/PlainVertices")->Unit(benchmark::kMicrosecond);

uint64_t Checksum(const PlainVertices& batch)
{
    WorkChecksum sum;
    sum.Add(double(batch.Vertices().size()));
    for (const PlainVertices::Vertex& v : batch.Vertices())
        for (double figure : {double(v.x), double(v.y), double(v.z), double(v.colour), double(v.u), double(v.v)})
            sum.Add(figure);
    return sum.Value();
}

// Lua's bitwise results are signed: the colour is taken as the 32 bits it stands for.
uint64_t Checksum(LuaPeer& lua)
{
    lua_State* L = lua.State();
    WorkChecksum sum;
    lua_getglobal(L, "vertices");
    const int count = lua_istable(L, -1) ? int(lua_objlen(L, -1)) : -1;
    sum.Add(count);
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        for (int k = 1; k <= 6; ++k)
            sum.Add(k == 4 ? double(uint32_t(int64_t(lua.Element(k)))) : lua.Element(k));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return sum.Value();
}

// The same vertices written into Lua tables, one a vertex, made once as the batch is.
void BM_RoadFrame_LuaVertices(benchmark::State& state)
{
    if (g_vertices == 0) {
        state.SkipWithError("runs after the game's frame");
        return;
    }
    LuaPeer lua("road_frame.lua");
    lua.Call("setup", {double(g_vertices)});
    lua.Call("write", {});
    PlainVertices batch(g_vertices);
    batch.Write();
    if (!lua.Ready()) {
        state.SkipWithError(lua.Error().c_str());
        return;
    }
    if (Checksum(lua) != Checksum(batch)) {
        state.SkipWithError("the Lua frame's vertices differ from the plain peer's");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lua.Call("write", {});
    }
    state.counters["runner_to_lua"] = g_runnerMicros / MicrosEach(start, state);
    if (!lua.Ready()) state.SkipWithError(lua.Error().c_str());
}
BENCHMARK(BM_RoadFrame_LuaVertices)->Name("BM_RoadFrame/LuaVertices")->Unit(benchmark::kMicrosecond);

// The renderer's most frequent operation: a segment's field read and written through
// the runtime (Member, SetMember by slot), 1000 of each per iteration.
void BM_SegmentField_Game(benchmark::State& state)
{
    if (Scene() == nullptr) {
        state.SkipWithError("the game did not boot");
        return;
    }
    const QFRValue seg = Index(Global(v_segs), kCameraSegment);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            SetMember(seg, v_fog, double(i));
            sum += Member(seg, v_fog).val;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SegmentField_Game)->Name("BM_SegmentField/Game")->Unit(benchmark::kMicrosecond);

struct PlainSegment {
    double clip, fog, apron;
};
void BM_SegmentField_Plain(benchmark::State& state)
{
    PlainSegment seg{};
    PlainSegment* volatile where = &seg;
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            where->fog = double(i);
            sum += where->fog;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SegmentField_Plain)->Name("BM_SegmentField/Plain")->Unit(benchmark::kMicrosecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/PlainVertices"}, PeerRule{"/Game", "/LuaVertices"},
                             PeerRule{"/Game", "/Plain"});
