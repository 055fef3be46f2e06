/*
 * Pulls a set of bones toward, or offsets them by, the pose of one target bone, with separate
 * strengths for rotation, x, y, the two scales and shear. Creation copies the strengths from the
 * shared data and looks up the bones by name in the given skeleton; each update then picks one of
 * four variants from the data's local and relative flags. The world variants edit a bone's matrix
 * and position in place and afterwards refresh its applied local values. The local variants start
 * from those applied values and rebuild the world transform from the mixed result. The target has
 * to be resolved before an update with any nonzero strength, because all four variants read
 * through it.
 */
#include <cmath>

#include "skeleton_bone.h"
#include "skeleton_constraints.h"
#include "skeleton_data.h"
#include "skeleton_skeleton.h"

namespace {

// Corrects by at most one turn, which is enough for inputs within three half turns of zero. For
// example, 4 becomes about -2.28, the shorter way round to the same direction.
float WrapTransformRadians(float r)
{
    if (r > SP_PI) return r - SP_PI2;
    if (r < -SP_PI) return r + SP_PI2;
    return r;
}

// Brings degrees to about [-180, 180] the way the local variants do.
float WrapTransformDegrees(float r)
{
    // The large bias keeps v positive for ordinary angles, so the cast's truncation acts as a
    // floor and 16384 - t is the nearest number of whole turns. For 190, v is about 16383.97 and t
    // is 16383, giving 190 - 360 = -170. The bias sits just under a half, so 180 and -180 both
    // come out as -180.
    const double v = 16384.499999999996 - double(r) / 360;
    // Past about 7.7e11 degrees the turns no longer fit the int (nor 16384 - t):
    // the cast would be undefined, so such an angle keeps only its remainder of a turn.
    if (!(v > -2147467264.0 && v < 2147483648.0)) return std::isnan(r) ? r : std::fmod(r, 360.0f);
    const int t = int(v);
    return r - float(16384 - t) * 360;
}

// Turns both axes, (a, c) and (b, d), by r radians in world space, keeping their lengths and the
// angle between them. The old entries are copied first because each new one needs two of them.
void RotateMatrix(spBone* bone, float r)
{
    const float k = std::cos(r), s = std::sin(r);
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
    bone->a = k * a - s * c;
    bone->b = k * b - s * d;
    bone->c = s * a + k * c;
    bone->d = s * b + k * d;
}

// What both world variants read of the target once: its matrix, and the angle
// offsets in radians, turned the other way under a reflected target.
struct WorldTarget {
    // The initialisers run in declaration order, so a to d must stay declared ahead of the two
    // offsets: Reflect() reads them while the offsets are being computed.
    explicit WorldTarget(const spTransformConstraint* constraint)
        : target(constraint->target), a(target->a), b(target->b), c(target->c), d(target->d),
          offsetRotation(constraint->data->offsetRotation * Reflect()),
          offsetShearY(constraint->data->offsetShearY * Reflect()),
          translate(constraint->mixX != 0 || constraint->mixY != 0)
    {
    }
    // The determinant's sign tells whether the target is mirrored. With a = 1, d = -1 and b = c =
    // 0 it is -1, so an offset of 90 degrees becomes about -1.57 radians.
    float Reflect() const { return a * d - b * c > 0 ? SP_DEG_RAD : -SP_DEG_RAD; }
    const spBone* target;
    float a, b, c, d;
    float offsetRotation, offsetShearY;
    bool translate;
};

}  // namespace

spTransformConstraint* spTransformConstraint_create(spTransformConstraintData* data, const spSkeleton* skeleton)
{
    // The zeroed allocation matters: bonesCount is never set explicitly and is counted up from 0
    // below.
    spTransformConstraint* self = SP_CALLOC(spTransformConstraint, 1);
    self->data = data;
    self->mixRotate = data->mixRotate;
    self->mixX = data->mixX;
    self->mixY = data->mixY;
    self->mixScaleX = data->mixScaleX;
    self->mixScaleY = data->mixScaleY;
    self->mixShearY = data->mixShearY;
    // Asks for at least one element, since a zero-sized allocation may return null.
    self->bones = SP_CALLOC(spBone*, data->bonesCount > 0 ? data->bonesCount : 1);
    for (int i = 0; i < data->bonesCount; ++i) {
        spBone* bone = spSkeleton_findBone(skeleton, data->bones[i]->name);
        // Names that are not found are skipped, so the array has no gaps and bonesCount can end up
        // below the data's count.
        if (bone != nullptr) self->bones[self->bonesCount++] = bone;
    }
    self->target = spSkeleton_findBone(skeleton, data->target != nullptr ? data->target->name : nullptr);
    return self;
}

