// Animations: named lists of timelines. A timeline keys properties of one bone,
// slot or constraint (or the draw order, or events) at frames in time; applied at a
// time it writes the interpolated value into the pose, mixed by an alpha, a blend
// mode and a direction. Curves between frames are linear, stepped or Bézier (sampled
// once into 18 floats).
#pragma once

#include <cstdint>

#include "skeletal_base.h"

struct spSkeleton;
struct spEvent;

// Chooses what a timeline mixes from. The animation state passes SP_MIX_BLEND_FIRST for track 0
// and the entry's own mode for higher tracks. In a partial mix, a timeline that is the first to
// key its property gets SP_MIX_BLEND_SETUP instead, and SP_MIX_BLEND_ADD bypasses that choice.
enum spMixBlend { SP_MIX_BLEND_SETUP = 0, SP_MIX_BLEND_FIRST = 1, SP_MIX_BLEND_REPLACE = 2, SP_MIX_BLEND_ADD = 3 };
// A playing entry is applied with IN. One being mixed out is applied with OUT, apart from a draw
// order within its threshold and a rotation at full alpha.
enum spMixDirection { SP_MIX_DIRECTION_IN = 0, SP_MIX_DIRECTION_OUT = 1 };

// Each kind is its own bit, so two kinds stay distinct even when combined in one value. A new kind
// needs the next free power of two.
enum spProperty : uint64_t {
    SP_PROPERTY_ROTATE = 1,
    SP_PROPERTY_X = 2,
    SP_PROPERTY_Y = 4,
    SP_PROPERTY_SCALEX = 8,
    SP_PROPERTY_SCALEY = 16,
    SP_PROPERTY_SHEARX = 32,
    SP_PROPERTY_SHEARY = 64,
    SP_PROPERTY_RGB = 128,
    SP_PROPERTY_ALPHA = 256,
    SP_PROPERTY_RGB2 = 512,
    SP_PROPERTY_ATTACHMENT = 1024,
    SP_PROPERTY_DEFORM = 2048,
    SP_PROPERTY_EVENT = 4096,
    SP_PROPERTY_DRAWORDER = 8192,
    SP_PROPERTY_IKCONSTRAINT = 16384,
    SP_PROPERTY_TRANSFORMCONSTRAINT = 32768,
    SP_PROPERTY_PATHCONSTRAINT_POSITION = 65536,
    SP_PROPERTY_PATHCONSTRAINT_SPACING = 131072,
    SP_PROPERTY_PATHCONSTRAINT_MIX = 262144,
};

// The animation state branches on this tag and then casts the timeline to a concrete struct, for
// example spRotateTimeline for SP_TIMELINE_ROTATE. A tag that does not match the struct would make
// it read the wrong fields.
enum spTimelineType {
    SP_TIMELINE_ATTACHMENT = 0,
    SP_TIMELINE_ALPHA = 1,
    SP_TIMELINE_PATHCONSTRAINTPOSITION = 2,
    SP_TIMELINE_PATHCONSTRAINTSPACING = 3,
    SP_TIMELINE_ROTATE = 4,
    SP_TIMELINE_SCALEX = 5,
    SP_TIMELINE_SCALEY = 6,
    SP_TIMELINE_SHEARX = 7,
    SP_TIMELINE_SHEARY = 8,
    SP_TIMELINE_TRANSLATEX = 9,
    SP_TIMELINE_TRANSLATEY = 10,
    SP_TIMELINE_SCALE = 11,
    SP_TIMELINE_SHEAR = 12,
    SP_TIMELINE_TRANSLATE = 13,
    SP_TIMELINE_DEFORM = 14,
    SP_TIMELINE_IKCONSTRAINT = 15,
    SP_TIMELINE_PATHCONSTRAINTMIX = 16,
    SP_TIMELINE_RGB2 = 17,
    SP_TIMELINE_RGBA2 = 18,
    SP_TIMELINE_RGBA = 19,
    SP_TIMELINE_RGB = 20,
    SP_TIMELINE_TRANSFORMCONSTRAINT = 21,
    SP_TIMELINE_DRAWORDER = 22,
    SP_TIMELINE_EVENT = 23,
};

enum { SP_CURVE_LINEAR = 0, SP_CURVE_STEPPED = 1, SP_CURVE_BEZIER = 2 };
constexpr int SP_BEZIER_SIZE = 18;

struct spTimeline;
// Hand-made virtual table: a concrete timeline supplies its behaviour as function pointers, and
// self arrives as the base pointer, to be cast back.
struct _spTimelineVtable {
    // The span from lastTime to time matters for events. firedEvents may be null, which the
    // animation state uses to suppress events, for instance when an entry plays in reverse;
    // eventsCount is the running fill count of that list.
    void (*apply)(spTimeline* self, spSkeleton* skeleton, float lastTime, float time, spEvent** firedEvents,
                  int* eventsCount, float alpha, int blend, int direction);
    void (*dispose)(spTimeline* self);
    void (*setBezier)(spTimeline* self, int bezier, int frame, float value, float time1, float value1, float cx1,
                      float cy1, float cx2, float cy2, float time2, float value2);
};

// Base of the timeline structs. It has to remain the first member of whatever embeds it, because
// code casts freely between the base pointer and the concrete one.
struct spTimeline {
    _spTimelineVtable vtable;
    // Only the first propertyIdsCount slots are meaningful. The animation state compares these ids
    // to learn whether two animations key the same thing.
    spPropertyId propertyIds[3];
    int propertyIdsCount;
    // Flat array with frameEntries floats per frame, the frame's time first. With three entries
    // per frame, frame 2 starts at index 6, and items[0] is the time of the first key.
    spFloatArray* frames;
    int frameCount;
    int frameEntries;
    int type;
};

