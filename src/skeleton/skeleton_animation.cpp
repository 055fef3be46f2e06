/*
 * Turns keyed timelines into bone poses. spAnimation_apply wraps the time and hands it to each
 * timeline through its vtable; the bone appliers find the frame in force, interpolate a value and
 * mix it into the bone. Two arrays drive this: frames holds a time and its values for each frame,
 * and curves holds one entry per frame, saying how to reach the next, followed by blocks of
 * sampled Bezier points. The create functions size these arrays but set no keys, so the setters
 * must fill frames in ascending time before anything is applied.
 */
#include "skeleton_animation.h"

#include <cmath>

#include "skeleton_data.h"
#include "skeleton_pose.h"

namespace {

// Gives 0 for 0, so a scale of 0 that MixScale mixes out from the current pose stays 0 while alpha
// is not 1.
float Sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

spBone* ActiveBone(spSkeleton* skeleton, int index)
{
    // Null for an index out of range or an inactive bone; the appliers then leave the skeleton
    // untouched.
    if (index < 0 || index >= skeleton->bonesCount) return nullptr;
    spBone* bone = skeleton->bones[index];
    return bone->active ? bone : nullptr;
}

// Before the first frame: Setup restores the setup value, First mixes toward it.
void BeforeFirst(float& property, float setup, float alpha, int blend)
{
    if (blend == SP_MIX_BLEND_SETUP) property = setup;
    else if (blend == SP_MIX_BLEND_FIRST) property += (setup - property) * alpha;
}

// A keyed offset v from the setup value.
void MixOffset(float& property, float setup, float v, float alpha, int blend)
{
    // With setup 10, v 20, alpha 0.5 and a property of 0, Setup gives 20, First and Replace 15,
    // Add 10. Only Setup ignores the value already in the property; the others depend on what was
    // applied before.
    switch (blend) {
    case SP_MIX_BLEND_SETUP: property = setup + v * alpha; break;
    case SP_MIX_BLEND_FIRST:
    case SP_MIX_BLEND_REPLACE: property += (setup + v - property) * alpha; break;
    case SP_MIX_BLEND_ADD: property += v * alpha; break;
    default: break;
    }
}

// A keyed factor of the setup scale: mixing out keeps the sign of the pose it
// returns to, mixing in takes the sign of the key.
void MixScale(float& property, float setup, float key, float alpha, int blend, int direction)
{
    const float x = key * setup;
    if (alpha == 1) {
        if (blend == SP_MIX_BLEND_ADD) property += x - setup;
        else property = x;
        return;
    }
    if (blend == SP_MIX_BLEND_ADD) {
        property += (x - setup) * alpha;
        return;
    }
    if (direction == SP_MIX_DIRECTION_OUT) {
        if (blend == SP_MIX_BLEND_SETUP) property = setup + (std::fabs(x) * Sign(setup) - setup) * alpha;
        else property += (std::fabs(x) * Sign(property) - property) * alpha;
        return;
    }
    // The start takes the key's sign so that a flip does not sweep through 0: from a property of
    // -1 to an x of 2 at alpha 0.5, b is 1 and the result 1.5 rather than 0.5.
    const float b = (blend == SP_MIX_BLEND_SETUP ? std::fabs(setup) : std::fabs(property)) * Sign(x);
    property = b + (x - b) * alpha;
}

// The two channels of a two-value curve timeline at time.
void CurveValues2(const spCurveTimeline* self, float time, float& v1, float& v2)
{
    // time must not lie before the first frame, which ApplyBone2 ensures. i indexes a frame's
    // time, so i / entries is the frame's number and the index of its curve entry.
    const float* frames = self->super.frames->items;
    const int entries = self->super.frameEntries;
    const int i = _spTimeline_search(self->super.frames, time, entries);
    const int curveType = int(self->curves->items[i / entries]);
    switch (curveType) {
    case SP_CURVE_LINEAR: {
        // Reads the next frame too, so the last frame must not be linear; _spCurveTimeline_init
        // marks it stepped.
        const float before = frames[i];
        v1 = frames[i + 1];
        v2 = frames[i + 2];
        const float t = (time - before) / (frames[i + entries] - before);
        v1 += (frames[i + entries + 1] - v1) * t;
        v2 += (frames[i + entries + 2] - v2) * t;
        return;
    }
    case SP_CURVE_STEPPED:
        v1 = frames[i + 1];
        v2 = frames[i + 2];
        return;
    default:
        // The curve entry holds SP_CURVE_BEZIER plus the block's start in curves. The second
        // value's block lies directly behind the first's, hence the extra SP_BEZIER_SIZE.
        v1 = _spCurveTimeline_getBezierValue(self, time, i, 1, curveType - SP_CURVE_BEZIER);
        v2 = _spCurveTimeline_getBezierValue(self, time, i, 2, curveType + SP_BEZIER_SIZE - SP_CURVE_BEZIER);
    }
}

// Which bone property a one-value bone timeline keys.
enum class Channel { Rotate, X, Y, ScaleX, ScaleY, ShearX, ShearY };

void Property(spBone* bone, Channel channel, float*& property, float& setup)
{
    const spBoneData* d = bone->data;
    switch (channel) {
    case Channel::Rotate: property = &bone->rotation; setup = d->rotation; break;
    case Channel::X: property = &bone->x; setup = d->x; break;
    case Channel::Y: property = &bone->y; setup = d->y; break;
    case Channel::ScaleX: property = &bone->scaleX; setup = d->scaleX; break;
    case Channel::ScaleY: property = &bone->scaleY; setup = d->scaleY; break;
    case Channel::ShearX: property = &bone->shearX; setup = d->shearX; break;
    case Channel::ShearY: property = &bone->shearY; setup = d->shearY; break;
    }
}

bool IsScale(Channel c) { return c == Channel::ScaleX || c == Channel::ScaleY; }

// Applies a timeline of one value per frame; the time before and the event parameters go unused.
// The timeline is read as an spRotateTimeline whatever its type, so the one-value timeline structs
// must all keep boneIndex at the same offset.
template <Channel C>
void ApplyBone1(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend,
                int direction)
{
    const spCurveTimeline* self = reinterpret_cast<spCurveTimeline*>(timeline);
    spBone* bone = ActiveBone(skeleton, reinterpret_cast<spRotateTimeline*>(timeline)->boneIndex);
    if (bone == nullptr || timeline->frames->size == 0) return;
    float* property;
    float setup;
    Property(bone, C, property, setup);
    // Before the first key the curve must not be read: the search would pick frame 0, and a linear
    // curve would extrapolate backwards from it. Replace and Add leave the property as it is.
    if (time < timeline->frames->items[0]) {
        BeforeFirst(*property, setup, alpha, blend);
        return;
    }
    const float v = spCurveTimeline1_getCurveValue(self, time);
    if (IsScale(C)) MixScale(*property, setup, v, alpha, blend, direction);
    else MixOffset(*property, setup, v, alpha, blend);
}

// As ApplyBone1 for two values, read through spTranslateTimeline's layout. C1 alone decides
// between factor and offset mixing, so both channels must be of the same kind.
template <Channel C1, Channel C2>
void ApplyBone2(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha, int blend,
                int direction)
{
    const spCurveTimeline* self = reinterpret_cast<spCurveTimeline*>(timeline);
    spBone* bone = ActiveBone(skeleton, reinterpret_cast<spTranslateTimeline*>(timeline)->boneIndex);
    if (bone == nullptr || timeline->frames->size == 0) return;
    float *p1, *p2;
    float s1, s2;
    Property(bone, C1, p1, s1);
    Property(bone, C2, p2, s2);
    if (time < timeline->frames->items[0]) {
        BeforeFirst(*p1, s1, alpha, blend);
        BeforeFirst(*p2, s2, alpha, blend);
        return;
    }
    float v1, v2;
    CurveValues2(self, time, v1, v2);
    if (IsScale(C1)) {
        MixScale(*p1, s1, v1, alpha, blend, direction);
        MixScale(*p2, s2, v2, alpha, blend, direction);
    } else {
        MixOffset(*p1, s1, v1, alpha, blend);
        MixOffset(*p2, s2, v2, alpha, blend);
    }
}

// Shared by the ten bone timeline constructors below: entries is one for the time plus the number
// of values, and kinds lists the keyed properties, at most three because ids holds no more.
template <class T>
T* CreateBoneTimeline(int frameCount, int bezierCount, int boneIndex, int entries, const spPropertyId* kinds, int kindCount,
                      int type, decltype(_spTimelineVtable::apply) apply)
{
    T* self = SP_CALLOC(T, 1);
    spPropertyId ids[3];
    // Kind in the high half, bone index in the low half, so ids match only for the same property
    // of the same bone. The uint32_t cast keeps a negative index out of the kind.
    for (int i = 0; i < kindCount; ++i) ids[i] = (kinds[i] << 32) | spPropertyId(uint32_t(boneIndex));
    _spCurveTimeline_init(&self->super, frameCount, entries, bezierCount, ids, kindCount, type,
                          {apply, _spCurveTimeline_dispose, _spCurveTimeline_setBezier});
    self->boneIndex = boneIndex;
    return self;
}

}  // namespace

