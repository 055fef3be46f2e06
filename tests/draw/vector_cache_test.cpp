// The vector shape cache's bookkeeping: entries per pixel size and groups per colour
// transform, the byte budget with its three-frame shield, the budget change, and the
// per-frame pruning of entries not drawn for the prune age.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory_manager.h"
#include "draw/vector_cache.h"
#include "draw/vector_data.h"

namespace {

class VectorCache : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        m_shape.FreeCache();
        m_other.FreeCache();
    }
    void Reset()
    {
        while (VectorShapeCacheEntry* e = g_VectorShapeLRUTail) {
            RemoveVectorShapeFromLRU(e);
            if (e->group != nullptr) e->group->RemoveEntry(e);
            FreeVectorShapeCacheEntry(e);
        }
        g_VectorShapeLRUSizeLimit = 33554432;
        g_VectorShapeLRUPruneFraction = 0.01f;
        g_VectorShapeLRUPruneAge = 1800;
        g_VectorShapeLRUCurrSize = g_VectorShapeLRUMaxSize = g_VectorShapeLRUPruneAmountError = 0;
        g_FrameCounter = 5000;
    }
    static VectorShapeCacheGroupKey Key(int alpha = 256, bool withUV = false)
    {
        const int32_t mul[4] = {256, 256, 256, alpha}, add[4] = {0, 0, 0, 0};
        return VectorShapeCacheGroupKey::Make(mul, add, withUV);
    }
    static VectorShapeCacheGroup* Group(const Vector_Shape& shape, int alpha = 256)
    {
        return FindOrAddVectorShapeGroup(shape, Key(alpha));
    }
    // An entry of 100 vertices of 16 bytes (1,672 bytes charged) drawn at this frame.
    VectorShapeCacheEntry* Entry(VectorShapeCacheGroup* g, float pixelSize = 0.0f)
    {
        return AddVectorShapeCacheEntry(g, pixelSize, 100, 16, nullptr);
    }
    static constexpr int64_t kCharge = 100 * 16 + kVectorShapeEntryCharge;

    Vector_Shape m_shape;
    Vector_Shape m_other;
};

TEST_F(VectorCache, PixelSizesWithinAQuarterShareAnEntry)
{
    VectorShapeCacheGroup* g = Group(m_shape);
    const struct {
        float pixelSize;
        bool reused;
    } draws[] = {{1.0f, false}, {1.2f, true}, {1.3f, false}, {0.8f, true}, {0.79f, false}};
    int built = 0;
    for (const auto& d : draws) {
        VectorShapeCacheEntry* e = g->FindMatchingEntry(d.pixelSize, 1.25f, true);
        EXPECT_EQ(e != nullptr, d.reused) << d.pixelSize;
        if (e == nullptr) {
            Entry(g, d.pixelSize);
            ++built;
        }
    }
    EXPECT_EQ(g->count, built);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, built);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, built * kCharge);
    // Two colour transforms, two groups.
    EXPECT_NE(Group(m_shape, 128), g);
    EXPECT_EQ(Group(m_shape, 256), g);
    EXPECT_EQ(VectorShapeCacheGroupCount(m_shape), 2);
}

TEST_F(VectorCache, RecentEntriesAreNeverEvicted)
{
    g_VectorShapeLRUSizeLimit = int32_t(kCharge + 10);
    ASSERT_NE(Entry(Group(m_shape)), nullptr);
    EXPECT_EQ(Entry(Group(m_other)), nullptr);          // the first was drawn this frame
    g_FrameCounter += 2;
    EXPECT_EQ(Entry(Group(m_other)), nullptr);          // ... and within the last three
    g_FrameCounter += 1;
    EXPECT_NE(Entry(Group(m_other)), nullptr);          // three frames on, it goes
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    EXPECT_EQ(VectorShapeCacheGroupCount(m_shape), 0);                        // its emptied group went with it
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), 0);
}

TEST_F(VectorCache, PruningFreesOnlyEntriesOlderThanThePruneAge)
{
    VectorShapeCacheGroup* g = Group(m_shape);
    g_VectorShapeLRUSizeLimit = int32_t(100 * kCharge);   // a prune amount of one entry a frame
    VectorShapeCacheEntry* old = Entry(g);
    g_FrameCounter += 1;
    VectorShapeCacheEntry* younger = Entry(g);
    (void)old;
    g_FrameCounter += 1799;                               // old: 1800 frames ago; younger: 1799
    PruneVectorShapeLRUCache();
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    EXPECT_EQ(g_VectorShapeLRUTail, younger);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), 1799);
    g_FrameCounter += 1;
    PruneVectorShapeLRUCache();
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 0);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), -1);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 0);
}

TEST_F(VectorCache, PruningSpreadsReleasesOverFrames)
{
    VectorShapeCacheGroup* g = Group(m_shape);
    g_VectorShapeLRUSizeLimit = int32_t(100 * kCharge);
    for (int i = 0; i < 10; ++i) Entry(g);
    g_FrameCounter += 2000;
    const int expected[] = {9, 8, 7};                     // one entry's worth a frame
    for (int left : expected) {
        PruneVectorShapeLRUCache();
        EXPECT_EQ(g_VectorShapeLRUNumEntries, left);
        g_FrameCounter += 1;
    }
}

