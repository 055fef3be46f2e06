// The flex engine's configs, nodes, tree edits and style accessors. Every change
// that can move a box marks the node and its ancestors dirty for the layout cache.
#include "ui/flex/flex_node.h"

#include <algorithm>

namespace {
// Compares the unit first, because auto and undefined both carry NaN and only the unit tells them
// apart. Two NaN values of the same unit count as equal, which a plain == would deny.
bool SameValue(const YGValue& a, const YGValue& b)
{
    if (a.unit != b.unit) return false;
    if (std::isnan(a.value) && std::isnan(b.value)) return true;
    return a.value == b.value;
}

// Turns NaN into the undefined unit, so a caller clears a length by passing NaN and no stored
// point value carries NaN. Points(12) gives {12, YGUnitPoint}.
YGValue Points(float v)
{
    return std::isnan(v) ? YGValue{kFlexUndefined, YGUnitUndefined} : YGValue{v, YGUnitPoint};
}
YGValue Percent(float v)
{
    return std::isnan(v) ? YGValue{kFlexUndefined, YGUnitUndefined} : YGValue{v, YGUnitPercent};
}
// Auto keeps NaN as its number, so code reading a length has to look at the unit before using the
// value.
constexpr YGValue kAuto{kFlexUndefined, YGUnitAuto};

// Writes an enumeration field and dirties the node only on a real change. Without the early
// return, an interface that sets the same styles again each frame would throw away its cached
// layout each time.
template <typename T>
void SetField(YGNode* node, T& field, T value)
{
    if (field == value) return;
    field = value;
    FlexMarkDirtyUp(node);
}
void SetFloat(YGNode* node, float& field, float value)
{
    // NaN never equals itself, so without the second test, clearing a float that is already unset
    // would dirty the whole chain of ancestors.
    if (field == value || (std::isnan(field) && std::isnan(value))) return;
    field = value;
    FlexMarkDirtyUp(node);
}
// As SetFloat, for values with a unit: 50 points changed to 50 percent is a change, auto set over
// auto is not.
void SetLength(YGNode* node, YGValue& field, YGValue value)
{
    if (SameValue(field, value)) return;
    field = value;
    FlexMarkDirtyUp(node);
}
// Guards the edge-indexed style arrays. The enumeration holds any 32-bit value, so the edge must
// pass here before it is used as an index. It relies on the edges running without a gap from 0
// (left) to 8 (all).
bool EdgeOk(YGEdge edge) { return edge >= YGEdgeLeft && edge <= YGEdgeAll; }
}  // namespace

bool YGFloatIsUndefined(float value) { return std::isnan(value); }

// Accepts null and then does nothing. The walk doesn't stop at the first node already dirty, so
// its cost is the depth of the node in the tree.
void FlexMarkDirtyUp(YGNode* node)
{
    // All the way up: a layout of a subtree may have cleaned a node under a dirty one.
    for (; node != nullptr; node = node->parent) node->dirty = true;
}

// ---- configuration
YGConfigRef YGConfigNew() { return new YGConfig(); }
// Frees the config alone. Nodes created with it are not told and still hold its address, so it has
// to outlive their use of it.
void YGConfigFree(YGConfigRef config) { delete config; }
void YGConfigSetPointScaleFactor(YGConfigRef config, float pixelsInPoint)
{
    // Negative, NaN and infinite factors are all stored as 0, which is the value that turns
    // rounding off; 1.5 is stored as it is.
    config->pointScaleFactor = (std::isfinite(pixelsInPoint) && pixelsInPoint > 0) ? pixelsInPoint : 0.0f;
}
float YGConfigGetPointScaleFactor(YGConfigRef config) { return config->pointScaleFactor; }

// ---- nodes and the tree
YGNodeRef YGNodeNewWithConfig(YGConfigRef config)
{
    YGNode* node = new YGNode();
    // The node borrows the config: freeing the node leaves it alive, so many nodes can share one.
    node->config = config;
    return node;
}

// Frees one node, not its subtree. The children survive as roots that the caller still owns, so
// dropping a whole tree means freeing each of its nodes. Null is ignored.
void YGNodeFree(YGNodeRef node)
{
    if (node == nullptr) return;
    // Must come before the delete: it takes the node out of the parent's child list, which would
    // otherwise keep a dangling pointer, and it dirties the parent.
    if (node->parent != nullptr) YGNodeRemoveChild(node->parent, node);
    for (YGNode* child : node->children) {
        child->parent = nullptr;
        // The old box was relative to the parent that is going away, so the position and size
        // getters return NaN from here on.
        child->layout.laidOut = false;
    }
    delete node;
}