// ---------------------------------------------------------------- animations

spAnimation* spAnimation_create(const char* name, spTimelineArray* timelines, float duration)
{
    // Takes over the array and the timelines in it; spAnimation_dispose frees both. Null becomes
    // an empty array, so the loops need no check.
    spAnimation* self = SP_CALLOC(spAnimation, 1);
    self->name = _spStrdup(name);
    self->timelines = timelines != nullptr ? timelines : spTimelineArray_create(1);
    self->timelineIds = spPropertyIdArray_create(16);
    // Gathers the timelines' ids in one flat list for spAnimation_hasTimeline. It is filled only
    // here, so a timeline appended later would be applied but not found.
    for (int i = 0; i < self->timelines->size; ++i) {
        const spTimeline* t = self->timelines->items[i];
        spPropertyIdArray_addAllValues(self->timelineIds, const_cast<spPropertyId*>(t->propertyIds), 0, t->propertyIdsCount);
    }
    self->duration = duration;
    return self;
}

void spAnimation_dispose(spAnimation* self)
{
    for (int i = 0; i < self->timelines->size; ++i) spTimeline_dispose(self->timelines->items[i]);
    spTimelineArray_dispose(self->timelines);
    spPropertyIdArray_dispose(self->timelineIds);
    SP_FREE(self->name);
    SP_FREE(self);
}

