/*
 * Collects the bounding boxes of a posed skeleton as world polygons and answers point and segment
 * queries against them. spSkeletonBounds_update takes a snapshot: it walks the slots, computes one
 * polygon per visible box and, on request, the box around them all. The queries read that
 * snapshot, so it has to be taken again after the pose changes. The cheap axis-aligned tests can
 * rule out a hit before the polygons are walked.
 */
#include "skeleton_bounds.h"

#include <cstring>

#include "skeletal_base.h"
#include "skeleton_attachments.h"
#include "skeleton_pose.h"

namespace {

// The arrays' capacity, which callers never see.
struct BoundsImpl {
    // Must stay first: callers hold a pointer to super, and it is cast back to BoundsImpl.
    spSkeletonBounds super;
    int capacity;
};

}  // namespace

spPolygon* spPolygon_create(int capacity)
{
    spPolygon* self = SP_CALLOC(spPolygon, 1);
    self->capacity = capacity;
    self->vertices = SP_CALLOC(float, capacity > 0 ? capacity : 1);
    return self;
}

void spPolygon_dispose(spPolygon* self)
{
    SP_FREE(self->vertices);
    SP_FREE(self);
}

// Even-odd rule: each edge that crosses the point's height to its left flips the state. In a
// square from 0 to 10, the point (5, 5) has the edge at x = 0 to its left and the one at 10 not,
// so one flip means inside.
int spPolygon_containsPoint(const spPolygon* self, float x, float y)
{
    if (self->count < 2) return 0;
    const float* v = self->vertices;
    int prev = self->count - 2;
    bool inside = false;
    for (int i = 0; i + 1 < self->count; i += 2) {
        const float vy = v[i + 1], py = v[prev + 1];
        // One end counts when strictly below y and the other when at or above it, so a vertex
        // exactly at y is not counted twice for a line passing through it.
        if ((vy < y && py >= y) || (py < y && vy >= y)) {
            if (v[i] + (y - vy) / (py - vy) * (v[prev] - v[i]) < x) inside = !inside;
        }
        prev = i;
    }
    return inside;
}

// Finds where the line through the segment meets the line through each edge, then checks that the
// point lies within both. A segment wholly inside the polygon crosses no edge and gives 0.
int spPolygon_intersectsSegment(const spPolygon* self, float x1, float y1, float x2, float y2)
{
    if (self->count < 2) return 0;
    const float* v = self->vertices;
    const float width12 = x1 - x2, height12 = y1 - y2;
    const float det1 = x1 * y2 - y1 * x2;
    float x3 = v[self->count - 2], y3 = v[self->count - 1];
    const auto between = [](float x, float a, float b) { return (x >= a && x <= b) || (x >= b && x <= a); };
    for (int i = 0; i + 1 < self->count; i += 2) {
        const float x4 = v[i], y4 = v[i + 1];
        const float det2 = x3 * y4 - y3 * x4;
        const float width34 = x3 - x4, height34 = y3 - y4;
        // Zero for parallel lines. The division then yields an infinity or NaN, which fails the
        // range checks, so such an edge is no hit.
        const float det3 = width12 * height34 - height12 * width34;
        const float x = (det1 * width34 - width12 * det2) / det3;
        if (between(x, x3, x4) && between(x, x1, x2)) {
            const float y = (det1 * height34 - height12 * det2) / det3;
            if (between(y, y3, y4) && between(y, y1, y2)) return 1;
        }
        x3 = x4;
        y3 = y4;
    }
    return 0;
}

spSkeletonBounds* spSkeletonBounds_create() { return &SP_CALLOC(BoundsImpl, 1)->super; }

void spSkeletonBounds_dispose(spSkeletonBounds* self)
{
    BoundsImpl* impl = reinterpret_cast<BoundsImpl*>(self);
    // Runs to the capacity, not the count, because polygons beyond the current count are kept for
    // reuse. The attachments are borrowed, so just their array is freed.
    for (int i = 0; i < impl->capacity; ++i)
        if (self->polygons[i] != nullptr) spPolygon_dispose(self->polygons[i]);
    SP_FREE(self->polygons);
    SP_FREE(self->boundingBoxes);
    SP_FREE(impl);
}

