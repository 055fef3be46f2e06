/*
 * Cuts textured triangles to the shape of a clipping attachment, which may be concave.
 * spSkeletonClipping_clipStart computes the world outline, turns it clockwise, splits it into
 * triangles by ear clipping and merges these into convex pieces. spSkeletonClipping_clipTriangles
 * then cuts each incoming triangle against the pieces and collects vertices, texture coordinates
 * and indices until the end slot is reached. The triangulator owns the pieces and recycles their
 * arrays through pools, so they last until its next decomposition.
 */
#include "skeleton_clipping.h"

#include <cmath>
#include <initializer_list>

#include "skeleton_attachments.h"
#include "skeleton_data.h"
#include "skeleton_pose.h"

namespace {

// True when the three points turn clockwise with y pointing up: (0,0), (0,1), (1,0) gives 1. Zero
// counts as true, so points on one line make a convex corner.
bool PositiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y)
{
    return p1x * (p3y - p2y) + p2x * (p1y - p3y) + p3x * (p2y - p1y) >= 0;
}

bool IsConcave(int index, int vertexCount, const float* vertices, const int16_t* indices)
{
    // The ring wraps at both ends, and the shift turns a vertex index into the offset of its x.
    // The test assumes a clockwise polygon, in which a counterclockwise turn is a dent.
    const int previous = indices[(vertexCount + index - 1) % vertexCount] << 1;
    const int current = indices[index] << 1;
    const int next = indices[(index + 1) % vertexCount] << 1;
    return !PositiveArea(vertices[previous], vertices[previous + 1], vertices[current], vertices[current + 1],
                         vertices[next], vertices[next + 1]);
}

// 1 for a clockwise turn with y up, -1 for the other way; three points on one line give 1.
int Winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y)
{
    const float px = p2x - p1x, py = p2y - p1y;
    return p3x * py - p3y * px + px * p1y - p1x * py >= 0 ? 1 : -1;
}

// Reuses a pooled array where possible. The array leaves the pool, so the caller has to put it in
// the list of pieces or back in the pool, since these are the places spTriangulator_dispose looks.
// It is cleared because a recycled array still holds its last contents.
spFloatArray* TakePolygon(spTriangulator* t)
{
    spFloatArray* p = t->polygonPool->size > 0 ? spArrayFloatArray_pop(t->polygonPool) : spFloatArray_create(16);
    spFloatArray_clear(p);
    return p;
}

spShortArray* TakeIndices(spTriangulator* t)
{
    spShortArray* p = t->polygonIndicesPool->size > 0 ? spArrayShortArray_pop(t->polygonIndicesPool) : spShortArray_create(16);
    spShortArray_clear(p);
    return p;
}

void MakeClockwise(spFloatArray* polygon)
{
    float* v = polygon->items;
    const int n = polygon->size;
    if (n < 2) return;
    // Twice the signed area, starting with the edge that closes the polygon. Negative means
    // already clockwise. (0,0), (1,0), (0,1) gives 1 and is reversed to (0,1), (1,0), (0,0).
    float area = v[n - 2] * v[1] - v[0] * v[n - 1];
    for (int i = 0; i + 3 < n; i += 2) area += v[i] * v[i + 3] - v[i + 2] * v[i + 1];
    if (area < 0) return;
    for (int i = 0, last = n - 2, half = n >> 1; i < half; i += 2) {
        const int other = last - i;
        const float x = v[i], y = v[i + 1];
        v[i] = v[other];
        v[i + 1] = v[other + 1];
        v[other] = x;
        v[other + 1] = y;
    }
}

