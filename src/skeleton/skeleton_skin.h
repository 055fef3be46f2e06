// Skins: which attachment a slot shows under a name, and the bones and constraints
// active only while the skin is set. Each entry holds one reference to its attachment.
#pragma once

#include "skeletal_base.h"

struct spAttachment;
struct spSkeleton;

// One (slot, name) -> attachment entry of a skin's list, newest first.
struct spSkinEntry {
    int slotIndex;
    char* name;
    spAttachment* attachment;
    spSkinEntry* next;
};

struct spSkin {
    char* name;
    spBoneDataArray* bones;
    spIkConstraintDataArray* ikConstraints;
    spTransformConstraintDataArray* transformConstraints;
    spPathConstraintDataArray* pathConstraints;
};

spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* self);
// Puts or replaces the attachment (null allowed) under (slot, name).
void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);
// The name of the slot's attachmentIndex-th entry, newest first, or null.
const char* spSkin_getAttachmentName(const spSkin* self, int slotIndex, int attachmentIndex);
spSkinEntry* spSkin_getAttachments(const spSkin* self);
// Moves a posed skeleton's slots that show oldSkin's attachments to this skin's.
void spSkin_attachAll(const spSkin* self, spSkeleton* skeleton, const spSkin* oldSkin);
// Merges other: addSkin shares its attachments, copySkin copies them.
void spSkin_addSkin(spSkin* self, const spSkin* other);
void spSkin_copySkin(spSkin* self, const spSkin* other);
void spSkin_clear(spSkin* self);