void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb)
{
    BoundsImpl* impl = reinterpret_cast<BoundsImpl*>(self);
    if (impl->capacity < skeleton->slotsCount) {
        // The box list is rebuilt below and can be dropped, but the polygon pointers move to the
        // new array so that their vertex buffers are used again.
        SP_FREE(self->boundingBoxes);
        self->boundingBoxes = SP_CALLOC(spBoundingBoxAttachment*, skeleton->slotsCount);
        spPolygon** polygons = SP_CALLOC(spPolygon*, skeleton->slotsCount);
        if (impl->capacity > 0) std::memcpy(polygons, self->polygons, sizeof(spPolygon*) * size_t(impl->capacity));
        SP_FREE(self->polygons);
        self->polygons = polygons;
        impl->capacity = skeleton->slotsCount;
    }
    // An inside-out box that the first vertex replaces. Without boxes, or with updateAabb 0, it
    // stays so and contains no point.
    self->minX = self->minY = 2147483648.0f;
    self->maxX = self->maxY = -2147483648.0f;
    self->count = 0;
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        spSlot* slot = skeleton->slots[i];
        if (!slot->bone->active) continue;
        spAttachment* attachment = slot->attachment;
        if (attachment == nullptr || attachment->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
        spBoundingBoxAttachment* box = reinterpret_cast<spBoundingBoxAttachment*>(attachment);
        self->boundingBoxes[self->count] = box;
        // Entries are packed by count, not by slot index, so both arrays stay parallel. A polygon
        // left from an earlier update is kept if large enough: one with room for 16 floats also
        // serves a box of 8.
        spPolygon* polygon = self->polygons[self->count];
        const int length = box->super.worldVerticesLength;
        if (polygon == nullptr || polygon->capacity < length) {
            if (polygon != nullptr) spPolygon_dispose(polygon);
            self->polygons[self->count] = polygon = spPolygon_create(length);
        }
        polygon->count = length;
        spVertexAttachment_computeWorldVertices(&box->super, slot, 0, length, polygon->vertices, 0, 2);
        if (updateAabb) {
            for (int ii = 0; ii + 1 < length; ii += 2) {
                const float x = polygon->vertices[ii], y = polygon->vertices[ii + 1];
                if (x < self->minX) self->minX = x;
                if (y < self->minY) self->minY = y;
                if (x > self->maxX) self->maxX = x;
                if (y > self->maxY) self->maxY = y;
            }
        }
        ++self->count;
    }
}

int spSkeletonBounds_aabbContainsPoint(const spSkeletonBounds* self, float x, float y)
{
    return x >= self->minX && x <= self->maxX && y >= self->minY && y <= self->maxY;
}

int spSkeletonBounds_aabbIntersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2, float y2)
{
    const float minX = self->minX, minY = self->minY, maxX = self->maxX, maxY = self->maxY;
    // Rejects a segment with both ends on the outer side of one border. For the rest it is enough
    // to test the unbounded line against the four sides.
    if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
        (y1 >= maxY && y2 >= maxY))
        return 0;
    // Infinite for a vertical segment; the last two tests then divide by it and get x1 itself.
    const float m = (y2 - y1) / (x2 - x1);
    float y = m * (minX - x1) + y1;
    if (y > minY && y < maxY) return 1;
    y = m * (maxX - x1) + y1;
    if (y > minY && y < maxY) return 1;
    float x = (minY - y1) / m + x1;
    if (x > minX && x < maxX) return 1;
    x = (maxY - y1) / m + x1;
    if (x > minX && x < maxX) return 1;
    return 0;
}

// Boxes that merely touch do not overlap, whereas the point test above includes the border.
int spSkeletonBounds_aabbIntersectsSkeleton(const spSkeletonBounds* self, const spSkeletonBounds* bounds)
{
    return self->minX < bounds->maxX && self->maxX > bounds->minX && self->minY < bounds->maxY && self->maxY > bounds->minY;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* self, float x, float y)
{
    for (int i = 0; i < self->count; ++i)
        if (spPolygon_containsPoint(self->polygons[i], x, y)) return self->boundingBoxes[i];
    return nullptr;
}

// With overlapping boxes the first in the skeleton's slot order wins, as in the point query.
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2, float y2)
{
    for (int i = 0; i < self->count; ++i)
        if (spPolygon_intersectsSegment(self->polygons[i], x1, y1, x2, y2)) return self->boundingBoxes[i];
    return nullptr;
}

spPolygon* spSkeletonBounds_getPolygon(const spSkeletonBounds* self, const spBoundingBoxAttachment* boundingBox)
{
    for (int i = 0; i < self->count; ++i)
        if (self->boundingBoxes[i] == boundingBox) return self->polygons[i];
    return nullptr;
}
