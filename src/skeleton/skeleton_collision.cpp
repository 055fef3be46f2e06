// Skeleton bounds and collisions: the posed skeleton's bounding-box polygons, turned by
// the instance's angle about its origin, tested against points, segments, rectangles,
// ellipses, other skeletons and sprite masks. Positions are relative to the instance.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/float_maths.h"
#include "core/instance.h"
#include "core/rvalue.h"
#include "data/ds_list.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "skeleton_attachments.h"
#include "skeleton_bone.h"
#include "skeleton_bounds.h"
#include "skeleton_data.h"
#include "skeleton_pose.h"
#include "skeleton_instance.h"

namespace {

constexpr float kCollisionPi = 3.14159265358979f;

// Gate for the tests below: with no polygons RotateSkeletonBounds returns before it rebuilds the
// box, so minX to maxY are only read once this has passed.
bool HasPolygons(const spSkeletonBounds* b) { return b != nullptr && b->count > 0; }

// The rotated bounds meet the segment, relative to the instance.
bool Crosses(const spSkeletonBounds* b, float x1, float y1, float x2, float y2)
{
    // The box test comes first because it rejects most misses without walking polygon edges.
    // Neither call is guarded here, so the caller must have checked HasPolygons.
    return spSkeletonBounds_aabbIntersectsSegment(b, x1, y1, x2, y2) &&
           spSkeletonBounds_intersectsSegment(b, x1, y1, x2, y2) != nullptr;
}

// The integer points of [lo, hi], clamped to what an int holds: bounds posed from a
// damaged file may be huge or not numbers. False when there are none.
bool IntegerSpan(float lo, float hi, int* first, int* last)
{
    // Converting a float outside the range of int is undefined in C++. This limit stays below the
    // largest 32-bit int, which also leaves room for the callers' loop counters to step past the
    // last value without overflowing.
    constexpr float kLimit = 2.0e9f;
    if (!(lo <= hi)) return false;                // NaN too
    lo = std::max(lo, -kLimit);
    hi = std::min(hi, kLimit);
    // The clamping can cross the ends over: a span of 3e9 to 4e9 becomes 3e9 to 2e9 and is
    // reported as empty.
    if (lo > hi) return false;
    *first = int(lo);
    *last = int(hi);
    // The conversions truncate towards zero, so 2.7 to 5.2 gives 2 to 5. Callers still test each
    // point against the polygons.
    return *first <= *last;
}

bool Contains(const spSkeletonBounds* b, float x, float y)
{
    return spSkeletonBounds_aabbContainsPoint(b, x, y) && spSkeletonBounds_containsPoint(b, x, y) != nullptr;
}

}  // namespace

// Turns each polygon in place about (x, y) by the angle in degrees and rebuilds the enclosing box
// from the turned vertices. A second call on the same bounds adds a further turn, so they have to
// be refilled with unturned vertices first. For 90 degrees about (0, 0), the vertex (10, 0)
// becomes (0, 10).
void CSkeletonInstance::RotateSkeletonBounds(spSkeletonBounds* bounds, float angle, float x, float y)
{
    if (!HasPolygons(bounds)) return;
    const float a = angle * kCollisionPi / 180.0f, c = std::cos(a), s = std::sin(a);
    // The first vertex seeds the box. Starting from the old values would keep the unturned extents
    // in it, and starting from 0 would always pull the origin in.
    bool first = true;
    for (int p = 0; p < bounds->count; ++p) {
        spPolygon* poly = bounds->polygons[p];
        // Vertices are a flat x, y list and count is the number of floats, hence steps of two. The
        // i + 1 test keeps an incomplete last pair from being read.
        for (int i = 0; i + 1 < poly->count; i += 2) {
            // Both offsets are taken before either coordinate is written back, since each new
            // coordinate depends on both old ones.
            const float dx = poly->vertices[i] - x, dy = poly->vertices[i + 1] - y;
            const float vx = c * dx - s * dy + x, vy = s * dx + c * dy + y;
            poly->vertices[i] = vx;
            poly->vertices[i + 1] = vy;
            if (first) {
                bounds->minX = bounds->maxX = vx;
                bounds->minY = bounds->maxY = vy;
                first = false;
            } else {
                bounds->minX = std::min(bounds->minX, vx);
                bounds->maxX = std::max(bounds->maxX, vx);
                bounds->minY = std::min(bounds->minY, vy);
                bounds->maxY = std::max(bounds->maxY, vy);
            }
        }
    }
}