int spAnimation_hasTimeline(const spAnimation* self, const spPropertyId* ids, int idsCount)
{
    for (int i = 0; i < idsCount; ++i)
        if (spPropertyIdArray_contains(self->timelineIds, ids[i])) return 1;
    return 0;
}

void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** events, int* eventsCount, float alpha, int blend, int direction)
{
    // A zero duration is skipped because fmod by 0 gives NaN. With duration 2, time 4.25 becomes
    // 0.25 and lastTime 3.5 becomes 1.5, so lastTime can exceed time after a wrap. A time equal to
    // the duration becomes 0, and a negative lastTime passes unchanged.
    if (loop && self->duration != 0) {
        time = std::fmod(time, self->duration);
        if (lastTime > 0) lastTime = std::fmod(lastTime, self->duration);
    }
    for (int i = 0; i < self->timelines->size; ++i)
        spTimeline_apply(self->timelines->items[i], skeleton, lastTime, time, events, eventsCount, alpha, blend,
                         direction);
}

// ---------------------------------------------------------------- timelines

void spTimeline_apply(spTimeline* self, spSkeleton* skeleton, float lastTime, float time, spEvent** firedEvents,
                      int* eventsCount, float alpha, int blend, int direction)
{
    self->vtable.apply(self, skeleton, lastTime, time, firedEvents, eventsCount, alpha, blend, direction);
}

void spTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1, float cx1,
                          float cy1, float cx2, float cy2, float time2, float value2)
{
    if (self->vtable.setBezier != nullptr)
        self->vtable.setBezier(self, bezier, frame, value, time1, value1, cx1, cy1, cx2, cy2, time2, value2);
}

float spTimeline_getDuration(const spTimeline* self)
{
    // The time of the last frame: 3 frames of 3 entries have size 9, which gives index 6. Needs at
    // least one frame.
    return self->frames->items[self->frames->size - self->frameEntries];
}

void spTimeline_dispose(spTimeline* self)
{
    // The type's own storage goes first, while the struct that points to it still exists; frames
    // and the struct are common to all timelines and freed here.
    if (self->vtable.dispose != nullptr) self->vtable.dispose(self);
    spFloatArray_dispose(self->frames);
    SP_FREE(self);
}

