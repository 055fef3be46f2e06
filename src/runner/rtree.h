// RTree: a two-dimensional R-tree (Guttman's, with the quadratic split) over
// normalised rectangles, whose leaf entries carry a data value. Nodes come from
// pooled blocks with a free list, so neither insertion nor removal allocates once the
// pool has grown; the blocks go back only when the tree is destroyed.
//
// Branches are kept in index order without gaps; a split keeps candidate order and a
// removal moves the last branch into the gap, so searches visit entries in a fixed
// tree order. Searches take a plain callback (data, context) that returns false to
// stop the walk; the hit count grows before each call.
//
// Invariants are asserted (a failure stops the program): rectangles normalised and
// free of NaN, levels not negative, a line's x extent not negative.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/tw_assert.h"

template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int TMAXNODES = 8, int TMINNODES = TMAXNODES / 2>
class RTree {
public:
    enum { MAXNODES = TMAXNODES, MINNODES = TMINNODES };

    struct Rect {
        ELEMTYPE m_min[2];
        ELEMTYPE m_max[2];
    };
    struct Node;
    struct Branch {
        Rect m_rect;
        Node* m_child;                            // internal nodes
        DATATYPE m_data;                          // leaves
    };
    struct Node {
        int32_t m_count;                          // branches in use, 0..MAXNODES
        int32_t m_level;                          // 0 leaf; -1 fresh from the pool
        Branch m_branch[MAXNODES];
        bool IsInternalNode() const { return m_level > 0; }
    };
    // A segment from m_start, m_vx along x (never negative) and m_vy along y.
    struct Line {
        ELEMTYPE m_start[2];
        ELEMTYPE m_vx, m_vy;
    };
    using Callback = bool (*)(DATATYPE data, void* context);

    bool m_busy = false;                          // a search is running: box updates wait
    Node* m_root;

    explicit RTree(int32_t blockSize = 1024) : m_blockSize(blockSize)
    {
        TW_ASSERT(blockSize > 0);
        m_root = AllocNode();
        m_root->m_level = 0;
    }
    virtual ~RTree()
    {
        for (Node* block : m_blocks) delete[] block;
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Inserts a branch into a node of the given level (0 for a data entry); may replace
    // the root. True when the root was split.
    bool InsertRect(const Branch& branch, Node** root, int32_t level)
    {
        TW_ASSERT(root != nullptr && *root != nullptr && level >= 0 && level <= (*root)->m_level);
        Node* newNode = nullptr;
        if (!InsertRectRec(branch, *root, &newNode, level)) return false;
        Node* newRoot = AllocNode();
        newRoot->m_level = (*root)->m_level + 1;
        Branch b{};
        b.m_rect = NodeCover(*root);
        b.m_child = *root;
        AddBranch(b, newRoot, nullptr);
        b.m_rect = NodeCover(newNode);
        b.m_child = newNode;
        AddBranch(b, newRoot, nullptr);
        *root = newRoot;
        return true;
    }

    // A data entry at level 0.
    void Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data)
    {
        Branch b{};
        b.m_rect = Rect{{min[0], min[1]}, {max[0], max[1]}};
        b.m_data = data;
        TW_ASSERT(RectVolume(b.m_rect) >= ELEMTYPEREAL(0));
        InsertRect(b, &m_root, 0);
    }

    // Removes the entry holding data, looked for under the rectangle and, when not
    // found there and searchWholeTree is set, under the root's cover. True when removed.
    bool Remove(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data, bool searchWholeTree)
    {
        const Rect rect{{min[0], min[1]}, {max[0], max[1]}};
        if (RemoveRect(rect, data)) return true;
        if (!searchWholeTree || m_root->m_count == 0) return false;
        return RemoveRect(NodeCover(m_root), data);
    }

    // Visits the leaf entries whose rectangles overlap rect (touching counts); false
    // when the callback stopped the walk. Without a callback it only counts.
    bool Search(Node* node, const Rect& rect, int32_t& hitCount, Callback callback, void* context)
    {
        return Walk(node, rect, hitCount, callback, context);
    }

