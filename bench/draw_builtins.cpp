// One frame of the game's heaviest drawing: 10,000 draw_sprite_ext calls through the
// direct entry compiled code uses, and 10,000 draw_rectangle calls through the built-in
// table by id as compiled code makes them, against filling the same vertices into a
// plain array (the floor any drawing pays). Items are calls, so the rates give the time
// per call.
// Twice: on the CPU alone (no GL: the batch is recorded and dropped), and on llvmpipe
// through SDL's offscreen driver with the batch really sent every frame. The GL runs
// time the calls alone (their reported time), and apart from them the clear, the
// sending of the batch, the wait for llvmpipe and the swap (gl_ms_per_frame), with the
// draw calls each frame makes. llvmpipe's threads draw the batches sent part-way while
// the calls go on, so on a busy machine the calls' time holds their contention too;
// LP_NUM_THREADS=0 keeps all of llvmpipe's work inside the GL calls.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/draw_builtins.h"
#include "builtins/sprite_draw_builtins.h"
#include "core/console.h"
#include "core/qf_value.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "offscreen_gl.h"
#include "peer_ratio.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"

namespace {

constexpr int kCalls = 10000;

struct Vertex { float x, y, z; uint32_t colour; float u, v; };

QFTPageEntry s_page{};

// The sprite's texture page: a 64 x 64 opaque pattern with the frame at (4, 4). Made
// again after the GL device opens, which empties the texture table.
void MakeSpriteTexture()
{
    static uint8_t pixels[64 * 64 * 4];
    for (int i = 0; i < 64 * 64; ++i) {
        pixels[4 * i] = uint8_t(i * 7);
        pixels[4 * i + 1] = uint8_t(i >> 4);
        pixels[4 * i + 2] = 0x80;
        pixels[4 * i + 3] = 0xFF;
    }
    const int32_t id = GR_Texture_Create_And_Fill(64, 64, pixels, sizeof pixels, 6, eTextureFlags_None);
    s_page = QFTPageEntry{4, 4, 32, 24, 0, 0, 32, 24, 32, 24, int16_t(id)};
}

int SpriteIndex()
{
    static int index = -1;
    if (index < 0) {
        const bool graphics = g_GraphicsInitialised;
        g_GraphicsInitialised = false;           // the texture keeps its pixels until first bound
        MakeSpriteTexture();
        g_GraphicsInitialised = graphics;
        index = Sprite_AddEmpty("spr_bench");
        CSprite* s = Sprite_Data(index);
        s->i_tpe = {&s_page};
        s->i_numb = 1;
        s->i_width = 32;
        s->i_height = 24;
        s->i_xorig = 16;
        s->i_yorig = 12;
        s->ComputeCullRadius();
        CSprite::ms_ignoreCull = true;
        InitDrawingFunctions();
        QFTWS_draw_set_alpha(1.0f);
        QFTWS_draw_set_colour(0xFFFFFF);
    }
    return index;
}

void SpriteExtCalls(int sprite)
{
    for (int q = 0; q < kCalls; ++q)
        QFTWS_draw_sprite_ext(nullptr, sprite, 0.0f, float(q % 640), float(q / 640), 1.5f, 1.5f, float(q) * 0.05f,
                              0xFFFFFF, 1.0f);
}

void RectangleCalls(int id)
{
    QFRValue args[5] = {QFRValue(0.0), QFRValue(0.0), QFRValue(0.0), QFRValue(0.0), QFRValue(0.0)};
    QFRValue* pointers[5] = {&args[0], &args[1], &args[2], &args[3], &args[4]};
    QFRValue result;
    for (int q = 0; q < kCalls; ++q) {
        const double x = q % 640, y = q / 640;
        args[0] = QFRValue(x);
        args[1] = QFRValue(y);
        args[2] = QFRValue(x + 8);
        args[3] = QFRValue(y + 4);
        QFTWS_CallLegacyFunction(nullptr, nullptr, result, 5, id, pointers);
    }
}

int RectangleId()
{
    SpriteIndex();
    int id = -1;
    Code_Function_Find("draw_rectangle", &id);
    return id;
}

void FillSprites(Vertex* w)
{
    for (int q = 0; q < kCalls; ++q, w += 6) {
        const float x = float(q % 640), y = float(q / 640), a = float(q) * 0.05f * 3.14159265f / 180.0f;
        const float s = std::sin(a), c = std::cos(a);
        const float l = -1.5f * 16, t = -1.5f * 12, r = l + 1.5f * 32, b = t + 1.5f * 24;
        auto at = [&](float dx, float dy, float u, float v) {
            return Vertex{x + c * dx + s * dy, y - s * dx + c * dy, 0, 0xFFFFFFFFu, u, v};
        };
        w[0] = at(l, t, 0.0625f, 0.0625f);
        w[1] = at(r, t, 0.5625f, 0.0625f);
        w[2] = at(r, b, 0.5625f, 0.4375f);
        w[3] = w[2];
        w[4] = at(l, b, 0.0625f, 0.4375f);
        w[5] = w[0];
    }
}

void FillRectangles(Vertex* w)
{
    for (int q = 0; q < kCalls; ++q, w += 6) {
        const float x = float(q % 640), y = float(q / 640);
        const float l = x, t = y, r = x + 9.01f, b = y + 5.01f;
        w[0] = {l, t, 0, 0xFFFFFFFFu, 0, 0};
        w[1] = {r, t, 0, 0xFFFFFFFFu, 0, 0};
        w[2] = {r, b, 0, 0xFFFFFFFFu, 0, 0};
        w[3] = w[2];
        w[4] = {l, b, 0, 0xFFFFFFFFu, 0, 0};
        w[5] = w[0];
    }
}

void BM_SpriteExt_Builtins(benchmark::State& state)
{
    const int sprite = SpriteIndex();
    g_GraphicsInitialised = false;                // batches close without drawing
    for (auto _ : state) {
        SpriteExtCalls(sprite);
        Graphics::Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_SpriteExt_Builtins)->Name("BM_SpriteExt/Builtins")->Unit(benchmark::kMicrosecond);

void BM_SpriteExt_PlainArray(benchmark::State& state)
{
    std::vector<Vertex> out(size_t(kCalls) * 6);
    for (auto _ : state) {
        FillSprites(out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_SpriteExt_PlainArray)->Name("BM_SpriteExt/PlainArray")->Unit(benchmark::kMicrosecond);

void BM_Rectangle_Builtins(benchmark::State& state)
{
    const int id = RectangleId();
    g_GraphicsInitialised = false;
    for (auto _ : state) {
        RectangleCalls(id);
        Graphics::Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_Rectangle_Builtins)->Name("BM_Rectangle/Builtins")->Unit(benchmark::kMicrosecond);

void BM_Rectangle_PlainArray(benchmark::State& state)
{
    std::vector<Vertex> out(size_t(kCalls) * 6);
    for (auto _ : state) {
        FillRectangles(out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_Rectangle_PlainArray)->Name("BM_Rectangle/PlainArray")->Unit(benchmark::kMicrosecond);

// The whole frame: both sets of calls.
void BM_Frame_Builtins(benchmark::State& state)
{
    const int sprite = SpriteIndex(), id = RectangleId();
    g_GraphicsInitialised = false;
    for (auto _ : state) {
        SpriteExtCalls(sprite);
        RectangleCalls(id);
        Graphics::Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls * 2);
}
BENCHMARK(BM_Frame_Builtins)->Name("BM_Frame/Builtins")->Unit(benchmark::kMicrosecond);

void BM_Frame_PlainArray(benchmark::State& state)
{
    std::vector<Vertex> out(size_t(kCalls) * 12);
    for (auto _ : state) {
        FillSprites(out.data());
        FillRectangles(out.data() + size_t(kCalls) * 6);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls * 2);
}
BENCHMARK(BM_Frame_PlainArray)->Name("BM_Frame/PlainArray")->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- on llvmpipe

constexpr int kWidth = 640, kHeight = 480;
using Clock = std::chrono::steady_clock;

// The GL device on llvmpipe, with the sprite's texture made again in its fresh table.
bool OpenContext(std::string* why)
{
    SpriteIndex();
    if (!OpenBenchGLDevice("bench draw built-ins", kWidth, kHeight, why)) return false;
    MakeSpriteTexture();
    return true;
}

enum Draws { kSprites = 1, kRectangles = 2 };

// The back buffer's pixel where the first row of sprites and rectangles lies.
uint32_t Drawn()
{
    uint32_t p = 0;
    glReadPixels(100, kHeight - 1 - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p & 0xFFFFFFu;
}

// Frames of the chosen calls. Each set of calls is timed, less the driver's draws made
// within it, and its batch is then sent; the clear, the sending, llvmpipe's drawing and
// the swap are the GL's share of the frame.
void GLFrames(benchmark::State& state, int draws)
{
    if (!GLOpened(state, OpenContext)) return;
    g_GraphicsInitialised = true;
    const int sprite = SpriteIndex(), id = RectangleId();
    double glSeconds = 0;
    int64_t drawCalls = 0;
    auto seconds = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    for (auto _ : state) {
        const int before = g_numVertexBatches;
        double ours = 0;
        auto t = Clock::now();
        Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        glSeconds += seconds(t);
        auto run = [&](auto&& calls) {
            DriverDrawSeconds() = 0;
            t = Clock::now();
            calls();
            ours += seconds(t) - DriverDrawSeconds();
            glSeconds += DriverDrawSeconds();
            t = Clock::now();
            Graphics::Flush();
            glSeconds += seconds(t);
        };
        if ((draws & kSprites) != 0) run([&] { SpriteExtCalls(sprite); });
        if ((draws & kRectangles) != 0) run([&] { RectangleCalls(id); });
        t = Clock::now();
        glFinish();
        if (drawCalls == 0 && Drawn() == 0) {     // the first frame only
            state.SkipWithError("the frame left the screen black");
            break;
        }
        Backend::SwapBuffers();
        glSeconds += seconds(t);
        drawCalls += g_numVertexBatches - before;
        state.SetIterationTime(ours);
    }
    const double frames = double(state.iterations());
    const int perFrame = kCalls * (((draws & kSprites) != 0) + ((draws & kRectangles) != 0));
    state.SetItemsProcessed(int64_t(frames) * perFrame);
    state.counters["gl_ms_per_frame"] = glSeconds * 1e3 / frames;
    state.counters["draw_calls"] = double(drawCalls) / frames;
}

void BM_GLSpriteExt(benchmark::State& state) { GLFrames(state, kSprites); }
BENCHMARK(BM_GLSpriteExt)->Name("BM_SpriteExt/Builtins_GL")->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_GLRectangle(benchmark::State& state) { GLFrames(state, kRectangles); }
BENCHMARK(BM_GLRectangle)->Name("BM_Rectangle/Builtins_GL")->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_GLFrame(benchmark::State& state) { GLFrames(state, kSprites | kRectangles); }
BENCHMARK(BM_GLFrame)->Name("BM_Frame/Builtins_GL")->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Builtins_GL", "/PlainArray"}, PeerRule{"/Builtins", "/PlainArray"});
