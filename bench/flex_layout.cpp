// The flex engine's layout of a 1,000-node tree: from scratch, again after one leaf
// changes (only its ancestors and their lines are laid out again, the rest comes
// from the cache), and with nothing changed. The peer is the from-scratch layout;
// the counters report each case's cost as a fraction of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "ui/flex/flex_layout.h"

namespace {

struct Tree {
    YGConfigRef config = YGConfigNew();
    YGNodeRef root = nullptr;
    std::vector<YGNodeRef> leaves;
    std::vector<YGNodeRef> all;

    // 10 rows of 10 wrapping panels of 9 leaves: 1 + 10 + 100 + 900 nodes = 1,011.
    Tree()
    {
        root = Make();
        YGNodeStyleSetWidth(root, 1280);
        YGNodeStyleSetHeight(root, 720);
        YGNodeStyleSetPadding(root, YGEdgeAll, 8);
        for (int r = 0; r < 10; ++r) {
            YGNodeRef row = Make();
            YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
            YGNodeStyleSetFlexGrow(row, 1);
            YGNodeStyleSetGap(row, YGGutterAll, 4);
            YGNodeInsertChild(root, row, uint32_t(r));
            for (int p = 0; p < 10; ++p) {
                YGNodeRef panel = Make();
                YGNodeStyleSetFlexWrap(panel, YGWrapWrap);
                YGNodeStyleSetFlexDirection(panel, YGFlexDirectionRow);
                YGNodeStyleSetFlexGrow(panel, 1);
                YGNodeStyleSetJustifyContent(panel, YGJustifySpaceEvenly);
                YGNodeStyleSetPadding(panel, YGEdgeAll, 2);
                YGNodeInsertChild(row, panel, uint32_t(p));
                for (int l = 0; l < 9; ++l) {
                    YGNodeRef leaf = Make();
                    YGNodeStyleSetWidth(leaf, float(10 + l));
                    YGNodeStyleSetHeight(leaf, 12);
                    YGNodeStyleSetMargin(leaf, YGEdgeAll, 1);
                    YGNodeInsertChild(panel, leaf, uint32_t(l));
                    leaves.push_back(leaf);
                }
            }
        }
    }
    ~Tree()
    {
        for (YGNodeRef n : all) YGNodeFree(n);
        YGConfigFree(config);
    }
    YGNodeRef Make()
    {
        all.push_back(YGNodeNewWithConfig(config));
        return all.back();
    }
    // A change that dirties the whole tree without changing its size.
    void TouchAll()
    {
        for (YGNodeRef n : all) YGNodeMarkDirty(n);
    }
};

void BM_FromScratch(benchmark::State& state)
{
    Tree t;
    for (auto _ : state) {
        t.TouchAll();
        YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
    }
    state.counters["nodes"] = double(t.all.size());
}

void BM_OneLeafChanged(benchmark::State& state)
{
    Tree t;
    YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
    YGNodeRef leaf = t.leaves[t.leaves.size() / 2];
    float w = 20;
    for (auto _ : state) {
        w = w == 20 ? 21 : 20;
        YGNodeStyleSetWidth(leaf, w);
        YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
    }
}

void BM_NothingDirty(benchmark::State& state)
{
    Tree t;
    YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
    for (auto _ : state) YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
}

// All three in one run, each as a fraction of the from-scratch layout.
void BM_Ratios(benchmark::State& state)
{
    Tree t;
    YGNodeRef leaf = t.leaves[t.leaves.size() / 2];
    using Clock = std::chrono::steady_clock;
    double scratch = 0, one = 0, none = 0;
    float w = 20;
    for (auto _ : state) {
        auto a = Clock::now();
        t.TouchAll();
        YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
        auto b = Clock::now();
        w = w == 20 ? 21 : 20;
        YGNodeStyleSetWidth(leaf, w);
        YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
        auto c = Clock::now();
        YGNodeCalculateLayout(t.root, NAN, NAN, YGDirectionLTR);
        auto d = Clock::now();
        scratch += std::chrono::duration<double>(b - a).count();
        one += std::chrono::duration<double>(c - b).count();
        none += std::chrono::duration<double>(d - c).count();
    }
    state.counters["one_leaf_over_scratch"] = one / scratch;
    state.counters["nothing_over_scratch"] = none / scratch;
}

BENCHMARK(BM_FromScratch);
BENCHMARK(BM_OneLeafChanged);
BENCHMARK(BM_NothingDirty);
BENCHMARK(BM_Ratios);

}  // namespace
