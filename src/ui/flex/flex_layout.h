// Our flexbox layout engine: node trees with CSS flexbox styles, laid out into boxes.
// This header is its whole interface, in the C form the flex panels and UI layers
// call (configs, nodes, style setters and getters, layout and its results).
// Sizes are single-precision points; NaN means "undefined". Enumerations hold any
// 32-bit value; setters ignore values outside their enumeration.
//
// Relies on nothing but the C++ library. Items have no baseline function: a node's
// baseline is its first item's (a row's first baseline-aligned item's), a leaf's its
// bottom edge.
#pragma once

#include <cstdint>

typedef enum YGAlign : int32_t {
    YGAlignAuto = 0, YGAlignFlexStart = 1, YGAlignCenter = 2, YGAlignFlexEnd = 3, YGAlignStretch = 4,
    YGAlignBaseline = 5, YGAlignSpaceBetween = 6, YGAlignSpaceAround = 7, YGAlignSpaceEvenly = 8
} YGAlign;
typedef enum YGJustify : int32_t {
    YGJustifyFlexStart = 0, YGJustifyCenter = 1, YGJustifyFlexEnd = 2, YGJustifySpaceBetween = 3,
    YGJustifySpaceAround = 4, YGJustifySpaceEvenly = 5
} YGJustify;
typedef enum YGFlexDirection : int32_t {
    YGFlexDirectionColumn = 0, YGFlexDirectionColumnReverse = 1, YGFlexDirectionRow = 2, YGFlexDirectionRowReverse = 3
} YGFlexDirection;
typedef enum YGWrap : int32_t { YGWrapNoWrap = 0, YGWrapWrap = 1, YGWrapWrapReverse = 2 } YGWrap;
typedef enum YGDisplay : int32_t { YGDisplayFlex = 0, YGDisplayNone = 1 } YGDisplay;
typedef enum YGPositionType : int32_t { YGPositionTypeStatic = 0, YGPositionTypeRelative = 1, YGPositionTypeAbsolute = 2 } YGPositionType;
typedef enum YGOverflow : int32_t { YGOverflowVisible = 0, YGOverflowHidden = 1, YGOverflowScroll = 2 } YGOverflow;
typedef enum YGDirection : int32_t { YGDirectionInherit = 0, YGDirectionLTR = 1, YGDirectionRTL = 2 } YGDirection;
typedef enum YGEdge : int32_t {
    YGEdgeLeft = 0, YGEdgeTop = 1, YGEdgeRight = 2, YGEdgeBottom = 3, YGEdgeStart = 4, YGEdgeEnd = 5,
    YGEdgeHorizontal = 6, YGEdgeVertical = 7, YGEdgeAll = 8
} YGEdge;
typedef enum YGGutter : int32_t { YGGutterColumn = 0, YGGutterRow = 1, YGGutterAll = 2 } YGGutter;
typedef enum YGUnit : int32_t { YGUnitUndefined = 0, YGUnitPoint = 1, YGUnitPercent = 2, YGUnitAuto = 3 } YGUnit;
typedef enum YGMeasureMode : int32_t { YGMeasureModeUndefined = 0, YGMeasureModeExactly = 1, YGMeasureModeAtMost = 2 } YGMeasureMode;

struct YGValue {
    float value;  // points or percent; NaN for undefined and auto
    YGUnit unit;
};
struct YGSize {
    float width;
    float height;
};

struct YGConfig;
struct YGNode;
typedef YGConfig* YGConfigRef;
typedef YGNode* YGNodeRef;
typedef const YGNode* YGNodeConstRef;

// Called for a leaf with a measure function: the content size for the offered inner
// width and height (NaN with mode undefined).
typedef YGSize (*YGMeasureFunc)(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                YGMeasureMode heightMode);

bool YGFloatIsUndefined(float value);

// ---- configuration
YGConfigRef YGConfigNew();
void YGConfigFree(YGConfigRef config);
void YGConfigSetPointScaleFactor(YGConfigRef config, float pixelsInPoint);  // 0 turns rounding off
float YGConfigGetPointScaleFactor(YGConfigRef config);

