/*
 * Turns a bone's local pose into a world matrix and position, and works back from a world matrix
 * to a pose. The setup pose fills the local fields; spBone_updateWorldTransform passes these, and
 * spBone_update the applied ones, to spBone_updateWorldTransformWith, which records them as
 * applied and combines them with the parent. A parent therefore has to be updated before its
 * children. spBone_updateAppliedTransform goes the other way after code such as spBone_rotateWorld
 * has changed the matrix directly. The y-down flag is shared by all skeletons.
 */
#include "skeleton_bone.h"

#include <cmath>

#include "skeleton_data.h"

namespace {

// Read when a world transform is computed, so a change shows in a bone only after its next update.
int g_yDown = 0;

float CosDeg(float degrees) { return std::cos(degrees * SP_DEG_RAD); }
float SinDeg(float degrees) { return std::sin(degrees * SP_DEG_RAD); }
float Atan2Deg(float y, float x) { return std::atan2(y, x) * SP_RAD_DEG; }

}  // namespace

void spBone_setYDown(int yDown) { g_yDown = yDown; }
int spBone_isYDown() { return g_yDown; }

// The zeroed bone gets a and d of 1, an identity matrix, so its axes are usable before the first
// update. data must be set before the setup pose is read from it. The new bone is not entered in
// the parent's children.
spBone* spBone_create(spBoneData* data, spSkeleton* skeleton, spBone* parent)
{
    spBone* self = SP_CALLOC(spBone, 1);
    self->data = data;
    self->skeleton = skeleton;
    self->parent = parent;
    self->a = 1;
    self->d = 1;
    spBone_setToSetupPose(self);
    return self;
}

// Frees the array of child pointers, not the children themselves.
void spBone_dispose(spBone* self)
{
    SP_FREE(self->children);
    SP_FREE(self);
}

// Resets the local pose alone; the applied pose and the world matrix keep their old values until
// the next update.
void spBone_setToSetupPose(spBone* self)
{
    const spBoneData* data = self->data;
    self->x = data->x;
    self->y = data->y;
    self->rotation = data->rotation;
    self->scaleX = data->scaleX;
    self->scaleY = data->scaleY;
    self->shearX = data->shearX;
    self->shearY = data->shearY;
}

void spBone_updateWorldTransform(spBone* self)
{
    spBone_updateWorldTransformWith(self, self->x, self->y, self->rotation, self->scaleX, self->scaleY, self->shearX,
                                    self->shearY);
}

void spBone_update(spBone* self)
{
    spBone_updateWorldTransformWith(self, self->ax, self->ay, self->arotation, self->ascaleX, self->ascaleY,
                                    self->ashearX, self->ashearY);
}

