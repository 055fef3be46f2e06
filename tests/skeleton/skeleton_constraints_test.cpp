// Inverse kinematics, transform and path constraints on small skeletons, through the
// skeleton's update order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "skeleton/skeleton_attachments.h"
#include "skeleton/skeleton_bone.h"
#include "skeleton/skeleton_constraints.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton_fixture.h"

namespace {

TEST(SkeletonIk, OneBoneTurnsCompressesAndStretches)
{
    struct Case {
        float mix;
        int compress, stretch;
        float targetX, targetY;
        float wantRotation, wantScaleX;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 10, 90, 1},   // target straight above the bone's origin
        {0.5f, 0, 0, 0, 10, 45, 1},
        {1, 1, 0, 5, 0, 0, 0.5f},  // half the bone's length away: compressed
        {1, 0, 1, 5, 0, 0, 1},     // stretch alone never shrinks
        {1, 0, 1, 20, 0, 0, 2},
        {0, 0, 0, 0, 10, 0, 1},    // mix 0: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mix << " " << c.compress << c.stretch << " " << c.targetX << "," << c.targetY);
        SkeletonDataBuilder b({{"root", -1}, {"arm", 0, 10}, {"target", 0, 0, c.targetX, c.targetY}});
        spIkConstraintData* ik = b.AddIk("ik", {1}, 2);
        ik->mix = c.mix;
        ik->compress = c.compress;
        ik->stretch = c.stretch;
        spSkeleton* s = spSkeleton_create(b.Data());
        spSkeleton_updateWorldTransform(s);
        EXPECT_NEAR(spBone_getWorldRotationX(s->bones[1]), c.wantRotation, 1e-3);
        EXPECT_NEAR(spBone_getWorldScaleX(s->bones[1]), c.wantScaleX, 1e-5);
        spSkeleton_dispose(s);
    }
    // A mirrored bone (x scale -1) turns half a turn further, so that its x axis, which
    // points the other way, still ends on the target straight above.
    SkeletonDataBuilder b({{"root", -1}, {"arm", 0, 10}, {"target", 0, 0, 0, 10}});
    b.Data()->bones[1]->scaleX = -1;
    b.AddIk("ik", {1}, 2);
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(spBone_getWorldRotationX(s->bones[1]), 90, 1e-3);
    EXPECT_NEAR(s->bones[1]->arotation, -90, 1e-3);
    spSkeleton_dispose(s);
}

TEST(SkeletonIk, TwoBonesReachFoldAndStretch)
{
    // An upper arm of 10 from the shoulder at the origin, and a forearm.
    struct Case {
        float lowerLength, targetX, targetY;
        int stretch;
        float wantTipX, wantTipY, wantParentScale;
    };
    const Case cases[] = {
        {10, 0, 20, 0, 0, 20, 1},                        // straight up at full reach
        {10, 14.142136f, 0, 0, 14.142136f, 0, 1},        // bent a right angle
        {10, 2, 0, 0, 2, 0, 1},                          // bent nearly double
        {4, 2, 0, 0, 6, 0, 1},                           // closer than 10 - 4: folded back fully
        {10, 30, 0, 1, 30, 0, 1.5f},                     // beyond reach with stretch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowerLength << ": " << c.targetX << "," << c.targetY);
        SkeletonDataBuilder b(
            {{"root", -1}, {"upper", 0, 10}, {"lower", 1, c.lowerLength, 10}, {"target", 0, 0, c.targetX, c.targetY}});
        spIkConstraintData* ik = b.AddIk("ik", {1, 2}, 3);
        ik->stretch = c.stretch;
        spSkeleton* s = spSkeleton_create(b.Data());
        spSkeleton_updateWorldTransform(s);
        float tipX, tipY;
        spBone_localToWorld(s->bones[2], c.lowerLength, 0, &tipX, &tipY);
        EXPECT_NEAR(tipX, c.wantTipX, 1e-3);
        EXPECT_NEAR(tipY, c.wantTipY, 1e-3);
        EXPECT_NEAR(spBone_getWorldScaleX(s->bones[1]), c.wantParentScale, 1e-4);
        spSkeleton_dispose(s);
    }
    // A child at its parent's origin leaves the parent a one-bone chain, and the child
    // loses its own rotation (30 here): it lies along the parent.
    SkeletonDataBuilder b({{"root", -1}, {"upper", 0, 10}, {"lower", 1, 10, 0, 0, 30}, {"target", 0, 0, 0, 20}});
    b.AddIk("ik", {1, 2}, 3);
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(spBone_getWorldRotationX(s->bones[1]), 90, 1e-3);
    EXPECT_NEAR(s->bones[2]->arotation, 0, 1e-4);
    EXPECT_NEAR(spBone_getWorldRotationX(s->bones[2]), 90, 1e-3);
    spSkeleton_dispose(s);
}