// Poses the skeleton for the given frame, scale and angle, then shifts the turned box by (x, y).
// When it returns false, box has not been written, so the caller must test the result.
bool CSkeletonInstance::ComputeBoundingBox(tagQFRECT& box, float frame, float x, float y, float xscale,
                                           float yscale, float angle)
{
    // The sprite handed to the pose comes from the shared ms_drawInstance and not from a
    // parameter. With no such instance, null is passed.
    CInstance* draw = CSkeletonSprite::ms_drawInstance;
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr,
                          draw != nullptr ? Sprite_Data(draw->i_spriteindex) : nullptr);
    if (!HasPolygons(m_pRotatedBounds)) return false;
    box.left = m_pRotatedBounds->minX + x;
    box.top = m_pRotatedBounds->minY + y;
    box.right = m_pRotatedBounds->maxX + x;
    box.bottom = m_pRotatedBounds->maxY + y;
    return true;
}

// Unlike ComputeBoundingBox this takes no frame, scale or angle and adds no position: it refreshes
// the bounds from the current state and returns them relative to the instance. The four outputs
// are untouched when it returns false.
bool CSkeletonInstance::GetBoundingBox(float* minX, float* minY, float* maxX, float* maxY)
{
    UpdateWorldTransformAndBounds();
    if (!HasPolygons(m_pRotatedBounds)) return false;
    *minX = m_pRotatedBounds->minX;
    *minY = m_pRotatedBounds->minY;
    *maxX = m_pRotatedBounds->maxX;
    *maxY = m_pRotatedBounds->maxY;
    return true;
}

int CSkeletonInstance::GetNumBoundingBoxAttachments()
{
    UpdateWorldTransformAndBounds();
    return m_pRotatedBounds != nullptr ? m_pRotatedBounds->count : 0;
}

// Valid indices run from 0 to GetNumBoundingBoxAttachments() - 1. Each output pointer may be null
// if the caller doesn't want that value, and nothing is written when the result is false.
bool CSkeletonInstance::GetBoundingBoxAttachment(int index, std::string* name, int* count, std::vector<float>* points)
{
    if (index < 0 || m_pRotatedBounds == nullptr) return false;
    UpdateWorldTransformAndBounds();
    // The upper limit is checked after the refresh, because the refresh can change how many
    // polygons there are.
    if (index >= m_pRotatedBounds->count) return false;
    const spPolygon* poly = m_pRotatedBounds->polygons[index];
    // polygons and boundingBoxes are parallel arrays, so the same index gives a polygon and the
    // attachment it was posed from.
    const spBoundingBoxAttachment* box = m_pRotatedBounds->boundingBoxes[index];
    if (name != nullptr) *name = box != nullptr && box->super.super.name != nullptr ? box->super.super.name : "";
    // Two floats make one point: a polygon with a count of 8 reports 4 points, while the points
    // vector receives all 8 floats.
    if (count != nullptr) *count = poly->count / 2;
    if (points != nullptr) points->assign(poly->vertices, poly->vertices + poly->count);
    return true;
}

// ---------------------------------------------------------------- tests

bool CSkeletonInstance::PointCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                       float px, float py)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    // The bounds know nothing of the instance's position, so the point is moved instead: with the
    // instance at (100, 40), the point (110, 50) is tested as (10, 10).
    return HasPolygons(m_pRotatedBounds) && Contains(m_pRotatedBounds, px - x, py - y);
}

bool CSkeletonInstance::LineCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                      float x1, float y1, float x2, float y2)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    return HasPolygons(m_pRotatedBounds) && Crosses(m_pRotatedBounds, x1 - x, y1 - y, x2 - x, y2 - y);
}

bool CSkeletonInstance::RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!HasPolygons(m_pRotatedBounds)) return false;
    x1 -= x, x2 -= x, y1 -= y, y2 -= y;
    const spSkeletonBounds* b = m_pRotatedBounds;
    // The diagonal is tried first, then the top, right, bottom and left sides. The sides alone
    // would miss a small polygon lying across the middle of the rectangle without reaching its
    // border; the diagonal catches it.
    return Crosses(b, x1, y1, x2, y2) || Crosses(b, x1, y1, x2, y1) || Crosses(b, x2, y1, x2, y2) ||
           Crosses(b, x2, y2, x1, y2) || Crosses(b, x1, y2, x1, y1);
}

