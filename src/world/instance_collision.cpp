// CInstance's collision tests against a point, a rectangle, an ellipse, a
// segment and another instance, and the separating-axis tests they use.
//
// Every test rejects on the bounding box first (kept lazily by
// Maybe_Compute_BoundingBox). Rotated-rectangle sprites then go through the
// separating-axis stage; precise tests go to the sprite's collision mask or the
// collision skeleton, and only when asked and when bit 0x200 says one exists.
// Two rule sets, chosen by g_Collision_Compatibility_Mode: whole pixels with
// inclusive right and bottom edges and integer positions, or continuous boxes
// where an overlap counts only when it covers a pixel centre.
//
// Relies on the sprite list for shapes and masks, and on skeleton instances for
// the skeleton tests.
#include "world/instance_collision.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/float_maths.h"
#include "core/instance.h"
#include "core/profiler_hooks.h"
#include "core/tw_assert.h"
#include "draw/sprite.h"
#include "skeleton/skeleton_instance.h"

// ---------------------------------------------------------------- helpers

// A float as an int for the pixel tests: saturated, NaN as 0, so that a wild
// position gives a miss rather than an undefined conversion.
static int ToInt(float value)
{
    // NaN is the one value that differs from itself. It has to be caught first: both range checks
    // below are false for NaN, and it would reach the cast.
    if (!(value == value)) return 0;
    if (value <= float(INT_MIN)) return INT_MIN;
    // INT_MAX has no exact float; float(INT_MAX) rounds up to 2147483648, one past the largest
    // int. With > instead of >= that very value would reach the cast.
    if (value >= float(INT_MAX)) return INT_MAX;
    return int(value);
}

// A shape with a NaN coordinate passes every box comparison; it must touch nothing.
static bool AnyNaN(float x1, float y1, float x2, float y2)
{
    return std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2);
}

// Either flag alone takes an instance out of the tests. Collision_Skeleton does not ask this
// itself; Collision_Instance asks it for both instances before going there.
static bool Excluded(const CInstance* inst)
{
    return (inst->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED)) != 0;
}

// The mask when the instance has one, else its sprite.
static CSprite* ShapeSprite(const CInstance* inst)
{
    // Index 0 is a real mask, so only a negative index falls back to the sprite. Callers must
    // allow for a null result, which HasFrames and getPoints both do.
    return Sprite_Data(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex);
}

// A null sprite and a sprite without frames are treated alike: there is no shape, so the tests
// answer false even after the boxes overlapped.
static bool HasFrames(const CSprite* sprite) { return sprite != nullptr && sprite->i_numb > 0; }

// The mask frame of a sprite shape: the image index truncated.
static int MaskFrame(const CInstance* inst) { return ToInt(std::trunc(inst->i_imageindex)); }

static float Dot(SAVec2 a, SAVec2 b) { return a.x * b.x + a.y * b.y; }

// The comparisons are strict, so ranges that only touch are not apart: 0 to 4 and 4 to 8 still
// count as meeting.
static bool Apart(float minA, float maxA, float minB, float maxB) { return maxA < minB || maxB < minA; }

// The unit normal of an edge; the zero vector for a zero-length edge.
static SAVec2 EdgeNormal(SAVec2 from, SAVec2 to)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length gives the zero vector too. Everything projects to
    // 0 on that axis, so the ranges meet and the axis can never separate two shapes.
    if (!(length > 0.0f)) return {0.0f, 0.0f};
    // The edge turned by a quarter and scaled to length 1: an edge of (3, 4) has length 5 and
    // gives (-0.8, 0.6). The ellipse test needs the unit length, because it adds a radius to
    // projections.
    return {-dy / length, dx / length};
}

