/*
 * Creates, fills, applies and disposes of the skeleton timelines that key slot colours,
 * attachments, deforms, constraints, events and draw order. A create function allocates the
 * timeline, fixes its floats per frame and its property ids, and puts one of the Apply functions
 * below in its vtable; setFrame then writes the keys, and applying the timeline poses a skeleton
 * from them. The floats of a frame are laid out by agreement between create, setFrame and Apply,
 * so a change to one needs the same change in the others. Frame times must rise, because the
 * search and the first and last frame tests depend on it.
 */
#include "skeleton_timelines.h"

#include <cstring>
#include <initializer_list>

#include "skeleton_attachments.h"
#include "skeleton_constraints.h"
#include "skeleton_data.h"
#include "skeleton_pose.h"
#include "skeleton_skeleton.h"

namespace {

// Channel k of the frame at or before time (i is that frame's first float).
float ChannelValue(const spCurveTimeline* self, float time, int i, int k)
{
    // frames is one flat array, each frame being its time followed by its channels, so channel k
    // sits at i + k + 1. curves has one type per frame at its start, hence the division: with 5
    // entries, i = 10 is frame 2.
    const float* frames = self->super.frames->items;
    const int entries = self->super.frameEntries;
    const int curveType = int(self->curves->items[i / entries]);
    switch (curveType) {
    // Reads the following frame as well, so a frame with none after it must not be linear. With
    // keys 0.2 at time 1 and 0.6 at time 2, time 1.25 gives t = 0.25 and a value of 0.3.
    case SP_CURVE_LINEAR: {
        const float before = frames[i];
        const float t = (time - before) / (frames[i + entries] - before);
        return frames[i + k + 1] + (frames[i + entries + k + 1] - frames[i + k + 1]) * t;
    }
    case SP_CURVE_STEPPED: return frames[i + k + 1];
    // A type of SP_CURVE_BEZIER or more carries the offset of the first channel's samples in
    // curves; the samples of channel k lie k blocks of SP_BEZIER_SIZE further on.
    default: return _spCurveTimeline_getBezierValue(self, time, i, k + 1, curveType - SP_CURVE_BEZIER + SP_BEZIER_SIZE * k);
    }
}

// All channels of the curve timeline at time, into out (entries - 1 values).
void Values(const spCurveTimeline* self, float time, float* out)
{
    // One search serves all channels. It needs a time at or after the first frame, which is why
    // callers test Before first.
    const int i = _spTimeline_search(self->super.frames, time, self->super.frameEntries);
    for (int k = 0; k + 1 < self->super.frameEntries; ++k) out[k] = ChannelValue(self, time, i, k);
}

// True when no key applies yet. The size test comes first so that an empty timeline counts as
// before its first key and its items are not read.
bool Before(const spTimeline* self, float time) { return self->frames->size == 0 || time < self->frames->items[0]; }

// Null for an index the skeleton does not have and for a slot whose bone is inactive; callers then
// leave the pose alone.
spSlot* ActiveSlot(spSkeleton* skeleton, int index)
{
    if (index < 0 || index >= skeleton->slotsCount) return nullptr;
    spSlot* slot = skeleton->slots[index];
    return slot->bone->active ? slot : nullptr;
}

// Allocates and initialises a curve timeline of type T, which must begin with its spCurveTimeline
// as super. A property id has the kind in the high 32 bits and the slot or constraint index in the
// low ones; index is unsigned so that it cannot spread into the kind. kindCount tells how many of
// the three ids are real, the rest being filler.
template <class T>
T* Make(int frameCount, int entries, int bezierCount, spPropertyId kind1, spPropertyId kind2, spPropertyId kind3,
        int kindCount, uint32_t index, int type, decltype(_spTimelineVtable::apply) apply)
{
    T* self = SP_CALLOC(T, 1);
    const spPropertyId ids[3] = {(kind1 << 32) | index, (kind2 << 32) | index, (kind3 << 32) | index};
    _spCurveTimeline_init(&self->super, frameCount, entries, bezierCount, ids, kindCount, type,
                          {apply, _spCurveTimeline_dispose, _spCurveTimeline_setBezier});
    return self;
}

// Writes one frame: with 4 entries, frame 2 starts at float 8. The list must hold exactly entries
// - 1 values in channel order, since a longer one would run into the next frame and a shorter one
// would leave old values behind.
void SetFrameValues(spCurveTimeline* self, int frame, float time, std::initializer_list<float> values)
{
    float* frames = self->super.frames->items + frame * self->super.frameEntries;
    frames[0] = time;
    int k = 1;
    for (float v : values) frames[k++] = v;
}

// ---- colours

void MixColour(spColor& to, const spColor& from, float alpha, bool withAlpha)
{
    // Moves to part of the way to from: 0.2 toward 0.6 with alpha 0.25 gives 0.3. Without
    // withAlpha the colour's own alpha channel is left as it was.
    if (withAlpha) spColor_addFloats(&to, (from.r - to.r) * alpha, (from.g - to.g) * alpha, (from.b - to.b) * alpha,
                                     (from.a - to.a) * alpha);
    else spColor_addFloats3(&to, (from.r - to.r) * alpha, (from.g - to.g) * alpha, (from.b - to.b) * alpha);
}

// Keys a slot's whole light colour. Before the first key, Setup restores the slot data's colour,
// First eases toward it, and other blends change nothing, so what earlier timelines posed stays.
void ApplyRGBA(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    spSlot* slot = ActiveSlot(skeleton, reinterpret_cast<spRGBATimeline*>(t)->slotIndex);
    if (slot == nullptr) return;
    spColor& L = slot->color;
    const spColor& SL = slot->data->color;
    if (Before(t, time)) {
        if (blend == SP_MIX_BLEND_SETUP) L = SL;
        else if (blend == SP_MIX_BLEND_FIRST) MixColour(L, SL, alpha, true);
        return;
    }
    float v[4];
    Values(reinterpret_cast<spCurveTimeline*>(t), time, v);
    // At full weight the starting colour no longer matters, so the key is stored without mixing.
    if (alpha == 1) {
        spColor_setFromFloats(&L, v[0], v[1], v[2], v[3]);
        return;
    }
    // Setup mixes from the data's colour, other blends from the current one. With setup 1, current
    // 0.2, key 0.5 and alpha 0.5, Setup gives 0.75 and the others 0.35.
    if (blend == SP_MIX_BLEND_SETUP) L = SL;
    MixColour(L, spColor{v[0], v[1], v[2], v[3]}, alpha, true);
}

void ApplyRGB(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    spSlot* slot = ActiveSlot(skeleton, reinterpret_cast<spRGBTimeline*>(t)->slotIndex);
    if (slot == nullptr) return;
    spColor& L = slot->color;
    const spColor& SL = slot->data->color;
    if (Before(t, time)) {
        if (blend == SP_MIX_BLEND_SETUP) L = SL;
        else if (blend == SP_MIX_BLEND_FIRST) MixColour(L, SL, alpha, true);
        return;
    }
    // Room for the three channels of a 4-entry frame; Values fills entries - 1 floats, so this
    // size must follow spRGBTimeline_create.
    float v[3];
    Values(reinterpret_cast<spCurveTimeline*>(t), time, v);
    if (alpha == 1) {
        L.r = v[0];
        L.g = v[1];
        L.b = v[2];
        return;
    }
    // Picks the starting colour without writing it to the slot first, so that from here on the
    // slot's alpha stays untouched for a timeline that keys alpha alone.
    const spColor base = blend == SP_MIX_BLEND_SETUP ? SL : L;
    L.r = base.r + (v[0] - base.r) * alpha;
    L.g = base.g + (v[1] - base.g) * alpha;
    L.b = base.b + (v[2] - base.b) * alpha;
}

// Keys the alpha of the light colour and leaves r, g and b to other timelines. With one channel
// per frame it can ask for the curve value directly.
void ApplyAlpha(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    spSlot* slot = ActiveSlot(skeleton, reinterpret_cast<spAlphaTimeline*>(t)->slotIndex);
    if (slot == nullptr) return;
    spColor& L = slot->color;
    const float setup = slot->data->color.a;
    if (Before(t, time)) {
        if (blend == SP_MIX_BLEND_SETUP) L.a = setup;
        else if (blend == SP_MIX_BLEND_FIRST) L.a += (setup - L.a) * alpha;
        return;
    }
    const float a = spCurveTimeline1_getCurveValue(reinterpret_cast<spCurveTimeline*>(t), time);
    if (alpha == 1) {
        L.a = a;
        return;
    }
    // With setup 1, current 0.4, key 0 and alpha 0.5, Setup gives 0.5 and other blends 0.2.
    const float base = blend == SP_MIX_BLEND_SETUP ? setup : L.a;
    L.a = base + (a - base) * alpha;
}

// The two-colour kinds; withAlpha for RGBA2. A slot without a dark colour keeps
// only its light colour keyed.
void ApplyTwoColour(spTimeline* t, spSkeleton* skeleton, float time, float alpha, int blend, bool withAlpha)
{
    // The cast also serves RGB2 timelines, so both structs must keep slotIndex in the same place.
    spSlot* slot = ActiveSlot(skeleton, reinterpret_cast<spRGBA2Timeline*>(t)->slotIndex);
    if (slot == nullptr) return;
    spColor& L = slot->color;
    const spColor& SL = slot->data->color;
    spColor scratch{0, 0, 0, 0};
    // scratch takes the dark writes of a slot that has no dark colour, which spares a null test at
    // each of them; its contents are dropped on return.
    spColor& K = slot->darkColor != nullptr ? *slot->darkColor : scratch;
    const spColor SK = slot->data->darkColor != nullptr ? *slot->data->darkColor : spColor{0, 0, 0, 0};
    if (Before(t, time)) {
        if (blend == SP_MIX_BLEND_SETUP) {
            // Only the four-channel kind clamps the dark copy here.
            if (withAlpha) {
                L = SL;
                spColor_setFromFloats3(&K, SK.r, SK.g, SK.b);
            } else {
                spColor_setFromColor3(&L, const_cast<spColor*>(&SL));
                spColor_setFromColor3(&K, const_cast<spColor*>(&SK));
            }
        } else if (blend == SP_MIX_BLEND_FIRST) {
            MixColour(L, SL, alpha, withAlpha);
            // The dark colour is mixed by hand in three channels, as it has no keyed alpha.
            K.r += (SK.r - K.r) * alpha;
            K.g += (SK.g - K.g) * alpha;
            K.b += (SK.b - K.b) * alpha;
        }
        return;
    }
    // Sized for the larger kind: RGBA2 fills r, g, b, a and then three dark channels, RGB2 fills
    // six floats, so the dark part starts at 4 or at 3.
    float v[7];
    Values(reinterpret_cast<spCurveTimeline*>(t), time, v);
    const float* light = v;
    const float* dark = withAlpha ? v + 4 : v + 3;
    if (alpha == 1) {
        if (withAlpha) spColor_setFromFloats(&L, light[0], light[1], light[2], light[3]);
        else spColor_setFromFloats3(&L, light[0], light[1], light[2]);
        spColor_setFromFloats3(&K, dark[0], dark[1], dark[2]);
        return;
    }
    // Puts the setup colours in place first, so that the mix below can start from the slot's
    // current colours whatever the blend.
    if (blend == SP_MIX_BLEND_SETUP) {
        if (withAlpha) L = SL;
        else spColor_setFromColor3(&L, const_cast<spColor*>(&SL));
        spColor_setFromColor3(&K, const_cast<spColor*>(&SK));
    }
    // For RGB2 the fourth value is only a placeholder, since MixColour ignores it without
    // withAlpha.
    MixColour(L, spColor{light[0], light[1], light[2], withAlpha ? light[3] : L.a}, alpha, withAlpha);
    K.r += (dark[0] - K.r) * alpha;
    K.g += (dark[1] - K.g) * alpha;
    K.b += (dark[2] - K.b) * alpha;
}

void ApplyRGBA2(spTimeline* t, spSkeleton* s, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    ApplyTwoColour(t, s, time, alpha, blend, true);
}

void ApplyRGB2(spTimeline* t, spSkeleton* s, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    ApplyTwoColour(t, s, time, alpha, blend, false);
}

// ---- constraints

spIkConstraint* ActiveIk(spSkeleton* s, int index)
{
    // As for slots, an unknown index or an inactive constraint gives null and the timeline does
    // nothing.
    if (index < 0 || index >= s->ikConstraintsCount) return nullptr;
    return s->ikConstraints[index]->active ? s->ikConstraints[index] : nullptr;
}
spTransformConstraint* ActiveTransform(spSkeleton* s, int index)
{
    if (index < 0 || index >= s->transformConstraintsCount) return nullptr;
    return s->transformConstraints[index]->active ? s->transformConstraints[index] : nullptr;
}
spPathConstraint* ActivePath(spSkeleton* s, int index)
{
    if (index < 0 || index >= s->pathConstraintsCount) return nullptr;
    return s->pathConstraints[index]->active ? s->pathConstraints[index] : nullptr;
}

// Before: Setup sets the data's values, First moves toward them; after: Setup mixes
// from the data's values, other blends from the current ones.
void MixSettings(float* const* values, const float* setup, const float* keyed, int count, bool before, float alpha,
                 int blend)
{
    // values points at the constraint's own fields, and setup and keyed must follow the same
    // order. keyed is not read when before is true, so it may then be null.
    for (int k = 0; k < count; ++k) {
        float& v = *values[k];
        if (before) {
            if (blend == SP_MIX_BLEND_SETUP) v = setup[k];
            else if (blend == SP_MIX_BLEND_FIRST) v += (setup[k] - v) * alpha;
        } else if (blend == SP_MIX_BLEND_SETUP) {
            // With setup 1, current 0.4, key 0 and alpha 0.5 this gives 0.5, where the branch
            // below gives 0.2.
            v = setup[k] + (keyed[k] - setup[k]) * alpha;
        } else {
            v += (keyed[k] - v) * alpha;
        }
    }
}

// Mix and softness are interpolated and weighted by alpha; bend direction, compress and stretch
// cannot be blended, so they switch whole with the frame.
void ApplyIk(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend, int direction)
{
    spIkConstraint* c = ActiveIk(skeleton, reinterpret_cast<spIkConstraintTimeline*>(t)->ikConstraintIndex);
    if (c == nullptr) return;
    const spIkConstraintData* d = c->data;
    const auto setupFlags = [&] {
        c->bendDirection = d->bendDirection;
        c->compress = d->compress;
        c->stretch = d->stretch;
    };
    float* const values[2] = {&c->mix, &c->softness};
    const float setup[2] = {d->mix, d->softness};
    if (Before(t, time)) {
        MixSettings(values, setup, nullptr, 2, true, alpha, blend);
        if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST) setupFlags();
        return;
    }
    const spCurveTimeline* self = reinterpret_cast<spCurveTimeline*>(t);
    // 6 is the frame size set in spIkConstraintTimeline_create: time, mix, softness, bend
    // direction, compress, stretch. Only the first two channels go through the curve, so Values is
    // not used here.
    const int i = _spTimeline_search(t->frames, time, 6);
    const float keyed[2] = {ChannelValue(self, time, i, 0), ChannelValue(self, time, i, 1)};
    MixSettings(values, setup, keyed, 2, false, alpha, blend);
    const float* frame = t->frames->items + i;
    // While mixing in, the flags come from the frame at or before time whatever alpha is. While
    // mixing out, Setup returns them to the data's values and other blends leave them as they are.
    if (direction == SP_MIX_DIRECTION_IN) {
        c->bendDirection = int(frame[3]);
        c->compress = frame[4] != 0;
        c->stretch = frame[5] != 0;
    } else if (blend == SP_MIX_BLEND_SETUP) {
        setupFlags();
    }
}

