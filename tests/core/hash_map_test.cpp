// CHashMap: the documented edge cases, the hashes, a differential test against
// std::unordered_map, long probes, text keys.
#include "core/hash_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/failing_calloc.h"
#include "support/output_capture.h"

namespace {

constexpr uint32_t kGolden = 0x9E3779B1u;  // the 32-bit integer hash's multiplier

// The multiplicative inverse of an odd number modulo 2^32 (Newton's iteration).
constexpr uint32_t InverseMod2_32(uint32_t a)
{
    uint32_t x = a;  // correct to 3 bits
    for (int i = 0; i < 5; ++i) x *= 2u - a * x;
    return x;
}
static_assert(InverseMod2_32(kGolden) * kGolden == 1u);

// The 32-bit integer key whose hash (key * kGolden + 1) is the given value.
int32_t IntKeyWithHash(uint32_t hash)
{
    return int32_t((hash - 1u) * InverseMod2_32(kGolden));
}

// Checks what every map must satisfy: count, no stray hash, every element reachable from
// its home without crossing an empty slot, the Robin Hood order (along a run, a slot's
// distance from home grows by at most one), and each key found at its own slot.
template <typename K, typename V, int N>
void CheckInvariants(const CHashMap<K, V, N>& map)
{
    const uint32_t mask = uint32_t(map.m_curMask);
    ASSERT_EQ(map.m_curMask, map.m_curSize - 1);
    ASSERT_EQ(map.m_curSize & map.m_curMask, 0);
    int32_t used = 0;
    for (uint32_t slot = 0; slot < uint32_t(map.m_curSize); ++slot) {
        const auto& e = map.m_elements[slot];
        if (e.hash == 0) continue;
        ++used;
        ASSERT_EQ(e.hash, map.StoredHash(e.k)) << "slot " << slot;
        const uint32_t distance = (slot - e.hash) & mask;
        for (uint32_t d = 1; d <= distance; ++d) {
            ASSERT_NE(map.m_elements[(slot - d) & mask].hash, 0u) << "hole before slot " << slot;
        }
        const auto& next = map.m_elements[(slot + 1) & mask];
        if (next.hash != 0) {
            ASSERT_LE(((slot + 1 - next.hash) & mask), distance + 1) << "Robin Hood order at " << slot;
        }
        ASSERT_EQ(map.FindPositionCheckKey(e.k), int(slot));
    }
    ASSERT_EQ(used, map.m_numUsed);
}

// The value stored under key, or nothing: lets a failed lookup fail the test, not crash it.
template <typename K, typename V, int N>
std::optional<V> ValueOf(CHashMap<K, V, N>& map, const std::type_identity_t<K>& key)
{
    const V* v = map.Find(key);
    return v != nullptr ? std::optional<V>(*v) : std::nullopt;
}

struct CallbackLog {
    static inline int calls = 0;
    static inline int64_t lastValue = 0;
    static inline int32_t lastKey = 0;
    static void Reset() { calls = 0; lastValue = 0; lastKey = 0; }
    static void Record(int32_t* key, CHashMap<int32_t, int64_t, 3>::Element* element)
    {
        ++calls;
        lastKey = *key;
        lastValue = element->v;
    }
};

}  // namespace

// ---------------------------------------------------------------- the edge cases

TEST(HashMap, ConstructionAndThresholds)
{
    CHashMap<int32_t, int32_t, 0> one;
    EXPECT_EQ(one.m_curSize, 1);
    EXPECT_EQ(one.m_curMask, 0);
    EXPECT_EQ(one.m_growThreshold, 0);
    EXPECT_EQ(one.m_secondThreshold, 0);
    CHashMap<int32_t, int32_t, 4> sixteen;
    EXPECT_EQ(sixteen.m_curSize, 16);
    EXPECT_EQ(sixteen.m_numUsed, 0);
    EXPECT_EQ(sixteen.m_growThreshold, 9);
    EXPECT_EQ(sixteen.m_secondThreshold, 6);
    EXPECT_EQ(sixteen.m_longestProbe, 0);
    EXPECT_EQ(sixteen.m_deleteCallback, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sixteen.m_elements[i].hash, 0u);

    // A map of capacity 1 fills, grows and keeps every key.
    for (int32_t k = 0; k < 100; ++k) one.Insert(k, k * 3);
    EXPECT_EQ(one.m_numUsed, 100);
    for (int32_t k = 0; k < 100; ++k) ASSERT_NE(one.Find(k), nullptr);
    CheckInvariants(one);
}