// Frees only the pointer array and the constraint; the bones, the target and the data are left
// untouched.
void spTransformConstraint_dispose(spTransformConstraint* self)
{
    SP_FREE(self->bones);
    SP_FREE(self);
}

void spTransformConstraint_update(spTransformConstraint* self)
{
    // With every strength at zero the target is not read and the bones are not refreshed either.
    if (self->mixRotate == 0 && self->mixX == 0 && self->mixY == 0 && self->mixScaleX == 0 && self->mixScaleY == 0 &&
        self->mixShearY == 0)
        return;
    if (self->data->local) {
        if (self->data->relative) _spTransformConstraint_applyRelativeLocal(self);
        else _spTransformConstraint_applyAbsoluteLocal(self);
    } else {
        if (self->data->relative) _spTransformConstraint_applyRelativeWorld(self);
        else _spTransformConstraint_applyAbsoluteWorld(self);
    }
}

void _spTransformConstraint_applyAbsoluteWorld(spTransformConstraint* self)
{
    const WorldTarget w(self);
    const spBone* target = w.target;
    const spTransformConstraintData* data = self->data;
    const float ta = w.a, tb = w.b, tc = w.c, td = w.d;
    const float offsetRotation = w.offsetRotation, offsetShearY = w.offsetShearY;
    const bool translate = w.translate;
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        if (self->mixRotate != 0) {
            // The difference is wrapped before mixing so that a partial mix takes the short way
            // round. With the target at 170 degrees, the bone at -170 and a mix of 0.5, the raw
            // 340 wraps to -20 and the bone turns by -10.
            const float r = WrapTransformRadians(std::atan2(tc, ta) - std::atan2(bone->c, bone->a) + offsetRotation) * self->mixRotate;
            RotateMatrix(bone, r);
        }
        if (translate) {
            float x, y;
            // The offsets are a point in the target's own space, so they turn and scale with it.
            spBone_localToWorld(target, data->offsetX, data->offsetY, &x, &y);
            bone->worldX += (x - bone->worldX) * self->mixX;
            bone->worldY += (y - bone->worldY) * self->mixY;
        }
        if (self->mixScaleX > 0) {
            float s = std::sqrt(bone->a * bone->a + bone->c * bone->c);
            // s changes from the axis length to a factor for it. Length 2, target length 3, no
            // offset and a mix of 0.5 give 2.5 / 2 = 1.25. A zero length skips the division and
            // the axis stays zero.
            if (s != 0) s = (s + (std::sqrt(ta * ta + tc * tc) - s + data->offsetScaleX) * self->mixScaleX) / s;
            bone->a *= s;
            bone->c *= s;
        }
        if (self->mixScaleY != 0) {
            float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            if (s != 0) s = (s + (std::sqrt(tb * tb + td * td) - s + data->offsetScaleY) * self->mixScaleY) / s;
            bone->b *= s;
            bone->d *= s;
        }
        if (self->mixShearY > 0) {
            const float by = std::atan2(bone->d, bone->b);
            // Compares the angle between the target's two axes with the same angle on the bone. It
            // runs after the rotation step, so the bone's angles are the turned ones.
            float r = WrapTransformRadians(std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(bone->c, bone->a)));
            r = by + (r + offsetShearY) * self->mixShearY;
            // The length is taken after scaling, so setting the new direction keeps the scaled
            // size of the y axis.
            const float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
        }
        // The steps above changed world values directly; this brings the applied local values back
        // in line for code that reads them, such as the local variants.
        spBone_updateAppliedTransform(bone);
    }
}

