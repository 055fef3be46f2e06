// Setup data, skins, bone transforms and posed skeletons with their slots.
#include <gtest/gtest.h>

#include <cmath>

#include "skeleton/skeleton_attachments.h"
#include "skeleton/skeleton_bone.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton_fixture.h"

namespace {

// Compares a bone's world matrix and position with expected values. The column (a, c) is where the
// bone's x axis ends up and (b, d) its y axis, so a quarter turn scaled by 2 reads 0, -2, 2, 0.
// All six checks are EXPECTs, so one wrong value does not hide the others.
void ExpectMatrix(const spBone* b, float a, float bb, float c, float d, float x, float y)
{
    EXPECT_NEAR(b->a, a, 1e-5);
    EXPECT_NEAR(b->b, bb, 1e-5);
    EXPECT_NEAR(b->c, c, 1e-5);
    EXPECT_NEAR(b->d, d, 1e-5);
    EXPECT_NEAR(b->worldX, x, 1e-4);
    EXPECT_NEAR(b->worldY, y, 1e-4);
}

// Follows one attachment's reference count through two skins: 1 once set, 2 when the second skin
// shares it, 1 again after the first is cleared. The test holds no reference of its own, so it may
// read the count only while a skin still holds the attachment.
TEST(SkeletonSkin, EntriesBucketsAndReferences)
{
    spSkin* skin = spSkin_create("s");
    spPointAttachment* a = spPointAttachment_create("a");
    spSkin_setAttachment(skin, 7, "a", &a->super);
    EXPECT_EQ(spSkin_getAttachment(skin, 7, "a"), &a->super);
    // Sharing a bucket means the lookup has to compare the slot index as well as the name; by name
    // alone, slot 107 would find the entry of slot 7.
    EXPECT_EQ(spSkin_getAttachment(skin, 107, "a"), nullptr);   // same bucket, other slot
    spSkin_setAttachment(skin, 7, "a", &a->super);              // the same again: count unchanged
    EXPECT_EQ(a->super.refCount, 1);

    // A null attachment still makes an entry with a name. The names of a slot come back newest
    // first, so index 0 is z, index 2 is x, and index 3 is past the end.
    for (const char* name : {"x", "y", "z"}) spSkin_setAttachment(skin, 2, name, nullptr);
    EXPECT_STREQ(spSkin_getAttachmentName(skin, 2, 0), "z");
    EXPECT_STREQ(spSkin_getAttachmentName(skin, 2, 2), "x");
    EXPECT_EQ(spSkin_getAttachmentName(skin, 2, 3), nullptr);

    // Into itself: nothing changes.
    spBoneData* bone = spBoneData_create(0, "b", nullptr);
    // The skin only lists the bone data and does not own it: both skins will list this bone, and
    // the test disposes it itself after them.
    spBoneDataArray_add(skin->bones, bone);
    spSkin_addSkin(skin, skin);
    EXPECT_EQ(skin->bones->size, 1);
    EXPECT_EQ(a->super.refCount, 1);

    // A second skin shares the attachment; clearing the first leaves it alive.
    spSkin* other = spSkin_create("o");
    spSkin_addSkin(other, skin);
    EXPECT_EQ(a->super.refCount, 2);
    EXPECT_EQ(other->bones->size, 1);
    spSkin_clear(skin);
    EXPECT_EQ(spSkin_getAttachment(skin, 7, "a"), nullptr);
    EXPECT_EQ(skin->bones->size, 0);
    EXPECT_EQ(a->super.refCount, 1);

    // Putting none keeps the entry and releases the attachment.
    spSkin_setAttachment(other, 7, "a", nullptr);
    EXPECT_EQ(spSkin_getAttachment(other, 7, "a"), nullptr);
    EXPECT_STREQ(spSkin_getAttachmentName(other, 7, 0), "a");
    spSkin_dispose(skin);
    spSkin_dispose(other);
    spBoneData_dispose(bone);
}

// Copying differs from adding: a mesh is not shared but replaced by a new linked mesh. The copy of
// a plain mesh takes that mesh as parent, while the copy of a linked mesh takes the parent of its
// original, so links stay one level deep.
TEST(SkeletonSkin, CopiesMakeLinkedMeshesOfTheParent)
{
    spMeshAttachment* parent = spMeshAttachment_create("mesh");
    spMeshAttachment* linked = spMeshAttachment_newLinkedMesh(parent);
    spSkin* source = spSkin_create("source");
    spSkin_setAttachment(source, 0, "linked", &linked->super.super);
    spSkin_setAttachment(source, 1, "mesh", &parent->super.super);
    spSkin* copy = spSkin_create("copy");
    spSkin_copySkin(copy, source);
    auto* copied = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(copy, 0, "linked"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, linked);
    EXPECT_EQ(copied->parentMesh, parent);
    EXPECT_EQ(reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(copy, 1, "mesh"))->parentMesh, parent);
    spSkin_dispose(copy);   // the linked copies go before their parent
    spSkin_dispose(source);
}

