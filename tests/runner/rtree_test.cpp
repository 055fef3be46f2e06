// The R-tree on its own: random fields of boxes inserted, moved and removed, searched
// by rectangle against a brute-force scan and against Boost.Geometry's rtree on the
// same boxes, and by line against the per-rectangle line test; the tree's shape kept
// balanced and filled; the split, removal and line-margin cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

// Boost 1.74's geometry headers include a header of its own that it has deprecated.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "runner/rtree.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Tree = RTree<int, float, float, 6, 2>;
using Rect = Tree::Rect;
using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;

bool Collect(int data, void* context)
{
    static_cast<std::vector<int>*>(context)->push_back(data);
    return true;
}

std::vector<int> Sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<int> SearchRect(Tree& tree, const Rect& r)
{
    std::vector<int> hits;
    int32_t count = 0;
    EXPECT_TRUE(tree.Search(tree.m_root, r, count, Collect, &hits));
    EXPECT_EQ(count, int32_t(hits.size()));
    return Sorted(hits);
}

std::vector<int> SearchLine(Tree& tree, const Tree::Line& l)
{
    std::vector<int> hits;
    int32_t count = 0;
    EXPECT_TRUE(tree.SearchLine(tree.m_root, l, count, Collect, &hits));
    return Sorted(hits);
}

void Insert(Tree& tree, const Rect& r, int data) { tree.Insert(r.m_min, r.m_max, data); }

BBox ToBoost(const Rect& r) { return BBox(BPoint(r.m_min[0], r.m_min[1]), BPoint(r.m_max[0], r.m_max[1])); }

// Checks the tree's shape below node: every leaf at level 0, children one level down,
// non-root nodes filled to at least 2, branch rectangles covering their children
// exactly; returns the data entries found.
void CheckNode(const Tree::Node* node, bool isRoot, std::vector<int>& entries)
{
    ASSERT_LE(node->m_count, 6);
    if (!isRoot) {
        ASSERT_GE(node->m_count, 2);
    }
    for (int i = 0; i < node->m_count; ++i) {
        const Tree::Branch& b = node->m_branch[i];
        if (!node->IsInternalNode()) {
            entries.push_back(b.m_data);
            continue;
        }
        ASSERT_EQ(b.m_child->m_level, node->m_level - 1);
        const Rect cover = Tree::NodeCover(b.m_child);
        EXPECT_LE(b.m_rect.m_min[0], cover.m_min[0]);
        EXPECT_LE(b.m_rect.m_min[1], cover.m_min[1]);
        EXPECT_GE(b.m_rect.m_max[0], cover.m_max[0]);
        EXPECT_GE(b.m_rect.m_max[1], cover.m_max[1]);
        CheckNode(b.m_child, false, entries);
    }
}

std::vector<int> CheckTree(const Tree& tree)
{
    std::vector<int> entries;
    CheckNode(tree.m_root, true, entries);
    return Sorted(entries);
}

Rect RandomBox(std::mt19937& rng, float world, float maxSide)
{
    std::uniform_real_distribution<float> pos(0.0f, world), side(0.0f, maxSide);
    // Whole-pixel corners make touching edges common, fractional ones the rest.
    std::bernoulli_distribution whole(0.5);
    float x = pos(rng), y = pos(rng), w = side(rng), h = side(rng);
    if (whole(rng)) {
        x = std::floor(x);
        y = std::floor(y);
        w = std::floor(w);
        h = std::floor(h);
    }
    return Rect{{x, y}, {x + w, y + h}};
}

}  // namespace

