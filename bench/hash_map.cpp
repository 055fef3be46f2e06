// CHashMap against std::unordered_map and absl::flat_hash_map: insert, find hit, find miss and erase, for 32-bit
// integer keys and text keys, at 1k, 64k and 1M elements. Both maps see the same key
// material: text keys are const char* into a pre-built pool, and lookups go through a
// second copy of the pool so that every hit compares text, not pointers. The text peers
// are unordered_map over std::string_view (the standard hash, a strlen per lookup) and
// over const char* with the runtime's murmurhash. The counter bytes_per_element is the
// map's memory after the inserts (CHashMap's element array; the peer's allocations,
// counted by its allocator); page_faults counts the page faults of one build, the cost of
// touching memory that the system hands out fresh. For the integer lookups two more peers
// sit at the runtime map's own load (its growth rule keeps large maps at 0.2 to 0.4): absl
// reserved to the same capacity, and a rule-free table with the runtime map's 12-byte
// element layout and hash. The memory manager runs as the runner
// runs it (after MemoryManager::Init()), so the map's arrays take the runtime's own path.
#include "core/hash_map.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include "peer_ratio.h"
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

// ---------------------------------------------------------------- key material

struct IntKeys {
    std::vector<int32_t> keys;                    // inserted, in insertion order
    std::vector<int32_t> hits;                    // the same keys, shuffled
    std::vector<int32_t> misses;                  // keys not inserted
};

struct TextKeys {
    std::vector<std::string> storage;             // owns the texts the maps point into
    std::vector<std::string> copies;              // the same texts at other addresses
    std::vector<std::string> missStorage;
    std::vector<const char*> keys;                // into storage
    std::vector<const char*> hits;                // into copies, shuffled
    std::vector<const char*> misses;              // into missStorage
};

const IntKeys& MakeIntKeys(size_t n)
{
    static std::unordered_map<size_t, IntKeys> cache;
    auto [it, fresh] = cache.try_emplace(n);
    if (!fresh) return it->second;
    std::mt19937 rng{uint32_t(n)};
    std::vector<int32_t> all;
    std::unordered_map<int32_t, bool> seen;
    while (all.size() < 2 * n) {
        const int32_t k = int32_t(rng());
        if (seen.emplace(k, true).second) all.push_back(k);
    }
    IntKeys& k = it->second;
    k.keys.assign(all.begin(), all.begin() + long(n));
    k.misses.assign(all.begin() + long(n), all.end());
    k.hits = k.keys;
    std::shuffle(k.hits.begin(), k.hits.end(), rng);
    return k;
}

// Names like the runtime's: a prefix, words and a number, 8 to 30 bytes.
std::string MakeName(std::mt19937& rng, size_t i)
{
    static const char* const kPrefixes[] = {"spr_", "obj_", "snd_", "scr_", "rm_", "fnt_", "layer_", "gml_Script_"};
    static const char* const kWords[] = {"road", "car", "player", "stripe", "hud", "tree", "sign", "menu", "cup"};
    std::string s = kPrefixes[rng() % 8];
    s += kWords[rng() % 9];
    s += '_';
    s += kWords[rng() % 9];
    s += '_';
    s += std::to_string(i);
    return s;
}

const TextKeys& MakeTextKeys(size_t n)
{
    static std::unordered_map<size_t, TextKeys> cache;
    auto [it, fresh] = cache.try_emplace(n);
    if (!fresh) return it->second;
    std::mt19937 rng{uint32_t(n) * 7u};
    TextKeys& k = it->second;
    for (size_t i = 0; i < n; ++i) k.storage.push_back(MakeName(rng, i));
    for (size_t i = 0; i < n; ++i) k.missStorage.push_back(MakeName(rng, n + i));
    k.copies = k.storage;
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t i = 0; i < n; ++i) {
        k.keys.push_back(k.storage[i].c_str());
        k.hits.push_back(k.copies[order[i]].c_str());
        k.misses.push_back(k.missStorage[i].c_str());
    }
    return k;
}

long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// ---------------------------------------------------------------- peers

// Counts the bytes a standard container holds.
inline size_t g_peerBytes = 0;
template <typename T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <typename U>
    CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(size_t n)
    {
        g_peerBytes += n * sizeof(T);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n)
    {
        g_peerBytes -= n * sizeof(T);
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const CountingAllocator<U>&) const { return true; }
};

