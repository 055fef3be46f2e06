/*
 * Builds, looks up and releases the setup records of a skeleton. Records start from zeroed memory,
 * and their create functions set only the defaults that are not zero. They refer to one another by
 * plain pointers (parent, boneData, target, data) that the dispose functions here leave alone;
 * spSkeletonData_dispose walks the arrays and releases each record once. An spEvent keeps a
 * pointer to its spEventData, so the skeleton data has to outlive the events made from it.
 */
#include "skeleton_data.h"

#include <cstring>

#include "skeleton_animation.h"
#include "skeleton_attachments.h"
#include "skeleton_skin.h"

namespace {

// Scans in array order, so the earliest of two records with the same name wins. A count of 0
// returns null without reading items, which may then be null itself.
template <class T>
T* FindNamed(T** items, int count, const char* name)
{
    // strcmp has no defined result for a null pointer, so a null name is answered here and unnamed
    // records are passed over in the loop.
    if (name == nullptr) return nullptr;
    for (int i = 0; i < count; ++i)
        if (items[i]->name != nullptr && std::strcmp(items[i]->name, name) == 0) return items[i];
    return nullptr;
}

// T is deduced from both the array and the function, so pairing a list with another type's dispose
// function does not compile.
template <class T>
void DisposeAll(T** items, int count, void (*dispose)(T*))
{
    // The records go before the array, which holds the only addresses used to reach them.
    for (int i = 0; i < count; ++i) dispose(items[i]);
    SP_FREE(items);
}

}  // namespace

spSkeletonData* spSkeletonData_create() { return SP_CALLOC(spSkeletonData, 1); }

void spSkeletonData_dispose(spSkeletonData* self)
{
    // Bones can go first although slots and constraints point at them: the slot and constraint
    // dispose functions free their own strings and arrays and never read a bone record.
    DisposeAll(self->bones, self->bonesCount, spBoneData_dispose);
    DisposeAll(self->slots, self->slotsCount, spSlotData_dispose);
    DisposeAll(self->skins, self->skinsCount, spSkin_dispose);
    DisposeAll(self->events, self->eventsCount, spEventData_dispose);
    DisposeAll(self->animations, self->animationsCount, spAnimation_dispose);
    DisposeAll(self->ikConstraints, self->ikConstraintsCount, spIkConstraintData_dispose);
    DisposeAll(self->transformConstraints, self->transformConstraintsCount, spTransformConstraintData_dispose);
    DisposeAll(self->pathConstraints, self->pathConstraintsCount, spPathConstraintData_dispose);
    SP_FREE(self->hash);
    SP_FREE(self->version);
    SP_FREE(self->imagesPath);
    SP_FREE(self->audioPath);
    SP_FREE(self);
}

spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->bones, self->bonesCount, name);
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->slots, self->slotsCount, name);
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->skins, self->skinsCount, name);
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->events, self->eventsCount, name);
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->animations, self->animationsCount, name);
}
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->ikConstraints, self->ikConstraintsCount, name);
}
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->transformConstraints, self->transformConstraintsCount, name);
}
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* name)
{
    return FindNamed(self->pathConstraints, self->pathConstraintsCount, name);
}

spBoneData* spBoneData_create(int index, const char* name, spBoneData* parent)
{
    spBoneData* self = SP_CALLOC(spBoneData, 1);
    self->index = index;
    self->name = _spStrdup(name);
    // Stored as given and not released in spBoneData_dispose; the parent is freed through its own
    // entry in the bones list.
    self->parent = parent;
    // Zeroed memory would leave a scale of 0, which flattens the bone and whatever hangs from it,
    // so both axes start at 1.
    self->scaleX = 1;
    self->scaleY = 1;
    self->transformMode = SP_TRANSFORMMODE_NORMAL;
    return self;
}

void spBoneData_dispose(spBoneData* self)
{
    SP_FREE(self->name);
    SP_FREE(self);
}

spSlotData* spSlotData_create(int index, const char* name, spBoneData* boneData)
{
    spSlotData* self = SP_CALLOC(spSlotData, 1);
    self->index = index;
    self->name = _spStrdup(name);
    self->boneData = boneData;
    // Drawing multiplies the slot colour into every vertex, so white leaves the other colours
    // unchanged, where the zeroed colour would make the slot fully transparent. darkColor stays
    // null.
    spColor_setFromFloats(&self->color, 1, 1, 1, 1);
    return self;
}

void spSlotData_dispose(spSlotData* self)
{
    SP_FREE(self->name);
    SP_FREE(self->attachmentName);
    spColor_dispose(self->darkColor);
    SP_FREE(self);
}

void spSlotData_setAttachmentName(spSlotData* self, const char* attachmentName)
{
    // The old string is freed before the new one is duplicated, so attachmentName must not point
    // at the slot's own current name.
    SP_FREE(self->attachmentName);
    self->attachmentName = _spStrdup(attachmentName);
}

spIkConstraintData* spIkConstraintData_create(const char* name)
{
    spIkConstraintData* self = SP_CALLOC(spIkConstraintData, 1);
    self->name = _spStrdup(name);
    // The bend direction and the mix are the two fields whose neutral value is not zero; compress,
    // stretch, uniform and softness start off.
    self->bendDirection = 1;
    self->mix = 1;
    return self;
}

void spIkConstraintData_dispose(spIkConstraintData* self)
{
    SP_FREE(self->name);
    // Frees just the array of pointers; the bone records in it belong to the skeleton data.
    SP_FREE(self->bones);
    SP_FREE(self);
}

spTransformConstraintData* spTransformConstraintData_create(const char* name)
{
    // Unlike the IK record, all six mixes start at 0 here, so whoever fills the record has to set
    // the ones that should act.
    spTransformConstraintData* self = SP_CALLOC(spTransformConstraintData, 1);
    self->name = _spStrdup(name);
    return self;
}

void spTransformConstraintData_dispose(spTransformConstraintData* self)
{
    SP_FREE(self->name);
    SP_FREE(self->bones);
    SP_FREE(self);
}

spPathConstraintData* spPathConstraintData_create(const char* name)
{
    // Zeroed modes mean fixed position, length spacing and tangent rotation, the enum values
    // numbered 0.
    spPathConstraintData* self = SP_CALLOC(spPathConstraintData, 1);
    self->name = _spStrdup(name);
    return self;
}

void spPathConstraintData_dispose(spPathConstraintData* self)
{
    SP_FREE(self->name);
    SP_FREE(self->bones);
    SP_FREE(self);
}

spEventData* spEventData_create(const char* name)
{
    // Volume starts at 0 along with the other values, not at full level; the caller sets it.
    spEventData* self = SP_CALLOC(spEventData, 1);
    self->name = _spStrdup(name);
    return self;
}

void spEventData_dispose(spEventData* self)
{
    SP_FREE(self->audioPath);
    SP_FREE(self->stringValue);
    SP_FREE(self->name);
    SP_FREE(self);
}

spEvent* spEvent_create(float time, spEventData* data)
{
    spEvent* self = SP_CALLOC(spEvent, 1);
    // Only the pointer is taken. The event's own int, float, string, volume and balance stay zero
    // until the caller fills them, even if data has defaults.
    self->data = data;
    self->time = time;
    return self;
}

void spEvent_dispose(spEvent* self)
{
    // The string is the event's own and goes with it; data is left for the skeleton data to
    // release.
    SP_FREE(self->stringValue);
    SP_FREE(self);
}
