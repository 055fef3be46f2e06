/*
 * Places a chain of bones along the curves of the path attachment held by a target slot. An update
 * first turns the bones' lengths into gaps, then has the gaps converted to points on the path,
 * then moves, stretches and turns each bone towards its point by the mix values. The steps share
 * scratch arrays kept on the constraint, so the gaps must be filled in before the points are
 * computed. Those arrays are reused from one update to the next and reallocated when the needed
 * count changes.
 */
#include <cmath>

#include "skeleton_attachments.h"
#include "skeleton_bone.h"
#include "skeleton_constraints.h"
#include "skeleton_data.h"
#include "skeleton_skeleton.h"

namespace {

// Bones with a setup length below this count as having no length, which keeps that length out of
// the divisions.
constexpr float kEpsilon = 0.00001f;
// Marks for which vertices are currently loaded. They are negative so that they can't equal a real
// curve index, which starts at 0.
constexpr int kNone = -1, kBefore = -2, kAfter = -3;

// Adds or removes a single turn, so 3.5 becomes about -2.78. Blending the result then turns a bone
// the shorter way round.
float WrapRadians(float r)
{
    if (r > SP_PI) return r - SP_PI2;
    if (r < -SP_PI) return r + SP_PI2;
    return r;
}

// Resizes a scratch array only when the count it needs changes.
float* GrowScratch(float*& items, int& count, int needed)
{
    // A resize drops the old contents and hands back zeroed memory, so pointers taken earlier are
    // stale and callers use the returned one. With an unchanged count the old values stay in
    // place.
    if (count != needed) {
        SP_FREE(items);
        items = SP_CALLOC(float, needed > 0 ? needed : 1);
        count = needed;
    }
    return items;
}

// Extends the path backwards in a straight line through its first two points. Here p is negative:
// with points (0,0) and (10,0), p = -5 gives (-5,0) and rotation 0.
void AddBeforePosition(float p, const float* temp, int i, float* out, int o)
{
    const float x1 = temp[i], y1 = temp[i + 1], dx = temp[i + 2] - x1, dy = temp[i + 3] - y1;
    const float r = std::atan2(dy, dx);
    out[o] = x1 + p * std::cos(r);
    out[o + 1] = y1 + p * std::sin(r);
    out[o + 2] = r;
}

// Extends the path past its end, along the line from the last handle to the last point. Here p is
// the overshoot: with (0,0) and (10,0), p = 5 gives (15,0).
void AddAfterPosition(float p, const float* temp, int i, float* out, int o)
{
    const float x1 = temp[i + 2], y1 = temp[i + 3], dx = x1 - temp[i], dy = y1 - temp[i + 1];
    const float r = std::atan2(dy, dx);
    out[o] = x1 + p * std::cos(r);
    out[o + 1] = y1 + p * std::sin(r);
    out[o + 2] = r;
}

// Evaluates a cubic Bezier curve at p from 0 to 1. At p = 0.5 the four points weigh 0.125, 0.375,
// 0.375 and 0.125.
void AddCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2, float y2,
                      float* out, int o, bool tangents)
{
    // A curve or segment of zero length makes the caller divide 0 by 0, so NaN is taken as the
    // start of the curve.
    if (p == 0 || std::isnan(p)) {
        out[o] = x1;
        out[o + 1] = y1;
        out[o + 2] = std::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    const float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    const float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    const float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt;
    const float y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    out[o] = x;
    out[o + 1] = y;
    if (!tangents) return;
    // The tangent runs from the quadratic curve of the first three points to the point found. Near
    // p = 0 these two almost coincide, so the direction of the first handle is used instead.
    if (p < 0.001f) out[o + 2] = std::atan2(cy1 - y1, cx1 - x1);
    else
        out[o + 2] = std::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
}

// Both start and count are in floats, two for each vertex, so a whole curve is 8.
void WorldVertices(spPathAttachment* path, spSlot* slot, int start, int count, float* out, int offset)
{
    spVertexAttachment_computeWorldVertices(&path->super, slot, start, count, out, offset, 2);
}

}  // namespace

