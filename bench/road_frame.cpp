// One road frame (road_render) of the first USA stage in the booted game: 240 segments
// projected and painted, the full sprite pass with 30 traffic cars and the rival, drawn
// through the runner's GL device on Mesa. Against it, the same frame as plain C++ over
// plain structs (bench/plain_road.h) and as Lua over Lua tables under LuaJIT
// (bench/lua/road_frame.lua): the same logic, ported from the game's scripts and the
// drawing built-ins, from the same input copied out of the game once. Each peer must put
// out the vertices the game's frame puts into the batch, by count and checksum, before
// it is timed. And the road's hot path on its own: reading and writing a segment's field
// through the runtime, against a plain struct's field.
// Counters: us per frame (wall), the main thread's CPU, the driver's draws in it (wall)
// and the time left for the runner and the game (the game run's time), the vertices,
// the draw calls the driver saw, the batches the batch closed and the drawing built-ins
// called; a race frame must stay under 1.5 ms. Beside each peer, the runner's time a
// frame over the peer's (runner_to_plain, runner_to_lua). Each peer is timed twice:
// back to back, and after a drawn frame (PlainAfterFrame, LuaAfterFrame), each of its
// frames then following the game's frame drawn and finished by the driver, as each of
// ours follows the one before. The timed frames run at the clock the peers are given.
// GameWithoutDriver times the same frames with the device off, back to back as the peers
// run: the runner's part without the driver's calls and the cache they leave.
// GameWithoutDraws times them with the device on and every call of it made but the
// draws: what the device's other calls (texture binds, programs, attributes, error
// checks) cost, apart from the cache the driver's draws leave behind them.
// BM_RoadFrameCount runs a fixed count of the same frames, for instruction counts.
// BM_RoadFrame/Interleaved times every row in interleaved rounds: the figures to judge by.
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
#include "draw/font.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "draw/draw_state.h"
#include "draw/text_draw.h"
#include "draw/transforms.h"
#include "foundation/foundation.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "interleaved.h"
#include "lua_peer.h"
#include "plain_road.h"
#include "race/traffic.h"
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
const LiteralConstructor kTrafficCar{tws_Script_traffic_car};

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
        // The hidden extras are placed from a seed of the clock: fixed, every run draws
        // the same frame.
        const FixedRandomize extras(20261213);
        const QFRValue st = Run(self, self, tws_Script_track_build, 0);
        th = Run(self, self, tws_Script_theme_set, Member(st, v_theme), Member(st, v_water), Member(st, v_feature));
        SetGlobal(v_blink_on, true);
        // Cars spread over the drawn range, every third one signalling: traffic_car
        // records, as the race's traffic makes them.
        for (int k = 0; k < kTrafficCars; ++k) {
            const int seg = kCameraSegment + 3 + k * 7;
            QFRValue car = New(self, self, kTrafficCar, k, AssetRef(kAssetSprite, 135), k % 6, 0, 0, 0, false, 160,
                               400, -1000);
            SetMember(car, v_z, 200.0 * seg + 60);
            SetMember(car, v_off, (k % 5 - 2) * 0.3);
            SetMember(car, v_blink_dir, k % 3 == 0 ? 1 : 0);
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

// The frame's clock while its vertices are counted and taken: the rival's pointer bobs
// with it, and an animated roadside sprite's frame comes from it.
constexpr double kFrameMillis = 123456;

void CountFrame(const QFRValue& th)
{
    const FixedClock clock(kFrameMillis);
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

using plain_road::Vertex;

// The vertices each drawing built-in puts into the batch, call by call, read from the
// batch itself: the batch is flushed before every recorded call, so a call's vertices
// start it, and the strips' join vertices (the batch's own) stay out.
class VertexCapture : public BuiltinHooks<VertexCapture> {
public:
    static constexpr std::array<const char*, 13> kNames = RoadDrawLog::kNames;

    VertexCapture() { Graphics::Flush(); }
    // Every call's vertices in order, the last one's taken.
    const std::vector<Vertex>& Finish()
    {
        Harvest();
        return m_vertices;
    }

private:
    friend class BuiltinHooks<VertexCapture>;
    bool Runs(size_t) const { return true; }
    void Record(size_t, int, RValue*) { Harvest(); }
    void Harvest()
    {
        const int n = g_CurrentVertexCount;
        for (int i = 0; n > 0 && g_LastPrimType >= 0 && i < n; ++i) {
            Vertex v{};
            // The 16-byte layout of untextured shapes has no u, v.
            std::memcpy(&v, SrcVerts + size_t(i) * size_t(g_LastVertexSize), g_LastVertexSize >= 24 ? 24 : 16);
            m_vertices.push_back(v);
        }
        Graphics::Flush();
    }

    std::vector<Vertex> m_vertices;
};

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

// The vertices the game's frame puts into the batch, at that clock.
std::vector<Vertex> CaptureFrame(const QFRValue& th)
{
    const FixedClock clock(kFrameMillis);
    VertexCapture capture;
    Run(TitleSelf(), TitleSelf(), tws_Script_road_render, th, Pos(), 0.1);
    return capture.Finish();
}
std::vector<Vertex> g_frameVertices;

GameVar v_wx{"wx"}, v_wy{"wy"}, v_wz{"wz"}, v_curve{"curve"}, v_tunnel{"tunnel"}, v_apron{"apron"},
    v_dark{"dark"}, v_p1{"p1"}, v_p2{"p2"}, v_fog_lut{"fog_lut"}, v_index{"index"}, v_sprites{"sprites"},
    v_anim{"anim"}, v_scl{"scl"}, v_egg{"egg"}, v_bg_far_off{"bg_far_off"}, v_bg_near_off{"bg_near_off"},
    v_fnt{"fnt"}, v_sky{"sky"}, v_kind{"kind"};
GameVar v_grass{"grass"}, v_grass_d{"grass_d"}, v_rumble{"rumble"}, v_rumble_d{"rumble_d"}, v_road{"road"},
    v_road_d{"road_d"}, v_lane{"lane"}, v_water_side{"water_side"}, v_water_d{"water_d"}, v_shore{"shore"},
    v_shore_d{"shore_d"}, v_water_off{"water_off"}, v_shore_w{"shore_w"}, v_sky_top{"sky_top"},
    v_sky_bot{"sky_bot"}, v_sun{"sun"}, v_bg_far{"bg_far"}, v_bg_near{"bg_near"};
// In plain_road::Theme's order.
const GameVar* const kThemeFields[] = {&v_grass,  &v_grass_d, &v_rumble,  &v_rumble_d, &v_road,      &v_road_d,
                                       &v_lane,   &v_fog,     &v_water_side, &v_water, &v_water_d,   &v_shore,
                                       &v_shore_d, &v_water_off, &v_shore_w, &v_sky_top, &v_sky_bot, &v_sun,
                                       &v_bg_far, &v_bg_near};
constexpr size_t kThemeSize = sizeof kThemeFields / sizeof kThemeFields[0];

// Everything the frame reads, copied out of the game and the runner once: the peers'
// input.
struct RoadInput {
    std::vector<plain_road::Segment> segs;
    std::vector<double> fogLut;
    double theme[kThemeSize];
    std::vector<plain_road::Sprite> sprites;
    std::vector<plain_road::Font> fonts;
    plain_road::World world;
};

plain_road::Sprite CopySprite(const CSprite* s)
{
    plain_road::Sprite out;
    if (s == nullptr) return out;
    out = {s->i_width, s->i_height, s->i_xorig, s->i_yorig, s->i_numb, s->i_cullradius, {}};
    for (const QFTPageEntry* entry : s->i_tpe) {
        QFTPageEntry p{};
        if (entry != nullptr) std::memcpy(&p, entry, sizeof p);
        if (p.cropWidth == 0) p.cropWidth = 1;
        if (p.cropHeight == 0) p.cropHeight = 1;
        const RTexture* texture = entry != nullptr ? GR_Texture_Get(p.tp, false, false, false, true) : nullptr;
        out.frames.push_back({p.x, p.y, p.w, p.h, p.xOffset, p.yOffset, p.cropWidth, p.cropHeight,
                              texture != nullptr ? texture->texelW : 0.0f, texture != nullptr ? texture->texelH : 0.0f});
    }
    return out;
}

plain_road::Font CopyFont(const CFontTW* f)
{
    plain_road::Font out;
    out.glyphOfCode.fill(-1);
    if (f == nullptr) return out;
    out.sprite = f->m_Sprite;
    out.ascenderOffset = f->m_AscenderOffset;
    out.lineHeight = f->m_LineHeight;
    out.scaleX = f->m_ScaleX;
    out.scaleY = f->m_ScaleY;
    for (int code = 0; code < 128; ++code) {
        const QFGlyph2* g = f->GetGlyph(code);
        if (g == nullptr) continue;
        plain_road::Glyph glyph{g->width, g->advance, g->xOffset, g->yOffset, {}};
        for (int k = 0; k < g->pairCount; ++k) glyph.pairs.push_back({GlyphPairs(g)[k].previous, GlyphPairs(g)[k].amount});
        out.glyphOfCode[size_t(code)] = int(out.glyphs.size());
        out.glyphs.push_back(std::move(glyph));
    }
    return out;
}

RoadInput CopyInput(const QFRValue& th)
{
    CInstance* self = TitleSelf();
    RoadInput in;
    const QFRValue segs = Global(v_segs);
    const int count = int(Real(ArrayLength(self, self, segs)));
    for (int i = 0; i < count; ++i) {
        const QFRValue seg = Index(segs, i);
        plain_road::Segment s;
        s.index = Real(Member(seg, v_index));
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
        const QFRValue sprites = Member(seg, v_sprites);
        for (int k = 0; k < int(Real(ArrayLength(self, self, sprites))); ++k) {
            const QFRValue r = Index(sprites, k);
            s.sprites.push_back({Real(Member(r, v_spr)), Real(Member(r, v_anim)), Real(Member(r, v_scl)),
                                 Real(Member(r, v_off)), Real(Member(r, v_frm)), Real(Member(r, v_egg))});
        }
        const QFRValue cars = Member(seg, v_cars);
        for (int k = 0; k < int(Real(ArrayLength(self, self, cars))); ++k) {
            const QFRValue c = Index(cars, k);
            s.cars.push_back({bool(Member(c, v_active)), Real(Member(c, v_z)), Real(Member(c, v_off)),
                              Real(Member(c, v_spr)), Real(Member(c, v_frm)), Real(Member(c, v_fade)),
                              Real(Member(c, v_blink_dir)), Real(Member(c, v_sx)), Real(Member(c, v_sy))});
        }
        in.segs.push_back(std::move(s));
    }
    const QFRValue lut = Global(v_fog_lut);
    const int fogs = int(Real(ArrayLength(self, self, lut)));
    for (int n = 0; n < fogs; ++n) in.fogLut.push_back(Real(Index(lut, n)));
    for (size_t k = 0; k < kThemeSize; ++k) in.theme[k] = Real(Member(th, *kThemeFields[k]));
    for (int i = 0; i < g_NumberOfSprites; ++i) in.sprites.push_back(CopySprite(Sprite_Data(i)));
    in.fonts.push_back(CopyFont(Font_Data(int32_t(Real(Global(v_fnt))))));

    plain_road::World& w = in.world;
    w.bgFarOff = Real(Global(v_bg_far_off));
    w.bgNearOff = Real(Global(v_bg_near_off));
    w.now = kFrameMillis;
    w.skyKind = Real(Member(Global(v_sky), v_kind));
    w.font = 0;
    w.blinkOn = bool(Global(v_blink_on));
    w.raceRoom = false;                      // the title room: award_note_egg notes nothing there
    const QFRValue rival = Global(v_rival);
    w.rival = {bool(Member(rival, v_active)), Real(Member(rival, v_pos)), Real(Member(rival, v_x)),
               Real(Member(rival, v_spr)), Real(Member(rival, v_frm)), std::string(static_cast<const char*>(Member(rival, v_name)))};
    w.fixX = g_CoordFixScaleX;
    w.fixY = g_CoordFixScaleY;
    w.glFixY = g_GLCoordFixScaleY;
    w.depth = GR_Depth;
    w.drawAlpha = Draw_Alpha;
    w.drawColour = Draw_Color;
    w.markVerts = uint32_t(g_MarkVerts);
    w.circleSteps = g_circle_steps;
    w.halign = GR_Text_Get_HAlign();
    w.valign = GR_Text_Get_VAlign();
    w.ignoreCull = CSprite::ms_ignoreCull;
    Graphics::GetMatrix(eMatrix_World, w.worldMatrix);
    std::memcpy(w.planes, Graphics::GetViewFrustum().planes, sizeof w.planes);
    w.epsilon = g_TWSMathEpsilon;
    return in;
}

// The scene of the game's drawn frame, which every peer runs after; null, with the
// run skipped, before that frame.
const QFRValue* DrawnScene(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th != nullptr && !g_frameVertices.empty()) return th;
    state.SkipWithError("runs after the game's frame");
    return nullptr;
}

// The plain peer draws no sky event: a run that meets one is skipped.
bool SkyEventUnderWay(benchmark::State& state, const RoadInput& in)
{
    if (in.world.skyKind == 0) return false;
    state.SkipWithError("a sky event is under way");
    return true;
}

plain_road::Theme ThemeOf(const RoadInput& in)
{
    const double* t = in.theme;
    return {t[0],  t[1],  t[2],  t[3],  t[4],  t[5],  t[6],  t[7],  t[8],  t[9],
            t[10], t[11], t[12], t[13], t[14], t[15], t[16], t[17], t[18], t[19]};
}

// One timed frame with its batch flushed: a function of its own, so that Callgrind can
// count a frame alone (--toggle-collect='*TimedFrame*').
[[gnu::noinline]] void TimedFrame(const QFRValue& th)
{
    Run(TitleSelf(), TitleSelf(), tws_Script_road_render, th, Pos(), 0.1);
    Graphics::Flush();
}

// The benchmark's iterations, each one frame timed by the wall clock.
void TimeFrames(benchmark::State& state, const QFRValue& th)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TimedFrame(th);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_RoadFrame_Game(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th == nullptr) {
        state.SkipWithError("the game did not boot");
        return;
    }
    CountFrame(*th);
    g_frameVertices = CaptureFrame(*th);
    // The timed frames are the counted one, at the peers' clock.
    const FixedClock clock(kFrameMillis);
    DriverDrawCpuClock() = false;
    DriverDrawSeconds() = 0;
    DriverDrawCalls() = 0;
    double cpu = 0, wall = 0, runner = 0;
    // The iteration's time is the frame's wall time less the driver's draws', so the
    // printed ratios compare like with like: the driver's draws are no part of the
    // peers' work. On a core of its own the thread leaves it only to wait in a draw;
    // any other time off it counts against the runner.
    for (auto _ : state) {
        const double cpuStart = ThreadCpuMicros(), driverStart = DriverDrawSeconds();
        const auto start = std::chrono::steady_clock::now();
        TimedFrame(*th);
        const double frame = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuMicros() - cpuStart;
        wall += frame;
        const double ours = frame - (DriverDrawSeconds() - driverStart) * 1e6;
        runner += ours;
        state.SetIterationTime(ours * 1e-6);
        // The driver finishes the frame, as presenting it would make it: frames left
        // to pile up grow its scene by their vertices (some 170 KB a frame), and the
        // road's draws then paid the page faults of that memory.
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    DriverDrawCpuClock() = true;
    const double frames = double(state.iterations());
    g_frameMicros = wall / frames;
    state.counters["us_per_frame"] = g_frameMicros;
    state.counters["cpu_us"] = cpu / frames;
    state.counters["driver_us"] = DriverDrawSeconds() * 1e6 / frames;
    g_runnerMicros = runner / frames;
    state.counters["runner_us"] = g_runnerMicros;
    state.counters["vertices"] = double(g_vertices);
    state.counters["draw_calls"] = double(DriverDrawCalls()) / frames;
    state.counters["batches"] = double(g_batches);
    state.counters["drawing_calls"] = double(g_calls);
    state.SetLabel(ChecksumLabel(Checksum(g_frameVertices)) +
                   (g_frameMicros >= 1500 ? ", over the 1.5 ms of a race frame" : ""));
}
BENCHMARK(BM_RoadFrame_Game)->Name("BM_RoadFrame/Game")->UseManualTime()->Unit(benchmark::kMicrosecond);

// While one lives no draw reaches the driver; every other call of the device is made as
// before, so the driver sees the same binds and state without a scene to keep.
class DrawsSkipped {
public:
    DrawsSkipped() { epoxy_glDrawArrays = [](GLenum, GLint, GLsizei) {}; }
    ~DrawsSkipped() { epoxy_glDrawArrays = m_saved; }
    DrawsSkipped(const DrawsSkipped&) = delete;
    DrawsSkipped& operator=(const DrawsSkipped&) = delete;

private:
    PFNGLDRAWARRAYSPROC m_saved = epoxy_glDrawArrays;
};

// The same frames with the device off: the batch fills and closes as before but sends
// nothing, so no driver call runs between the runner's steps. Back to back, as the
// peers' frames run, each finds the one before in the cache: the runner's work alone,
// timed as the peers' is. Its vertices must be the drawn frame's.
void BM_RoadFrame_WithoutDriver(benchmark::State& state)
{
    const QFRValue* th = DrawnScene(state);
    if (th == nullptr) return;
    struct DeviceOff {
        bool saved = g_GraphicsInitialised;
        DeviceOff() { g_GraphicsInitialised = false; }
        ~DeviceOff() { g_GraphicsInitialised = saved; }
    } off;
    const uint64_t sum = Checksum(CaptureFrame(*th));
    if (sum != Checksum(g_frameVertices)) {
        state.SkipWithError("the frame's vertices differ with the device off");
        return;
    }
    const FixedClock clock(kFrameMillis);
    TimeFrames(state, *th);
    state.SetLabel(ChecksumLabel(sum));
}
BENCHMARK(BM_RoadFrame_WithoutDriver)
    ->Name("BM_RoadFrame/GameWithoutDriver")->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same frames with the device on and its draws skipped, back to back: the runner's
// work and the device's calls outside the draws. Its vertices and batches must be the
// drawn frame's.
void BM_RoadFrame_WithoutDraws(benchmark::State& state)
{
    const QFRValue* th = DrawnScene(state);
    if (th == nullptr) return;
    glFinish();
    const DrawsSkipped skipped;
    const uint64_t sum = Checksum(CaptureFrame(*th));
    const FixedClock clock(kFrameMillis);
    const int32_t before = g_numVertexBatches;
    TimedFrame(*th);
    if (sum != Checksum(g_frameVertices) || g_numVertexBatches - before != g_batches) {
        state.SkipWithError("the frame's vertices or batches differ with the draws skipped");
        return;
    }
    TimeFrames(state, *th);
    state.SetLabel(ChecksumLabel(sum));
}
BENCHMARK(BM_RoadFrame_WithoutDraws)
    ->Name("BM_RoadFrame/GameWithoutDraws")->UseManualTime()->Unit(benchmark::kMicrosecond);

// A peer's frames, timed. Back to back (afterFrame false), each finds the data of the
// one before in the cache. Our timed frames never do: each follows the frame before it
// drawn and finished by the driver, which on one core evicts it. With afterFrame, each
// peer frame starts in that state too: the game's frame is drawn and finished before
// it, untimed. The mean wall time of a frame, in microseconds.
template <class Render>
double TimePeerFrames(benchmark::State& state, const QFRValue& th, bool afterFrame, const Render& render)
{
    const FixedClock clock(kFrameMillis);
    double total = 0;
    for (auto _ : state) {
        if (afterFrame) {
            state.PauseTiming();   // out of the peer's CPU time as well
            TimedFrame(th);
            glFinish();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        render();
        const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        total += micros;
        state.SetIterationTime(micros * 1e-6);
    }
    return total / double(state.iterations());
}

// The game's frame a fixed number of times, untimed: Callgrind's counts over it compare
// the same frames (--toggle-collect='*TimedFrame*'), and, with the driver's draws
// toggled off as well (--toggle-collect='TimedDrawArrays*'), the runner's part alone.
void BM_RoadFrameCount(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th == nullptr) {
        state.SkipWithError("the game did not boot");
        return;
    }
    const FixedClock clock(kFrameMillis);
    // A frame first: the driver compiles its shaders on first use. It is a TimedFrame
    // too, so that the draws' toggle never turns counting on outside one.
    TimedFrame(*th);
    glFinish();
    DriverDrawCalls() = 0;
    for (auto _ : state) {
        TimedFrame(*th);
        glFinish();
    }
    state.counters["draw_calls"] = double(DriverDrawCalls()) / double(state.iterations());
}
BENCHMARK(BM_RoadFrameCount)->Iterations(20)->Unit(benchmark::kMicrosecond);

// The same frames with the device off, as BM_RoadFrame/GameWithoutDriver times them, for
// Callgrind (--toggle-collect='*TimedFrame*').
void BM_RoadFrameCountWithoutDriver(benchmark::State& state)
{
    const QFRValue* th = Scene();
    if (th == nullptr) {
        state.SkipWithError("the game did not boot");
        return;
    }
    const FixedClock clock(kFrameMillis);
    const bool saved = g_GraphicsInitialised;
    g_GraphicsInitialised = false;
    for (auto _ : state) TimedFrame(*th);
    g_GraphicsInitialised = saved;
}
BENCHMARK(BM_RoadFrameCountWithoutDriver)->Iterations(20)->Unit(benchmark::kMicrosecond);

// The frame once more, untimed, with the road ahead under a tunnel that runs on past the
// drawn range: its walls, ceiling, lamps and portal with the "90" signs, the dark band
// closing it, and the cars' tail lights, none of which the stage shows at the camera.
// The game's vertices and the input as they were then; the stage is put back after.
struct Variant {
    RoadInput in;
    std::vector<Vertex> vertices;
};
const Variant& TunnelVariant(const QFRValue& th)
{
    static Variant variant;
    static bool made = false;
    if (made) return variant;
    made = true;
    const QFRValue segs = Global(v_segs);
    const int count = int(Real(ArrayLength(TitleSelf(), TitleSelf(), segs)));
    const int from = kCameraSegment + 12, to = std::min(count, kCameraSegment + 260);
    std::vector<QFRValue> saved;
    for (int i = from; i < to; ++i) {
        saved.push_back(Member(Index(segs, i), v_tunnel));
        SetMember(Index(segs, i), v_tunnel, i == from ? 2 : 1);
    }
    variant.vertices = CaptureFrame(th);
    variant.in = CopyInput(th);
    for (int i = from; i < to; ++i) SetMember(Index(segs, i), v_tunnel, saved[size_t(i - from)]);
    return variant;
}

// Empty when the plain frame puts out the game's vertices, at the camera and in the
// tunnel, else why not.
std::string PlainDiffers(const QFRValue& th, plain_road::Frame& frame)
{
    frame.Render(Pos(), 0.1);
    if (Checksum(frame.Vertices()) != Checksum(g_frameVertices)) return "the plain frame's vertices differ from the game's";
    const Variant& tunnel = TunnelVariant(th);
    plain_road::Frame inTunnel(tunnel.in.segs, tunnel.in.fogLut, ThemeOf(tunnel.in), tunnel.in.sprites, tunnel.in.fonts,
                               tunnel.in.world);
    inTunnel.Render(Pos(), 0.1);
    if (Checksum(inTunnel.Vertices()) != Checksum(tunnel.vertices))
        return "the plain frame's vertices differ from the game's in a tunnel";
    return {};
}

// The same frame as plain C++ over plain structs.
void BM_RoadFrame_Plain(benchmark::State& state, bool afterFrame)
{
    const QFRValue* th = DrawnScene(state);
    if (th == nullptr) return;
    RoadInput in = CopyInput(*th);
    if (SkyEventUnderWay(state, in)) return;
    plain_road::Frame frame(in.segs, in.fogLut, ThemeOf(in), in.sprites, in.fonts, in.world);
    const std::string differs = PlainDiffers(*th, frame);
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    const double micros = TimePeerFrames(state, *th, afterFrame, [&] {
        frame.Render(Pos(), 0.1);
        benchmark::DoNotOptimize(frame.Vertices().data());
    });
    state.counters["runner_to_plain"] = g_runnerMicros / micros;
    state.counters["vertices"] = double(frame.Vertices().size());
    state.SetLabel(ChecksumLabel(Checksum(frame.Vertices())));
}
BENCHMARK_CAPTURE(BM_RoadFrame_Plain, back_to_back, false)
    ->Name("BM_RoadFrame/Plain")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RoadFrame_Plain, after_frame, true)
    ->Name("BM_RoadFrame/PlainAfterFrame")->UseManualTime()->Unit(benchmark::kMicrosecond);

