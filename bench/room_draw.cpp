// One frame of a 320 x 224 room through the layer walk: 4 tiled background layers of a
// 16 x 16 sprite, a 64 x 64 tilemap of 16-pixel tiles and 1,000 sprite instances without
// a Draw event. The peer writes the same quads' vertices into a plain array: the floor
// of any room draw. Counters: draw calls (closed batches) and vertices per frame.
// Twice: on the CPU alone (batches close without reaching the GL), and on llvmpipe
// through SDL's offscreen driver with the batches sent every frame; there the walk's own
// time is reported, less the driver's draws made within it, and the clear, the sending,
// llvmpipe's drawing and the swap are gl_ms_per_frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_tileset.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "layers/layer_manager.h"
#include "layers/tileset.h"
#include "offscreen_gl.h"
#include "peer_ratio.h"
#include "runner/layer_draw.h"
#include "runner/room_main.h"

namespace {

constexpr int kW = 320, kH = 224, kCells = 64, kTile = 16, kBackgrounds = 4, kInstances = 1000;

struct Vertex { float x, y, z; uint32_t colour; float u, v; };

struct Scene {
    QFTPageEntry backPage{}, shipPage{}, tilePage{};
    CTileset tileset;
    CTileset* tilesets[1] = {&tileset};
    std::vector<uint32_t> frames;
    std::vector<uint32_t> cells;
    CRoom* room = nullptr;

    Scene()
    {
        SetMainThread();                          // instances are made on the main thread only
        MemoryManager::Init();
        g_GraphicsInitialised = false;            // records and batches only: nothing is drawn
        MakeTexture();
        FillBenchTileset(tileset, &tilePage, frames);
        Tileset_Main::tilesets = tilesets;
        Tileset_Main::number = 1;
        for (uint32_t i = 0; i < kCells * kCells; ++i) cells.push_back(1 + i % 63);

        const int back = AddSprite("spr_back", &backPage, 16, 16);
        const int ship = AddSprite("spr_ship", &shipPage, 16, 12);
        CLayerManager::Init();
        room = new CRoom();
        room->m_width = kW;
        room->m_height = kH;
        Run_Room = room;
        for (int b = 0; b < kBackgrounds; ++b) {
            auto* e = CLayerManager::GetNewBackgroundElement();
            e->m_pBackground = new CBackTW2;
            *e->m_pBackground = CBackTW2{};
            e->m_pBackground->visible = true;
            e->m_pBackground->index = back;
            e->m_pBackground->htiled = e->m_pBackground->vtiled = true;
            e->m_pBackground->xscale = e->m_pBackground->yscale = 1.0f;
            e->m_pBackground->blend = 0xFFFFFF;
            e->m_pBackground->alpha = 1.0f;
            Add(CLayerManager::AddLayer(room, 1000 - b, nullptr), e);
        }
        auto* map = CLayerManager::GetNewTilemapElement();
        map->m_backgroundIndex = 0;
        map->m_mapWidth = map->m_mapHeight = kCells;
        map->m_pTiles = cells.data();
        Add(CLayerManager::AddLayer(room, 500, nullptr), map);
        CLayer* instances = CLayerManager::AddLayer(room, 0, nullptr);
        for (int i = 0; i < kInstances; ++i) {
            auto* inst = new CInstance(float(8 + (i * 37) % (kW - 16)), float(6 + (i * 53) % (kH - 12)), 100001 + i,
                                       -1, false);
            inst->m_Instflags = INSTFLAG_VISIBLE | INSTFLAG_UNTRANSFORMED;
            inst->i_spriteindex = ship;
            auto* e = CLayerManager::GetNewInstanceElement();
            e->m_instanceID = inst->i_id;
            Add(instances, e);
            e->m_pInstance = inst;
        }
        GR_3D_Projection_Ortho(0, 0, kW, kH, 0);
        SetViewExtents(0, 0, kW, kH, 0);
    }

    // One 256 x 256 page for all three: made again once the GL device opens, which
    // empties the texture table.
    void MakeTexture()
    {
        static uint8_t pixels[256 * 256 * 4];
        for (size_t i = 0; i < sizeof pixels; i += 4) {
            pixels[i] = uint8_t(i * 3);
            pixels[i + 1] = uint8_t(i >> 9);
            pixels[i + 2] = 0x60;
            pixels[i + 3] = 0xFF;
        }
        const int32_t id = GR_Texture_Create_And_Fill(256, 256, pixels, sizeof pixels, 6, eTextureFlags_None);
        tilePage = QFTPageEntry{0, 0, 160, 160, 0, 0, 160, 160, 160, 160, int16_t(id)};
        backPage = QFTPageEntry{160, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(id)};
        shipPage = QFTPageEntry{160, 16, 16, 12, 0, 0, 16, 12, 16, 12, int16_t(id)};
    }

