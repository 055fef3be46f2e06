// Variable lookups against std::unordered_map. Name to slot: the user-variable lookup
// through Code_Variable_FindAlloc_Slot_From_Name (every name known, so a hit; lookups
// go through a second copy of each text so that every hit compares text) against
// std::unordered_map<std::string, int>. Slot to value: a struct's variable map
// (StructVarsMap::Find) holding 8, 64 and 1,000 variables with the ids a load gives
// them, against std::unordered_map<int, RValue*>. Lookups run in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/code_variable.h"
#include "core/object_base.h"
#include "core/rvalue.h"

namespace {

std::vector<std::string> MakeNames(size_t n)
{
    std::vector<std::string> names;
    names.reserve(n);
    // 7919 and 100003 share no factor, so the names are distinct while n is at most 100003; i = 13
    // gives 102947 % 100003, "var_2944". A repeated name would leave the map in
    // BM_NameToSlot_UnorderedMap with fewer than n entries.
    for (size_t i = 0; i < n; ++i) names.push_back("var_" + std::to_string(i * 7919 % 100003));
    return names;
}

std::vector<size_t> ShuffledOrder(size_t n)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // Seeding with n gives both benchmarks of a pair the same probe order at the same size.
    std::shuffle(order.begin(), order.end(), std::mt19937{uint32_t(n)});
    return order;
}

// ---------------------------------------------------------------- name to slot

void BM_NameToSlot_Runtime(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const std::vector<std::string> names = MakeNames(n);
    Code_Variable_Init(0, int(n), 0);
    // Registers every name before timing starts, so the timed loop doesn't pay for first-time
    // allocation.
    for (const std::string& name : names) Code_Variable_FindAlloc_Slot_From_Name(nullptr, name.c_str());
    std::vector<std::string> probes;
    for (size_t i : ShuffledOrder(n)) probes.push_back(names[i]);

    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a lookup whose result is unused.
        for (const std::string& probe : probes)
            benchmark::DoNotOptimize(Code_Variable_FindAlloc_Slot_From_Name(nullptr, probe.c_str()));
    }
    // One item is one lookup. The product is taken in 64 bits because at n = 4000 it passes the
    // int range after about 537,000 iterations.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
    // The library may call this function several times while it settles the iteration count, so
    // each call pairs its own Init with a Free.
    Code_Variable_Free();
}

void BM_NameToSlot_UnorderedMap(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const std::vector<std::string> names = MakeNames(n);
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < n; ++i) map.emplace(names[i], USER_SLOT_BASE + int(i));
    std::vector<std::string> probes;
    for (size_t i : ShuffledOrder(n)) probes.push_back(names[i]);

    for (auto _ : state) {
        // The result of find is dereferenced unchecked, which holds only because each probe is a
        // copy of an inserted name.
        for (const std::string& probe : probes) benchmark::DoNotOptimize(map.find(probe)->second);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

// ---------------------------------------------------------------- slot to value

std::vector<int> ShuffledSlots(size_t n)
{
    std::vector<int> slots;
    for (size_t i : ShuffledOrder(n)) slots.push_back(USER_SLOT_BASE + int(i));
    return slots;
}

void BM_SlotToValue_StructVarsMap(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    auto* object = new QFObjectBase(0, VALUE_UNSET);
    // The returned value is dropped; the call is made to fill the map, and must come before
    // m_qfvarsMap is dereferenced below.
    for (size_t i = 0; i < n; ++i) object->InternalGetQFVar(USER_SLOT_BASE + int(i));
    const std::vector<int> slots = ShuffledSlots(n);
    const StructVarsMap& vars = *object->m_qfvarsMap;

    for (auto _ : state) {
        for (int slot : slots) benchmark::DoNotOptimize(vars.Find(slot));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
    // vars refers to the object's map, so the object is deleted only after the last lookup.
    delete object;
}

void BM_SlotToValue_UnorderedMap(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    // Sized once and never grown, since the map keeps pointers to these elements and a
    // reallocation would leave them dangling.
    std::vector<RValue> values(n);
    std::unordered_map<int, RValue*> map;
    for (size_t i = 0; i < n; ++i) map.emplace(USER_SLOT_BASE + int(i), &values[i]);
    const std::vector<int> slots = ShuffledSlots(n);

    for (auto _ : state) {
        for (int slot : slots) benchmark::DoNotOptimize(map.find(slot)->second);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

}  // namespace

BENCHMARK(BM_NameToSlot_Runtime)->Arg(4000);
BENCHMARK(BM_NameToSlot_UnorderedMap)->Arg(4000);
// Keep these sizes equal to those of the next line, or the two maps are no longer compared like
// for like.
BENCHMARK(BM_SlotToValue_StructVarsMap)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(BM_SlotToValue_UnorderedMap)->Arg(8)->Arg(64)->Arg(1000);