// Times the instance test as a profiler block while profiling is on.
class CollisionProfileBlock {
public:
    // The flag is copied so that push and pop stay paired even if g_bProfile changes while the
    // block is open.
    CollisionProfileBlock() : m_on(g_bProfile)
    {
        if (m_on) ProfilerPush(PROFILE_ENGINE, PROFILE_ENGINE_COLLISION);
    }
    ~CollisionProfileBlock()
    {
        if (m_on) ProfilerPop();
    }
    // A copy would pop the same block a second time.
    CollisionProfileBlock(const CollisionProfileBlock&) = delete;
    CollisionProfileBlock& operator=(const CollisionProfileBlock&) = delete;

private:
    bool m_on;
};

// ---------------------------------------------------------------- separating axes

void getPoints(CInstance* inst, SAVec2 corners[4])
{
    // Without a sprite these stay 0 and all four corners fall on the instance's position.
    float L = 0.0f, R = 0.0f, T = 0.0f, B = 0.0f;
    if (const CSprite* sprite = ShapeSprite(inst)) {
        const float sx = inst->i_imagescalex, sy = inst->i_imagescaley;
        if (sprite->i_nineslice != nullptr && sprite->i_nineslice->enabled) {
            // The nine-slice box is used as it comes: the scale is handed over, and neither the
            // origin nor the extra pixel is applied here.
            const tagQFRECT scaled = sprite->GetScaledBoundingBox(sx, sy);
            L = scaled.left;
            R = scaled.right;
            T = scaled.top;
            B = scaled.bottom;
        } else {
            const tagQFRECT& b = sprite->i_bbox;
            const float ox = float(sprite->i_xorig), oy = float(sprite->i_yorig);
            L = sx * (std::min(b.left, b.right) - ox);
            // The box's right column is inclusive, so its far edge lies one pixel further, added
            // before scaling. Left 0, right 15, origin 8 and scale 2 give L = -16 and R = 2 * (15
            // - 8 + 1) = 16, which is 32 wide for 16 columns. A negative scale makes L larger than
            // R; that is harmless, as projections take their own minimum and maximum.
            R = sx * (std::max(b.left, b.right) - ox + 1.0f);
            T = sy * (std::min(b.top, b.bottom) - oy);
            B = sy * (std::max(b.top, b.bottom) - oy + 1.0f);
        }
    }
    const float a = Radians(inst->i_imageangle);
    const float c = std::cos(a), s = std::sin(a);
    const float x = inst->i_x, y = inst->i_y;
    // Turns an offset from the origin and moves it to the instance. With c = 0 and s = 1 the
    // offset (10, 0) becomes (0, -10), which is up where y grows downwards.
    const auto place = [&](float X, float Y) { return SAVec2{x + X * c + Y * s, y + Y * c - X * s}; };
    // The corners must run round the box in order, since sa_getAxes takes 0 to 1 and 1 to 2 as
    // neighbouring edges; a diagonal there would give wrong axes.
    corners[0] = place(L, T);
    corners[1] = place(R, T);
    corners[2] = place(R, B);
    corners[3] = place(L, B);
}

void getPointsLine(float x1, float y1, float x2, float y2, SAVec2 segment[2])
{
    segment[0] = {x1, y1};
    segment[1] = {x2, y2};
}

void sa_getAxes(const SAVec2 corners[4], SAVec2 axes[2])
{
    // Opposite edges of a rectangle are parallel, so two neighbouring edges supply every normal it
    // has.
    axes[0] = EdgeNormal(corners[0], corners[1]);
    axes[1] = EdgeNormal(corners[1], corners[2]);
}

// A segment adds just one axis. With the box's two, that is every direction in which a box and a
// segment can be separated.
SAVec2 sa_getAxisLine(const SAVec2 segment[2]) { return EdgeNormal(segment[0], segment[1]); }

void sa_getProjection(const SAVec2 corners[4], SAVec2 axis, float& min, float& max)
{
    // Starting from a real corner avoids needing sentinel values, and the loop can begin at 1.
    min = max = Dot(corners[0], axis);
    for (int i = 1; i < 4; ++i) {
        const float p = Dot(corners[i], axis);
        min = std::min(min, p);
        max = std::max(max, p);
    }
}