// One triangle against one closed convex piece; true when the triangle was cut (the
// result, possibly empty, is in clipOutput).
bool Clip(spSkeletonClipping* self, float x1, float y1, float x2, float y2, float x3, float y3, spFloatArray* clippingArea,
          spFloatArray* output)
{
    spFloatArray* originalOutput = output;
    bool clipped = false;
    spFloatArray* input;
    // Each pass over a clipping edge swaps the two buffers, so the start is chosen by parity to
    // let the last pass write to the caller's array. A closed quad has 10 floats and four edges,
    // hence three swaps: starting in scratch, it ends in the caller's output.
    if (clippingArea->size % 4 >= 2) {
        input = output;
        output = self->scratch;
    } else {
        input = self->scratch;
    }
    spFloatArray_clear(input);
    // The first corner is repeated at the end so that the loop can read each triangle edge as two
    // neighbouring points.
    for (float v : {x1, y1, x2, y2, x3, y3, x1, y1}) spFloatArray_add(input, v);
    spFloatArray_clear(output);
    const float* area = clippingArea->items;
    const int areaLast = clippingArea->size - 4;
    for (int i = 0;; i += 2) {
        const float edgeX = area[i], edgeY = area[i + 1], edgeX2 = area[i + 2], edgeY2 = area[i + 3];
        const float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;
        const float* in = input->items;
        const int inputLength = input->size - 2, outputStart = output->size;
        for (int ii = 0; ii < inputLength; ii += 2) {
            const float inputX = in[ii], inputY = in[ii + 1], inputX2 = in[ii + 2], inputY2 = in[ii + 3];
            // Inside is the right-hand side of a clockwise edge; a point exactly on the edge
            // counts as outside. For the edge (0,0) to (0,10) the expression is 10 * x, so points
            // with positive x are kept.
            const bool side2 = deltaX * (inputY2 - edgeY2) - deltaY * (inputX2 - edgeX2) > 0;
            const auto intersection = [&](float& ix, float& iy) {
                const float c0 = inputY2 - inputY, c2 = inputX2 - inputX;
                const float s = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
                // ua is the position along the clipping edge, not limited to 0 to 1, because each
                // edge cuts as an endless line. For nearly parallel lines the division is avoided
                // and the edge's start is used.
                if (std::fabs(s) > 0.000001f) {
                    const float ua = (c2 * (edgeY - inputY) - c0 * (edgeX - inputX)) / s;
                    ix = edgeX + (edgeX2 - edgeX) * ua;
                    iy = edgeY + (edgeY2 - edgeY) * ua;
                } else {
                    ix = edgeX;
                    iy = edgeY;
                }
            };
            // The four cases of cutting one triangle edge: inside to inside keeps the second
            // point, leaving adds the crossing, entering adds the crossing and the second point,
            // and staying outside adds nothing. All but the first mark the triangle as cut.
            if (deltaX * (inputY - edgeY2) - deltaY * (inputX - edgeX2) > 0) {
                if (side2) {
                    spFloatArray_add(output, inputX2);
                    spFloatArray_add(output, inputY2);
                    continue;
                }
                float ix, iy;
                intersection(ix, iy);
                spFloatArray_add(output, ix);
                spFloatArray_add(output, iy);
            } else if (side2) {
                float ix, iy;
                intersection(ix, iy);
                spFloatArray_add(output, ix);
                spFloatArray_add(output, iy);
                spFloatArray_add(output, inputX2);
                spFloatArray_add(output, inputY2);
            }
            clipped = true;
        }
        // An empty result still returns true. False would tell the caller that the triangle lies
        // wholly inside and may be copied unchanged.
        if (outputStart == output->size) {   // all edges outside
            spFloatArray_clear(originalOutput);
            return true;
        }
        // Closes the ring again, since the next pass reads neighbouring points the way this one
        // did. The repeated point is removed after the last pass.
        spFloatArray_add(output, output->items[0]);
        spFloatArray_add(output, output->items[1]);
        if (i == areaLast) break;
        spFloatArray* swap = output;
        output = input;
        // The old input becomes the new output and must be emptied before points are added.
        spFloatArray_clear(output);
        input = swap;
    }
    if (originalOutput != output) {
        spFloatArray_clear(originalOutput);
        spFloatArray_addAllValues(originalOutput, output->items, 0, output->size - 2);
    } else {
        spFloatArray_setSize(originalOutput, originalOutput->size - 2);
    }
    return clipped;
}

}  // namespace

// ---------------------------------------------------------------- triangulator