struct MurmurText {
    size_t operator()(const char* s) const { return murmurhash(s, int(std::strlen(s)), 0); }
};
struct EqualText {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

template <typename K>
struct RuntimeMap {
    static constexpr bool kTextKeys = std::is_same_v<K, const char*>;
    CHashMap<K, int32_t, 3> map;
    void Insert(K k, int32_t v) { map.Insert(k, v); }
    const int32_t* Find(K k) { return map.Find(k); }
    void Erase(K k) { map.DeleteCheckKey(k); }
    size_t Bytes() const { return size_t(map.m_curSize) * sizeof(map.m_elements[0]); }
};

template <typename MapK, typename Hash, typename Eq, typename K>
struct StdMap {
    std::unordered_map<MapK, int32_t, Hash, Eq, CountingAllocator<std::pair<const MapK, int32_t>>> map;
    static constexpr bool kTextKeys = std::is_same_v<K, const char*>;
    size_t baseBytes = g_peerBytes;
    void Insert(K k, int32_t v) { map.insert_or_assign(MapK(k), v); }
    const int32_t* Find(K k)
    {
        auto it = map.find(MapK(k));
        return it != map.end() ? &it->second : nullptr;
    }
    void Erase(K k) { map.erase(MapK(k)); }
    size_t Bytes() const { return g_peerBytes - baseBytes; }
};

template <typename MapK, typename K>
struct AbslMap {
    absl::flat_hash_map<MapK, int32_t, absl::Hash<MapK>, std::equal_to<MapK>,
                        CountingAllocator<std::pair<const MapK, int32_t>>> map;
    static constexpr bool kTextKeys = std::is_same_v<K, const char*>;
    size_t baseBytes = g_peerBytes;
    void Insert(K k, int32_t v) { map.insert_or_assign(MapK(k), v); }
    const int32_t* Find(K k)
    {
        auto it = map.find(MapK(k));
        return it != map.end() ? &it->second : nullptr;
    }
    void Erase(K k) { map.erase(MapK(k)); }
    size_t Bytes() const { return g_peerBytes - baseBytes; }
};

// The capacity the runtime map ends at after n inserts of these keys, under its own
// growth rule (the long-probe rule keeps large maps at loads of 0.2 to 0.4).
template <typename K>
int32_t RuntimeCapacity(const std::vector<K>& keys)
{
    RuntimeMap<K> map;
    for (size_t i = 0; i < keys.size(); ++i) map.Insert(keys[i], int32_t(i));
    return map.map.m_curSize;
}

// Peers at the runtime map's load, for the lookups, to show what that load costs by
// itself: absl reserved to the same capacity, and the runtime map's element layout
// (value, key, stored hash: 12 bytes) with the same hash and capacity but no rules
// at all (linear probing; a miss ends at the first empty element).
struct IntAbslSameLoad : AbslMap<int32_t, int32_t> {
    void Reserve(int32_t capacity) { map.reserve(size_t(double(capacity) * 0.85)); }
};

struct IntSameLayout {
    static constexpr bool kTextKeys = false;
    struct Element {
        int32_t v;
        int32_t k;
        uint32_t hash;                            // 0: empty
    };
    std::vector<Element> elements;
    uint32_t mask = 0;
    void Reserve(int32_t capacity)
    {
        elements.assign(size_t(capacity), Element{0, 0, 0});
        mask = uint32_t(capacity) - 1;
    }
    static uint32_t Hash(int32_t k)
    {
        const uint32_t h = CHashMapCalculateHash(k) & 0x7FFFFFFFu;
        return h + (h == 0);
    }
    void Insert(int32_t k, int32_t v)
    {
        const uint32_t h = Hash(k);
        for (uint32_t slot = h & mask;; slot = (slot + 1) & mask) {
            Element& e = elements[slot];
            if (e.hash == 0 || (e.hash == h && e.k == k)) {
                e = Element{v, k, h};
                return;
            }
        }
    }
    const int32_t* Find(int32_t k) const
    {
        const uint32_t h = Hash(k);
        for (uint32_t slot = h & mask;; slot = (slot + 1) & mask) {
            const Element& e = elements[slot];
            if (e.hash == h && e.k == k) return &e.v;
            if (e.hash == 0) return nullptr;
        }
    }
};

using IntRuntime = RuntimeMap<int32_t>;
using IntAbsl = AbslMap<int32_t, int32_t>;
using TextAbsl = AbslMap<std::string_view, const char*>;
using IntStd = StdMap<int32_t, std::hash<int32_t>, std::equal_to<int32_t>, int32_t>;
using TextRuntime = RuntimeMap<const char*>;
using TextStdView = StdMap<std::string_view, std::hash<std::string_view>, std::equal_to<std::string_view>, const char*>;
using TextStdMurmur = StdMap<const char*, MurmurText, EqualText, const char*>;

template <typename Map>
const auto& KeysFor(size_t n)
{
    if constexpr (Map::kTextKeys) {
        return MakeTextKeys(n);
    } else {
        return MakeIntKeys(n);
    }
}

// ---------------------------------------------------------------- benchmarks

template <typename Map>
void BM_Insert(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const auto& keys = KeysFor<Map>(n);
    size_t bytes = 0;
    {
        // Untimed first build: the first touch of fresh pages from the system is the
        // process's cost, not the map's, and would swamp the one timed run at 1M.
        Map warm;
        for (size_t i = 0; i < n; ++i) warm.Insert(keys.keys[i], int32_t(i));
    }
    const long faults = PageFaults();
    for (auto _ : state) {
        auto* map = new Map;
        for (size_t i = 0; i < n; ++i) map->Insert(keys.keys[i], int32_t(i));
        benchmark::DoNotOptimize(map);
        bytes = map->Bytes();
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
    state.counters["bytes_per_element"] = double(bytes) / double(n);
    state.counters["page_faults"] = double(PageFaults() - faults) / double(state.iterations());
}

template <typename Map, bool HIT>
void BM_Find(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const auto& keys = KeysFor<Map>(n);
    Map map;
    if constexpr (requires { map.Reserve(0); }) map.Reserve(RuntimeCapacity(keys.keys));
    for (size_t i = 0; i < n; ++i) map.Insert(keys.keys[i], int32_t(i));
    const auto& probes = HIT ? keys.hits : keys.misses;
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        const int32_t* v = map.Find(probes[i]);
        sum += v != nullptr ? *v : 1;
        if (++i == n) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

template <typename Map>
void BM_FindHit(benchmark::State& state) { BM_Find<Map, true>(state); }
template <typename Map>
void BM_FindMiss(benchmark::State& state) { BM_Find<Map, false>(state); }

template <typename Map>
void BM_Erase(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const auto& keys = KeysFor<Map>(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto* map = new Map;
        for (size_t i = 0; i < n; ++i) map->Insert(keys.keys[i], int32_t(i));
        state.ResumeTiming();
        for (size_t i = 0; i < n; ++i) map->Erase(keys.hits[i]);
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

#define TW_HASH_BENCH(fn, map) BENCHMARK_TEMPLATE(fn, map)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)

TW_HASH_BENCH(BM_Insert, IntRuntime);
TW_HASH_BENCH(BM_Insert, IntStd);
TW_HASH_BENCH(BM_Insert, IntAbsl);
TW_HASH_BENCH(BM_FindHit, IntRuntime);
TW_HASH_BENCH(BM_FindHit, IntStd);
TW_HASH_BENCH(BM_FindHit, IntAbsl);
TW_HASH_BENCH(BM_FindMiss, IntRuntime);
TW_HASH_BENCH(BM_FindMiss, IntStd);
TW_HASH_BENCH(BM_FindMiss, IntAbsl);
TW_HASH_BENCH(BM_FindHit, IntAbslSameLoad);
TW_HASH_BENCH(BM_FindHit, IntSameLayout);
TW_HASH_BENCH(BM_FindMiss, IntAbslSameLoad);
TW_HASH_BENCH(BM_FindMiss, IntSameLayout);
TW_HASH_BENCH(BM_Erase, IntRuntime);
TW_HASH_BENCH(BM_Erase, IntStd);
TW_HASH_BENCH(BM_Erase, IntAbsl);

TW_HASH_BENCH(BM_Insert, TextRuntime);
TW_HASH_BENCH(BM_Insert, TextStdView);
TW_HASH_BENCH(BM_Insert, TextStdMurmur);
TW_HASH_BENCH(BM_Insert, TextAbsl);
TW_HASH_BENCH(BM_FindHit, TextRuntime);
TW_HASH_BENCH(BM_FindHit, TextStdView);
TW_HASH_BENCH(BM_FindHit, TextStdMurmur);
TW_HASH_BENCH(BM_FindHit, TextAbsl);
TW_HASH_BENCH(BM_FindMiss, TextRuntime);
TW_HASH_BENCH(BM_FindMiss, TextStdView);
TW_HASH_BENCH(BM_FindMiss, TextStdMurmur);
TW_HASH_BENCH(BM_FindMiss, TextAbsl);
TW_HASH_BENCH(BM_Erase, TextRuntime);
TW_HASH_BENCH(BM_Erase, TextStdView);
TW_HASH_BENCH(BM_Erase, TextStdMurmur);
TW_HASH_BENCH(BM_Erase, TextAbsl);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"IntRuntime>", "IntAbsl>"}, PeerRule{"IntRuntime>", "IntStd>"},
                             PeerRule{"IntRuntime>", "IntAbslSameLoad>"}, PeerRule{"IntRuntime>", "IntSameLayout>"},
                             PeerRule{"TextRuntime>", "TextAbsl>"}, PeerRule{"TextRuntime>", "TextStdMurmur>"});