TEST(RTree, RandomFieldsMatchBruteForceAndBoost)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Tree tree(16);                            // small blocks: the pool grows many times
        bgi::rtree<BValue, bgi::quadratic<6, 2>> peer;
        constexpr int kCount = 1500;
        std::vector<Rect> boxes(kCount);
        std::vector<bool> present(kCount, false);
        for (int i = 0; i < kCount; ++i) {
            boxes[size_t(i)] = RandomBox(rng, 1000.0f, 40.0f);
            Insert(tree, boxes[size_t(i)], i);
            peer.insert({ToBoost(boxes[size_t(i)]), i});
            present[size_t(i)] = true;
        }
        std::uniform_int_distribution<int> pick(0, kCount - 1);
        for (int round = 0; round < 6; ++round) {
            // Move some, remove some, put some back: as instances do between searches.
            for (int k = 0; k < 400; ++k) {
                const int i = pick(rng);
                const Rect old = boxes[size_t(i)];
                if (present[size_t(i)]) {
                    ASSERT_TRUE(tree.Remove(old.m_min, old.m_max, i, false));
                    ASSERT_EQ(peer.remove(BValue{ToBoost(old), i}), 1u);
                    present[size_t(i)] = false;
                }
                if (k % 3 == 0) continue;
                boxes[size_t(i)] = RandomBox(rng, 1000.0f, 40.0f);
                Insert(tree, boxes[size_t(i)], i);
                peer.insert({ToBoost(boxes[size_t(i)]), i});
                present[size_t(i)] = true;
            }
            std::vector<int> expectedEntries;
            for (int i = 0; i < kCount; ++i)
                if (present[size_t(i)]) expectedEntries.push_back(i);
            ASSERT_EQ(CheckTree(tree), expectedEntries);

            for (int q = 0; q < 200; ++q) {
                const Rect r = RandomBox(rng, 1000.0f, q % 2 == 0 ? 64.0f : 300.0f);
                std::vector<int> brute;
                for (int i = 0; i < kCount; ++i)
                    if (present[size_t(i)] && Tree::Overlap(r, boxes[size_t(i)])) brute.push_back(i);
                std::vector<BValue> found;
                peer.query(bgi::intersects(ToBoost(r)), std::back_inserter(found));
                std::vector<int> boost;
                for (const BValue& v : found) boost.push_back(v.second);
                const std::vector<int> ours = SearchRect(tree, r);
                ASSERT_EQ(ours, brute);
                ASSERT_EQ(ours, Sorted(boost));
            }
        }
    }
}