// Scans the whole-number points where the skeleton's box and the ellipse's rectangle overlap, and
// stops at the first one inside both the ellipse and a polygon. The cost of a miss therefore grows
// with the area of the overlap.
bool CSkeletonInstance::EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!HasPolygons(m_pRotatedBounds)) return false;
    const spSkeletonBounds* b = m_pRotatedBounds;
    // The corners must be ordered, x1 <= x2 and y1 <= y2. Swapped corners make an empty span below
    // and so give no collision.
    const float left = x1 - x, top = y1 - y, right = x2 - x, bottom = y2 - y;
    const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
    const float rx = (right - left) / 2.0f, ry = (bottom - top) / 2.0f;
    int i0, i1, j0, j1;
    if (!IntegerSpan(std::max(b->minX, left), std::min(b->maxX, right), &i0, &i1) ||
        !IntegerSpan(std::max(b->minY, top), std::min(b->maxY, bottom), &j0, &j1))
        return false;
    // Without a turn, the unturned box would repeat what the scan limits already ensure, so that
    // extra test is skipped.
    const bool plain = std::fabs(angle) < 0.0001f;
    const float a = angle * kCollisionPi / 180.0f, s = std::sin(a), c = std::cos(a);
    const spSkeletonBounds* u = m_pBounds;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            // Scaled so that the ellipse becomes a unit circle. For a rectangle from (0, 0) to
            // (20, 20), the point (16, 17) gives 0.6 and 0.7, sum of squares 0.85, inside; (16,
            // 19) gives 0.6 and 0.9, sum 1.17, outside.
            const float ex = (float(i) - cx) / rx, ey = (float(j) - cy) / ry;
            // A flat rectangle gives 0 / 0 on its centre line: NaN is outside, not inside.
            if (!(ex * ex + ey * ey <= 1.0f)) continue;
            if (!plain) {
                // The unturned bounds' box rules out most points cheaply.
                const float ux = c * float(i) - s * float(j), uy = s * float(i) + c * float(j);
                if (ux < u->minX || ux > u->maxX || uy < u->minY || uy > u->maxY) continue;
            }
            if (spSkeletonBounds_containsPoint(b, float(i), float(j)) != nullptr) return true;
        }
    return false;
}

bool CSkeletonInstance::SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                                          float otherXscale, float otherYscale, float otherAngle)
{
    if (other == nullptr) return false;
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    other->SetAnimationTransform(otherFrame, otherXscale, otherYscale, otherAngle, nullptr, nullptr);
    // Read only after both skeletons have been posed, so that the two sets of bounds belong to the
    // requested frames.
    const spSkeletonBounds* mine = m_pRotatedBounds;
    const spSkeletonBounds* theirs = other->m_pRotatedBounds;
    if (!HasPolygons(mine) || !HasPolygons(theirs)) return false;
    // Offset that carries the other skeleton's vertices into this one's coordinates: with this at
    // x = 100 and the other at x = 130, 30 is added to each x.
    const float dx = otherX - x, dy = otherY - y;
    for (int p = 0; p < theirs->count; ++p) {
        const spPolygon* poly = theirs->polygons[p];
        const int n = poly->count;
        for (int i = 0; i + 1 < n; i += 2) {
            // The last vertex connects back to the first. With 8 floats, i = 6 gives k = 0, which
            // closes the four-sided polygon.
            const int k = i + 2 < n ? i + 2 : 0;
            if (Crosses(mine, poly->vertices[i] + dx, poly->vertices[i + 1] + dy, poly->vertices[k] + dx,
                        poly->vertices[k + 1] + dy))
                return true;
        }
    }
    return false;
}