    static int AddSprite(const char* name, QFTPageEntry* page, int w, int h)
    {
        const int index = Sprite_AddEmpty(name);
        CSprite* s = Sprite_Data(index);
        s->i_tpe = {page};
        s->i_numb = 1;
        s->i_width = w;
        s->i_height = h;
        s->i_xorig = w / 2;
        s->i_yorig = h / 2;
        s->ComputeCullRadius();
        return index;
    }
    void Add(CLayer* layer, CLayerElementBase* e)
    {
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(room, layer, e, true);
        e->m_bRuntimeDataInitialised = true;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_RoomDraw_Layers(benchmark::State& state)
{
    TheScene();
    tagQFRECT visible{0, 0, float(kW), float(kH)};
    int64_t batches = 0;
    for (auto _ : state) {
        const int32_t before = g_numVertexBatches;
        DrawRoomLayers(&visible, LAYER_PASS_ROOM);
        batches += g_numVertexBatches - before;
    }
    state.counters["draw_calls"] = double(batches) / double(state.iterations());
}
BENCHMARK(BM_RoomDraw_Layers)->Name("BM_RoomDraw/Layers")->Unit(benchmark::kMicrosecond);

// The same quads: per background layer the 16-pixel tiles that cover the view, the
// visible 16-pixel cells of the tilemap, and one quad per instance.
void BM_RoomDraw_PlainArray(benchmark::State& state)
{
    const int backTiles = (kW / 16 + 1) * (kH / 16 + 1);
    const int mapCells = (kW / kTile + 1) * (kH / kTile + 1);
    const size_t quads = size_t(kBackgrounds * backTiles + mapCells + kInstances);
    std::vector<Vertex> out(quads * 6);
    auto quad = [](Vertex* w, float x, float y, float size) {
        w[0] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
        w[1] = {x + size, y, 0, 0xFFFFFFFFu, 1, 0};
        w[2] = {x + size, y + size, 0, 0xFFFFFFFFu, 1, 1};
        w[3] = w[0];
        w[4] = w[2];
        w[5] = {x, y + size, 0, 0xFFFFFFFFu, 0, 1};
    };
    for (auto _ : state) {
        Vertex* w = out.data();
        for (int b = 0; b < kBackgrounds; ++b)
            for (int t = 0; t < backTiles; ++t, w += 6) quad(w, float(t % (kW / 16 + 1) * 16), float(t / (kW / 16 + 1) * 16), 16);
        for (int c = 0; c < mapCells; ++c, w += 6) quad(w, float(c % (kW / kTile + 1) * kTile), float(c / (kW / kTile + 1) * kTile), kTile);
        for (int i = 0; i < kInstances; ++i, w += 6) quad(w, float((i * 37) % kW), float((i * 53) % kH), 16);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(out.size());
}
BENCHMARK(BM_RoomDraw_PlainArray)->Name("BM_RoomDraw/PlainArray")->Unit(benchmark::kMicrosecond);

bool OpenContext(std::string* why)
{
    Scene& scene = TheScene();
    if (!OpenBenchGLDevice("bench room draw", kW, kH, why)) return false;
    g_GraphicsInitialised = true;
    scene.MakeTexture();
    return true;
}

void BM_RoomDraw_LayersGL(benchmark::State& state)
{
    if (!GLOpened(state, OpenContext)) return;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    tagQFRECT visible{0, 0, float(kW), float(kH)};
    double glSeconds = 0;
    int64_t batches = 0;
    for (auto _ : state) {
        const int32_t before = g_numVertexBatches;
        auto t = Clock::now();
        Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        GR_3D_Projection_Ortho(0, 0, kW, kH, 0);
        SetViewExtents(0, 0, kW, kH, 0);
        glSeconds += since(t);
        DriverDrawSeconds() = 0;
        t = Clock::now();
        DrawRoomLayers(&visible, LAYER_PASS_ROOM);
        const double ours = since(t) - DriverDrawSeconds();
        glSeconds += DriverDrawSeconds();
        t = Clock::now();
        Graphics::Flush();
        glFinish();
        if (batches == 0) {                       // the first frame only: something was drawn
            uint32_t p = 0;
            glReadPixels(kW / 2, kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
            if ((p & 0xFFFFFFu) == 0) {
                state.SkipWithError("the frame left the screen black");
                break;
            }
        }
        Backend::SwapBuffers();
        glSeconds += since(t);
        batches += g_numVertexBatches - before;
        state.SetIterationTime(ours);
    }
    const double frames = double(state.iterations());
    state.counters["draw_calls"] = double(batches) / frames;
    state.counters["gl_ms_per_frame"] = glSeconds * 1e3 / frames;
}
BENCHMARK(BM_RoomDraw_LayersGL)->Name("BM_RoomDraw/Layers_GL")->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Layers_GL", "/PlainArray"}, PeerRule{"/Layers", "/PlainArray"});
