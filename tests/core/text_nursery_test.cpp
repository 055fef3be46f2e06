// The text nursery: overflow blocks, growth of the main block at reset, and
// giving back the most recent allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/text_nursery.h"

namespace {

// Starts each test from an empty nursery.
class Nursery : public ::testing::Test {
protected:
    void SetUp() override
    {
        NurseryReset();
        g_nStringNurseryTargetSize = 0;
        NurseryReset();
    }
    void TearDown() override { NurseryReset(); }
};

TEST_F(Nursery, OverflowGrowsByHalfAndTheResetKeepsTheLargestNeed)
{
    void* a = NurseryAlloc(10);
    EXPECT_EQ(g_nStringNurseryTargetSize, 15);
    void* b = NurseryAlloc(10);   // 5 bytes left: a new block of 22
    EXPECT_EQ(g_nStringNurseryTargetSize, 22);
    EXPECT_NE(a, b);
    std::memset(a, 1, 10);
    std::memset(b, 2, 10);
    NurseryReset();
    EXPECT_EQ(g_nStringNurserySize, 22);
    EXPECT_EQ(g_nStringNurseryFree, 22);
    EXPECT_EQ(g_pStringNurseryTemp, nullptr);
    EXPECT_EQ(NurseryAlloc(22), g_pStringNursery);   // fits the main block now
}

TEST_F(Nursery, OnlyTheMostRecentAllocationIsGivenBack)
{
    void* first = NurseryAlloc(4);
    void* second = NurseryAlloc(4);
    NurseryFree(first);                  // older: nothing changes
    EXPECT_NE(NurseryAlloc(4), second);
    void* last = NurseryAlloc(3);
    NurseryFree(last);
    EXPECT_EQ(NurseryAlloc(3), last);
    NurseryFree(nullptr);
}

TEST_F(Nursery, ThreadsAllocateDisjointBlocks)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<char*>> got(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &got] {
            for (int i = 0; i < 500; ++i) {
                char* p = static_cast<char*>(NurseryAlloc(8));
                std::memset(p, 'a' + t, 8);
                got[size_t(t)].push_back(p);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        for (char* p : got[size_t(t)])
            for (int k = 0; k < 8; ++k) ASSERT_EQ(p[k], 'a' + t);
}

}