void YGNodeSetContext(YGNodeRef node, void* context) { node->context = context; }
void* YGNodeGetContext(YGNodeConstRef node) { return node->context; }

void YGNodeInsertChild(YGNodeRef node, YGNodeRef child, uint32_t index)
{
    // A child that still has a parent is left where it is, so moving a node takes a
    // YGNodeRemoveChild first. This keeps each node in at most one child list.
    if (child == nullptr || child->parent != nullptr || child == node) return;
    // An index past the end appends: with 2 children, index 10 becomes 2.
    index = std::min<uint32_t>(index, uint32_t(node->children.size()));
    node->children.insert(node->children.begin() + index, child);
    child->parent = node;
    node->measure = nullptr;  // a node with children is never measured
    FlexMarkDirtyUp(node);
}

void YGNodeRemoveChild(YGNodeRef node, YGNodeRef child)
{
    // A linear search by address. A node that isn't a child here, null included, changes nothing
    // and dirties nothing. The removed child is not freed; the caller still owns it.
    auto it = std::find(node->children.begin(), node->children.end(), child);
    if (it == node->children.end()) return;
    node->children.erase(it);
    child->parent = nullptr;
    child->layout.laidOut = false;
    FlexMarkDirtyUp(node);
}

void YGNodeRemoveAllChildren(YGNodeRef node)
{
    if (node->children.empty()) return;
    for (YGNode* child : node->children) {
        child->parent = nullptr;
        child->layout.laidOut = false;
    }
    // Cleared only after the loop, which needs the list to reach each child and cut its parent
    // link.
    node->children.clear();
    FlexMarkDirtyUp(node);
}

uint32_t YGNodeGetChildCount(YGNodeConstRef node) { return uint32_t(node->children.size()); }
YGNodeRef YGNodeGetChild(YGNodeRef node, uint32_t index)
{
    return index < node->children.size() ? node->children[index] : nullptr;
}
YGNodeRef YGNodeGetParent(YGNodeRef node) { return node->parent; }

// Together with YGNodeInsertChild this keeps a node from having both children and a measure
// function: a function offered to a node with children is ignored, while nullptr is accepted at
// any time. There is no test for an unchanged function, so setting the same one again still
// dirties the node.
void YGNodeSetMeasureFunc(YGNodeRef node, YGMeasureFunc measure)
{
    if (measure != nullptr && !node->children.empty()) return;
    node->measure = measure;
    FlexMarkDirtyUp(node);
}
bool YGNodeHasMeasureFunc(YGNodeConstRef node) { return node->measure != nullptr; }
// For changes the setters can't see, such as new content behind a measure function, whose size
// would otherwise come from the cache.
void YGNodeMarkDirty(YGNodeRef node) { FlexMarkDirtyUp(node); }
bool YGNodeIsDirty(YGNodeConstRef node) { return node->dirty; }

