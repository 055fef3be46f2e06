/*
 * Builds a live skeleton from its data and works out the order in which bones and constraints are
 * computed. That order is a flat list, rebuilt when the skeleton is created or its skin changes
 * and replayed each time the world transforms are updated. A bone must come after its parent, and
 * again after a constraint that moved an ancestor, so sorting marks bones as placed and clears the
 * marks below constrained ones. Slots find their attachments through the current skin and then the
 * default one, and time them by the skeleton's clock.
 */
#include "skeleton_skeleton.h"

#include <cmath>
#include <cstring>

#include "skeleton_attachments.h"
#include "skeleton_bone.h"
#include "skeleton_constraints.h"
#include "skeleton_data.h"
#include "skeleton_skin.h"

namespace {

enum UpdateKind { kBone = 0, kIkConstraint = 1, kPathConstraint = 2, kTransformConstraint = 3 };

// One step of the update order. The kind decides which type the object is cast back to, so the two
// must match; the object is borrowed.
struct UpdateEntry {
    int kind;
    void* object;
};

// The skeleton with its update order, which callers never see.
struct SkeletonImpl {
    // Must stay the first member, because Impl casts between a pointer to it and one to the whole
    // record.
    spSkeleton super;
    int updateCacheCount;
    int updateCacheCapacity;
    // Steps in the order they run. The same bone can occur more than once.
    UpdateEntry* updateCache;
};

// Valid for skeletons made by spSkeleton_create, which allocates the whole record and hands out
// its first member.
SkeletonImpl* Impl(spSkeleton* s) { return reinterpret_cast<SkeletonImpl*>(s); }
const SkeletonImpl* Impl(const spSkeleton* s) { return reinterpret_cast<const SkeletonImpl*>(s); }

void Append(SkeletonImpl* self, int kind, void* object)
{
    // The starting capacity covers one entry per bone and constraint, but bones below a constraint
    // can be added again, so the list may have to grow, for example from 12 to 24.
    if (self->updateCacheCount == self->updateCacheCapacity) {
        self->updateCacheCapacity = self->updateCacheCapacity > 0 ? self->updateCacheCapacity * 2 : 8;
        self->updateCache = static_cast<UpdateEntry*>(
            _spRealloc(self->updateCache, sizeof(UpdateEntry) * size_t(self->updateCacheCapacity)));
    }
    self->updateCache[self->updateCacheCount++] = {kind, object};
}

// Adds a bone after its ancestors, unless it is already marked. With nothing marked, asking for a
// hand below an arm below a root adds root, arm, hand. Bones the skin leaves out start with the
// mark set and so stay out of the list.
void SortBone(SkeletonImpl* self, spBone* bone)
{
    if (bone->sorted) return;
    if (bone->parent != nullptr) SortBone(self, bone->parent);
    bone->sorted = 1;
    Append(self, kBone, bone);
}

// Clears the marks below a bone that a constraint has just changed, so that its descendants are
// added again and computed from the new transform. It goes down only through marked bones, and
// inactive ones keep their mark and stay out.
void SortReset(spBone** bones, int count)
{
    for (int i = 0; i < count; ++i) {
        spBone* bone = bones[i];
        if (!bone->active) continue;
        if (bone->sorted) SortReset(bone->children, bone->childrenCount);
        bone->sorted = 0;
    }
}

// Items that don't require a skin pass at once. The others need a current skin that lists them;
// the default skin isn't consulted.
bool InSkinList(const spSkeleton* skeleton, int skinRequired, bool (*listed)(const spSkin*, void*), void* data)
{
    if (!skinRequired) return true;
    return skeleton->skin != nullptr && listed(skeleton->skin, data);
}

// Places the target and the constrained bones before the constraint, then clears the bones below
// so that they follow it.
void SortIkConstraint(SkeletonImpl* self, spIkConstraint* c)
{
    // The check on bonesCount also protects the read of bones[0] below.
    c->active = c->target != nullptr && c->bonesCount > 0 && c->target->active &&
                InSkinList(&self->super, c->data->skinRequired,
                           [](const spSkin* skin, void* d) {
                               return spIkConstraintDataArray_contains(skin->ikConstraints,
                                                                       static_cast<spIkConstraintData*>(d)) != 0;
                           },
                           c->data);
    if (!c->active) return;
    SortBone(self, c->target);
    spBone* parent = c->bones[0];
    SortBone(self, parent);
    if (c->bonesCount == 1) {
        Append(self, kIkConstraint, c);
        SortReset(parent->children, parent->childrenCount);
    } else {
        spBone* child = c->bones[c->bonesCount - 1];
        SortBone(self, child);
        Append(self, kIkConstraint, c);
        SortReset(parent->children, parent->childrenCount);
        // Resetting the parent's children cleared this bone's mark too. It is set again because
        // adding the bone after the constraint would compute it anew and lose the result. Its own
        // children stay cleared and do follow.
        child->sorted = 1;
    }
}

void SortTransformConstraint(SkeletonImpl* self, spTransformConstraint* c)
{
    c->active = c->target != nullptr && c->target->active &&
                InSkinList(&self->super, c->data->skinRequired,
                           [](const spSkin* skin, void* d) {
                               return spTransformConstraintDataArray_contains(
                                          skin->transformConstraints, static_cast<spTransformConstraintData*>(d)) != 0;
                           },
                           c->data);
    if (!c->active) return;
    SortBone(self, c->target);
    for (int i = 0; i < c->bonesCount; ++i) {
        spBone* bone = c->bones[i];
        // SortBone stops at a marked bone without looking at its parent, so a parent whose mark
        // was cleared in the meantime has to be asked for separately.
        if (c->data->local && bone->parent != nullptr) SortBone(self, bone->parent);
        SortBone(self, bone);
    }
    Append(self, kTransformConstraint, c);
    // Two passes, because one constrained bone can be the child of another. Clearing below an arm
    // also clears a constrained hand, and the second pass marks the hand again.
    for (int i = 0; i < c->bonesCount; ++i) SortReset(c->bones[i]->children, c->bones[i]->childrenCount);
    for (int i = 0; i < c->bonesCount; ++i) c->bones[i]->sorted = 1;
}

// Adds the bones that shape a path, so that its vertices are up to date when the constraint reads
// them. A path without bone weights depends on the slot's bone alone.
void SortPathAttachmentBones(SkeletonImpl* self, const spAttachment* attachment, spBone* slotBone)
{
    if (attachment == nullptr || attachment->type != SP_ATTACHMENT_PATH) return;
    const spVertexAttachment* path = reinterpret_cast<const spVertexAttachment*>(attachment);
    if (path->bones == nullptr) {
        SortBone(self, slotBone);
        return;
    }
    const int boneCount = self->super.bonesCount;
    // The array holds groups of a count followed by that many bone indices. For 2, 0, 3, 1, 5 the
    // first vertex uses bones 0 and 3 and the second uses bone 5. Indices outside the skeleton are
    // skipped.
    for (int i = 0; i < path->bonesCount;) {
        int n = path->bones[i++];
        n += i;
        for (; i < n && i < path->bonesCount; ++i)
            if (path->bones[i] >= 0 && path->bones[i] < boneCount) SortBone(self, self->super.bones[path->bones[i]]);
    }
}

// Covers every attachment the skin has for the slot, not just the one showing.
void SortPathSkin(SkeletonImpl* self, const spSkin* skin, int slotIndex, spBone* slotBone)
{
    for (const spSkinEntry* e = spSkin_getAttachments(skin); e != nullptr; e = e->next)
        if (e->slotIndex == slotIndex) SortPathAttachmentBones(self, e->attachment, slotBone);
}

void SortPathConstraint(SkeletonImpl* self, spPathConstraint* c)
{
    spSlot* slot = c->target;
    if (slot == nullptr) {
        c->active = 0;
        return;
    }
    const int slotIndex = slot->data->index;
    spBone* slotBone = slot->bone;
    // A path constraint depends on the target slot's bone, so it is inactive whenever that bone
    // is.
    c->active = slotBone->active &&
                InSkinList(&self->super, c->data->skinRequired,
                           [](const spSkin* skin, void* d) {
                               return spPathConstraintDataArray_contains(skin->pathConstraints,
                                                                         static_cast<spPathConstraintData*>(d)) != 0;
                           },
                           c->data);
    if (!c->active) return;
    const spSkeletonData* data = self->super.data;
    // Changing a slot's attachment doesn't rebuild the order, so the bones of each path that the
    // skins offer for this slot are placed now. Visiting a skin twice adds nothing, as its bones
    // are already marked.
    if (self->super.skin != nullptr) SortPathSkin(self, self->super.skin, slotIndex, slotBone);
    if (data->defaultSkin != nullptr && data->defaultSkin != self->super.skin)
        SortPathSkin(self, data->defaultSkin, slotIndex, slotBone);
    for (int i = 0; i < data->skinsCount; ++i) SortPathSkin(self, data->skins[i], slotIndex, slotBone);
    // The attachment now in the slot may come from none of the skins.
    SortPathAttachmentBones(self, slot->attachment, slotBone);
    for (int i = 0; i < c->bonesCount; ++i) SortBone(self, c->bones[i]);
    Append(self, kPathConstraint, c);
    // As for transform constraints, all clearing comes before the constrained bones are marked
    // again.
    for (int i = 0; i < c->bonesCount; ++i) SortReset(c->bones[i]->children, c->bones[i]->childrenCount);
    for (int i = 0; i < c->bonesCount; ++i) c->bones[i]->sorted = 1;
}

// Replays the list in order. A bone given as skip keeps the world transform the caller has already
// set. Callers that have copied the local pose to the applied pose pass false for fromLocal; the
// one that hasn't passes true.
void RunUpdateOrder(const SkeletonImpl* self, const spBone* skip, bool fromLocal)
{
    for (int i = 0; i < self->updateCacheCount; ++i) {
        const UpdateEntry& e = self->updateCache[i];
        switch (e.kind) {
        case kBone: {
            spBone* bone = static_cast<spBone*>(e.object);
            if (bone == skip) break;
            if (fromLocal) spBone_updateWorldTransform(bone);
            else spBone_update(bone);
            break;
        }
        case kIkConstraint: spIkConstraint_update(static_cast<spIkConstraint*>(e.object)); break;
        case kTransformConstraint: spTransformConstraint_update(static_cast<spTransformConstraint*>(e.object)); break;
        case kPathConstraint: spPathConstraint_update(static_cast<spPathConstraint*>(e.object)); break;
        default: break;
        }
    }
}

// Tells whether a cast to spVertexAttachment is valid; null gives false.
bool IsVertexAttachment(const spAttachment* a)
{
    return a != nullptr && (a->type == SP_ATTACHMENT_BOUNDING_BOX || a->type == SP_ATTACHMENT_MESH ||
                            a->type == SP_ATTACHMENT_PATH || a->type == SP_ATTACHMENT_CLIPPING);
}

// Searches in order and returns the first match, a borrowed pointer. A null name finds nothing,
// and items without a name are passed over.
template <class T>
T* FindByDataName(T** items, int count, const char* name)
{
    if (name == nullptr) return nullptr;
    for (int i = 0; i < count; ++i)
        if (items[i]->data->name != nullptr && std::strcmp(items[i]->data->name, name) == 0) return items[i];
    return nullptr;
}

}  // namespace