// The input handed over to the Lua frame, call by call.
void LoadLua(LuaPeer& lua, const RoadInput& in)
{
    const plain_road::World& w = in.world;
    lua.Call("state", {w.fixX, w.fixY, w.glFixY, w.depth, double(w.drawAlpha), double(w.drawColour), double(w.markVerts),
                       double(w.circleSteps), double(w.halign), w.ignoreCull ? 1.0 : 0.0, w.epsilon});
    for (int i = 0; i < 16; ++i) lua.Call("matrix", {double(i + 1), w.worldMatrix[i]});
    for (int i = 0; i < 6; ++i) lua.Call("plane", {double(i + 1), w.planes[i][0], w.planes[i][1], w.planes[i][2], w.planes[i][3]});
    lua.Call("world", {w.bgFarOff, w.bgNearOff, w.now, w.blinkOn ? 1.0 : 0.0, w.raceRoom ? 1.0 : 0.0,
                       w.rival.active ? 1.0 : 0.0, w.rival.pos, w.rival.x, w.rival.spr, w.rival.frm});
    lua_pushstring(lua.State(), w.rival.name.c_str());
    lua_setglobal(lua.State(), "rival_name");
    const double* t = in.theme;
    lua.Call("theme", {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13], t[14],
                       t[15], t[16], t[17], t[18], t[19]});
    for (double f : in.fogLut) lua.Call("fog", {f});
    for (size_t i = 0; i < in.sprites.size(); ++i) {
        const plain_road::Sprite& s = in.sprites[i];
        lua.Call("sprite", {double(i), double(s.width), double(s.height), double(s.xorig), double(s.yorig),
                            double(s.numb), double(s.cullradius)});
        for (const plain_road::Page& p : s.frames)
            lua.Call("page", {double(i), double(p.x), double(p.y), double(p.w), double(p.h), double(p.xOffset),
                              double(p.yOffset), double(p.cropWidth), double(p.cropHeight), p.texelW, p.texelH});
    }
    const plain_road::Font& font = in.fonts[0];
    lua.Call("font", {double(font.sprite), double(font.ascenderOffset), double(font.lineHeight), font.scaleX, font.scaleY});
    for (int code = 0; code < 128; ++code) {
        if (font.glyphOfCode[size_t(code)] < 0) continue;
        const plain_road::Glyph& g = font.glyphs[size_t(font.glyphOfCode[size_t(code)])];
        lua.Call("glyph", {double(code), double(g.frame), double(g.advance), double(g.xOffset), double(g.yOffset)});
        for (const auto& [previous, amount] : g.pairs) lua.Call("kerning", {double(code), double(previous), double(amount)});
    }
    for (const plain_road::Segment& s : in.segs) {
        const double n = lua.Call("segment", {s.index, s.p1.wx, s.p1.wy, s.p1.wz, s.p2.wx, s.p2.wy, s.p2.wz, s.curve,
                                              s.tunnel, s.apron, s.dark ? 1.0 : 0.0});
        for (const plain_road::Roadside& r : s.sprites) lua.Call("roadside", {n, r.spr, r.anim, r.scl, r.off, r.frm, r.egg});
        for (const plain_road::Car& c : s.cars)
            lua.Call("car", {n, c.active ? 1.0 : 0.0, c.z, c.off, c.spr, c.frm, c.fade, c.blink_dir, c.sx, c.sy});
    }
}