// Works point by point in the space of spriteBox: each whole-number point in the overlap of the
// two boxes is mapped back into the sprite's image for the mask test, then made relative to the
// instance for the polygon test.
bool CSkeletonInstance::SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                        const CSprite* sprite, int spriteFrame, const tagQFRECT& spriteBox,
                                        float spriteX, float spriteY, float spriteXscale, float spriteYscale,
                                        float spriteAngle)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (sprite == nullptr || sprite->i_numb < 1 || !HasPolygons(m_pRotatedBounds)) return false;
    // A sprite scaled to 0 on an axis covers no pixel: mapping back would divide by 0.
    if (spriteXscale == 0.0f || spriteYscale == 0.0f) return false;
    size_t length = 0;
    tagQFRECT layout{};
    const uint8_t* mask = sprite->GetMaskData(spriteFrame, &length, &layout);
    const spSkeletonBounds* b = m_pRotatedBounds;
    int i0, i1, j0, j1;
    // Here the skeleton's box is shifted by (x, y) to meet the sprite's box, the reverse of the
    // other tests, which move the other shape.
    if (!IntegerSpan(std::max(b->minX + x, float(spriteBox.left)), std::min(b->maxX + x, float(spriteBox.right)), &i0,
                     &i1) ||
        !IntegerSpan(std::max(b->minY + y, float(spriteBox.top)), std::min(b->maxY + y, float(spriteBox.bottom)), &j0,
                     &j1))
        return false;
    const float a = -spriteAngle * kCollisionPi / 180.0f, s = std::sin(a), c = std::cos(a);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const float dx = float(i) - spriteX, dy = float(j) - spriteY;
            // Undoes the sprite's placement in reverse order: position, rotation, scale, then
            // origin. With no rotation, a scale of 2 and an origin of 16, a point 10 to the right
            // of the sprite lands in column 10 / 2 + 16 = 21.
            const float u = (c * dx + s * dy) / spriteXscale + float(sprite->i_xorig);
            const float v = (c * dy - s * dx) / spriteYscale + float(sprite->i_yorig);
            if (!sprite->ColMaskSet(u, v, mask, length, layout, spriteXscale, spriteYscale, false)) continue;
            if (spSkeletonBounds_containsPoint(b, float(i) - x, float(j) - y) != nullptr) return true;
        }
    return false;
}

// ---------------------------------------------------------------- slots under a point

namespace {

// (p - a) x (b - a): negative on the inner side of a clockwise edge.
float Cross(float px, float py, float ax, float ay, float bx, float by) { return (px - ax) * (by - ay) - (py - ay) * (bx - ax); }

// v holds four x, y corners in order around the quad. For (0, 0), (10, 0), (10, 10), (0, 10) the
// point (5, 5) gives -50 on each side, a hit; the same corners in reverse order would give +50. A
// point exactly on a side gives 0 and is outside.
bool InsideQuad(const float* v, float px, float py)
{
    return Cross(px, py, v[0], v[1], v[2], v[3]) < 0 && Cross(px, py, v[4], v[5], v[6], v[7]) < 0 &&
           Cross(px, py, v[2], v[3], v[4], v[5]) < 0 && Cross(px, py, v[6], v[7], v[0], v[1]) < 0;
}

}  // namespace