TEST(HashMap, GrowsOnTheSixthInsertIntoEight)
{
    CHashMap<int32_t, int32_t, 3> map;
    ASSERT_EQ(map.m_curSize, 8);
    ASSERT_EQ(map.m_growThreshold, 4);
    for (int32_t k = 1; k <= 5; ++k) map.Insert(k, k);
    EXPECT_EQ(map.m_curSize, 8);      // 4 is not above the threshold 4
    map.Insert(6, 6);
    EXPECT_EQ(map.m_curSize, 16);     // 5 is above it
    EXPECT_EQ(map.m_curMask, 15);
    EXPECT_EQ(map.m_growThreshold, 9);
    EXPECT_EQ(map.m_secondThreshold, 6);
    EXPECT_EQ(map.m_numUsed, 6);
    for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(ValueOf(map, k), k);
    CheckInvariants(map);
}

TEST(HashMap, ReplaceCallsTheCallbackOnceAndKeepsTheCount)
{
    CallbackLog::Reset();
    {
        CHashMap<int32_t, int64_t, 3> map;
        map.m_deleteCallback = &CallbackLog::Record;
        map.Insert(7, 70);
        map.Insert(8, 80);
        EXPECT_EQ(CallbackLog::calls, 0);
        map.Insert(7, 71);
        EXPECT_EQ(CallbackLog::calls, 1);
        EXPECT_EQ(CallbackLog::lastKey, 7);
        EXPECT_EQ(CallbackLog::lastValue, 70);
        EXPECT_EQ(map.m_numUsed, 2);
        EXPECT_EQ(ValueOf(map, 7), 71);
        EXPECT_EQ(ValueOf(map, 8), 80);

        // Rebuilds move elements without the callback.
        for (int32_t k = 100; k < 200; ++k) map.Insert(k, k);
        map.Grow();
        for (int32_t k = 100; k < 200; ++k) map.DeleteCheckKey(k);
        CallbackLog::Reset();
        map.Shrink();
        EXPECT_EQ(map.m_curSize, 16);
        EXPECT_EQ(CallbackLog::calls, 0);

        EXPECT_TRUE(map.DeleteCheckKey(8));
        EXPECT_EQ(CallbackLog::calls, 1);
        EXPECT_EQ(CallbackLog::lastValue, 80);
        EXPECT_FALSE(map.DeleteCheckKey(8));
        EXPECT_EQ(CallbackLog::calls, 1);
        CallbackLog::Reset();
    }
    EXPECT_EQ(CallbackLog::calls, 0);  // the destructor does not call it
}

TEST(HashMap, DeleteFromTheMiddleOfACluster)
{
    // In a 16-slot map: four keys of home 3 fill slots 3-6, three of home 4 slots 7-9, and
    // keys of homes 10 and 11 sit at home right behind them, so that one run covers 3-11.
    const uint32_t hashes[] = {3, 19, 35, 51, 4, 20, 36, 10, 11};
    std::vector<int32_t> keys;
    for (uint32_t h : hashes) keys.push_back(IntKeyWithHash(h));
    for (size_t victim = 0; victim < keys.size(); ++victim) {
        CHashMap<int32_t, int32_t, 4> map;
        for (size_t i = 0; i < keys.size(); ++i) map.Insert(keys[i], int32_t(i));
        ASSERT_EQ(map.m_curSize, 16);
        for (uint32_t slot = 3; slot < 12; ++slot) ASSERT_NE(map.m_elements[slot].hash, 0u);
        CheckInvariants(map);

        ASSERT_TRUE(map.DeleteCheckKey(keys[victim]));
        EXPECT_EQ(map.m_numUsed, int32_t(keys.size() - 1));
        EXPECT_EQ(map.Find(keys[victim]), nullptr);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i == victim) continue;
            ASSERT_NE(map.Find(keys[i]), nullptr) << "victim " << victim << " lost " << i;
            EXPECT_EQ(ValueOf(map, keys[i]), int32_t(i));
        }
        // The displaced part of the run closed up and the hole went to its end; elements at
        // home stayed where they were; no tombstone anywhere.
        if (victim < 7) {
            for (uint32_t slot = 3; slot < 9; ++slot) EXPECT_NE(map.m_elements[slot].hash, 0u);
            EXPECT_EQ(map.m_elements[9].hash, 0u);
        }
        if (victim != 7) {
            EXPECT_EQ(map.m_elements[10].k, keys[7]);
        }
        if (victim != 8) {
            EXPECT_EQ(map.m_elements[11].k, keys[8]);
        }
        CheckInvariants(map);
    }
}

