/*
 * Turns a single bone, or a parent and child pair, so that it points at or reaches the world
 * position of a target bone. Creation looks the bones up by name in one skeleton and copies the
 * settings; an update then picks the solver by bone count. Both solvers take the target into the
 * frame the upper bone hangs from, work out a turn relative to the applied rotation, scale it by
 * the mix and pass the result to spBone_updateWorldTransformWith. The world transforms of the
 * target, the bones and their parents must therefore be current before an update.
 */
#include <cmath>

#include "skeleton_bone.h"
#include "skeleton_constraints.h"
#include "skeleton_data.h"
#include "skeleton_skeleton.h"

namespace {

// Corrects by one full turn at most, so the input must lie within -540 to 540: 270 becomes -90,
// but 600 would come out as 240. The solvers wrap before multiplying by alpha, since a partial mix
// has to go the short way round.
float Wrap180(float degrees)
{
    if (degrees > 180) return degrees - 360;
    if (degrees < -180) return degrees + 360;
    return degrees;
}

// A bone's parent frame: the parent's world transform, or for the root the
// skeleton's own placement (scale and position), which is what the root hangs from.
struct Frame {
    float a, b, c, d, worldX, worldY;
};

Frame ParentFrame(const spBone* bone)
{
    if (bone->parent != nullptr) {
        const spBone* p = bone->parent;
        return {p->a, p->b, p->c, p->d, p->worldX, p->worldY};
    }
    const spSkeleton* s = bone->skeleton;
    return {s->scaleX, 0, 0, spBone_isYDown() ? -s->scaleY : s->scaleY, s->x, s->y};
}

}  // namespace

spIkConstraint* spIkConstraint_create(spIkConstraintData* data, const spSkeleton* skeleton)
{
    spIkConstraint* self = SP_CALLOC(spIkConstraint, 1);
    self->data = data;
    self->bendDirection = data->bendDirection;
    self->compress = data->compress;
    self->stretch = data->stretch;
    self->mix = data->mix;
    self->softness = data->softness;
    self->bonesCount = data->bonesCount;
    self->bones = SP_CALLOC(spBone*, data->bonesCount > 0 ? data->bonesCount : 1);
    for (int i = 0; i < data->bonesCount; ++i) {
        self->bones[i] = spSkeleton_findBone(skeleton, data->bones[i]->name);
        // A count of 0 sends spIkConstraint_update to its default case, so the solvers do not
        // receive the null bone.
        if (self->bones[i] == nullptr) self->bonesCount = 0;   // never placed in the update order
    }
    self->target = spSkeleton_findBone(skeleton, data->target != nullptr ? data->target->name : nullptr);
    return self;
}

void spIkConstraint_dispose(spIkConstraint* self)
{
    // Frees the array of pointers alone; the bones in it belong to the skeleton.
    SP_FREE(self->bones);
    SP_FREE(self);
}

void spIkConstraint_update(spIkConstraint* self)
{
    if (self->mix == 0) return;
    switch (self->bonesCount) {
    case 1:
        spIkConstraint_apply1(self->bones[0], self->target->worldX, self->target->worldY, self->compress, self->stretch,
                              self->data->uniform, self->mix);
        break;
    case 2:
        spIkConstraint_apply2(self->bones[0], self->bones[1], self->target->worldX, self->target->worldY,
                              self->bendDirection, self->stretch, self->data->uniform, self->softness, self->mix);
        break;
    default: break;
    }
}