    // The same walk with the line test.
    bool SearchLine(Node* node, const Line& line, int32_t& hitCount, Callback callback, void* context)
    {
        return Walk(node, line, hitCount, callback, context);
    }

    // Rectangles overlap unless one lies wholly beyond the other on an axis.
    static bool Overlap(const Rect& a, const Rect& b)
    {
        return !(a.m_min[0] > b.m_max[0] || b.m_min[0] > a.m_max[0] || a.m_min[1] > b.m_max[1] ||
                 b.m_min[1] > a.m_max[1]);
    }

    // The line test counts the rectangle's maximum edges one unit further out.
    static bool Overlap(const Line& line, const Rect& r)
    {
        TW_ASSERT(line.m_vx >= ELEMTYPE(0));
        const ELEMTYPE x0 = line.m_start[0];
        const ELEMTYPE x1 = x0 + line.m_vx;
        ELEMTYPE y0 = line.m_start[1];
        ELEMTYPE y1 = y0 + line.m_vy;
        if (x0 >= r.m_max[0] + 1 || x1 < r.m_min[0] || std::min(y0, y1) >= r.m_max[1] + 1 ||
            std::max(y0, y1) < r.m_min[1])
            return false;
        ELEMTYPE cx0 = x0;
        if (x0 < r.m_min[0]) {
            y0 = y0 + (y1 - y0) * (r.m_min[0] - x0) / (x1 - x0);
            cx0 = r.m_min[0];
        }
        // A vertical segment past max x (but within the unit margin) has no slope to
        // cut along; its y range stands.
        if (x1 > r.m_max[0] && x1 != cx0) y1 = y1 + (r.m_max[0] - x1) * (y1 - y0) / (x1 - cx0);
        if (y0 < r.m_min[1] && y1 < r.m_min[1]) return false;
        return y0 < r.m_max[1] + 1 || y1 < r.m_max[1] + 1;
    }

    static ELEMTYPEREAL RectVolume(const Rect& r)
    {
        return ELEMTYPEREAL(r.m_max[0] - r.m_min[0]) * ELEMTYPEREAL(r.m_max[1] - r.m_min[1]);
    }

    static Rect CombineRect(const Rect& a, const Rect& b)
    {
        return Rect{{std::min(a.m_min[0], b.m_min[0]), std::min(a.m_min[1], b.m_min[1])},
                    {std::max(a.m_max[0], b.m_max[0]), std::max(a.m_max[1], b.m_max[1])}};
    }

    // The smallest rectangle around every branch in use; the node must have one.
    static Rect NodeCover(const Node* node)
    {
        TW_ASSERT(node != nullptr && node->m_count > 0);
        Rect r = node->m_branch[0].m_rect;
        for (int32_t i = 1; i < node->m_count; ++i) r = CombineRect(r, node->m_branch[i].m_rect);
        return r;
    }

    // The debug walk: each branch of an internal node, grown on every side by the
    // node's level, goes to draw(rect, colour) in colours[level - 1] (transparent
    // past the table), and the walk enters those overlapping the window; a leaf
    // draws its entries that overlap the window in white.
    template <class DrawRect>
    void Draw(const Node* node, const Rect& window, const uint32_t* colours, int32_t colourCount,
              DrawRect&& draw) const
    {
        TW_ASSERT(node != nullptr && node->m_level >= 0);
        if (node->IsInternalNode()) {
            const ELEMTYPE grow = ELEMTYPE(node->m_level);
            const uint32_t colour = node->m_level <= colourCount ? colours[node->m_level - 1] : 0u;
            for (int32_t i = 0; i < node->m_count; ++i) {
                const Rect& r = node->m_branch[i].m_rect;
                draw(Rect{{r.m_min[0] - grow, r.m_min[1] - grow}, {r.m_max[0] + grow, r.m_max[1] + grow}}, colour);
                if (Overlap(window, r)) Draw(node->m_branch[i].m_child, window, colours, colourCount, draw);
            }
            return;
        }
        for (int32_t i = 0; i < node->m_count; ++i)
            if (Overlap(window, node->m_branch[i].m_rect)) draw(node->m_branch[i].m_rect, 0xFFFFFFFFu);
    }