void _spTimeline_init(spTimeline* self, int frameCount, int frameEntries, const spPropertyId* propertyIds,
                      int propertyIdsCount, int type, const _spTimelineVtable& vtable)
{
    self->vtable = vtable;
    self->propertyIdsCount = propertyIdsCount;
    // There is room for three ids and propertyIdsCount is stored as given, so callers must not
    // pass more.
    for (int i = 0; i < propertyIdsCount && i < 3; ++i) self->propertyIds[i] = propertyIds[i];
    self->frameCount = frameCount;
    self->frameEntries = frameEntries;
    self->frames = spFloatArray_create(frameCount * frameEntries);
    // Setting the size directly lets the frame setters write by index in any order. The search
    // runs up to size, so no frame may be left unfilled.
    self->frames->size = frameCount * frameEntries;
    self->type = type;
}

void _spCurveTimeline_init(spCurveTimeline* self, int frameCount, int frameEntries, int bezierCount,
                           const spPropertyId* propertyIds, int propertyIdsCount, int type,
                           const _spTimelineVtable& vtable)
{
    _spTimeline_init(&self->super, frameCount, frameEntries, propertyIds, propertyIdsCount, type, vtable);
    const int size = frameCount + bezierCount * SP_BEZIER_SIZE;
    self->curves = spFloatArray_create(size);
    self->curves->size = size;
    // The last frame has no next one to interpolate to; stepped keeps the readers from going past
    // the end of frames.
    if (frameCount > 0) self->curves->items[frameCount - 1] = SP_CURVE_STEPPED;
}

void _spCurveTimeline_dispose(spTimeline* self) { spFloatArray_dispose(reinterpret_cast<spCurveTimeline*>(self)->curves); }

// Governs the span from this frame to the next, so it must not be used on the last frame.
void spCurveTimeline_setLinear(spCurveTimeline* self, int frame) { self->curves->items[frame] = SP_CURVE_LINEAR; }
void spCurveTimeline_setStepped(spCurveTimeline* self, int frame) { self->curves->items[frame] = SP_CURVE_STEPPED; }

// Samples a cubic curve from (time1, value1) to (time2, value2) into block number bezier, by
// forward differences with a step of 0.1, so that playback needs no cubic solved. For x at 0, 1,
// 2, 3 the second and third differences are 0 and dx is 0.3, giving samples at 0.3, 0.6 and so on.
void _spCurveTimeline_setBezier(spTimeline* timeline, int bezier, int frame, float value, float time1, float value1,
                                float cx1, float cy1, float cx2, float cy2, float time2, float value2)
{
    spCurveTimeline* self = reinterpret_cast<spCurveTimeline*>(timeline);
    float* curves = self->curves->items;
    int i = timeline->frameCount + bezier * SP_BEZIER_SIZE;
    // value is the channel's number. Only channel 0 records the block, so channel 1 must use the
    // next block, where CurveValues2 looks for it.
    if (value == 0) curves[frame] = float(SP_CURVE_BEZIER + i);
    const float tmpx = float((time1 - cx1 * 2 + cx2) * 0.03), tmpy = float((value1 - cy1 * 2 + cy2) * 0.03);
    const float dddx = float(((cx1 - cx2) * 3 - time1 + time2) * 0.006);
    const float dddy = float(((cy1 - cy2) * 3 - value1 + value2) * 0.006);
    float ddx = tmpx * 2 + dddx, ddy = tmpy * 2 + dddy;
    // Each product with a constant is made in double and kept as single; the sums are single.
    float dx = float((cx1 - time1) * 0.3) + tmpx + float(dddx * 0.16666667);
    float dy = float((cy1 - value1) * 0.3) + tmpy + float(dddy * 0.16666667);
    float x = time1 + dx, y = value1 + dy;
    for (const int n = i + SP_BEZIER_SIZE; i < n; i += 2) {
        curves[i] = x;
        curves[i + 1] = y;
        // dx must take the old ddx before ddx takes the constant dddx; the reverse order would
        // give a different curve.
        dx += ddx;
        dy += ddy;
        ddx += dddx;
        ddy += dddy;
        x += dx;
        y += dy;
    }
}