// The skeleton must already have its bones and slots, as both are looked up in it by name. Its
// bones are borrowed; the constraint owns just the array of pointers.
spPathConstraint* spPathConstraint_create(spPathConstraintData* data, const spSkeleton* skeleton)
{
    spPathConstraint* self = SP_CALLOC(spPathConstraint, 1);
    self->data = data;
    self->bones = SP_CALLOC(spBone*, data->bonesCount > 0 ? data->bonesCount : 1);
    for (int i = 0; i < data->bonesCount; ++i) {
        spBone* bone = spSkeleton_findBone(skeleton, data->bones[i]->name);
        // Names that aren't found are dropped without a gap, so bonesCount can end up smaller than
        // the count in the data.
        if (bone != nullptr) self->bones[self->bonesCount++] = bone;
    }
    // A null name finds no slot, and update does nothing without a target.
    self->target = spSkeleton_findSlot(skeleton, data->target != nullptr ? data->target->name : nullptr);
    self->position = data->position;
    self->spacing = data->spacing;
    self->mixRotate = data->mixRotate;
    self->mixX = data->mixX;
    self->mixY = data->mixY;
    return self;
}

void spPathConstraint_dispose(spPathConstraint* self)
{
    SP_FREE(self->bones);
    SP_FREE(self->spaces);
    SP_FREE(self->positions);
    SP_FREE(self->world);
    SP_FREE(self->curves);
    SP_FREE(self->lengths);
    SP_FREE(self);
}

