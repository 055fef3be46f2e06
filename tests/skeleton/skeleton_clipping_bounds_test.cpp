// Clipping polygons cut into convex pieces and triangles clipped against them, and
// the bounding polygons of a posed skeleton with their tests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "skeleton/skeleton_attachments.h"
#include "skeleton/skeleton_bounds.h"
#include "skeleton/skeleton_clipping.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton_fixture.h"

namespace {

spFloatArray* Floats(std::initializer_list<float> values)
{
    spFloatArray* a = spFloatArray_create(int(values.size()));
    for (float v : values) spFloatArray_add(a, v);
    return a;
}

// Shoelace formula over x, y pairs; the count is in floats, not corners, and the last corner wraps
// to the first. The absolute value makes the result the same for either winding.
double PolygonArea(const spFloatArray* p, int floats)
{
    double area = 0;
    for (int i = 0; i < floats; i += 2) {
        const int j = (i + 2) % floats;
        area += double(p->items[i]) * p->items[j + 1] - double(p->items[j]) * p->items[i + 1];
    }
    return std::fabs(area) / 2;
}

TEST(SkeletonTriangulator, SquaresAndAnL)
{
    spTriangulator* t = spTriangulator_create();
    spFloatArray* square = Floats({0, 0, 10, 0, 10, 10, 0, 10});
    // The triangles and pieces stay the triangulator's: the test disposes just the arrays it made,
    // and reads each result before asking for the next.
    spShortArray* triangles = spTriangulator_triangulate(t, square);
    EXPECT_EQ(triangles->size, 6);
    spArrayFloatArray* pieces = spTriangulator_decompose(t, square, triangles);
    ASSERT_EQ(pieces->size, 1);
    EXPECT_EQ(pieces->items[0]->size, 8);

    // An L of area 300, clockwise as clipping hands it over: the convex pieces cover it exactly.
    spFloatArray* l = Floats({0, 0, 0, 20, 10, 20, 10, 10, 20, 10, 20, 0});
    triangles = spTriangulator_triangulate(t, l);
    // Six corners give 6 - 2 = 4 triangles, so 12 indices.
    EXPECT_EQ(triangles->size, 12);
    pieces = spTriangulator_decompose(t, l, triangles);
    EXPECT_GE(pieces->size, 2);
    double covered = 0;
    for (int i = 0; i < pieces->size; ++i) covered += PolygonArea(pieces->items[i], pieces->items[i]->size);
    EXPECT_NEAR(covered, 300, 1e-3);
    spFloatArray_dispose(square);
    spFloatArray_dispose(l);
    spTriangulator_dispose(t);
}

// Holds raw pointers that its destructor frees, so a copied scene would free them twice. The
// builder is a member and is destroyed after the destructor's body, so the skeleton's data
// outlives the skeleton.
struct ClipScene {
    SkeletonDataBuilder data{{{"root", -1}}};
    spSkeleton* skeleton = nullptr;
    spClippingAttachment* clip = spClippingAttachment_create("clip");
    spSkeletonClipping* clipping = spSkeletonClipping_create();
    explicit ClipScene(std::initializer_list<float> polygon)
    {
        // The slot has to be in the data before the skeleton is created from it, and the world
        // transform has to be computed before clipping, which places the polygon through the
        // slot's bone.
        data.AddSlot("s", 0);
        skeleton = spSkeleton_create(data.Data());
        spSkeleton_updateWorldTransform(skeleton);
        clip->super.vertices = SP_MALLOC(float, int(polygon.size()));
        int i = 0;
        for (float v : polygon) clip->super.vertices[i++] = v;
        clip->super.verticesCount = clip->super.worldVerticesLength = int(polygon.size());
    }
    ~ClipScene()
    {
        spSkeletonClipping_dispose(clipping);
        spAttachment_dispose(&clip->super.super);
        spSkeleton_dispose(skeleton);
    }
};

TEST(SkeletonClipping, TrianglesInsideOutsideAndAcrossAnEdge)
{
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise);
        // From C++17 on, the chosen scene is built directly in this variable; no copy is made and
        // destroyed on the way.
        ClipScene scene = clockwise ? ClipScene({0, 0, 0, 10, 10, 10, 10, 0}) : ClipScene({0, 0, 10, 0, 10, 10, 0, 10});
        EXPECT_EQ(spSkeletonClipping_clipStart(scene.clipping, scene.skeleton->slots[0], scene.clip), 1);
        // Four corners and the first one repeated make 5 * 2 floats.
        EXPECT_EQ(scene.clipping->clippingPolygons->items[0]->size, 10);   // closed
        spClippingAttachment* other = spClippingAttachment_create("other");
        // A second start while a polygon is active returns 0 and leaves the first in force.
        EXPECT_EQ(spSkeletonClipping_clipStart(scene.clipping, scene.skeleton->slots[0], other), 0);
        EXPECT_EQ(scene.clipping->clipAttachment, scene.clip);
        spAttachment_dispose(&other->super.super);

        const unsigned short tri[] = {0, 1, 2};
        const float inside[] = {1, 1, 5, 1, 1, 5}, uvs[] = {0, 0, 1, 0, 0, 1};
        spSkeletonClipping_clipTriangles(scene.clipping, inside, 6, tri, 3, uvs, 2);
        EXPECT_EQ(std::vector<float>(scene.clipping->clippedVertices->items, scene.clipping->clippedVertices->items + 6),
                  std::vector<float>(inside, inside + 6));
        EXPECT_EQ(scene.clipping->clippedTriangles->size, 3);