    // Nodes handed out from the pool and not freed (the tree's size, for checks).
    int32_t NodesInUse() const { return m_handedOut - m_freeCount; }

private:
    // The depth-first walk of both searches; a node's count is read again after each
    // callback or child search.
    template <class Shape>
    bool Walk(Node* node, const Shape& shape, int32_t& hitCount, Callback callback, void* context)
    {
        TW_ASSERT(node != nullptr && node->m_level >= 0);
        if (node->IsInternalNode()) {
            for (int32_t i = 0; i < node->m_count; ++i)
                if (Overlap(shape, node->m_branch[i].m_rect) &&
                    !Walk(node->m_branch[i].m_child, shape, hitCount, callback, context))
                    return false;
            return true;
        }
        for (int32_t i = 0; i < node->m_count; ++i) {
            if (!Overlap(shape, node->m_branch[i].m_rect)) continue;
            ++hitCount;
            if (callback != nullptr && !callback(node->m_branch[i].m_data, context)) return false;
        }
        return true;
    }

    struct PartitionVars {
        int32_t m_partition[MAXNODES + 1];
        int32_t m_total;
        int32_t m_minFill;
        int32_t m_count[2];
        Rect m_cover[2];
        ELEMTYPEREAL m_area[2];
        Branch m_branchBuf[MAXNODES + 1];
        int32_t m_branchCount;
        Rect m_coverSplit;
        ELEMTYPEREAL m_coverSplitArea;
    };

    int32_t m_blockSize;
    std::vector<Node*> m_blocks;                  // each m_blockSize nodes
    int32_t m_usedInLast = 0;                     // nodes handed out from the last block
    Node* m_freeList = nullptr;                   // through m_branch[0].m_child
    int32_t m_handedOut = 0;
    int32_t m_freeCount = 0;
    std::vector<Node*> m_reinsert;                // eliminated nodes of the running removal

    Node* AllocNode()
    {
        Node* node;
        if (m_freeList != nullptr) {
            node = m_freeList;
            m_freeList = node->m_branch[0].m_child;
            --m_freeCount;
        } else {
            if (m_blocks.empty() || m_usedInLast == m_blockSize) {
                m_blocks.push_back(new Node[size_t(m_blockSize)]);
                m_usedInLast = 0;
            }
            node = &m_blocks.back()[m_usedInLast++];
            ++m_handedOut;
        }
        node->m_count = 0;
        node->m_level = -1;
        return node;
    }

    void FreeNode(Node* node)
    {
        node->m_branch[0].m_child = m_freeList;
        m_freeList = node;
        ++m_freeCount;
    }

    bool InsertRectRec(const Branch& branch, Node* node, Node** newNode, int32_t level)
    {
        TW_ASSERT(node != nullptr && newNode != nullptr && level >= 0 && level <= node->m_level);
        if (node->m_level > level) {
            Node* otherNode = nullptr;
            const int32_t index = PickBranch(branch.m_rect, node);
            Branch& chosen = node->m_branch[index];
            if (!InsertRectRec(branch, chosen.m_child, &otherNode, level)) {
                chosen.m_rect = CombineRect(branch.m_rect, chosen.m_rect);
                return false;
            }
            chosen.m_rect = NodeCover(chosen.m_child);
            Branch b{};
            b.m_child = otherNode;
            b.m_rect = NodeCover(otherNode);
            return AddBranch(b, node, newNode);
        }
        return AddBranch(branch, node, newNode);
    }