// A slot changes only if it shows what the old skin holds under that slot and name. Slot 0 does
// and gets the new skin's "a"; slot 1 shows nothing and stays empty, although the new skin has a
// "b" for it.
TEST(SkeletonSkin, AttachAllMovesOnlySlotsShowingTheOldSkin)
{
    SkeletonDataBuilder b({{"root", -1}});
    b.AddSlot("shown", 0);
    b.AddSlot("other", 0);
    spSkin* oldSkin = b.AddSkin("old");
    spSkin* newSkin = b.AddSkin("new");
    spPointAttachment* oldShown = spPointAttachment_create("a");
    spPointAttachment* oldOther = spPointAttachment_create("b");
    spPointAttachment* newShown = spPointAttachment_create("a");
    spPointAttachment* newOther = spPointAttachment_create("b");
    spPointAttachment* strayOld = spPointAttachment_create("c");
    spPointAttachment* strayNew = spPointAttachment_create("c");
    spSkin_setAttachment(oldSkin, 0, "a", &oldShown->super);
    spSkin_setAttachment(oldSkin, 1, "b", &oldOther->super);
    spSkin_setAttachment(newSkin, 0, "a", &newShown->super);
    spSkin_setAttachment(newSkin, 1, "b", &newOther->super);
    // A slot index past this skeleton's slots (a skin of a larger skeleton) is passed over.
    spSkin_setAttachment(oldSkin, 7, "c", &strayOld->super);
    spSkin_setAttachment(newSkin, 7, "c", &strayNew->super);
    // Neither slot names a setup attachment, so what they show is set by hand below.
    spSkeleton* s = spSkeleton_create(b.Data());
    spSlot_setAttachment(s->slots[0], &oldShown->super);
    spSlot_setAttachment(s->slots[1], nullptr);   // shows something else: left alone
    spSkin_attachAll(newSkin, s, oldSkin);
    EXPECT_EQ(s->slots[0]->attachment, &newShown->super);
    EXPECT_EQ(s->slots[1]->attachment, nullptr);
    spSkeleton_dispose(s);
}

TEST(SkeletonData, LookupsAreExactAndSharedAttachmentsGoOnce)
{
    SkeletonDataBuilder b({{"root", -1}, {"Hip", 0}});
    // Names are compared with case: "hip" finds nothing although "Hip" exists.
    EXPECT_EQ(spSkeletonData_findBone(b.Data(), "hip"), nullptr);
    EXPECT_EQ(spSkeletonData_findBone(b.Data(), "Hip"), b.Data()->bones[1]);
    spPointAttachment* shared = spPointAttachment_create("p");
    spSkin_setAttachment(b.AddSkin("default"), 0, "p", &shared->super);
    spSkin_setAttachment(b.AddSkin("red"), 0, "p", &shared->super);
    EXPECT_EQ(shared->super.refCount, 2);
    EXPECT_EQ(spSkeletonData_findSkin(b.Data(), "red"), b.Data()->skins[1]);
    // Disposing the data (at the end) releases it twice and frees it once: the
    // sanitizers see any double free or leak.
}

