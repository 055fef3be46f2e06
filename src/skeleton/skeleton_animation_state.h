// Animations playing on numbered tracks for one skeleton: each track has a current
// entry, a queue behind it and a chain of entries it is still mixing out from. The
// state advances time, switches and finishes entries, applies them with mixing, and
// reports start, interrupt, end, complete, dispose and user events to listeners
// through a queue drained after every public operation.
#pragma once

#include "skeletal_base.h"

struct spAnimation;
struct spEvent;
struct spSkeleton;
struct spSkeletonData;
struct spTimeline;
struct spAnimationState;
struct spTrackEntry;

enum spEventType {
    SP_ANIMATION_START = 0,
    SP_ANIMATION_INTERRUPT = 1,
    SP_ANIMATION_END = 2,
    SP_ANIMATION_COMPLETE = 3,
    SP_ANIMATION_DISPOSE = 4,
    SP_ANIMATION_EVENT = 5,
};

// No context argument is passed, so a listener reaches its own data through userObject or userData
// on the state or the entry. The event pointer has meaning only for SP_ANIMATION_EVENT.
typedef void (*spAnimationStateListener)(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event);

struct spTrackEntry {
    spAnimation* animation;
    spTrackEntry* previous;
    spTrackEntry* next;
    // Opposite ends of one link: when B replaces A with a mix, B->mixingFrom is A and A->mixingTo
    // is B, so both must change together. An interrupted mix makes the chain longer.
    spTrackEntry* mixingFrom;
    spTrackEntry* mixingTo;
    spAnimationStateListener listener;
    int trackIndex;
    int loop;
    int holdPrevious;
    int reverse;
    float eventThreshold, attachmentThreshold, drawOrderThreshold;
    // Applying stores its position in nextAnimationLast, and the next update moves it to
    // animationLast, the point after which events are still due.
    float animationStart, animationEnd, animationLast, nextAnimationLast;
    float delay, trackTime, trackLast, nextTrackLast, trackEnd, timeScale;
    float alpha, mixTime, mixDuration, interruptAlpha, totalAlpha;
    int mixBlend;
    spIntArray* timelineMode;
    spTrackEntryArray* timelineHoldMix;
    // Holds two floats per timeline, so the count is twice the number of timelines.
    float* timelinesRotation;
    int timelinesRotationCount;
    void* userObject;
    void* userData;
};

struct _spAnimationStateDataToEntry;
struct _spAnimationStateDataFromEntry;

// Mix durations are directional: a duration set from walk to run says nothing about run to walk. A
// pair without its own entry gets defaultMix.
struct spAnimationStateData {
    spSkeletonData* skeletonData;
    float defaultMix;
    _spAnimationStateDataFromEntry* entries;
};

struct spAnimationState {
    // Borrowed: several states can share one data object, which must outlive them and be disposed
    // separately.
    spAnimationStateData* data;
    int tracksCount;
    // Slots can be null for tracks with nothing playing, so check each one before use.
    spTrackEntry** tracks;
    spAnimationStateListener listener;
    float timeScale;
    void* userObject;
    void* userData;
    int unkeyedState;
};

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* self);
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration);
void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName, float duration);
float spAnimationStateData_getMix(const spAnimationStateData* self, const spAnimation* from, const spAnimation* to);

spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* self);
void spAnimationState_disposeStatics();
// Call this before apply in each frame; it advances time and switches entries but does not pose
// the skeleton.
void spAnimationState_update(spAnimationState* self, float delta);
int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* animationName, int loop);
// A delay of zero or less counts back from the end of the previous entry, less the mix: a 2 second
// entry with a 0.2 mix and delay 0 starts the new one at 1.8.
spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay);
spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop, float delay);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration);
spTrackEntry* spAnimationState_addEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration, float delay);
void spAnimationState_setEmptyAnimations(spAnimationState* self, float mixDuration);
// Leaves the skeleton in its last pose; mixing to an empty animation returns it smoothly to the
// setup pose.
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex);
void spAnimationState_clearTracks(spAnimationState* self);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* self, int trackIndex);
void spAnimationState_clearListenerNotifications(spAnimationState* self);
void _spAnimationState_enableQueue(spAnimationState* self);
// While disabled, events still collect and are delivered by a later drain, so pair this with the
// enabling call.
void _spAnimationState_disableQueue(spAnimationState* self);

// The steps of applying, one by one.
float _spAnimationState_applyMixingFrom(spAnimationState* self, spTrackEntry* to, spSkeleton* skeleton, int blend);
void _spAnimationState_applyRotateTimeline(spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, int blend,
                                           float* timelinesRotation, int i, int firstFrame);
void _spAnimationState_applyAttachmentTimeline(spAnimationState* self, spTimeline* timeline, spSkeleton* skeleton, float time,
                                               int blend, int attachments);
void _spAnimationState_queueEvents(spAnimationState* self, spTrackEntry* entry, float animationTime);
void _spAnimationState_animationsChanged(spAnimationState* self);
void _spTrackEntry_computeHold(spTrackEntry* entry, spAnimationState* state);
// Returns nonzero only when the id was not yet in the set, which tells computeHold whether a lower
// track or earlier entry already keys that property.
int _spAnimationState_addPropertyID(spAnimationState* self, spPropertyId id);
int _spAnimationState_addPropertyIDs(spAnimationState* self, const spPropertyId* ids, int count);
void _spAnimationState_resizeTimelinesRotation(spTrackEntry* entry, int count);

float spTrackEntry_getAnimationTime(const spTrackEntry* entry);
// With the same numbers, looping gives the next loop boundary, 1.5 * 3 = 4.5.
float spTrackEntry_getTrackComplete(const spTrackEntry* entry);
