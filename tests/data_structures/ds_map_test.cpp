// The map: iteration order predicted from zlib's CRC for many keys, key equality
// across number kinds, add/replace/set/delete, the find walks, nested destruction on
// clear (cycles of marks included) and the native calls other subsystems use.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ds_support.h"

namespace {

#include "data/ds_vectors.inc"

using DSMap = DSTest;

Owned KeyOf(const MapKeyCase& k) { return k.text ? Str(k.s) : Owned(Real(k.r)); }

std::vector<int> IterationOrder(const CDS_Map& map)
{
    std::vector<int> order;
    map.ForEach([&](MapStore* e) { order.push_back(int(e->v.val)); });
    return order;
}

TEST_F(DSMap, IterationOrderFollowsTheCrcOfTheKeys)
{
    for (int buckets : {256, 16}) {
        SCOPED_TRACE(buckets);
        CDS_Map map(buckets);
        for (size_t i = 0; i < std::size(kMapKeys); ++i) {
            Owned k = KeyOf(kMapKeys[i]);
            RValue v = Real(double(i));
            ASSERT_TRUE(map.Add(&k.v, &v));
        }
        const int* expected = buckets == 256 ? kMapOrder256 : kMapOrder16;
        EXPECT_EQ(IterationOrder(map), std::vector<int>(expected, expected + std::size(kMapKeys)));
        // walking by key visits the same order, and back again
        std::vector<int> walked;
        for (MapStore* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->k)) walked.push_back(int(e->v.val));
        EXPECT_EQ(walked, IterationOrder(map));
        std::vector<int> back;
        for (MapStore* e = map.FindLast(); e != nullptr; e = map.FindPrevious(&e->k)) back.insert(back.begin(), int(e->v.val));
        EXPECT_EQ(back, walked);
    }
    EXPECT_EQ(CDS_Map::HashKey(Str("abc").p()), 0xCADBBE3Du);
    RValue one = Real(1), two = Real(2);
    EXPECT_EQ(CDS_Map::HashKey(&one), 0x3807EC16u);
    EXPECT_EQ(CDS_Map::HashKey(&two), 0xEC016106u);
}

// Every power of two up to 2^24 is the bucket count asked for (keys spread by the
// hash AND size - 1); a larger size is capped there rather than reserving gigabytes.
TEST_F(DSMap, ALargeSizeGivesThatManyBucketsUpToTheCap)
{
    const std::pair<int, int> sizes[] = {{1 << 21, 1 << 21}, {(1 << 22) + 1, 1 << 23}, {1 << 24, 1 << 24},
                                         {(1 << 24) + 1, 1 << 24}, {1 << 30, 1 << 24}, {INT32_MAX, 1 << 24}};
    for (const auto& [size, buckets] : sizes) EXPECT_EQ(CDS_Map(size).Buckets(), buckets) << size;
    CDS_Map map(1 << 21);
    std::vector<std::pair<uint32_t, int>> byBucket;
    for (size_t i = 0; i < std::size(kMapKeys); ++i) {
        Owned k = KeyOf(kMapKeys[i]);
        RValue v = Real(double(i));
        ASSERT_TRUE(map.Add(&k.v, &v));
        byBucket.emplace_back(CDS_Map::HashKey(&k.v) & ((1u << 21) - 1), int(i));
    }
    std::stable_sort(byBucket.begin(), byBucket.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> expected;
    for (const auto& entry : byBucket) expected.push_back(entry.second);
    EXPECT_EQ(IterationOrder(map), expected);
}

TEST_F(DSMap, KeysAndTheirKinds)
{
    CDS_Map map;
    RValue five = Real(5), v = Real(50);
    map.Add(&five, &v);
    RValue i5 = Int32(5), b1 = Bool(true), r1 = Real(1), negZero = Real(-0.0), zero = Real(0), near1 = Real(1.000000001);
    EXPECT_NE(map.Find(&i5), nullptr);            // the int32 5 hashes and compares like the real 5
    EXPECT_EQ(map.Find(Str("5").p()), nullptr);    // a text hashes by its bytes
    map.Add(&r1, &v);
    EXPECT_NE(map.Find(&b1), nullptr);
    EXPECT_EQ(map.Find(&near1), nullptr);         // equal within the precision, other bytes
    map.Add(&zero, &v);
    EXPECT_EQ(map.Find(&negZero), nullptr);
    // undefined is a key of its own
    RValue u = Undefined();
    EXPECT_TRUE(map.Add(&u, &v));
    EXPECT_NE(map.Find(&u), nullptr);
}

// A key of a kind no map takes is reported; when errors do not end the script, the
// entry is stored all the same.
TEST_F(DSMap, SetReportsAKeyOfAnIllegalKindAndStoresItWhenErrorsGoOn)
{
    CDS_Map map;
    RValue key{}, v = Real(7);
    key.kind = VALUE_NULL;
    EXPECT_NE(errors_.During([&] { map.Set(&key, &v, nullptr); }).find("Illegal key type for ds_map"), std::string::npos);
    CDS_Map kept;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { kept.Set(&key, &v, nullptr); }));
    ASSERT_EQ(kept.Size(), 1);
    ASSERT_NE(kept.FindFirst(), nullptr);
    EXPECT_EQ(kept.FindFirst()->k.Kind(), uint32_t(VALUE_NULL));
    EXPECT_EQ(kept.FindFirst()->v.val, 7.0);
    // Keys of the kinds a map takes say nothing.
    RValue real = Real(1);
    EXPECT_FALSE(ErrorCapture::Suppressed([&] { kept.Set(&real, &v, nullptr); }));
}