// The steps build on each other: bones, then their child lists, then slots, then constraints,
// which look up bones and slots, and last the update order, which needs them all.
spSkeleton* spSkeleton_create(spSkeletonData* data)
{
    SkeletonImpl* impl = SP_CALLOC(SkeletonImpl, 1);
    spSkeleton* self = &impl->super;
    // Set before the slots are made, because each slot finds its setup attachment through the
    // skeleton's data.
    self->data = data;

    self->bonesCount = data->bonesCount;
    self->bones = SP_CALLOC(spBone*, data->bonesCount);
    for (int i = 0; i < data->bonesCount; ++i) {
        spBoneData* boneData = data->bones[i];
        spBone* parent = nullptr;
        // A parent counts only if its index is lower, as later bones don't exist yet. Otherwise
        // the bone is created without a parent.
        if (boneData->parent != nullptr && boneData->parent->index >= 0 && boneData->parent->index < i) {
            parent = self->bones[boneData->parent->index];
            ++parent->childrenCount;
        }
        self->bones[i] = spBone_create(boneData, self, parent);
    }
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        bone->children = SP_MALLOC(spBone*, bone->childrenCount > 0 ? bone->childrenCount : 1);
        // The count gave the size of the array and now restarts at 0 as the write position. A bone
        // with two children goes from 2 to 0 and back to 2 in the next loop.
        bone->childrenCount = 0;
    }
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        if (bone->parent != nullptr) bone->parent->children[bone->parent->childrenCount++] = bone;
    }
    self->root = self->bonesCount > 0 ? self->bones[0] : nullptr;

    self->slotsCount = data->slotsCount;
    self->slots = SP_CALLOC(spSlot*, data->slotsCount);
    for (int i = 0; i < data->slotsCount; ++i) {
        spSlotData* slotData = data->slots[i];
        self->slots[i] = spSlot_create(slotData, self->bones[slotData->boneData->index]);
    }
    // A second array over the same slots, so drawing can be reordered while slots keeps its index
    // order. The slots are owned through the slots array.
    self->drawOrder = SP_MALLOC(spSlot*, self->slotsCount > 0 ? self->slotsCount : 1);
    if (self->slotsCount > 0) std::memcpy(self->drawOrder, self->slots, sizeof(spSlot*) * size_t(self->slotsCount));

    self->ikConstraintsCount = data->ikConstraintsCount;
    self->ikConstraints = SP_CALLOC(spIkConstraint*, data->ikConstraintsCount);
    for (int i = 0; i < data->ikConstraintsCount; ++i)
        self->ikConstraints[i] = spIkConstraint_create(data->ikConstraints[i], self);
    self->transformConstraintsCount = data->transformConstraintsCount;
    self->transformConstraints = SP_CALLOC(spTransformConstraint*, data->transformConstraintsCount);
    for (int i = 0; i < data->transformConstraintsCount; ++i)
        self->transformConstraints[i] = spTransformConstraint_create(data->transformConstraints[i], self);
    self->pathConstraintsCount = data->pathConstraintsCount;
    self->pathConstraints = SP_CALLOC(spPathConstraint*, data->pathConstraintsCount);
    for (int i = 0; i < data->pathConstraintsCount; ++i)
        self->pathConstraints[i] = spPathConstraint_create(data->pathConstraints[i], self);

    // The record starts zeroed, and a zero colour or scale would make the skeleton vanish.
    spColor_setFromFloats(&self->color, 1, 1, 1, 1);
    self->scaleX = 1;
    self->scaleY = 1;
    spSkeleton_updateCache(self);
    return self;
}

