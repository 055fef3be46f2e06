// Clipping of a skeleton's textured triangles to a clipping attachment's polygon on
// the CPU: the polygon is split into convex pieces (ear clipping, then merging the
// triangles into convex fans), and every later triangle is clipped against them.
#pragma once

#include "skeletal_base.h"

struct spSlot;
struct spClippingAttachment;

struct spTriangulator {
    spArrayFloatArray* convexPolygons;
    spArrayShortArray* convexPolygonsIndices;
    spShortArray* indicesArray;
    spIntArray* isConcaveArray;
    spShortArray* triangles;
    spArrayFloatArray* polygonPool;
    spArrayShortArray* polygonIndicesPool;
};

spTriangulator* spTriangulator_create();
void spTriangulator_dispose(spTriangulator* self);
spShortArray* spTriangulator_triangulate(spTriangulator* self, spFloatArray* verticesArray);
spArrayFloatArray* spTriangulator_decompose(spTriangulator* self, spFloatArray* verticesArray, spShortArray* triangles);

struct spSkeletonClipping {
    spTriangulator* triangulator;
    spFloatArray* clippingPolygon;
    spFloatArray* clipOutput;
    spFloatArray* clippedVertices;
    spFloatArray* clippedUVs;
    spUnsignedShortArray* clippedTriangles;
    spFloatArray* scratch;
    spClippingAttachment* clipAttachment;
    spArrayFloatArray* clippingPolygons;
};

spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* self);
int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip);
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* self);
int spSkeletonClipping_isClipping(const spSkeletonClipping* self);
void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs, int stride);
