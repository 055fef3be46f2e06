// The vector shape cache's bookkeeping: entries per pixel size and groups per colour
// transform, the byte budget with its three-frame shield, the budget change, and the
// per-frame pruning of entries not drawn for the prune age.
#include <gtest/gtest.h>

#include "core/memory_manager.h"
#include "draw/vector_cache.h"

namespace {

class VectorCache : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        FreeVectorShapeCache(m_map);
        FreeVectorShapeCache(m_other);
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
    VectorShapeCacheGroup* Group(VectorShapeCacheMap*& map, int alpha = 256)
    {
        const int32_t mul[4] = {256, 256, 256, alpha}, add[4] = {0, 0, 0, 0};
        return FindOrAddVectorShapeGroup(map, VectorShapeCacheGroupKey::Make(mul, add, false));
    }
    // An entry of 100 vertices of 16 bytes (1,672 bytes charged) drawn at this frame.
    VectorShapeCacheEntry* Entry(VectorShapeCacheGroup* g, float pixelSize = 0.0f)
    {
        return AddVectorShapeCacheEntry(g, pixelSize, 100, 16, nullptr);
    }
    static constexpr int64_t kCharge = 100 * 16 + kVectorShapeEntryCharge;

    VectorShapeCacheMap* m_map = nullptr;
    VectorShapeCacheMap* m_other = nullptr;
};

TEST_F(VectorCache, PixelSizesWithinAQuarterShareAnEntry)
{
    VectorShapeCacheGroup* g = Group(m_map);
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
    EXPECT_NE(Group(m_map, 128), g);
    EXPECT_EQ(Group(m_map, 256), g);
    EXPECT_EQ(m_map->size(), 2u);
}

TEST_F(VectorCache, RecentEntriesAreNeverEvicted)
{
    g_VectorShapeLRUSizeLimit = int32_t(kCharge + 10);
    ASSERT_NE(Entry(Group(m_map)), nullptr);
    EXPECT_EQ(Entry(Group(m_other)), nullptr);          // the first was drawn this frame
    g_FrameCounter += 2;
    EXPECT_EQ(Entry(Group(m_other)), nullptr);          // ... and within the last three
    g_FrameCounter += 1;
    EXPECT_NE(Entry(Group(m_other)), nullptr);          // three frames on, it goes
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    EXPECT_TRUE(m_map->empty());                        // its emptied group went with it
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), 0);
}

TEST_F(VectorCache, PruningFreesOnlyEntriesOlderThanThePruneAge)
{
    VectorShapeCacheGroup* g = Group(m_map);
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
    VectorShapeCacheGroup* g = Group(m_map);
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
    VectorShapeCacheGroup* g = Group(m_map);
    Entry(g);
    Entry(g);
    EXPECT_EQ(SetVectorShapeLRUSize(int32_t(kCharge)), int32_t(kCharge));
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 2);             // both recent: still listed
    EXPECT_EQ(g_VectorShapeLRUTail->group, nullptr);      // the older one detached
    EXPECT_EQ(m_map->size(), 1u);
    g_FrameCounter += 4;
    PruneVectorShapeLRUCache();                            // over budget: the oldest goes
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, kCharge);
    EXPECT_EQ(SetVectorShapeLRUSize(-5), 0);
    EXPECT_FALSE(HasVectorShapeLRUEnoughSpace(1));
}

}  // namespace