TEST(SkeletonTransform, WorldAndLocalVariants)
{
    SkeletonDataBuilder b({{"root", -1}, {"bone", 0, 0, 1, 2, 170}, {"target", 0, 0, 5, 6, -170}});
    b.Data()->bones[2]->scaleX = 3;
    spTransformConstraintData* t = b.AddTransform("t", {1}, 2);
    t->mixRotate = t->mixX = t->mixY = t->mixScaleX = t->mixScaleY = t->mixShearY = 1;
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    const spBone* bone = s->bones[1];
    const spBone* target = s->bones[2];
    EXPECT_NEAR(bone->a, target->a, 1e-5);
    EXPECT_NEAR(bone->b, target->b, 1e-5);
    EXPECT_NEAR(bone->c, target->c, 1e-5);
    EXPECT_NEAR(bone->d, target->d, 1e-5);
    EXPECT_NEAR(bone->worldX, 5, 1e-4);
    EXPECT_NEAR(bone->worldY, 6, 1e-4);
    spSkeleton_dispose(s);

    // Local: the rotation turns the short way round (+20, not -340), the scale divides.
    t->local = 1;
    t->mixRotate = 0.5f;
    t->mixX = t->mixY = t->mixScaleY = t->mixShearY = 0;
    b.Data()->bones[1]->scaleX = 2;
    b.Data()->bones[2]->scaleX = 4;
    s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(s->bones[1]->arotation, 180, 1e-3);
    EXPECT_NEAR(s->bones[1]->ascaleX, 2, 1e-5);   // (2 + (4 - 2)) / 2
    spSkeleton_dispose(s);

    // An angle no whole number of turns fits in an int still wraps to a turn or so.
    b.Data()->bones[2]->rotation = 1e20f;
    t->mixRotate = 1;
    s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    EXPECT_LT(std::fabs(s->bones[1]->arotation), 540.0f);
    spSkeleton_dispose(s);

    // Offsets whose whole turns still fit an int wrap by counting them, which in float
    // steps lands away from the plain remainder of a turn (1e9 gives 256, not 280).
    struct {
        float offset, rotation;
    } const wraps[] = {{1e9f, 170 + 256}, {-1e9f, 170 + 64}, {7.7e11f, 170}, {1e12f, 170 + 144}};
    b.Data()->bones[2]->rotation = 170;
    for (const auto& c : wraps) {
        t->offsetRotation = c.offset;
        s = spSkeleton_create(b.Data());
        spSkeleton_updateWorldTransform(s);
        EXPECT_FLOAT_EQ(s->bones[1]->arotation, c.rotation) << c.offset;
        spSkeleton_dispose(s);
    }
    t->offsetRotation = 0;
    b.Data()->bones[2]->rotation = -170;

    // Only the y scale mixes: the constraint still runs.
    t->local = 0;
    t->mixRotate = t->mixScaleX = 0;
    t->mixScaleY = 1;
    b.Data()->bones[2]->scaleY = 5;
    s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(spBone_getWorldScaleY(s->bones[1]), 5, 1e-4);
    spSkeleton_dispose(s);
}