spTriangulator* spTriangulator_create()
{
    spTriangulator* t = SP_CALLOC(spTriangulator, 1);
    t->convexPolygons = spArrayFloatArray_create(16);
    t->convexPolygonsIndices = spArrayShortArray_create(16);
    t->indicesArray = spShortArray_create(128);
    t->isConcaveArray = spIntArray_create(128);
    t->triangles = spShortArray_create(128);
    t->polygonPool = spArrayFloatArray_create(16);
    t->polygonIndicesPool = spArrayShortArray_create(128);
    return t;
}

void spTriangulator_dispose(spTriangulator* t)
{
    // An array is either in use or in a pool, so walking both lists frees each one once.
    for (spArrayFloatArray* list : {t->convexPolygons, t->polygonPool}) {
        for (int i = 0; i < list->size; ++i) spFloatArray_dispose(list->items[i]);
        spArrayFloatArray_dispose(list);
    }
    for (spArrayShortArray* list : {t->convexPolygonsIndices, t->polygonIndicesPool}) {
        for (int i = 0; i < list->size; ++i) spShortArray_dispose(list->items[i]);
        spArrayShortArray_dispose(list);
    }
    spShortArray_dispose(t->indicesArray);
    spIntArray_dispose(t->isConcaveArray);
    spShortArray_dispose(t->triangles);
    SP_FREE(t);
}

// Ear clipping: cut off a convex corner whose triangle holds no other vertex, and repeat until
// three vertices remain. Five vertices give three triangles, nine indices. The polygon has to be
// clockwise. The result belongs to the triangulator and is overwritten by the next call.
spShortArray* spTriangulator_triangulate(spTriangulator* t, spFloatArray* verticesArray)
{
    const float* vertices = verticesArray->items;
    int vertexCount = verticesArray->size >> 1;
    spShortArray* indicesArray = t->indicesArray;
    spShortArray_clear(indicesArray);
    // The ring of vertices not yet cut off. The concave flags run parallel to it, so every removal
    // has to be made in both.
    int16_t* indices = spShortArray_setSize(indicesArray, vertexCount)->items;
    for (int i = 0; i < vertexCount; ++i) indices[i] = int16_t(i);
    int* isConcave = spIntArray_setSize(t->isConcaveArray, vertexCount)->items;
    for (int i = 0; i < vertexCount; ++i) isConcave[i] = IsConcave(i, vertexCount, vertices, indices);
    spShortArray* triangles = t->triangles;
    spShortArray_clear(triangles);
    spShortArray_ensureCapacity(triangles, vertexCount > 2 ? (vertexCount - 2) * 4 : 0);

    while (vertexCount > 3) {
        int previous = vertexCount - 1, i = 0, next = 1;
        for (;;) {
            bool ear = false;
            if (!isConcave[i]) {
                const int p1 = indices[previous] << 1, p2 = indices[i] << 1, p3 = indices[next] << 1;
                const float p1x = vertices[p1], p1y = vertices[p1 + 1];
                const float p2x = vertices[p2], p2y = vertices[p2 + 1];
                const float p3x = vertices[p3], p3y = vertices[p3 + 1];
                ear = true;
                // Checks the vertices outside the candidate ear. Convex ones are skipped: if any
                // vertex lies in the ear, a concave one does too.
                for (int ii = (next + 1) % vertexCount; ii != previous; ii = (ii + 1) % vertexCount) {
                    if (!isConcave[ii]) continue;
                    const int v = indices[ii] << 1;
                    const float vx = vertices[v], vy = vertices[v + 1];
                    // A vertex on the border of the ear counts as inside, because PositiveArea
                    // accepts zero.
                    if (PositiveArea(p3x, p3y, p1x, p1y, vx, vy) && PositiveArea(p1x, p1y, p2x, p2y, vx, vy) &&
                        PositiveArea(p2x, p2y, p3x, p3y, vx, vy)) {
                        ear = false;
                        break;
                    }
                }
            }
            if (ear) break;
            // A full round without an ear, as crossing or degenerate outlines can cause. Walking
            // back to the nearest convex vertex, or to index 0, still cuts something off, so the
            // outer loop is sure to end.
            if (next == 0) {
                do {
                    if (!isConcave[i]) break;
                    --i;
                } while (i > 0);
                break;
            }
            previous = i;
            i = next;
            next = (next + 1) % vertexCount;
        }
        spShortArray_add(triangles, indices[(vertexCount + i - 1) % vertexCount]);
        spShortArray_add(triangles, indices[i]);
        spShortArray_add(triangles, indices[(i + 1) % vertexCount]);
        spShortArray_removeAt(indicesArray, i);
        spIntArray_removeAt(t->isConcaveArray, i);
        // Lowered before the neighbours are tested, because the wrap-around uses the new count.
        // Cutting entry 4 of 5 leaves 4, so the previous neighbour is entry 3 and the next wraps
        // to 0. The angles of the other vertices have not changed.
        --vertexCount;
        const int previousIndex = (vertexCount + i - 1) % vertexCount;
        const int nextIndex = i == vertexCount ? 0 : i;
        isConcave[previousIndex] = IsConcave(previousIndex, vertexCount, vertices, indices);
        isConcave[nextIndex] = IsConcave(nextIndex, vertexCount, vertices, indices);
    }
    // The last three vertices need no test; the order 2, 0, 1 matches the previous, current, next
    // order used above.
    if (vertexCount == 3) {
        spShortArray_add(triangles, indices[2]);
        spShortArray_add(triangles, indices[0]);
        spShortArray_add(triangles, indices[1]);
    }
    return triangles;
}

