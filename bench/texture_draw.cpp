// Drawing 100,000 scaled and rotated page entries through GR_Texture_Draw into the
// batch (lookup, colour array, rotation, six vertices each), on the CPU alone, against
// a plain loop that rotates the same corners into a preallocated array (the floor any
// sprite draw pays).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "draw/texture_draw.h"
#include "gfx/gl_device.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "peer_ratio.h"

namespace {

constexpr int kQuads = 100000;

struct Vertex { float x, y, z; uint32_t colour; float u, v; };

QFTPageEntry PageEntry()
{
    static int32_t id = -1;
    if (id < 0) {
        g_GraphicsInitialised = false;           // records and batches only: nothing is drawn
        static uint8_t pixels[64 * 64 * 4];
        id = GR_Texture_Create_And_Fill(64, 64, pixels, sizeof pixels, 6, eTextureFlags_None);
    }
    return QFTPageEntry{4, 4, 32, 24, 2, 3, 32, 24, 40, 30, int16_t(id)};
}

void BM_SpriteQuads_TextureDraw(benchmark::State& state)
{
    QFTPageEntry page = PageEntry();
    for (auto _ : state) {
        for (int q = 0; q < kQuads; ++q)
            GR_Texture_Draw(&page, 20, 15, float(q % 640), float(q / 640), 1.5f, 1.5f, float(q) * 0.001f, 0xFFFFFF, 1.0f);
        Graphics::Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_SpriteQuads_TextureDraw)->Name("BM_SpriteQuads/TextureDraw")->Unit(benchmark::kMillisecond);

void BM_SpriteQuads_PlainLoop(benchmark::State& state)
{
    std::vector<Vertex> out(size_t(kQuads) * 6);
    const float u0 = 4 / 64.0f, v0 = 4 / 64.0f, u1 = 36 / 64.0f, v1 = 28 / 64.0f;
    for (auto _ : state) {
        for (int q = 0; q < kQuads; ++q) {
            const float x = float(q % 640), y = float(q / 640), a = float(q) * 0.001f;
            const float s = std::sin(a), c = std::cos(a);
            const float l = -1.5f * 18, t = -1.5f * 12, r = l + 1.5f * 32, b = t + 1.5f * 24;
            auto at = [&](float dx, float dy, float u, float v) {
                return Vertex{x + c * dx + s * dy, y - s * dx + c * dy, 0, 0xFFFFFFFFu, u, v};
            };
            Vertex* w = &out[size_t(q) * 6];
            w[0] = at(l, t, u0, v0);
            w[1] = at(r, t, u1, v0);
            w[2] = at(r, b, u1, v1);
            w[3] = w[2];
            w[4] = at(l, b, u0, v1);
            w[5] = w[0];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_SpriteQuads_PlainLoop)->Name("BM_SpriteQuads/PlainLoop")->Unit(benchmark::kMillisecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/TextureDraw", "/PlainLoop"});