// Frees what spSkeleton_create made. The skeleton data, the skin and the attachments are borrowed
// and stay alive.
void spSkeleton_dispose(spSkeleton* self)
{
    SP_FREE(Impl(self)->updateCache);
    for (int i = 0; i < self->bonesCount; ++i) spBone_dispose(self->bones[i]);
    SP_FREE(self->bones);
    for (int i = 0; i < self->slotsCount; ++i) spSlot_dispose(self->slots[i]);
    SP_FREE(self->slots);
    for (int i = 0; i < self->ikConstraintsCount; ++i) spIkConstraint_dispose(self->ikConstraints[i]);
    SP_FREE(self->ikConstraints);
    for (int i = 0; i < self->transformConstraintsCount; ++i) spTransformConstraint_dispose(self->transformConstraints[i]);
    SP_FREE(self->transformConstraints);
    for (int i = 0; i < self->pathConstraintsCount; ++i) spPathConstraint_dispose(self->pathConstraints[i]);
    SP_FREE(self->pathConstraints);
    SP_FREE(self->drawOrder);
    SP_FREE(Impl(self));
}

// Rebuilds the update order from nothing. It reads the current skin, so it has to run again after
// the skin changes; setting an attachment or a pose doesn't need it.
void spSkeleton_updateCache(spSkeleton* self)
{
    SkeletonImpl* impl = Impl(self);
    SP_FREE(impl->updateCache);
    impl->updateCacheCapacity =
        self->bonesCount + self->ikConstraintsCount + self->transformConstraintsCount + self->pathConstraintsCount;
    impl->updateCache = SP_MALLOC(UpdateEntry, impl->updateCacheCapacity > 0 ? impl->updateCacheCapacity : 1);
    impl->updateCacheCount = 0;

    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        // A bone that requires a skin starts inactive and already marked, which keeps SortBone
        // from adding it.
        bone->sorted = bone->data->skinRequired;
        bone->active = !bone->sorted;
    }
    if (self->skin != nullptr) {
        const spBoneDataArray* skinBones = self->skin->bones;
        for (int i = 0; i < skinBones->size; ++i) {
            const int index = skinBones->items[i]->index;
            if (index < 0 || index >= self->bonesCount) continue;
            // Goes on up to the root, because a bone the skin switches on can't be computed
            // without its ancestors.
            for (spBone* bone = self->bones[index]; bone != nullptr; bone = bone->parent) {
                bone->sorted = 0;
                bone->active = 1;
            }
        }
    }

    const int constraintCount = self->ikConstraintsCount + self->transformConstraintsCount + self->pathConstraintsCount;
    // Looks for one constraint for each order number from 0 up, so numbers should be unique and
    // below the total across all three kinds. If two share a number, the first found takes the
    // place, with IK searched first and path last.
    for (int order = 0; order < constraintCount; ++order) {
        bool placed = false;
        for (int i = 0; i < self->ikConstraintsCount && !placed; ++i) {
            if (self->ikConstraints[i]->data->order != order) continue;
            SortIkConstraint(impl, self->ikConstraints[i]);
            placed = true;
        }
        for (int i = 0; i < self->transformConstraintsCount && !placed; ++i) {
            if (self->transformConstraints[i]->data->order != order) continue;
            SortTransformConstraint(impl, self->transformConstraints[i]);
            placed = true;
        }
        for (int i = 0; i < self->pathConstraintsCount && !placed; ++i) {
            if (self->pathConstraints[i]->data->order != order) continue;
            SortPathConstraint(impl, self->pathConstraints[i]);
            placed = true;
        }
    }
    // Adds the bones no constraint asked for and those cleared after the last constraint above
    // them. Bones still marked are passed over.
    for (int i = 0; i < self->bonesCount; ++i) SortBone(impl, self->bones[i]);
}