void sa_getProjectionLine(const SAVec2 segment[2], SAVec2 axis, float& min, float& max)
{
    const float a = Dot(segment[0], axis), b = Dot(segment[1], axis);
    min = std::min(a, b);
    max = std::max(a, b);
}

// Two convex shapes are disjoint exactly when some edge normal separates their projections, so the
// first gap found settles a miss and a hit needs all four axes to overlap.
bool sa_checkCollision(const SAVec2 a[4], const SAVec2 b[4])
{
    SAVec2 axes[4];
    sa_getAxes(a, axes);
    // The second box's axes fill slots 2 and 3, behind the two of the first.
    sa_getAxes(b, axes + 2);
    for (const SAVec2& axis : axes) {
        float minA, maxA, minB, maxB;
        sa_getProjection(a, axis, minA, maxA);
        sa_getProjection(b, axis, minB, maxB);
        if (Apart(minA, maxA, minB, maxB)) return false;
    }
    return true;
}

bool sa_checkCollisionPoint(const SAVec2 box[4], float x, float y)
{
    SAVec2 axes[2];
    sa_getAxes(box, axes);
    for (const SAVec2& axis : axes) {
        float min, max;
        sa_getProjection(box, axis, min, max);
        const float p = Dot({x, y}, axis);
        // Both ends are inclusive, so a point on the edge is a hit. The negated form turns a NaN
        // projection into a miss.
        if (!(min <= p && p <= max)) return false;
    }
    return true;
}

bool sa_checkCollisionEllipse(const SAVec2 box[4], float cx, float cy, float rx, float ry)
{
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A flat ellipse cannot be scaled into a circle; it is the segment it spans.
    if (rx == 0.0f || ry == 0.0f) {
        // One radius or both are 0 here. With rx = 0 and ry = 5 the segment runs from (cx, cy - 5)
        // to (cx, cy + 5); with both 0 it is a single point, whose zero axis leaves the decision
        // to the box's two axes. Returning here also keeps the division below from meeting a zero
        // rx.
        const SAVec2 segment[2] = {{cx - rx, cy - ry}, {cx + rx, cy + ry}};
        return sa_checkCollisionLine(box, segment);
    }
    // Squeezing x by ry / rx turns the ellipse into a circle of radius ry. For rx = 10, ry = 5 and
    // centre x 40, k is 0.5: the centre moves to 20 and the circle covers 15 to 25, while a box
    // edge at 52 moves to 26 and stays clear, just as 52 lies beyond the ellipse's end at 50.
    const float k = ry / rx;
    SAVec2 scaled[4];
    for (int i = 0; i < 4; ++i) scaled[i] = {box[i].x * k, box[i].y};
    const SAVec2 centre = {cx * k, cy};
    SAVec2 axes[2];
    // The axes come from the scaled corners, because uneven scaling changes the angles of a turned
    // box and its old normals would no longer fit.
    sa_getAxes(scaled, axes);
    for (const SAVec2& axis : axes) {
        float min, max;
        sa_getProjection(scaled, axis, min, max);
        const float p = Dot(centre, axis);
        // On a unit axis a circle always spans its centre plus and minus its radius, whatever the
        // direction.
        if (Apart(min, max, p - ry, p + ry)) return false;
    }
    return true;
}

bool sa_checkCollisionLine(const SAVec2 box[4], const SAVec2 segment[2])
{
    SAVec2 axes[3];
    sa_getAxes(box, axes);
    axes[2] = sa_getAxisLine(segment);
    for (const SAVec2& axis : axes) {
        float minA, maxA, minB, maxB;
        sa_getProjection(box, axis, minA, maxA);
        sa_getProjectionLine(segment, axis, minB, maxB);
        if (Apart(minA, maxA, minB, maxB)) return false;
    }
    return true;
}

