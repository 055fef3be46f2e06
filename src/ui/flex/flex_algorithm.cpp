// The flex engine's layout pass: the CSS flexible box layout algorithm over our
// nodes (flex bases, line breaking, resolving flexible lengths with freezing,
// main and cross alignment, align-content, absolute children), a cache of answers
// per node that clean subtrees reuse, and the final rounding to the point scale.
//
// Conventions: an "available" size is a node's border box (its margins left out);
// mode Exactly fixes it, AtMost bounds it, Undefined leaves it to the content.
// Percentages resolve against the parent's content box. The "flex" shorthand
// follows the flex panels' rules: a positive value grows from a zero basis, a
// negative one shrinks; unset grow and shrink are 0. A node that is not static (and
// the root of a layout) is the containing block (its padding box) of the absolute
// boxes below it, through static nodes. Baselines follow Chromium's reading of CSS:
// in a column the items' left edges, the top line's first item for a container.
#include <algorithm>
#include <vector>

#include "ui/flex/flex_node.h"

namespace {
uint64_t s_computeCount = 0;
uint32_t s_pass = 0;
const YGNode* s_layoutRoot = nullptr;  // the node a layout was asked for

bool Defined(float v) { return !std::isnan(v); }

float Resolve(const YGValue& v, float owner)
{
    if (v.unit == YGUnitPoint) return v.value;
    if (v.unit == YGUnitPercent) return Defined(owner) ? v.value * owner * 0.01f : kFlexUndefined;
    return kFlexUndefined;
}

// ---- edges: physical 0 left, 1 top, 2 right, 3 bottom

// The style value that applies to a physical edge: start/end first (by direction),
// then the side itself, then horizontal/vertical, then all.
YGValue EdgeValue(const YGValue (&edges)[9], int phys, YGDirection dir)
{
    if (phys == 0 || phys == 2) {
        const int logical = ((phys == 0) == (dir != YGDirectionRTL)) ? YGEdgeStart : YGEdgeEnd;
        if (edges[logical].unit != YGUnitUndefined) return edges[logical];
        if (edges[phys].unit != YGUnitUndefined) return edges[phys];
        if (edges[YGEdgeHorizontal].unit != YGUnitUndefined) return edges[YGEdgeHorizontal];
    } else {
        if (edges[phys].unit != YGUnitUndefined) return edges[phys];
        if (edges[YGEdgeVertical].unit != YGUnitUndefined) return edges[YGEdgeVertical];
    }
    return edges[YGEdgeAll];
}

float BorderEdge(const YGStyle& s, int phys, YGDirection dir)
{
    float v = kFlexUndefined;
    if (phys == 0 || phys == 2) {
        const int logical = ((phys == 0) == (dir != YGDirectionRTL)) ? YGEdgeStart : YGEdgeEnd;
        v = s.border[logical];
        if (!Defined(v)) v = s.border[phys];
        if (!Defined(v)) v = s.border[YGEdgeHorizontal];
    } else {
        v = s.border[phys];
        if (!Defined(v)) v = s.border[YGEdgeVertical];
    }
    if (!Defined(v)) v = s.border[YGEdgeAll];
    return Defined(v) ? std::max(0.0f, v) : 0.0f;
}

float PaddingEdge(const YGStyle& s, int phys, YGDirection dir, float ownerWidth)
{
    const float v = Resolve(EdgeValue(s.padding, phys, dir), ownerWidth);
    return Defined(v) ? std::max(0.0f, v) : 0.0f;
}

bool MarginIsAuto(const YGStyle& s, int phys, YGDirection dir) { return EdgeValue(s.margin, phys, dir).unit == YGUnitAuto; }

float MarginEdge(const YGStyle& s, int phys, YGDirection dir, float ownerWidth)
{
    const float v = Resolve(EdgeValue(s.margin, phys, dir), ownerWidth);
    return Defined(v) ? v : 0.0f;
}

float GapOf(const YGStyle& s, int gutter)
{
    float v = s.gap[gutter];
    if (!Defined(v)) v = s.gap[YGGutterAll];
    return Defined(v) ? std::max(0.0f, v) : 0.0f;
}

YGDirection Resolved(const YGNode* n, YGDirection parent)
{
    if (n->style.direction != YGDirectionInherit) return n->style.direction;
    return parent == YGDirectionInherit ? YGDirectionLTR : parent;
}

// ---- the flex shorthand
float GrowOf(const YGStyle& s)
{
    if (Defined(s.flexGrow)) return std::max(0.0f, s.flexGrow);
    return (Defined(s.flex) && s.flex > 0) ? s.flex : 0.0f;
}
float ShrinkOf(const YGStyle& s)
{
    if (Defined(s.flexShrink)) return std::max(0.0f, s.flexShrink);
    return (Defined(s.flex) && s.flex < 0) ? -s.flex : 0.0f;
}
YGValue BasisOf(const YGStyle& s)
{
    if (s.flexBasis.unit == YGUnitPoint || s.flexBasis.unit == YGUnitPercent) return s.flexBasis;
    if (Defined(s.flex) && s.flex > 0) return YGValue{0.0f, YGUnitPoint};
    return YGValue{kFlexUndefined, YGUnitAuto};
}

// ---- sizes of one node against its owner's content box

float PaddingBorderAxis(const YGNode* n, int axis, YGDirection dir, float ownerWidth)
{
    return PaddingEdge(n->style, axis, dir, ownerWidth) + PaddingEdge(n->style, axis + 2, dir, ownerWidth) +
           BorderEdge(n->style, axis, dir) + BorderEdge(n->style, axis + 2, dir);
}

// Clamps a border-box size by min and max, and never below padding and border.
float Bound(const YGNode* n, int axis, float value, float ownerAxis, float ownerWidth, YGDirection dir)
{
    if (!Defined(value)) return value;
    const float mx = Resolve(n->style.maxDimension[axis], ownerAxis);
    const float mn = Resolve(n->style.minDimension[axis], ownerAxis);
    if (Defined(mx) && value > mx) value = mx;
    if (Defined(mn) && value < mn) value = mn;
    return std::max(value, PaddingBorderAxis(n, axis, dir, ownerWidth));
}

float StyleSize(const YGNode* n, int axis, float ownerAxis) { return Resolve(n->style.dimension[axis], ownerAxis); }

bool IsAutoSize(const YGNode* n, int axis)
{
    return n->style.dimension[axis].unit != YGUnitPoint && n->style.dimension[axis].unit != YGUnitPercent;
}

YGAlign AlignOf(const YGNode* child, const YGNode* parent)
{
    const YGAlign a = child->style.alignSelf == YGAlignAuto ? parent->style.alignItems : child->style.alignSelf;
    return a;
}

// ---- rounding to the point scale

float RoundTo(float value, float scale, bool forceCeil, bool forceFloor)
{
    double scaled = double(value) * scale;
    double frac = std::fmod(scaled, 1.0);
    if (frac < 0) frac += 1.0;
    const double eps = 0.0001;
    if (frac < eps) scaled -= frac;
    else if (frac > 1.0 - eps) scaled += 1.0 - frac;
    else if (forceCeil) scaled += 1.0 - frac;
    else if (forceFloor) scaled -= frac;
    else scaled += (frac >= 0.5 - eps) ? 1.0 - frac : -frac;
    return float(scaled / scale);
}

void ZeroSubtree(YGNode* n)
{
    n->layout.position[0] = n->layout.position[1] = 0;
    n->layout.size[0] = n->layout.size[1] = 0;
    for (float& v : n->layout.margin) v = 0;
    for (float& v : n->layout.padding) v = 0;
    for (float& v : n->layout.border) v = 0;
    n->layout.hadOverflow = false;
    n->layout.laidOut = true;
    n->dirty = false;
    n->performed.valid = false;
    for (YGNode* c : n->children) ZeroSubtree(c);
}

YGSize Compute(YGNode* n, float availW, float availH, YGMeasureMode wMode, YGMeasureMode hMode, float ownerW,
               float ownerH, YGDirection parentDir, bool perform, int rawAxis = -1);

// ---- one flex item while its container lays out
struct Item {
    YGNode* node;
    float margin[4];       // physical, auto as 0
    bool autoMargin[4];
    float basis;           // flex base size (border box)
    float innerBasis;      // the same without padding and border, which shrinking scales by
    float hypoMain;        // basis clamped by min and max
    float target;          // main size after flexing
    float raw;             // the share before min and max
    float cross;           // cross size (border box)
    float grow, shrink;
    bool frozen;
    float mainPos, crossPos;  // logical, from the container's leading edges
    bool baselined;        // aligned by its baseline in its line
    float baseline;        // from its top margin edge
};

struct Line {
    size_t begin, end;     // items [begin, end)
    float cross = 0;       // the line's cross size
    float crossPos = 0;    // logical, from the content box's cross-start
    float ascent = 0;      // of its baseline-aligned items: the most above and below the baseline
    float descent = 0;
};

struct Axes {
    int main, cross;               // 0 horizontal, 1 vertical
    bool mainReversed, crossReversed;
    int MainLead() const { return main + (mainReversed ? 2 : 0); }
    int MainTrail() const { return main + (mainReversed ? 0 : 2); }
    int CrossLead() const { return cross + (crossReversed ? 2 : 0); }
    int CrossTrail() const { return cross + (crossReversed ? 0 : 2); }
};

Axes AxesOf(const YGNode* n, YGDirection dir)
{
    Axes a{};
    const YGFlexDirection fd = n->style.flexDirection;
    const bool row = fd == YGFlexDirectionRow || fd == YGFlexDirectionRowReverse;
    a.main = row ? 0 : 1;
    a.cross = row ? 1 : 0;
    if (row) a.mainReversed = (fd == YGFlexDirectionRowReverse) != (dir == YGDirectionRTL);
    else a.mainReversed = fd == YGFlexDirectionColumnReverse;
    a.crossReversed = row ? false : dir == YGDirectionRTL;
    if (n->style.flexWrap == YGWrapWrapReverse) a.crossReversed = !a.crossReversed;
    return a;
}

// Lays a child out with the offered sizes, its own definite width and height taking
// the place of any size that is not already fixed.
YGSize MeasureChild(YGNode* c, float w, YGMeasureMode wm, float h, YGMeasureMode hm, float ownerW, float ownerH,
                    YGDirection dir, bool perform, int rawAxis = -1)
{
    const YGDirection cdir = Resolved(c, dir);
    if (wm != YGMeasureModeExactly) {
        const float sw = Bound(c, 0, StyleSize(c, 0, ownerW), ownerW, ownerW, cdir);
        if (Defined(sw)) { w = sw; wm = YGMeasureModeExactly; }
    }
    if (hm != YGMeasureModeExactly) {
        const float sh = Bound(c, 1, StyleSize(c, 1, ownerH), ownerH, ownerW, cdir);
        if (Defined(sh)) { h = sh; hm = YGMeasureModeExactly; }
    }
    return Compute(c, w, h, wm, hm, ownerW, ownerH, dir, perform, rawAxis);
}

// The free space before the first item and between items for a justification.
// leadIsStart: the axis's leading edge is where the text starts (left, or right
// right to left, or the top); overflowing space-around and space-evenly fall back to
// the text's start, not the leading edge.
void Distribute(int mode, float free, size_t count, float& lead, float& between, bool leadIsStart)
{
    lead = 0;
    between = 0;
    if (free < 0 && (mode == 4 || mode == 5)) {
        lead = leadIsStart ? 0 : free;
        return;
    }
    switch (mode) {
    case 1:  // end
        lead = free;
        break;
    case 2:  // center
        lead = free / 2;
        break;
    case 3:  // space-between
        if (free > 0 && count > 1) between = free / float(count - 1);
        break;
    case 4:  // space-around; overflowing content stays at the start, the safe fallback
        if (free > 0 && count > 0) { between = free / float(count); lead = between / 2; }
        break;
    case 5:  // space-evenly
        if (free > 0 && count > 0) { between = free / float(count + 1); lead = between; }
        break;
    default: break;
    }
}

bool LeadIsStart(int edge, YGDirection dir)
{
    return edge == 1 || edge == (dir == YGDirectionRTL ? 2 : 0);
}

int JustifyMode(YGJustify j)
{
    switch (j) {
    case YGJustifyFlexEnd: return 1;
    case YGJustifyCenter: return 2;
    case YGJustifySpaceBetween: return 3;
    case YGJustifySpaceAround: return 4;
    case YGJustifySpaceEvenly: return 5;
    default: return 0;
    }
}

int AlignContentMode(YGAlign a)
{
    switch (a) {
    case YGAlignFlexEnd: return 1;
    case YGAlignCenter: return 2;
    case YGAlignSpaceBetween: return 3;
    case YGAlignSpaceAround: return 4;
    case YGAlignSpaceEvenly: return 5;
    default: return 0;
    }
}

// CSS's "resolve the flexible lengths" for one line, freezing items that hit a limit.
void ResolveFlexible(std::vector<Item>& items, const Line& line, float innerMain, float gapTotal, const Axes& ax,
                     float ownerMainAxis, float ownerW, YGDirection dir)
{
    float sumHypo = gapTotal;
    for (size_t i = line.begin; i < line.end; ++i) {
        const Item& it = items[i];
        sumHypo += it.hypoMain + it.margin[ax.main] + it.margin[ax.main + 2];
    }
    const bool growing = sumHypo < innerMain;
    for (size_t i = line.begin; i < line.end; ++i) {
        Item& it = items[i];
        it.target = it.hypoMain;
        const float factor = growing ? it.grow : it.shrink;
        it.frozen = factor == 0 || (growing && it.basis > it.hypoMain) || (!growing && it.basis < it.hypoMain);
    }
    for (int round = 0; round < 64; ++round) {
        float used = gapTotal, sumFactor = 0, sumScaled = 0;
        bool any = false;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Item& it = items[i];
            used += it.margin[ax.main] + it.margin[ax.main + 2] + (it.frozen ? it.target : it.basis);
            if (it.frozen) continue;
            any = true;
            sumFactor += growing ? it.grow : it.shrink;
            sumScaled += it.shrink * it.innerBasis;
        }
        if (!any) break;
        float free = innerMain - used;
        // Factors that add up to less than 1 take only that share of the space.
        if (sumFactor < 1) free *= sumFactor;
        float violation = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            if (it.frozen) continue;
            float raw = it.basis;
            if (growing && sumFactor > 0) raw += free * it.grow / sumFactor;
            else if (!growing && sumScaled > 0) raw += free * (it.shrink * it.innerBasis) / sumScaled;
            it.target = Bound(it.node, ax.main, raw, ownerMainAxis, ownerW, Resolved(it.node, dir));
            it.raw = raw;
            violation += it.target - raw;
        }
        // Freeze all when nothing was clamped, else the items clamped the way the total went.
        bool frozeAny = false;
        for (size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            if (it.frozen) continue;
            const bool minViolated = it.target > it.raw + 0.0001f;
            const bool maxViolated = it.target < it.raw - 0.0001f;
            if (std::fabs(violation) < 0.0001f || (violation > 0 && minViolated) || (violation < 0 && maxViolated)) {
                it.frozen = true;
                frozeAny = true;
            }
        }
        if (!frozeAny) break;
    }
}

