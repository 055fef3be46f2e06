// One road frame (road_render) of the first USA stage in the booted game: 240 segments
// projected and painted, the full sprite pass with 30 traffic cars and the rival, drawn
// through the runner's GL device on Mesa. And the frame's segment work on its own (the
// camera, the projection, fog and clip limits, the painter's colours and strips) three
// ways: the game's compiled code for it (BM_RoadSegments/Game: road_render's projection loop with the
// game's road_project and road_draw_segment), the same logic as plain C++ over plain
// structs (bench/plain_road.h), and as Lua over Lua tables under LuaJIT
// (bench/lua/road_frame.lua). Each of the three must put the vertices the game's own
// frame puts into the batch for its segments, by count and checksum, before it is timed.
// And the road's hot path on its own: reading and writing a segment's field through the
// runtime, against a plain struct's field.
// Counters: us per frame (wall), the main thread's CPU, the driver's draws in it (wall and
// CPU) and the CPU left for the runner and the game, the vertices, the draw calls the
// batch issued and the drawing built-ins called; a race frame must stay under 1.5 ms of
// CPU. Beside each peer, the runner's CPU for the segment work over the peer's time
// (runner_to_plain, runner_to_lua).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

#include "core/qf_value.h"
#include "core/rvalue_convert.h"
#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/transforms.h"
#include "foundation/foundation.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_batch.h"
#include "lua_peer.h"
#include "plain_road.h"
#include "race_scene.h"
#include "peer_ratio.h"
#include "road/road.h"
#include "road/road_project.h"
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

using plain_road::Vertex;

// The vertices each drawing built-in puts into the batch, call by call, read from the
// batch itself: the batch is flushed before every recorded call, so a call's vertices
// start it, and the strips' join vertices (the batch's own) stay out.
class VertexCapture : public BuiltinHooks<VertexCapture> {
public:
    static constexpr std::array<const char*, 13> kNames = RoadDrawLog::kNames;

    struct Call {
        size_t name;                                 // index into kNames
        std::vector<Vertex> vertices;
    };

    VertexCapture() { Graphics::Flush(); }
    // The calls in order, the last one's vertices taken.
    const std::vector<Call>& Finish()
    {
        Harvest();
        return m_calls;
    }

private:
    friend class BuiltinHooks<VertexCapture>;
    bool Runs(size_t) const { return true; }
    void Record(size_t index, int, RValue*)
    {
        Harvest();
        m_last = index;
    }
    void Harvest()
    {
        const int n = g_CurrentVertexCount;
        if (m_last < kNames.size() && n > 0 && g_LastPrimType >= 0) {
            Call call{m_last, {}};
            for (int i = 0; i < n; ++i) {
                const uint8_t* at = SrcVerts + size_t(i) * size_t(g_LastVertexSize);
                Vertex v{};
                std::memcpy(&v, at, g_LastVertexSize >= 24 ? 24 : 16);  // the 16-byte layout has no u, v
                call.vertices.push_back(v);
            }
            m_calls.push_back(std::move(call));
        }
        Graphics::Flush();
    }

    size_t m_last = kNames.size();
    std::vector<Call> m_calls;
};

bool IsCall(const VertexCapture::Call& call, const char* name) { return std::strcmp(VertexCapture::kNames[call.name], name) == 0; }

// The vertices the game's frame puts into the batch for its segments: the calls after
// the background's scenery tiles, up to the first that is not the segment painter's.
std::vector<Vertex> g_segmentVertices;
void CaptureSegments(const QFRValue& th)
{
    VertexCapture capture;
    Run(TitleSelf(), TitleSelf(), tws_Script_road_render, th, Pos(), 0.1);
    const std::vector<VertexCapture::Call>& calls = capture.Finish();
    size_t k = 0;
    while (k < calls.size() && !IsCall(calls[k], "draw_sprite")) ++k;
    while (k < calls.size() && IsCall(calls[k], "draw_sprite")) ++k;
    g_segmentVertices.clear();
    for (; k < calls.size() && (IsCall(calls[k], "draw_primitive_end") || IsCall(calls[k], "draw_rectangle_colour")); ++k)
        g_segmentVertices.insert(g_segmentVertices.end(), calls[k].vertices.begin(), calls[k].vertices.end());
}