void ApplyTransform(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    spTransformConstraint* c =
        ActiveTransform(skeleton, reinterpret_cast<spTransformConstraintTimeline*>(t)->transformConstraintIndex);
    if (c == nullptr) return;
    const spTransformConstraintData* d = c->data;
    // This order has to match the arguments written by spTransformConstraintTimeline_setFrame, as
    // the channels are paired by position alone.
    float* const values[6] = {&c->mixRotate, &c->mixX, &c->mixY, &c->mixScaleX, &c->mixScaleY, &c->mixShearY};
    const float setup[6] = {d->mixRotate, d->mixX, d->mixY, d->mixScaleX, d->mixScaleY, d->mixShearY};
    // Stays zero before the first key, when MixSettings works from the setup values alone.
    float keyed[6] = {};
    const bool before = Before(t, time);
    if (!before) Values(reinterpret_cast<spCurveTimeline*>(t), time, keyed);
    MixSettings(values, setup, keyed, 6, before, alpha, blend);
}

// One body for the three path timelines, chosen at compile time by the create functions. They
// differ in channel count and target fields but share the lookup and the blend rules.
template <int Which>   // 0 position, 1 spacing, 2 mix
void ApplyPath(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    // Position and spacing timelines come through this cast too, so the three structs must keep
    // pathConstraintIndex in the same place.
    spPathConstraint* c = ActivePath(skeleton, reinterpret_cast<spPathConstraintMixTimeline*>(t)->pathConstraintIndex);
    if (c == nullptr) return;
    const spPathConstraintData* d = c->data;
    float keyed[3] = {};
    const bool before = Before(t, time);
    if (!before) Values(reinterpret_cast<spCurveTimeline*>(t), time, keyed);
    if (Which == 0) {
        float* const values[1] = {&c->position};
        MixSettings(values, &d->position, keyed, 1, before, alpha, blend);
    } else if (Which == 1) {
        float* const values[1] = {&c->spacing};
        MixSettings(values, &d->spacing, keyed, 1, before, alpha, blend);
    } else {
        float* const values[3] = {&c->mixRotate, &c->mixX, &c->mixY};
        const float setup[3] = {d->mixRotate, d->mixX, d->mixY};
        MixSettings(values, setup, keyed, 3, before, alpha, blend);
    }
}