// ---- baselines

bool IsRow(const YGNode* n)
{
    return n->style.flexDirection == YGFlexDirectionRow || n->style.flexDirection == YGFlexDirectionRowReverse;
}

// Takes part in its line's baseline alignment: aligned by baseline, no auto margin
// across. In a column the baselines are the items' left edges (none of them has a
// vertical baseline of its own, so each is made from the border box).
bool BaselineAligned(const YGNode* c, const YGNode* parent, YGDirection dir)
{
    const int lead = IsRow(parent) ? 1 : 0;
    return AlignOf(c, parent) == YGAlignBaseline && !MarginIsAuto(c->style, lead, dir) && !MarginIsAuto(c->style, lead + 2, dir);
}

// A laid-out node's first baseline from its border-box top: that of the first item of
// its top line (in a row, of the first one aligned by its baseline), where the items
// are placed before relative offsets; a node without items has its bottom edge.
float BaselineOf(const YGNode* n)
{
    // Wrapping in reverse, the last line is the top one.
    int32_t line = 0;
    if (n->style.flexWrap == YGWrapWrapReverse && IsRow(n))
        for (const YGNode* c : n->children)
            if (c->style.display != YGDisplayNone && c->style.positionType != YGPositionTypeAbsolute)
                line = std::max(line, c->layout.line);
    const YGNode* pick = nullptr;
    for (const YGNode* c : n->children) {
        if (c->style.display == YGDisplayNone || c->style.positionType == YGPositionTypeAbsolute) continue;
        if (c->layout.line != line) continue;
        // The item nearest the top: the last one of a reversed column.
        if (pick == nullptr || n->style.flexDirection == YGFlexDirectionColumnReverse) pick = c;
        if (IsRow(n) && BaselineAligned(c, n, n->layout.direction)) {
            pick = c;
            break;
        }
    }
    if (pick == nullptr) return n->layout.size[1];
    return pick->layout.position[1] - pick->layout.relative[1] + BaselineOf(pick);
}