// Computes all world transforms from the local pose. Constraints work from the applied copy, so
// each run starts afresh from the local values and results don't pile up from frame to frame.
void spSkeleton_updateWorldTransform(const spSkeleton* self)
{
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        bone->ax = bone->x;
        bone->ay = bone->y;
        bone->arotation = bone->rotation;
        bone->ascaleX = bone->scaleX;
        bone->ascaleY = bone->scaleY;
        bone->ashearX = bone->shearX;
        bone->ashearY = bone->shearY;
    }
    RunUpdateOrder(Impl(self), nullptr, false);
}

// Like the plain update, but hangs the skeleton from a bone outside it. The root's world transform
// is worked out here and the root is then skipped in the replay, which would otherwise overwrite
// it.
void spSkeleton_updateWorldTransformWith(const spSkeleton* self, const spBone* parent)
{
    spBone* root = self->root;
    if (root == nullptr) return;
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // Carries the skeleton's x and y through the parent's matrix. An unrotated, unscaled parent at
    // 100 and an x of 10 put the root at 110.
    root->worldX = pa * self->x + pb * self->y + parent->worldX;
    root->worldY = pc * self->x + pd * self->y + parent->worldY;
    // The y axis stands 90 degrees ahead of the x axis before shear, hence the 90 in its angle.
    const float rx = root->rotation + root->shearX, ry = root->rotation + 90 + root->shearY;
    const float la = std::cos(rx * SP_DEG_RAD) * root->scaleX, lb = std::cos(ry * SP_DEG_RAD) * root->scaleY;
    const float lc = std::sin(rx * SP_DEG_RAD) * root->scaleX, ld = std::sin(ry * SP_DEG_RAD) * root->scaleY;
    // The skeleton's scale is applied last: scaleX to the row that yields world x, scaleY to the
    // row that yields world y. A negative scaleY therefore flips the whole figure in world space.
    root->a = (pa * la + pb * lc) * self->scaleX;
    root->b = (pa * lb + pb * ld) * self->scaleX;
    root->c = (pc * la + pd * lc) * self->scaleY;
    root->d = (pc * lb + pd * ld) * self->scaleY;
    RunUpdateOrder(Impl(self), root, true);
}

