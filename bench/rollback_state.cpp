// Saving and loading a rollback frame's game state: a session saves the whole state
// of every managed instance every frame and loads an older one on every misprediction,
// so both must stay a small share of a frame (16.7 ms at 60 steps a second). 64
// managed instances with eight variables each (numbers, a text, an array, a struct)
// are saved with save_game_state and loaded back with load_game_state, against the
// least any save does: appending each instance's fields and its variables' raw 16-byte
// values to a byte vector (no names, no graph, nothing a load could rebuild), and
// copying those bytes back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../fuzz/support/rollback_state_world.h"
#include "../fuzz/support/runtime.h"
#include "core/main_thread.h"
#include "peer_ratio.h"

namespace {

constexpr int kInstances = 64;
constexpr double kFrameSeconds = 1.0 / 60;
// The instance's position, motion, box and alarms: the plain floats and ints from i_x on.
size_t FieldBytes(const CInstance* i)
{
    return size_t(reinterpret_cast<const uint8_t*>(i->i_timer + 12) - reinterpret_cast<const uint8_t*>(&i->i_x));
}

std::vector<CInstance*>& World()
{
    static std::vector<CInstance*> instances = [] {
        SetMainThread();
        fuzz::MakeGlobalRoot();
        room_maxid = 100000;
        fuzz::MakeRollbackStateWorld();
        std::vector<CInstance*> made;
        CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, "main");
        for (int i = 0; i < kInstances; ++i) {
            CInstance* inst = Run_Room->AddInstance(float(i), float(2 * i), layer, fuzz::g_rbManaged);
            for (int v = 0; v < 5; ++v) inst->Add(("n" + std::to_string(v)).c_str(), double(i * v), 0);
            inst->Add("name", "kart", 0);
            RValue list;
            SetUndefined(&list);
            MakeArrayValue(&list, inst);
            for (int e = 0; e < 4; ++e) {
                RValue x;
                SetReal(&x, e);
                SET_RValue_Array(&list, &x, inst, e);
            }
            inst->Add("list", list, 0);
            FREE_RValue(&list);
            QFObjectBase* s = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
            s->Add("speed", 3.5, 0);
            s->Add("gear", 2, 0);
            inst->Add("engine", s, 0);
            made.push_back(inst);
        }
        return made;
    }();
    return instances;
}

void FrameShare(benchmark::State& state)
{
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}

void BM_Save_Rollback(benchmark::State& state)
{
    World();
    for (auto _ : state) {
        unsigned char *s = nullptr, *ids = nullptr;
        int n = 0, m = 0;
        Rollback::twSessionListener.save_game_state(s, n, ids, m);
        benchmark::DoNotOptimize(s);
        Rollback::twSessionListener.free_buffer(s);
        Rollback::twSessionListener.free_buffer(ids);
    }
    FrameShare(state);
}

// The peer: fixed fields and raw variable values appended to a vector.
void BM_Save_RawAppend(benchmark::State& state)
{
    const std::vector<CInstance*>& instances = World();
    for (auto _ : state) {
        std::vector<uint8_t> out;
        out.reserve(128);
        for (CInstance* inst : instances) {
            const auto* fields = reinterpret_cast<const uint8_t*>(&inst->i_x);
            out.insert(out.end(), fields, fields + FieldBytes(inst));
            inst->m_qfvarsMap->ForEach([&](int, RValue* v) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(v);
                out.insert(out.end(), bytes, bytes + sizeof(RValue));
            });
        }
        benchmark::DoNotOptimize(out.data());
    }
    FrameShare(state);
}

void BM_Load_Rollback(benchmark::State& state)
{
    World();
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    for (auto _ : state) {
        Rollback::twSessionListener.load_game_state(saved.state.data(), int(saved.state.size()), saved.ids.data(),
                                                    int(saved.ids.size()));
        state.PauseTiming();
        DoFullGC();                               // the values each load replaced
        state.ResumeTiming();
    }
    FrameShare(state);
}

void BM_Load_RawCopy(benchmark::State& state)
{
    const std::vector<CInstance*>& instances = World();
    const size_t kFieldBytes = FieldBytes(instances[0]);
    std::vector<uint8_t> bytes(size_t(kInstances) * kFieldBytes);
    for (size_t i = 0; i < instances.size(); ++i)
        std::memcpy(bytes.data() + i * kFieldBytes, reinterpret_cast<const uint8_t*>(&instances[i]->i_x), kFieldBytes);
    for (auto _ : state) {
        for (size_t i = 0; i < instances.size(); ++i)
            std::memcpy(reinterpret_cast<uint8_t*>(&instances[i]->i_x), bytes.data() + i * kFieldBytes, kFieldBytes);
        benchmark::ClobberMemory();
    }
    FrameShare(state);
}

BENCHMARK(BM_Save_Rollback)->Name("BM_Save/Rollback")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save_RawAppend)->Name("BM_Save/RawAppend")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Rollback)->Name("BM_Load/Rollback")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_RawCopy)->Name("BM_Load/RawCopy")->Unit(benchmark::kMicrosecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Rollback", "/RawAppend"}, PeerRule{"/Rollback", "/RawCopy"})
