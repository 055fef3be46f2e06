// A posable skeleton made from setup data: creation, the update order of bones and
// constraints, the world-transform pass, the setup pose, skins and attachments; and
// the slots' drawing state.
#pragma once

#include "skeleton_pose.h"

// The const on self in the calls below reaches just the spSkeleton itself: bones and slots sit
// behind its pointers, so the pose can still change through a const skeleton.
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);
// A skin can list bones and constraints that are active only while it is set, so what belongs in
// the update order depends on the current skin.
void spSkeleton_updateCache(spSkeleton* self);
void spSkeleton_updateWorldTransform(const spSkeleton* self);
void spSkeleton_updateWorldTransformWith(const spSkeleton* self, const spBone* parent);
void spSkeleton_setToSetupPose(const spSkeleton* self);
void spSkeleton_setBonesToSetupPose(const spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(const spSkeleton* self);
spBone* spSkeleton_findBone(const spSkeleton* self, const char* boneName);
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* slotName);
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* constraintName);
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* constraintName);
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* constraintName);
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin);
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName);
// Skins key their entries by slot index and name together, so the same attachment name can stand
// for different attachments in different slots.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName);
spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName, const char* attachmentName);
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName);
void spSkeleton_update(spSkeleton* self, float delta);

spSlot* spSlot_create(spSlotData* data, spBone* bone);
void spSlot_dispose(spSlot* self);
void spSlot_setToSetupPose(spSlot* self);
// spSkin_attachAll ends here for each slot it switches, and never passes null from there.
void spSlot_setAttachment(spSlot* self, spAttachment* attachment);
void spSlot_setAttachmentTime(spSlot* self, float time);
float spSlot_getAttachmentTime(const spSlot* self);