void spSkeleton_setToSetupPose(const spSkeleton* self)
{
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

// Also restores the constraints' mixes and settings. The active flags and the update order stay as
// they are.
void spSkeleton_setBonesToSetupPose(const spSkeleton* self)
{
    for (int i = 0; i < self->bonesCount; ++i) spBone_setToSetupPose(self->bones[i]);
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        spIkConstraint* c = self->ikConstraints[i];
        c->bendDirection = c->data->bendDirection;
        c->compress = c->data->compress;
        c->stretch = c->data->stretch;
        c->mix = c->data->mix;
        c->softness = c->data->softness;
    }
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        spTransformConstraint* c = self->transformConstraints[i];
        const spTransformConstraintData* d = c->data;
        c->mixRotate = d->mixRotate;
        c->mixX = d->mixX;
        c->mixY = d->mixY;
        c->mixScaleX = d->mixScaleX;
        c->mixScaleY = d->mixScaleY;
        c->mixShearY = d->mixShearY;
    }
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        spPathConstraint* c = self->pathConstraints[i];
        c->position = c->data->position;
        c->spacing = c->data->spacing;
        c->mixRotate = c->data->mixRotate;
        c->mixX = c->data->mixX;
        c->mixY = c->data->mixY;
    }
}

void spSkeleton_setSlotsToSetupPose(const spSkeleton* self)
{
    // Restores the drawing order by copying the pointers back in index order. Both arrays hold
    // slotsCount entries.
    if (self->slotsCount > 0) std::memcpy(self->drawOrder, self->slots, sizeof(spSlot*) * size_t(self->slotsCount));
    for (int i = 0; i < self->slotsCount; ++i) spSlot_setToSetupPose(self->slots[i]);
}