// ---- absolute boxes
struct Absolute {
    YGNode* node;
    YGNode* parent;      // the flex container it sits in, for its static position
    float ox, oy;        // the parent's border box from the containing block's
};

void CollectAbsolutes(YGNode* p, float ox, float oy, std::vector<Absolute>& out)
{
    for (YGNode* c : p->children) {
        if (c->style.display == YGDisplayNone) continue;
        if (c->style.positionType == YGPositionTypeAbsolute) out.push_back(Absolute{c, p, ox, oy});
        else if (c->style.positionType == YGPositionTypeStatic)
            CollectAbsolutes(c, ox + c->layout.position[0], oy + c->layout.position[1], out);
    }
}

// Sizes and places one absolute box in the containing block n (border-box size
// finalSize, borders border); insets and percentages against n's padding box, the
// static position inside the box's own parent.
void PlaceAbsolute(YGNode* n, const Absolute& a, const float finalSize[2], const float border[4], YGDirection dir)
{
    YGNode* c = a.node;
    YGNode* p = a.parent;
    const YGDirection pdir = p == n ? dir : p->layout.direction;
    const YGDirection cdir = Resolved(c, pdir);
    const float cb[2] = {finalSize[0] - border[0] - border[2], finalSize[1] - border[1] - border[3]};
    float m[4];
    // Auto margins of absolute boxes count as 0.
    for (int e = 0; e < 4; ++e) m[e] = MarginEdge(c->style, e, pdir, cb[0]);
    float ins[4];
    for (int e = 0; e < 4; ++e) ins[e] = Resolve(EdgeValue(c->style.position, e, pdir), cb[e & 1]);
    float sz[2];
    YGMeasureMode md[2];
    for (int ax = 0; ax < 2; ++ax) {
        sz[ax] = Bound(c, ax, StyleSize(c, ax, cb[ax]), cb[ax], cb[0], cdir);
        md[ax] = YGMeasureModeExactly;
        if (!Defined(sz[ax]) && Defined(ins[ax]) && Defined(ins[ax + 2])) {
            sz[ax] = Bound(c, ax, cb[ax] - ins[ax] - ins[ax + 2] - m[ax] - m[ax + 2], cb[ax], cb[0], cdir);
        }
        if (!Defined(sz[ax])) {
            if (ax == 0) {
                sz[ax] = std::max(0.0f, cb[ax] - (Defined(ins[ax]) ? ins[ax] : 0) - (Defined(ins[ax + 2]) ? ins[ax + 2] : 0) - m[ax] - m[ax + 2]);
                md[ax] = YGMeasureModeAtMost;
            } else {
                md[ax] = YGMeasureModeUndefined;
            }
        }
    }
    const YGSize measured = Compute(c, sz[0], sz[1], md[0], md[1], cb[0], cb[1], pdir, false);
    const float size[2] = {measured.width, measured.height};
    Compute(c, size[0], size[1], YGMeasureModeExactly, YGMeasureModeExactly, cb[0], cb[1], pdir, true);
    // The parent's box, for the static position.
    const YGStyle& ps = p->style;
    const Axes pax = AxesOf(p, pdir);
    const float psize[2] = {p == n ? finalSize[0] : p->layout.size[0], p == n ? finalSize[1] : p->layout.size[1]};
    float ppb[4];
    for (int e = 0; e < 4; ++e) ppb[e] = p->layout.border[e] + p->layout.padding[e];
    float place[2];
    for (int ax = 0; ax < 2; ++ax) {
        const float origin = ax == 0 ? a.ox : a.oy;
        // Over-constrained across the line, the end inset wins in right-to-left.
        const bool endWins = ax == 0 && dir == YGDirectionRTL && Defined(ins[2]);
        if (Defined(ins[ax]) && !endWins) {
            place[ax] = border[ax] + ins[ax] + m[ax] - origin;
        } else if (Defined(ins[ax + 2])) {
            place[ax] = finalSize[ax] - border[ax + 2] - ins[ax + 2] - m[ax + 2] - size[ax] - origin;
        } else {
            // The static position: where a sole flex item of the parent would go.
            const bool isMain = ax == pax.main;
            const bool rev = isMain ? pax.mainReversed : pax.crossReversed;
            const int leadE = ax + (rev ? 2 : 0), trailE = ax + (rev ? 0 : 2);
            int where = 0;  // 0 start, 1 end, 2 center
            if (isMain) {
                const YGJustify j = ps.justifyContent;
                where = j == YGJustifyFlexEnd ? 1 : (j == YGJustifyCenter || j == YGJustifySpaceAround || j == YGJustifySpaceEvenly) ? 2 : 0;
            } else {
                const YGAlign al = AlignOf(c, p);
                where = al == YGAlignFlexEnd ? 1 : al == YGAlignCenter ? 2 : 0;
            }
            const float innerA = psize[ax] - ppb[ax] - ppb[ax + 2];
            const float outer = size[ax] + m[leadE] + m[trailE];
            float logical = ppb[leadE] + m[leadE];
            if (where == 1) logical += innerA - outer;
            else if (where == 2) logical += (innerA - outer) / 2;
            place[ax] = rev ? psize[ax] - logical - size[ax] : logical;
        }
    }
    c->layout.position[0] = place[0];
    c->layout.position[1] = place[1];
    for (int e = 0; e < 4; ++e) c->layout.margin[e] = m[e];
}