// ---- attachments

void SetAttachmentByName(spSkeleton* skeleton, spSlot* slot, const char* name)
{
    // A null name empties the slot. Other names are looked up each time they are applied, so the
    // result follows the skin the skeleton wears at that moment.
    spSlot_setAttachment(slot, name == nullptr ? nullptr
                                               : spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index, name));
}

// An attachment cannot be partly shown, so alpha is ignored and the blend and direction alone
// decide whether the slot changes.
void ApplyAttachment(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float, int blend,
                     int direction)
{
    spAttachmentTimeline* self = reinterpret_cast<spAttachmentTimeline*>(t);
    spSlot* slot = ActiveSlot(skeleton, self->slotIndex);
    if (slot == nullptr) return;
    // Mixing out does not apply keys: Setup puts back the slot data's attachment and other blends
    // keep what is shown.
    if (direction == SP_MIX_DIRECTION_OUT) {
        if (blend == SP_MIX_BLEND_SETUP) SetAttachmentByName(skeleton, slot, slot->data->attachmentName);
        return;
    }
    if (Before(t, time)) {
        if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST)
            SetAttachmentByName(skeleton, slot, slot->data->attachmentName);
        return;
    }
    // These frames hold a time and nothing else, so the search result is also the frame number and
    // indexes attachmentNames directly.
    SetAttachmentByName(skeleton, slot, self->attachmentNames[_spTimeline_search(t->frames, time, 1)]);
}