void spPathConstraint_update(spPathConstraint* self)
{
    if (self->target == nullptr) return;
    spAttachment* attachment = self->target->attachment;
    // The slot's attachment can change between updates, so its type is checked each time before
    // the cast further down.
    if (attachment == nullptr || attachment->type != SP_ATTACHMENT_PATH) return;
    const float mixRotate = self->mixRotate, mixX = self->mixX, mixY = self->mixY;
    if (mixRotate == 0 && mixX == 0 && mixY == 0) return;
    const spPathConstraintData* data = self->data;
    const bool tangents = data->rotateMode == SP_ROTATE_MODE_TANGENT;
    const bool scale = data->rotateMode == SP_ROTATE_MODE_CHAIN_SCALE;
    // With tangents each bone needs one point. Otherwise a bone is aimed at the point after its
    // own, so 3 bones need 4 points.
    const int boneCount = self->bonesCount, spacesCount = tangents ? boneCount : boneCount + 1;
    if (boneCount == 0) return;   // nothing to lay along the path
    spBone** bones = self->bones;
    float* spaces = GrowScratch(self->spaces, self->spacesCount, spacesCount);
    float* lengths = scale ? GrowScratch(self->lengths, self->lengthsCount, boneCount) : nullptr;
    const float spacing = self->spacing;
    // The first point lies at the constraint's position itself; spaces[i + 1] is the gap between
    // bone i and the next point.
    spaces[0] = 0;
    switch (data->spacingMode) {
    case SP_SPACING_MODE_PERCENT:
        for (int i = 0, n = spacesCount - 1; i < n; ++i) {
            const spBone* bone = bones[i];
            const float setupLength = bone->data->length;
            if (scale) {
                // The pair a and c is the bone's x axis in world space, so this gives the bone's
                // length with its world scale included.
                const float x = setupLength * bone->a, y = setupLength * bone->c;
                lengths[i] = setupLength < kEpsilon ? 0 : std::sqrt(x * x + y * y);
            }
            spaces[i + 1] = spacing;
        }
        break;
    // Shares out the path by bone length. World lengths 10 and 30 with spacing 1 give a factor of
    // 3 / 40, so gaps of 0.75 and 2.25. On a path 200 long these are later multiplied by 200 / 3,
    // making 50 and 150.
    case SP_SPACING_MODE_PROPORTIONAL: {
        float sum = 0;
        for (int i = 0, n = spacesCount - 1; i < n;) {
            const spBone* bone = bones[i];
            const float setupLength = bone->data->length;
            if (setupLength < kEpsilon) {
                if (scale) lengths[i] = 0;
                // The index moves on here, so lengths[i] has to be written first: lengths are
                // stored by bone, gaps one place later.
                spaces[++i] = spacing;
            } else {
                const float x = setupLength * bone->a, y = setupLength * bone->c;
                const float length = std::sqrt(x * x + y * y);
                if (scale) lengths[i] = length;
                spaces[++i] = length;
                sum += length;
            }
        }
        // When no bone has any length the sum is 0, and the gaps keep the plain spacing instead of
        // being divided by it.
        if (sum > 0) {
            sum = float(spacesCount) / sum * spacing;
            for (int i = 1; i < spacesCount; ++i) spaces[i] *= sum;
        }
        break;
    }
    default: {
        const bool lengthSpacing = data->spacingMode == SP_SPACING_MODE_LENGTH;
        for (int i = 0, n = spacesCount - 1; i < n;) {
            const spBone* bone = bones[i];
            const float setupLength = bone->data->length;
            if (setupLength < kEpsilon) {
                if (scale) lengths[i] = 0;
                spaces[++i] = spacing;
            } else {
                const float x = setupLength * bone->a, y = setupLength * bone->c;
                const float length = std::sqrt(x * x + y * y);
                if (scale) lengths[i] = length;
                // The ratio length / setupLength scales the gap with the bone. A bone of 20 scaled
                // to 40 with spacing 5 gets a gap of 50 in length mode and 10 otherwise.
                spaces[++i] = (lengthSpacing ? setupLength + spacing : spacing) * length / setupLength;
            }
        }
    }
    }

    const float* positions = spPathConstraint_computeWorldPositions(self, reinterpret_cast<spPathAttachment*>(attachment),
                                                                    spacesCount, tangents);
    if (positions == nullptr) return;   // no whole curve: the bones stay where they are
    float boneX = positions[0], boneY = positions[1], offsetRotation = data->offsetRotation;
    bool tip;
    if (offsetRotation == 0) {
        // In plain chain mode without an offset, the next bone starts at the tip of this one
        // rather than at its point on the path, so the chain stays joined.
        tip = data->rotateMode == SP_ROTATE_MODE_CHAIN;
    } else {
        tip = false;
        const spBone* p = self->target->bone;
        // Converts degrees to radians. A target bone whose matrix has a negative determinant is
        // mirrored, so the offset turns the other way.
        offsetRotation *= p->a * p->d - p->b * p->c > 0 ? SP_DEG_RAD : -SP_DEG_RAD;
    }
    // Here p points at the position after the bone's own, three floats for each. With tangents the
    // last bone reads two floats past the last triple, which the two spare floats in the array
    // allow for.
    for (int i = 0, p = 3; i < boneCount; ++i, p += 3) {
        spBone* bone = bones[i];
        bone->worldX += (boneX - bone->worldX) * mixX;
        bone->worldY += (boneY - bone->worldY) * mixY;
        const float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale && lengths[i] != 0) {
            // Scales the x axis so that the bone reaches the next point. A distance of 15 for a
            // length of 10 at half mix gives 1.25.
            const float s = (std::sqrt(dx * dx + dy * dy) / lengths[i] - 1) * mixRotate + 1;
            bone->a *= s;
            bone->c *= s;
        }
        boneX = x;
        boneY = y;
        if (mixRotate > 0) {
            const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
            float r;
            if (tangents) r = positions[p - 1];
            else if (spaces[i + 1] == 0) r = positions[p + 2];
            else r = std::atan2(dy, dx);
            // From here on r is the turn still needed from the bone's current world rotation.
            r -= std::atan2(c, a);
            if (tip) {
                const float cosine = std::cos(r), sine = std::sin(r);
                const float length = bone->data->length;
                // Moves the next bone's start from its path point to this bone's tip, in
                // proportion to mixRotate. At full mix it lands exactly on the tip.
                boneX += (length * (cosine * a - sine * c) - dx) * mixRotate;
                boneY += (length * (sine * a + cosine * c) - dy) * mixRotate;
            } else {
                r += offsetRotation;
            }
            // Wrapped before mixing, so that a turn of 350 degrees blends as -10.
            r = WrapRadians(r) * mixRotate;
            const float cosine = std::cos(r), sine = std::sin(r);
            bone->a = cosine * a - sine * c;
            bone->b = cosine * b - sine * d;
            bone->c = sine * a + cosine * c;
            bone->d = sine * b + cosine * d;
        }
        // Comes after the last write to the world transform, so that it works from the bone's
        // final matrix.
        spBone_updateAppliedTransform(bone);
    }
}