// ---- style setters
void YGNodeStyleSetDirection(YGNodeRef n, YGDirection v) { if (v >= 0 && v <= 2) SetField(n, n->style.direction, v); }
// The bounds in these setters are written as numbers, here 3 for YGFlexDirectionRowReverse, so a
// new enumerator is ignored until its setter's bound is raised.
void YGNodeStyleSetFlexDirection(YGNodeRef n, YGFlexDirection v) { if (v >= 0 && v <= 3) SetField(n, n->style.flexDirection, v); }
void YGNodeStyleSetJustifyContent(YGNodeRef n, YGJustify v) { if (v >= 0 && v <= 5) SetField(n, n->style.justifyContent, v); }
void YGNodeStyleSetAlignContent(YGNodeRef n, YGAlign v) { if (v >= 0 && v <= 8) SetField(n, n->style.alignContent, v); }
void YGNodeStyleSetAlignItems(YGNodeRef n, YGAlign v) { if (v >= 0 && v <= 8) SetField(n, n->style.alignItems, v); }
void YGNodeStyleSetAlignSelf(YGNodeRef n, YGAlign v) { if (v >= 0 && v <= 8) SetField(n, n->style.alignSelf, v); }
void YGNodeStyleSetPositionType(YGNodeRef n, YGPositionType v) { if (v >= 0 && v <= 2) SetField(n, n->style.positionType, v); }
void YGNodeStyleSetFlexWrap(YGNodeRef n, YGWrap v) { if (v >= 0 && v <= 2) SetField(n, n->style.flexWrap, v); }
void YGNodeStyleSetDisplay(YGNodeRef n, YGDisplay v) { if (v >= 0 && v <= 1) SetField(n, n->style.display, v); }
void YGNodeStyleSetOverflow(YGNodeRef n, YGOverflow v) { if (v >= 0 && v <= 2) SetField(n, n->style.overflow, v); }
// Stored apart from grow, shrink and basis, which keep their own values; setting one never
// rewrites another.
void YGNodeStyleSetFlex(YGNodeRef n, float v) { SetFloat(n, n->style.flex, v); }
void YGNodeStyleSetFlexGrow(YGNodeRef n, float v) { SetFloat(n, n->style.flexGrow, v); }
void YGNodeStyleSetFlexShrink(YGNodeRef n, float v) { SetFloat(n, n->style.flexShrink, v); }
// For the basis, NaN means auto, not undefined. Points alone would store undefined, hence the test
// before it.
void YGNodeStyleSetFlexBasis(YGNodeRef n, float v) { SetLength(n, n->style.flexBasis, std::isnan(v) ? kAuto : Points(v)); }
void YGNodeStyleSetFlexBasisPercent(YGNodeRef n, float v) { SetLength(n, n->style.flexBasis, std::isnan(v) ? kAuto : Percent(v)); }
void YGNodeStyleSetFlexBasisAuto(YGNodeRef n) { SetLength(n, n->style.flexBasis, kAuto); }
// Each edge has its own slot, and the shorthand edges are not spread out on writing: a value for
// YGEdgeHorizontal goes into slot 6 and leaves left and right as they were.
void YGNodeStyleSetPosition(YGNodeRef n, YGEdge e, float v) { if (EdgeOk(e)) SetLength(n, n->style.position[e], Points(v)); }
void YGNodeStyleSetPositionPercent(YGNodeRef n, YGEdge e, float v) { if (EdgeOk(e)) SetLength(n, n->style.position[e], Percent(v)); }
void YGNodeStyleSetMargin(YGNodeRef n, YGEdge e, float v) { if (EdgeOk(e)) SetLength(n, n->style.margin[e], Points(v)); }
void YGNodeStyleSetMarginPercent(YGNodeRef n, YGEdge e, float v) { if (EdgeOk(e)) SetLength(n, n->style.margin[e], Percent(v)); }
void YGNodeStyleSetMarginAuto(YGNodeRef n, YGEdge e) { if (EdgeOk(e)) SetLength(n, n->style.margin[e], kAuto); }
void YGNodeStyleSetPadding(YGNodeRef n, YGEdge e, float v) { if (EdgeOk(e)) SetLength(n, n->style.padding[e], Points(v)); }
void YGNodeStyleSetPaddingPercent(YGNodeRef n, YGEdge e, float v) { if (EdgeOk(e)) SetLength(n, n->style.padding[e], Percent(v)); }
void YGNodeStyleSetBorder(YGNodeRef n, YGEdge e, float v) { if (EdgeOk(e)) SetFloat(n, n->style.border[e], v); }
void YGNodeStyleSetGap(YGNodeRef n, YGGutter g, float v)
{
    // As with edges, YGGutterAll is a third slot of its own and does not overwrite the column or
    // row gap.
    if (g >= YGGutterColumn && g <= YGGutterAll) SetFloat(n, n->style.gap[g], v);
}
// In the dimension arrays index 0 is width and 1 is height. NaN gives auto here, as for the flex
// basis.
void YGNodeStyleSetWidth(YGNodeRef n, float v) { SetLength(n, n->style.dimension[0], std::isnan(v) ? kAuto : Points(v)); }
void YGNodeStyleSetWidthPercent(YGNodeRef n, float v) { SetLength(n, n->style.dimension[0], std::isnan(v) ? kAuto : Percent(v)); }
void YGNodeStyleSetWidthAuto(YGNodeRef n) { SetLength(n, n->style.dimension[0], kAuto); }
void YGNodeStyleSetHeight(YGNodeRef n, float v) { SetLength(n, n->style.dimension[1], std::isnan(v) ? kAuto : Points(v)); }
void YGNodeStyleSetHeightPercent(YGNodeRef n, float v) { SetLength(n, n->style.dimension[1], std::isnan(v) ? kAuto : Percent(v)); }
void YGNodeStyleSetHeightAuto(YGNodeRef n) { SetLength(n, n->style.dimension[1], kAuto); }
// Limits have no auto: NaN goes through Points and becomes undefined, which removes the limit.
void YGNodeStyleSetMinWidth(YGNodeRef n, float v) { SetLength(n, n->style.minDimension[0], Points(v)); }
void YGNodeStyleSetMinWidthPercent(YGNodeRef n, float v) { SetLength(n, n->style.minDimension[0], Percent(v)); }
void YGNodeStyleSetMinHeight(YGNodeRef n, float v) { SetLength(n, n->style.minDimension[1], Points(v)); }
void YGNodeStyleSetMinHeightPercent(YGNodeRef n, float v) { SetLength(n, n->style.minDimension[1], Percent(v)); }
void YGNodeStyleSetMaxWidth(YGNodeRef n, float v) { SetLength(n, n->style.maxDimension[0], Points(v)); }
void YGNodeStyleSetMaxWidthPercent(YGNodeRef n, float v) { SetLength(n, n->style.maxDimension[0], Percent(v)); }
void YGNodeStyleSetMaxHeight(YGNodeRef n, float v) { SetLength(n, n->style.maxDimension[1], Points(v)); }
void YGNodeStyleSetMaxHeightPercent(YGNodeRef n, float v) { SetLength(n, n->style.maxDimension[1], Percent(v)); }
void YGNodeStyleSetAspectRatio(YGNodeRef n, float v)
{
    // A ratio must be a positive finite number; anything else means "none".
    SetFloat(n, n->style.aspectRatio, (std::isfinite(v) && v > 0) ? v : kFlexUndefined);
}