// ---- deform

bool IsTimelineVertexAttachment(const spAttachment* a)
{
    // These four types begin with an spVertexAttachment, which makes the cast in ApplyDeform and
    // spDeformTimeline_create valid.
    return a != nullptr && (a->type == SP_ATTACHMENT_BOUNDING_BOX || a->type == SP_ATTACHMENT_MESH ||
                            a->type == SP_ATTACHMENT_PATH || a->type == SP_ATTACHMENT_CLIPPING);
}

// Keys the vertices of the attachment in a slot. For a weighted attachment a deform value is an
// offset, so its rest value is 0; for an unweighted one it is a vertex coordinate, so its rest
// value is the setup vertex. That difference is behind each weighted test below.
void ApplyDeform(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend, int)
{
    spDeformTimeline* self = reinterpret_cast<spDeformTimeline*>(t);
    spSlot* slot = ActiveSlot(skeleton, self->slotIndex);
    if (slot == nullptr || !IsTimelineVertexAttachment(slot->attachment)) return;
    spVertexAttachment* vertex = reinterpret_cast<spVertexAttachment*>(slot->attachment);
    // The slot may now show another attachment than the one keyed. The comparison uses
    // deformAttachment rather than the attachment itself, so meshes that share their deform with
    // another are keyed by its timeline.
    if (vertex->deformAttachment != self->attachment) return;
    const int n = self->frameVerticesCount;
    if (slot->deformCount < n && slot->deformCapacity < n) {
        SP_FREE(slot->deform);
        slot->deform = SP_CALLOC(float, n > 0 ? n : 1);
        slot->deformCapacity = n;
    }
    // A count of 0 means that the slot has no deform, so there are no current values to mix from
    // and each blend has to start at setup.
    if (slot->deformCount == 0) blend = SP_MIX_BLEND_SETUP;
    float* deform = slot->deform;
    const bool weighted = vertex->bones != nullptr;
    const float* setup = vertex->vertices;
    // The setup vertices of an unweighted attachment; shorter setup data reads as 0.
    const auto V = [&](int i) { return (setup != nullptr && i < vertex->verticesCount) ? setup[i] : 0.0f; };
    if (Before(t, time)) {
        if (blend == SP_MIX_BLEND_SETUP) {
            // Dropping the count is enough to return to the setup shape; the buffer and its
            // capacity remain for later use.
            slot->deformCount = 0;
        } else if (blend == SP_MIX_BLEND_FIRST) {
            if (alpha == 1) {
                slot->deformCount = 0;
                return;
            }
            slot->deformCount = n;
            // Eases back to rest: with alpha 0.25 a weighted offset of 4 becomes 3, and an
            // unweighted 10 over a setup of 6 becomes 9.
            for (int i = 0; i < n; ++i) deform[i] = weighted ? deform[i] * (1 - alpha) : deform[i] + (V(i) - deform[i]) * alpha;
        }
        return;
    }
    slot->deformCount = n;
    const float* frames = t->frames->items;
    const int last = t->frames->size - 1;
    const float* prev;
    float* scratch = nullptr;
    // From the last key on its vertices are used as they are; this also keeps frame f + 1 below
    // within the array.
    if (time >= frames[last]) {
        prev = self->frameVertices[last];
    } else {
        const int f = _spTimeline_search(t->frames, time, 1);
        const float p = _spDeformTimeline_getCurvePercent(self, time, f);
        const float* a = self->frameVertices[f];
        const float* b = self->frameVertices[f + 1];
        // The interpolated vertices need a buffer of their own because the frame arrays belong to
        // the timeline and must keep their keys.
        scratch = SP_MALLOC(float, n > 0 ? n : 1);
        for (int i = 0; i < n; ++i) scratch[i] = a[i] + (b[i] - a[i]) * p;
        prev = scratch;
    }
    const float* Q = prev;
    for (int i = 0; i < n; ++i) {
        if (alpha == 1) {
            // Add puts the keyed change on top of the present deform, so an unweighted key first
            // loses its setup coordinate; otherwise the base position would be counted twice.
            if (blend == SP_MIX_BLEND_ADD) deform[i] += weighted ? Q[i] : Q[i] - V(i);
            else deform[i] = Q[i];
        } else if (blend == SP_MIX_BLEND_SETUP) {
            // Take an unweighted setup of 10, a current 12, a key of 14 and alpha 0.5: Setup gives
            // 12, Add gives 14, and the remaining blends give 13.
            deform[i] = weighted ? Q[i] * alpha : V(i) + (Q[i] - V(i)) * alpha;
        } else if (blend == SP_MIX_BLEND_ADD) {
            deform[i] += weighted ? Q[i] * alpha : (Q[i] - V(i)) * alpha;
        } else {
            deform[i] += (Q[i] - deform[i]) * alpha;
        }
    }
    // Still null when the last frame's own array was used, which is harmless to free.
    SP_FREE(scratch);
}