// Interpolates along straight pieces between the samples; i is the block's start. The endpoints
// are not in the block: the first piece starts at the frame itself and the last ends at the next
// frame. With a frame at (0, 0), a first sample at (0.3, 0.6) and time 0.1, the result is 0.2.
float _spCurveTimeline_getBezierValue(const spCurveTimeline* self, float time, int frameIndex, int valueOffset, int i)
{
    const float* curves = self->curves->items;
    const float* frames = self->super.frames->items;
    if (curves[i] > time) {
        const float x = frames[frameIndex], y = frames[frameIndex + valueOffset];
        return y + (time - x) / (curves[i] - x) * (curves[i + 1] - y);
    }
    const int n = i + SP_BEZIER_SIZE;
    for (i += 2; i < n; i += 2) {
        if (curves[i] >= time) {
            const float x = curves[i - 2], y = curves[i - 1];
            return y + (time - x) / (curves[i] - x) * (curves[i + 1] - y);
        }
    }
    frameIndex += self->super.frameEntries;
    const float x = curves[n - 2], y = curves[n - 1];
    return y + (time - x) / (frames[frameIndex] - x) * (frames[frameIndex + valueOffset] - y);
}

// time must not precede the first frame. With two floats per frame, i >> 1 is the frame's number.
// For linear frames (0, 10) and (2, 30), time 0.5 gives 10 + 0.25 * 20 = 15.
float spCurveTimeline1_getCurveValue(const spCurveTimeline* self, float time)
{
    const float* frames = self->super.frames->items;
    const int i = _spTimeline_search(self->super.frames, time, 2);
    const int curveType = int(self->curves->items[i >> 1]);
    switch (curveType) {
    case SP_CURVE_LINEAR: {
        const float before = frames[i], value = frames[i + 1];
        return value + (time - before) / (frames[i + 2] - before) * (frames[i + 3] - value);
    }
    case SP_CURVE_STEPPED: return frames[i + 1];
    default: return _spCurveTimeline_getBezierValue(self, time, i, 1, curveType - SP_CURVE_BEZIER);
    }
}

void spCurveTimeline1_setFrame(spCurveTimeline* self, int frame, float time, float value)
{
    float* frames = self->super.frames->items;
    // From frame number to float index: frame 2 starts at 4, and at 6 in the two-value setter
    // below.
    frame <<= 1;
    frames[frame] = time;
    frames[frame + 1] = value;
}

void spCurveTimeline2_setFrame(spCurveTimeline* self, int frame, float time, float value1, float value2)
{
    float* frames = self->super.frames->items;
    frame *= 3;
    frames[frame] = time;
    frames[frame + 1] = value1;
    frames[frame + 2] = value2;
}

// Index of the last frame not later than time. With times 0, 1, 2 and two entries, 1.5 gives 2 and
// 5 gives 4; a time equal to a key belongs to that key. A time before the first frame also gives 0
// and empty frames a negative index, so the appliers rule out both first.
int _spTimeline_search(const spFloatArray* frames, float time, int entries)
{
    const int n = frames->size;
    for (int i = entries; i < n; i += entries)
        if (frames->items[i] > time) return i - entries;
    return n - entries;
}

// ---------------------------------------------------------------- bone timelines

namespace {
// Kinds stand in the order of the values in a frame. A two-value timeline claims both properties,
// so it shares an id with a matching single-value timeline of the same bone.
constexpr spPropertyId kRotate[] = {SP_PROPERTY_ROTATE};
constexpr spPropertyId kXY[] = {SP_PROPERTY_X, SP_PROPERTY_Y};
constexpr spPropertyId kX[] = {SP_PROPERTY_X};
constexpr spPropertyId kY[] = {SP_PROPERTY_Y};
constexpr spPropertyId kScale[] = {SP_PROPERTY_SCALEX, SP_PROPERTY_SCALEY};
constexpr spPropertyId kScaleX[] = {SP_PROPERTY_SCALEX};
constexpr spPropertyId kScaleY[] = {SP_PROPERTY_SCALEY};
constexpr spPropertyId kShear[] = {SP_PROPERTY_SHEARX, SP_PROPERTY_SHEARY};
constexpr spPropertyId kShearX[] = {SP_PROPERTY_SHEARX};
constexpr spPropertyId kShearY[] = {SP_PROPERTY_SHEARY};
}  // namespace