// ---- nodes and the tree
YGNodeRef YGNodeNewWithConfig(YGConfigRef config);
void YGNodeFree(YGNodeRef node);  // detaches it from its parent; its children become roots
void YGNodeSetContext(YGNodeRef node, void* context);
void* YGNodeGetContext(YGNodeConstRef node);
void YGNodeInsertChild(YGNodeRef node, YGNodeRef child, uint32_t index);
void YGNodeRemoveChild(YGNodeRef node, YGNodeRef child);
void YGNodeRemoveAllChildren(YGNodeRef node);
uint32_t YGNodeGetChildCount(YGNodeConstRef node);
YGNodeRef YGNodeGetChild(YGNodeRef node, uint32_t index);
YGNodeRef YGNodeGetParent(YGNodeRef node);
void YGNodeSetMeasureFunc(YGNodeRef node, YGMeasureFunc measure);  // nullptr clears it
bool YGNodeHasMeasureFunc(YGNodeConstRef node);
void YGNodeMarkDirty(YGNodeRef node);
bool YGNodeIsDirty(YGNodeConstRef node);

// Lays the tree under node out in the given size (NaN: sized by its content).
void YGNodeCalculateLayout(YGNodeRef node, float availableWidth, float availableHeight, YGDirection ownerDirection);

// ---- style
void YGNodeStyleSetDirection(YGNodeRef node, YGDirection value);
void YGNodeStyleSetFlexDirection(YGNodeRef node, YGFlexDirection value);
void YGNodeStyleSetJustifyContent(YGNodeRef node, YGJustify value);
void YGNodeStyleSetAlignContent(YGNodeRef node, YGAlign value);
void YGNodeStyleSetAlignItems(YGNodeRef node, YGAlign value);
void YGNodeStyleSetAlignSelf(YGNodeRef node, YGAlign value);
void YGNodeStyleSetPositionType(YGNodeRef node, YGPositionType value);
void YGNodeStyleSetFlexWrap(YGNodeRef node, YGWrap value);
void YGNodeStyleSetDisplay(YGNodeRef node, YGDisplay value);
void YGNodeStyleSetOverflow(YGNodeRef node, YGOverflow value);
void YGNodeStyleSetFlex(YGNodeRef node, float value);
void YGNodeStyleSetFlexGrow(YGNodeRef node, float value);
void YGNodeStyleSetFlexShrink(YGNodeRef node, float value);
void YGNodeStyleSetFlexBasis(YGNodeRef node, float points);
void YGNodeStyleSetFlexBasisPercent(YGNodeRef node, float percent);
void YGNodeStyleSetFlexBasisAuto(YGNodeRef node);
void YGNodeStyleSetPosition(YGNodeRef node, YGEdge edge, float points);  // NaN clears
void YGNodeStyleSetPositionPercent(YGNodeRef node, YGEdge edge, float percent);
void YGNodeStyleSetMargin(YGNodeRef node, YGEdge edge, float points);
void YGNodeStyleSetMarginPercent(YGNodeRef node, YGEdge edge, float percent);
void YGNodeStyleSetMarginAuto(YGNodeRef node, YGEdge edge);
void YGNodeStyleSetPadding(YGNodeRef node, YGEdge edge, float points);
void YGNodeStyleSetPaddingPercent(YGNodeRef node, YGEdge edge, float percent);
void YGNodeStyleSetBorder(YGNodeRef node, YGEdge edge, float border);
void YGNodeStyleSetGap(YGNodeRef node, YGGutter gutter, float gap);
void YGNodeStyleSetWidth(YGNodeRef node, float points);
void YGNodeStyleSetWidthPercent(YGNodeRef node, float percent);
void YGNodeStyleSetWidthAuto(YGNodeRef node);
void YGNodeStyleSetHeight(YGNodeRef node, float points);
void YGNodeStyleSetHeightPercent(YGNodeRef node, float percent);
void YGNodeStyleSetHeightAuto(YGNodeRef node);
void YGNodeStyleSetMinWidth(YGNodeRef node, float points);  // NaN clears the limit
void YGNodeStyleSetMinWidthPercent(YGNodeRef node, float percent);
void YGNodeStyleSetMinHeight(YGNodeRef node, float points);
void YGNodeStyleSetMinHeightPercent(YGNodeRef node, float percent);
void YGNodeStyleSetMaxWidth(YGNodeRef node, float points);
void YGNodeStyleSetMaxWidthPercent(YGNodeRef node, float percent);
void YGNodeStyleSetMaxHeight(YGNodeRef node, float points);
void YGNodeStyleSetMaxHeightPercent(YGNodeRef node, float percent);
void YGNodeStyleSetAspectRatio(YGNodeRef node, float aspectRatio);