uint64_t Checksum(const std::vector<Vertex>& vertices)
{
    WorkChecksum sum;
    sum.Add(double(vertices.size()));
    for (const Vertex& v : vertices)
        for (double figure : {double(v.x), double(v.y), double(v.z), double(v.colour), double(v.u), double(v.v)})
            sum.Add(figure);
    return sum.Value();
}

// The checksum as the runs' labels show it, for the eye to match.
std::string ChecksumLabel(uint64_t sum)
{
    char text[40];
    std::snprintf(text, sizeof text, "vertices %016llx", static_cast<unsigned long long>(sum));
    return text;
}

// The vertices the Lua frame left in its global `vertices`, `vertex_count` of them.
uint64_t Checksum(LuaPeer& lua)
{
    lua_State* L = lua.State();
    WorkChecksum sum;
    lua_getglobal(L, "vertex_count");
    const int count = lua_isnumber(L, -1) ? int(lua_tonumber(L, -1)) : -1;
    lua_pop(L, 1);
    sum.Add(count);
    lua_getglobal(L, "vertices");
    for (int i = 1; i <= count && lua_istable(L, -1); ++i) {
        lua_rawgeti(L, -1, i);
        for (int k = 1; k <= 6; ++k) sum.Add(lua.Element(k));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return sum.Value();
}

// A value of the game's as a real, whatever its kind (a truth value as 0 or 1).
double Real(const QFRValue& value)
{
    QFRValue copy = value;
    return QFGetReal(&copy, 0);
}

GameVar v_wx{"wx"}, v_wy{"wy"}, v_curve{"curve"}, v_tunnel{"tunnel"}, v_apron{"apron"}, v_dark{"dark"},
    v_p1{"p1"}, v_p2{"p2"}, v_fog_lut{"fog_lut"}, v_index{"index"}, v_clip{"clip"}, v_tclip{"tclip"}, v_txl{"txl"},
    v_txr{"txr"}, v_scale{"scale"}, v_sw{"sw"};
GameVar v_wz{"wz"}, v_grass{"grass"}, v_grass_d{"grass_d"}, v_rumble{"rumble"}, v_rumble_d{"rumble_d"}, v_road{"road"},
    v_road_d{"road_d"}, v_lane{"lane"}, v_water_side{"water_side"}, v_water_d{"water_d"},
    v_shore{"shore"}, v_shore_d{"shore_d"}, v_water_off{"water_off"}, v_shore_w{"shore_w"};
// In plain_road::Theme's order.
const GameVar* const kThemeFields[] = {&v_grass, &v_grass_d, &v_rumble, &v_rumble_d, &v_road, &v_road_d,
                                       &v_lane,  &v_fog,     &v_water_side, &v_water, &v_water_d, &v_shore,
                                       &v_shore_d, &v_water_off, &v_shore_w};

// The stage, the fog table, the palette and the drawing state, copied out of the game
// once: the peers' input.
struct RoadInput {
    std::vector<plain_road::Segment> segs;
    std::vector<double> fogLut;
    double theme[15];
    plain_road::DrawState state;
};
RoadInput CopyInput(const QFRValue& th)
{
    RoadInput in;
    const QFRValue segs = Global(v_segs);
    const int count = int(Real(ArrayLength(TitleSelf(), TitleSelf(), segs)));
    for (int i = 0; i < count; ++i) {
        const QFRValue seg = Index(segs, i);
        plain_road::Segment s;
        for (auto [point, var] : {std::pair{&s.p1, &v_p1}, std::pair{&s.p2, &v_p2}}) {
            const QFRValue p = Member(seg, *var);
            point->wx = Real(Member(p, v_wx));
            point->wy = Real(Member(p, v_wy));
            point->wz = Real(Member(p, v_wz));
        }
        s.curve = Real(Member(seg, v_curve));
        s.tunnel = Real(Member(seg, v_tunnel));
        s.apron = Real(Member(seg, v_apron));
        s.dark = bool(Member(seg, v_dark));
        in.segs.push_back(s);
    }
    const QFRValue lut = Global(v_fog_lut);
    const int fogs = int(Real(ArrayLength(TitleSelf(), TitleSelf(), lut)));
    for (int n = 0; n < fogs; ++n) in.fogLut.push_back(Real(Index(lut, n)));
    for (size_t k = 0; k < 15; ++k) in.theme[k] = Real(Member(th, *kThemeFields[k]));
    in.state = {g_CoordFixScaleX, g_CoordFixScaleY, g_GLCoordFixScaleY, GR_Depth, Draw_Alpha, g_TWSMathEpsilon};
    return in;
}

plain_road::Theme ThemeOf(const RoadInput& in)
{
    const double* t = in.theme;
    return {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13], t[14]};
}

