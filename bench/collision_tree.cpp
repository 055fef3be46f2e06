// The collision tree under a moving field: 10,000 instances with 16 x 16 boxes drift
// over a 1,600 x 1,600 room; every step each one's entry is updated (removed under
// its old box, inserted with the new) and a 64 x 64 rectangle around it is searched.
// One benchmark iteration is one step. Peers on the same field, in the same run:
// Boost.Geometry's rtree with the same node sizes (quadratic, 6 and 2), and a
// brute-force scan of every box per search. The counters vs_boost and vs_brute are
// the tree's step time over the peer's (below 1: the tree is faster), each the best
// of three passes of ten steps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

// Boost 1.74's geometry headers include a header of its own that it has deprecated.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "runner/rtree.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

constexpr int kInstances = 10'000;
constexpr float kRoom = 1600.0f;
constexpr float kSide = 16.0f;
constexpr float kQuery = 64.0f;

using Tree = RTree<int, float, float, 6, 2>;
using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;
using BTree = bgi::rtree<BValue, bgi::quadratic<6, 2>>;

struct Field {
    std::vector<float> x, y, vx, vy;

    Field()
    {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> pos(0.0f, kRoom - kSide), speed(-3.0f, 3.0f);
        for (int i = 0; i < kInstances; ++i) {
            x.push_back(pos(rng));
            y.push_back(pos(rng));
            vx.push_back(speed(rng));
            vy.push_back(speed(rng));
        }
    }
    // Moves instance i one step, turning at the room's edges.
    void Move(int i)
    {
        x[size_t(i)] += vx[size_t(i)];
        y[size_t(i)] += vy[size_t(i)];
        if (x[size_t(i)] < 0.0f || x[size_t(i)] > kRoom - kSide) vx[size_t(i)] = -vx[size_t(i)];
        if (y[size_t(i)] < 0.0f || y[size_t(i)] > kRoom - kSide) vy[size_t(i)] = -vy[size_t(i)];
    }
};

// ---------------------------------------------------------------- the three contenders

struct OurTree {
    Field field;
    Tree tree;
    int64_t hits = 0;

    OurTree()
    {
        for (int i = 0; i < kInstances; ++i) {
            const Tree::Rect r = Box(i);
            tree.Insert(r.m_min, r.m_max, i);
        }
    }
    Tree::Rect Box(int i) const
    {
        const float x = field.x[size_t(i)], y = field.y[size_t(i)];
        return Tree::Rect{{x, y}, {x + kSide, y + kSide}};
    }
    static bool Count(int, void* context)
    {
        ++*static_cast<int64_t*>(context);
        return true;
    }
    void Step()
    {
        for (int i = 0; i < kInstances; ++i) {
            const Tree::Rect old = Box(i);
            field.Move(i);
            const Tree::Rect now = Box(i);
            tree.Remove(old.m_min, old.m_max, i, true);
            tree.Insert(now.m_min, now.m_max, i);
            const float cx = field.x[size_t(i)] + kSide / 2, cy = field.y[size_t(i)] + kSide / 2;
            const Tree::Rect q{{cx - kQuery / 2, cy - kQuery / 2}, {cx + kQuery / 2, cy + kQuery / 2}};
            int32_t count = 0;
            tree.Search(tree.m_root, q, count, Count, &hits);
        }
    }
};

struct BoostTree {
    Field field;
    BTree tree;
    std::vector<BValue> found;
    int64_t hits = 0;

    BoostTree()
    {
        for (int i = 0; i < kInstances; ++i) tree.insert({Box(i), i});
    }
    BBox Box(int i) const
    {
        const float x = field.x[size_t(i)], y = field.y[size_t(i)];
        return BBox(BPoint(x, y), BPoint(x + kSide, y + kSide));
    }
    void Step()
    {
        for (int i = 0; i < kInstances; ++i) {
            const BBox old = Box(i);
            field.Move(i);
            tree.remove(BValue{old, i});
            tree.insert(BValue{Box(i), i});
            const float cx = field.x[size_t(i)] + kSide / 2, cy = field.y[size_t(i)] + kSide / 2;
            found.clear();
            tree.query(bgi::intersects(BBox(BPoint(cx - kQuery / 2, cy - kQuery / 2),
                                            BPoint(cx + kQuery / 2, cy + kQuery / 2))),
                       std::back_inserter(found));
            hits += int64_t(found.size());
        }
    }
};

struct BruteForce {
    Field field;
    int64_t hits = 0;

    void Step()
    {
        for (int i = 0; i < kInstances; ++i) {
            field.Move(i);
            const float cx = field.x[size_t(i)] + kSide / 2, cy = field.y[size_t(i)] + kSide / 2;
            const float l = cx - kQuery / 2, t = cy - kQuery / 2, r = cx + kQuery / 2, b = cy + kQuery / 2;
            for (int j = 0; j < kInstances; ++j) {
                const float x = field.x[size_t(j)], y = field.y[size_t(j)];
                hits += !(l > x + kSide || x > r || t > y + kSide || y > b);
            }
        }
    }
};

// Best of three passes of ten steps, in seconds per step.
template <class Contender>
double StepSeconds()
{
    Contender c;
    double best = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < 10; ++s) c.Step();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 10;
        if (seconds < best) best = seconds;
    }
    benchmark::DoNotOptimize(c.hits);
    return best;
}

template <class Contender>
void Run(benchmark::State& state)
{
    Contender c;
    for (auto _ : state) c.Step();
    benchmark::DoNotOptimize(c.hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_CollisionTree(benchmark::State& state)
{
    Run<OurTree>(state);
    const double ours = StepSeconds<OurTree>();
    state.counters["vs_boost"] = ours / StepSeconds<BoostTree>();
    state.counters["vs_brute"] = ours / StepSeconds<BruteForce>();
}

void BM_BoostRTree(benchmark::State& state) { Run<BoostTree>(state); }
void BM_BruteForce(benchmark::State& state) { Run<BruteForce>(state); }

}  // namespace

BENCHMARK(BM_CollisionTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostRTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond);
