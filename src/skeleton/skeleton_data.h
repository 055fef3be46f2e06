// A skeleton's setup data, built once per skeleton file and shared by every posed
// skeleton made from it: bones (parents first), slots in setup draw order,
// constraints, skins, event kinds and animations. Angles are degrees, lengths in
// skeleton units.
#pragma once

#include <cstdint>

#include "skeletal_base.h"

// Only pointers to these are held below, so the full types are not needed here.
struct spSkin;
struct spAnimation;

// The records keep modes as int32_t, so these numbers are what is stored and compared. Renumbering
// would change the meaning of data already holding them, and the zero entry is what a newly
// created record gets.
enum spTransformMode {
    SP_TRANSFORMMODE_NORMAL = 0,
    SP_TRANSFORMMODE_ONLYTRANSLATION = 1,
    SP_TRANSFORMMODE_NOROTATIONORREFLECTION = 2,
    SP_TRANSFORMMODE_NOSCALE = 3,
    SP_TRANSFORMMODE_NOSCALEORREFLECTION = 4,
};

// ConvertOstrelBlend in the drawing code switches on these values and treats a number outside them
// as ordinary alpha blending.
enum spBlendMode { SP_BLEND_MODE_NORMAL = 0, SP_BLEND_MODE_ADDITIVE = 1, SP_BLEND_MODE_MULTIPLY = 2, SP_BLEND_MODE_SCREEN = 3 };
enum spPositionMode { SP_POSITION_MODE_FIXED = 0, SP_POSITION_MODE_PERCENT = 1 };
enum spSpacingMode {
    SP_SPACING_MODE_LENGTH = 0,
    SP_SPACING_MODE_FIXED = 1,
    SP_SPACING_MODE_PERCENT = 2,
    SP_SPACING_MODE_PROPORTIONAL = 3,
};
enum spRotateMode { SP_ROTATE_MODE_TANGENT = 0, SP_ROTATE_MODE_CHAIN = 1, SP_ROTATE_MODE_CHAIN_SCALE = 2 };

struct spBoneData {
    int index;
    char* name;
    // Null for a bone without a parent; not owned by the child.
    spBoneData* parent;
    float length;
    // spBoneData_create sets the two scales to 1 and leaves the rest at 0.
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    int32_t transformMode;
    int skinRequired;
    spColor color;
};

struct spSlotData {
    int index;
    char* name;
    spBoneData* boneData;
    // Owned by the slot. Replace it through spSlotData_setAttachmentName, which frees the previous
    // string.
    char* attachmentName;
    spColor color;
    // Owned, and null when the slot has no dark colour; drawing then takes 0, 0, 0 for it.
    spColor* darkColor;
    int32_t blendMode;
};

struct spIkConstraintData {
    char* name;
    int order;
    int skinRequired;
    int bonesCount;
    // The constraint owns this array but not the bone records it points at, which are freed with
    // the skeleton's bones list.
    spBoneData** bones;
    spBoneData* target;
    int bendDirection;
    int compress;
    int stretch;
    int uniform;
    float mix;
    float softness;
};

struct spTransformConstraintData {
    char* name;
    int order;
    int skinRequired;
    int bonesCount;
    spBoneData** bones;
    spBoneData* target;
    float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
    float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
    int relative;
    int local;
};

struct spPathConstraintData {
    char* name;
    int order;
    int skinRequired;
    int bonesCount;
    spBoneData** bones;
    // A slot, where the other two constraints target a bone: the path to follow is an attachment,
    // and attachments sit in slots.
    spSlotData* target;
    int32_t positionMode;
    int32_t spacingMode;
    int32_t rotateMode;
    float offsetRotation;
    float position, spacing, mixRotate, mixX, mixY;
};

struct spEventData {
    char* name;
    int intValue;
    float floatValue;
    char* stringValue;
    char* audioPath;
    float volume;
    float balance;
};

// One firing of an event kind at a given time, with its own values beside those in data.
struct spEvent {
    spEventData* data;
    float time;
    int intValue;
    float floatValue;
    // Freed by spEvent_dispose, so it must be a separate allocation; sharing the string of data
    // would free it twice.
    char* stringValue;
    float volume;
    float balance;
};

// Owner of every list below. Each count must match the filled entries of its array, because both
// lookup and disposal read exactly that many pointers.
struct spSkeletonData {
    char* version;
    char* hash;
    float x, y, width, height;
    float fps;
    char* imagesPath;
    char* audioPath;
    int bonesCount;
    spBoneData** bones;
    int slotsCount;
    spSlotData** slots;
    int skinsCount;
    spSkin** skins;
    // Not released on its own by spSkeletonData_dispose, so the default skin has to be an entry of
    // skins as well to be freed, and freed once.
    spSkin* defaultSkin;
    int eventsCount;
    spEventData** events;
    int animationsCount;
    spAnimation** animations;
    int ikConstraintsCount;
    spIkConstraintData** ikConstraints;
    int transformConstraintsCount;
    spTransformConstraintData** transformConstraints;
    int pathConstraintsCount;
    spPathConstraintData** pathConstraints;
};

// The new record is all zero, with empty lists that the lookups and spSkeletonData_dispose can
// already walk.
spSkeletonData* spSkeletonData_create();
void spSkeletonData_dispose(spSkeletonData* self);
// The first record of each kind named exactly so (case counts), or null.
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* boneName);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* slotName);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* skinName);
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* eventName);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* animationName);
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* constraintName);
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* constraintName);
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* constraintName);

// Creating a record does not add it to a skeleton: the caller stores it in the matching list and
// keeps the count in step. The index is kept as passed, so it should equal the record's place in
// that list.
spBoneData* spBoneData_create(int index, const char* name, spBoneData* parent);
void spBoneData_dispose(spBoneData* self);
spSlotData* spSlotData_create(int index, const char* name, spBoneData* boneData);
void spSlotData_dispose(spSlotData* self);
void spSlotData_setAttachmentName(spSlotData* self, const char* attachmentName);
spIkConstraintData* spIkConstraintData_create(const char* name);
void spIkConstraintData_dispose(spIkConstraintData* self);
spTransformConstraintData* spTransformConstraintData_create(const char* name);
void spTransformConstraintData_dispose(spTransformConstraintData* self);
spPathConstraintData* spPathConstraintData_create(const char* name);
void spPathConstraintData_dispose(spPathConstraintData* self);
spEventData* spEventData_create(const char* name);
void spEventData_dispose(spEventData* self);
// Events are in no list of the skeleton data, so whoever holds one must dispose of it.
spEvent* spEvent_create(float time, spEventData* data);
void spEvent_dispose(spEvent* self);