TEST(RTree, LineSearchFindsExactlyTheBoxesTheLineTestAccepts)
{
    std::mt19937 rng(7);
    Tree tree;
    std::vector<Rect> boxes;
    for (int i = 0; i < 800; ++i) {
        boxes.push_back(RandomBox(rng, 500.0f, 30.0f));
        Insert(tree, boxes.back(), i);
    }
    std::uniform_real_distribution<float> pos(-20.0f, 520.0f);
    for (int q = 0; q < 400; ++q) {
        float x1 = pos(rng), y1 = pos(rng), x2 = pos(rng), y2 = pos(rng);
        if (q % 5 == 0) x2 = x1;                  // vertical
        if (q % 7 == 0) y2 = y1;                  // horizontal
        if (x2 < x1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const Tree::Line line{{x1, y1}, x2 - x1, y2 - y1};
        std::vector<int> brute;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (Tree::Overlap(line, boxes[size_t(i)])) brute.push_back(i);
        ASSERT_EQ(SearchLine(tree, line), brute) << "line " << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
}

TEST(RTree, EdgeCases)
{
    // Boxes that share only an edge or a corner find each other.
    {
        Tree tree;
        const Rect a{{0, 0}, {10, 10}}, right{{10, 0}, {20, 10}}, corner{{10, 10}, {20, 20}}, apart{{10.5f, 0}, {20, 10}};
        Insert(tree, right, 1);
        Insert(tree, corner, 2);
        Insert(tree, apart, 3);
        EXPECT_EQ(SearchRect(tree, a), (std::vector<int>{1, 2}));
    }
    // The line test treats max x and max y as one unit further out.
    struct LineCase {
        Tree::Line line;
        bool hits;
    };
    const Rect box{{0, 0}, {10, 10}};
    const LineCase lines[] = {
        {{{11.0f, 5.0f}, 5.0f, 0.0f}, false},     // starts exactly one unit right of max x
        {{{10.5f, 5.0f}, 5.0f, 0.0f}, true},      // half a unit right
        {{{10.5f, 5.0f}, 0.0f, 3.0f}, true},      // vertical, within the margin
        {{{10.5f, 12.0f}, 0.0f, -7.0f}, true},    // vertical, running up into the margin
        {{{-5.0f, 5.0f}, 4.9f, 0.0f}, false},     // ends before min x
        {{{-5.0f, 11.0f}, 20.0f, 0.0f}, false},   // one unit below max y
        {{{-5.0f, 10.5f}, 20.0f, 0.0f}, true},
        {{{-10.0f, -10.0f}, 30.0f, 30.0f}, true}, // the diagonal through the box
        {{{-10.0f, 0.0f}, 5.0f, -20.0f}, false},  // away from it
        {{{-10.0f, -12.0f}, 30.0f, 8.0f}, false}, // passes above: clipped y stays below min y
    };
    for (const LineCase& c : lines) {
        Tree tree;
        Insert(tree, box, 1);
        EXPECT_EQ(SearchLine(tree, c.line).size(), c.hits ? 1u : 0u)
            << "line from " << c.line.m_start[0] << "," << c.line.m_start[1] << " by " << c.line.m_vx << ","
            << c.line.m_vy;
    }
}

TEST(RTree, SplitsTheSeventhEntryAndCollapsesOnRemoval)
{
    Tree tree;
    for (int i = 0; i < 6; ++i) Insert(tree, Rect{{float(i * 10), 0}, {float(i * 10 + 5), 5}}, i);
    EXPECT_EQ(tree.m_root->m_level, 0);
    EXPECT_EQ(tree.m_root->m_count, 6);
    Insert(tree, Rect{{60, 0}, {65, 5}}, 6);
    ASSERT_EQ(tree.m_root->m_level, 1);
    ASSERT_EQ(tree.m_root->m_count, 2);
    for (int b = 0; b < 2; ++b) EXPECT_GE(tree.m_root->m_branch[b].m_child->m_count, 2);
    EXPECT_EQ(CheckTree(tree), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // Emptying one leaf down to one entry re-inserts that entry; the root left with one
    // child gives way to it.
    const Tree::Node* leaf = tree.m_root->m_branch[0].m_child;
    std::vector<int> inLeaf;
    for (int i = 0; i < leaf->m_count; ++i) inLeaf.push_back(leaf->m_branch[i].m_data);
    for (size_t k = 0; k + 1 < inLeaf.size(); ++k) {
        const Rect r{{float(inLeaf[k] * 10), 0}, {float(inLeaf[k] * 10 + 5), 5}};
        ASSERT_TRUE(tree.Remove(r.m_min, r.m_max, inLeaf[k], false));
    }
    EXPECT_EQ(tree.m_root->m_level, 0);
    EXPECT_EQ(CheckTree(tree).size(), 7 - (inLeaf.size() - 1));
}

TEST(RTree, RemovalFindsAStaleEntryAndRefusesAMissingOne)
{
    std::mt19937 rng(11);
    Tree tree;
    std::vector<Rect> boxes;
    for (int i = 0; i < 200; ++i) {
        boxes.push_back(RandomBox(rng, 300.0f, 20.0f));
        Insert(tree, boxes.back(), i);
    }
    const Rect elsewhere{{900, 900}, {910, 910}};
    EXPECT_FALSE(tree.Remove(elsewhere.m_min, elsewhere.m_max, 17, false)) << "not under the rectangle given";
    EXPECT_TRUE(tree.Remove(elsewhere.m_min, elsewhere.m_max, 17, true)) << "the whole-tree search finds it";
    EXPECT_FALSE(tree.Remove(boxes[17].m_min, boxes[17].m_max, 17, true)) << "already gone";
    EXPECT_FALSE(tree.Remove(boxes[3].m_min, boxes[3].m_max, 999, true)) << "never entered";
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i)
        if (i != 17) expected.push_back(i);
    EXPECT_EQ(CheckTree(tree), expected);
}

TEST(RTree, ASearchStopsWhenTheCallbackSaysSoAndCountsWithoutOne)
{
    Tree tree;
    for (int i = 0; i < 50; ++i) Insert(tree, Rect{{float(i), 0}, {float(i) + 0.5f, 1}}, i);
    const Rect all{{0, 0}, {100, 1}};
    int32_t count = 0;
    EXPECT_TRUE(tree.Search(tree.m_root, all, count, nullptr, nullptr));
    EXPECT_EQ(count, 50);
    int seen = 0;
    count = 0;
    const auto stopAtThree = [](int, void* context) { return ++*static_cast<int*>(context) < 3; };
    EXPECT_FALSE(tree.Search(tree.m_root, all, count, stopAtThree, &seen));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(count, 3);
}

TEST(RTree, FreedNodesAreReused)
{
    std::mt19937 rng(5);
    Tree tree;
    std::vector<Rect> boxes;
    for (int i = 0; i < 500; ++i) {
        boxes.push_back(RandomBox(rng, 400.0f, 20.0f));
        Insert(tree, boxes.back(), i);
    }
    const int32_t filled = tree.NodesInUse();
    for (int cycle = 0; cycle < 20; ++cycle)
        for (int i = 0; i < 500; ++i) {
            ASSERT_TRUE(tree.Remove(boxes[size_t(i)].m_min, boxes[size_t(i)].m_max, i, false));
            boxes[size_t(i)] = RandomBox(rng, 400.0f, 20.0f);
            Insert(tree, boxes[size_t(i)], i);
        }
    // The same number of entries needs about the same number of nodes: no leak.
    EXPECT_LT(tree.NodesInUse(), filled * 2);
}