// Turns the gaps in self->spaces into triples of x, y and rotation. The result belongs to the
// constraint and is overwritten by the next call; null means that the path has no usable curve.
// Rotation is filled in for tangents, for points without a gap, and for points at the start of a
// curve or off the ends.
float* spPathConstraint_computeWorldPositions(spPathConstraint* self, spPathAttachment* path, int spacesCount, int tangents)
{
    spSlot* target = self->target;
    float position = self->position;
    const float* spaces = self->spaces;
    float* out = GrowScratch(self->positions, self->positionsCount, spacesCount * 3 + 2);
    const bool closed = path->closed != 0;
    int verticesLength = path->super.worldVerticesLength, curveCount = verticesLength / 6, prevCurve = kNone;
    const spPathConstraintData* data = self->data;
    float multiplier;

    // Uses the running lengths stored with the path and treats distance within a curve as the
    // Bezier parameter. That is cheaper than measuring, but points aren't evenly spaced along a
    // curve.
    if (!path->constantSpeed) {
        const float* lengths = path->lengths;
        // Becomes the index of the last curve, not a count. With 18 floats a closed path has 3
        // curves and ends at index 2; an open one has 2 and ends at index 1.
        curveCount -= closed ? 1 : 2;
        if (lengths == nullptr || curveCount < 0 || curveCount >= path->lengthsCount) return nullptr;   // malformed path
        const float pathLength = lengths[curveCount];
        if (data->positionMode == SP_POSITION_MODE_PERCENT) position *= pathLength;
        switch (data->spacingMode) {
        case SP_SPACING_MODE_PERCENT: multiplier = pathLength; break;
        // Cancels the spacesCount factor that update put into proportional gaps.
        case SP_SPACING_MODE_PROPORTIONAL: multiplier = pathLength / float(spacesCount); break;
        default: multiplier = 1;
        }
        float* world = GrowScratch(self->world, self->worldCount, 8);
        for (int i = 0, o = 0, curve = 0; i < spacesCount; ++i, o += 3) {
            const float space = spaces[i] * multiplier;
            position += space;
            float p = position;
            if (closed) {
                // The remainder keeps the sign of p, so on a path of 100 a position of -30 stays
                // -30 and then becomes 70. The search restarts because a wrapped position can fall
                // on an earlier curve.
                p = std::fmod(p, pathLength);
                if (p < 0) p += pathLength;
                curve = 0;
            } else if (p < 0) {
                if (prevCurve != kBefore) {
                    prevCurve = kBefore;
                    WorldVertices(path, target, 2, 4, world, 0);
                }
                AddBeforePosition(p, world, 0, out, o);
                continue;
            } else if (p > pathLength) {
                if (prevCurve != kAfter) {
                    prevCurve = kAfter;
                    WorldVertices(path, target, verticesLength - 6, 4, world, 0);
                }
                AddAfterPosition(p - pathLength, world, 0, out, o);
                continue;
            }
            // Finds the curve whose running length reaches p and turns p into a fraction of it.
            // With lengths 40 and 100, p = 70 falls on curve 1 at (70 - 40) / 60 = 0.5.
            for (;; ++curve) {
                const float length = lengths[curve];
                if (p > length && curve < curveCount) continue;
                if (curve == 0) {
                    p /= length;
                } else {
                    const float prev = lengths[curve - 1];
                    p = (p - prev) / (length - prev);
                }
                break;
            }
            if (curve != prevCurve) {
                prevCurve = curve;
                // The closing curve is split in the vertex array: its start and first handle are
                // the last four floats, its second handle and end the first four.
                if (closed && curve == curveCount) {
                    WorldVertices(path, target, verticesLength - 4, 4, world, 0);
                    WorldVertices(path, target, 0, 4, world, 4);
                } else {
                    WorldVertices(path, target, curve * 6 + 2, 8, world, 0);
                }
            }
            AddCurvePosition(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6], world[7], out, o,
                             tangents || (i > 0 && space == 0));
        }
        return out;
    }

    float* world;
    if (closed) {
        // Moves the leading handle to the end and repeats the first point after it, so the closing
        // curve reads like the others: 18 floats become 20, which is 3 curves of 6 plus the start
        // point.
        verticesLength += 2;
        world = GrowScratch(self->world, self->worldCount, verticesLength);
        WorldVertices(path, target, 2, verticesLength - 4, world, 0);
        WorldVertices(path, target, 0, 2, world, verticesLength - 4);
        world[verticesLength - 2] = world[0];
        world[verticesLength - 1] = world[1];
    } else {
        --curveCount;
        // The handles before the first point and after the last one shape no curve and are left
        // out.
        verticesLength -= 4;
        if (verticesLength < 4) return nullptr;   // too few vertices for a curve
        world = GrowScratch(self->world, self->worldCount, verticesLength);
        WorldVertices(path, target, 2, verticesLength, world, 0);
    }
    if (curveCount <= 0) return nullptr;   // no whole curve
    float* curves = GrowScratch(self->curves, self->curvesCount, curveCount);
    float pathLength = 0;
    float x1 = world[0], y1 = world[1];
    // Measures each curve as four straight chords, stepping by forward differences at a quarter of
    // the parameter range. Points at 0, 10, 20 and 30 on a line give four steps of 7.5. The
    // entries in curves are running totals.
    for (int i = 0, w = 2; i < curveCount; ++i, w += 6) {
        const float cx1 = world[w], cy1 = world[w + 1], cx2 = world[w + 2], cy2 = world[w + 3];
        const float x2 = world[w + 4], y2 = world[w + 5];
        const float tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f, tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
        const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
        float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
        float dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f, dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
        pathLength += std::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        pathLength += std::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        pathLength += std::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx + dddfx;
        dfy += ddfy + dddfy;
        pathLength += std::sqrt(dfx * dfx + dfy * dfy);
        curves[i] = pathLength;
        x1 = x2;
        y1 = y2;
    }
    if (data->positionMode == SP_POSITION_MODE_PERCENT) position *= pathLength;
    switch (data->spacingMode) {
    case SP_SPACING_MODE_PERCENT: multiplier = pathLength; break;
    case SP_SPACING_MODE_PROPORTIONAL: multiplier = pathLength / float(spacesCount); break;
    default: multiplier = 1;
    }
    float* segments = self->segments;
    float curveLength = 0;
    for (int i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; ++i, o += 3) {
        const float space = spaces[i] * multiplier;
        position += space;
        float p = position;
        if (closed) {
            p = std::fmod(p, pathLength);
            if (p < 0) p += pathLength;
            curve = 0;
        } else if (p < 0) {
            AddBeforePosition(p, world, 0, out, o);
            continue;
        } else if (p > pathLength) {
            AddAfterPosition(p - pathLength, world, verticesLength - 4, out, o);
            continue;
        }
        for (;; ++curve) {
            const float length = curves[curve];
            // Here curveCount is a true count, so the last index is one less.
            if (p > length && curve < curveCount - 1) continue;
            if (curve == 0) {
                p /= length;
            } else {
                const float prev = curves[curve - 1];
                p = (p - prev) / (length - prev);
            }
            break;
        }
        // Splits a newly entered curve into ten chords with running lengths, kept while later
        // points stay on the same curve.
        if (curve != prevCurve) {
            prevCurve = curve;
            const int ii = curve * 6;
            x1 = world[ii];
            y1 = world[ii + 1];
            const float cx1 = world[ii + 2], cy1 = world[ii + 3], cx2 = world[ii + 4], cy2 = world[ii + 5];
            const float x2 = world[ii + 6], y2 = world[ii + 7];
            const float tmpx = (x1 - cx1 * 2 + cx2) * 0.03f, tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
            const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
            float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
            float dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f, dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
            curveLength = std::sqrt(dfx * dfx + dfy * dfy);
            segments[0] = curveLength;
            for (int k = 1; k < 10; ++k) {
                dfx += ddfx;
                dfy += ddfy;
                ddfx += dddfx;
                ddfy += dddfy;
                curveLength += std::sqrt(dfx * dfx + dfy * dfy);
                segments[k] = curveLength;
            }
            segment = 0;
        }
        // The fraction is applied to the ten-chord length, since the segments were measured that
        // way and not with the four chords above.
        p *= curveLength;
        for (;; ++segment) {
            const float length = segments[segment];
            if (p > length && segment < 9) continue;
            if (segment == 0) {
                p /= length;
            } else {
                const float prev = segments[segment - 1];
                // Gives the segment index plus the fraction within it. With ten segments of 5, a
                // distance of 16.5 gives 3 + 1.5 / 5 = 3.3, and the factor 0.1 below makes it the
                // curve parameter 0.33.
                p = float(segment) + (p - prev) / (length - prev);
            }
            break;
        }
        const int ii = curve * 6;
        AddCurvePosition(p * 0.1f, world[ii], world[ii + 1], world[ii + 2], world[ii + 3], world[ii + 4], world[ii + 5],
                         world[ii + 6], world[ii + 7], out, o, tangents || (i > 0 && space == 0));
    }
    return out;
}