// road_render's segment work as the game's compiled code does it, in its order: the
// camera on the base segment, then per segment the fog, the two points through
// road_project, the clip limits, the tunnel window, and road_draw_segment for each one
// above the clip line.
constexpr int kDrawSegments = 240;
const GameVar* const kProjectionFields[] = {&v_fog, &v_curve, &v_clip, &v_tclip, &v_txl, &v_txr, &v_tunnel};
enum ProjectionField { kFog, kCurve, kClip, kTopClip, kLeftLimit, kRightLimit, kTunnel };
ShapedFieldSite<7> g_projectionSite;

void Project(CInstance* self, const QFRValue& p, const QFRValue& camX, const QFRValue& camY, const QFRValue& camZ)
{
    SQFStackTrace frame("tws_Script_road_project", 1);
    if (RoadProjectReals(frame, p, camX.val, camY.val, camZ.val)) [[likely]] return;
    Run(self, self, tws_Script_road_project, p, camX, camY, camZ);
}

void GameSegments(const QFRValue& th, const QFRValue& pos, const QFRValue& lateral)
{
    CInstance* self = TitleSelf();
    SQFStackTrace frame("tws_Script_road_render", 1);
    const QFRValue base = Run(self, self, tws_Script_road_find_segment, pos);
    const QFRValue baseP1 = Member(base, v_p1), baseP2 = Member(base, v_p2);
    const QFRValue baseY1 = Member(baseP1, v_wy), baseY2 = Member(baseP2, v_wy);
    const QFRValue pct = (pos - Member(baseP1, v_wz)) / double(kSegmentLength);
    const QFRValue camY = Lerp(self, self, baseY1, baseY2, pct) + 1400.0;
    const QFRValue camX = lateral * double(kRoadHalfWidth), camZ = pos;
    const QFRValue segs = Global(v_segs);
    const QFRValue segCount = ArrayLength(self, self, segs);
    const QFRValue baseIndex = Member(base, v_index);
    const QFRValue fogLut = Global(v_fog_lut);
    QFRValue clipLine = 224, curveOffset = 0, curveStep = QFRValue(0) - Member(base, v_curve) * pct;
    QFRValue top = -kNoLimit, left = -kNoLimit, right = kNoLimit;
    ShapedRecord<7> fields(g_projectionSite, kProjectionFields);
    for (int n = 0; n < kDrawSegments; ++n) {
        const QFRValue i = baseIndex + n;
        if (i >= segCount) break;
        const QFRValue seg = Index(segs, i);
        fields.Open(seg);
        fields.Set(kFog, Index(fogLut, n));
        const QFRValue p1 = Member(seg, v_p1), p2 = Member(seg, v_p2);
        Project(self, p1, camX - curveOffset, camY, camZ);
        Project(self, p2, camX - curveOffset - curveStep, camY, camZ);
        fields.Reopen();
        curveOffset += curveStep;
        curveStep += fields[kCurve];
        fields.Set(kClip, clipLine);
        fields.Set(kTopClip, top);
        fields.Set(kLeftLimit, left);
        fields.Set(kRightLimit, right);
        const QFRValue farY = Member(p2, v_sy);
        if (fields[kTunnel] > 0) {
            const QFRValue farX = Member(p2, v_sx), farW = Member(p2, v_sw) * kTunnelHalfWidth;
            top = Max(top, farY - Member(p2, v_scale) * kSpriteWorld * kTunnelHeight);
            left = Max(left, farX - farW);
            right = Min(right, farX + farW);
        }
        if (farY >= clipLine) continue;
        Run(self, self, tws_Script_road_draw_segment, seg, th);
        clipLine = farY;
    }
}

double g_segmentsRunnerMicros = 0;           // the game's segment work: CPU less the driver's