// ---- the layout function of one node
YGSize LayoutNode(YGNode* n, float availW, float availH, YGMeasureMode wMode, YGMeasureMode hMode, float ownerW,
                  float ownerH, YGDirection parentDir, bool perform, int rawAxis)
{
    const YGStyle& s = n->style;
    const YGDirection dir = Resolved(n, parentDir);
    const float ratio = s.aspectRatio;
    if (Defined(ratio)) {
        if (wMode == YGMeasureModeExactly && hMode != YGMeasureModeExactly) {
            availH = Bound(n, 1, availW / ratio, ownerH, ownerW, dir);
            hMode = YGMeasureModeExactly;
        } else if (hMode == YGMeasureModeExactly && wMode != YGMeasureModeExactly) {
            availW = Bound(n, 0, availH * ratio, ownerW, ownerW, dir);
            wMode = YGMeasureModeExactly;
        }
    }
    float pb[4], border[4], padding[4];
    for (int e = 0; e < 4; ++e) {
        border[e] = BorderEdge(s, e, dir);
        padding[e] = PaddingEdge(s, e, dir, ownerW);
        pb[e] = border[e] + padding[e];
    }
    const float pbAxis[2] = {pb[0] + pb[2], pb[1] + pb[3]};
    if (perform) {
        n->layout.direction = dir;
        for (int e = 0; e < 4; ++e) {
            n->layout.border[e] = border[e];
            n->layout.padding[e] = padding[e];
        }
        n->layout.hadOverflow = false;
    }
    const float avail[2] = {availW, availH};
    const YGMeasureMode mode[2] = {wMode, hMode};
    const float ownerAxis[2] = {ownerW, ownerH};
    // rawAxis: the content size on that axis without the node's min and max (a flex basis).
    auto bound = [&](int axis, float v, float owner) {
        return axis == rawAxis ? std::max(v, pbAxis[axis]) : Bound(n, axis, v, owner, ownerW, dir);
    };
    auto finish = [&](float w, float h) {
        YGSize out{bound(0, w, ownerW), bound(1, h, ownerH)};
        if (mode[0] == YGMeasureModeExactly) out.width = std::max(availW, pbAxis[0]);
        if (mode[1] == YGMeasureModeExactly) out.height = std::max(availH, pbAxis[1]);
        if (perform) {
            n->layout.size[0] = out.width;
            n->layout.size[1] = out.height;
        }
        return out;
    };

    if (n->measure != nullptr && n->children.empty()) {
        if (wMode == YGMeasureModeExactly && hMode == YGMeasureModeExactly) return finish(availW, availH);
        const float innerW = wMode == YGMeasureModeUndefined ? kFlexUndefined : std::max(0.0f, availW - pbAxis[0]);
        const float innerH = hMode == YGMeasureModeUndefined ? kFlexUndefined : std::max(0.0f, availH - pbAxis[1]);
        const YGSize m = n->measure(n, innerW, wMode, innerH, hMode);
        return finish(m.width + pbAxis[0], m.height + pbAxis[1]);
    }
    if (n->children.empty()) return finish(pbAxis[0], pbAxis[1]);
    if (!perform && wMode == YGMeasureModeExactly && hMode == YGMeasureModeExactly) return finish(availW, availH);

    const Axes ax = AxesOf(n, dir);
    float inner[2];
    for (int a = 0; a < 2; ++a) {
        inner[a] = mode[a] == YGMeasureModeUndefined ? kFlexUndefined : std::max(0.0f, avail[a] - pbAxis[a]);
    }
    // The content box the children resolve percentages against.
    const float childOwner[2] = {inner[0], inner[1]};
    const float innerMainLimit = inner[ax.main];
    const float mainGap = GapOf(s, ax.main == 0 ? YGGutterColumn : YGGutterRow);
    const float crossGap = GapOf(s, ax.main == 0 ? YGGutterRow : YGGutterColumn);

    // Flex bases of the in-flow children.
    std::vector<Item> items;
    items.reserve(n->children.size());
    for (YGNode* c : n->children) {
        if (c->style.display == YGDisplayNone) {
            if (perform) ZeroSubtree(c);
            continue;
        }
        if (c->style.positionType == YGPositionTypeAbsolute) continue;
        const YGDirection cdir = Resolved(c, dir);
        Item it{};
        it.node = c;
        for (int e = 0; e < 4; ++e) {
            it.autoMargin[e] = MarginIsAuto(c->style, e, dir);
            it.margin[e] = MarginEdge(c->style, e, dir, childOwner[0]);
        }
        it.grow = GrowOf(c->style);
        it.shrink = ShrinkOf(c->style);
        const float crossMargins = it.margin[ax.cross] + it.margin[ax.cross + 2];
        float basis = Resolve(BasisOf(c->style), childOwner[ax.main]);
        // A given size is the basis as it stands: min and max clamp the hypothetical size.
        if (!Defined(basis)) basis = StyleSize(c, ax.main, childOwner[ax.main]);
        if (!Defined(basis)) {
            // Content size: main unbounded, cross fixed when stretched into a fixed line.
            float sz[2] = {kFlexUndefined, kFlexUndefined};
            YGMeasureMode md[2] = {YGMeasureModeUndefined, YGMeasureModeUndefined};
            if (Defined(inner[ax.cross])) {
                sz[ax.cross] = std::max(0.0f, inner[ax.cross] - crossMargins);
                const bool stretch = AlignOf(c, n) == YGAlignStretch && IsAutoSize(c, ax.cross) &&
                                     !it.autoMargin[ax.cross] && !it.autoMargin[ax.cross + 2] &&
                                     mode[ax.cross] == YGMeasureModeExactly && s.flexWrap == YGWrapNoWrap;
                md[ax.cross] = stretch ? YGMeasureModeExactly : YGMeasureModeAtMost;
            }
            const YGSize m = MeasureChild(c, sz[0], md[0], sz[1], md[1], childOwner[0], childOwner[1], dir, false, ax.main);
            basis = ax.main == 0 ? m.width : m.height;
        }
        basis = std::max(basis, PaddingBorderAxis(c, ax.main, cdir, childOwner[0]));
        it.basis = basis;
        it.innerBasis = basis - PaddingBorderAxis(c, ax.main, cdir, childOwner[0]);
        it.hypoMain = Bound(c, ax.main, basis, childOwner[ax.main], childOwner[0], cdir);
        items.push_back(it);
    }

    // Lines.
    std::vector<Line> lines;
    {
        size_t begin = 0;
        float length = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const float outer = items[i].hypoMain + items[i].margin[ax.main] + items[i].margin[ax.main + 2];
            const float add = (i > begin ? mainGap : 0) + outer;
            if (s.flexWrap != YGWrapNoWrap && i > begin && Defined(innerMainLimit) && length + add > innerMainLimit + 0.001f) {
                lines.push_back(Line{begin, i});
                begin = i;
                length = outer;
            } else {
                length += add;
            }
        }
        lines.push_back(Line{begin, items.size()});
    }

    // The container's inner main size.
    float innerMain;
    if (mode[ax.main] == YGMeasureModeExactly) {
        innerMain = inner[ax.main];
    } else {
        float natural = 0;
        if (lines.size() > 1) {
            natural = innerMainLimit;
        } else {
            const Line& l = lines[0];
            for (size_t i = l.begin; i < l.end; ++i) {
                natural += items[i].hypoMain + items[i].margin[ax.main] + items[i].margin[ax.main + 2];
            }
            if (l.end > l.begin) natural += mainGap * float(l.end - l.begin - 1);
        }
        float outer = bound(ax.main, natural + pbAxis[ax.main], ownerAxis[ax.main]);
        if (mode[ax.main] == YGMeasureModeAtMost) outer = std::max(std::min(outer, avail[ax.main]), pbAxis[ax.main]);
        innerMain = outer - pbAxis[ax.main];
    }

    // Flexible lengths, then the hypothetical cross sizes.
    bool overflow = false;
    for (Line& l : lines) {
        const float gaps = l.end > l.begin ? mainGap * float(l.end - l.begin - 1) : 0.0f;
        ResolveFlexible(items, l, innerMain, gaps, ax, childOwner[ax.main], childOwner[0], dir);
        for (size_t i = l.begin; i < l.end; ++i) {
            Item& it = items[i];
            float sz[2], crossAvail = kFlexUndefined;
            YGMeasureMode md[2];
            sz[ax.main] = it.target;
            md[ax.main] = YGMeasureModeExactly;
            if (Defined(inner[ax.cross])) crossAvail = std::max(0.0f, inner[ax.cross] - it.margin[ax.cross] - it.margin[ax.cross + 2]);
            sz[ax.cross] = crossAvail;
            md[ax.cross] = Defined(crossAvail) ? YGMeasureModeAtMost : YGMeasureModeUndefined;
            const YGSize m = MeasureChild(it.node, sz[0], md[0], sz[1], md[1], childOwner[0], childOwner[1], dir, false);
            it.cross = ax.cross == 0 ? m.width : m.height;
            l.cross = std::max(l.cross, it.cross + it.margin[ax.cross] + it.margin[ax.cross + 2]);
            // Baselines line up: the line holds the most any item reaches above and below.
            it.baselined = BaselineAligned(it.node, n, dir);
            if (it.baselined && ax.main == 1) {
                // From the cross-start margin edge to the item's left border edge.
                it.baseline = ax.crossReversed ? it.margin[2] + it.cross : it.margin[0];
                l.ascent = std::max(l.ascent, it.baseline);
                l.descent = std::max(l.descent, it.cross + it.margin[0] + it.margin[2] - it.baseline);
                l.cross = std::max(l.cross, l.ascent + l.descent);
            } else if (it.baselined) {
                MeasureChild(it.node, it.target, YGMeasureModeExactly, it.cross, YGMeasureModeExactly, childOwner[0],
                             childOwner[1], dir, true);
                it.baseline = it.margin[1] + BaselineOf(it.node);
                l.ascent = std::max(l.ascent, it.baseline);
                l.descent = std::max(l.descent, it.cross + it.margin[1] + it.margin[3] - it.baseline);
                l.cross = std::max(l.cross, l.ascent + l.descent);
            }
        }
    }

    // The container's inner cross size.
    float contentCross = 0;
    for (const Line& l : lines) contentCross += l.cross;
    contentCross += crossGap * float(lines.size() - 1);
    float innerCross;
    if (mode[ax.cross] == YGMeasureModeExactly) {
        innerCross = inner[ax.cross];
    } else {
        float outer = bound(ax.cross, contentCross + pbAxis[ax.cross], ownerAxis[ax.cross]);
        if (mode[ax.cross] == YGMeasureModeAtMost) outer = std::max(std::min(outer, avail[ax.cross]), pbAxis[ax.cross]);
        innerCross = outer - pbAxis[ax.cross];
    }
    if (contentCross > innerCross + 0.001f) overflow = true;

    const float outerMain = innerMain + pbAxis[ax.main];
    const float outerCross = innerCross + pbAxis[ax.cross];
    YGSize result = finish(ax.main == 0 ? outerMain : outerCross, ax.main == 0 ? outerCross : outerMain);
    if (!perform) return result;
    const float finalSize[2] = {result.width, result.height};

    // Lines across the cross axis.
    if (s.flexWrap == YGWrapNoWrap) {
        lines[0].cross = innerCross;
    } else {
        float free = innerCross - contentCross, lead = 0, between = 0;
        if (s.alignContent == YGAlignStretch) {
            if (free > 0) for (Line& l : lines) l.cross += free / float(lines.size());
        } else {
            Distribute(AlignContentMode(s.alignContent), free, lines.size(), lead, between, LeadIsStart(ax.CrossLead(), dir));
        }
        float pos = lead;
        for (Line& l : lines) {
            l.crossPos = pos;
            pos += l.cross + crossGap + between;
        }
    }

    // Main-axis placement, cross-axis placement and the children's own layouts.
    const float innerFinal[2] = {finalSize[0] - pbAxis[0], finalSize[1] - pbAxis[1]};
    for (const Line& l : lines) {
        const int32_t lineIndex = int32_t(&l - lines.data());
        const size_t count = l.end - l.begin;
        float used = count > 0 ? mainGap * float(count - 1) : 0.0f;
        int autoCount = 0;
        for (size_t i = l.begin; i < l.end; ++i) {
            const Item& it = items[i];
            used += it.target + it.margin[ax.main] + it.margin[ax.main + 2];
            autoCount += int(it.autoMargin[ax.main]) + int(it.autoMargin[ax.main + 2]);
        }
        const float free = innerMain - used;
        if (free < -0.001f) overflow = true;
        float lead = 0, between = 0, autoShare = 0;
        // Auto margins take free space; without any, the justification places the items.
        if (autoCount > 0 && free > 0) {
            autoShare = free / float(autoCount);
        } else {
            Distribute(JustifyMode(s.justifyContent), free, count, lead, between, LeadIsStart(ax.MainLead(), dir));
        }
        float pos = pb[ax.MainLead()] + lead;
        for (size_t i = l.begin; i < l.end; ++i) {
            Item& it = items[i];
            pos += it.margin[ax.MainLead()] + (it.autoMargin[ax.MainLead()] ? autoShare : 0);
            it.mainPos = pos;
            pos += it.target + it.margin[ax.MainTrail()] + (it.autoMargin[ax.MainTrail()] ? autoShare : 0) + between + mainGap;

            // Cross size and position within the line.
            const bool autoLead = it.autoMargin[ax.CrossLead()], autoTrail = it.autoMargin[ax.CrossTrail()];
            const YGAlign align = AlignOf(it.node, n);
            const float crossMargins = it.margin[ax.cross] + it.margin[ax.cross + 2];
            if (align == YGAlignStretch && IsAutoSize(it.node, ax.cross) && !autoLead && !autoTrail) {
                it.cross = Bound(it.node, ax.cross, l.cross - crossMargins, childOwner[ax.cross], childOwner[0], Resolved(it.node, dir));
            }
            const float cfree = l.cross - it.cross - crossMargins;
            float off = 0;
            if (autoLead && autoTrail) off = std::max(0.0f, cfree) / 2;
            else if (autoLead) off = std::max(0.0f, cfree);
            else if (autoTrail) off = 0;
            else if (it.baselined) off = l.ascent - it.baseline;
            else if (align == YGAlignFlexEnd) off = cfree;
            else if (align == YGAlignCenter) off = cfree / 2;
            it.crossPos = pb[ax.CrossLead()] + l.crossPos + it.margin[ax.CrossLead()] + off;

            float sz[2];
            sz[ax.main] = it.target;
            sz[ax.cross] = it.cross;
            MeasureChild(it.node, sz[0], YGMeasureModeExactly, sz[1], YGMeasureModeExactly, innerFinal[0], innerFinal[1], dir, true);
            const float placeMain = ax.mainReversed ? finalSize[ax.main] - it.mainPos - it.target : it.mainPos;
            const float placeCross = ax.crossReversed ? finalSize[ax.cross] - it.crossPos - it.cross : it.crossPos;
            float place[2];
            place[ax.main] = placeMain;
            place[ax.cross] = placeCross;
            // Relative offsets.
            const float flow[2] = {place[0], place[1]};
            if (it.node->style.positionType == YGPositionTypeRelative) {
                const YGStyle& cs = it.node->style;
                for (int a = 0; a < 2; ++a) {
                    const int first = (a == 0 && dir == YGDirectionRTL) ? 2 : a;
                    const int second = first == a ? a + 2 : a;
                    const float v1 = Resolve(EdgeValue(cs.position, first, dir), innerFinal[a]);
                    const float v2 = Resolve(EdgeValue(cs.position, second, dir), innerFinal[a]);
                    const bool firstIsLead = first == a;
                    if (Defined(v1)) place[a] += firstIsLead ? v1 : -v1;
                    else if (Defined(v2)) place[a] += firstIsLead ? -v2 : v2;
                }
            }
            it.node->layout.position[0] = place[0];
            it.node->layout.position[1] = place[1];
            it.node->layout.relative[0] = place[0] - flow[0];
            it.node->layout.relative[1] = place[1] - flow[1];
            it.node->layout.line = lineIndex;
            for (int e = 0; e < 4; ++e) it.node->layout.margin[e] = it.margin[e] + (it.autoMargin[e] ? (e == ax.MainLead() || e == ax.MainTrail() ? autoShare : 0) : 0);
            if (it.node->layout.hadOverflow) overflow = true;
        }
    }

    // Absolute boxes whose containing block this node is (its padding box): its own
    // absolute children and, through static children, theirs. A static node is no
    // containing block; the root of a layout always is.
    if (s.positionType != YGPositionTypeStatic || n == s_layoutRoot) {
        std::vector<Absolute> absolutes;
        CollectAbsolutes(n, 0, 0, absolutes);
        for (const Absolute& a : absolutes) PlaceAbsolute(n, a, finalSize, border, dir);
    }
    n->layout.hadOverflow = overflow;
    return result;
}

