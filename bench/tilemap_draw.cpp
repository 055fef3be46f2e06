// Drawing a 64 x 64 tilemap of 16-pixel tiles (every fourth cell mirrored, flipped or
// turned) into the batch with DrawTilemapCells, on the CPU alone: the whole map, and a
// 320 x 224 area of it (the rest culled). The peer is a plain loop that writes the same
// six vertices per visible cell into a preallocated array: the floor of any tile draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gfx/gl_device.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"
#include "bench_tileset.h"
#include "peer_ratio.h"

namespace {

constexpr int kCells = 64, kTile = 16;

struct Vertex { float x, y, z; uint32_t colour; float u, v; };

struct Scene {
    QFTPageEntry page{};
    CTileset tileset;
    std::vector<uint32_t> frames;
    std::vector<uint32_t> cells;

    Scene()
    {
        g_GraphicsInitialised = false;            // records and batches only: nothing is drawn
        static uint8_t pixels[256 * 256 * 4];
        const int32_t id = GR_Texture_Create_And_Fill(256, 256, pixels, sizeof pixels, 6, eTextureFlags_None);
        page = QFTPageEntry{0, 0, 160, 160, 0, 0, 160, 160, 160, 160, int16_t(id)};
        FillBenchTileset(tileset, &page, frames);
        for (uint32_t i = 0; i < kCells * kCells; ++i) cells.push_back((1 + i % 63) | (i % 4 == 0 ? (i % 3 + 1) << 28 : 0));
    }
    ~Scene() { tileset.m_pTPE = nullptr; }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_Tilemap_Batched(benchmark::State& state)
{
    Scene& s = TheScene();
    const float right = float(state.range(0)), bottom = float(state.range(1));
    const tagQFRECT visible{0, 0, right, bottom};
    for (auto _ : state) {
        DrawTilemapCells(&visible, &s.tileset, s.cells.data(), kCells, kCells, 0x7FFFFFFF, 0.0f, -8.0f, -8.0f, 0.0f);
        Graphics::Flush();
    }
}
BENCHMARK(BM_Tilemap_Batched)->Name("BM_Tilemap/Batched")->Args({1024, 1024})->Args({320, 224})
    ->Unit(benchmark::kMicrosecond);

void BM_Tilemap_PlainLoop(benchmark::State& state)
{
    Scene& s = TheScene();
    const int cols = std::min(kCells, int(state.range(0)) / kTile + 2), rows = std::min(kCells, int(state.range(1)) / kTile + 2);
    std::vector<Vertex> out(size_t(cols) * rows * 6);
    const float texel = 1.0f / 256;
    for (auto _ : state) {
        Vertex* w = out.data();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c, w += 6) {
                const uint32_t t = s.cells[size_t(r) * kCells + size_t(c)] & 0x7FFFF;
                const float u0 = float(2 + (t % 8) * 20) * texel, v0 = float(2 + (t / 8) * 20) * texel;
                const float u1 = u0 + kTile * texel, v1 = v0 + kTile * texel;
                const float x = float(c * kTile - 8), y = float(r * kTile - 8);
                w[0] = {x, y, 0, 0xFFFFFFFFu, u0, v0};
                w[1] = {x + kTile, y, 0, 0xFFFFFFFFu, u1, v0};
                w[2] = {x, y + kTile, 0, 0xFFFFFFFFu, u0, v1};
                w[3] = w[2];
                w[4] = w[1];
                w[5] = {x + kTile, y + kTile, 0, 0xFFFFFFFFu, u1, v1};
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Tilemap_PlainLoop)->Name("BM_Tilemap/PlainLoop")->Args({1024, 1024})->Args({320, 224})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Batched", "/PlainLoop"});
