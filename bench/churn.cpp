// Short-lived structs and arrays, as the game's traffic queries make them, against
// new/delete of the same C++ objects. One iteration is one game step: 10,000 times a
// struct of 6 number fields and a 4-element array literal are made and dropped, then
// the collector takes its step (DoGenerationalGC(-1), the default budget of 100 µs),
// with its thread running as in the runner. The struct is made as a struct literal of
// the game's code is (Churn/ours): "@@NewTWSObject@@" runs the literal's own
// constructor, which writes the fields to the new struct by slot. Churn/bare makes an
// empty struct and writes the fields to it from outside, as code that adds members to
// a struct one by one does. The peer makes and deletes a C++ struct of the same 6
// values and an array of 4 values, the same number of times.
// Counters: p50/p99/max_pause_us are the collector's step pauses over the run,
// budget_us its budget, p99_over_budget the ratio (at or under 1 is within budget);
// p99_cpu_pause_us the same percentile in the thread's processor time (a loaded
// machine stretches the wall-clock pauses, not these); max_freed the most objects
// one collection freed; end_ns_per_freed the filter, sweep and compaction time
// of the run per object freed, on this thread;
// live_objects the objects left after the run and peak_objects the most at the end
// of any step, which stay bounded when every step's garbage is collected;
// peak_heap_mb the most heap in use (malloc's count, above the run's start) at the
// end of any step, for both sides; collections the completed ones, and
// max_filter/sweep/compact_us the longest total of each phase over one collection,
// spread over as many steps as the budget asks; max_waiting_for_thread the most
// dead objects a sweep left for the collector thread while it was still busy
// with its last batch, which stays bounded when the thread keeps pace. Ratio
// to read: Churn/ours / Churn/new_delete (and Churn/bare / Churn/new_delete).
#include <benchmark/benchmark.h>
#include "peer_ratio.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <vector>

#include "../tests/support/gc_support.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/js_arrays.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "script/js_functions.h"
#include "script/variable_access.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kPerStep = 10'000;
constexpr int kFields = 6;
const char* const kNames[kFields] = {"car", "lane", "distance", "speed", "gap", "side"};

double ThreadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Bytes the C library's heap has handed out, mapped blocks included.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

