// The instance built-ins a game calls every step, in a room of 1,000 and 10,000 rocks
// (16x16 boxes scattered over 4096x4096): place_meeting at 256 places, instance_nearest
// at 256 points, and deactivating everything outside a 640x480 view then activating it
// again, each through the built-in table's function; against a plain loop over a
// std::vector of the same boxes and positions doing the same work (the peer). The
// program ends with the ratio of each of ours to its peer. Destroying every rock has
// no peer: its time per instance should not grow with the count.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <random>
#include <vector>

#include "builtins/activation.h"
#include "builtins/instances.h"
#include "builtins/movement.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "peer_ratio.h"
#include "runner/collision_tree.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "support/gc_support.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr float kWorld = 4096.0f;
constexpr int kProbes = 256;
enum { Ship, Rock };

struct Box {
    float left, top, right, bottom;
};

// The rocks' positions and the probe points, the same for ours and the peer.
struct Layout {
    std::vector<std::pair<float, float>> rocks, probes;
    explicit Layout(int count)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> at(0.0f, kWorld);
        for (int i = 0; i < count; ++i) rocks.emplace_back(at(random), at(random));
        for (int i = 0; i < kProbes; ++i) probes.emplace_back(at(random), at(random));
    }
};

RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

// A running room of rocks and one ship, with the collision tree the queries use.
class Room {
public:
    explicit Room(const Layout& layout)
    {
        Create_Object_Lists();
        MakeGlobalRoot();
        CLayerManager::Init();
        CreateColPairs();
        const int sprite = Sprite_AddEmpty(nullptr);
        CSprite* s = Sprite_Data(sprite);
        s->i_numb = 1;
        s->i_width = s->i_height = 16;
        s->i_bbox = {0.0f, 0.0f, 15.0f, 15.0f};
        s->i_colkind = COLKIND_BOX;
        for (int o : {Ship, Rock}) m_objects.Object(o)->m_SpriteIndex = sprite;
        m_room = new CRoom();
        m_room->m_width = int32_t(kWorld);
        m_room->m_height = int32_t(kWorld);
        Run_Room = m_room;
        CleanCollisions();
        for (auto [x, y] : layout.rocks) m_room->AddInstance(x, y, Rock);
        ship = m_room->AddInstance(-100.0f, -100.0f, Ship);
    }
    ~Room()
    {
        m_room->ClearAllInstances(false);
        delete m_room;
        Run_Room = nullptr;
        CleanCollisions();
        g_InstanceActivateDeactive.Clear();
        FreeEveryObject();
        FINALIZE_Sprite_Main();
    }
    CRoom* room() const { return m_room; }
    CInstance* ship = nullptr;

private:
    CodeStateScope m_code;
    LoadedObjects m_objects{{{"ship", -1, {}}, {"rock", -1, {}}}};
    CRoom* m_room = nullptr;
};

std::vector<Box> Boxes(const Layout& layout)
{
    std::vector<Box> boxes;
    for (auto [x, y] : layout.rocks) boxes.push_back({x, y, x + 15.0f, y + 15.0f});
    return boxes;
}

// ---------------------------------------------------------------- place_meeting