spRotateTimeline* spRotateTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spRotateTimeline>(frameCount, bezierCount, boneIndex, 2, kRotate, 1, SP_TIMELINE_ROTATE,
                                                ApplyBone1<Channel::Rotate>);
}
// Three entries per frame: time, x and y. The channel order must match the order in which
// spTranslateTimeline_setFrame stores them.
spTranslateTimeline* spTranslateTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spTranslateTimeline>(frameCount, bezierCount, boneIndex, 3, kXY, 2, SP_TIMELINE_TRANSLATE,
                                                   ApplyBone2<Channel::X, Channel::Y>);
}
spTranslateXTimeline* spTranslateXTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spTranslateXTimeline>(frameCount, bezierCount, boneIndex, 2, kX, 1,
                                                    SP_TIMELINE_TRANSLATEX, ApplyBone1<Channel::X>);
}
spTranslateYTimeline* spTranslateYTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spTranslateYTimeline>(frameCount, bezierCount, boneIndex, 2, kY, 1,
                                                    SP_TIMELINE_TRANSLATEY, ApplyBone1<Channel::Y>);
}
// The scale channels select MixScale, so keys multiply the setup scale instead of adding to it.
spScaleTimeline* spScaleTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spScaleTimeline>(frameCount, bezierCount, boneIndex, 3, kScale, 2, SP_TIMELINE_SCALE,
                                               ApplyBone2<Channel::ScaleX, Channel::ScaleY>);
}
spScaleXTimeline* spScaleXTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spScaleXTimeline>(frameCount, bezierCount, boneIndex, 2, kScaleX, 1, SP_TIMELINE_SCALEX,
                                                ApplyBone1<Channel::ScaleX>);
}
spScaleYTimeline* spScaleYTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spScaleYTimeline>(frameCount, bezierCount, boneIndex, 2, kScaleY, 1, SP_TIMELINE_SCALEY,
                                                ApplyBone1<Channel::ScaleY>);
}
spShearTimeline* spShearTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spShearTimeline>(frameCount, bezierCount, boneIndex, 3, kShear, 2, SP_TIMELINE_SHEAR,
                                               ApplyBone2<Channel::ShearX, Channel::ShearY>);
}
spShearXTimeline* spShearXTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spShearXTimeline>(frameCount, bezierCount, boneIndex, 2, kShearX, 1, SP_TIMELINE_SHEARX,
                                                ApplyBone1<Channel::ShearX>);
}
spShearYTimeline* spShearYTimeline_create(int frameCount, int bezierCount, int boneIndex)
{
    return CreateBoneTimeline<spShearYTimeline>(frameCount, bezierCount, boneIndex, 2, kShearY, 1, SP_TIMELINE_SHEARY,
                                                ApplyBone1<Channel::ShearY>);
}

// degrees is relative to the setup rotation, so 0 means the setup pose.
void spRotateTimeline_setFrame(spRotateTimeline* self, int frame, float time, float degrees)
{
    spCurveTimeline1_setFrame(&self->super, frame, time, degrees);
}
void spTranslateTimeline_setFrame(spTranslateTimeline* self, int frame, float time, float x, float y)
{
    spCurveTimeline2_setFrame(&self->super, frame, time, x, y);
}
// x and y are factors of the setup scale: 1 keeps it, -1 flips it.
void spScaleTimeline_setFrame(spScaleTimeline* self, int frame, float time, float x, float y)
{
    spCurveTimeline2_setFrame(&self->super, frame, time, x, y);
}
void spShearTimeline_setFrame(spShearTimeline* self, int frame, float time, float x, float y)
{
    spCurveTimeline2_setFrame(&self->super, frame, time, x, y);
}
void spTranslateXTimeline_setFrame(spTranslateXTimeline* self, int frame, float time, float x)
{
    spCurveTimeline1_setFrame(&self->super, frame, time, x);
}
void spTranslateYTimeline_setFrame(spTranslateYTimeline* self, int frame, float time, float y)
{
    spCurveTimeline1_setFrame(&self->super, frame, time, y);
}
void spScaleXTimeline_setFrame(spScaleXTimeline* self, int frame, float time, float x)
{
    spCurveTimeline1_setFrame(&self->super, frame, time, x);
}
void spScaleYTimeline_setFrame(spScaleYTimeline* self, int frame, float time, float y)
{
    spCurveTimeline1_setFrame(&self->super, frame, time, y);
}
// An offset from the setup shear; this timeline does not touch shearY.
void spShearXTimeline_setFrame(spShearXTimeline* self, int frame, float time, float x)
{
    spCurveTimeline1_setFrame(&self->super, frame, time, x);
}
void spShearYTimeline_setFrame(spShearYTimeline* self, int frame, float time, float y)
{
    spCurveTimeline1_setFrame(&self->super, frame, time, y);
}