bool SeparatingAxisCollision(CInstance* a, CInstance* b)
{
    SAVec2 boxA[4], boxB[4];
    getPoints(a, boxA);
    getPoints(b, boxB);
    return sa_checkCollision(boxA, boxB);
}

bool SeparatingAxisCollisionPoint(CInstance* inst, float x, float y)
{
    SAVec2 box[4];
    getPoints(inst, box);
    return sa_checkCollisionPoint(box, x, y);
}

bool SeparatingAxisCollisionBox(CInstance* inst, float x1, float y1, float x2, float y2)
{
    SAVec2 box[4];
    getPoints(inst, box);
    // The rectangle's corners run round in the same order as getPoints gives them. x1 may exceed
    // x2, since only the edges' directions matter.
    const SAVec2 rect[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    return sa_checkCollision(box, rect);
}

bool SeparatingAxisCollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2)
{
    SAVec2 box[4];
    getPoints(inst, box);
    // Centre and half extents are taken so that the two corners may come in either order.
    return sa_checkCollisionEllipse(box, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, std::fabs(x1 - x2) / 2.0f,
                                    std::fabs(y2 - y1) / 2.0f);
}

bool SeparatingAxisCollisionLine(CInstance* inst, float x1, float y1, float x2, float y2)
{
    SAVec2 box[4], segment[2];
    getPoints(inst, box);
    getPointsLine(x1, y1, x2, y2, segment);
    return sa_checkCollisionLine(box, segment);
}

// Distances are measured in radii, and the rim counts as inside. For a rectangle from (0, 0) to
// (10, 4), the point (10, 2) gives 1 + 0 and is in, while the corner (10, 4) gives 1 + 1 and is
// out. The rectangle needs a width and a height, which Collision_Ellipse ensures by sending flat
// ones to Collision_Rectangle first.
bool InEll(const tagQFRECT& rect, float x, float y)
{
    const float cx = (rect.left + rect.right) / 2.0f, cy = (rect.top + rect.bottom) / 2.0f;
    const float rx = (rect.right - rect.left) / 2.0f, ry = (rect.bottom - rect.top) / 2.0f;
    const double dx = (double(x) - double(cx)) / double(rx);
    const double dy = (double(y) - double(cy)) / double(ry);
    return dx * dx + dy * dy <= 1.0;
}

// ---------------------------------------------------------------- shapes

bool CInstance::Collision_Point(float px, float py, bool precise)
{
    // Must come before the box is read, as the kept one may be out of date after a move.
    Maybe_Compute_BoundingBox(true);
    const tagQFRECT& b = i_bbox;
    // With whole pixels a box from 10 to 19 includes its column 19, so x is accepted up to, but
    // not including, 20. Continuous boxes already end at their right edge.
    const float f = g_Collision_Compatibility_Mode ? 1.0f : 0.0f;
    // The comparisons state what must hold and are negated as a whole, so a NaN coordinate fails
    // them and no separate AnyNaN check is needed.
    if (!(b.left <= px && b.top <= py && px < b.right + f && py < b.bottom + f) || Excluded(this)) return false;

    CSprite* sprite = ShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    if (sprite->i_colkind == COLKIND_ROTATED_RECT) {
        const bool hit = SeparatingAxisCollisionPoint(this, px, py);
        // A separating-axis miss is final. A hit is final only for an imprecise test; a precise
        // one goes on to the skeleton or mask.
        if (!hit || !precise) return hit;
    } else if (!precise) {
        return true;
    }
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
        return skeleton->PointCollision(CollisionImageIndex(true), i_x, i_y, i_imagescalex, i_imagescaley,
                                        i_imageangle, px, py);
    // Only a precise sprite has a mask to ask; for other kinds the stages already passed make the
    // hit.
    if (sprite->i_colkind != COLKIND_PRECISE) return true;
    if (g_Collision_Compatibility_Mode)
        return sprite->OrigPreciseCollisionPoint(MaskFrame(this), i_bbox, ToInt(RoundEven(i_x)), ToInt(RoundEven(i_y)),
                                                 i_imagescalex, i_imagescaley, i_imageangle, ToInt(RoundEven(px)),
                                                 ToInt(RoundEven(py)));
    // Here the instance's position is cut towards zero but the point keeps its fraction, whereas
    // the compatibility branch above rounds both.
    return sprite->PreciseCollisionPoint(MaskFrame(this), i_bbox, ToInt(std::trunc(i_x)), ToInt(std::trunc(i_y)),
                                         i_imagescalex, i_imagescaley, i_imageangle, px, py);
}