struct spCurveTimeline {
    spTimeline super;
    spFloatArray* curves;   // per frame its curve type, then 18 samples per Bézier
};
// Both names are the same struct; they differ in how many values a frame carries, one or two, as
// their setFrame functions show.
typedef spCurveTimeline spCurveTimeline1;
typedef spCurveTimeline spCurveTimeline2;

struct spAnimation {
    char* name;
    // Default end time of a track entry, and the point reversed playback counts back from: with a
    // duration of 2, a time of 0.5 samples 1.5.
    float duration;
    // A timeline's index is its identity during playback: the animation state keeps parallel
    // per-entry arrays (mode, hold entry, rotation pair) under the same index, so the list must
    // not be reordered while an entry plays it.
    spTimelineArray* timelines;
    spPropertyIdArray* timelineIds;
};

// The animation state passes null timelines for its empty animation and later reads the list's
// size and items, so a null argument must still yield a readable, empty list.
spAnimation* spAnimation_create(const char* name, spTimelineArray* timelines, float duration);
void spAnimation_dispose(spAnimation* self);
int spAnimation_hasTimeline(const spAnimation* self, const spPropertyId* ids, int idsCount);
void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** events, int* eventsCount, float alpha, int blend, int direction);

void spTimeline_apply(spTimeline* self, spSkeleton* skeleton, float lastTime, float time, spEvent** firedEvents,
                      int* eventsCount, float alpha, int blend, int direction);
void spTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1, float cx1,
                          float cy1, float cx2, float cy2, float time2, float value2);
float spTimeline_getDuration(const spTimeline* self);
void spTimeline_dispose(spTimeline* self);

void _spTimeline_init(spTimeline* self, int frameCount, int frameEntries, const spPropertyId* propertyIds,
                      int propertyIdsCount, int type, const _spTimelineVtable& vtable);
void _spCurveTimeline_init(spCurveTimeline* self, int frameCount, int frameEntries, int bezierCount,
                           const spPropertyId* propertyIds, int propertyIdsCount, int type,
                           const _spTimelineVtable& vtable);
void _spCurveTimeline_dispose(spTimeline* self);
void spCurveTimeline_setLinear(spCurveTimeline* self, int frame);
void spCurveTimeline_setStepped(spCurveTimeline* self, int frame);
void _spCurveTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1,
                                float cx1, float cy1, float cx2, float cy2, float time2, float value2);
float _spCurveTimeline_getBezierValue(const spCurveTimeline* self, float time, int frame, int valueOffset, int i);
// For a rotate timeline the result is an offset in degrees, which the animation state adds to the
// bone's setup rotation.
float spCurveTimeline1_getCurveValue(const spCurveTimeline* self, float time);
void spCurveTimeline1_setFrame(spCurveTimeline* self, int frame, float time, float value);
void spCurveTimeline2_setFrame(spCurveTimeline* self, int frame, float time, float value1, float value2);

// The last frame (its first float's index) whose time is at most time, stepping by entries.
int _spTimeline_search(const spFloatArray* frames, float time, int entries);

// ---- bone timelines: each keys the bone at boneIndex
#define SP_BONE_TIMELINE(NAME)                                                        \
    struct NAME {                                                                     \
        spCurveTimeline super;                                                        \
        int boneIndex;                                                                \
    };                                                                                \
    NAME* NAME##_create(int frameCount, int bezierCount, int boneIndex);
// Each use declares a separate struct with the same layout and its create function. The curve
// timeline comes first in it, so a pointer to the struct is also a valid spTimeline pointer.
SP_BONE_TIMELINE(spRotateTimeline)
SP_BONE_TIMELINE(spTranslateTimeline)
SP_BONE_TIMELINE(spTranslateXTimeline)
SP_BONE_TIMELINE(spTranslateYTimeline)
SP_BONE_TIMELINE(spScaleTimeline)
SP_BONE_TIMELINE(spScaleXTimeline)
SP_BONE_TIMELINE(spScaleYTimeline)
SP_BONE_TIMELINE(spShearTimeline)
SP_BONE_TIMELINE(spShearXTimeline)
SP_BONE_TIMELINE(spShearYTimeline)
#undef SP_BONE_TIMELINE

void spRotateTimeline_setFrame(spRotateTimeline* self, int frame, float time, float degrees);
void spTranslateTimeline_setFrame(spTranslateTimeline* self, int frame, float time, float x, float y);
void spScaleTimeline_setFrame(spScaleTimeline* self, int frame, float time, float x, float y);
void spShearTimeline_setFrame(spShearTimeline* self, int frame, float time, float x, float y);
void spTranslateXTimeline_setFrame(spTranslateXTimeline* self, int frame, float time, float x);
void spTranslateYTimeline_setFrame(spTranslateYTimeline* self, int frame, float time, float y);
void spScaleXTimeline_setFrame(spScaleXTimeline* self, int frame, float time, float x);
void spScaleYTimeline_setFrame(spScaleYTimeline* self, int frame, float time, float y);
void spShearXTimeline_setFrame(spShearXTimeline* self, int frame, float time, float x);
void spShearYTimeline_setFrame(spShearYTimeline* self, int frame, float time, float y);