// Empty when the Lua frame puts out the game's vertices, at the camera and in the
// tunnel, else why not; the input handed over first.
std::string LuaDiffers(const QFRValue& th, const RoadInput& in, LuaPeer& lua)
{
    LoadLua(lua, in);
    lua.Call("render", {Pos(), 0.1});
    if (!lua.Ready()) return lua.Error();
    if (Checksum(lua) != Checksum(g_frameVertices)) return "the Lua frame's vertices differ from the game's";
    const Variant& tunnel = TunnelVariant(th);
    LuaPeer inTunnel("road_frame.lua");
    LoadLua(inTunnel, tunnel.in);
    inTunnel.Call("render", {Pos(), 0.1});
    if (!inTunnel.Ready() || Checksum(inTunnel) != Checksum(tunnel.vertices))
        return "the Lua frame's vertices differ from the game's in a tunnel";
    return {};
}

// The same frame as Lua over Lua tables, under LuaJIT: the input handed over once, call
// by call.
void BM_RoadFrame_Lua(benchmark::State& state, bool afterFrame)
{
    const QFRValue* th = DrawnScene(state);
    if (th == nullptr) return;
    const RoadInput in = CopyInput(*th);
    LuaPeer lua("road_frame.lua");
    const std::string differs = LuaDiffers(*th, in, lua);
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    const double micros = TimePeerFrames(state, *th, afterFrame, [&] { lua.Call("render", {Pos(), 0.1}); });
    state.counters["runner_to_lua"] = g_runnerMicros / micros;
    if (!lua.Ready()) state.SkipWithError(lua.Error().c_str());
    else state.SetLabel(ChecksumLabel(Checksum(lua)));
}
BENCHMARK_CAPTURE(BM_RoadFrame_Lua, back_to_back, false)
    ->Name("BM_RoadFrame/Lua")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RoadFrame_Lua, after_frame, true)
    ->Name("BM_RoadFrame/LuaAfterFrame")->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every row of the frame in interleaved rounds (interleaved.h), the figures to judge
