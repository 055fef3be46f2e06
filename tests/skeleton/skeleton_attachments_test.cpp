// Attachments: corners and texture coordinates of regions and meshes, world vertices
// of weighted and unweighted vertex attachments, reference counts, copies and the
// loader's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "skeleton/skeleton_attachments.h"
#include "skeleton/skeleton_pose.h"

namespace {

std::vector<float> Floats(const float* f, int n) { return std::vector<float>(f, f + n); }

// A failed size check leaves this helper, not the calling test. It comes first so that the loop
// cannot read past the end of want.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance = 1e-5f)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "at " << i;
}

// A bone with the identity matrix and a position, b and c being zero from the initialiser. It
// belongs to no skeleton until a caller sets one.
spBone Bone(float worldX, float worldY)
{
    spBone bone{};
    bone.a = bone.d = 1;
    bone.worldX = worldX;
    bone.worldY = worldY;
    return bone;
}

// The packed and the original size both equal the attachment's size, so one image unit is one
// world unit and nothing is trimmed.
spRegionAttachment* UntrimmedRegion(float width, float height)
{
    spRegionAttachment* r = spRegionAttachment_create("r");
    r->width = width;
    r->height = height;
    r->regionWidth = r->regionOrigWidth = int32_t(width);
    r->regionHeight = r->regionOrigHeight = int32_t(height);
    return r;
}

TEST(SkeletonAttachments, RegionCornersAndWorldVertices)
{
    spRegionAttachment* r = UntrimmedRegion(40, 20);
    // The offsets are derived here, so the call is repeated after the size or rotation changes
    // below. The corners run bottom-left, top-left, top-right, bottom-right around the centre.
    spRegionAttachment_updateOffset(r);
    EXPECT_EQ(Floats(r->offset, 8), (std::vector<float>{-20, -10, -20, 10, 20, 10, 20, -10}));

    spBone bone = Bone(100, 50);
    // Four corners at a stride of 4 take 16 floats, of which two per corner are written. The first
    // is (20, -10) + (100, 50) = (120, 40); the zeros between show that the gaps stay untouched.
    float world[16] = {};
    spRegionAttachment_computeWorldVertices(r, &bone, world, 0, 4);   // bottom-right first, 4 floats apart
    EXPECT_EQ(Floats(world, 16), (std::vector<float>{120, 40, 0, 0, 80, 40, 0, 0, 80, 60, 0, 0, 120, 60, 0, 0}));

    r->rotation = 90;
    spRegionAttachment_updateOffset(r);
    // A quarter turn takes (x, y) to (-y, x), so (-20, -10) becomes (10, -20); the tolerance
    // allows for a cosine of 90 degrees that is not exactly zero.
    ExpectNear(Floats(r->offset, 2), {10, -20});

    // A trimmed image sits inside its untrimmed box, scaled with it.
    r->rotation = 0;
    // The original size is still 40 x 20, so the scale is 80 / 40 = 2. Left is -80 / 2 + 10 * 2 =
    // -20 and right is -20 + 20 * 2 = 20; bottom and top come to -10 and 10 in the same way.
    r->width = 80;
    r->height = 40;
    r->regionWidth = 20;
    r->regionHeight = 10;
    r->regionOffsetX = 10;
    r->regionOffsetY = 5;
    spRegionAttachment_updateOffset(r);
    EXPECT_EQ(Floats(r->offset, 8), (std::vector<float>{-20, -10, -20, 10, 20, 10, 20, -10}));
    spAttachment_dispose(&r->super);
}

