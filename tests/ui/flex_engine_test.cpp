// The flex engine's own rules beside the CSS layout the corpus checks: rounding to
// the point scale, the modes measure functions are offered, the flex shorthand,
// caching of clean subtrees, overflow and hidden nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/flex/flex_layout.h"

namespace {

class FlexEngine : public ::testing::Test {
protected:
    YGConfigRef config = YGConfigNew();
    std::vector<YGNodeRef> nodes;
    ~FlexEngine() override
    {
        for (YGNodeRef n : nodes) YGNodeFree(n);
        YGConfigFree(config);
    }
    YGNodeRef Node(YGNodeRef parent = nullptr)
    {
        nodes.push_back(YGNodeNewWithConfig(config));
        if (parent != nullptr) YGNodeInsertChild(parent, nodes.back(), YGNodeGetChildCount(parent));
        return nodes.back();
    }
};

// Three equal thirds of 100: edges round where they are, so widths differ by one.
TEST_F(FlexEngine, RoundsEdgesToThePointScale)
{
    struct Row {
        float scale;
        float left[3], width[3];
    } rows[] = {
        {1, {0, 33, 67}, {33, 34, 33}},
        {2, {0, 33.5f, 66.5f}, {33.5f, 33, 33.5f}},
        {0, {0, 100.0f / 3, 200.0f / 3}, {100.0f / 3, 100.0f / 3, 100.0f / 3}},
    };
    for (const Row& r : rows) {
        YGConfigSetPointScaleFactor(config, r.scale);
        YGNodeRef root = Node();
        YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
        YGNodeStyleSetWidth(root, 100);
        YGNodeStyleSetHeight(root, 10);
        for (int i = 0; i < 3; ++i) YGNodeStyleSetFlexGrow(Node(root), 1);
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        for (int i = 0; i < 3; ++i) {
            YGNodeRef c = YGNodeGetChild(root, uint32_t(i));
            EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(c), r.left[i]) << "scale " << r.scale << " child " << i;
            EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(c), r.width[i]) << "scale " << r.scale << " child " << i;
        }
    }
}

struct Offer {
    float width;
    YGMeasureMode widthMode;
    float height;
    YGMeasureMode heightMode;
};
std::vector<Offer> g_offers;

YGSize MeasureTenByFour(YGNodeConstRef, float w, YGMeasureMode wm, float h, YGMeasureMode hm)
{
    g_offers.push_back(Offer{w, wm, h, hm});
    return YGSize{10.2f, 4};
}

// The modes a measured leaf is offered, and measured text rounding up rather than clip.
TEST_F(FlexEngine, MeasureFunctionsGetTheModesOfTheirPlace)
{
    struct Row {
        YGFlexDirection direction;
        YGAlign alignItems;
        YGMeasureMode firstWidthMode;  // the first question the leaf is asked
        YGMeasureMode firstHeightMode;
        float width, height;           // its box
    } rows[] = {
        {YGFlexDirectionColumn, YGAlignStretch, YGMeasureModeExactly, YGMeasureModeUndefined, 100, 4},
        {YGFlexDirectionColumn, YGAlignFlexStart, YGMeasureModeAtMost, YGMeasureModeUndefined, 11, 4},
        {YGFlexDirectionRow, YGAlignFlexStart, YGMeasureModeUndefined, YGMeasureModeAtMost, 11, 4},
        {YGFlexDirectionRow, YGAlignStretch, YGMeasureModeUndefined, YGMeasureModeExactly, 11, 50},
    };
    for (const Row& r : rows) {
        YGNodeRef root = Node();
        YGNodeStyleSetFlexDirection(root, r.direction);
        YGNodeStyleSetAlignItems(root, r.alignItems);
        YGNodeRef leaf = Node(root);
        YGNodeSetMeasureFunc(leaf, MeasureTenByFour);
        g_offers.clear();
        YGNodeCalculateLayout(root, 100, 50, YGDirectionLTR);
        ASSERT_FALSE(g_offers.empty());
        EXPECT_EQ(g_offers[0].widthMode, r.firstWidthMode);
        EXPECT_EQ(g_offers[0].heightMode, r.firstHeightMode);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(leaf), r.width);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(leaf), r.height);
    }
}

// "flex" grows from a zero basis when positive and shrinks when negative.
TEST_F(FlexEngine, FlexShorthand)
{
    YGNodeRef root = Node();
    YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
    YGNodeRef a = Node(root), b = Node(root);
    YGNodeStyleSetWidth(a, 40);
    YGNodeStyleSetFlex(a, 1);  // basis 0, not its width
    YGNodeStyleSetFlex(b, 3);
    YGNodeCalculateLayout(root, 200, 10, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(a), 50);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(b), 150);
    EXPECT_FLOAT_EQ(YGNodeStyleGetFlexGrow(a), 0);  // the getter reads the grow property itself

    YGNodeStyleSetFlex(a, -1);  // shrinks from its width of 40
    YGNodeStyleSetWidth(b, 180);
    YGNodeStyleSetFlex(b, NAN);
    YGNodeCalculateLayout(root, 200, 10, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(a), 20);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(b), 180);
}