void CSkeletonSprite::GetSlotsAtSpritePos(CInstance* instance, const char* animation, const char* skin, float frame,
                                          float xscale, float yscale, float angle, float px, float py, CDS_List* list)
{
    if (list == nullptr) return;
    // Emptied before anything else can return early, so a failed lookup leaves an empty list and
    // not the results of an earlier call.
    list->Clear();
    // This is a library-wide setting, not one of this skeleton, and it affects how bones are
    // posed, so it has to precede the transform below.
    spBone_setYDown(1);
    CSkeletonInstance* skeleton = instance != nullptr ? instance->SkeletonAnimation() : nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    if (skeleton != nullptr) {
        // A given animation or skin is selected on the instance's own skeleton, not on a copy.
        // Null keeps the current selection.
        if (animation != nullptr) skeleton->SelectAnimation(animation, true, instance);
        if (skin != nullptr) skeleton->SelectSkin(skin);
    } else {
        if (!HasData()) return;
        // Declared outside the branch because skeleton is only a borrowed pointer: the temporary
        // has to live until the slots have been examined.
        temporary = std::make_unique<CSkeletonInstance>(this);
        skeleton = temporary.get();
        skeleton->SelectAnimation(animation, true, nullptr);
        skeleton->SelectSkin(skin);
    }
    if (skeleton->m_pSkeleton == nullptr) return;
    // No position is passed, so the world vertices below come out relative to the instance, and px
    // and py must be relative to it as well.
    skeleton->SetAnimationTransform(frame, xscale, yscale, angle, instance, nullptr);
    spSkeleton* s = skeleton->m_pSkeleton;
    std::vector<const char*> hits;
    std::vector<float> world;
    for (int i = 0; i < s->slotsCount; ++i) {
        spSlot* slot = s->slots[i];
        spAttachment* a = slot->attachment;
        if (a == nullptr) continue;
        bool hit = false;
        if (a->type == SP_ATTACHMENT_REGION) {
            world.resize(8);
            spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(a), slot->bone, world.data(),
                                                    0, 2);
            hit = InsideQuad(world.data(), px, py);
        } else if (a->type == SP_ATTACHMENT_MESH) {
            auto* m = reinterpret_cast<spMeshAttachment*>(a);
            // One buffer serves all slots. It is resized for each attachment because its size is
            // also the limit for the index check on the triangles.
            world.resize(size_t(std::max(m->super.worldVerticesLength, 0)));
            spVertexAttachment_computeWorldVertices(&m->super, slot, 0, int(world.size()), world.data(), 0, 2);
            for (int t = 0; t + 2 < m->trianglesCount && !hit; t += 3) {
                const int i0 = 2 * m->triangles[t], i1 = 2 * m->triangles[t + 1], i2 = 2 * m->triangles[t + 2];
                // Skips a triangle whose indices reach past the computed vertices. With 4 vertices
                // there are 8 floats: index 3 uses floats 6 and 7 and passes, index 4 would need 8
                // and 9.
                if (std::max({i0, i1, i2}) + 1 >= int(world.size())) continue;
                hit = Cross(px, py, world[i0], world[i0 + 1], world[i1], world[i1 + 1]) < 0 &&
                      Cross(px, py, world[i1], world[i1 + 1], world[i2], world[i2 + 1]) < 0 &&
                      Cross(px, py, world[i2], world[i2 + 1], world[i0], world[i0 + 1]) < 0;
            }
        } else if (a->type == SP_ATTACHMENT_BOUNDING_BOX) {
            auto* b = reinterpret_cast<spBoundingBoxAttachment*>(a);
            const int n = b->super.worldVerticesLength;
            world.resize(size_t(std::max(n, 0)));
            spVertexAttachment_computeWorldVertices(&b->super, slot, 0, n, world.data(), 0, 2);
            // Three corners, or 6 floats, are the least that can enclose a point. Starting from
            // true, the loop then clears hit at the first edge that fails.
            hit = n >= 6;
            for (int k = 0; k + 1 < n && hit; k += 2) {
                const int next = k + 2 < n ? k + 2 : 0;
                hit = Cross(px, py, world[size_t(k)], world[size_t(k + 1)], world[size_t(next)],
                            world[size_t(next + 1)]) > 0;
            }
        }
        if (hit) hits.push_back(slot->data->name);
    }
    // Walks backwards so that slots with a higher index come first in the list. The test before
    // the decrement keeps the unsigned counter right when there are no hits.
    for (size_t k = hits.size(); k-- > 0;) {
        RValue v;
        QFSetString(&v, hits[k]);
        list->Add(&v);
        FREE_RValue(&v);
    }
}

// True means that the lookup was carried out, not that a slot was hit; an empty list is a valid
// answer. On false the list has not been touched.
bool CSprite::GetSkeletonSlotsAtPoint(CInstance* instance, float x, float y, CDS_List* list)
{
    if (i_kind != SPRITE_KIND_SKELETON || i_skeleton == nullptr || instance == nullptr || list == nullptr) return false;
    const CSkeletonInstance* own = instance->SkeletonAnimation();
    const float frame = own != nullptr ? fwrap(instance->i_imageindex, float(own->FrameCount(this, 0)))
                                       : instance->i_imageindex;
    // The null names leave an instance's own skeleton with its current animation and skin.
    // Subtracting the instance's position gives the relative point that GetSlotsAtSpritePos
    // expects.
    i_skeleton->GetSlotsAtSpritePos(instance, nullptr, nullptr, frame, instance->i_imagescalex,
                                    instance->i_imagescaley, instance->i_imageangle, x - instance->i_x,
                                    y - instance->i_y, list);
    return true;
}
