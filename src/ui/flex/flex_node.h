// The flex engine's node record, shared by its tree code (flex_node.cpp) and its
// layout pass (flex_algorithm.cpp); callers use flex_layout.h only.
#pragma once

#include <cmath>
#include <vector>

#include "ui/flex/flex_layout.h"

constexpr float kFlexUndefined = NAN;

struct YGConfig {
    float pointScaleFactor = 1.0f;  // layout is rounded to 1/scale; 0 turns rounding off
};

struct YGStyle {
    YGDirection direction = YGDirectionInherit;
    YGFlexDirection flexDirection = YGFlexDirectionColumn;
    YGJustify justifyContent = YGJustifyFlexStart;
    YGAlign alignContent = YGAlignFlexStart;
    YGAlign alignItems = YGAlignStretch;
    YGAlign alignSelf = YGAlignAuto;
    YGPositionType positionType = YGPositionTypeRelative;
    YGWrap flexWrap = YGWrapNoWrap;
    YGDisplay display = YGDisplayFlex;
    YGOverflow overflow = YGOverflowVisible;
    float flex = kFlexUndefined;
    float flexGrow = kFlexUndefined;
    float flexShrink = kFlexUndefined;
    YGValue flexBasis{kFlexUndefined, YGUnitAuto};
    YGValue margin[9];
    YGValue position[9];
    YGValue padding[9];
    float border[9];
    float gap[3];                 // by gutter: column, row, all
    YGValue dimension[2];         // width, height
    YGValue minDimension[2];
    YGValue maxDimension[2];
    float aspectRatio = kFlexUndefined;

    YGStyle()
    {
        for (int i = 0; i < 9; ++i) {
            margin[i] = position[i] = padding[i] = YGValue{kFlexUndefined, YGUnitUndefined};
            border[i] = kFlexUndefined;
        }
        for (float& g : gap) g = kFlexUndefined;
        for (int i = 0; i < 2; ++i) {
            dimension[i] = YGValue{kFlexUndefined, YGUnitAuto};
            minDimension[i] = maxDimension[i] = YGValue{kFlexUndefined, YGUnitUndefined};
        }
    }
};

struct YGLayout {
    float position[2] = {0, 0};   // left, top in the parent's border box, unrounded
    float size[2] = {0, 0};       // border-box width, height, unrounded
    float rounded[4] = {0, 0, 0, 0};  // left, top, width, height after rounding
    float margin[4] = {0, 0, 0, 0};   // physical edges left, top, right, bottom
    float padding[4] = {0, 0, 0, 0};
    float border[4] = {0, 0, 0, 0};
    float parentSize[2] = {0, 0};     // the parent's rounded size, for right and bottom
    YGDirection direction = YGDirectionLTR;
    bool hadOverflow = false;
    int32_t line = 0;                 // the line of its parent it was placed in
    float relative[2] = {0, 0};       // the relative offset included in position
    bool laidOut = false;             // false until the first layout reaches the node
    float roundedWith = -1;           // the point scale of the last rounding
    double roundedAbs[2] = {0, 0};    // where the last rounding found the node, from its root
};

// One remembered answer of the layout function for a set of inputs.
struct YGCacheEntry {
    float availableWidth, availableHeight, ownerWidth, ownerHeight;
    YGMeasureMode widthMode, heightMode;
    YGDirection direction;
    int rawAxis;                  // the axis measured without min and max, or -1
    float width, height;          // the answer
    bool valid = false;
};

struct YGNode {
    YGConfig* config = nullptr;
    YGNode* parent = nullptr;
    std::vector<YGNode*> children;
    void* context = nullptr;
    YGMeasureFunc measure = nullptr;
    YGStyle style;
    YGLayout layout;
    bool dirty = true;
    YGCacheEntry performed;             // the last full layout of this node
    YGCacheEntry measured[8];           // recent size-only queries
    int nextMeasured = 0;
    uint32_t cachePass = 0;             // the layout pass that last cleared a stale cache
    uint32_t computedPass = 0;          // the layout pass that last laid the node out afresh
};

// Marks the node and every ancestor dirty (a style or tree change under them).
void FlexMarkDirtyUp(YGNode* node);