bool CInstance::Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise)
{
    const bool compat = g_Collision_Compatibility_Mode;
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    const float f = compat ? 1.0f : 0.0f;
    Maybe_Compute_BoundingBox(true);
    const tagQFRECT& b = i_bbox;
    // These are the reasons to reject, so NaN would slip through them; AnyNaN closes that gap. In
    // whole pixels a box ending at 19 is missed by a rectangle starting at 20 but not by one
    // starting at 19.5.
    if (minx >= b.right + f || maxx < b.left || miny >= b.bottom + f || maxy < b.top || Excluded(this) ||
        AnyNaN(x1, y1, x2, y2))
        return false;

    CSprite* sprite = ShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    // The turned shape is checked even when precise is false, because the bounding box of a
    // rotated rectangle has empty corners.
    if (sprite->i_colkind == COLKIND_ROTATED_RECT && !SeparatingAxisCollisionBox(this, x1, y1, x2, y2)) return false;

    // Both the request and the instance's flag are needed. Otherwise the test ends with the box
    // rules below.
    if (precise && (m_Instflags & INSTFLAG_PRECISE) != 0) {
        if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
            return skeleton->RectangleCollision(CollisionImageIndex(true), i_x, i_y, i_imagescalex, i_imagescaley,
                                                i_imageangle, x1, y1, x2, y2);
        if (compat) {
            const tagQFRECT rect = {RoundEven(minx), RoundEven(miny), RoundEven(maxx), RoundEven(maxy)};
            return sprite->OrigPreciseCollisionRectangle(MaskFrame(this), i_bbox, ToInt(RoundEven(i_x)),
                                                         ToInt(RoundEven(i_y)), i_imagescalex, i_imagescaley,
                                                         i_imageangle, rect);
        }
        return sprite->PreciseCollisionRectangle(MaskFrame(this), i_bbox, i_x, i_y, i_imagescalex, i_imagescaley,
                                                 i_imageangle, {minx, miny, maxx, maxy});
    }
    // Whole-pixel boxes that passed the first check share at least a pixel, so nothing more is
    // asked.
    if (compat) return true;
    // The overlap must cover a pixel centre across and down.
    if (std::floor(std::max(minx, b.left) + 0.5f) == std::floor(std::min(maxx, b.right) + 0.5f)) return false;
    // Adding 0.5 and taking the floor counts the pixel centres before an edge. An overlap from
    // 10.6 to 11.4 gives 11 and 11, so no centre is covered and it is a miss; 10.4 to 11.4 gives
    // 10 and 11, because the centre at 10.5 lies between.
    if (std::floor(std::max(miny, b.top) + 0.5f) == std::floor(std::min(maxy, b.bottom) + 0.5f)) return false;
    return true;
}