void _spTransformConstraint_applyRelativeWorld(spTransformConstraint* self)
{
    const WorldTarget w(self);
    const spBone* target = w.target;
    const spTransformConstraintData* data = self->data;
    const float ta = w.a, tb = w.b, tc = w.c, td = w.d;
    const float offsetRotation = w.offsetRotation, offsetShearY = w.offsetShearY;
    const bool translate = w.translate;
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        // The target's own angle is added, not the difference to the bone: a target at 40 degrees
        // with a mix of 0.5 turns the bone by 20 wherever it pointed.
        if (self->mixRotate != 0) RotateMatrix(bone, WrapTransformRadians(std::atan2(tc, ta) + offsetRotation) * self->mixRotate);
        if (translate) {
            float x, y;
            spBone_localToWorld(target, data->offsetX, data->offsetY, &x, &y);
            bone->worldX += x * self->mixX;
            bone->worldY += y * self->mixY;
        }
        if (self->mixScaleX != 0) {
            // A target length of 1 is neutral. Length 1.5 with no offset and a mix of 0.5 gives a
            // factor of 1.25.
            const float s = (std::sqrt(ta * ta + tc * tc) - 1 + data->offsetScaleX) * self->mixScaleX + 1;
            bone->a *= s;
            bone->c *= s;
        }
        if (self->mixScaleY > 0) {
            const float s = (std::sqrt(tb * tb + td * td) - 1 + data->offsetScaleY) * self->mixScaleY + 1;
            bone->b *= s;
            bone->d *= s;
        }
        if (self->mixShearY > 0) {
            float r = WrapTransformRadians(std::atan2(td, tb) - std::atan2(tc, ta));
            // Subtracting a quarter turn leaves only the target's departure from perpendicular
            // axes: 100 degrees between them adds 10 degrees times the mix.
            r = std::atan2(bone->d, bone->b) + (r - SP_PI / 2 + offsetShearY) * self->mixShearY;
            const float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
        }
        spBone_updateAppliedTransform(bone);
    }
}

// Works on applied local values in degrees, so the offsets are used without conversion or a
// reflection test.
void _spTransformConstraint_applyAbsoluteLocal(spTransformConstraint* self)
{
    const spBone* target = self->target;
    const spTransformConstraintData* data = self->data;
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        float rotation = bone->arotation;
        if (self->mixRotate != 0)
            rotation += WrapTransformDegrees(target->arotation - rotation + data->offsetRotation) * self->mixRotate;
        // Needs no test for a zero mix, which just leaves ax. From 10 toward 30 with a mix of 0.25
        // and no offset gives 15.
        const float x = bone->ax + (target->ax - bone->ax + data->offsetX) * self->mixX;
        const float y = bone->ay + (target->ay - bone->ay + data->offsetY) * self->mixY;
        float scaleX = bone->ascaleX, scaleY = bone->ascaleY;
        if (self->mixScaleX != 0 && scaleX != 0)
            scaleX = (scaleX + (target->ascaleX - scaleX + data->offsetScaleX) * self->mixScaleX) / scaleX;
        if (self->mixScaleY != 0 && scaleY != 0)
            scaleY = (scaleY + (target->ascaleY - scaleY + data->offsetScaleY) * self->mixScaleY) / scaleY;
        float shearY = bone->ashearY;
        if (self->mixShearY != 0)
            shearY += WrapTransformDegrees(target->ashearY - shearY + data->offsetShearY) * self->mixShearY;
        // Shear x has no mix and passes through unchanged.
        spBone_updateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
    }
}

void _spTransformConstraint_applyRelativeLocal(spTransformConstraint* self)
{
    const spBone* target = self->target;
    const spTransformConstraintData* data = self->data;
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        // Not wrapped, so extra turns of the target count: 400 degrees at a mix of 0.5 adds 200.
        const float rotation = bone->arotation + (target->arotation + data->offsetRotation) * self->mixRotate;
        const float x = bone->ax + (target->ax + data->offsetX) * self->mixX;
        const float y = bone->ay + (target->ay + data->offsetY) * self->mixY;
        // Scale multiplies while the other values add: bone scale 2 and target scale 1.5 at a mix
        // of 0.5, with no offset, give 2 * 1.25 = 2.5.
        const float scaleX = bone->ascaleX * (((target->ascaleX - 1 + data->offsetScaleX) * self->mixScaleX) + 1);
        const float scaleY = bone->ascaleY * (((target->ascaleY - 1 + data->offsetScaleY) * self->mixScaleY) + 1);
        const float shearY = bone->ashearY + (target->ashearY + data->offsetShearY) * self->mixShearY;
        spBone_updateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
    }
}