void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, int compress, int stretch, int uniform, float alpha)
{
    const Frame p = ParentFrame(bone);
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // Starting from minus the current rotation makes the final sum a turn to add to arotation. The
    // x shear comes off too, because it also tilts the x axis.
    float rotationIK = -bone->ashearX - bone->arotation, tx, ty;
    const spSkeleton* skeleton = bone->skeleton;
    switch (bone->data->transformMode) {
    case SP_TRANSFORMMODE_ONLYTRANSLATION:
        tx = targetX - bone->worldX;
        ty = targetY - bone->worldY;
        break;
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
        // Replaces the parent's y axis by one at right angles to its x axis, without mirroring. At
        // skeleton scale 1, pa = 2, pd = -3 and pb = pc = 0 give s = 6 / 4 = 1.5 and pd = 3. The
        // default case below reads the changed pb and pd.
        const float s = std::fabs(pa * pd - pb * pc) / (pa * pa + pc * pc);
        const float sa = pa / skeleton->scaleX, sc = pc / skeleton->scaleY;
        pb = -sc * s * skeleton->scaleX;
        pd = sa * s * skeleton->scaleY;
        rotationIK += std::atan2(sc, sa) * SP_RAD_DEG;
    }
        [[fallthrough]];
    default: {
        const float x = targetX - p.worldX, y = targetY - p.worldY;
        const float d = pa * pd - pb * pc;
        tx = (x * pd - y * pb) / d - bone->ax;
        ty = (y * pa - x * pc) / d - bone->ay;
    }
    }
    rotationIK += std::atan2(ty, tx) * SP_RAD_DEG;
    if (bone->ascaleX < 0) rotationIK += 180;
    rotationIK = Wrap180(rotationIK);
    float sx = bone->ascaleX, sy = bone->ascaleY;
    if (compress || stretch) {
        switch (bone->data->transformMode) {
        case SP_TRANSFORMMODE_NOSCALE:
        case SP_TRANSFORMMODE_NOSCALEORREFLECTION:
            // In these modes the bone's length ignores the parent's scale, so the distance is
            // measured in world units instead of the parent's.
            tx = targetX - bone->worldX;
            ty = targetY - bone->worldY;
            break;
        default: break;
        }
        const float b = bone->data->length * sx, dd = std::sqrt(tx * tx + ty * ty);
        // A bone of zero length or negative x scale passes neither test, which also keeps b = 0
        // out of the division. With b = 100, dd = 150 and alpha 0.5 the factor is 1.25.
        if ((compress && dd < b) || (stretch && dd > b && b > 0.0001f)) {
            const float s = (dd / b - 1) * alpha + 1;
            sx *= s;
            if (uniform) sy *= s;
        }
    }
    spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, bone->arotation + rotationIK * alpha, sx, sy,
                                    bone->ashearX, bone->ashearY);
}