void PlaceMeeting_Builtin(benchmark::State& state)
{
    const Layout layout(int(state.range(0)));
    Room room(layout);
    RValue result;
    SetUndefined(&result);
    int met = 0;
    for (auto _ : state)
        for (auto [x, y] : layout.probes) {
            RValue args[3] = {Num(x), Num(y), Num(Rock)};
            F_PlaceMeeting(result, room.ship, nullptr, 3, args);
            met += result.val > 0.5 ? 1 : 0;
        }
    benchmark::DoNotOptimize(met);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(PlaceMeeting_Builtin)->Arg(1'000)->Arg(10'000);

void PlaceMeeting_PlainArray(benchmark::State& state)
{
    const Layout layout(int(state.range(0)));
    const std::vector<Box> boxes = Boxes(layout);
    int met = 0;
    for (auto _ : state)
        for (auto [x, y] : layout.probes) {
            const Box me{x, y, x + 15.0f, y + 15.0f};
            bool hit = false;
            for (const Box& b : boxes)
                if (b.left <= me.right && me.left <= b.right && b.top <= me.bottom && me.top <= b.bottom) {
                    hit = true;
                    break;
                }
            met += hit ? 1 : 0;
        }
    benchmark::DoNotOptimize(met);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(PlaceMeeting_PlainArray)->Arg(1'000)->Arg(10'000);

// ---------------------------------------------------------------- instance_nearest

void Nearest_Builtin(benchmark::State& state)
{
    const Layout layout(int(state.range(0)));
    Room room(layout);
    RValue result;
    SetUndefined(&result);
    int64_t sum = 0;
    for (auto _ : state)
        for (auto [x, y] : layout.probes) {
            RValue args[3] = {Num(x), Num(y), Num(Rock)};
            F_InstanceNearest(result, room.ship, nullptr, 3, args);
            sum += result.v64 & 0xFFFFFFFF;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(Nearest_Builtin)->Arg(1'000)->Arg(10'000);

void Nearest_PlainArray(benchmark::State& state)
{
    const Layout layout(int(state.range(0)));
    int64_t sum = 0;
    for (auto _ : state)
        for (auto [x, y] : layout.probes) {
            float best = FLT_MAX;
            int found = -1;
            for (size_t i = 0; i < layout.rocks.size(); ++i) {
                const float dx = layout.rocks[i].first - x, dy = layout.rocks[i].second - y;
                const float d = dx * dx + dy * dy;
                if (d < best) {
                    best = d;
                    found = int(i);
                }
            }
            sum += found;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(Nearest_PlainArray)->Arg(1'000)->Arg(10'000);

// ---------------------------------------------------------------- view culling

// Everything outside the view off, then on again, and the room's lists brought up to
// date, as a game that culls by its view does each step.
void CullOutsideView_Builtin(benchmark::State& state)
{
    const Layout layout(int(state.range(0)));
    Room room(layout);
    RValue none;
    SetUndefined(&none);
    for (auto _ : state) {
        RValue off[6] = {Num(1000), Num(1000), Num(640), Num(480), Num(0), Num(0)};
        F_InstanceDeactivateRegion(none, room.ship, nullptr, 6, off);
        room.room()->UpdateActive();
        F_InstanceActivateAll(none, room.ship, nullptr, 0, nullptr);
        room.room()->UpdateActive();
        g_InstanceActivateDeactive.Clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(CullOutsideView_Builtin)->Arg(1'000)->Arg(10'000);

void CullOutsideView_PlainArray(benchmark::State& state)
{
    const Layout layout(int(state.range(0)));
    const std::vector<Box> boxes = Boxes(layout);
    std::vector<uint8_t> active(boxes.size(), 1);
    std::vector<int> activeList, inactiveList;
    for (auto _ : state) {
        activeList.clear();
        inactiveList.clear();
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            const bool outside = b.right < 1000.0f || b.bottom < 1000.0f || b.left > 1640.0f || b.top > 1480.0f;
            active[i] = outside ? 0 : 1;
            (active[i] ? activeList : inactiveList).push_back(int(i));
        }
        for (int i : inactiveList) active[size_t(i)] = 1;
        inactiveList.clear();
        benchmark::DoNotOptimize(activeList.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(CullOutsideView_PlainArray)->Arg(1'000)->Arg(10'000);

// ---------------------------------------------------------------- destroying

// Every rock destroyed without its event and the room's pass removing them; the rocks
// are made again outside the timing. Compare the time per instance of the two sizes.
void DestroyAll_Builtin(benchmark::State& state)
{
    const Layout layout(int(state.range(0)));
    Room room(layout);
    RValue none;
    SetUndefined(&none);
    for (auto _ : state) {
        RValue args[2] = {Num(Rock), Num(0)};
        F_InstanceDestroy(none, room.ship, nullptr, 2, args);
        room.room()->RemoveMarked(false);
        state.PauseTiming();
        for (auto [x, y] : layout.rocks) room.room()->AddInstance(x, y, Rock);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(DestroyAll_Builtin)->Arg(1'000)->Arg(10'000);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"_Builtin", "_PlainArray"});
