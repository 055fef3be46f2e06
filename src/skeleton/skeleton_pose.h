// A posed skeleton's records: its bones with their local, applied and world
// transforms, its slots with their drawing state, and the skeleton that owns both.
#pragma once

#include <cstdint>

#include "skeletal_base.h"

struct spAttachment;
struct spBoneData;
struct spSlotData;
struct spSkeletonData;
struct spSkin;
struct spIkConstraint;
struct spTransformConstraint;
struct spPathConstraint;
struct spSkeleton;

struct spBone {
    spBoneData* data;
    spSkeleton* skeleton;
    spBone* parent;
    int childrenCount;
    spBone** children;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;            // local pose
    float ax, ay, arotation, ascaleX, ascaleY, ashearX, ashearY;     // applied pose
    float a, b, worldX, c, d, worldY;                                // world transform
    int sorted;
    int active;
};

struct spSlot {
    spSlotData* data;
    spBone* bone;
    spColor color;
    spColor* darkColor;
    spAttachment* attachment;
    int attachmentState;
    int deformCapacity;
    int deformCount;
    float* deform;
    float attachmentTime;
};

struct spSkeleton {
    spSkeletonData* data;
    int bonesCount;
    spBone** bones;
    spBone* root;
    int slotsCount;
    spSlot** slots;
    spSlot** drawOrder;
    int ikConstraintsCount;
    spIkConstraint** ikConstraints;
    int transformConstraintsCount;
    spTransformConstraint** transformConstraints;
    int pathConstraintsCount;
    spPathConstraint** pathConstraints;
    spSkin* skin;
    spColor color;
    float time;
    float scaleX, scaleY;
    float x, y;
};