spBone* spSkeleton_findBone(const spSkeleton* self, const char* name)
{
    return FindByDataName(self->bones, self->bonesCount, name);
}
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name)
{
    return FindByDataName(self->slots, self->slotsCount, name);
}
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name)
{
    return FindByDataName(self->ikConstraints, self->ikConstraintsCount, name);
}
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name)
{
    return FindByDataName(self->transformConstraints, self->transformConstraintsCount, name);
}
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name)
{
    return FindByDataName(self->pathConstraints, self->pathConstraintsCount, name);
}

// Swaps attachments first, then stores the skin, then rebuilds the update order. The swap needs
// the old skin, while the rebuild reads the new one to decide which bones and constraints are
// active. A null skin leaves the slots' attachments in place.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin)
{
    if (skin == self->skin) return;
    if (skin != nullptr) {
        if (self->skin != nullptr) {
            spSkin_attachAll(skin, self, self->skin);
        } else {
            // Without an old skin to compare with, each slot gets the new skin's version of its
            // setup attachment. Slots for which the skin has none keep what they show.
            for (int i = 0; i < self->slotsCount; ++i) {
                spSlot* slot = self->slots[i];
                if (slot->data->attachmentName == nullptr) continue;
                spAttachment* attachment = spSkin_getAttachment(skin, i, slot->data->attachmentName);
                if (attachment != nullptr) spSlot_setAttachment(slot, attachment);
            }
        }
    }
    self->skin = skin;
    spSkeleton_updateCache(self);
}