bool CInstance::Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise)
{
    const bool compat = g_Collision_Compatibility_Mode;
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    // The continuous rule pulls the right and bottom edges in by a hair, where Collision_Rectangle
    // uses them as they are.
    const float h = compat ? 1.0f : -0.00001f;
    Maybe_Compute_BoundingBox(true);
    const tagQFRECT& b = i_bbox;
    if (minx >= b.right + h || maxx < b.left || miny >= b.bottom + h || maxy < b.top || Excluded(this) ||
        AnyNaN(x1, y1, x2, y2))
        return false;

    // An ellipse flat to within a pixel is its rectangle.
    if (RoundEven(x1) == RoundEven(x2) || RoundEven(y1) == RoundEven(y2))
        return Collision_Rectangle(x1, y1, x2, y2, precise);

    tagQFRECT rect = {minx, miny, maxx, maxy};
    // Only the compatibility mode rounds the ellipse for the corner check; the continuous mode
    // keeps its exact extent.
    if (compat) rect = {RoundEven(minx), RoundEven(miny), RoundEven(maxx), RoundEven(maxy)};
    const float cx = (rect.left + rect.right) / 2.0f, cy = (rect.top + rect.bottom) / 2.0f;
    // With the centre off both ranges of the box, the ellipse reaches the box
    // only through one of its corners.
    if ((cx < b.left || cx > b.right) && (cy < b.top || cy > b.bottom)) {
        // An ellipse in (0, 0) to (20, 20) against a box starting at (18, 18) overlaps by bounds,
        // but the box's nearest corner gives 0.64 + 0.64 = 1.28, outside the rim, so it is a miss.
        if (!InEll(rect, b.left, b.top) && !InEll(rect, b.left, b.bottom) && !InEll(rect, b.right, b.top) &&
            !InEll(rect, b.right, b.bottom))
            return false;
    }

    CSprite* sprite = ShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    if (sprite->i_colkind == COLKIND_ROTATED_RECT) {
        const bool hit = SeparatingAxisCollisionEllipse(this, x1, y1, x2, y2);
        if (!hit || !precise) return hit;
    } else if (!precise) {
        return true;
    }
    // Without the flag there is no finer shape to ask, and the box and corner checks stand as the
    // answer.
    if ((m_Instflags & INSTFLAG_PRECISE) == 0) return true;

    // The skeleton and mask stages take a rounded ellipse and position in both modes, unlike the
    // corner check above.
    const tagQFRECT whole = {RoundEven(minx), RoundEven(miny), RoundEven(maxx), RoundEven(maxy)};
    const float x = RoundEven(i_x), y = RoundEven(i_y);
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
        return skeleton->EllipseCollision(CollisionImageIndex(true), x, y, i_imagescalex, i_imagescaley,
                                          i_imageangle, whole.left, whole.top, whole.right, whole.bottom);
    return sprite->PreciseCollisionEllipse(MaskFrame(this), i_bbox, ToInt(x), ToInt(y), i_imagescalex,
                                           i_imagescaley, i_imageangle, whole);
}