// ---- events and draw order

void ApplyEvents(spTimeline* t, spSkeleton* skeleton, float lastTime, float time, spEvent** firedEvents, int* eventsCount,
                 float alpha, int blend, int direction)
{
    // Fired events are appended to the caller's array without a bound, so it must have room for
    // them. The pointers still belong to the timeline and are good only while it lives.
    if (firedEvents == nullptr || eventsCount == nullptr || t->frames->size == 0) return;
    spEventTimeline* self = reinterpret_cast<spEventTimeline*>(t);
    const float* frames = t->frames->items;
    const int count = t->frames->size;
    if (lastTime > time) {   // looped: the rest of the last loop first
        // Plays to a time beyond the end, then restarts below every frame. With frames at 0, 0.5
        // and 0.9, going from 0.8 to 0.1 fires 0.9 here and 0 afterwards; a restart at 0 instead
        // of -1 would miss the event at 0.
        ApplyEvents(t, skeleton, lastTime, 2147483648.0f, firedEvents, eventsCount, alpha, blend, direction);
        lastTime = -1;
    } else if (lastTime >= frames[count - 1]) {
        // The last frame has already fired, so nothing is left until the animation loops.
        return;
    }
    if (time < frames[0]) return;
    int i = 0;   // the first frame after lastTime
    // The span excludes lastTime and includes time, so an event right on the border of two updates
    // fires once. Frames that share one time fire together, in stored order.
    if (lastTime >= frames[0])
        while (i < count && frames[i] <= lastTime) ++i;
    for (; i < count && time >= frames[i]; ++i) firedEvents[(*eventsCount)++] = self->events[i];
}

void ResetDrawOrder(spSkeleton* skeleton)
{
    // slots keeps the setup order and drawOrder is a second array of the same pointers, so a plain
    // copy restores it.
    if (skeleton->slotsCount > 0)
        std::memcpy(skeleton->drawOrder, skeleton->slots, sizeof(spSlot*) * size_t(skeleton->slotsCount));
}

// Draw order cannot be blended either, so alpha is ignored and a key replaces the order as a
// whole.
void ApplyDrawOrder(spTimeline* t, spSkeleton* skeleton, float, float time, spEvent**, int*, float, int blend, int direction)
{
    spDrawOrderTimeline* self = reinterpret_cast<spDrawOrderTimeline*>(t);
    if (direction == SP_MIX_DIRECTION_OUT) {
        if (blend == SP_MIX_BLEND_SETUP) ResetDrawOrder(skeleton);
        return;
    }
    if (Before(t, time)) {
        if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST) ResetDrawOrder(skeleton);
        return;
    }
    const int* order = self->drawOrders[_spTimeline_search(t->frames, time, 1)];
    // A frame without an array stands for the setup order, as stored by
    // spDrawOrderTimeline_setFrame.
    if (order == nullptr) {
        ResetDrawOrder(skeleton);
        return;
    }
    // order[i] is the index of the slot drawn at place i: {2, 0, 1} draws slots[2] first. The
    // bounds cover a timeline made for another number of slots; entries out of range leave their
    // place as it was.
    for (int i = 0; i < self->slotsCount && i < skeleton->slotsCount; ++i)
        if (order[i] >= 0 && order[i] < skeleton->slotsCount) skeleton->drawOrder[i] = skeleton->slots[order[i]];
}

}  // namespace

// ---------------------------------------------------------------- disposal

void _spAttachmentTimeline_dispose(spTimeline* t)
{
    // The names are copies owned by the timeline. A frame that was not set still holds null from
    // the zeroed allocation.
    spAttachmentTimeline* self = reinterpret_cast<spAttachmentTimeline*>(t);
    for (int i = 0; i < t->frameCount; ++i) SP_FREE(self->attachmentNames[i]);
    SP_FREE(self->attachmentNames);
}

// Frees the vertices of each frame and then passes on to the curve timeline's dispose, as this
// function takes its place in the vtable. The keyed attachment is only referred to and is not
// freed.
void _spDeformTimeline_dispose(spTimeline* t)
{
    spDeformTimeline* self = reinterpret_cast<spDeformTimeline*>(t);
    for (int i = 0; i < t->frameCount; ++i) SP_FREE(self->frameVertices[i]);
    SP_FREE(self->frameVertices);
    _spCurveTimeline_dispose(t);
}

// The timeline owns its events, so any event pointer handed out by ApplyEvents is dead after this.
void _spEventTimeline_dispose(spTimeline* t)
{
    spEventTimeline* self = reinterpret_cast<spEventTimeline*>(t);
    for (int i = 0; i < t->frameCount; ++i)
        if (self->events[i] != nullptr) spEvent_dispose(self->events[i]);
    SP_FREE(self->events);
}

void _spDrawOrderTimeline_dispose(spTimeline* t)
{
    spDrawOrderTimeline* self = reinterpret_cast<spDrawOrderTimeline*>(t);
    // Frames keyed to the setup order hold null here.
    for (int i = 0; i < t->frameCount; ++i) SP_FREE(self->drawOrders[i]);
    SP_FREE(self->drawOrders);
}

// ---------------------------------------------------------------- creation

