// The data structures against their standard peers. Maps: CDS_Map (256 fixed buckets,
// as stored order needs) against std::unordered_map and absl::flat_hash_map, with text
// keys and number keys at 1k, 64k and 1M entries: set of an existing key, find hit, and
// delete followed by add again (the size stays). Each iteration is one operation on a
// key drawn from a shuffled order; the maps are built once per size. Lists: CDS_List
// against std::vector of values: append, insert at the front, and a linear find.
// The ratios (ours / peer) are what the report quotes: compare the times of the rows
// with the same operation, key kind and size.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/rvalue.h"
#include "data/ds_list.h"
#include "data/ds_map.h"

namespace {

// Times single operations on long-lived maps and whole builds or scans of lists, each beside a
// standard container doing the same work. MakeKeys produces one deterministic key set per size,
// and OurMap and PeerMap fill maps from it once and keep them in static caches, so the set, find
// and delete-add rows of one size and key kind work on the same map. Each map operation must
// therefore leave the key set as it found it. The map rows are registered by a static initialiser,
// the list rows by the BENCHMARK macros at the end.
struct Keys {
    std::vector<std::string> texts;
    std::vector<double> numbers;
    std::vector<RValue> textValues;               // string values of texts (one reference each)
    std::vector<RValue> numberValues;
    std::vector<size_t> order;                    // shuffled indices
};

// The vectors run in parallel: index i names the same key in texts and textValues, and in numbers
// and numberValues. The generator is seeded with n, so a size gets the same keys on every run. The
// returned reference stays valid when other sizes are added later, because std::map never moves
// its nodes.
const Keys& MakeKeys(size_t n)
{
    static std::map<size_t, Keys> cache;
    auto [it, fresh] = cache.try_emplace(n);
    Keys& k = it->second;
    if (!fresh) return k;
    std::mt19937_64 rng(n);
    std::uniform_real_distribution<double> real(-1e9, 1e9);
    for (size_t i = 0; i < n; ++i) {
        char text[32];
        // The index makes every text distinct whatever the random suffix is. The longest at 1M
        // entries, such as key_1048575_65535, has 17 characters and fits the buffer.
        std::snprintf(text, sizeof text, "key_%zu_%u", i, unsigned(rng() & 0xFFFF));
        k.texts.emplace_back(text);
        k.numbers.push_back(real(rng));
        RValue t;
        SetUndefined(&t);
        QFCreateString(&t, text);
        k.textValues.push_back(t);
        RValue r;
        SetReal(&r, k.numbers.back());
        k.numberValues.push_back(r);
        k.order.push_back(i);
    }
    // A shuffled permutation keeps lookups from following insertion order, while n successive
    // operations still touch each key exactly once.
    std::shuffle(k.order.begin(), k.order.end(), rng);
    return k;
}

CDS_Map& OurMap(size_t n, bool text)
{
    static std::map<std::pair<size_t, bool>, CDS_Map*> cache;
    // The reference is to the cache slot itself, null on first use, so assigning through it below
    // stores the new map for later callers.
    CDS_Map*& map = cache[{n, text}];
    if (map == nullptr) {
        map = new CDS_Map();
        const Keys& k = MakeKeys(n);
        RValue v;
        for (size_t i = 0; i < n; ++i) {
            SetReal(&v, double(i));
            map->Add(text ? &k.textValues[i] : &k.numberValues[i], &v);
        }
    }
    return *map;
}

// Each Map type instantiates its own static cache, so n alone is enough as the key: the text and
// number maps of one size cannot meet.
template <class Map, class Key> Map& PeerMap(size_t n, const std::vector<Key>& keys)
{
    static std::map<size_t, Map> cache;
    auto [it, fresh] = cache.try_emplace(n);
    if (fresh)
        for (size_t i = 0; i < n; ++i) it->second[keys[i]] = double(i);
    return it->second;
}

// Passed as a template argument, so if constexpr picks the operation at compile time and the timed
// loop holds no branch for it.
enum Op { kSet, kFind, kDeleteAdd };

template <Op op> void BM_OurMap(benchmark::State& state, bool text)
{
    const size_t n = size_t(state.range(0));
    const Keys& k = MakeKeys(n);
    CDS_Map& map = OurMap(n, text);
    const std::vector<RValue>& keys = text ? k.textValues : k.numberValues;
    size_t i = 0;
    RValue v;
    SetReal(&v, 1.0);
    for (auto _ : state) {
        // The position wraps round: with n = 1024, iteration 1024 starts again at order[0].
        const RValue* key = &keys[k.order[i++ % n]];
        if constexpr (op == kSet) map.Set(key, &v);
        if constexpr (op == kFind) benchmark::DoNotOptimize(map.Find(key));
        // Deleting first means Add meets no existing entry, and the key is back before the next
        // iteration. Its value becomes 1 instead of its index, which no row depends on.
        if constexpr (op == kDeleteAdd) {
            map.Delete(key);
            map.Add(key, &v);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// keysOf selects the text or number vector from the shared Keys, so one body serves both key
// kinds.
template <Op op, class Map, class Key> void BM_PeerMap(benchmark::State& state, const std::vector<Key>& (*keysOf)(const Keys&))
{
    const size_t n = size_t(state.range(0));
    const Keys& k = MakeKeys(n);
    const std::vector<Key>& keys = keysOf(k);
    Map& map = PeerMap<Map, Key>(n, keys);
    size_t i = 0;
    for (auto _ : state) {
        const Key& key = keys[k.order[i++ % n]];
        if constexpr (op == kSet) map[key] = 1.0;
        if constexpr (op == kFind) benchmark::DoNotOptimize(map.find(key));
        if constexpr (op == kDeleteAdd) {
            map.erase(key);
            // With text keys this copies the string into the new entry, and that copy is part of
            // the peer's time.
            map.emplace(key, 1.0);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

const std::vector<std::string>& TextsOf(const Keys& k) { return k.texts; }
const std::vector<double>& NumbersOf(const Keys& k) { return k.numbers; }

using StdText = std::unordered_map<std::string, double>;
using AbslText = absl::flat_hash_map<std::string, double>;
using StdNumber = std::unordered_map<double, double>;
using AbslNumber = absl::flat_hash_map<double, double>;

template <Op op> void RegisterMaps(const char* name)
{
    const std::string n = name;
    // The sizes are 1,024, 65,536 and 1,048,576, giving rows such as map_find/text/ours/1024.
    auto sizes = [](benchmark::internal::Benchmark* b) { b->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20); };
    sizes(benchmark::RegisterBenchmark((n + "/text/ours").c_str(), BM_OurMap<op>, true));
    sizes(benchmark::RegisterBenchmark((n + "/text/std").c_str(), BM_PeerMap<op, StdText, std::string>, TextsOf));
    sizes(benchmark::RegisterBenchmark((n + "/text/absl").c_str(), BM_PeerMap<op, AbslText, std::string>, TextsOf));
    sizes(benchmark::RegisterBenchmark((n + "/number/ours").c_str(), BM_OurMap<op>, false));
    sizes(benchmark::RegisterBenchmark((n + "/number/std").c_str(), BM_PeerMap<op, StdNumber, double>, NumbersOf));
    sizes(benchmark::RegisterBenchmark((n + "/number/absl").c_str(), BM_PeerMap<op, AbslNumber, double>, NumbersOf));
}

// Runs during static initialisation, so the map rows are already registered when main starts the
// benchmarks.
const int kRegistered = [] {
    RegisterMaps<kSet>("map_set");
    RegisterMaps<kFind>("map_find");
    RegisterMaps<kDeleteAdd>("map_delete_add");
    return 0;
}();

// ---------------------------------------------------------------- lists

void BM_ListAppend_ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    RValue v;
    SetReal(&v, 1.0);
    for (auto _ : state) {
        // A new list each iteration puts growth from empty and the final release inside the
        // measured time.
        CDS_List list;
        for (int i = 0; i < n; ++i) list.Add(&v);
        benchmark::DoNotOptimize(list.m_pItems);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_ListAppend_vector(benchmark::State& state)
{
    const int n = int(state.range(0));
    RValue v;
    SetReal(&v, 1.0);
    for (auto _ : state) {
        std::vector<RValue> list;
        for (int i = 0; i < n; ++i) {
            list.emplace_back();
            // The fresh slot is given a valid type before COPY_RValue writes over it.
            SetUndefined(&list.back());
            COPY_RValue(&list.back(), &v);
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_ListInsertFront_ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    RValue v;
    SetReal(&v, 1.0);
    for (auto _ : state) {
        CDS_List list;
        for (int i = 0; i < n; ++i) list.Insert(0, &v);
        benchmark::DoNotOptimize(list.m_pItems);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_ListInsertFront_vector(benchmark::State& state)
{
    const int n = int(state.range(0));
    RValue v;
    SetReal(&v, 1.0);
    for (auto _ : state) {
        std::vector<RValue> list;
        // Every insert shifts all the elements already there, so n inserts move about n * n / 2
        // values: 523,776 for n = 1,024.
        for (int i = 0; i < n; ++i) list.insert(list.begin(), v);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_ListFind_ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    CDS_List list;
    for (int i = 0; i < n; ++i) {
        RValue v;
        SetReal(&v, double(i));
        list.Add(&v);
    }
    // The value sought is the last one added, so a front-to-back search passes all n elements.
    // Counting n items per iteration turns the rate into time per element.
    RValue last;
    SetReal(&last, double(n - 1));
    for (auto _ : state) benchmark::DoNotOptimize(list.Find(&last));
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_ListFind_vector(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Holds bare doubles instead of RValues, so this peer compares numbers with no type to look
    // at.
    std::vector<double> list;
    for (int i = 0; i < n; ++i) list.push_back(double(i));
    const double last = double(n - 1);
    for (auto _ : state) benchmark::DoNotOptimize(std::find(list.begin(), list.end(), last));
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

BENCHMARK(BM_ListAppend_ours)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_ListAppend_vector)->Arg(1 << 10)->Arg(1 << 16);
// The larger size stops at 16,384 here, since quadratic shifting already means about 134 million
// moves per iteration in the vector.
BENCHMARK(BM_ListInsertFront_ours)->Arg(1 << 10)->Arg(1 << 14);
BENCHMARK(BM_ListInsertFront_vector)->Arg(1 << 10)->Arg(1 << 14);
BENCHMARK(BM_ListFind_ours)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_ListFind_vector)->Arg(1 << 10)->Arg(1 << 16);

} // namespace