// ---- style getters
YGDirection YGNodeStyleGetDirection(YGNodeConstRef n) { return n->style.direction; }
YGFlexDirection YGNodeStyleGetFlexDirection(YGNodeConstRef n) { return n->style.flexDirection; }
YGJustify YGNodeStyleGetJustifyContent(YGNodeConstRef n) { return n->style.justifyContent; }
YGAlign YGNodeStyleGetAlignContent(YGNodeConstRef n) { return n->style.alignContent; }
YGAlign YGNodeStyleGetAlignItems(YGNodeConstRef n) { return n->style.alignItems; }
YGAlign YGNodeStyleGetAlignSelf(YGNodeConstRef n) { return n->style.alignSelf; }
YGPositionType YGNodeStyleGetPositionType(YGNodeConstRef n) { return n->style.positionType; }
YGWrap YGNodeStyleGetFlexWrap(YGNodeConstRef n) { return n->style.flexWrap; }
YGDisplay YGNodeStyleGetDisplay(YGNodeConstRef n) { return n->style.display; }
YGOverflow YGNodeStyleGetOverflow(YGNodeConstRef n) { return n->style.overflow; }
float YGNodeStyleGetFlex(YGNodeConstRef n) { return n->style.flex; }
// Reports an unset factor as 0 while the field itself stays NaN, so a caller can't tell unset from
// an explicit 0 here.
float YGNodeStyleGetFlexGrow(YGNodeConstRef n) { return std::isnan(n->style.flexGrow) ? 0.0f : n->style.flexGrow; }
float YGNodeStyleGetFlexShrink(YGNodeConstRef n) { return std::isnan(n->style.flexShrink) ? 0.0f : n->style.flexShrink; }
YGValue YGNodeStyleGetFlexBasis(YGNodeConstRef n) { return n->style.flexBasis; }
// Returns just the slot asked for, with no fallback: after setting YGEdgeAll, asking for
// YGEdgeLeft still gives whatever left itself holds. An edge out of range reads as undefined.
YGValue YGNodeStyleGetPosition(YGNodeConstRef n, YGEdge e) { return EdgeOk(e) ? n->style.position[e] : YGValue{kFlexUndefined, YGUnitUndefined}; }
YGValue YGNodeStyleGetMargin(YGNodeConstRef n, YGEdge e) { return EdgeOk(e) ? n->style.margin[e] : YGValue{kFlexUndefined, YGUnitUndefined}; }
YGValue YGNodeStyleGetPadding(YGNodeConstRef n, YGEdge e) { return EdgeOk(e) ? n->style.padding[e] : YGValue{kFlexUndefined, YGUnitUndefined}; }
float YGNodeStyleGetBorder(YGNodeConstRef n, YGEdge e) { return EdgeOk(e) ? n->style.border[e] : kFlexUndefined; }
float YGNodeStyleGetGap(YGNodeConstRef n, YGGutter g) { return (g >= YGGutterColumn && g <= YGGutterAll) ? n->style.gap[g] : kFlexUndefined; }
YGValue YGNodeStyleGetWidth(YGNodeConstRef n) { return n->style.dimension[0]; }
YGValue YGNodeStyleGetHeight(YGNodeConstRef n) { return n->style.dimension[1]; }
YGValue YGNodeStyleGetMinWidth(YGNodeConstRef n) { return n->style.minDimension[0]; }
YGValue YGNodeStyleGetMinHeight(YGNodeConstRef n) { return n->style.minDimension[1]; }
YGValue YGNodeStyleGetMaxWidth(YGNodeConstRef n) { return n->style.maxDimension[0]; }
YGValue YGNodeStyleGetMaxHeight(YGNodeConstRef n) { return n->style.maxDimension[1]; }
float YGNodeStyleGetAspectRatio(YGNodeConstRef n) { return n->style.aspectRatio; }