bool Matches(const YGCacheEntry& e, float aw, float ah, YGMeasureMode wm, YGMeasureMode hm, float ow, float oh, YGDirection d,
             int rawAxis)
{
    if (e.rawAxis != rawAxis) return false;
    auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    return e.valid && e.widthMode == wm && e.heightMode == hm && e.direction == d && same(e.availableWidth, aw) &&
           same(e.availableHeight, ah) && same(e.ownerWidth, ow) && same(e.ownerHeight, oh);
}

YGSize Compute(YGNode* n, float availW, float availH, YGMeasureMode wMode, YGMeasureMode hMode, float ownerW,
               float ownerH, YGDirection parentDir, bool perform, int rawAxis)
{
    // Undefined sizes carry no number, so that equal questions compare equal.
    if (wMode == YGMeasureModeUndefined) availW = kFlexUndefined;
    if (hMode == YGMeasureModeUndefined) availH = kFlexUndefined;
    if (n->dirty && n->cachePass != s_pass) {
        // First visit of a changed node in this pass: its old answers are stale.
        n->performed.valid = false;
        for (YGCacheEntry& e : n->measured) e.valid = false;
        n->cachePass = s_pass;
    }
    if (perform) {
        if (Matches(n->performed, availW, availH, wMode, hMode, ownerW, ownerH, parentDir, rawAxis)) {
            n->layout.size[0] = n->performed.width;
            n->layout.size[1] = n->performed.height;
            n->dirty = false;
            return YGSize{n->performed.width, n->performed.height};
        }
    } else {
        if (Matches(n->performed, availW, availH, wMode, hMode, ownerW, ownerH, parentDir, rawAxis)) {
            return YGSize{n->performed.width, n->performed.height};
        }
        for (const YGCacheEntry& e : n->measured) {
            if (Matches(e, availW, availH, wMode, hMode, ownerW, ownerH, parentDir, rawAxis)) return YGSize{e.width, e.height};
        }
    }
    ++s_computeCount;
    const YGSize size = LayoutNode(n, availW, availH, wMode, hMode, ownerW, ownerH, parentDir, perform, rawAxis);
    YGCacheEntry entry{availW, availH, ownerW, ownerH, wMode, hMode, parentDir, rawAxis, size.width, size.height, true};
    if (perform) {
        n->computedPass = s_pass;
        n->performed = entry;
        n->layout.laidOut = true;
        n->dirty = false;
    } else {
        n->measured[n->nextMeasured] = entry;
        n->nextMeasured = (n->nextMeasured + 1) % int(std::size(n->measured));
    }
    return size;
}

