// The three constraints a skeleton runs in its update order: inverse kinematics
// (one bone or a parent and child reaching for a target), transform (bones pulled
// toward a target's transform) and path (a bone chain laid along a path attachment).
#pragma once

#include "skeleton_pose.h"

struct spIkConstraintData;
struct spTransformConstraintData;
struct spPathConstraintData;
struct spPathAttachment;

struct spIkConstraint {
    spIkConstraintData* data;
    int bonesCount;
    spBone** bones;
    spBone* target;
    int bendDirection;
    int compress;
    int stretch;
    float mix;
    float softness;
    int active;
};

spIkConstraint* spIkConstraint_create(spIkConstraintData* data, const spSkeleton* skeleton);
void spIkConstraint_dispose(spIkConstraint* self);
void spIkConstraint_update(spIkConstraint* self);
void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, int compress, int stretch, int uniform, float alpha);
void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDirection, int stretch,
                           int uniform, float softness, float alpha);

struct spTransformConstraint {
    spTransformConstraintData* data;
    int bonesCount;
    spBone** bones;
    spBone* target;
    float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
    int active;
};

spTransformConstraint* spTransformConstraint_create(spTransformConstraintData* data, const spSkeleton* skeleton);
void spTransformConstraint_dispose(spTransformConstraint* self);
void spTransformConstraint_update(spTransformConstraint* self);
void _spTransformConstraint_applyAbsoluteWorld(spTransformConstraint* self);
void _spTransformConstraint_applyRelativeWorld(spTransformConstraint* self);
void _spTransformConstraint_applyAbsoluteLocal(spTransformConstraint* self);
void _spTransformConstraint_applyRelativeLocal(spTransformConstraint* self);

struct spPathConstraint {
    spPathConstraintData* data;
    int bonesCount;
    spBone** bones;
    spSlot* target;
    float position, spacing;
    float mixRotate, mixX, mixY;
    int spacesCount;
    float* spaces;
    int positionsCount;
    float* positions;
    int worldCount;
    float* world;
    int curvesCount;
    float* curves;
    int lengthsCount;
    float* lengths;
    float segments[10];
    int active;
};

spPathConstraint* spPathConstraint_create(spPathConstraintData* data, const spSkeleton* skeleton);
void spPathConstraint_dispose(spPathConstraint* self);
void spPathConstraint_update(spPathConstraint* self);
// Null when the path holds no whole curve: there are no positions to lay bones on.
float* spPathConstraint_computeWorldPositions(spPathConstraint* self, spPathAttachment* path, int spacesCount,
                                              int tangents);