spRGBATimeline* spRGBATimeline_create(int frameCount, int bezierCount, int slotIndex)
{
    // 5 entries are the time and four channels. The timeline claims both the RGB and the alpha
    // property of the slot, so it shares an id with separate RGB or alpha timelines there and the
    // two can be seen to key the same thing.
    auto* self = Make<spRGBATimeline>(frameCount, 5, bezierCount, SP_PROPERTY_RGB, SP_PROPERTY_ALPHA, 0, 2,
                                      uint32_t(slotIndex), SP_TIMELINE_RGBA, ApplyRGBA);
    self->slotIndex = slotIndex;
    return self;
}
spRGBTimeline* spRGBTimeline_create(int frameCount, int bezierCount, int slotIndex)
{
    auto* self = Make<spRGBTimeline>(frameCount, 4, bezierCount, SP_PROPERTY_RGB, 0, 0, 1, uint32_t(slotIndex),
                                     SP_TIMELINE_RGB, ApplyRGB);
    self->slotIndex = slotIndex;
    return self;
}
spAlphaTimeline* spAlphaTimeline_create(int frameCount, int bezierCount, int slotIndex)
{
    auto* self = Make<spAlphaTimeline>(frameCount, 2, bezierCount, SP_PROPERTY_ALPHA, 0, 0, 1, uint32_t(slotIndex),
                                       SP_TIMELINE_ALPHA, ApplyAlpha);
    self->slotIndex = slotIndex;
    return self;
}
spRGBA2Timeline* spRGBA2Timeline_create(int frameCount, int bezierCount, int slotIndex)
{
    // 8 entries are the time, four light channels and three dark ones, under three property ids.
    auto* self = Make<spRGBA2Timeline>(frameCount, 8, bezierCount, SP_PROPERTY_RGB, SP_PROPERTY_ALPHA, SP_PROPERTY_RGB2,
                                       3, uint32_t(slotIndex), SP_TIMELINE_RGBA2, ApplyRGBA2);
    self->slotIndex = slotIndex;
    return self;
}
spRGB2Timeline* spRGB2Timeline_create(int frameCount, int bezierCount, int slotIndex)
{
    // 7 entries: the time and three channels for each colour. Light alpha is neither stored nor
    // claimed.
    auto* self = Make<spRGB2Timeline>(frameCount, 7, bezierCount, SP_PROPERTY_RGB, SP_PROPERTY_RGB2, 0, 2,
                                      uint32_t(slotIndex), SP_TIMELINE_RGB2, ApplyRGB2);
    self->slotIndex = slotIndex;
    return self;
}
spIkConstraintTimeline* spIkConstraintTimeline_create(int frameCount, int bezierCount, int index)
{
    // The 6 is repeated in ApplyIk's frame search and has to change with it.
    auto* self = Make<spIkConstraintTimeline>(frameCount, 6, bezierCount, SP_PROPERTY_IKCONSTRAINT, 0, 0, 1,
                                              uint32_t(index), SP_TIMELINE_IKCONSTRAINT, ApplyIk);
    self->ikConstraintIndex = index;
    return self;
}
spTransformConstraintTimeline* spTransformConstraintTimeline_create(int frameCount, int bezierCount, int index)
{
    // The time and the six mix values, which ApplyTransform reads into an array of six.
    auto* self = Make<spTransformConstraintTimeline>(frameCount, 7, bezierCount, SP_PROPERTY_TRANSFORMCONSTRAINT, 0, 0, 1,
                                                     uint32_t(index), SP_TIMELINE_TRANSFORMCONSTRAINT, ApplyTransform);
    self->transformConstraintIndex = index;
    return self;
}
spPathConstraintPositionTimeline* spPathConstraintPositionTimeline_create(int frameCount, int bezierCount, int index)
{
    // Position, spacing and mix have property ids of their own, so the three can key the same path
    // constraint side by side.
    auto* self = Make<spPathConstraintPositionTimeline>(frameCount, 2, bezierCount, SP_PROPERTY_PATHCONSTRAINT_POSITION, 0,
                                                        0, 1, uint32_t(index), SP_TIMELINE_PATHCONSTRAINTPOSITION,
                                                        ApplyPath<0>);
    self->pathConstraintIndex = index;
    return self;
}
spPathConstraintSpacingTimeline* spPathConstraintSpacingTimeline_create(int frameCount, int bezierCount, int index)
{
    auto* self = Make<spPathConstraintSpacingTimeline>(frameCount, 2, bezierCount, SP_PROPERTY_PATHCONSTRAINT_SPACING, 0,
                                                       0, 1, uint32_t(index), SP_TIMELINE_PATHCONSTRAINTSPACING,
                                                       ApplyPath<1>);
    self->pathConstraintIndex = index;
    return self;
}
spPathConstraintMixTimeline* spPathConstraintMixTimeline_create(int frameCount, int bezierCount, int index)
{
    auto* self = Make<spPathConstraintMixTimeline>(frameCount, 4, bezierCount, SP_PROPERTY_PATHCONSTRAINT_MIX, 0, 0, 1,
                                                   uint32_t(index), SP_TIMELINE_PATHCONSTRAINTMIX, ApplyPath<2>);
    self->pathConstraintIndex = index;
    return self;
}

