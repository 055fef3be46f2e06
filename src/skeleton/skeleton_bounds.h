// The world polygons of a posed skeleton's bounding-box attachments, with their
// axis-aligned box, for point and segment tests.
#pragma once

// Pointers suffice here, so the header needs neither the pose nor the attachment definitions.
struct spSkeleton;
struct spBoundingBoxAttachment;

// The vertices are x, y pairs without a repeated end point. count and capacity are in floats, so a
// quad has a count of 8.
struct spPolygon {
    float* vertices;
    int count;
    int capacity;
};

// Entry i of boundingBoxes belongs to entry i of polygons, and entries from count on are not
// current.
struct spSkeletonBounds {
    int count;
    spBoundingBoxAttachment** boundingBoxes;
    spPolygon** polygons;
    float minX, minY, maxX, maxY;
};

spPolygon* spPolygon_create(int capacity);
void spPolygon_dispose(spPolygon* self);
int spPolygon_containsPoint(const spPolygon* self, float x, float y);
int spPolygon_intersectsSegment(const spPolygon* self, float x1, float y1, float x2, float y2);

spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* self);
// Has to run before the queries below and again after each pose change. With updateAabb 0 the aabb
// queries find nothing.
void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb);
int spSkeletonBounds_aabbContainsPoint(const spSkeletonBounds* self, float x, float y);
int spSkeletonBounds_aabbIntersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2, float y2);
int spSkeletonBounds_aabbIntersectsSkeleton(const spSkeletonBounds* self, const spSkeletonBounds* bounds);
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* self, float x, float y);
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2, float y2);
// Looks the attachment up by address; null when the last update did not include it.
spPolygon* spSkeletonBounds_getPolygon(const spSkeletonBounds* self, const spBoundingBoxAttachment* boundingBox);