bool CInstance::Collision_Line(float x1, float y1, float x2, float y2, bool precise)
{
    const bool compat = g_Collision_Compatibility_Mode;
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    Maybe_Compute_BoundingBox(true);
    const tagQFRECT& b = i_bbox;
    // Has to precede the sorting and cutting below, which cannot order or interpolate NaN.
    if (AnyNaN(x1, y1, x2, y2)) return false;
    float m;
    if (compat) {
        if (minx >= b.right + 1.0f || maxx < b.left || miny >= b.bottom + 1.0f || maxy < b.top || Excluded(this))
            return false;
        // How far past the right edge the cut reaches: a whole pixel to take in the inclusive last
        // column, or a hair less than the edge for continuous boxes.
        m = 1.0f;
    } else {
        if (b.right <= minx || maxx < b.left || b.bottom <= miny || maxy < b.top || Excluded(this)) return false;
        m = -0.00001f;
    }

    // Cut the segment to the box's columns. A vertical segment has nothing to
    // cut: its x is already inside, and a slope would divide by zero.
    if (x1 > x2) {
        // Both coordinates are swapped so the segment stays the same line. From here x1 <= x2, so
        // only the first end can need the left cut and only the second the right one.
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 < b.left) {
        // Moves the first end along the line to the left edge. From (0, 0) to (20, 10) with the
        // edge at 10, y1 becomes 0 + 10 * 10 / 20 = 5.
        if (x2 != x1) y1 += (b.left - x1) * (y2 - y1) / (x2 - x1);
        x1 = b.left;
    }
    if (x2 > b.right + m) {
        // Works from the first end as already cut, which lies on the same line, and must run
        // before x2 is overwritten. Continuing with (10, 5) to (20, 10) and a limit of 16, y2
        // becomes 5 + 6 * 5 / 10 = 8.
        if (x2 != x1) y2 = y1 + (b.right + m - x1) * (y2 - y1) / (x2 - x1);
        x2 = b.right + m;
    }
    // Now that the segment lies within the box's columns, both ends above the top mean it passes
    // over the box, as a diagonal cutting past a corner does. One end above is no miss, since the
    // line may still come down into the box.
    if (y1 < b.top && y2 < b.top) return false;
    if (compat ? (y1 >= b.bottom + 1.0f && y2 >= b.bottom + 1.0f) : (y1 > b.bottom && y2 > b.bottom)) return false;

    CSprite* sprite = ShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    if (sprite->i_colkind == COLKIND_ROTATED_RECT) {
        // This and the later stages get the cut segment, running left to right, not the caller's
        // two points.
        const bool hit = SeparatingAxisCollisionLine(this, x1, y1, x2, y2);
        if (!hit || !precise) return hit;
    } else if (!precise) {
        return true;
    }
    if ((m_Instflags & INSTFLAG_PRECISE) == 0) return true;

    if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
        return skeleton->LineCollision(CollisionImageIndex(true), i_x, i_y, i_imagescalex, i_imagescaley,
                                       i_imageangle, x1, y1, x2, y2);
    if (compat)
        return sprite->OrigPreciseCollisionLine(MaskFrame(this), i_bbox, ToInt(RoundEven(i_x)), ToInt(RoundEven(i_y)),
                                                i_imagescalex, i_imagescaley, i_imageangle, ToInt(RoundEven(x1)),
                                                ToInt(RoundEven(y1)), ToInt(RoundEven(x2)), ToInt(RoundEven(y2)));
    return sprite->PreciseCollisionLine(MaskFrame(this), i_bbox, i_x, i_y, i_imagescalex, i_imagescaley,
                                        i_imageangle, x1, y1, x2, y2);
}

// ---------------------------------------------------------------- instances