// Joins triangles into larger convex pieces so that clipping has fewer shapes to go through. A
// first pass grows fans around a shared first vertex, and a second attaches leftover triangles.
// The returned list stays the triangulator's property.
spArrayFloatArray* spTriangulator_decompose(spTriangulator* t, spFloatArray* verticesArray, spShortArray* trianglesArray)
{
    const float* vertices = verticesArray->items;
    spArrayFloatArray* convexPolygons = t->convexPolygons;
    // The pieces of the last call go back to the pools here, which ends the life of any list
    // handed out before.
    for (int i = 0; i < convexPolygons->size; ++i) spArrayFloatArray_add(t->polygonPool, convexPolygons->items[i]);
    spArrayFloatArray_clear(convexPolygons);
    spArrayShortArray* convexIndices = t->convexPolygonsIndices;
    for (int i = 0; i < convexIndices->size; ++i) spArrayShortArray_add(t->polygonIndicesPool, convexIndices->items[i]);
    spArrayShortArray_clear(convexIndices);

    spShortArray* polygonIndices = TakeIndices(t);
    spFloatArray* polygon = TakePolygon(t);
    int fanBaseIndex = -1, lastWinding = 0;
    const int16_t* triangles = trianglesArray->items;
    for (int i = 0, n = trianglesArray->size; i < n; i += 3) {
        // Doubled indices, that is, float offsets. The index lists of the pieces hold these same
        // doubled values, so they compare with each other but not with the triangle array.
        const int t1 = triangles[i] << 1, t2 = triangles[i + 1] << 1, t3 = triangles[i + 2] << 1;
        const float x1 = vertices[t1], y1 = vertices[t1 + 1];
        const float x2 = vertices[t2], y2 = vertices[t2 + 1];
        const float x3 = vertices[t3], y3 = vertices[t3 + 1];
        bool merged = false;
        if (fanBaseIndex == t1) {
            const int o = polygon->size - 4;
            const float* p = polygon->items;
            // The new point may join if the turns at the end and at the start of the ring go the
            // same way as the piece's own winding; otherwise the piece would get a dent.
            const int winding1 = Winding(p[o], p[o + 1], p[o + 2], p[o + 3], x3, y3);
            const int winding2 = Winding(x3, y3, p[0], p[1], p[2], p[3]);
            if (winding1 == lastWinding && winding2 == lastWinding) {
                spFloatArray_add(polygon, x3);
                spFloatArray_add(polygon, y3);
                spShortArray_add(polygonIndices, int16_t(t3));
                merged = true;
            }
        }
        if (!merged) {
            // The array is empty here just for the first triangle, before a fan exists; it goes
            // back to the pool rather than into the result.
            if (polygon->size > 0) {
                spArrayFloatArray_add(convexPolygons, polygon);
                spArrayShortArray_add(convexIndices, polygonIndices);
            } else {
                spArrayFloatArray_add(t->polygonPool, polygon);
                spArrayShortArray_add(t->polygonIndicesPool, polygonIndices);
            }
            polygon = TakePolygon(t);
            for (float v : {x1, y1, x2, y2, x3, y3}) spFloatArray_add(polygon, v);
            polygonIndices = TakeIndices(t);
            for (int v : {t1, t2, t3}) spShortArray_add(polygonIndices, int16_t(v));
            lastWinding = Winding(x1, y1, x2, y2, x3, y3);
            fanBaseIndex = t1;
        }
    }
    if (polygon->size > 0) {
        spArrayFloatArray_add(convexPolygons, polygon);
        spArrayShortArray_add(convexIndices, polygonIndices);
    } else {
        spArrayFloatArray_add(t->polygonPool, polygon);
        spArrayShortArray_add(t->polygonIndicesPool, polygonIndices);
    }

    for (int i = 0, n = convexPolygons->size; i < n; ++i) {
        polygonIndices = convexIndices->items[i];
        // Emptied by an earlier merge; such entries stay in place until the cleanup below.
        if (polygonIndices->size == 0) continue;
        const int firstIndex = polygonIndices->items[0], lastIndex = polygonIndices->items[polygonIndices->size - 1];
        polygon = convexPolygons->items[i];
        int o = polygon->size - 4;
        float prevPrevX = polygon->items[o], prevPrevY = polygon->items[o + 1];
        float prevX = polygon->items[o + 2], prevY = polygon->items[o + 3];
        const float firstX = polygon->items[0], firstY = polygon->items[1];
        const float secondX = polygon->items[2], secondY = polygon->items[3];
        const int winding = Winding(prevPrevX, prevPrevY, prevX, prevY, firstX, firstY);
        for (int ii = 0; ii < n; ++ii) {
            if (ii == i) continue;
            spShortArray* otherIndices = convexIndices->items[ii];
            // Single triangles alone are absorbed. The match needs the triangle's first edge to
            // run from this piece's first vertex to its last, the edge that closes the ring.
            if (otherIndices->size != 3) continue;
            const int otherFirstIndex = otherIndices->items[0], otherSecondIndex = otherIndices->items[1],
                      otherLastIndex = otherIndices->items[2];
            spFloatArray* otherPoly = convexPolygons->items[ii];
            const float x3 = otherPoly->items[otherPoly->size - 2], y3 = otherPoly->items[otherPoly->size - 1];
            if (otherFirstIndex != firstIndex || otherSecondIndex != lastIndex) continue;
            const int winding1 = Winding(prevPrevX, prevPrevY, prevX, prevY, x3, y3);
            const int winding2 = Winding(x3, y3, firstX, firstY, secondX, secondY);
            if (winding1 == winding && winding2 == winding) {
                // The absorbed triangle is emptied, not removed, so that i, ii and n stay valid
                // during the scan.
                spFloatArray_clear(otherPoly);
                spShortArray_clear(otherIndices);
                spFloatArray_add(polygon, x3);
                spFloatArray_add(polygon, y3);
                spShortArray_add(polygonIndices, int16_t(otherLastIndex));
                prevPrevX = prevX;
                prevPrevY = prevY;
                prevX = x3;
                prevY = y3;
                ii = 0;
            }
        }
    }
    // Runs backwards so that a removal does not shift entries still to be visited. Both lists lose
    // the same index and stay parallel.
    for (int i = convexPolygons->size - 1; i >= 0; --i) {
        polygon = convexPolygons->items[i];
        if (polygon->size > 0) continue;
        spArrayFloatArray_removeAt(convexPolygons, i);
        spArrayFloatArray_add(t->polygonPool, polygon);
        polygonIndices = convexIndices->items[i];
        spArrayShortArray_removeAt(convexIndices, i);
        spArrayShortArray_add(t->polygonIndicesPool, polygonIndices);
    }
    return convexPolygons;
}

