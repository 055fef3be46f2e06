// Drawing 10,000 tiled nine-slice panels (a 32 x 32 frame with margins 8, edges
// repeated and the centre mirrored, 200 x 120 on screen: 130 quads each) into the
// batch on the CPU alone. Ours draws from the grid cache at a new position each time;
// the peers are the same draws with the cache rebuilt every time (what the cache
// saves) and a plain loop that moves the same vertices into a preallocated array (the
// floor any panel draw pays).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "gfx/gl_device.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "peer_ratio.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kPanels = 10000;
constexpr float kWidth = 200, kHeight = 120;

struct Panel {
    QFTPageEntry page;
    CSprite sprite;
    CNineSliceData* settings;

    Panel()
    {
        g_GraphicsInitialised = false;           // records and batches only: nothing is drawn
        static uint8_t pixels[64 * 64 * 4];
        const int32_t id = GR_Texture_Create_And_Fill(64, 64, pixels, sizeof pixels, 6, eTextureFlags_None);
        page = QFTPageEntry{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(id)};
        sprite.i_tpe = {&page};
        sprite.i_numb = 1;
        sprite.i_width = sprite.i_height = 32;
        settings = new CNineSliceData;
        settings->left = settings->top = settings->right = settings->bottom = 8;
        settings->enabled = true;
        for (int i = 0; i < 4; ++i) settings->tilemode[i] = NINESLICE_REPEAT;
        settings->tilemode[NINESLICE_CENTRE] = NINESLICE_MIRROR;
        sprite.Set_NineSliceData(settings);
    }
};

Panel& ThePanel()
{
    static Panel panel;
    return panel;
}

void BM_Panels_Cached(benchmark::State& state)
{
    Panel& p = ThePanel();
    for (auto _ : state) {
        for (int i = 0; i < kPanels; ++i)
            p.settings->Draw(float(i % 640), float(i / 640), kWidth, kHeight, 0, 0xFFFFFF, 1, 0, &p.sprite, false);
        Graphics::Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanels);
}
BENCHMARK(BM_Panels_Cached)->Name("BM_Panels/Cached")->Unit(benchmark::kMillisecond);

void BM_Panels_Rebuilt(benchmark::State& state)
{
    Panel& p = ThePanel();
    for (auto _ : state) {
        for (int i = 0; i < kPanels; ++i) {
            p.settings->cache.dirty = 1;
            p.settings->Draw(float(i % 640), float(i / 640), kWidth, kHeight, 0, 0xFFFFFF, 1, 0, &p.sprite, false);
        }
        Graphics::Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanels);
}
BENCHMARK(BM_Panels_Rebuilt)->Name("BM_Panels/Rebuilt")->Unit(benchmark::kMillisecond);

void BM_Panels_PlainLoop(benchmark::State& state)
{
    Panel& p = ThePanel();
    p.settings->GenerateCacheData(kWidth, kHeight, 0, &p.sprite);
    const CNineSliceCacheData& geo = p.settings->cache;
    const int32_t n = geo.Count();
    // One batch's worth, refilled from the start when full, as the batch is.
    std::vector<TexturedVertex> out(size_t(Graphics::GetMaxDynamicVertexCount()));
    for (auto _ : state) {
        TexturedVertex* w = out.data();
        for (int i = 0; i < kPanels; ++i) {
            if (w + n > out.data() + out.size()) w = out.data();
            const float x = float(i % 640), y = float(i / 640);
            for (int32_t v = 0; v < n; ++v)
                *w++ = {x + geo.positions[size_t(2 * v)], y + geo.positions[size_t(2 * v + 1)], 0, 0xFFFFFFFFu,
                        geo.uvs[size_t(2 * v)], geo.uvs[size_t(2 * v + 1)]};
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanels);
}
BENCHMARK(BM_Panels_PlainLoop)->Name("BM_Panels/PlainLoop")->Unit(benchmark::kMillisecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Cached", "/PlainLoop"}, PeerRule{"/Cached", "/Rebuilt"});