// A key the map does not hold has no next or previous entry and nothing to find; the
// built-ins give undefined and raise nothing.
TEST_F(DSMap, AnAbsentKeyHasNoNeighboursAndNothingToFind)
{
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Owned a = Str("a"), absent = Str("absent");
    Call("ds_map_add", F_DsMapAdd, {m.v, a.v, Real(1)});
    const struct {
        const char* name;
        TRoutine f;
    } cases[] = {{"ds_map_find_next", F_DsMapFindNext},
                 {"ds_map_find_previous", F_DsMapFindPrevious},
                 {"ds_map_find_value", F_DsMapFindValue}};
    for (const auto& c : cases) {
        const std::string report =
            errors_.During([&] { EXPECT_EQ(Call(c.name, c.f, {m.v, absent.v})->Kind(), VALUE_UNDEFINED) << c.name; });
        EXPECT_EQ(report, "") << c.name;
    }
    EXPECT_EQ(ErrorOf("ds_map_delete", F_DsMapDelete, {m.v, absent.v}), "");
    EXPECT_EQ(Call("ds_map_size", F_DsMapSize, {m.v}).Real(), 1);
    EXPECT_EQ(Call("ds_map_exists", F_DsMapExists, {m.v, absent.v}).Real(), 0);
}

TEST_F(DSMap, AddReplaceSetDelete)
{
    CDS_Map map;
    Owned k = Str("k");
    RValue one = Real(1), two = Real(2), three = Real(3);
    EXPECT_TRUE(map.Add(&k.v, &one));
    EXPECT_FALSE(map.Add(&k.v, &two));
    EXPECT_EQ(map.Find(&k.v)->v.val, 1.0);
    EXPECT_TRUE(map.Replace(&k.v, &two));
    EXPECT_EQ(map.Find(&k.v)->v.val, 2.0);
    Owned other = Str("other");
    EXPECT_FALSE(map.Replace(&other.v, &three));  // absent: added, reported false
    EXPECT_EQ(map.Size(), 2);
    Owned old;
    map.Set(&k.v, &three, &old.v);
    EXPECT_EQ(old.Real(), 2.0);
    Owned fresh;
    Owned newKey = Str("new");
    map.Set(&newKey.v, &one, &fresh.v);
    EXPECT_EQ(fresh.Real(), 1.0);
    map.Delete(&other.v);
    map.Delete(&other.v);                         // absent: nothing
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.FindFirst() == nullptr, false);
    map.Clear();
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.FindFirst(), nullptr);
    EXPECT_EQ(map.FindLast(), nullptr);
}