        const float outside[] = {20, 20, 30, 20, 20, 30};
        // The earlier triangle's output is gone after this call: results are replaced, not
        // appended.
        spSkeletonClipping_clipTriangles(scene.clipping, outside, 6, tri, 3, uvs, 2);
        EXPECT_EQ(scene.clipping->clippedVertices->size, 0);

        // One corner past the right edge: a quadrilateral, two triangles.
        const float across[] = {4, 2, 14, 2, 4, 6};
        // The edge x = 10 cuts the triangle at (10, 2) and, 0.4 of the way from (14, 2) to (4, 6),
        // at (10, 3.6). With (4, 2) and (4, 6) that is four corners, 8 floats; the texture
        // coordinates at the second cut are (0.6, 0.4).
        spSkeletonClipping_clipTriangles(scene.clipping, across, 6, tri, 3, uvs, 2);
        EXPECT_EQ(scene.clipping->clippedVertices->size, 8);
        EXPECT_EQ(scene.clipping->clippedTriangles->size, 6);
        for (int i = 0; i < 8; i += 2) {
            const float x = scene.clipping->clippedVertices->items[i], y = scene.clipping->clippedVertices->items[i + 1];
            EXPECT_LE(x, 10 + 1e-4);
            // The texture triangle maps (4,2)->(0,0), (14,2)->(1,0), (4,6)->(0,1).
            EXPECT_NEAR(scene.clipping->clippedUVs->items[i], (x - 4) / 10, 1e-5);
            EXPECT_NEAR(scene.clipping->clippedUVs->items[i + 1], (y - 2) / 4, 1e-5);
        }
        spSlot* slot = scene.skeleton->slots[0];
        scene.clip->endSlot = nullptr;
        // Clipping ends when the slot's data is the clip's end slot; with a null end slot this
        // call changes nothing.
        spSkeletonClipping_clipEnd(scene.clipping, slot);   // not the end slot
        EXPECT_TRUE(spSkeletonClipping_isClipping(scene.clipping));
        scene.clip->endSlot = slot->data;
        spSkeletonClipping_clipEnd(scene.clipping, slot);
        EXPECT_FALSE(spSkeletonClipping_isClipping(scene.clipping));
    }
}

TEST(SkeletonBounds, PolygonsBoxAndTests)
{
    SkeletonDataBuilder b({{"root", -1}, {"cape", 0, 0, 100}});
    // Skin-required and listed in no skin, the bone stays inactive. Its box would lie at x = 100
    // to 101, so counting it would also push maxX past 20.
    b.Data()->bones[1]->skinRequired = 1;
    b.AddSlot("hit", 0, "box");
    b.AddSlot("also", 0, "box2");
    b.AddSlot("caped", 1, "box3");
    spSkin* skin = b.AddSkin("default");
    const auto box = [&](int slot, const char* name, std::initializer_list<float> v) {
        spBoundingBoxAttachment* a = spBoundingBoxAttachment_create(name);
        a->super.vertices = SP_MALLOC(float, int(v.size()));
        int i = 0;
        for (float f : v) a->super.vertices[i++] = f;
        a->super.verticesCount = a->super.worldVerticesLength = int(v.size());
        // The name matches the one the slot was given in AddSlot, which is how the slot comes to
        // show this box. The skin takes the attachment over; the test does not dispose it.
        spSkin_setAttachment(skin, slot, name, &a->super.super);
        return a;
    };
    spBoundingBoxAttachment* first = box(0, "box", {0, 0, 10, 0, 10, 10, 0, 10});
    box(1, "box2", {5, 5, 20, 5, 20, 20});
    box(2, "box3", {0, 0, 1, 0, 1, 1});
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    spSkeletonBounds* bounds = spSkeletonBounds_create();
    spSkeletonBounds_update(bounds, s, 1);
    EXPECT_EQ(bounds->count, 2);   // the caped bone is inactive
    EXPECT_NEAR(bounds->minX, 0, 1e-5);   // the root's matrix carries cos 90 degrees' rounding
    EXPECT_NEAR(bounds->minY, 0, 1e-5);
    EXPECT_NEAR(bounds->maxX, 20, 1e-5);
    EXPECT_NEAR(bounds->maxY, 20, 1e-5);
    EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, 7, 7), first);   // the first in slot order
    EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, 5, 0), nullptr);  // on a bottom edge: outside
    EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, 0, 5), first);    // on the left edge: inside by even-odd
    // Both ends lie outside the box, so the hit has to come from the crossing; with no change in
    // x, a slope would divide by zero.
    EXPECT_TRUE(spSkeletonBounds_aabbIntersectsSegment(bounds, 5, -5, 5, 25));   // vertical
    EXPECT_FALSE(spSkeletonBounds_aabbIntersectsSegment(bounds, -5, -5, -1, 30));
    EXPECT_EQ(spSkeletonBounds_intersectsSegment(bounds, -5, 5, 15, 5), first);
    EXPECT_NE(spSkeletonBounds_getPolygon(bounds, first), nullptr);

    SkeletonDataBuilder empty({{"root", -1}});
    spSkeleton* none = spSkeleton_create(empty.Data());
    // Reuses the bounds filled above: the earlier polygons must not survive an update with a
    // skeleton that has no boxes.
    spSkeletonBounds_update(bounds, none, 1);
    EXPECT_EQ(bounds->count, 0);
    EXPECT_FALSE(spSkeletonBounds_aabbContainsPoint(bounds, 0, 0));   // the box is inverted
    spSkeleton_dispose(none);
    spSkeletonBounds_dispose(bounds);
    spSkeleton_dispose(s);
}

}  // namespace