YGDirection YGNodeStyleGetDirection(YGNodeConstRef node);
YGFlexDirection YGNodeStyleGetFlexDirection(YGNodeConstRef node);
YGJustify YGNodeStyleGetJustifyContent(YGNodeConstRef node);
YGAlign YGNodeStyleGetAlignContent(YGNodeConstRef node);
YGAlign YGNodeStyleGetAlignItems(YGNodeConstRef node);
YGAlign YGNodeStyleGetAlignSelf(YGNodeConstRef node);
YGPositionType YGNodeStyleGetPositionType(YGNodeConstRef node);
YGWrap YGNodeStyleGetFlexWrap(YGNodeConstRef node);
YGDisplay YGNodeStyleGetDisplay(YGNodeConstRef node);
YGOverflow YGNodeStyleGetOverflow(YGNodeConstRef node);
float YGNodeStyleGetFlex(YGNodeConstRef node);        // NaN when not set
float YGNodeStyleGetFlexGrow(YGNodeConstRef node);    // 0 when not set
float YGNodeStyleGetFlexShrink(YGNodeConstRef node);  // 0 when not set
YGValue YGNodeStyleGetFlexBasis(YGNodeConstRef node);
YGValue YGNodeStyleGetPosition(YGNodeConstRef node, YGEdge edge);
YGValue YGNodeStyleGetMargin(YGNodeConstRef node, YGEdge edge);
YGValue YGNodeStyleGetPadding(YGNodeConstRef node, YGEdge edge);
float YGNodeStyleGetBorder(YGNodeConstRef node, YGEdge edge);  // NaN when not set
float YGNodeStyleGetGap(YGNodeConstRef node, YGGutter gutter);  // NaN when not set
YGValue YGNodeStyleGetWidth(YGNodeConstRef node);
YGValue YGNodeStyleGetHeight(YGNodeConstRef node);
YGValue YGNodeStyleGetMinWidth(YGNodeConstRef node);
YGValue YGNodeStyleGetMinHeight(YGNodeConstRef node);
YGValue YGNodeStyleGetMaxWidth(YGNodeConstRef node);
YGValue YGNodeStyleGetMaxHeight(YGNodeConstRef node);
float YGNodeStyleGetAspectRatio(YGNodeConstRef node);

// ---- layout results (relative to the parent's border box, rounded to the point scale)
float YGNodeLayoutGetLeft(YGNodeConstRef node);
float YGNodeLayoutGetTop(YGNodeConstRef node);
float YGNodeLayoutGetRight(YGNodeConstRef node);   // from the parent's right edge
float YGNodeLayoutGetBottom(YGNodeConstRef node);  // from the parent's bottom edge
float YGNodeLayoutGetWidth(YGNodeConstRef node);
float YGNodeLayoutGetHeight(YGNodeConstRef node);
bool YGNodeLayoutGetHadOverflow(YGNodeConstRef node);
YGDirection YGNodeLayoutGetDirection(YGNodeConstRef node);
float YGNodeLayoutGetMargin(YGNodeConstRef node, YGEdge edge);  // physical edges and start/end
float YGNodeLayoutGetPadding(YGNodeConstRef node, YGEdge edge);
float YGNodeLayoutGetBorder(YGNodeConstRef node, YGEdge edge);

// How many times a node's layout was computed rather than taken from its cache, for
// the tests and the benchmark of clean-subtree caching.
uint64_t YGLayoutComputeCount();