void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDir, int stretch,
                           int uniform, float softness, float alpha)
{
    const float px = parent->ax, py = parent->ay;
    float psx = parent->ascaleX, psy = parent->ascaleY, sx = psx, sy = psy, csx = child->ascaleX;
    int o1, o2, s2;
    // Negative scales are turned into positive lengths, half turns (o1, o2) and a mirror sign
    // (s2), so the triangle maths sees positive scales. They are put back when the angles are
    // converted to degrees at the end.
    if (psx < 0) {
        psx = -psx;
        o1 = 180;
        s2 = -1;
    } else {
        o1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        o2 = 180;
    } else {
        o2 = 0;
    }
    const float cx = child->ax;
    float cy, cwx, cwy;
    const bool u = std::fabs(psx - psy) <= 0.0001f;
    // Stretching or unequal parent scales put the child on the parent's x axis: its y offset is
    // dropped here and also in the final update.
    if (!u || stretch) {
        cy = 0;
        cwx = parent->a * cx + parent->worldX;
        cwy = parent->c * cx + parent->worldY;
    } else {
        cy = child->ay;
        cwx = parent->a * cx + parent->b * cy + parent->worldX;
        cwy = parent->c * cx + parent->d * cy + parent->worldY;
    }
    const Frame pp = ParentFrame(parent);
    const float a = pp.a, b = pp.b, c = pp.c, d = pp.d;
    const float id = 1 / (a * d - b * c);
    float x = cwx - pp.worldX, y = cwy - pp.worldY;
    const float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    const float l1 = std::sqrt(dx * dx + dy * dy);
    float l2 = child->data->length * csx, a1, a2;
    // With the child on the parent's origin there is no triangle, and l1 would be a zero divisor
    // below, so the parent is aimed alone.
    if (l1 < 0.0001f) {
        spIkConstraint_apply1(parent, targetX, targetY, 0, stretch, 0, alpha);
        spBone_updateWorldTransformWith(child, cx, cy, 0, child->ascaleX, child->ascaleY, child->ashearX,
                                        child->ashearY);
        return;
    }
    x = targetX - pp.worldX;
    y = targetY - pp.worldY;
    float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    float dd = tx * tx + ty * ty;
    if (softness != 0) {
        // Slows the chain as it nears full reach. With scales of 1, reach 100 and softness 10, a
        // target at 100 is treated as 97.5, and one at 110 as 100, where the chain is just
        // straight.
        softness *= psx * (csx + 1) * 0.5f;
        const float td = std::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        if (sd > 0) {
            float p = std::fmin(1.0f, sd / (softness * 2)) - 1;
            p = (sd - softness * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    if (u) {
        l2 *= psx;
        // Law of cosines for the bend at the child: l1 = l2 = 50 with the target 50 away gives
        // -0.5, a bend of 120 degrees. Below -1 the target is too near and the chain folds; above
        // 1 it is too far and the chain straightens.
        float cosine = (dd - l1 * l1 - l2 * l2) / (l1 * l2 * 2);
        if (cosine < -1) {
            cosine = -1;
            a2 = SP_PI * float(bendDir);
        } else if (cosine > 1) {
            cosine = 1;
            a2 = 0;
            if (stretch) {
                const float s = (std::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
                sx *= s;
                if (uniform) sy *= s;
            }
        } else {
            a2 = std::acos(cosine) * float(bendDir);
        }
        const float A = l1 + l2 * cosine, B = l2 * std::sin(a2);
        a1 = std::atan2(ty * A - tx * B, tx * A + ty * B);
    } else {
        // With unequal scales the child's tip runs along an ellipse centred l1 along the x axis.
        // Crossing it with the circle through the target gives c2 * r * r + c1 * r + c0 = 0 for
        // the tip's x.
        const float A = psx * l2, B = psy * l2;
        const float aa = A * A, bb = B * B, ll = l1 * l1, ta = std::atan2(ty, tx);
        const float c0 = bb * ll + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
        const float D = c1 * c1 - 4 * c2 * c0;
        bool solved = false;
        if (D >= 0) {
            float q = std::sqrt(D);
            // Giving q the sign of c1 avoids subtracting two nearly equal numbers.
            if (c1 < 0) q = -q;
            q = -(c1 + q) * 0.5f;
            const float r0 = q / c2, r1 = c0 / q;
            const float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
            if (r * r <= dd) {
                y = std::sqrt(dd - r * r) * float(bendDir);
                a1 = ta - std::atan2(y, r);
                a2 = std::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved) {
            // Without a crossing, the ellipse's nearest and farthest points from the parent stand
            // in. Both ends of the x axis are the first candidates, and k is the cosine of a
            // possible extreme between them.
            float minAngle = SP_PI, minX = l1 - A, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + A, maxDist = maxX * maxX, maxY = 0;
            float k = -A * l1 / (aa - bb);
            if (k >= -1 && k <= 1) {
                k = std::acos(k);
                x = A * std::cos(k) + l1;
                y = B * std::sin(k);
                const float e = x * x + y * y;
                if (e < minDist) {
                    minAngle = k;
                    minDist = e;
                    minX = x;
                    minY = y;
                }
                if (e > maxDist) {
                    maxAngle = k;
                    maxDist = e;
                    maxX = x;
                    maxY = y;
                }
            }
            if (dd <= (minDist + maxDist) * 0.5f) {
                a1 = ta - std::atan2(minY * float(bendDir), minX);
                a2 = minAngle * float(bendDir);
            } else {
                a1 = ta - std::atan2(maxY * float(bendDir), maxX);
                a2 = maxAngle * float(bendDir);
            }
        }
    }
    // The angles were solved for the line from the parent to the child's origin, which lies os
    // away from the parent's x axis. The parent's turn loses os and the child's gains it.
    const float os = std::atan2(cy, cx) * float(s2);
    float rotation = parent->arotation;
    a1 = Wrap180((a1 - os) * SP_RAD_DEG + float(o1) - rotation);
    // The parent goes first, because the child's world transform is built on it. Its shear is set
    // to 0, as the solution takes no account of it.
    spBone_updateWorldTransformWith(parent, px, py, rotation + a1 * alpha, sx, sy, 0, 0);
    rotation = child->arotation;
    a2 = Wrap180(((a2 + os) * SP_RAD_DEG - child->ashearX) * float(s2) + float(o2) - rotation);
    spBone_updateWorldTransformWith(child, cx, cy, rotation + a2 * alpha, child->ascaleX, child->ascaleY,
                                    child->ashearX, child->ashearY);
}