void RoundTree(YGNode* n, double absLeft, double absTop, float scale, const float parentSize[2])
{
    YGLayout& l = n->layout;
    const double left = absLeft + l.position[0], top = absTop + l.position[1];
    // A subtree this pass did not lay out, still at the same place, keeps its rounding.
    if (n->computedPass != s_pass && l.roundedWith == scale && l.roundedAbs[0] == left && l.roundedAbs[1] == top &&
        l.parentSize[0] == parentSize[0] && l.parentSize[1] == parentSize[1]) {
        return;
    }
    l.roundedWith = scale;
    l.roundedAbs[0] = left;
    l.roundedAbs[1] = top;
    l.parentSize[0] = parentSize[0];
    l.parentSize[1] = parentSize[1];
    if (scale == 0) {
        l.rounded[0] = l.position[0];
        l.rounded[1] = l.position[1];
        l.rounded[2] = l.size[0];
        l.rounded[3] = l.size[1];
    } else {
        // Edges round where they are on the screen, so that neighbours meet exactly;
        // measured text rounds up rather than clip.
        const bool text = n->measure != nullptr;
        const float w = l.size[0], h = l.size[1];
        auto fractional = [&](float v) {
            double f = std::fmod(double(v) * scale, 1.0);
            return std::fabs(f) > 0.0001 && std::fabs(f) < 0.9999;
        };
        const bool fw = fractional(w), fh = fractional(h);
        l.rounded[0] = RoundTo(l.position[0], scale, false, text);
        l.rounded[1] = RoundTo(l.position[1], scale, false, text);
        l.rounded[2] = RoundTo(float(left + w), scale, text && fw, text && !fw) - RoundTo(float(left), scale, false, text);
        l.rounded[3] = RoundTo(float(top + h), scale, text && fh, text && !fh) - RoundTo(float(top), scale, false, text);
    }
    const float mine[2] = {l.rounded[2], l.rounded[3]};
    for (YGNode* c : n->children) RoundTree(c, left, top, scale, mine);
}
}  // namespace