// ---- layout results
namespace {
// True while the node has no valid box, for one after it was detached from its parent. The
// position and size getters then return NaN instead of stale numbers.
bool Hidden(YGNodeConstRef n) { return !n->layout.laidOut; }
}  // namespace
// The rounded array holds left, top, width and height, in that order.
float YGNodeLayoutGetLeft(YGNodeConstRef n) { return Hidden(n) ? kFlexUndefined : n->layout.rounded[0]; }
float YGNodeLayoutGetTop(YGNodeConstRef n) { return Hidden(n) ? kFlexUndefined : n->layout.rounded[1]; }
float YGNodeLayoutGetWidth(YGNodeConstRef n) { return Hidden(n) ? kFlexUndefined : n->layout.rounded[2]; }
float YGNodeLayoutGetHeight(YGNodeConstRef n) { return Hidden(n) ? kFlexUndefined : n->layout.rounded[3]; }
float YGNodeLayoutGetRight(YGNodeConstRef n)
{
    // Derived from the stored parent width: in a parent 200 wide, a box at left 30 with width 50
    // gives 200 - 30 - 50 = 120.
    return Hidden(n) ? kFlexUndefined : n->layout.parentSize[0] - n->layout.rounded[0] - n->layout.rounded[2];
}
float YGNodeLayoutGetBottom(YGNodeConstRef n)
{
    return Hidden(n) ? kFlexUndefined : n->layout.parentSize[1] - n->layout.rounded[1] - n->layout.rounded[3];
}
// Unlike the box getters, this and the direction getter don't check for a valid box, so a detached
// node still reports its last values.
bool YGNodeLayoutGetHadOverflow(YGNodeConstRef n) { return n->layout.hadOverflow; }
YGDirection YGNodeLayoutGetDirection(YGNodeConstRef n) { return n->layout.direction; }

namespace {
// Picks from four physical edges stored as left, top, right, bottom. With left 5 and right 9,
// start gives 5 in left-to-right and 9 in right-to-left. The shorthand edges (horizontal,
// vertical, all) have no single result and give NaN, as does a value out of range.
float LayoutEdge(YGNodeConstRef n, const float (&edges)[4], YGEdge edge)
{
    // Uses the direction kept with the layout, not the style's, which may be YGDirectionInherit
    // and would not say which side is the start.
    const bool rtl = n->layout.direction == YGDirectionRTL;
    switch (edge) {
    case YGEdgeLeft: return edges[0];
    case YGEdgeTop: return edges[1];
    case YGEdgeRight: return edges[2];
    case YGEdgeBottom: return edges[3];
    case YGEdgeStart: return rtl ? edges[2] : edges[0];
    case YGEdgeEnd: return rtl ? edges[0] : edges[2];
    default: return kFlexUndefined;
    }
}
}  // namespace
float YGNodeLayoutGetMargin(YGNodeConstRef n, YGEdge e) { return LayoutEdge(n, n->layout.margin, e); }
float YGNodeLayoutGetPadding(YGNodeConstRef n, YGEdge e) { return LayoutEdge(n, n->layout.padding, e); }
float YGNodeLayoutGetBorder(YGNodeConstRef n, YGEdge e) { return LayoutEdge(n, n->layout.border, e); }