// by: the argument's count of rounds, 40 frames of each a round. Ours drawn (the
// runner's time: the frame's wall time less the driver's draws, each frame finished by
// the driver after, untimed, as in BM_RoadFrame/Game), with the frame's wall time and
// the driver's draws as rows of their own; ours with the device off, and with the device
// on and its draws skipped, back to back and after a drawn frame (what the frame before
// leaves in the caches, without what each draw of its own takes out of them); each peer
// back to back and after a drawn frame.
void BM_RoadFrame_Interleaved(benchmark::State& state)
{
    const QFRValue* th = DrawnScene(state);
    if (th == nullptr) return;
    RoadInput in = CopyInput(*th);
    if (SkyEventUnderWay(state, in)) return;
    plain_road::Frame frame(in.segs, in.fogLut, ThemeOf(in), in.sprites, in.fonts, in.world);
    LuaPeer lua("road_frame.lua");
    for (const std::string& differs : {PlainDiffers(*th, frame), LuaDiffers(*th, in, lua)})
        if (!differs.empty()) {
            state.SkipWithError(differs.c_str());
            return;
        }
    const FixedClock clock(kFrameMillis);
    const auto microsOf = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    const auto drawnFrame = [&] {
        TimedFrame(*th);
        glFinish();
    };
    const auto plainFrame = [&] {
        frame.Render(Pos(), 0.1);
        benchmark::DoNotOptimize(frame.Vertices().data());
    };
    const auto luaFrame = [&] { lua.Call("render", {Pos(), 0.1}); };
    Interleaved rounds("road frame", "us a frame");
    DriverDrawCpuClock() = false;
    rounds.Peer("Game", [&] {
        const double driverStart = DriverDrawSeconds();
        const double wall = microsOf([&] { TimedFrame(*th); });
        const double driver = (DriverDrawSeconds() - driverStart) * 1e6;
        glFinish();
        rounds.Also("Game, the frame's wall time", wall);
        rounds.Also("Game, the driver's draws in it", driver);
        return wall - driver;
    });
    rounds.Peer("GameWithoutDriver", [&] {
        const bool saved = g_GraphicsInitialised;
        g_GraphicsInitialised = false;
        const double micros = microsOf([&] { TimedFrame(*th); });
        g_GraphicsInitialised = saved;
        return micros;
    });
    rounds.Peer("GameWithoutDraws", [&] {
        const DrawsSkipped skipped;
        return microsOf([&] { TimedFrame(*th); });
    });
    rounds.Peer("GameWithoutDrawsAfterFrame", [&] {
        drawnFrame();
        const DrawsSkipped skipped;
        return microsOf([&] { TimedFrame(*th); });
    });
    rounds.Peer("Plain", [&] { return microsOf(plainFrame); });
    rounds.Peer("PlainAfterFrame", [&] {
        drawnFrame();
        return microsOf(plainFrame);
    });
    rounds.Peer("Lua", [&] { return microsOf(luaFrame); });
    rounds.Peer("LuaAfterFrame", [&] {
        drawnFrame();
        return microsOf(luaFrame);
    });
    for (auto _ : state) rounds.Go(int(state.range(0)), 40);
    DriverDrawCpuClock() = true;
    if (!lua.Ready()) {
        state.SkipWithError(lua.Error().c_str());
        return;
    }
    rounds.Report(state, {{"Game", "Plain"},
                          {"Game", "PlainAfterFrame"},
                          {"Game", "Lua"},
                          {"Game", "LuaAfterFrame"},
                          {"GameWithoutDriver", "Plain"},
                          {"GameWithoutDriver", "Lua"},
                          {"GameWithoutDraws", "Lua"},
                          {"GameWithoutDrawsAfterFrame", "LuaAfterFrame"}});
}
BENCHMARK(BM_RoadFrame_Interleaved)
    ->Name("BM_RoadFrame/Interleaved")->Arg(21)->Iterations(1)->Unit(benchmark::kMillisecond);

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

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/Plain"}, PeerRule{"/Game", "/PlainAfterFrame"},
                             PeerRule{"/Game", "/Lua"}, PeerRule{"/Game", "/LuaAfterFrame"},
                             PeerRule{"/GameWithoutDriver", "/Plain"}, PeerRule{"/GameWithoutDriver", "/Lua"});