bool CInstance::Collision_Instance(CInstance* other, bool updateBoxes)
{
    // Declared before the early returns, so its destructor closes the profiler block on every way
    // out.
    const CollisionProfileBlock profile;
    if (other == nullptr || other == this || Excluded(this) || Excluded(other)) return false;

    // A shape that asks for a skeleton but could not make one (no skeleton
    // data) is tested as its box below rather than stopping the game.
    if (UseSkeletonCollision() && GetCollisionSkeleton() != nullptr) return Collision_Skeleton(other, true);
    // The roles are swapped because Collision_Skeleton requires the instance it is called on to
    // have the skeleton. When both have one, this instance leads and the other's is picked up
    // inside.
    if (other->UseSkeletonCollision() && other->GetCollisionSkeleton() != nullptr)
        return other->Collision_Skeleton(this, true);

    // With updateBoxes false the boxes are used as they stand, so the caller must have refreshed
    // both beforehand.
    if (updateBoxes) {
        if ((m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
        if ((other->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) other->Compute_BoundingBox(true);
    }
    const bool compat = g_Collision_Compatibility_Mode;
    const float f = compat ? 1.0f : 0.0f;
    const tagQFRECT& a = i_bbox;
    const tagQFRECT& o = other->i_bbox;
    // Touching is not overlapping: continuous boxes 0 to 10 and 10 to 20 miss. In whole pixels 0
    // to 9 and 9 to 18 share column 9 and pass, while a box starting at 10 misses.
    if (o.left >= a.right + f || a.left >= o.right + f || o.top >= a.bottom + f || a.top >= o.bottom + f) return false;

    CSprite* sprite = ShapeSprite(this);
    CSprite* otherSprite = ShapeSprite(other);
    if (!HasFrames(sprite) || !HasFrames(otherSprite)) return false;
    // One precise sprite is enough to need the mask stage; the other sprite is handed to the same
    // routine.
    const bool masked = sprite->i_colkind == COLKIND_PRECISE || otherSprite->i_colkind == COLKIND_PRECISE;
    const bool rotated = i_imageangle != 0.0f || other->i_imageangle != 0.0f;
    if (sprite->i_colkind == COLKIND_ROTATED_RECT || otherSprite->i_colkind == COLKIND_ROTATED_RECT ||
        (masked && rotated)) {
        // For masks on turned instances this is a cheap rejection ahead of the pixel work.
        // Unturned masks skip it, as their boxes were compared above.
        if (!SeparatingAxisCollision(this, other)) return false;
    }

    if (!masked) {
        if (compat) return true;
        // The slightly smaller 0.49999 makes a left edge exactly on a pixel centre count as
        // covering it: 10.5 to 11.4 gives 10 and 11, a hit, where 0.5 would give 11 twice.
        if (std::floor(std::max(a.left, o.left) + 0.49999f) == std::floor(std::min(a.right, o.right) + 0.5f))
            return false;
        if (std::floor(std::max(a.top, o.top) + 0.49999f) == std::floor(std::min(a.bottom, o.bottom) + 0.5f))
            return false;
        return true;
    }
    if (compat)
        return sprite->OrigPreciseCollision(MaskFrame(this), a, i_x, i_y, i_imagescalex, i_imagescaley,
                                            i_imageangle, otherSprite, MaskFrame(other), o, other->i_x, other->i_y,
                                            other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
    return sprite->PreciseCollision(MaskFrame(this), a, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle,
                                    otherSprite, MaskFrame(other), o, other->i_x, other->i_y, other->i_imagescalex,
                                    other->i_imagescaley, other->i_imageangle);
}

bool CInstance::Collision_Skeleton(CInstance* other, bool precise)
{
    CSkeletonInstance* skeleton = GetCollisionSkeleton();
    // Callers must have checked for a skeleton, as Collision_Instance does for whichever instance
    // it calls this on.
    TW_ASSERT(skeleton != nullptr && "this->GetCollisionSkeleton() != NULL");
    if (other == nullptr) return false;

    // Both boxes are refreshed here because Collision_Instance branches off to this method before
    // its own refresh.
    Maybe_Compute_BoundingBox(true);
    other->Maybe_Compute_BoundingBox(true);
    const float f = g_Collision_Compatibility_Mode ? 1.0f : -0.00001f;
    const tagQFRECT& a = i_bbox;
    const tagQFRECT& o = other->i_bbox;
    if (o.left >= a.right + f || o.right + 1.0f <= a.left || o.top >= a.bottom + f || o.bottom + 1.0f <= a.top)
        return false;

    CSprite* otherSprite = ShapeSprite(other);
    if (!HasFrames(otherSprite)) return false;
    // An imprecise test settles for the overlapping boxes and never poses the skeleton.
    if (!precise) return true;

    const float frame = CollisionImageIndex(true);
    if (CSkeletonInstance* otherSkeleton = other->GetCollisionSkeleton())
        return skeleton->SkeletonCollision(frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, otherSkeleton,
                                           other->CollisionImageIndex(true), other->i_x, other->i_y,
                                           other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
    // Another instance with neither skeleton nor precise mask counts as its bounding box, so the
    // overlap found above is already the hit.
    if (otherSprite->i_colkind != COLKIND_PRECISE) return true;
    return skeleton->SpriteCollision(frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, otherSprite,
                                     MaskFrame(other), o, other->i_x, other->i_y, other->i_imagescalex,
                                     other->i_imagescaley, other->i_imageangle);
}
