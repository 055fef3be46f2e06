// The collector's costs, each beside a plain C++ peer in the same run:
// - allocating a million small structs (QFObjectBase::Alloc and two variables),
//   fresh and from the pool, against `new` and std::make_shared of a C++
//   struct with the same two numbers; the counter time_per_object is per object;
// - the pauses of one whole-heap collection run in steps of the default budget
//   (DoGenerationalGC(-1), 100 µs), on live heaps of 10,000, 100,000 and
//   1,000,000 structs held in arrays under the global struct: the counters give
//   the mean and the longest step and the filter and compaction times of the
//   sweep, and the median (p50) and 99th-percentile (p99) step, beside the
//   same figures of steps that only wait out the budget (the machine's floor,
//   measured in the same run), and apart the median and longest step that ends a
//   collection (end_) and the p99 of the steps that only mark (mark_p99_us): with
//   one ending step to some 35 at 100,000 objects, the p99 falls among the ending
//   steps whenever they run long; the iteration time is the sum of the steps;
// - a complete collection (DoGenerationalGC(4)) of the same heaps, against a
//   plain mark walk over a C++ graph of the same shape, the floor of any
//   tracing collector; the counters give the filter and compaction times of
//   its sweep.
// Each heap is built once per benchmark outside the timed region and freed
// after it. Relies on the test helpers for the global struct and the shut-down.
#include <benchmark/benchmark.h>
#include "peer_ratio.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "../tests/support/gc_support.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/timing.h"

namespace {

// As the runner starts: this thread is the main one, and small blocks come
// from the memory manager's buckets.
const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kAllocCount = 1'000'000;
constexpr int kPerArray = 1000;   // structs per array of a live heap

int Slot(const char* name) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }

benchmark::Counter PerObject(int objects)
{
    return benchmark::Counter(double(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------- allocation

// Arg 0: fresh objects (pools emptied between iterations); 1: from the pools.
void StructAlloc(benchmark::State& state)
{
    const bool pooled = state.range(0) != 0;
    MakeGlobalRoot();
    const int x = Slot("x");
    const int y = Slot("y");
    for (auto _ : state) {
        for (int i = 0; i < kAllocCount; ++i) {
            QFObjectBase* obj = QFObjectBase::Alloc(2, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
            obj->Add(x, double(i), 0);
            obj->Add(y, 1.0, 0);
            benchmark::DoNotOptimize(obj);
        }
        state.PauseTiming();
        DoGenerationalGC(4);   // nothing reaches them
        if (!pooled) QFObjectBase::FreeAll();
        state.ResumeTiming();
    }
    state.counters["time_per_object"] = PerObject(kAllocCount);
    FreeEveryObject();
}
BENCHMARK(StructAlloc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

struct PlainStruct {
    double x;
    double y;
};

void PlainNew(benchmark::State& state)
{
    std::vector<PlainStruct*> objects(kAllocCount);
    for (auto _ : state) {
        for (int i = 0; i < kAllocCount; ++i) objects[size_t(i)] = new PlainStruct{double(i), 1.0};
        benchmark::DoNotOptimize(objects.data());
        state.PauseTiming();
        for (PlainStruct* obj : objects) delete obj;
        state.ResumeTiming();
    }
    state.counters["time_per_object"] = PerObject(kAllocCount);
}
BENCHMARK(PlainNew)->Unit(benchmark::kMillisecond)->Iterations(3);

void PlainMakeShared(benchmark::State& state)
{
    std::vector<std::shared_ptr<PlainStruct>> objects(kAllocCount);
    for (auto _ : state) {
        for (int i = 0; i < kAllocCount; ++i) objects[size_t(i)] = std::make_shared<PlainStruct>(PlainStruct{double(i), 1.0});
        benchmark::DoNotOptimize(objects.data());
        state.PauseTiming();
        for (auto& obj : objects) obj.reset();
        state.ResumeTiming();
    }
    state.counters["time_per_object"] = PerObject(kAllocCount);
}
BENCHMARK(PlainMakeShared)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- live heaps

// The given number of structs of one number each, kPerArray to an array, the arrays in
// one array under the global struct's variable "heap"; the collector thread
// runs as in the runner.
class LiveHeap {
public:
    explicit LiveHeap(int structs)
    {
        MakeGlobalRoot();
        StartGCThread();
        const int value = Slot("value");
        RValue outer;
        SetUndefined(&outer);
        MakeArrayValue(&outer, g_pGlobal);
        g_pGlobal->Add(Slot("heap"), outer, 0);
        for (int i = 0; i < std::max(1, structs / kPerArray); ++i) {
            RValue inner;
            SetUndefined(&inner);
            MakeArrayValue(&inner, outer.pArray->m_pOwner);
            for (int j = 0; j < kPerArray; ++j) {
                RValue element;
                element.pObj = QFObjectBase::Alloc(1, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
                element.flags = 0;
                element.kind = VALUE_OBJECT;
                element.pObj->Add(value, double(j), 0);
                SET_RValue_Array(&inner, &element, nullptr, j);
            }
            SET_RValue_Array(&outer, &inner, nullptr, i);
            FREE_RValue(&inner);
        }
        FREE_RValue(&outer);
        // The entries a step marks before it first reads the clock follow the
        // heap's growth and would carry over from the benchmark before: start
        // from a collector that has seen this heap only.
        g_GClastnumslotobjects = -1;
        g_GCminrefstotest = 0;
        // Every complete collection promotes survivors by one generation up
        // to 3: settle there, as long-lived game data does, so that every
        // iteration collects the same heap.
        for (int i = 0; i < 3; ++i) DoGenerationalGC(4);
        objects_ = g_slotObjects.m_used;
    }
    ~LiveHeap()
    {
        EndGCThread();
        FreeEveryObject();
    }
    LiveHeap(const LiveHeap&) = delete;
    LiveHeap& operator=(const LiveHeap&) = delete;

    // Nothing in the heap is garbage: a collection that frees any has failed.
    bool Intact() const { return g_slotObjects.m_used == objects_; }
    int Objects() const { return objects_; }

private:
    int objects_ = 0;
};

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The pause of a step that does nothing but read the collector's clock until the
// budget has passed: what interrupts and other processes add to any step of that
// budget on this machine, the floor of the collector's own pauses.
double FloorStep(int64_t budget)
{
    const auto start = std::chrono::steady_clock::now();
    const int64_t begin = Timing_Time();
    while (Timing_Time() <= begin + budget) {
    }
    return Seconds(start);
}

// Percentile p of sorted pauses, in µs.
double Percentile(const std::vector<double>& sorted, double p)
{
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))] * 1e6;
}

// One iteration is one collection of the whole heap, asked for as a collect
// request asks (g_GenToCollect) and run by the per-step entry point. After each
// collection, as many floor steps run (outside the timed region), so the
// pauses can be held against the machine's own at the same moment: the
// counters ending in _floor are theirs, and p99_over_floor the ratio of the
// 99th percentiles.
void StepPause(benchmark::State& state)
{
    LiveHeap heap(int(state.range(0)));
    g_GC_opt_targetframeexectime = 100;
    std::vector<double> pauses;
    std::vector<double> floors;
    // The steps that end a collection (marking's end, then the filter, sweep and
    // compaction whole) apart from those that only mark.
    std::vector<double> ends;
    std::vector<double> marks;
    double total = 0;
    for (auto _ : state) {
        g_GenToCollect = 4;
        double collection = 0;
        int steps = 0;
        do {
            const auto start = std::chrono::steady_clock::now();
            DoGenerationalGC(-1);
            const double pause = Seconds(start);
            pauses.push_back(pause);
            (g_fDidGC ? ends : marks).push_back(pause);
            collection += pause;
            ++steps;
        } while (!g_fDidGC);
        total += collection;
        state.SetIterationTime(collection);
        for (int i = 0; i < steps; ++i) floors.push_back(FloorStep(g_GC_opt_targetframeexectime));
    }
    if (!heap.Intact()) state.SkipWithError("the collection freed live objects");
    std::sort(pauses.begin(), pauses.end());
    std::sort(floors.begin(), floors.end());
    std::sort(ends.begin(), ends.end());
    std::sort(marks.begin(), marks.end());
    state.counters["objects"] = heap.Objects();
    state.counters["steps"] = double(pauses.size()) / double(state.iterations());
    state.counters["mean_pause_us"] = total / double(pauses.size()) * 1e6;
    state.counters["p50_pause_us"] = Percentile(pauses, 0.50);
    state.counters["p99_pause_us"] = Percentile(pauses, 0.99);
    state.counters["max_pause_us"] = pauses.back() * 1e6;
    state.counters["p50_floor_us"] = Percentile(floors, 0.50);
    state.counters["p99_floor_us"] = Percentile(floors, 0.99);
    state.counters["max_floor_us"] = floors.back() * 1e6;
    state.counters["p99_over_floor"] = Percentile(pauses, 0.99) / Percentile(floors, 0.99);
    state.counters["end_p50_us"] = Percentile(ends, 0.50);
    state.counters["end_max_us"] = ends.back() * 1e6;
    state.counters["mark_p99_us"] = marks.empty() ? 0.0 : Percentile(marks, 0.99);
    // The parts of the last sweep, which runs in one step whatever the budget.
    state.counters["filter_us"] = double(g_GCfilterElapsedTime);
    state.counters["compact_us"] = double(g_GCcompactElapsedTime);
}
BENCHMARK(StepPause)->Arg(10'000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StepPause)->Arg(100'000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StepPause)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void FullCollection(benchmark::State& state)
{
    LiveHeap heap(int(state.range(0)));
    for (auto _ : state) DoGenerationalGC(4);
    if (!heap.Intact()) state.SkipWithError("the collection freed live objects");
    state.counters["objects"] = heap.Objects();
    state.counters["time_per_object"] = PerObject(heap.Objects());
    // The sweep's parts in the last collection; the rest is marking.
    state.counters["filter_us"] = double(g_GCfilterElapsedTime);
    state.counters["compact_us"] = double(g_GCcompactElapsedTime);
}
BENCHMARK(FullCollection)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(FullCollection)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(FullCollection)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The peer: the same shape as plain C++ nodes, marked by a depth-first walk
// with an explicit stack and an epoch instead of clearing the marks.
struct PlainNode {
    uint32_t mark = 0;
    double value = 0;
    std::vector<PlainNode*> children;
};

void PlainGraphMark(benchmark::State& state)
{
    const int structs = int(state.range(0));
    std::vector<std::unique_ptr<PlainNode>> nodes;
    nodes.push_back(std::make_unique<PlainNode>());
    PlainNode* root = nodes.back().get();
    for (int i = 0; i < std::max(1, structs / kPerArray); ++i) {
        nodes.push_back(std::make_unique<PlainNode>());
        PlainNode* array = nodes.back().get();
        root->children.push_back(array);
        for (int j = 0; j < kPerArray; ++j) {
            nodes.push_back(std::make_unique<PlainNode>());
            nodes.back()->value = j;
            array->children.push_back(nodes.back().get());
        }
    }
    uint32_t epoch = 0;
    std::vector<PlainNode*> stack;
    for (auto _ : state) {
        ++epoch;
        size_t marked = 0;
        stack.assign(1, root);
        root->mark = epoch;
        while (!stack.empty()) {
            PlainNode* node = stack.back();
            stack.pop_back();
            ++marked;
            for (PlainNode* child : node->children)
                if (child->mark != epoch) {
                    child->mark = epoch;
                    stack.push_back(child);
                }
        }
        benchmark::DoNotOptimize(marked);
    }
    state.counters["objects"] = double(nodes.size());
    state.counters["time_per_object"] = PerObject(int(nodes.size()));
}
BENCHMARK(PlainGraphMark)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainGraphMark)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainGraphMark)->Arg(1'000'000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"StructAlloc/0", "PlainNew"}, PeerRule{"StructAlloc/1", "PlainNew"},
                             PeerRule{"StepPause/", "PlainGraphMark/"}, PeerRule{"FullCollection/", "PlainGraphMark/"});