TEST(HashMap, ShrinkRebuildsAtTheSmallestSufficientCapacity)
{
    CHashMap<int32_t, int32_t, 6> map;
    for (int32_t k = 0; k < 3; ++k) map.Insert(k, k);
    ASSERT_EQ(map.m_curSize, 64);
    map.Shrink();
    EXPECT_EQ(map.m_curSize, 16);
    EXPECT_EQ(map.m_curMask, 15);
    EXPECT_EQ(map.m_growThreshold, 9);
    EXPECT_EQ(map.m_secondThreshold, 6);
    EXPECT_EQ(map.m_numUsed, 3);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(ValueOf(map, k), k);
    const auto* before = map.m_elements;
    map.Shrink();
    EXPECT_EQ(map.m_curSize, 16);
    EXPECT_EQ(map.m_elements, before);  // nothing rebuilt

    // Larger counts: t = trunc(count * 1.6666666f), capacity the power of two covering t.
    CHashMap<int32_t, int32_t, 10> big;
    for (int32_t k = 0; k < 30; ++k) big.Insert(k, k);
    big.Shrink();
    EXPECT_EQ(big.m_curSize, 64);     // t = 50
    for (int32_t k = 30; k < 300; ++k) big.Insert(k, k);
    for (int32_t k = 20; k < 300; ++k) big.DeleteCheckKey(k);
    big.Shrink();
    EXPECT_EQ(big.m_curSize, 64);     // 20 elements: t = 33
    big.DeleteCheckKey(19);
    big.Shrink();
    EXPECT_EQ(big.m_curSize, 32);     // 19 elements: t = 31
    CheckInvariants(big);
    // A small map never grows by shrinking.
    CHashMap<int32_t, int32_t, 2> small;
    small.Insert(1, 1);
    small.Shrink();
    EXPECT_EQ(small.m_curSize, 4);
}

// With the heap exhausted a rebuild cannot get its new array: the map keeps the old
// one and every key in it, and a new key that finds no empty element is dropped.
TEST(HashMap, ARebuildWithoutMemoryKeepsTheOldArray)
{
    const bool systemAlloc = MemoryManager::ms_SystemAlloc;
    MemoryManager::ms_SystemAlloc = true;         // every array a cleared tracked block: calloc's
    {
        CHashMap<int32_t, int64_t, 3> map;
        const auto* array = map.m_elements;
        bool reported = false;
        {
            FailingCalloc exhausted;
            reported = ErrorCapture::Suppressed([&] {
                for (int32_t k = 0; k < 8; ++k) map.Insert(k, k * 10);
                map.Insert(100, 1);               // full: no room for a new key
                map.Insert(3, 33);                // a replace needs none
            });
        }
        EXPECT_TRUE(reported) << "the failed allocation is reported";
        EXPECT_EQ(map.m_elements, array);
        EXPECT_EQ(map.m_curSize, 8);
        EXPECT_EQ(map.m_numUsed, 8);
        for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(ValueOf(map, k), k == 3 ? 33 : k * 10) << k;
        EXPECT_EQ(map.Find(100), nullptr);
        CheckInvariants(map);
        // Memory back: the next insert grows as usual.
        map.Insert(100, 1);
        EXPECT_EQ(map.m_curSize, 16);
        EXPECT_EQ(ValueOf(map, 100), 1);
        EXPECT_EQ(map.m_numUsed, 9);
        CheckInvariants(map);
    }
    {
        CHashMap<int32_t, int32_t, 6> map;
        for (int32_t k = 0; k < 3; ++k) map.Insert(k, k);
        const auto* array = map.m_elements;
        bool reported = false;
        {
            FailingCalloc exhausted;
            reported = ErrorCapture::Suppressed([&] {
                EXPECT_FALSE(map.Grow());
                map.Shrink();
            });
        }
        EXPECT_TRUE(reported);
        EXPECT_EQ(map.m_elements, array);
        EXPECT_EQ(map.m_curSize, 64);
        EXPECT_EQ(map.m_curMask, 63);
        EXPECT_EQ(map.m_growThreshold, 38);
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(ValueOf(map, k), k);
        CheckInvariants(map);
        map.Shrink();
        EXPECT_EQ(map.m_curSize, 16);
        CheckInvariants(map);
    }
    MemoryManager::ms_SystemAlloc = systemAlloc;
}

