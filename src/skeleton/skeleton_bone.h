// A posed bone's transforms: the world matrix from the parent's by inherit mode, the
// applied pose back from a world matrix, and conversions between local and world.
#pragma once

#include "skeleton_pose.h"

struct spBoneData;

void spBone_setYDown(int yDown);
int spBone_isYDown();

spBone* spBone_create(spBoneData* data, spSkeleton* skeleton, spBone* parent);
void spBone_dispose(spBone* self);
void spBone_setToSetupPose(spBone* self);
void spBone_updateWorldTransform(spBone* self);
void spBone_update(spBone* self);
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
void spBone_updateAppliedTransform(spBone* self);
float spBone_getWorldRotationX(const spBone* self);
float spBone_getWorldRotationY(const spBone* self);
float spBone_getWorldScaleX(const spBone* self);
float spBone_getWorldScaleY(const spBone* self);
void spBone_worldToLocal(const spBone* self, float worldX, float worldY, float* localX, float* localY);
void spBone_localToWorld(const spBone* self, float localX, float localY, float* worldX, float* worldY);
float spBone_worldToLocalRotation(const spBone* self, float worldRotation);
float spBone_localToWorldRotation(const spBone* self, float localRotation);
void spBone_rotateWorld(spBone* self, float degrees);

// Math helpers of the runtime with no caller inside it.
float _spMath_random(float min, float max);
float _spMath_randomTriangular(float min, float max);
float _spMath_randomTriangularWith(float min, float max, float mode);
float _spMath_interpolate(float (*apply)(float a), float start, float end, float a);
float _spMath_pow2_apply(float a);
float _spMath_pow2out_apply(float a);

// The runtime's fixed conversions, single precision.
constexpr float SP_PI = 3.1415927f;
constexpr float SP_PI2 = 6.2831855f;
constexpr float SP_DEG_RAD = 0.017453292f;
constexpr float SP_RAD_DEG = 57.295776f;