    // Smallest growth wins, then the smaller area, then the lower index.
    static int32_t PickBranch(const Rect& rect, const Node* node)
    {
        int32_t best = 0;
        ELEMTYPEREAL bestIncrease = 0, bestArea = 0;
        for (int32_t i = 0; i < node->m_count; ++i) {
            const Rect& current = node->m_branch[i].m_rect;
            const ELEMTYPEREAL area = RectVolume(current);
            const ELEMTYPEREAL increase = RectVolume(CombineRect(rect, current)) - area;
            TW_ASSERT(area >= ELEMTYPEREAL(0));
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestArea = area;
                bestIncrease = increase;
            }
        }
        return best;
    }

    // Appends the branch, or splits a full node into it and *newNode (true).
    bool AddBranch(const Branch& branch, Node* node, Node** newNode)
    {
        TW_ASSERT(node != nullptr);
        if (node->m_count < MAXNODES) {
            node->m_branch[node->m_count++] = branch;
            return false;
        }
        TW_ASSERT(newNode != nullptr);
        SplitNode(node, branch, newNode);
        return true;
    }

    void DisconnectBranch(Node* node, int32_t index)
    {
        TW_ASSERT(node != nullptr && index >= 0 && index < MAXNODES && node->m_count > 0);
        node->m_branch[index] = node->m_branch[node->m_count - 1];
        --node->m_count;
    }

    void SplitNode(Node* node, const Branch& branch, Node** newNode)
    {
        PartitionVars vars;
        GetBranches(node, branch, vars);
        ChoosePartition(vars, MINNODES);
        *newNode = AllocNode();
        (*newNode)->m_level = node->m_level;
        node->m_count = 0;
        LoadNodes(node, *newNode, vars);
    }

    // Hands the split's candidates, in their order, to the group each was assigned.
    void LoadNodes(Node* group0, Node* group1, const PartitionVars& vars)
    {
        for (int32_t i = 0; i < vars.m_total; ++i) {
            TW_ASSERT(vars.m_partition[i] == 0 || vars.m_partition[i] == 1);
            AddBranch(vars.m_branchBuf[i], vars.m_partition[i] == 0 ? group0 : group1, nullptr);
        }
        TW_ASSERT(group0->m_count + group1->m_count == vars.m_total);
    }

    static void GetBranches(const Node* node, const Branch& branch, PartitionVars& vars)
    {
        TW_ASSERT(node->m_count == MAXNODES);
        for (int32_t i = 0; i < MAXNODES; ++i) vars.m_branchBuf[i] = node->m_branch[i];
        vars.m_branchBuf[MAXNODES] = branch;
        vars.m_branchCount = MAXNODES + 1;
        vars.m_coverSplit = vars.m_branchBuf[0].m_rect;
        for (int32_t i = 1; i < MAXNODES + 1; ++i)
            vars.m_coverSplit = CombineRect(vars.m_coverSplit, vars.m_branchBuf[i].m_rect);
        vars.m_coverSplitArea = RectVolume(vars.m_coverSplit);
    }

    static void Classify(int32_t index, int32_t group, PartitionVars& vars)
    {
        TW_ASSERT(vars.m_partition[index] == -1);
        vars.m_partition[index] = group;
        vars.m_cover[group] = vars.m_count[group] == 0
                                  ? vars.m_branchBuf[index].m_rect
                                  : CombineRect(vars.m_branchBuf[index].m_rect, vars.m_cover[group]);
        vars.m_area[group] = RectVolume(vars.m_cover[group]);
        ++vars.m_count[group];
    }

    static void PickSeeds(PartitionVars& vars)
    {
        ELEMTYPEREAL area[MAXNODES + 1];
        for (int32_t i = 0; i < vars.m_total; ++i) {
            area[i] = RectVolume(vars.m_branchBuf[i].m_rect);
            TW_ASSERT(area[i] >= ELEMTYPEREAL(0));
        }
        ELEMTYPEREAL worst = -vars.m_coverSplitArea - 1;
        int32_t seed0 = 0, seed1 = 1;
        for (int32_t i = 0; i < vars.m_total - 1; ++i)
            for (int32_t j = i + 1; j < vars.m_total; ++j) {
                const Rect one = CombineRect(vars.m_branchBuf[i].m_rect, vars.m_branchBuf[j].m_rect);
                const ELEMTYPEREAL waste = RectVolume(one) - area[i] - area[j];
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        Classify(seed0, 0, vars);
        Classify(seed1, 1, vars);
    }

    static void ChoosePartition(PartitionVars& vars, int32_t minFill)
    {
        vars.m_total = vars.m_branchCount;
        vars.m_minFill = minFill;
        vars.m_count[0] = vars.m_count[1] = 0;
        vars.m_area[0] = vars.m_area[1] = 0;
        for (int32_t i = 0; i < vars.m_total; ++i) vars.m_partition[i] = -1;
        PickSeeds(vars);
        const int32_t limit = vars.m_total - vars.m_minFill;
        while (vars.m_count[0] + vars.m_count[1] < vars.m_total && vars.m_count[0] < limit &&
               vars.m_count[1] < limit) {
            ELEMTYPEREAL biggestDiff = -1;
            int32_t chosen = -1, betterGroup = 0;
            for (int32_t i = 0; i < vars.m_total; ++i) {
                if (vars.m_partition[i] != -1) continue;
                const Rect& r = vars.m_branchBuf[i].m_rect;
                const ELEMTYPEREAL growth0 = RectVolume(CombineRect(r, vars.m_cover[0])) - vars.m_area[0];
                const ELEMTYPEREAL growth1 = RectVolume(CombineRect(r, vars.m_cover[1])) - vars.m_area[1];
                ELEMTYPEREAL diff = growth1 - growth0;
                int32_t group = 0;
                if (diff < 0) {
                    group = 1;
                    diff = -diff;
                }
                if (diff > biggestDiff) {
                    biggestDiff = diff;
                    chosen = i;
                    betterGroup = group;
                } else if (diff == biggestDiff && vars.m_count[group] < vars.m_count[betterGroup]) {
                    chosen = i;
                    betterGroup = group;
                }
            }
            TW_ASSERT(chosen >= 0);
            Classify(chosen, betterGroup, vars);
        }
        if (vars.m_count[0] + vars.m_count[1] < vars.m_total) {
            const int32_t group = vars.m_count[0] >= limit ? 1 : 0;
            for (int32_t i = 0; i < vars.m_total; ++i)
                if (vars.m_partition[i] == -1) Classify(i, group, vars);
        }
        TW_ASSERT(vars.m_count[0] + vars.m_count[1] == vars.m_total && vars.m_count[0] >= vars.m_minFill &&
                  vars.m_count[1] >= vars.m_minFill);
    }

    // True when the entry was found and removed.
    bool RemoveRect(const Rect& rect, const DATATYPE& data)
    {
        m_reinsert.clear();
        if (!RemoveRectRec(rect, data, m_root)) return false;
        // Last eliminated first.
        while (!m_reinsert.empty()) {
            Node* node = m_reinsert.back();
            m_reinsert.pop_back();
            for (int32_t i = 0; i < node->m_count; ++i) InsertRect(node->m_branch[i], &m_root, node->m_level);
            FreeNode(node);
        }
        if (m_root->m_count == 1 && m_root->IsInternalNode()) {
            Node* child = m_root->m_branch[0].m_child;
            FreeNode(m_root);
            m_root = child;
        }
        return true;
    }

    bool RemoveRectRec(const Rect& rect, const DATATYPE& data, Node* node)
    {
        TW_ASSERT(node != nullptr && node->m_level >= 0);
        if (node->IsInternalNode()) {
            for (int32_t i = 0; i < node->m_count; ++i) {
                if (!Overlap(rect, node->m_branch[i].m_rect)) continue;
                Node* child = node->m_branch[i].m_child;
                if (!RemoveRectRec(rect, data, child)) continue;
                if (child->m_count >= MINNODES) {
                    node->m_branch[i].m_rect = NodeCover(child);
                } else {
                    m_reinsert.push_back(child);
                    DisconnectBranch(node, i);
                }
                return true;
            }
            return false;
        }
        for (int32_t i = 0; i < node->m_count; ++i)
            if (node->m_branch[i].m_data == data) {
                DisconnectBranch(node, i);
                return true;
            }
        return false;
    }
};