// Returns 1 on success. A null name removes the skin and counts as success; an unknown name
// returns 0 and changes nothing.
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName)
{
    if (skinName == nullptr) {
        spSkeleton_setSkin(self, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(self->data, skinName);
    if (skin == nullptr) return 0;
    spSkeleton_setSkin(self, skin);
    return 1;
}

// The current skin goes first, so it can replace an attachment of the same name in the default
// skin. Returns null if neither has it.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName)
{
    if (slotIndex == -1 || attachmentName == nullptr) return nullptr;
    if (self->skin != nullptr) {
        spAttachment* attachment = spSkin_getAttachment(self->skin, slotIndex, attachmentName);
        if (attachment != nullptr) return attachment;
    }
    if (self->data->defaultSkin != nullptr) return spSkin_getAttachment(self->data->defaultSkin, slotIndex, attachmentName);
    return nullptr;
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName, const char* attachmentName)
{
    const spSlotData* slot = spSkeletonData_findSlot(self->data, slotName);
    return slot != nullptr ? spSkeleton_getAttachmentForSlotIndex(self, slot->index, attachmentName) : nullptr;
}

// A null attachment name empties the slot and returns 1. An unknown slot or attachment returns 0
// and leaves the slot as it was.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName)
{
    spSlot* slot = spSkeleton_findSlot(self, slotName);
    if (slot == nullptr) return 0;
    if (attachmentName == nullptr) {
        spSlot_setAttachment(slot, nullptr);
        return 1;
    }
    spAttachment* attachment = spSkeleton_getAttachmentForSlotIndex(self, slot->data->index, attachmentName);
    if (attachment == nullptr) return 0;
    spSlot_setAttachment(slot, attachment);
    return 1;
}

// Advances the clock that attachment times are measured against; it doesn't compute any
// transforms.
void spSkeleton_update(spSkeleton* self, float delta) { self->time += delta; }

// ---------------------------------------------------------------- slots

spSlot* spSlot_create(spSlotData* data, spBone* bone)
{
    // The bone must already belong to a skeleton whose data is set, because the setup pose below
    // reaches both through it.
    spSlot* self = SP_CALLOC(spSlot, 1);
    self->data = data;
    self->bone = bone;
    spColor_setFromFloats(&self->color, 1, 1, 1, 1);
    // A null darkColor marks a slot without a second tint, so it is allocated only when the data
    // has one.
    if (data->darkColor != nullptr) {
        self->darkColor = spColor_create();
        spColor_setFromFloats(self->darkColor, 1, 1, 1, 1);
    }
    spSlot_setToSetupPose(self);
    return self;
}

// The slot owns its deform buffer and dark colour; the attachment is borrowed.
void spSlot_dispose(spSlot* self)
{
    SP_FREE(self->deform);
    spColor_dispose(self->darkColor);
    SP_FREE(self);
}

void spSlot_setToSetupPose(spSlot* self)
{
    spColor_setFromColor(&self->color, &self->data->color);
    if (self->darkColor != nullptr && self->data->darkColor != nullptr)
        spColor_setFromColor(self->darkColor, self->data->darkColor);
    if (self->data->attachmentName != nullptr) {
        // Emptied first so that the call below doesn't return early when the slot already shows
        // this attachment. That way its deform and start time are reset as well.
        self->attachment = nullptr;
        spSlot_setAttachment(self, spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, self->data->index,
                                                                        self->data->attachmentName));
    } else {
        spSlot_setAttachment(self, nullptr);
    }
}

void spSlot_setAttachment(spSlot* self, spAttachment* attachment)
{
    if (attachment == self->attachment) return;
    // A deform is kept only when both attachments share the same deformAttachment, since its
    // values belong to that vertex layout.
    const bool sameDeform =
        IsVertexAttachment(attachment) && IsVertexAttachment(self->attachment) &&
        reinterpret_cast<spVertexAttachment*>(attachment)->deformAttachment ==
            reinterpret_cast<spVertexAttachment*>(self->attachment)->deformAttachment;
    // Sets just the count to zero; the buffer stays allocated for later use.
    if (!sameDeform) self->deformCount = 0;
    self->attachment = attachment;
    self->attachmentTime = self->bone->skeleton->time;
}

// Stores the moment of attachment, not the elapsed time, so the age grows with the clock by
// itself. At time 12 a value of 3 stores 9; after the clock advances by 2, the getter returns 5.
void spSlot_setAttachmentTime(spSlot* self, float time) { self->attachmentTime = self->bone->skeleton->time - time; }

float spSlot_getAttachmentTime(const spSlot* self) { return self->bone->skeleton->time - self->attachmentTime; }