TEST(SkeletonAttachments, TextureCoordinates)
{
    spRegionAttachment* r = spRegionAttachment_create("r");
    spRegionAttachment_setUVs(r, 0, 0, 0.5f, 0.25f, 90);
    EXPECT_EQ(Floats(r->uvs, 8), (std::vector<float>{0.5f, 0, 0.5f, 0.25f, 0, 0.25f, 0, 0}));
    // Unturned, the pairs are (u2, v2), (u, v2), (u, v), (u2, v); at 90 the same cycle starts with
    // (u2, v).
    spRegionAttachment_setUVs(r, 0, 0, 0.5f, 0.25f, 0);
    EXPECT_EQ(Floats(r->uvs, 8), (std::vector<float>{0.5f, 0.25f, 0, 0.25f, 0, 0, 0.5f, 0}));
    spAttachment_dispose(&r->super);

    // An untrimmed 64 x 32 image, unrotated at (0.5, 0.5)-(1, 1) and turned on the page
    // (worked by hand from the mapping's table).
    struct Case {
        int degrees;
        float u, v, u2, v2;
        std::vector<float> want;   // region uv (0,0), (1,0), (0,1)
    };
    // At 90 the image's x axis runs against v and its y axis along u: uv (0, 0) gives (u, v2) =
    // (0.25, 0.5) and (1, 0) gives (u, v) = (0.25, 0).
    const Case cases[] = {
        {0, 0.5f, 0.5f, 1, 1, {0.5f, 0.5f, 1, 0.5f, 0.5f, 1}},
        {90, 0.25f, 0, 0.5f, 0.5f, {0.25f, 0.5f, 0.25f, 0, 0.5f, 0.5f}},
        {180, 0, 0, 0.5f, 0.5f, {0.5f, 0.5f, 0, 0.5f, 0.5f, 0}},
        {270, 0, 0, 0.5f, 0.25f, {0.25f, 0, 0.25f, 0.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        spMeshAttachment* m = spMeshAttachment_create("m");
        m->regionU = c.u;
        m->regionV = c.v;
        m->regionU2 = c.u2;
        m->regionV2 = c.v2;
        m->regionDegrees = c.degrees;
        m->regionWidth = m->regionOrigWidth = 64;
        m->regionHeight = m->regionOrigHeight = 32;
        const float regionUVs[6] = {0, 0, 1, 0, 0, 1};
        m->regionUVs = SP_MALLOC(float, 6);
        std::memcpy(m->regionUVs, regionUVs, sizeof regionUVs);
        // Six floats are three uv pairs. The count is set before updateUVs because nothing else
        // here says how many pairs there are.
        m->super.worldVerticesLength = 6;
        spMeshAttachment_updateUVs(m);
        ExpectNear(Floats(m->uvs, 6), c.want);
        spAttachment_dispose(&m->super.super);
    }
}

TEST(SkeletonAttachments, WorldVerticesUnweightedAndWeighted)
{
    // The weighted case finds its bones by index in this skeleton's table, reached through the
    // slot's bone, so the pointers between them have to be set.
    spSkeleton skeleton{};
    spBone root = Bone(0, 0), other = Bone(10, 0);
    root.skeleton = other.skeleton = &skeleton;
    spBone* bones[2] = {&root, &other};
    skeleton.bones = bones;
    skeleton.bonesCount = 2;
    spSlot slot{};
    slot.bone = &root;

    spBoundingBoxAttachment* box = spBoundingBoxAttachment_create("box");
    const float vertices[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    box->super.vertices = SP_MALLOC(float, 8);
    std::memcpy(box->super.vertices, vertices, sizeof vertices);
    box->super.verticesCount = 8;
    box->super.worldVerticesLength = 8;
    float world[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Start and count are in floats, not vertices: 4 and 4 pick the values at 4 to 7. The -1 fill
    // shows which floats the stride of 4 skips.
    spVertexAttachment_computeWorldVertices(&box->super, &slot, 4, 4, world, 0, 4);   // vertices 2 and 3 only
    EXPECT_EQ(Floats(world, 8), (std::vector<float>{2, 2, -1, -1, 3, 3, -1, -1}));

    // With deform values they replace the vertices.
    float deform[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    slot.deform = deform;
    slot.deformCount = 8;
    spVertexAttachment_computeWorldVertices(&box->super, &slot, 0, 2, world, 0, 2);
    EXPECT_EQ(Floats(world, 2), (std::vector<float>{5, 6}));
    // A count of zero turns the deform off even though the pointer stays set.
    slot.deformCount = 0;

    // Weighted: vertex 0 on the root alone, vertex 1 half on each bone.
    spBoundingBoxAttachment* weighted = spBoundingBoxAttachment_create("weighted");
    // For each vertex a bone count, then that many bone indices: 1, 0 and then 2, 0, 1. The
    // weights array holds x, y, weight for each of those three influences, with x and y in the
    // bone's own space.
    const int32_t influences[5] = {1, 0, 2, 0, 1};
    const float weights[9] = {3, 4, 1, 0, 0, 0.5f, 0, 0, 0.5f};
    weighted->super.bones = SP_MALLOC(int32_t, 5);
    std::memcpy(weighted->super.bones, influences, sizeof influences);
    weighted->super.bonesCount = 5;
    weighted->super.vertices = SP_MALLOC(float, 9);
    std::memcpy(weighted->super.vertices, weights, sizeof weights);
    weighted->super.verticesCount = 9;
    float out[4] = {};
    spVertexAttachment_computeWorldVertices(&weighted->super, &slot, 0, 4, out, 0, 2);
    EXPECT_EQ(Floats(out, 4), (std::vector<float>{3, 4, 5, 0}));
    spVertexAttachment_computeWorldVertices(&weighted->super, &slot, 2, 2, out, 0, 2);   // skips vertex 0
    EXPECT_EQ(Floats(out, 2), (std::vector<float>{5, 0}));
    const float offsets[6] = {1, 1, 2, 0, 2, 0};   // deform per influence
    std::memcpy(deform, offsets, sizeof offsets);
    slot.deformCount = 6;
    spVertexAttachment_computeWorldVertices(&weighted->super, &slot, 2, 2, out, 0, 2);
    // The first offset pair belongs to vertex 0 and is skipped; the other two move vertex 1 in
    // each bone's space: 0.5 * (0 + 2) + 0.5 * (10 + 2) = 7.
    EXPECT_EQ(Floats(out, 2), (std::vector<float>{7, 0}));
    spAttachment_dispose(&box->super.super);
    spAttachment_dispose(&weighted->super.super);
}

TEST(SkeletonAttachments, ReferenceCountsAndCopies)
{
    spPointAttachment* point = spPointAttachment_create("p");
    point->super.refCount = 2;           // held by two skins
    spAttachment_dispose(&point->super);
    EXPECT_EQ(point->super.refCount, 1);
    EXPECT_STREQ(point->super.name, "p");
    spAttachment_dispose(&point->super);  // the last release frees it (the sanitizers see a leak otherwise)

    spClippingAttachment* clip = spClippingAttachment_create("clip");
    spSlotData* end = reinterpret_cast<spSlotData*>(&clip);   // any slot data pointer
    clip->endSlot = end;
    spClippingAttachment* clipCopy = reinterpret_cast<spClippingAttachment*>(spAttachment_copy(&clip->super.super));
    EXPECT_EQ(clipCopy->endSlot, end);
    EXPECT_EQ(clipCopy->super.super.refCount, 0);
    EXPECT_NE(clipCopy->super.id, clip->super.id);
    EXPECT_EQ(clipCopy->super.deformAttachment, &clipCopy->super.super);

    spPathAttachment* path = spPathAttachment_create("path");
    path->closed = 1;
    path->constantSpeed = 1;
    path->lengthsCount = 2;
    // Source and copy are both disposed below, so the copy needs an array of its own and not this
    // pointer.
    path->lengths = SP_MALLOC(float, 2);
    path->lengths[0] = 3;
    path->lengths[1] = 7;
    spPathAttachment* pathCopy = reinterpret_cast<spPathAttachment*>(spAttachment_copy(&path->super.super));
    EXPECT_EQ(pathCopy->closed, 1);
    EXPECT_EQ(pathCopy->constantSpeed, 1);
    EXPECT_EQ(Floats(pathCopy->lengths, 2), (std::vector<float>{3, 7}));

    // A linked mesh shares its parent's vertex data; its copy links to that parent.
    spMeshAttachment* parent = spMeshAttachment_create("parent");
    parent->super.worldVerticesLength = 2;
    parent->regionUVs = SP_CALLOC(float, 2);
    parent->triangles = SP_CALLOC(uint16_t, 3);
    parent->trianglesCount = 3;
    spMeshAttachment* linked = spMeshAttachment_newLinkedMesh(parent);
    EXPECT_EQ(linked->parentMesh, parent);
    EXPECT_EQ(linked->triangles, parent->triangles);
    EXPECT_EQ(linked->super.deformAttachment, &parent->super.super);
    spMeshAttachment* copy = reinterpret_cast<spMeshAttachment*>(spAttachment_copy(&linked->super.super));
    // Copying a linked mesh goes back to the real parent, so the copy does not depend on the mesh
    // it was made from.
    EXPECT_EQ(copy->parentMesh, parent);
    spMeshAttachment* full = reinterpret_cast<spMeshAttachment*>(spAttachment_copy(&parent->super.super));
    EXPECT_EQ(full->parentMesh, nullptr);
    EXPECT_NE(full->triangles, parent->triangles);
    EXPECT_EQ(full->trianglesCount, 3);

    // The parent goes last, after the linked mesh and its copy, which use its arrays.
    for (spAttachment* a : {&clip->super.super, &clipCopy->super.super, &path->super.super, &pathCopy->super.super,
                            &copy->super.super, &linked->super.super, &full->super.super, &parent->super.super})
        spAttachment_dispose(a);
}

TEST(SkeletonAttachments, PointsInTheWorld)
{
    spPointAttachment* p = spPointAttachment_create("p");
    p->x = 2;
    p->y = 1;
    p->rotation = 30;
    spBone bone{};
    bone.a = 0;
    bone.b = -1;
    bone.c = 1;
    bone.d = 0;   // turned 90 degrees
    bone.worldX = 10;
    float x = 0, y = 0;
    // x = 0 * 2 - 1 * 1 + 10 = 9 and y = 1 * 2 + 0 * 1 + 0 = 2; for the rotation, the bone's 90
    // degrees add to the point's 30.
    spPointAttachment_computeWorldPosition(p, &bone, &x, &y);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 2);
    EXPECT_NEAR(spPointAttachment_computeWorldRotation(p, &bone), 120, 1e-4);
    spAttachment_dispose(&p->super);
}

TEST(SkeletonAttachments, LoaderErrors)
{
    struct Loader {
        spAttachmentLoader super;
    };
    Loader* loader = SP_CALLOC(Loader, 1);
    // The lambda captures nothing and so converts to the plain function pointer the loader takes.
    // It refuses whatever type comes in, which makes the error text the one result to check.
    _spAttachmentLoader_init(
        &loader->super, _spAttachmentLoader_deinit,
        [](spAttachmentLoader* self, spSkin*, int32_t type, const char*, const char*) -> spAttachment* {
            _spAttachmentLoader_setUnknownTypeError(self, type);
            return nullptr;
        },
        nullptr, nullptr);
    EXPECT_EQ(spAttachmentLoader_createAttachment(&loader->super, nullptr, 9, "n", "p"), nullptr);
    EXPECT_STREQ(loader->super.error1, "Unknown attachment type: ");
    EXPECT_STREQ(loader->super.error2, "9");
    spAttachmentLoader_configureAttachment(&loader->super, nullptr);   // none: nothing runs
    spAttachmentLoader_dispose(&loader->super);
}

}  // namespace