// The root takes the skeleton's scale and position: local (1, 1) becomes 1 * 2 + 10 = 12 and 1 * 3
// + 20 = 23. With y down the vertical scale is negated, giving 20 - 3 = 17.
TEST(SkeletonBone, RootUnderTheSkeletonsPlacementAndYDown)
{
    SkeletonDataBuilder b({{"root", -1, 0, 1, 1}});
    spSkeleton* s = spSkeleton_create(b.Data());
    s->scaleX = 2;
    s->scaleY = 3;
    s->x = 10;
    s->y = 20;
    spSkeleton_updateWorldTransform(s);
    ExpectMatrix(s->root, 2, 0, 0, 3, 12, 23);
    // The flag takes no skeleton and so applies to them all. It is put back to 0 before anything
    // is checked, or later tests would pose upside down; the world values already computed keep
    // their flip.
    spBone_setYDown(1);
    spSkeleton_updateWorldTransform(s);
    spBone_setYDown(0);
    ExpectMatrix(s->root, 2, 0, 0, -3, 12, 17);
    spSkeleton_dispose(s);
}

TEST(SkeletonBone, InheritModes)
{
    // A parent scaled 2 and turned 90 degrees, and one child of each mode 10 along it.
    SkeletonDataBuilder b({{"parent", -1, 0, 0, 0, 90},
                           {"normal", 0, 0, 10, 0, 0, SP_TRANSFORMMODE_NORMAL},
                           {"onlyTranslation", 0, 0, 10, 0, 0, SP_TRANSFORMMODE_ONLYTRANSLATION},
                           {"noScale", 0, 0, 10, 0, 0, SP_TRANSFORMMODE_NOSCALE}});
    // Scale goes into the setup data before the skeleton is created, because a bone takes its pose
    // from there at creation. That is also why a second skeleton is made further down, after
    // rotation and scale change.
    b.Data()->bones[0]->scaleX = 2;
    b.Data()->bones[0]->scaleY = 2;
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    ExpectMatrix(s->bones[1], 0, -2, 2, 0, 0, 20);   // scaled once by the parent, turned with it
    ExpectMatrix(s->bones[2], 1, 0, 0, 1, 0, 20);    // position follows, rotation and scale its own
    ExpectMatrix(s->bones[3], 0, -1, 1, 0, 0, 20);   // turned, not scaled

    // Under a reflected parent noScale flips its second axis, noScaleOrReflection not.
    spSkeleton_dispose(s);
    b.Data()->bones[0]->rotation = 0;
    b.Data()->bones[0]->scaleY = -2;
    s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    const float d = s->bones[3]->d;
    // The mode, unlike rotation and scale, is read from the data during an update, so the same
    // skeleton shows the change. The earlier d had to be saved first, since this update overwrites
    // it.
    b.Data()->bones[3]->transformMode = SP_TRANSFORMMODE_NOSCALEORREFLECTION;
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(d, -s->bones[3]->d, 1e-5);
    EXPECT_NEAR(std::fabs(d), 1, 1e-5);
    spSkeleton_dispose(s);
}