uint64_t YGLayoutComputeCount() { return s_computeCount; }

void YGNodeCalculateLayout(YGNodeRef node, float availableWidth, float availableHeight, YGDirection ownerDirection)
{
    if (node == nullptr) return;
    ++s_pass;
    s_layoutRoot = node;
    const YGDirection dir = Resolved(node, ownerDirection);
    float size[2] = {availableWidth, availableHeight};
    YGMeasureMode mode[2];
    for (int a = 0; a < 2; ++a) {
        const float own = Bound(node, a, StyleSize(node, a, size[a]), size[a], availableWidth, dir);
        const float mx = Resolve(node->style.maxDimension[a], size[a]);
        if (Defined(own)) {
            size[a] = own;
            mode[a] = YGMeasureModeExactly;
        } else if (Defined(mx)) {
            size[a] = mx;
            mode[a] = YGMeasureModeAtMost;
        } else if (Defined(size[a])) {
            mode[a] = YGMeasureModeExactly;
        } else {
            mode[a] = YGMeasureModeUndefined;
        }
    }
    const uint64_t before = s_computeCount;
    const YGSize r = Compute(node, size[0], size[1], mode[0], mode[1], availableWidth, availableHeight, ownerDirection, true);
    const float scale = node->config != nullptr ? node->config->pointScaleFactor : 1.0f;
    // Nothing recomputed and the same scale: the rounded boxes still hold.
    if (s_computeCount == before && node->layout.roundedWith == scale) return;
    node->computedPass = s_pass;  // the root's own margins may have moved it
    node->layout.position[0] = MarginEdge(node->style, 0, dir, availableWidth);
    node->layout.position[1] = MarginEdge(node->style, 1, dir, availableWidth);
    for (int e = 0; e < 4; ++e) node->layout.margin[e] = MarginEdge(node->style, e, dir, availableWidth);
    const float outer[2] = {Defined(availableWidth) ? availableWidth : r.width, Defined(availableHeight) ? availableHeight : r.height};
    RoundTree(node, 0, 0, scale, outer);
}