void BM_RoadFrame_GameRoad(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th == nullptr) {
        state.SkipWithError("the game did not boot");
        return;
    }
    CaptureSegments(*th);
    {
        VertexCapture capture;
        GameSegments(*th, Pos(), 0.1);
        std::vector<Vertex> mine;
        for (const VertexCapture::Call& call : capture.Finish())
            mine.insert(mine.end(), call.vertices.begin(), call.vertices.end());
        if (g_segmentVertices.empty() || Checksum(mine) != Checksum(g_segmentVertices)) {
            state.SkipWithError("the segment work's vertices differ from the frame's");
            return;
        }
    }
    DriverDrawCpuMicros() = 0;
    double cpu = 0;
    // The iteration's time is the runner's CPU for it, so the printed ratios compare
    // like with like: the driver's draws are no part of the peers' work.
    for (auto _ : state) {
        const double cpuStart = ThreadCpuMicros(), driverStart = DriverDrawCpuMicros();
        GameSegments(*th, Pos(), 0.1);
        Graphics::Flush();
        const double spent = ThreadCpuMicros() - cpuStart;
        cpu += spent;
        state.SetIterationTime((spent - (DriverDrawCpuMicros() - driverStart)) * 1e-6);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    const double frames = double(state.iterations());
    g_segmentsRunnerMicros = (cpu - DriverDrawCpuMicros()) / frames;
    state.counters["cpu_us"] = cpu / frames;
    state.counters["runner_cpu_us"] = g_segmentsRunnerMicros;
    state.counters["vertices"] = double(g_segmentVertices.size());
    state.SetLabel(ChecksumLabel(Checksum(g_segmentVertices)));
}
BENCHMARK(BM_RoadFrame_GameRoad)->Name("BM_RoadSegments/Game")->UseManualTime()->Unit(benchmark::kMicrosecond);


// The segment work as plain C++ over plain structs.
void BM_RoadFrame_PlainRoad(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th == nullptr || g_segmentVertices.empty()) {
        state.SkipWithError("runs after the game's segment work");
        return;
    }
    const RoadInput in = CopyInput(*th);
    plain_road::Frame frame(in.segs, in.fogLut, ThemeOf(in), in.state);
    frame.Render(Pos(), 0.1);
    if (Checksum(frame.Vertices()) != Checksum(g_segmentVertices)) {
        state.SkipWithError("the plain frame's vertices differ from the game's");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame.Render(Pos(), 0.1);
        benchmark::DoNotOptimize(frame.Vertices().data());
    }
    state.counters["runner_to_plain"] = g_segmentsRunnerMicros / MicrosEach(start, state);
    state.counters["vertices"] = double(frame.Vertices().size());
    state.SetLabel(ChecksumLabel(Checksum(frame.Vertices())));
}
BENCHMARK(BM_RoadFrame_PlainRoad)->Name("BM_RoadSegments/Plain")->Unit(benchmark::kMicrosecond);

// The segment work as Lua over Lua tables, under LuaJIT.
void BM_RoadFrame_LuaRoad(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th == nullptr || g_segmentVertices.empty()) {
        state.SkipWithError("runs after the game's segment work");
        return;
    }
    const RoadInput in = CopyInput(*th);
    LuaPeer lua("road_frame.lua");
    const plain_road::DrawState& d = in.state;
    lua.Call("state", {d.fixX, d.fixY, d.glFixY, d.depth, double(d.drawAlpha), d.epsilon});
    const double* t = in.theme;
    lua.Call("theme", {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13], t[14]});
    for (double f : in.fogLut) lua.Call("fog", {f});
    for (const plain_road::Segment& s : in.segs)
        lua.Call("segment", {s.p1.wx, s.p1.wy, s.p1.wz, s.p2.wx, s.p2.wy, s.p2.wz, s.curve, s.tunnel, s.apron,
                             s.dark ? 1.0 : 0.0});
    lua.Call("frame", {Pos(), 0.1});
    if (!lua.Ready()) {
        state.SkipWithError(lua.Error().c_str());
        return;
    }
    if (Checksum(lua) != Checksum(g_segmentVertices)) {
        state.SkipWithError("the Lua frame's vertices differ from the game's");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lua.Call("frame", {Pos(), 0.1});
    }
    state.counters["runner_to_lua"] = g_segmentsRunnerMicros / MicrosEach(start, state);
    if (!lua.Ready()) state.SkipWithError(lua.Error().c_str());
    else state.SetLabel(ChecksumLabel(Checksum(lua)));
}
BENCHMARK(BM_RoadFrame_LuaRoad)->Name("BM_RoadSegments/Lua")->Unit(benchmark::kMicrosecond);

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

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/Plain"}, PeerRule{"/Game", "/Lua"});