double Percentile(const std::vector<double>& sorted, double p)
{
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

std::array<int, kFields> s_slots{};

// The literal's constructor: its arguments are the fields, in member order.
QFRValue& HitConstructor(CInstance* self, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    QFObjectBase* made = self;
    for (int k = 0; k < kFields && k < argc; ++k) *made->GetQFVarRefL(s_slots[size_t(k)]) = *args[k];
    return result;
}

// {car: i, lane: i + 1, ...} as the game's code makes it.
void MakeLiteral(QFRValue& hit, const RValue& constructor, int i)
{
    RValue args[1 + kFields];
    args[0] = constructor;
    for (int k = 0; k < kFields; ++k) args[1 + k] = QFRValue(double(i + k));
    F_JSNewTWSObject(hit, nullptr, nullptr, 1 + kFields, args);
}

// An empty struct, its fields added from outside.
void MakeBare(QFRValue& hit, const RValue&, int i)
{
    JS_StandardBuiltInObjectConstructor(hit, nullptr, nullptr, 0, nullptr);
    for (int k = 0; k < kFields; ++k) {
        QFRValue field(double(i + k));
        Variable_SetValue_Direct(hit.pObj, s_slots[size_t(k)], ARRAY_INDEX_NO_INDEX, &field);
    }
}

template <void (*Make)(QFRValue&, const RValue&, int)>
void Ours(benchmark::State& state)
{
    MakeGlobalRoot();
    StartGCThread();
    g_GC_opt_targetframeexectime = 100;
    for (int k = 0; k < kFields; ++k) s_slots[size_t(k)] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kNames[k]);
    // A root of its own, as the global that holds a script unit's literal constructor.
    RValue constructor{};   // a view: FreeEveryObject frees the constructor with the rest
    CScriptRef* ref = QFSetScriptRef(&constructor, HitConstructor, nullptr);
    ref->m_flags |= OBJ_FLAG_CONSTRUCTOR;
    AddGlobalObject(ref);
    std::vector<double> pauses;
    std::vector<double> cpuPauses;   // the same pauses in this thread's processor time, which a busy machine does not stretch
    double freed = 0;                // the most objects one collection freed
    double totalFreed = 0, totalEnd = 0;   // objects freed, and µs of filter, sweep and compaction, over the run
    double filter = 0, sweep = 0, compact = 0;   // the longest of each phase of a completed collection, µs
    int sweeps = 0;
    double peakObjects = 0;
    double waiting = 0;   // the most dead objects in the thread's work list at the end of a step
    const double heapStart = HeapBytes();
    double peakHeap = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPerStep; ++i) {
            QFRValue hit;
            Make(hit, constructor, i);
            const QFRValue a{double(i)}, b{1.0}, c{2.0}, d{3.0};
            QFRValue lanes;
            QFTWS_CreateConstantArray(lanes, nullptr, 4, &a, &b, &c, &d);
            benchmark::DoNotOptimize(hit.pObj);
            benchmark::DoNotOptimize(lanes.pArray);
        }
        // The processor clock is a system call: read outside the wall-clock pause.
        const double cpuStart = ThreadCpuMicros();
        const auto start = std::chrono::steady_clock::now();
        DoGenerationalGC(-1);
        pauses.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        cpuPauses.push_back(ThreadCpuMicros() - cpuStart);
        peakObjects = std::max(peakObjects, double(g_slotObjects.m_used));
        waiting = std::max(waiting, double(g_ObjectsToGCSize));
        peakHeap = std::max(peakHeap, HeapBytes() - heapStart);
        if (g_fDidGC) {
            ++sweeps;
            freed = std::max(freed, double(g_GCGens[g_LastGenCollected].m_freed));
            totalFreed += double(g_GCGens[g_LastGenCollected].m_freed);
            totalEnd += double(g_GCfilterElapsedTime + g_GCsweepElapsedTime + g_GCcompactElapsedTime);
            filter = std::max(filter, double(g_GCfilterElapsedTime));
            sweep = std::max(sweep, double(g_GCsweepElapsedTime));
            compact = std::max(compact, double(g_GCcompactElapsedTime));
        }
    }
    std::sort(pauses.begin(), pauses.end());
    std::sort(cpuPauses.begin(), cpuPauses.end());
    state.counters["p99_cpu_pause_us"] = Percentile(cpuPauses, 0.99);
    state.counters["max_freed"] = freed;
    state.counters["end_ns_per_freed"] = totalFreed > 0 ? totalEnd * 1000.0 / totalFreed : 0.0;
    state.counters["p50_pause_us"] = Percentile(pauses, 0.50);
    state.counters["p99_pause_us"] = Percentile(pauses, 0.99);
    state.counters["max_pause_us"] = pauses.back();
    state.counters["budget_us"] = g_GC_opt_targetframeexectime;
    state.counters["p99_over_budget"] = Percentile(pauses, 0.99) / g_GC_opt_targetframeexectime;
    state.counters["live_objects"] = g_slotObjects.m_used;
    state.counters["peak_objects"] = peakObjects;
    state.counters["max_waiting_for_thread"] = waiting;
    state.counters["peak_heap_mb"] = peakHeap / 1e6;
    state.counters["collections"] = sweeps;
    state.counters["max_filter_us"] = filter;
    state.counters["max_sweep_us"] = sweep;
    state.counters["max_compact_us"] = compact;
    state.SetItemsProcessed(state.iterations() * kPerStep);
    EndGCThread();
    FreeEveryObject();
}

struct PlainHit {
    QFRValue car, lane, distance, speed, gap, side;
};

void NewDelete(benchmark::State& state)
{
    const double heapStart = HeapBytes();
    double peakHeap = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPerStep; ++i) {
            auto* hit = new PlainHit{double(i), double(i + 1), double(i + 2), double(i + 3), double(i + 4), double(i + 5)};
            auto* lanes = new QFRValue[4]{double(i), 1.0, 2.0, 3.0};
            benchmark::DoNotOptimize(hit);
            benchmark::DoNotOptimize(lanes);
            delete[] lanes;
            delete hit;
        }
        peakHeap = std::max(peakHeap, HeapBytes() - heapStart);
    }
    state.counters["peak_heap_mb"] = peakHeap / 1e6;
    state.SetItemsProcessed(state.iterations() * kPerStep);
}

BENCHMARK(Ours<MakeLiteral>)->Name("Churn/ours")->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours<MakeBare>)->Name("Churn/bare")->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(NewDelete)->Name("Churn/new_delete")->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/ours", "/new_delete"}, PeerRule{"/bare", "/new_delete"});