TEST(HashMap, DocumentedHashes)
{
    EXPECT_EQ(CHashMapCalculateHash(int32_t(0)), 1u);
    EXPECT_EQ(CHashMapCalculateHash(int32_t(1)), 0x9E3779B2u);
    EXPECT_EQ(CHashMapCalculateHash(int32_t(-1)), 0x61C88650u);
    EXPECT_EQ((CHashMap<int32_t, int32_t, 3>::StoredHash(0)), 1u);
    EXPECT_EQ((CHashMap<int32_t, int32_t, 3>::StoredHash(1)), 0x1E3779B2u);
    CHashMap<int32_t, int32_t, 3> map;
    map.Insert(0, 10);
    map.Insert(1, 11);
    EXPECT_EQ(map.m_elements[map.FindPositionCheckKey(0)].hash, 1u);
    EXPECT_EQ(map.m_elements[map.FindPositionCheckKey(1)].hash, 0x1E3779B2u);

    EXPECT_EQ(CHashMapCalculateHash(uint64_t(0)), 1u);
    EXPECT_EQ(CHashMapCalculateHash(uint64_t(1)), 0x9E3779B9u + 1u);
    EXPECT_EQ(CHashMapCalculateHash(uint64_t(1) << 32), 0x7F4A7C55u + 1u);

    const uintptr_t address = 0x7F12345678C0u;
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<const QFObjectBase*>(address)),
              uint32_t((address >> 6) * 7) + 1u);
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<QFObjectBase*>(address)),
              uint32_t((address >> 6) * 7) + 1u);
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<void*>(address)), uint32_t(address >> 8) + 1u);
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<const void*>(address)), uint32_t(address >> 8) + 1u);
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<unsigned char*>(address)), uint32_t(address) + 1u);
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<const unsigned char*>(address)), uint32_t(address) + 1u);
    struct Plain { int x; };
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<Plain*>(address)), uint32_t(address >> 8) + 1u);
    void (*function)() = reinterpret_cast<void (*)()>(address);
    EXPECT_EQ(CHashMapCalculateHash(function), uint32_t(address >> 8) + 1u);

    EXPECT_EQ(CHashMapCalculateHash("abc"), 0xB3DD93FAu);
    char text[] = "abc";
    EXPECT_EQ(CHashMapCalculateHash(static_cast<char*>(text)), 0xB3DD93FAu);
    EXPECT_EQ(CHashMapCalculateHash(static_cast<const char*>("")), 0u);
    EXPECT_EQ(CHashMapCalculateHash(static_cast<const char*>(nullptr)), 0u);
}

TEST(HashMap, KeysWhoseMaskedHashIsZeroAreStoredAsOne)
{
    // The two 32-bit keys whose hash is 0 or 0x80000000, and key 0, whose stored hash is 1.
    const int32_t zeroA = IntKeyWithHash(0);
    const int32_t zeroB = IntKeyWithHash(0x80000000u);
    ASSERT_EQ(CHashMapCalculateHash(zeroA) & 0x7FFFFFFFu, 0u);
    ASSERT_EQ(CHashMapCalculateHash(zeroB) & 0x7FFFFFFFu, 0u);
    CHashMap<int32_t, int32_t, 2> map;
    EXPECT_EQ(map.FindPositionCheckKey(zeroA), -1);
    map.Insert(zeroA, 1);
    map.Insert(zeroB, 2);
    map.Insert(0, 3);
    EXPECT_EQ(map.m_numUsed, 3);
    EXPECT_EQ(ValueOf(map, zeroA), 1);
    EXPECT_EQ(ValueOf(map, zeroB), 2);
    EXPECT_EQ(ValueOf(map, 0), 3);
    map.Insert(zeroB, 20);
    EXPECT_EQ(map.m_numUsed, 3);
    EXPECT_EQ(ValueOf(map, zeroB), 20);
    CheckInvariants(map);
    EXPECT_TRUE(map.DeleteCheckKey(zeroA));
    EXPECT_EQ(map.Find(zeroA), nullptr);
    EXPECT_EQ(ValueOf(map, zeroB), 20);
    EXPECT_EQ(ValueOf(map, 0), 3);
    CheckInvariants(map);
}