TEST(SkeletonBone, AppliedPoseAndConversions)
{
    SkeletonDataBuilder b({{"root", -1, 0, 3, 4, 30}, {"child", 0, 0, 5, 1, 20}});
    spSkeleton* s = spSkeleton_create(b.Data());
    spSkeleton_updateWorldTransform(s);
    spBone* child = s->bones[1];
    float lx, ly, wx, wy;
    // Converting a point to local space and back must return it, whatever the bone's pose.
    spBone_worldToLocal(child, 7, -2, &lx, &ly);
    spBone_localToWorld(child, lx, ly, &wx, &wy);
    EXPECT_NEAR(wx, 7, 1e-4);
    EXPECT_NEAR(wy, -2, 1e-4);
    // The root is turned 30 and the child 20 within it, hence 50 in the world. The two rotation
    // conversions use the scale of the bone's own local rotation, so 20 and 50 map onto each
    // other.
    EXPECT_NEAR(spBone_getWorldRotationX(child), 50, 1e-3);
    EXPECT_NEAR(spBone_localToWorldRotation(child, 20), 50, 1e-3);
    EXPECT_NEAR(spBone_worldToLocalRotation(child, 50), 20, 1e-3);

    // Works backwards from the world matrix to local values, and so must recover the child's setup
    // pose: (5, 1), rotation 20, scale 1.
    spBone_updateAppliedTransform(child);
    EXPECT_NEAR(child->ax, 5, 1e-4);
    EXPECT_NEAR(child->ay, 1, 1e-4);
    EXPECT_NEAR(child->arotation, 20, 1e-3);
    EXPECT_NEAR(child->ascaleX, 1, 1e-5);

    // A world x axis of no length: the rotation comes from the y axis.
    child->a = 0;
    child->c = 0;
    spBone_updateAppliedTransform(child);
    EXPECT_EQ(child->ascaleX, 0);
    EXPECT_EQ(child->ashearY, 0);
    EXPECT_NEAR(child->ascaleY, 1, 1e-5);
    EXPECT_NEAR(child->arotation, 90 - 110, 1e-3);   // 90 less the y axis's angle (20 + 90)
    spSkeleton_dispose(s);
}

TEST(SkeletonPose, EmptySkeletonAndSkinRequiredBones)
{
    SkeletonDataBuilder empty({});
    spSkeleton* none = spSkeleton_create(empty.Data());
    EXPECT_EQ(none->root, nullptr);
    spSkeleton_updateWorldTransform(none);
    spSkeleton_dispose(none);

    SkeletonDataBuilder b({{"root", -1}, {"cape", 0}, {"tip", 1, 0, 4}});
    b.Data()->bones[1]->skinRequired = 1;
    b.Data()->bones[2]->skinRequired = 1;
    spSkin* caped = b.AddSkin("caped");
    // Only the tip is listed, yet the cape becomes active with it: a bone needs its parents posed
    // first, so a skin's bones bring in their ancestors.
    spBoneDataArray_add(caped->bones, b.Data()->bones[2]);
    spSkeleton* s = spSkeleton_create(b.Data());
    EXPECT_EQ((std::vector<int>{s->bones[0]->active, s->bones[1]->active, s->bones[2]->active}),
              (std::vector<int>{1, 0, 0}));
    spSkeleton_updateWorldTransform(s);
    EXPECT_EQ(s->bones[2]->worldX, 0);   // inactive: never updated
    EXPECT_EQ(spSkeleton_setSkinByName(s, "missing"), 0);
    EXPECT_EQ(spSkeleton_setSkinByName(s, "caped"), 1);
    EXPECT_EQ((std::vector<int>{s->bones[1]->active, s->bones[2]->active}), (std::vector<int>{1, 1}));
    spSkeleton_updateWorldTransform(s);
    EXPECT_EQ(s->bones[2]->worldX, 4);
    spSkeleton_dispose(s);
}