TEST_F(DSMap, OneBucketKeepsArrivalOrderAcrossDeletes)
{
    CDS_Map map(1);                               // every key in the one bucket
    Owned a = Str("a"), b = Str("b"), c = Str("c");
    RValue v = Real(0);
    map.Add(&a.v, &v);
    map.Add(&b.v, &v);
    map.Add(&c.v, &v);
    map.Delete(&b.v);
    ASSERT_NE(map.FindFirst(), nullptr);
    EXPECT_EQ(RValueText(map.FindFirst()->k), std::string("a"));
    EXPECT_EQ(RValueText(map.FindNext(&a.v)->k), std::string("c"));
    EXPECT_EQ(map.FindNext(&c.v), nullptr);
    EXPECT_EQ(map.FindPrevious(&a.v), nullptr);
    // sizes that are not a power of two are rounded up; 0 and negatives make one bucket
    EXPECT_EQ(CDS_Map(0).Buckets(), 1);
    EXPECT_EQ(CDS_Map(-5).Buckets(), 1);
    EXPECT_EQ(CDS_Map(100).Buckets(), 128);
}

TEST_F(DSMap, ClearDestroysMarkedStructuresOnceAndSurvivesCycles)
{
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Owned inner = Call("ds_map_create", F_DsMapCreate, {});
    Owned list = Call("ds_list_create", F_DsListCreate, {});
    Owned k1 = Str("list"), k2 = Str("again"), k3 = Str("map"), k4 = Str("self");
    Call("ds_map_add_list", F_DsMapAddList, {m.v, k1.v, list.v});
    Call("ds_map_add_list", F_DsMapAddList, {m.v, k2.v, list.v});  // the same list twice
    Call("ds_map_add_map", F_DsMapAddMap, {m.v, k3.v, inner.v});
    Call("ds_map_add_map", F_DsMapAddMap, {inner.v, k4.v, inner.v}); // the inner map holds itself
    Call("ds_map_add_map", F_DsMapAddMap, {m.v, k4.v, m.v});         // and so does the outer one
    Call("ds_map_clear", F_DsMapClear, {m.v});
    EXPECT_EQ(thelists.Get(RefIndex(list.v)), nullptr);
    EXPECT_EQ(themaps.Get(RefIndex(inner.v)), nullptr);
    ASSERT_NE(themaps.Get(RefIndex(m.v)), nullptr);
    EXPECT_TRUE(themaps.Get(RefIndex(m.v))->Empty());
    // destroying a map that holds itself destroys it once
    Call("ds_map_add_map", F_DsMapAddMap, {m.v, k4.v, m.v});
    Call("ds_map_destroy", F_DsMapDestroy, {m.v});
    EXPECT_EQ(themaps.Get(RefIndex(m.v)), nullptr);
}

TEST_F(DSMap, NativeCalls)
{
    const DsMapEntry entries[] = {{"id", 5, nullptr}, {"status", 0, "ok"}, {"id", 7, nullptr}};
    const int id = CreateDsMap(3, entries);
    CDS_Map* map = GetDsMap(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(map->Find(Str("id").p())->v.val, 5.0);
    EXPECT_EQ(RValueText(map->Find(Str("status").p())->v), std::string("ok"));
    EXPECT_TRUE(AddBoolToDsMap(id, "flag", true));
    EXPECT_EQ(map->Find(Str("flag").p())->v.Kind(), VALUE_BOOL);
    EXPECT_FALSE(AddToDsMap(id, nullptr, 1.0));
    EXPECT_FALSE(AddToDsMap(id, "id", 9.0) && map->Find(Str("id").p())->v.val != 5.0);
    DestroyDsMap(id, true);
    EXPECT_EQ(GetDsMap(id), nullptr);
    EXPECT_FALSE(AddToDsMap(id, "x", "y"));
    EXPECT_FALSE(AddToDsMap(-1, "x", 1.0));
    OutputCapture::Clear();
    DestroyDsMap(id, false);
    EXPECT_NE(OutputCapture::Text().find("DestroyDsMap Attempting to destroy map that has already been destroyed"), std::string::npos);
    OutputCapture::Clear();
    DestroyDsMap(id, true);
    EXPECT_EQ(OutputCapture::Text(), "");
}

} // namespace