// ---------------------------------------------------------------- clipping

spSkeletonClipping* spSkeletonClipping_create()
{
    spSkeletonClipping* c = SP_CALLOC(spSkeletonClipping, 1);
    c->triangulator = spTriangulator_create();
    c->clippingPolygon = spFloatArray_create(128);
    c->clipOutput = spFloatArray_create(128);
    c->clippedVertices = spFloatArray_create(128);
    c->clippedUVs = spFloatArray_create(128);
    c->clippedTriangles = spUnsignedShortArray_create(128);
    // The second buffer that Clip alternates with clipOutput.
    c->scratch = spFloatArray_create(128);
    return c;
}

// clippingPolygons is not freed here, because it points into the triangulator, which releases it.
void spSkeletonClipping_dispose(spSkeletonClipping* c)
{
    spTriangulator_dispose(c->triangulator);
    for (spFloatArray* a : {c->clippingPolygon, c->clipOutput, c->clippedVertices, c->clippedUVs, c->scratch})
        spFloatArray_dispose(a);
    spUnsignedShortArray_dispose(c->clippedTriangles);
    SP_FREE(c);
}

int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip)
{
    // One clip at a time: a second start while one is active changes nothing and returns 0.
    if (self->clipAttachment != nullptr) return 0;
    self->clipAttachment = clip;
    const int n = clip->super.worldVerticesLength;
    float* vertices = spFloatArray_setSize(self->clippingPolygon, n)->items;
    spVertexAttachment_computeWorldVertices(&clip->super, slot, 0, n, vertices, 0, 2);
    // Has to come before the triangulation, whose test for concave corners relies on this
    // direction.
    MakeClockwise(self->clippingPolygon);
    spShortArray* triangles = spTriangulator_triangulate(self->triangulator, self->clippingPolygon);
    self->clippingPolygons = spTriangulator_decompose(self->triangulator, self->clippingPolygon, triangles);
    for (int i = 0; i < self->clippingPolygons->size; ++i) {
        spFloatArray* polygon = self->clippingPolygons->items[i];
        // Clip needs each piece clockwise to tell inside from outside, and closed to read its last
        // edge. Repeating the first point turns a quad's 8 floats into 10.
        MakeClockwise(polygon);
        spFloatArray_add(polygon, polygon->items[0]);
        spFloatArray_add(polygon, polygon->items[1]);
    }
    return self->clippingPolygons->size;
}