TEST(SkeletonPose, SkinsAttachmentsAndDeform)
{
    SkeletonDataBuilder b({{"root", -1}});
    b.AddSlot("body", 0, "torso");
    b.AddSlot("hat", 0);
    spSkin* def = b.AddSkin("default");
    spSkin* red = b.AddSkin("red");
    spMeshAttachment* torso = spMeshAttachment_create("torso");
    spMeshAttachment* redTorso = spMeshAttachment_create("torso");
    spPointAttachment* cap = spPointAttachment_create("cap");
    spSkin_setAttachment(def, 0, "torso", &torso->super.super);
    spSkin_setAttachment(red, 0, "torso", &redTorso->super.super);
    spSkin_setAttachment(red, 1, "cap", &cap->super);

    spSkeleton* s = spSkeleton_create(b.Data());
    spSlot* body = s->slots[0];
    EXPECT_EQ(body->attachment, &torso->super.super);   // from the default skin
    EXPECT_EQ(s->slots[1]->attachment, nullptr);
    // A hand-set marker: it survives as long as the slot does not reset its deform.
    body->deformCount = 4;
    spSlot_setAttachment(body, &torso->super.super);      // the same: deform kept
    EXPECT_EQ(body->deformCount, 4);

    spSkeleton_setSkin(s, red);                            // a first skin: setup names
    EXPECT_EQ(body->attachment, &redTorso->super.super);
    EXPECT_EQ(body->deformCount, 0);                       // another deform source
    EXPECT_EQ(s->slots[1]->attachment, nullptr);           // no setup name, left alone
    // Returns 1 only when both the slot and the attachment are found; "crown" fails on the
    // attachment and "tail" on the slot.
    EXPECT_EQ(spSkeleton_setAttachment(s, "hat", "cap"), 1);
    EXPECT_EQ(spSkeleton_setAttachment(s, "hat", "crown"), 0);
    EXPECT_EQ(spSkeleton_setAttachment(s, "tail", "cap"), 0);
    EXPECT_EQ(spSkeleton_getAttachmentForSlotIndex(s, -1, "cap"), nullptr);

    // Attachment time is the skeleton's time since the slot last changed. The cap was put on at
    // time 0, so it reads 0.25; clearing the slot with a null name starts it again from 0.
    spSkeleton_update(s, 0.25f);
    EXPECT_FLOAT_EQ(spSlot_getAttachmentTime(s->slots[1]), 0.25f);
    spSkeleton_setAttachment(s, "hat", nullptr);
    EXPECT_FLOAT_EQ(spSlot_getAttachmentTime(s->slots[1]), 0);
    spSkeleton_dispose(s);
}

// A sprite's box when its current (default) skin shows nothing: each skin is tried
// from the setup pose. Changing skins on a posed skeleton moves over only what the old
// skin showed, so a skin after the default one would otherwise show nothing either.
TEST(SkeletonSpriteBounds, EachSkinIsTriedFromTheSetupPose)
{
    SkeletonDataBuilder b({{"root", -1, 0, 100, 50}});
    b.AddSlot("body", 0, "torso");
    b.AddSlot("hat", 0, "cap");
    spSkin* def = b.AddSkin("default");
    spSkin* blue = b.AddSkin("blue");
    spSkin* red = b.AddSkin("red");
    spSkin_setAttachment(def, 1, "cap", &spPointAttachment_create("cap")->super);
    spSkin_setAttachment(blue, 1, "cap", &spPointAttachment_create("cap")->super);
    spRegionAttachment* torso = spRegionAttachment_create("torso");
    torso->width = torso->height = 20;
    torso->regionWidth = torso->regionOrigWidth = torso->regionHeight = torso->regionOrigHeight = 20;
    // Has to follow the sizes, from which it computes the corners. The region is centred on the
    // root at (100, 50), so 20 by 20 gives 90 to 110 and 40 to 60.
    spRegionAttachment_updateOffset(torso);
    spSkin_setAttachment(red, 0, "torso", &torso->super);

    CSkeletonSprite sprite;
    sprite.m_pSkeletonData = b.Data();
    tagQFRECT box{};
    EXPECT_TRUE(sprite.GetSkeletonSpriteBounds(&box));
    EXPECT_EQ(std::vector<float>({box.left, box.top, box.right, box.bottom}), std::vector<float>({90, 40, 110, 60}));
    int width = 0, height = 0;
    EXPECT_TRUE(sprite.GetSkeletonSpriteSize(&width, &height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 20);
    sprite.m_pSkeletonData = nullptr;             // the builder's
}

}  // namespace