TEST(HashMap, FindPositionAndDeleteCompareHashesOnly)
{
    // Two keys whose hashes differ only in the top bit share a stored hash.
    const int32_t a = IntKeyWithHash(0x00001234u);
    const int32_t b = IntKeyWithHash(0x80001234u);
    CHashMap<int32_t, int32_t, 3> map;
    map.Insert(a, 1);
    EXPECT_EQ(map.FindPosition(b), map.FindPositionCheckKey(a));
    EXPECT_EQ(map.FindPositionCheckKey(b), -1);
    EXPECT_EQ(map.Find(b), nullptr);
    map.Insert(b, 2);
    EXPECT_EQ(map.m_numUsed, 2);
    EXPECT_TRUE(map.Delete(b));       // removes the first element with that hash: a's
    EXPECT_EQ(map.Find(a), nullptr);
    EXPECT_EQ(ValueOf(map, b), 2);
    EXPECT_FALSE(map.Delete(12345));
    EXPECT_EQ(map.m_numUsed, 1);
}

// ---------------------------------------------------------------- long probes

TEST(HashMap, LongProbesGrowAtTheSecondThreshold)
{
    // Hashes j * 4096 + 1: every key's home is slot 1 while the capacity is at most 4096.
    CHashMap<int32_t, int32_t, 6> map;
    ASSERT_EQ(map.m_growThreshold, 38);
    ASSERT_EQ(map.m_secondThreshold, 25);
    std::vector<int32_t> keys;
    for (uint32_t j = 0; j < 40; ++j) keys.push_back(IntKeyWithHash(j * 4096u + 1u));

    for (int i = 0; i < 18; ++i) map.Insert(keys[i], i);
    EXPECT_EQ(map.m_longestProbe, 17);
    for (int i = 18; i < 26; ++i) map.Insert(keys[i], i);
    EXPECT_EQ(map.m_curSize, 64);     // 25 is not above the second threshold
    map.Insert(keys[26], 26);
    EXPECT_EQ(map.m_curSize, 128);    // 26 is: grown long before the count reaches 38
    EXPECT_EQ(map.m_longestProbe, 26);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(ValueOf(map, keys[i]), i);
    CheckInvariants(map);

    // Well spread keys fill the same map to its 0.6 threshold before it grows.
    CHashMap<int32_t, int32_t, 6> spread;
    for (int32_t k = 0; k < 39; ++k) spread.Insert(k, k);
    EXPECT_LE(spread.m_longestProbe, 16);
    EXPECT_EQ(spread.m_curSize, 64);
    spread.Insert(39, 39);
    EXPECT_EQ(spread.m_curSize, 128);
}

// ---------------------------------------------------------------- differential