// The setFrame functions fix the channel order that Apply reads back by position. The frame index
// is not checked, so it must be below the frameCount given at creation.
void spRGBATimeline_setFrame(spRGBATimeline* self, int frame, float time, float r, float g, float b, float a)
{
    SetFrameValues(&self->super, frame, time, {r, g, b, a});
}
void spRGBTimeline_setFrame(spRGBTimeline* self, int frame, float time, float r, float g, float b)
{
    SetFrameValues(&self->super, frame, time, {r, g, b});
}
void spAlphaTimeline_setFrame(spAlphaTimeline* self, int frame, float time, float alpha)
{
    SetFrameValues(&self->super, frame, time, {alpha});
}
void spRGBA2Timeline_setFrame(spRGBA2Timeline* self, int frame, float time, float r, float g, float b, float a, float r2,
                              float g2, float b2)
{
    // Light channels first: ApplyTwoColour looks for the dark ones from the fifth value on.
    SetFrameValues(&self->super, frame, time, {r, g, b, a, r2, g2, b2});
}
void spRGB2Timeline_setFrame(spRGB2Timeline* self, int frame, float time, float r, float g, float b, float r2, float g2,
                             float b2)
{
    SetFrameValues(&self->super, frame, time, {r, g, b, r2, g2, b2});
}
void spIkConstraintTimeline_setFrame(spIkConstraintTimeline* self, int frame, float time, float mix, float softness,
                                     int bendDirection, int compress, int stretch)
{
    // The flags are kept as floats to fit the frame array; ApplyIk turns the direction back into
    // an int and tests the other two against 0.
    SetFrameValues(&self->super, frame, time,
                   {mix, softness, float(bendDirection), compress ? 1.0f : 0.0f, stretch ? 1.0f : 0.0f});
}
void spTransformConstraintTimeline_setFrame(spTransformConstraintTimeline* self, int frame, float time, float mixRotate,
                                            float mixX, float mixY, float mixScaleX, float mixScaleY, float mixShearY)
{
    SetFrameValues(&self->super, frame, time, {mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY});
}
void spPathConstraintPositionTimeline_setFrame(spPathConstraintPositionTimeline* self, int frame, float time, float value)
{
    SetFrameValues(&self->super, frame, time, {value});
}
void spPathConstraintSpacingTimeline_setFrame(spPathConstraintSpacingTimeline* self, int frame, float time, float value)
{
    SetFrameValues(&self->super, frame, time, {value});
}
void spPathConstraintMixTimeline_setFrame(spPathConstraintMixTimeline* self, int frame, float time, float mixRotate,
                                          float mixX, float mixY)
{
    SetFrameValues(&self->super, frame, time, {mixRotate, mixX, mixY});
}

spAttachmentTimeline* spAttachmentTimeline_create(int frameCount, int slotIndex)
{
    // A plain timeline, not a curve one, since names cannot be interpolated; hence the null in
    // place of a setBezier function.
    spAttachmentTimeline* self = SP_CALLOC(spAttachmentTimeline, 1);
    const spPropertyId id = (spPropertyId(SP_PROPERTY_ATTACHMENT) << 32) | uint32_t(slotIndex);
    _spTimeline_init(&self->super, frameCount, 1, &id, 1, SP_TIMELINE_ATTACHMENT,
                     {ApplyAttachment, _spAttachmentTimeline_dispose, nullptr});
    self->slotIndex = slotIndex;
    // Asks for at least one element so that a timeline without frames still gets an array. Zeroed
    // entries let setFrame and dispose free them before they are set.
    self->attachmentNames = SP_CALLOC(char*, frameCount > 0 ? frameCount : 1);
    return self;
}

void spAttachmentTimeline_setFrame(spAttachmentTimeline* self, int frame, float time, const char* attachmentName)
{
    self->super.frames->items[frame] = time;
    // Releases the name of an earlier call, so a frame can be keyed again; the new name is copied
    // and the caller keeps its own.
    SP_FREE(self->attachmentNames[frame]);
    self->attachmentNames[frame] = _spStrdup(attachmentName);
}

spDeformTimeline* spDeformTimeline_create(int frameCount, int frameVerticesCount, int bezierCount, int slotIndex,
                                          spAttachment* attachment)
{
    spDeformTimeline* self = SP_CALLOC(spDeformTimeline, 1);
    // The id of the attachment goes into the property id, so that deforms of different attachments
    // in one slot count as different properties. Slot 2 with attachment id 5 gives (2 << 16) + 5 =
    // 131077 in the low half.
    const int attachmentId = attachment != nullptr && IsTimelineVertexAttachment(attachment)
                                 ? reinterpret_cast<spVertexAttachment*>(attachment)->id
                                 : 0;
    const spPropertyId id = (spPropertyId(SP_PROPERTY_DEFORM) << 32) | uint32_t((slotIndex << 16) + attachmentId);
    // One entry per frame, the time: the vertices live in frameVertices. A curve therefore yields
    // a share between two frames instead of channel values, which is why deforms have their own
    // setBezier.
    _spCurveTimeline_init(&self->super, frameCount, 1, bezierCount, &id, 1, SP_TIMELINE_DEFORM,
                          {ApplyDeform, _spDeformTimeline_dispose, _spDeformTimeline_setBezier});
    self->frameVertices = SP_CALLOC(float*, frameCount > 0 ? frameCount : 1);
    self->frameVerticesCount = frameVerticesCount;
    self->slotIndex = slotIndex;
    // Kept as a reference for the comparison in ApplyDeform, so the attachment must outlive the
    // timeline's use.
    self->attachment = attachment;
    return self;
}

void spDeformTimeline_setFrame(spDeformTimeline* self, int frame, float time, const float* vertices)
{
    self->super.super.frames->items[frame] = time;
    SP_FREE(self->frameVertices[frame]);
    const int n = self->frameVerticesCount;
    // Zeroed, so null vertices key all zeros: no offset for a weighted attachment, but coordinates
    // of 0 for an unweighted one. Otherwise vertices must hold frameVerticesCount floats.
    self->frameVertices[frame] = SP_CALLOC(float, n > 0 ? n : 1);
    if (vertices != nullptr && n > 0) std::memcpy(self->frameVertices[frame], vertices, sizeof(float) * size_t(n));
}

