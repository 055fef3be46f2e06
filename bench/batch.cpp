// The vertex batch: 100,000 textured quads through Graphics::AllocVerts, drawn by
// llvmpipe (SDL's offscreen driver) with one texture and with 8 alternating textures,
// reporting vertices per second and draw calls; and the CPU cost per quad against
// filling a plain vertex array of the same vertices (the floor any batch pays).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/builtin_shaders.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "offscreen_gl.h"
#include "peer_ratio.h"

namespace {

constexpr int kQuads = 100000;

struct Vertex { float x, y, z; uint32_t colour; float u, v; };

// Eight 2 x 2 textures, uploaded on first bind.
uint8_t s_pixels[8][16];
Texture s_textures[8];

Texture* TextureFor(int quad, int textures)
{
    Texture* t = &s_textures[quad % textures];
    if (t->pixels == nullptr) {
        t->width = t->height = 2;
        t->pixels = s_pixels[quad % textures];
    }
    return t;
}

inline void WriteQuad(Vertex* v, float x, float y)
{
    const float x2 = x + 0.01f, y2 = y + 0.01f;
    v[0] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
    v[1] = {x2, y, 0, 0xFFFFFFFFu, 1, 0};
    v[2] = {x2, y2, 0, 0xFFFFFFFFu, 1, 1};
    v[3] = {x2, y2, 0, 0xFFFFFFFFu, 1, 1};
    v[4] = {x, y2, 0, 0xFFFFFFFFu, 0, 1};
    v[5] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
}

void Quads(int textures)
{
    for (int q = 0; q < kQuads; ++q) {
        auto* v = static_cast<Vertex*>(Graphics::AllocVerts(ePT_TriangleList, TextureFor(q, textures), 24, 6));
        WriteQuad(v, float(q % 200) * 0.01f - 1.0f, float(q / 200 % 200) * 0.01f - 1.0f);
    }
    Graphics::Flush();
}

bool OpenContext(std::string* why)
{
    if (!OpenOffscreenWindow("bench batch", 256, 256, why)) return false;
    g_GraphicsInitialised = true;
    g_States.Reset();
    g_States.Flush();
    InitVertexBuilderResources();
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics::SetMatrices(kIdentity, kIdentity, kIdentity);
    glViewport(0, 0, 256, 256);
    return true;
}

// ---------------------------------------------------------------- CPU only

void BM_CpuQuads_Batch(benchmark::State& state)
{
    g_GraphicsInitialised = false;                // batches close without drawing
    for (auto _ : state) Quads(1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    state.counters["ns_per_quad"] = benchmark::Counter(double(state.iterations()) * kQuads,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CpuQuads_Batch)->Name("BM_CpuQuads/Batch")->Unit(benchmark::kMillisecond);

void BM_CpuQuads_PlainArray(benchmark::State& state)
{
    // As many vertices as one batch holds at most, refilled from the start when full,
    // so both sides write into memory of the same size.
    constexpr size_t kQuadsPerArray = size_t(Graphics::GetMaxDynamicVertexCount()) / 6;
    std::vector<Vertex> array(kQuadsPerArray * 6);
    for (auto _ : state) {
        for (int q = 0; q < kQuads; ++q)
            WriteQuad(&array[size_t(q) % kQuadsPerArray * 6], float(q % 200) * 0.01f - 1.0f, float(q / 200 % 200) * 0.01f - 1.0f);
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    state.counters["ns_per_quad"] = benchmark::Counter(double(state.iterations()) * kQuads,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CpuQuads_PlainArray)->Name("BM_CpuQuads/PlainArray")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- to the GL

void BM_GLQuads(benchmark::State& state)
{
    if (!GLOpened(state, OpenContext)) return;
    g_GraphicsInitialised = true;
    const int textures = int(state.range(0));
    int64_t calls = 0;
    for (auto _ : state) {
        const int before = g_numVertexBatches;
        Quads(textures);
        glFinish();
        calls += g_numVertexBatches - before;
    }
    state.counters["vertices_per_s"] = benchmark::Counter(double(state.iterations()) * kQuads * 6, benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = double(calls) / double(state.iterations());
}
BENCHMARK(BM_GLQuads)->Name("BM_GLQuads/textures")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Batch", "/PlainArray"});