TEST(HashMap, DifferentialAgainstUnorderedMap)
{
    std::mt19937_64 rng(0x1133);
    CHashMap<int32_t, int64_t, 0> map;
    std::unordered_map<int32_t, int64_t> reference;
    static int callbacks = 0;
    callbacks = 0;
    map.m_deleteCallback = [](int32_t*, CHashMap<int32_t, int64_t, 0>::Element*) { ++callbacks; };
    int expectedCallbacks = 0;

    auto checkAll = [&] {
        ASSERT_EQ(map.m_numUsed, int32_t(reference.size()));
        size_t seen = 0;
        for (int32_t slot = 0; slot < map.m_curSize; ++slot) {
            const auto& e = map.m_elements[slot];
            if (e.hash == 0) continue;
            ++seen;
            auto it = reference.find(e.k);
            ASSERT_NE(it, reference.end()) << "extra key " << e.k;
            ASSERT_EQ(it->second, e.v);
        }
        ASSERT_EQ(seen, reference.size());
        CheckInvariants(map);
    };

    constexpr int kOperations = 1000000;
    for (int op = 0; op < kOperations; ++op) {
        // The key range drifts so that the map grows, fills and empties again.
        const int32_t span = (op / 100000) % 2 == 0 ? 20000 : 600;
        const int32_t key = int32_t(rng() % uint64_t(span)) - span / 2;
        const int choice = int(rng() % 100);
        if (choice < 40) {
            const int64_t value = int64_t(rng());
            if (reference.count(key)) ++expectedCallbacks;
            reference[key] = value;
            map.Insert(key, value);
        } else if (choice < 65) {
            const bool present = reference.erase(key) != 0;
            if (present) ++expectedCallbacks;
            ASSERT_EQ(map.DeleteCheckKey(key), present);
        } else if (choice < 99) {
            auto it = reference.find(key);
            const int64_t* found = map.Find(key);
            if (it == reference.end()) {
                ASSERT_EQ(found, nullptr) << "op " << op;
            } else {
                ASSERT_NE(found, nullptr) << "op " << op;
                ASSERT_EQ(*found, it->second);
            }
        } else if (rng() % 20 == 0) {
            map.Shrink();
        }
        if (op % 50000 == 0) {
            checkAll();
            if (HasFatalFailure()) return;
        }
    }
    checkAll();
    EXPECT_EQ(callbacks, expectedCallbacks);
    EXPECT_GT(map.m_curSize, 16);
}

TEST(HashMap, DifferentialUnsigned64Keys)
{
    std::mt19937_64 rng(64);
    CHashMap<uint64_t, uint32_t, 2> map;
    std::unordered_map<uint64_t, uint32_t> reference;
    for (int op = 0; op < 100000; ++op) {
        const uint64_t key = (rng() % 3000) * 0x100000001ull;
        if (rng() % 3 != 0) {
            reference[key] = uint32_t(op);
            map.Insert(key, uint32_t(op));
        } else {
            ASSERT_EQ(map.DeleteCheckKey(key), reference.erase(key) != 0);
        }
    }
    ASSERT_EQ(map.m_numUsed, int32_t(reference.size()));
    for (const auto& [k, v] : reference) ASSERT_EQ(ValueOf(map, k), v);
    CheckInvariants(map);
}

// ---------------------------------------------------------------- text keys

TEST(HashMap, TextKeysCompareByContent)
{
    std::vector<std::string> pool;
    for (int i = 0; i < 2000; ++i) pool.push_back("name_" + std::to_string(i * 7919));
    CHashMap<const char*, int32_t, 3> map;
    for (int i = 0; i < 2000; ++i) map.Insert(pool[i].c_str(), i);
    EXPECT_EQ(map.m_numUsed, 2000);

    // Lookups through other copies of the same text.
    for (int i = 0; i < 2000; ++i) {
        const std::string copy = pool[i];
        const int32_t* found = map.Find(copy.c_str());
        ASSERT_NE(found, nullptr) << copy;
        EXPECT_EQ(*found, i);
        EXPECT_EQ(map.m_elements[map.FindPositionCheckKey(copy.c_str())].k, pool[i].c_str());
    }
    EXPECT_EQ(map.Find("name_1"), nullptr);
    EXPECT_EQ(map.Find(""), nullptr);

    // Replacing through a copy keeps one element; deleting through a copy removes it.
    const std::string again = pool[5];
    map.Insert(again.c_str(), -5);
    EXPECT_EQ(map.m_numUsed, 2000);
    EXPECT_EQ(ValueOf(map, pool[5].c_str()), -5);
    for (int i = 0; i < 2000; i += 2) {
        const std::string copy = pool[i];
        ASSERT_TRUE(map.DeleteCheckKey(copy.c_str()));
    }
    EXPECT_EQ(map.m_numUsed, 1000);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(map.Find(pool[i].c_str()) != nullptr, i % 2 == 1);
    CheckInvariants(map);

    // The empty text is a key like any other.
    map.Insert("", 42);
    EXPECT_EQ(ValueOf(map, ""), 42);
}