// Stores the curve from one frame to the next as points on a cubic whose x runs from time1 to
// time2 and whose y runs from 0 to 1. The two frame values are unused, since a deform's curve
// gives only a share.
void _spDeformTimeline_setBezier(spTimeline* t, int bezier, int frame, float value, float time1, float, float cx1,
                                 float cy1, float cx2, float cy2, float time2, float)
{
    spCurveTimeline* self = reinterpret_cast<spCurveTimeline*>(t);
    float* curves = self->curves->items;
    // The first frameCount floats of curves are the frame types and the sample blocks follow. With
    // 3 frames, bezier 1 begins at 3 + SP_BEZIER_SIZE.
    int i = t->frameCount + bezier * SP_BEZIER_SIZE;
    // The frame's type becomes SP_CURVE_BEZIER plus the offset of its block, which
    // _spDeformTimeline_getCurvePercent subtracts again.
    if (value == 0) curves[frame] = float(SP_CURVE_BEZIER + i);
    // As a curve's samples: each product with a constant made in double and kept as single.
    const float tmpx = float((time1 - cx1 * 2 + cx2) * 0.03), tmpy = float(cy2 * 0.03) - float(cy1 * 0.06);
    // Forward differences of the cubic for parameter steps of 0.1: 0.3, 0.03 and 0.006 are 3 x
    // 0.1, 3 x 0.1 squared and 6 x 0.1 cubed. The y line has its end points 0 and 1 already worked
    // in.
    const float dddx = float(((cx1 - cx2) * 3 - time1 + time2) * 0.006), dddy = float((cy1 - cy2 + 0.33333333) * 0.018);
    float ddx = tmpx * 2 + dddx, ddy = tmpy * 2 + dddy;
    float dx = float((cx1 - time1) * 0.3) + tmpx + float(dddx * 0.16666667);
    float dy = float(cy1 * 0.3) + tmpy + float(dddy * 0.16666667);
    float x = time1 + dx, y = dy;
    // Each point is reached by additions alone, and the differences must be advanced in this
    // order. The points start one step in; neither end of the curve is stored, as the reader knows
    // both.
    for (const int n = i + SP_BEZIER_SIZE; i < n; i += 2) {
        curves[i] = x;
        curves[i + 1] = y;
        dx += ddx;
        dy += ddy;
        ddx += dddx;
        ddy += dddy;
        x += dx;
        y += dy;
    }
}

// Share of the way from frame to frame + 1, for ApplyDeform to blend their vertices by. It reads
// the time of frame + 1, so frame must not be the last.
float _spDeformTimeline_getCurvePercent(const spDeformTimeline* self, float time, int frame)
{
    const float* curves = self->super.curves->items;
    const float* frames = self->super.super.frames->items;
    int i = int(curves[frame]);
    switch (i) {
    case SP_CURVE_LINEAR: {
        const float x = frames[frame];
        return (time - x) / (frames[frame + 1] - x);
    }
    case SP_CURVE_STEPPED: return 0;
    default: break;
    }
    i -= SP_CURVE_BEZIER;
    // Before the first sample the curve is a line from the frame's start at share 0. With the
    // frame at 1, a sample (1.1, 0.05) and time 1.05 the share is 0.025.
    if (curves[i] > time) {
        const float x = frames[frame];
        return curves[i + 1] * (time - x) / (curves[i] - x);
    }
    const int n = i + SP_BEZIER_SIZE;
    for (i += 2; i < n; i += 2) {
        if (curves[i] >= time) {
            // Between two samples: (1.1, 0.05) and (1.2, 0.15) give 0.1 at time 1.15.
            const float x = curves[i - 2], y = curves[i - 1];
            return y + (time - x) / (curves[i] - x) * (curves[i + 1] - y);
        }
    }
    // Past the last sample the line runs to share 1 at the next frame. From (1.9, 0.97) to a frame
    // at 2, time 1.95 gives 0.985.
    const float x = curves[n - 2], y = curves[n - 1];
    return y + (1 - y) * (time - x) / (frames[frame + 1] - x);
}

spEventTimeline* spEventTimeline_create(int frameCount)
{
    spEventTimeline* self = SP_CALLOC(spEventTimeline, 1);
    // Events belong to the skeleton as a whole, so the id has no index in its low half.
    const spPropertyId id = spPropertyId(SP_PROPERTY_EVENT) << 32;
    _spTimeline_init(&self->super, frameCount, 1, &id, 1, SP_TIMELINE_EVENT, {ApplyEvents, _spEventTimeline_dispose, nullptr});
    self->events = SP_CALLOC(spEvent*, frameCount > 0 ? frameCount : 1);
    return self;
}

// The frame takes its time from the event, which must not be null, and the timeline takes over the
// event, disposing of the one it replaces.
void spEventTimeline_setFrame(spEventTimeline* self, int frame, spEvent* event)
{
    self->super.frames->items[frame] = event->time;
    if (self->events[frame] != nullptr) spEvent_dispose(self->events[frame]);
    self->events[frame] = event;
}

// slotsCount is the length of every order stored later and should be that of the skeleton; like
// events, draw order has a property id without an index.
spDrawOrderTimeline* spDrawOrderTimeline_create(int frameCount, int slotsCount)
{
    spDrawOrderTimeline* self = SP_CALLOC(spDrawOrderTimeline, 1);
    const spPropertyId id = spPropertyId(SP_PROPERTY_DRAWORDER) << 32;
    _spTimeline_init(&self->super, frameCount, 1, &id, 1, SP_TIMELINE_DRAWORDER,
                     {ApplyDrawOrder, _spDrawOrderTimeline_dispose, nullptr});
    self->drawOrders = SP_CALLOC(int*, frameCount > 0 ? frameCount : 1);
    self->slotsCount = slotsCount;
    return self;
}

void spDrawOrderTimeline_setFrame(spDrawOrderTimeline* self, int frame, float time, const int* drawOrder)
{
    self->super.frames->items[frame] = time;
    SP_FREE(self->drawOrders[frame]);
    // Cleared before the null test so that a frame reset to the setup order does not keep a freed
    // array.
    self->drawOrders[frame] = nullptr;
    if (drawOrder == nullptr) return;
    self->drawOrders[frame] = SP_MALLOC(int, self->slotsCount > 0 ? self->slotsCount : 1);
    // The caller's array is copied and must hold slotsCount indices, one for each place in the
    // draw order.
    std::memcpy(self->drawOrders[frame], drawOrder, sizeof(int) * size_t(self->slotsCount));
}