// Meant to be called for each slot passed; it does nothing until the slot is the one where the
// attachment ends.
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot)
{
    if (self->clipAttachment != nullptr && self->clipAttachment->endSlot == slot->data) spSkeletonClipping_clipEnd2(self);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* self)
{
    if (self->clipAttachment == nullptr) return;
    self->clipAttachment = nullptr;
    // Drops the pointer alone; the pieces stay with the triangulator for reuse. The results are
    // cleared too, so they have to be used before the clip ends.
    self->clippingPolygons = nullptr;
    spFloatArray_clear(self->clippedVertices);
    spFloatArray_clear(self->clippedUVs);
    spUnsignedShortArray_clear(self->clippedTriangles);
    spFloatArray_clear(self->clippingPolygon);
}

int spSkeletonClipping_isClipping(const spSkeletonClipping* self) { return self->clipAttachment != nullptr; }

// Needs an active clip, as clippingPolygons is null otherwise. trianglesLength counts indices, and
// stride is the distance in floats between vertices, the same for positions and texture
// coordinates. Each call replaces the results of the last.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, const float* vertices, int, const unsigned short* triangles,
                                      int trianglesLength, const float* uvs, int stride)
{
    spFloatArray* clipOutput = self->clipOutput;
    spFloatArray* clippedVertices = self->clippedVertices;
    spFloatArray* clippedUVs = self->clippedUVs;
    spUnsignedShortArray* clippedTriangles = self->clippedTriangles;
    spFloatArray** polygons = self->clippingPolygons->items;
    const int polygonsCount = self->clippingPolygons->size;
    // Number of the next output vertex, while s below counts floats and is twice as large. Output
    // indices are 16 bits wide.
    unsigned short index = 0;
    spFloatArray_clear(clippedVertices);
    spFloatArray_clear(clippedUVs);
    spUnsignedShortArray_clear(clippedTriangles);
    for (int i = 0; i < trianglesLength; i += 3) {
        int vertexOffset = triangles[i] * stride;
        const float x1 = vertices[vertexOffset], y1 = vertices[vertexOffset + 1];
        const float u1 = uvs[vertexOffset], v1 = uvs[vertexOffset + 1];
        vertexOffset = triangles[i + 1] * stride;
        const float x2 = vertices[vertexOffset], y2 = vertices[vertexOffset + 1];
        const float u2 = uvs[vertexOffset], v2 = uvs[vertexOffset + 1];
        vertexOffset = triangles[i + 2] * stride;
        const float x3 = vertices[vertexOffset], y3 = vertices[vertexOffset + 1];
        const float u3 = uvs[vertexOffset], v3 = uvs[vertexOffset + 1];
        for (int p = 0; p < polygonsCount; ++p) {
            const int s = clippedVertices->size;
            if (Clip(self, x1, y1, x2, y2, x3, y3, polygons[p], clipOutput)) {
                const int clipOutputLength = clipOutput->size;
                // The triangle lies outside this piece but may still meet another. A cut triangle
                // also goes on to the next piece, since parts of it can lie in several.
                if (clipOutputLength == 0) continue;
                // Terms for the weights of the three corners. For (0,0), (4,0), (0,4), d is 1/16;
                // the point (2,0) has c0 = 2 and c1 = -4, so a = 0.5, b = 0.5 and c = 0, and its
                // texture coordinates lie halfway between the first two corners.
                const float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
                const float d = 1 / (d0 * d2 + d1 * (y1 - y3));
                const int clipOutputCount = clipOutputLength >> 1;
                const float* out = clipOutput->items;
                float* clippedVerticesItems = spFloatArray_setSize(clippedVertices, s + clipOutputCount * 2)->items;
                float* clippedUVsItems = spFloatArray_setSize(clippedUVs, s + clipOutputCount * 2)->items;
                for (int ii = 0; ii < clipOutputLength; ii += 2) {
                    const float x = out[ii], y = out[ii + 1];
                    clippedVerticesItems[s + ii] = x;
                    clippedVerticesItems[s + ii + 1] = y;
                    const float c0 = x - x3, c1 = y - y3;
                    const float a = (d0 * c0 + d1 * c1) * d, b = (d4 * c0 + d2 * c1) * d, c = 1 - a - b;
                    clippedUVsItems[s + ii] = u1 * a + u2 * b + u3 * c;
                    clippedUVsItems[s + ii + 1] = v1 * a + v2 * b + v3 * c;
                }
                // The cut shape is convex, so a fan from its first point covers it: five points
                // give the triangles 0 1 2, 0 2 3 and 0 3 4, offset by index.
                for (int ii = 1; ii < clipOutputCount - 1; ++ii) {
                    spUnsignedShortArray_add(clippedTriangles, index);
                    spUnsignedShortArray_add(clippedTriangles, uint16_t(index + ii));
                    spUnsignedShortArray_add(clippedTriangles, uint16_t(index + ii + 1));
                }
                index = uint16_t(index + clipOutputCount);
            } else {
                // The triangle lies wholly in this piece and is copied as it is. The pieces do not
                // overlap, so the others are skipped by the break; going on would just test it
                // against shapes it cannot enter.
                float* clippedVerticesItems = spFloatArray_setSize(clippedVertices, s + 6)->items;
                float* clippedUVsItems = spFloatArray_setSize(clippedUVs, s + 6)->items;
                const float xs[6] = {x1, y1, x2, y2, x3, y3}, us[6] = {u1, v1, u2, v2, u3, v3};
                for (int k = 0; k < 6; ++k) {
                    clippedVerticesItems[s + k] = xs[k];
                    clippedUVsItems[s + k] = us[k];
                }
                for (int k = 0; k < 3; ++k) spUnsignedShortArray_add(clippedTriangles, uint16_t(index + k));
                index = uint16_t(index + 3);
                break;
            }
        }
    }
}