// The matrix columns are the bone's axes in world space: (a, c) is the x axis and (b, d) the y
// axis. The pose is stored as applied first, so a later spBone_update repeats the same result.
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY)
{
    self->ax = x;
    self->ay = y;
    self->arotation = rotation;
    self->ascaleX = scaleX;
    self->ascaleY = scaleY;
    self->ashearX = shearX;
    self->ashearY = shearY;
    const spSkeleton* skeleton = self->skeleton;
    const float sx = skeleton->scaleX;
    const float sy = g_yDown ? -skeleton->scaleY : skeleton->scaleY;
    const spBone* parent = self->parent;
    if (parent == nullptr) {
        // The y axis stands 90 degrees ahead of the x axis before shear. Rotation 30 without shear
        // puts x at 30 and y at 120 degrees.
        const float rx = rotation + shearX, ry = rotation + 90 + shearY;
        self->a = CosDeg(rx) * scaleX * sx;
        self->b = CosDeg(ry) * scaleY * sx;
        self->c = SinDeg(rx) * scaleX * sy;
        self->d = SinDeg(ry) * scaleY * sy;
        self->worldX = x * sx + skeleton->x;
        self->worldY = y * sy + skeleton->y;
        return;
    }
    // Copies, because the mode without rotation rewrites them below. The position is taken from
    // the unchanged parent matrix first, so the transform mode affects the axes but not where the
    // bone sits.
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    self->worldX = pa * x + pb * y + parent->worldX;
    self->worldY = pc * x + pd * y + parent->worldY;
    switch (self->data->transformMode) {
    case SP_TRANSFORMMODE_NORMAL: {
        const float rx = rotation + shearX, ry = rotation + 90 + shearY;
        const float la = CosDeg(rx) * scaleX, lb = CosDeg(ry) * scaleY;
        const float lc = SinDeg(rx) * scaleX, ld = SinDeg(ry) * scaleY;
        self->a = pa * la + pb * lc;
        self->b = pa * lb + pb * ld;
        self->c = pc * la + pd * lc;
        self->d = pc * lb + pd * ld;
        return;   // the parent carries the skeleton's scale
    }
    case SP_TRANSFORMMODE_ONLYTRANSLATION: {
        const float rx = rotation + shearX, ry = rotation + 90 + shearY;
        self->a = CosDeg(rx) * scaleX;
        self->b = CosDeg(ry) * scaleY;
        self->c = SinDeg(rx) * scaleX;
        self->d = SinDeg(ry) * scaleY;
        break;
    }
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
        // s is the squared length of the parent's x axis. The y axis is rebuilt at right angles to
        // it, with the absolute determinant dropping any reflection. Then the parent's angle prx
        // is taken off the child's: under a parent turned by 30, a child with rotation 0 is built
        // at -30 and ends at 0.
        float s = pa * pa + pc * pc, prx;
        if (s > 0.0001f) {
            s = std::fabs(pa * pd - pb * pc) / s;
            pa /= skeleton->scaleX;
            pc /= skeleton->scaleY;
            pb = pc * s;
            pd = pa * s;
            prx = Atan2Deg(pc, pa);
        } else {
            // The parent's x axis has collapsed and has no angle, so the angle comes from its y
            // axis: one pointing along (0, 1) gives 90 - 90 = 0.
            pa = 0;
            pc = 0;
            prx = 90 - Atan2Deg(pd, pb);
        }
        const float rx = rotation + shearX - prx, ry = rotation + shearY - prx + 90;
        const float la = CosDeg(rx) * scaleX, lb = CosDeg(ry) * scaleY;
        const float lc = SinDeg(rx) * scaleX, ld = SinDeg(ry) * scaleY;
        self->a = pa * la - pb * lc;
        self->b = pa * lb - pb * ld;
        self->c = pc * la + pd * lc;
        self->d = pc * lb + pd * ld;
        break;
    }
    case SP_TRANSFORMMODE_NOSCALE:
    case SP_TRANSFORMMODE_NOSCALEORREFLECTION: {
        const float cosine = CosDeg(rotation), sine = SinDeg(rotation);
        // The child's x direction as the parent would turn it, without the skeleton's scale, then
        // brought to length 1. A length near zero is left undivided.
        float za = (pa * cosine + pb * sine) / sx;
        float zc = (pc * cosine + pd * sine) / sy;
        float s = std::sqrt(za * za + zc * zc);
        if (s > 0.00001f) s = 1 / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // Keeps a parent's mirroring in the NOSCALE mode. The mirroring already caused by the
        // skeleton's own signs is not counted: with sx alone negative, a negative determinant is
        // expected and s stays positive.
        if (self->data->transformMode == SP_TRANSFORMMODE_NOSCALE && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
            s = -s;
        const float r = SP_PI / 2 + std::atan2(zc, za);
        const float zb = std::cos(r) * s, zd = std::sin(r) * s;
        // The rotation is already in za and zc, so shear and scale alone remain for the local
        // matrix.
        const float la = CosDeg(shearX) * scaleX, lb = CosDeg(90 + shearY) * scaleY;
        const float lc = SinDeg(shearX) * scaleX, ld = SinDeg(90 + shearY) * scaleY;
        self->a = za * la + zb * lc;
        self->b = za * lb + zb * ld;
        self->c = zc * la + zd * lc;
        self->d = zc * lb + zd * ld;
        break;
    }
    default: break;
    }
    // The modes that reach this point built their axes without the skeleton's scale, so it is
    // applied here; NORMAL returned earlier.
    self->a *= sx;
    self->b *= sx;
    self->c *= sy;
    self->d *= sy;
}