TEST_F(VectorCache, ALowerBudgetDetachesRecentEntriesUntilTheyAge)
{
    VectorShapeCacheGroup* g = Group(m_shape);
    Entry(g);
    Entry(g);
    EXPECT_EQ(SetVectorShapeLRUSize(int32_t(kCharge)), int32_t(kCharge));
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 2);             // both recent: still listed
    EXPECT_EQ(g_VectorShapeLRUTail->group, nullptr);      // the older one detached
    EXPECT_EQ(VectorShapeCacheGroupCount(m_shape), 1);
    g_FrameCounter += 4;
    PruneVectorShapeLRUCache();                            // over budget: the oldest goes
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, kCharge);
    EXPECT_EQ(SetVectorShapeLRUSize(-5), 0);
    EXPECT_FALSE(HasVectorShapeLRUEnoughSpace(1));
}

TEST_F(VectorCache, ALowerBudgetDetachesOnlyWhatEvictionLeftOver)
{
    VectorShapeCacheGroup* g = Group(m_shape);
    Entry(g);
    Entry(g);
    g_FrameCounter += 10;                                 // those two are old now
    Entry(g);
    VectorShapeCacheEntry* newest = Entry(g);
    SetVectorShapeLRUSize(int32_t(kCharge));
    // The old two are evicted; of the recent two, one entry's worth is over the budget.
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 2);
    EXPECT_EQ(g_VectorShapeLRUTail->group, nullptr);
    ASSERT_EQ(newest->group, g);
    EXPECT_EQ(g->count, 1);
}

TEST_F(VectorCache, TheShapesMapHashesTheKeysWordsAndComparesItsValues)
{
    VectorShapeCacheGroupKey a = Key(128), same = Key(128), uv = Key(128, true), other = Key(64);
    const uint64_t h = a.hashSource;
    EXPECT_EQ(CHashMapCalculateHash(&a), (uint32_t(h) + uint32_t(h >> 32)) & 0x7FFFFFFFu);
    EXPECT_TRUE(CHashMapCompareKeys(&a, &same));
    EXPECT_FALSE(CHashMapCompareKeys(&a, &other));
    // The UV flag is not one of the compared values; it separates keys through the hash.
    EXPECT_TRUE(CHashMapCompareKeys(&a, &uv));
    EXPECT_NE(CHashMapCalculateHash(&a), CHashMapCalculateHash(&uv));

    VectorShapeCacheGroup* g = FindOrAddVectorShapeGroup(m_shape, a);
    EXPECT_EQ(g->shape, &m_shape);
    EXPECT_EQ(FindOrAddVectorShapeGroup(m_shape, same), g);
    EXPECT_NE(FindOrAddVectorShapeGroup(m_shape, uv), g);
    EXPECT_EQ(VectorShapeCacheGroupCount(m_shape), 2);
    // Groups past the map's first eight slots are all still found.
    for (int alpha = 0; alpha < 40; ++alpha) Group(m_shape, alpha);
    for (int alpha = 0; alpha < 40; ++alpha) EXPECT_EQ(Group(m_shape, alpha)->key.mul[3], alpha);
    EXPECT_EQ(VectorShapeCacheGroupCount(m_shape), 42);
}

TEST_F(VectorCache, RemovingAnEntryFromItsShape)
{
    VectorShapeCacheGroup* kept = Group(m_shape, 200);
    VectorShapeCacheEntry* first = Entry(kept);
    VectorShapeCacheEntry* second = Entry(Group(m_shape, 100));
    VectorShapeCacheEntry* elsewhere = Entry(Group(m_other));
    EXPECT_FALSE(m_shape.RemoveCacheEntry(nullptr, true));
    EXPECT_FALSE(m_shape.RemoveCacheEntry(elsewhere, true));       // not of this shape
    EXPECT_EQ(elsewhere->group->shape, &m_other);
    // An emptied group stays unless asked to go.
    EXPECT_TRUE(m_shape.RemoveCacheEntry(first, false));
    EXPECT_EQ(first->group, nullptr);
    EXPECT_EQ(kept->count, 0);
    EXPECT_EQ(Group(m_shape, 200), kept);
    EXPECT_TRUE(m_shape.RemoveCacheEntry(second, true));
    EXPECT_EQ(VectorShapeCacheGroupCount(m_shape), 1);
    EXPECT_FALSE(m_shape.RemoveCacheEntry(second, true));          // already detached
    // Both stay in the list until evicted.
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 3);
}

TEST_F(VectorCache, AShapesCacheGoesWithItAndMovesWithIt)
{
    std::vector<Vector_Shape> shapes(1);
    VectorShapeCacheEntry* e = Entry(Group(shapes[0]));
    // A copy starts without a cache; the first shape keeps its own.
    Vector_Shape copy = shapes[0];
    EXPECT_EQ(copy.cache, nullptr);
    // Moved shapes (a growing list) take their groups along, which then name the new place.
    shapes.resize(20);
    EXPECT_EQ(e->group->shape, &shapes[0]);
    EXPECT_EQ(Group(shapes[0]), e->group);
    EXPECT_EQ(VectorShapeCacheGroupCount(shapes[0]), 1);
    // Tearing the map down leaves the entry listed and detached for eviction.
    shapes[0].FreeCache();
    EXPECT_EQ(shapes[0].cache, nullptr);
    EXPECT_EQ(e->group, nullptr);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    g_FrameCounter += 4;
    EXPECT_TRUE(FreeSpaceFromVectorShapeLRU(-1, nullptr, true, -1, -1));
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 0);
    shapes.clear();                                        // a destroyed shape frees its map
}

}  // namespace