// The world variants at their edges: the relative one adds the target's position; a
// bone whose x axis has no length keeps it so under the absolute scale; a reflected
// target turns the rotation offset the other way.
TEST(SkeletonTransform, WorldVariantsAtTheirEdges)
{
    struct Case {
        const char* name;
        int relative;
        float boneScaleX, targetScaleY, offsetRotation;
        float mixRotate, mixX, mixScaleX;
        float wantX, wantY, wantA, wantRotation;
    };
    const Case cases[] = {
        {"relative translation", 1, 1, 1, 0, 0, 1, 0, 1 + 5, 2 + 6, 1, 0},
        {"x axis of no length", 0, 0, 1, 0, 0, 0, 1, 1, 2, 0, 0},
        {"reflected target", 0, 1, -1, 90, 1, 0, 0, 1, 2, 0, -90},
        {"unreflected target", 0, 1, 1, 90, 1, 0, 0, 1, 2, 0, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletonDataBuilder b({{"root", -1}, {"bone", 0, 0, 1, 2}, {"target", 0, 0, 5, 6}});
        b.Data()->bones[1]->scaleX = c.boneScaleX;
        b.Data()->bones[2]->scaleX = 3;
        b.Data()->bones[2]->scaleY = c.targetScaleY;
        spTransformConstraintData* t = b.AddTransform("t", {1}, 2);
        t->relative = c.relative;
        t->offsetRotation = c.offsetRotation;
        t->mixRotate = c.mixRotate;
        t->mixX = t->mixY = c.mixX;
        t->mixScaleX = c.mixScaleX;
        t->mixScaleY = t->mixShearY = 0;
        spSkeleton* s = spSkeleton_create(b.Data());
        spSkeleton_updateWorldTransform(s);
        const spBone* bone = s->bones[1];
        EXPECT_NEAR(bone->worldX, c.wantX, 1e-4);
        EXPECT_NEAR(bone->worldY, c.wantY, 1e-4);
        if (c.mixRotate == 0) {
            EXPECT_NEAR(bone->a, c.wantA, 1e-5);
            EXPECT_EQ(bone->c, 0.0f);
        } else {
            EXPECT_NEAR(spBone_getWorldRotationX(bone), c.wantRotation, 1e-3);
        }
        spSkeleton_dispose(s);
    }
}

TEST(SkeletonUpdateOrder, OneConstraintPerOrder)
{
    SkeletonDataBuilder b({{"root", -1}, {"a", 0, 10}, {"b", 0, 10}, {"target", 0, 0, 0, 10}});
    b.AddIk("first", {1}, 3, 0);
    b.AddIk("second", {2}, 3, 0);   // the same order: never placed
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(spBone_getWorldRotationX(s->bones[1]), 90, 1e-3);
    EXPECT_NEAR(spBone_getWorldRotationX(s->bones[2]), 0, 1e-3);
    spSkeleton_dispose(s);
}

// An IK constraint whose target bone is inactive (its skin is not shown) is left out of
// the update order: the bone keeps its own rotation until the skin is set.
TEST(SkeletonUpdateOrder, AnInactiveTargetLeavesItsConstraintOut)
{
    SkeletonDataBuilder b({{"root", -1}, {"arm", 0, 10, 5, 0}, {"target", 0, 0, 0, 10}});
    b.Data()->bones[2]->skinRequired = 1;
    spSkin* caped = b.AddSkin("caped");
    spBoneDataArray_add(caped->bones, b.Data()->bones[2]);
    b.AddIk("ik", {1}, 2);
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(spBone_getWorldRotationX(s->bones[1]), 0, 1e-3);
    ASSERT_EQ(spSkeleton_setSkinByName(s, "caped"), 1);
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(spBone_getWorldRotationX(s->bones[1]), std::atan2(10.0, -5.0) * 180 / M_PI, 1e-3);
    spSkeleton_dispose(s);
}

// A straight path along x from 0 to 30 as one open cubic curve.
spPathAttachment* StraightPath(bool constantSpeed)
{
    spPathAttachment* path = spPathAttachment_create("path");
    const float vertices[] = {-10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40, 0};   // handle, point, c1, c2, point, handle
    path->super.vertices = SP_MALLOC(float, 12);
    std::copy(vertices, vertices + 12, path->super.vertices);
    path->super.verticesCount = 12;
    path->super.worldVerticesLength = 12;
    path->lengthsCount = 1;
    path->lengths = SP_MALLOC(float, 1);
    path->lengths[0] = 30;
    path->constantSpeed = constantSpeed;
    return path;
}

TEST(SkeletonPath, BonesAlongAStraightPath)
{
    for (bool constantSpeed : {false, true}) {
        SCOPED_TRACE(constantSpeed);
        SkeletonDataBuilder b({{"root", -1}, {"one", 0, 5}, {"two", 1, 5, 5}});
        b.AddSlot("path", 0, "path");
        spSkin* skin = b.AddSkin("default");
        spSkin_setAttachment(skin, 0, "path", &StraightPath(constantSpeed)->super.super);
        spPathConstraintData* p = b.AddPath("p", {1, 2}, 0);
        p->positionMode = SP_POSITION_MODE_PERCENT;
        p->position = 0.5f;
        p->spacingMode = SP_SPACING_MODE_FIXED;
        p->spacing = 4;
        p->mixRotate = p->mixX = p->mixY = 1;
        spSkeleton* s = spSkeleton_create(b.Data());
        spSkeleton_updateWorldTransform(s);
        EXPECT_NEAR(s->bones[1]->worldX, 15, 0.05);   // half the path
        EXPECT_NEAR(s->bones[1]->worldY, 0, 1e-4);
        EXPECT_NEAR(s->bones[2]->worldX, 19, 0.05);   // 4 further
        spSkeleton_dispose(s);

        // Before the start: on the line through the start and its first control point.
        p->positionMode = SP_POSITION_MODE_FIXED;
        p->position = -6;
        s = spSkeleton_create(b.Data());
        spSkeleton_updateWorldTransform(s);
        EXPECT_NEAR(s->bones[1]->worldX, -6, 1e-3);
        spSkeleton_dispose(s);
    }
}

// Chain scale stretches each bone to the next point (times mixRotate); a bone of no
// length is spaced but not scaled; a slot showing no path leaves the bones alone.
TEST(SkeletonPath, ChainScaleAndASlotWithoutAPath)
{
    struct Case {
        const char* name;
        float length;    // of the first bone
        bool path;
        float mixRotate;
        float wantScaleX, wantX;
    };
    const Case cases[] = {
        {"stretched to 4 of 5", 5, true, 1, 0.8f, 15},
        {"half mixed", 5, true, 0.5f, 0.9f, 15},
        {"a bone of no length", 0, true, 1, 1, 15},
        {"no path shown", 5, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletonDataBuilder b({{"root", -1}, {"one", 0, c.length}, {"two", 1, 5, 5}});
        b.AddSlot("path", 0, "path");
        spSkin* skin = b.AddSkin("default");
        if (c.path) spSkin_setAttachment(skin, 0, "path", &StraightPath(false)->super.super);
        else spSkin_setAttachment(skin, 0, "path", &spPointAttachment_create("path")->super);
        spPathConstraintData* p = b.AddPath("p", {1, 2}, 0);
        p->positionMode = SP_POSITION_MODE_PERCENT;
        p->position = 0.5f;
        p->spacingMode = SP_SPACING_MODE_FIXED;
        p->spacing = 4;
        p->rotateMode = SP_ROTATE_MODE_CHAIN_SCALE;
        p->mixRotate = c.mixRotate;
        p->mixX = p->mixY = 1;
        spSkeleton* s = spSkeleton_create(b.Data());
        spSkeleton_updateWorldTransform(s);
        EXPECT_NEAR(spBone_getWorldScaleX(s->bones[1]), c.wantScaleX, 1e-3);
        EXPECT_NEAR(s->bones[1]->worldX, c.wantX, 0.05);
        spSkeleton_dispose(s);
    }
}

// A path with no whole curve (a damaged file) leaves the bones where they are rather
// than read past its vertices or lengths.
TEST(SkeletonPath, APathWithoutACurveLeavesTheBones)
{
    struct Case {
        const char* name;
        bool constantSpeed;
        int lengthsCount;
    };
    for (const Case& c : {Case{"plain, no lengths", false, 0}, Case{"plain, two points", false, 1},
                          Case{"constant speed, two points", true, 1}}) {
        SCOPED_TRACE(c.name);
        SkeletonDataBuilder b({{"root", -1}, {"one", 0, 5}, {"two", 1, 5, 5}});
        b.AddSlot("path", 0, "path");
        spSkin* skin = b.AddSkin("default");
        spPathAttachment* path = spPathAttachment_create("path");
        const float vertices[] = {-10, 0, 0, 0, 10, 0};   // one point and its handles
        path->super.vertices = SP_MALLOC(float, 6);
        std::copy(vertices, vertices + 6, path->super.vertices);
        path->super.verticesCount = 6;
        path->super.worldVerticesLength = c.lengthsCount == 0 ? 12 : 6;
        path->lengthsCount = c.lengthsCount;
        path->lengths = c.lengthsCount > 0 ? SP_MALLOC(float, c.lengthsCount) : nullptr;
        if (c.lengthsCount > 0) path->lengths[0] = 0;
        path->constantSpeed = c.constantSpeed;
        spSkin_setAttachment(skin, 0, "path", &path->super.super);
        spPathConstraintData* p = b.AddPath("p", {1, 2}, 0);
        p->spacingMode = SP_SPACING_MODE_FIXED;
        p->spacing = 4;
        p->mixRotate = p->mixX = p->mixY = 1;
        spSkeleton* s = spSkeleton_create(b.Data());
        spPathConstraint* constraint = s->pathConstraints[0];
        constraint->mixRotate = constraint->mixX = constraint->mixY = 0;   // the pose without the constraint
        spSkeleton_updateWorldTransform(s);
        struct Pose {
            float worldX, worldY, a, b, c, d;
        };
        std::vector<Pose> before;
        for (int i = 0; i < s->bonesCount; ++i) {
            const spBone* bone = s->bones[i];
            before.push_back({bone->worldX, bone->worldY, bone->a, bone->b, bone->c, bone->d});
        }
        constraint->mixRotate = constraint->mixX = constraint->mixY = 1;
        spSkeleton_updateWorldTransform(s);
        for (int i = 0; i < s->bonesCount; ++i) {
            SCOPED_TRACE(s->bones[i]->data->name);
            const spBone* bone = s->bones[i];
            EXPECT_EQ(bone->worldX, before[i].worldX);
            EXPECT_EQ(bone->worldY, before[i].worldY);
            EXPECT_EQ(bone->a, before[i].a);
            EXPECT_EQ(bone->b, before[i].b);
            EXPECT_EQ(bone->c, before[i].c);
            EXPECT_EQ(bone->d, before[i].d);
        }
        EXPECT_EQ(s->bones[2]->worldX, 5);   // where its parent's length puts it
        spSkeleton_dispose(s);
    }
}

}  // namespace