void spBone_updateAppliedTransform(spBone* self)
{
    const spBone* parent = self->parent;
    if (parent == nullptr) {
        self->ax = self->worldX - self->skeleton->x;
        self->ay = self->worldY - self->skeleton->y;
        self->arotation = Atan2Deg(self->c, self->a);
        self->ascaleX = std::sqrt(self->a * self->a + self->c * self->c);
        self->ascaleY = std::sqrt(self->b * self->b + self->d * self->d);
        // Rotation and shearX both turn the x axis and cannot be told apart in a matrix, so the
        // whole turn goes into arotation: rotation 20 with shearX 10 reads back as 30 and 0.
        self->ashearX = 0;
        self->ashearY = Atan2Deg(self->a * self->b + self->c * self->d, self->a * self->d - self->b * self->c);
        return;
    }
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    const float pid = 1 / (pa * pd - pb * pc);
    const float dx = self->worldX - parent->worldX, dy = self->worldY - parent->worldY;
    self->ax = (dx * pd - dy * pb) * pid;
    self->ay = (dy * pa - dx * pc) * pid;
    // Multiplying by the parent's inverse leaves the bone's matrix relative to the parent. With a
    // parent scaled by 2, ia is 0.25 * 2 = 0.5, so a world a of 2 becomes ra = 1.
    const float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    const float ra = ia * self->a - ib * self->c, rb = ia * self->b - ib * self->d;
    const float rc = id * self->c - ic * self->a, rd = id * self->d - ic * self->b;
    self->ashearX = 0;
    self->ascaleX = std::sqrt(ra * ra + rc * rc);
    if (self->ascaleX > 0.0001f) {
        const float det = ra * rd - rb * rc;
        // The determinant keeps its sign, so a mirrored bone gets a negative ascaleY.
        self->ascaleY = det / self->ascaleX;
        self->ashearY = Atan2Deg(ra * rb + rc * rd, det);
        self->arotation = Atan2Deg(rc, ra);
    } else {
        self->ascaleX = 0;
        self->ascaleY = std::sqrt(rb * rb + rd * rd);
        self->ashearY = 0;
        self->arotation = 90 - Atan2Deg(rd, rb);
    }
}

float spBone_getWorldRotationX(const spBone* self) { return Atan2Deg(self->c, self->a); }
float spBone_getWorldRotationY(const spBone* self) { return Atan2Deg(self->d, self->b); }
float spBone_getWorldScaleX(const spBone* self) { return std::sqrt(self->a * self->a + self->c * self->c); }
float spBone_getWorldScaleY(const spBone* self) { return std::sqrt(self->b * self->b + self->d * self->d); }

void spBone_worldToLocal(const spBone* self, float worldX, float worldY, float* localX, float* localY)
{
    const float invDet = 1 / (self->a * self->d - self->b * self->c);
    const float x = worldX - self->worldX, y = worldY - self->worldY;
    *localX = (x * self->d - y * self->b) * invDet;
    *localY = (y * self->a - x * self->c) * invDet;
}

void spBone_localToWorld(const spBone* self, float localX, float localY, float* worldX, float* worldY)
{
    *worldX = localX * self->a + localY * self->b + self->worldX;
    *worldY = localX * self->c + localY * self->d + self->worldY;
}

// Turns the direction by the inverse matrix, then adds rotation - shearX, so the result is on the
// scale of the bone's own rotation value. spBone_localToWorldRotation subtracts the same amount
// first.
float spBone_worldToLocalRotation(const spBone* self, float worldRotation)
{
    const float s = SinDeg(worldRotation), k = CosDeg(worldRotation);
    return Atan2Deg(self->a * s - self->c * k, self->d * k - self->b * s) + self->rotation - self->shearX;
}

float spBone_localToWorldRotation(const spBone* self, float localRotation)
{
    localRotation -= self->rotation - self->shearX;
    const float s = SinDeg(localRotation), k = CosDeg(localRotation);
    return Atan2Deg(k * self->c + s * self->d, k * self->a + s * self->b);
}

// Turns the axes about the bone's origin; the position stays. The applied pose is out of date
// until spBone_updateAppliedTransform runs.
void spBone_rotateWorld(spBone* self, float degrees)
{
    const float a = self->a, b = self->b, c = self->c, d = self->d;
    const float k = CosDeg(degrees), s = SinDeg(degrees);
    self->a = k * a - s * c;
    self->b = k * b - s * d;
    self->c = s * a + k * c;
    self->d = s * b + k * d;
}

float _spMath_random(float min, float max) { return min + (max - min) * _spRandom(); }

float _spMath_randomTriangular(float min, float max) { return _spMath_randomTriangularWith(min, max, (min + max) * 0.5f); }

// Inverts the triangular distribution: u below the mode's share falls on the rising side. For 0 to
// 10 with mode 5, u = 0.125 gives sqrt(0.125 * 10 * 5) = 2.5.
float _spMath_randomTriangularWith(float min, float max, float mode)
{
    const float u = _spRandom(), d = max - min;
    if (u <= (mode - min) / d) return min + std::sqrt(u * d * (mode - min));
    return max - std::sqrt((1 - u) * d * (max - mode));
}

float _spMath_interpolate(float (*apply)(float a), float start, float end, float a)
{
    return start + (end - start) * apply(a);
}

// Eases in and out with two parabolas that meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875.
float _spMath_pow2_apply(float a)
{
    if (a <= 0.5f) return float(std::pow(double(a) * 2, 2.0) / 2);
    return float(std::pow((double(a) - 1) * 2, 2.0) / -2 + 1);
}

float _spMath_pow2out_apply(float a) { return float(std::pow(double(a) - 1, 2.0) * -1 + 1); }