// Clean subtrees come from the cache: one changed leaf lays out its ancestors and
// their children's lines again, not the whole tree; nothing changed lays out nothing.
TEST_F(FlexEngine, CleanSubtreesAreNotLaidOutAgain)
{
    YGNodeRef root = Node();
    YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
    std::vector<YGNodeRef> leaves;
    for (int p = 0; p < 10; ++p) {
        YGNodeRef panel = Node(root);
        YGNodeStyleSetFlexGrow(panel, 1);
        for (int l = 0; l < 10; ++l) {
            YGNodeRef leaf = Node(panel);
            YGNodeStyleSetHeight(leaf, 5);
            leaves.push_back(leaf);
        }
    }
    YGNodeCalculateLayout(root, 500, 100, YGDirectionLTR);
    const uint64_t start = YGLayoutComputeCount();
    YGNodeCalculateLayout(root, 500, 100, YGDirectionLTR);
    EXPECT_EQ(YGLayoutComputeCount(), start);

    YGNodeStyleSetHeight(leaves[42], 7);
    YGNodeCalculateLayout(root, 500, 100, YGDirectionLTR);
    const uint64_t redone = YGLayoutComputeCount() - start;
    EXPECT_GT(redone, 0u);
    EXPECT_LT(redone, 30u);  // the root, one panel and its ten leaves, each asked a few ways
    EXPECT_FLOAT_EQ(YGNodeLayoutGetTop(leaves[43]), 7 + 5 * 2);

    // A new size for the whole tree is a new question.
    YGNodeCalculateLayout(root, 400, 100, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(YGNodeGetChild(root, 0)), 40);
}

TEST_F(FlexEngine, OverflowHiddenNodesAndResults)
{
    YGNodeRef root = Node();
    YGNodeStyleSetPadding(root, YGEdgeAll, 3);
    YGNodeStyleSetBorder(root, YGEdgeLeft, 2);
    YGNodeRef big = Node(root);
    YGNodeStyleSetHeight(big, 80);
    YGNodeStyleSetMargin(big, YGEdgeStart, 4);
    YGNodeRef hidden = Node(root);
    YGNodeStyleSetDisplay(hidden, YGDisplayNone);
    YGNodeStyleSetHeight(hidden, 30);
    YGNodeRef inner = Node(hidden);
    YGNodeStyleSetHeight(inner, 9);
    YGNodeCalculateLayout(root, 50, 50, YGDirectionRTL);

    EXPECT_TRUE(YGNodeLayoutGetHadOverflow(root));
    EXPECT_EQ(YGNodeLayoutGetDirection(big), YGDirectionRTL);
    // Right-to-left: the start margin is on the right.
    EXPECT_FLOAT_EQ(YGNodeLayoutGetMargin(big, YGEdgeRight), 4);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetMargin(big, YGEdgeStart), 4);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(big), 5);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(big), 50 - 5 - 3 - 4);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetRight(big), 7);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetPadding(root, YGEdgeTop), 3);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetBorder(root, YGEdgeLeft), 2);
    for (YGNodeRef n : {hidden, inner}) {
        EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(n), 0);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(n), 0);
    }
    // A node never laid out has no layout yet.
    EXPECT_TRUE(std::isnan(YGNodeLayoutGetWidth(Node())));
}

}  // namespace

// An absolute box is placed against the nearest ancestor that is not static (the
// root of the layout at the latest), whose padding box its insets measure from; a
// static node's own insets are ignored. Its position stays relative to its parent.
TEST_F(FlexEngine, AbsoluteBoxesFindTheNearestPositionedAncestor)
{
    struct Row {
        YGPositionType middle;
        float left, top;  // of the absolute box, from the middle node
    } rows[] = {{YGPositionTypeRelative, 5, 5}, {YGPositionTypeStatic, 5 - 40, 5 - 50}};
    for (const Row& r : rows) {
        YGNodeRef root = Node();
        YGNodeStyleSetPadding(root, YGEdgeAll, 10);
        YGNodeRef middle = Node(root);
        YGNodeStyleSetPositionType(middle, r.middle);
        YGNodeStyleSetMargin(middle, YGEdgeLeft, 30);
        YGNodeStyleSetMargin(middle, YGEdgeTop, 40);
        YGNodeStyleSetWidth(middle, 100);
        YGNodeStyleSetHeight(middle, 100);
        YGNodeRef box = Node(middle);
        YGNodeStyleSetPositionType(box, YGPositionTypeAbsolute);
        YGNodeStyleSetPosition(box, YGEdgeLeft, 5);
        YGNodeStyleSetPosition(box, YGEdgeTop, 5);
        YGNodeStyleSetWidth(box, 10);
        YGNodeStyleSetHeight(box, 10);
        YGNodeCalculateLayout(root, 200, 200, YGDirectionLTR);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(middle), 40);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(box), r.left) << r.middle;
        EXPECT_FLOAT_EQ(YGNodeLayoutGetTop(box), r.top) << r.middle;
    }
}

// Baselines in a row: leaves have theirs at the bottom edge, so the items' bottoms
// (margins included) line up and the line is as tall as the most above plus the
// most below; overflow is kept as set and changes no box.
TEST_F(FlexEngine, BaselineAlignmentAndOverflow)
{
    YGNodeRef row = Node();
    YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
    YGNodeStyleSetAlignItems(row, YGAlignBaseline);
    const float heights[3] = {20, 50, 30}, bottoms[3] = {0, 0, 15};
    YGNodeRef items[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = Node(row);
        YGNodeStyleSetWidth(items[i], 10);
        YGNodeStyleSetHeight(items[i], heights[i]);
        YGNodeStyleSetMargin(items[i], YGEdgeBottom, bottoms[i]);
    }
    YGNodeStyleSetOverflow(items[1], YGOverflowScroll);
    EXPECT_EQ(YGNodeStyleGetOverflow(items[1]), YGOverflowScroll);
    YGNodeCalculateLayout(row, NAN, NAN, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetTop(items[0]), 30);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetTop(items[1]), 0);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetTop(items[2]), 20);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(row), 65);
}
