// One frame of the game's heaviest drawing: 10,000 draw_sprite_ext calls through the
// direct entry compiled code uses, and 10,000 draw_rectangle calls through the built-in
// table by id as compiled code makes them, each into the vertex batch on the CPU alone
// (no GL: the batch is recorded and dropped), against filling the same vertices into a
// plain array (the floor any drawing pays). Items are calls, so the rates give the
// time per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "builtins/draw_builtins.h"
#include "builtins/sprite_draw_builtins.h"
#include "core/qf_value.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "gfx/gl_device.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "peer_ratio.h"
#include "runner/game_file.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"

namespace {

constexpr int kCalls = 10000;

struct Vertex { float x, y, z; uint32_t colour; float u, v; };

int SpriteIndex()
{
    static int index = -1;
    static QFTPageEntry page{};
    if (index < 0) {
        g_GraphicsInitialised = false;           // records and batches only: nothing is drawn
        static uint8_t pixels[64 * 64 * 4];
        const int32_t id = GR_Texture_Create_And_Fill(64, 64, pixels, sizeof pixels, 6, eTextureFlags_None);
        page = QFTPageEntry{4, 4, 32, 24, 0, 0, 32, 24, 32, 24, int16_t(id)};
        index = Sprite_AddEmpty("spr_bench");
        CSprite* s = Sprite_Data(index);
        s->i_tpe = {&page};
        s->i_numb = 1;
        s->i_width = 32;
        s->i_height = 24;
        s->i_xorig = 16;
        s->i_yorig = 12;
        s->ComputeCullRadius();
        CSprite::ms_ignoreCull = true;
        InitDrawingFunctions();
        QFTWS_draw_set_alpha(1.0f);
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

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Builtins", "/PlainArray"});
