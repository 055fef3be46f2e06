/*
 * Plays animations on numbered tracks, crossfading from one entry to the next, and reports what
 * happens to listeners. Each track holds a current entry, a list of queued entries behind next,
 * and a chain of entries still fading out behind mixingFrom. The update step advances times,
 * starts queued entries and retires finished ones; the apply step then poses the skeleton from the
 * lowest track up, the oldest fading entry first, and records the times that the following update
 * picks up. Notifications collect in a queue that is drained once the tracks are consistent, and
 * draining is also what frees ended entries. Starting or ending an entry marks the timeline modes
 * as stale, and the next apply rebuilds them before using them.
 */
#include "skeleton_animation_state.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "skeleton_animation.h"
#include "skeleton_data.h"
#include "skeleton_pose.h"
#include "skeleton_skeleton.h"
#include "skeleton_timelines.h"

// One destination animation and the mix duration leading to it, in a list owned by its source
// entry. The animation itself is borrowed.
struct _spAnimationStateDataToEntry {
    spAnimation* animation;
    float duration;
    _spAnimationStateDataToEntry* next;
};

// One source animation with its list of destinations. Durations are directional: a mix set from
// walk to run says nothing about run to walk.
struct _spAnimationStateDataFromEntry {
    spAnimation* animation;
    _spAnimationStateDataToEntry* toEntries;
    _spAnimationStateDataFromEntry* next;
};

namespace {

// How a fading timeline is applied. The First modes start from the setup pose, the Subsequent ones
// from the current pose. Hold keeps full strength instead of fading, which avoids a dip when both
// animations key a property. Say both key 100 over a setup of 0: halfway, a fading one gives 50
// and the new one lifts that only to 75, while a held one leaves 100. kHoldMix holds until a later
// entry that lacks the property fades it.
enum TimelineMode { kSubsequent = 0, kFirst = 1, kHoldSubsequent = 2, kHoldFirst = 3, kHoldMix = 4 };
// Offsets added to unkeyedState, which grows by 2 on each apply so that older stamps expire. With
// unkeyedState at 4 the stamps are 5 and 6; afterwards it is 6, and both count as old.
enum AttachmentStamp { kSetup = 1, kCurrent = 2 };

// Shared by the states in the process: made by the first spAnimationState_create and freed by
// spAnimationState_disposeStatics, which must wait until no entry still plays it.
spAnimation* g_emptyAnimation = nullptr;

// The event is null except for SP_ANIMATION_EVENT. The entry stays allocated until its own END or
// DISPOSE item is delivered.
struct QueueItem {
    int type;
    spTrackEntry* entry;
    spEvent* event;
};

// The state with what callers never see: fired events, the notification queue, the
// property-id set and the animations-changed flag.
struct StateImpl {
    // Must stay first, since Impl turns the public pointer into this struct by a plain cast.
    spAnimationState super;
    // Held by pointer because the struct comes from zeroed raw memory and is released the same
    // way, so no constructor or destructor would run for a vector member.
    std::vector<spEvent*>* events;
    // Number of events written for the entry being applied. It returns to 0 after each entry, or
    // one entry's events would be reported for the next.
    int eventsCount;
    std::vector<QueueItem>* queue;
    // Nonzero while a drain is running or a batch operation wants its notifications delivered
    // together at the end.
    int drainDisabled;
    // The ids claimed so far during one rebuild of the timeline modes; a timeline that adds a new
    // one is the first to key that property.
    spPropertyId* propertyIDs;
    int propertyIDsCount;
    int propertyIDsCapacity;
    int animationsChanged;
};

StateImpl* Impl(spAnimationState* s) { return reinterpret_cast<StateImpl*>(s); }

void Queue(spAnimationState* self, int type, spTrackEntry* entry, spEvent* event = nullptr)
{
    StateImpl* impl = Impl(self);
    impl->queue->push_back({type, entry, event});
    // A start or an end changes which entries take part in the mix, and with that every timeline's
    // mode. The rebuild is left to the next apply, so several changes cost one pass.
    if (type == SP_ANIMATION_START || type == SP_ANIMATION_END) impl->animationsChanged = 1;
}

// Releases the entry and the arrays it owns, but leaves neighbours that still point to it
// untouched; unlink it first.
void FreeEntry(spTrackEntry* entry)
{
    spIntArray_dispose(entry->timelineMode);
    spTrackEntryArray_dispose(entry->timelineHoldMix);
    SP_FREE(entry->timelinesRotation);
    SP_FREE(entry);
}

void Notify(spAnimationState* self, spEventType type, spTrackEntry* entry, spEvent* event)
{
    // The entry's own listener hears of it before the state-wide one.
    if (entry->listener != nullptr) entry->listener(self, type, entry, event);
    if (self->listener != nullptr) self->listener(self, type, entry, event);
}

void Drain(spAnimationState* self)
{
    StateImpl* impl = Impl(self);
    // A listener may call back into functions that drain. The nested call returns here and its
    // items go to the outer loop, which keeps delivery in order and avoids recursion.
    if (impl->drainDisabled) return;
    impl->drainDisabled = 1;
    // Listeners may queue more; they are delivered by this same walk.
    for (size_t i = 0; i < impl->queue->size(); ++i) {
        // Copied, because a listener can queue more items and make the vector move its storage.
        const QueueItem item = (*impl->queue)[i];
        switch (item.type) {
        case SP_ANIMATION_START:
        case SP_ANIMATION_INTERRUPT:
        case SP_ANIMATION_COMPLETE: Notify(self, spEventType(item.type), item.entry, nullptr); break;
        case SP_ANIMATION_END:
            // An ended entry is reported twice, as END and then as DISPOSE, and is freed right
            // after. It must therefore be queued for either one just once, and a caller must drop
            // its pointer by the DISPOSE notification.
            Notify(self, SP_ANIMATION_END, item.entry, nullptr);
            [[fallthrough]];
        case SP_ANIMATION_DISPOSE:
            Notify(self, SP_ANIMATION_DISPOSE, item.entry, nullptr);
            FreeEntry(item.entry);
            break;
        case SP_ANIMATION_EVENT: Notify(self, SP_ANIMATION_EVENT, item.entry, item.event); break;
        default: break;
        }
    }
    impl->queue->clear();
    impl->drainDisabled = 0;
}

// Returns the entry on the track, or null. A missing track is created along with the gaps below
// it: asking for index 3 with one track present adds null slots 1 to 3 and makes the count 4.
spTrackEntry* ExpandToIndex(spAnimationState* self, int index)
{
    if (index < self->tracksCount) return self->tracks[index];
    self->tracks = static_cast<spTrackEntry**>(_spRealloc(self->tracks, sizeof(spTrackEntry*) * size_t(index + 1)));
    for (int i = self->tracksCount; i <= index; ++i) self->tracks[i] = nullptr;
    self->tracksCount = index + 1;
    return nullptr;
}

// Builds an entry without linking it to a track. Fields not set here start at zero, including the
// attachment, draw order and event thresholds.
spTrackEntry* NewEntry(spAnimationState* self, int trackIndex, spAnimation* animation, int loop, const spTrackEntry* last)
{
    spTrackEntry* entry = SP_CALLOC(spTrackEntry, 1);
    entry->animation = animation;
    entry->trackIndex = trackIndex;
    entry->loop = loop;
    entry->animationEnd = animation->duration;
    entry->animationLast = entry->nextAnimationLast = -1;
    // A nextTrackLast of -1 means the entry has not been applied yet, which
    // spAnimationState_setAnimation tests to decide whether there is anything to mix from.
    entry->trackLast = entry->nextTrackLast = -1;
    // Two to the 31st, far beyond ordinary play times, so the track is not cleared on its own
    // unless the caller lowers it.
    entry->trackEnd = 2147483648.0f;
    entry->timeScale = 1;
    entry->alpha = 1;
    entry->interruptAlpha = 1;
    // With nothing before it the entry has nothing to fade from, so it starts at once.
    entry->mixDuration = last != nullptr ? spAnimationStateData_getMix(self->data, last->animation, animation) : 0;
    entry->mixBlend = SP_MIX_BLEND_REPLACE;
    entry->timelineMode = spIntArray_create(16);
    entry->timelineHoldMix = spTrackEntryArray_create(16);
    return entry;
}

void DisposeNext(spAnimationState* self, spTrackEntry* entry)
{
    // These entries were never started, so they get DISPOSE without END. They remain readable
    // during the walk because freeing happens in Drain.
    for (spTrackEntry* next = entry->next; next != nullptr; next = next->next) Queue(self, SP_ANIMATION_DISPOSE, next);
    entry->next = nullptr;
}

// Puts an entry on a track and makes the old one its mixingFrom, so the old one fades out instead
// of vanishing. The caller drains afterwards.
void SetCurrent(spAnimationState* self, int index, spTrackEntry* current, int interrupt)
{
    ExpandToIndex(self, index);
    spTrackEntry* from = self->tracks[index];
    self->tracks[index] = current;
    current->previous = nullptr;
    if (from != nullptr) {
        // Queued before the START below, so listeners hear that the old entry was interrupted
        // before the new one begins.
        if (interrupt) Queue(self, SP_ANIMATION_INTERRUPT, from);
        current->mixingFrom = from;
        from->mixingTo = current;
        current->mixTime = 0;
        // The old entry was itself still fading in, so it must fade out from the strength it had
        // reached. At a mixTime of 0.1 out of 0.4 the factor is 0.25; without it the pose would
        // jump.
        if (from->mixingFrom != nullptr && from->mixDuration > 0)
            current->interruptAlpha *= std::fmin(1.0f, from->mixTime / from->mixDuration);
        // Forces fresh rotation pairs on the next apply, since the remembered spin directions
        // belong to the mix that just ended.
        from->timelinesRotationCount = 0;
    }
    Queue(self, SP_ANIMATION_START, current);
}

// Advances the mixes under to; true when every mixing-out entry is done.
bool UpdateMixingFrom(spAnimationState* self, spTrackEntry* to, float delta)
{
    spTrackEntry* from = to->mixingFrom;
    if (from == nullptr) return true;
    // The older part of the chain goes first, so each entry's own mix has settled before the entry
    // it feeds is examined.
    const bool finished = UpdateMixingFrom(self, from, delta);
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    // Requiring mixTime above 0 gives a new mix at least one step before it can count as finished.
    if (to->mixTime > 0 && to->mixTime >= to->mixDuration) {
        // Drops the entry once its last apply contributed nothing, or when there was no mix time.
        // A held timeline keeps totalAlpha above zero, so that entry stays until the chain as a
        // whole is finished.
        if (from->totalAlpha == 0 || to->mixDuration == 0) {
            to->mixingFrom = from->mixingFrom;
            if (from->mixingFrom != nullptr) from->mixingFrom->mixingTo = to;
            // The entries behind the removed one now fade under this entry, so it takes over the
            // strength they were scaled by.
            to->interruptAlpha = from->interruptAlpha;
            Queue(self, SP_ANIMATION_END, from);
        }
        return finished;
    }
    // The fading entry keeps playing at its own time scale, while mixTime below runs on the
    // state's time only.
    from->trackTime += delta * from->timeScale;
    to->mixTime += delta;
    return false;
}

// ---- property ids and timeline modes

bool AddPropertyID(StateImpl* impl, spPropertyId id)
{
    for (int i = 0; i < impl->propertyIDsCount; ++i)
        if (impl->propertyIDs[i] == id) return false;
    if (impl->propertyIDsCount == impl->propertyIDsCapacity) {
        // Grows to a little over double: a full 128 becomes 258, and an empty set gets 2.
        impl->propertyIDsCapacity = (impl->propertyIDsCount + 1) * 2;
        impl->propertyIDs = static_cast<spPropertyId*>(
            _spRealloc(impl->propertyIDs, sizeof(spPropertyId) * size_t(impl->propertyIDsCapacity)));
    }
    impl->propertyIDs[impl->propertyIDsCount++] = id;
    return true;
}

bool AddPropertyIDs(StateImpl* impl, const spPropertyId* ids, int count)
{
    bool grew = false;
    // The add stands before the || on purpose: the other way round, the first new id would
    // short-circuit the rest and leave them out of the set.
    for (int i = 0; i < count; ++i) grew = AddPropertyID(impl, ids[i]) || grew;
    return grew;
}

bool IsKind(const spTimeline* t, int type) { return t->type == type; }

// Picks a mode for each timeline of one entry, relying on the ids claimed by entries applied
// before it. The order of calls therefore has to match the order of application.
void ComputeHold(StateImpl* impl, spTrackEntry* entry)
{
    const spTrackEntry* to = entry->mixingTo;
    spTimeline** timelines = entry->animation->timelines->items;
    const int n = entry->animation->timelines->size;
    int* modes = spIntArray_setSize(entry->timelineMode, n)->items;
    spTrackEntryArray_clear(entry->timelineHoldMix);
    spTrackEntry** holdMix = spTrackEntryArray_setSize(entry->timelineHoldMix, n)->items;
    for (int i = 0; i < n; ++i) holdMix[i] = nullptr;
    // The next entry asked for this one to be held, so nothing in it fades; the mode then records
    // just whether the property is new.
    if (to != nullptr && to->holdPrevious) {
        for (int i = 0; i < n; ++i)
            modes[i] = AddPropertyIDs(impl, timelines[i]->propertyIds, timelines[i]->propertyIdsCount) ? kHoldFirst
                                                                                                        : kHoldSubsequent;
        return;
    }
    for (int i = 0; i < n; ++i) {
        const spTimeline* t = timelines[i];
        const spPropertyId* ids = t->propertyIds;
        const int idsCount = t->propertyIdsCount;
        // Something applied earlier already posed these properties, so this timeline mixes onto
        // that result.
        if (!AddPropertyIDs(impl, ids, idsCount)) {
            modes[i] = kSubsequent;
        } else if (to == nullptr || IsKind(t, SP_TIMELINE_ATTACHMENT) || IsKind(t, SP_TIMELINE_DRAWORDER) ||
                   IsKind(t, SP_TIMELINE_EVENT) || !spAnimation_hasTimeline(to->animation, ids, idsCount)) {
            // Nothing to hold: either no entry follows, the next one does not key the property, or
            // the value switches instead of interpolating, as attachments, draw order and events
            // do.
            modes[i] = kFirst;
        } else {
            modes[i] = kHoldFirst;
            // Looks further along the chain for the first entry that lacks the property. For A to
            // B to C, where A and B turn an arm and C does not, A is held through B's mix but must
            // fade as C comes in, so holdMix points at C.
            for (spTrackEntry* next = to->mixingTo; next != nullptr; next = next->mixingTo) {
                if (spAnimation_hasTimeline(next->animation, ids, idsCount)) continue;
                if (next->mixDuration > 0) {
                    modes[i] = kHoldMix;
                    holdMix[i] = next;
                }
                break;
            }
        }
    }
}

void AnimationsChanged(spAnimationState* self)
{
    StateImpl* impl = Impl(self);
    // The modes are rebuilt from nothing, from track 0 up and oldest entry first within a track,
    // the same order in which the apply step poses the skeleton.
    impl->propertyIDsCount = 0;
    for (int i = 0; i < self->tracksCount; ++i) {
        spTrackEntry* entry = self->tracks[i];
        if (entry == nullptr) continue;
        while (entry->mixingFrom != nullptr) entry = entry->mixingFrom;
        do {
            // An additive entry that is fading out is skipped, along with its ids: it adds to the
            // pose and does not establish a property for others.
            if (entry->mixingTo == nullptr || entry->mixBlend != SP_MIX_BLEND_ADD) ComputeHold(impl, entry);
            entry = entry->mixingTo;
        } while (entry != nullptr);
    }
}

// ---- applying

void ResizeTimelinesRotation(spTrackEntry* entry, int count)
{
    if (entry->timelinesRotationCount == count) return;
    SP_FREE(entry->timelinesRotation);
    entry->timelinesRotation = SP_CALLOC(float, count > 0 ? count : 1);
    entry->timelinesRotationCount = count;
}

// Brings a difference into the half-open range from -180 up to 180. The large offset keeps the
// value positive for ordinary angles, so the int cast rounds down: 270 gives about 16383.75, cut
// to 16383, hence one turn off and -90. An input of 180 comes out as -180.
float WrapDegrees(float diff)
{
    const double v = 16384.499999999996 - double(diff) / 360;
    // Past about 7.7e11 degrees the turns no longer fit the int (nor 16384 - t):
    // the cast would be undefined, so such a difference keeps only its remainder of a turn.
    if (!(v > -2147467264.0 && v < 2147483648.0)) return std::isnan(diff) ? diff : std::fmod(diff, 360.0f);
    return diff - float(16384 - int(v)) * 360;
}

float Signum(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// Mixes a rotation along the shorter way while remembering the way it chose. Two animations can
// drift past 180 degrees apart during a mix, and choosing afresh each frame would make the bone
// flip to the other side.
void ApplyRotateTimeline(spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, int blend,
                         float* timelinesRotation, int i, bool firstFrame)
{
    if (firstFrame) timelinesRotation[i] = 0;
    // At full strength the result is the keyed angle itself, so direction does not matter.
    if (alpha == 1) {
        spTimeline_apply(timeline, skeleton, 0, time, nullptr, nullptr, 1, blend, SP_MIX_DIRECTION_IN);
        return;
    }
    const spRotateTimeline* rotate = reinterpret_cast<spRotateTimeline*>(timeline);
    if (rotate->boneIndex < 0 || rotate->boneIndex >= skeleton->bonesCount) return;
    spBone* bone = skeleton->bones[rotate->boneIndex];
    if (!bone->active || timeline->frames->size == 0) return;
    float r1, r2;
    // Before the first key, only the setup and first blends act: one snaps to the setup rotation,
    // the other mixes the current rotation toward it.
    if (time < timeline->frames->items[0]) {
        if (blend == SP_MIX_BLEND_SETUP) {
            bone->rotation = bone->data->rotation;
            return;
        }
        if (blend != SP_MIX_BLEND_FIRST) return;
        r1 = bone->rotation;
        r2 = bone->data->rotation;
    } else {
        r1 = blend == SP_MIX_BLEND_SETUP ? bone->data->rotation : bone->rotation;
        // Keyed angles are relative to the setup rotation.
        r2 = bone->data->rotation + spCurveTimeline1_getCurveValue(&rotate->super, time);
    }
    const float diff = WrapDegrees(r2 - r1);
    float total;
    // With no difference there is no sign to judge by, so the accumulated turn is kept as it is.
    if (diff == 0) {
        total = timelinesRotation[i];
    } else {
        float lastTotal, lastDiff;
        if (firstFrame) {
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = timelinesRotation[i];
            lastDiff = timelinesRotation[i + 1];
        }
        const bool current = diff > 0;
        bool dir = lastTotal >= 0;
        // A sign change after a small difference means the angles crossed at 0, where turning the
        // other way is natural. After a large one they crossed at 180, and the old direction has
        // to stand.
        if (Signum(lastDiff) != Signum(diff) && std::fabs(lastDiff) <= 90) {
            // The turn had gone nearly full circle when it crossed 0, so a whole turn is added:
            // from a total of 350 with differences -10 then 5, the result is 365 and not 5.
            if (std::fabs(lastTotal) > 180) lastTotal += 360 * Signum(lastTotal);
            dir = current;
        }
        // Keeps the whole turns made so far and replaces the remainder by the new difference. If
        // the shorter way now disagrees with the kept direction, a turn is added: a total of 170
        // followed by a difference of -175 gives -175, then 185, so the bone continues on its way.
        total = diff + lastTotal - std::fmod(lastTotal, 360.0f);
        if (dir != current) total += 360 * Signum(lastTotal);
        timelinesRotation[i] = total;
    }
    timelinesRotation[i + 1] = diff;
    bone->rotation = r1 + total * alpha;
}

// Sets or, for a null name, clears the slot's attachment. The stamp tells the end of the apply
// step to leave it there; a fading entry past its threshold sets it without the stamp.
void SetAttachmentStamped(spAnimationState* self, spSkeleton* skeleton, spSlot* slot, const char* name, bool attachments)
{
    spSlot_setAttachment(slot, name == nullptr ? nullptr
                                               : spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index, name));
    if (attachments) slot->attachmentState = self->unkeyedState + kCurrent;
}

void ApplyAttachmentTimeline(spAnimationState* self, spTimeline* timeline, spSkeleton* skeleton, float time, int blend,
                             bool attachments)
{
    const spAttachmentTimeline* t = reinterpret_cast<spAttachmentTimeline*>(timeline);
    if (t->slotIndex < 0 || t->slotIndex >= skeleton->slotsCount) return;
    spSlot* slot = skeleton->slots[t->slotIndex];
    if (!slot->bone->active) return;
    if (timeline->frames->size == 0 || time < timeline->frames->items[0]) {
        // Before the first key, a replacing or additive blend leaves the slot's attachment alone.
        if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST)
            SetAttachmentStamped(self, skeleton, slot, slot->data->attachmentName, attachments);
    } else {
        SetAttachmentStamped(self, skeleton, slot, t->attachmentNames[_spTimeline_search(timeline->frames, time, 1)],
                             attachments);
    }
    // No timeline has claimed the slot in this pass, so it is marked for a return to its setup
    // attachment. A later timeline can still overwrite the mark with kCurrent.
    if (slot->attachmentState <= self->unkeyedState) slot->attachmentState = self->unkeyedState + kSetup;
}

// Queues the events an entry fired, with COMPLETE in its place among them. For a loop of length 2
// going from 1.8 to 2.3, events at 1.9 and 0.1 come out as 1.9, COMPLETE, 0.1.
void QueueEvents(spAnimationState* self, spTrackEntry* entry, float animationTime)
{
    StateImpl* impl = Impl(self);
    const float start = entry->animationStart, end = entry->animationEnd, duration = end - start;
    // Where the last applied time falls within the loop. For a zero duration fmod gives NaN, so
    // the comparison below never breaks the loop.
    const float trackLastWrapped = std::fmod(entry->trackLast, duration);
    const int n = impl->eventsCount;
    spEvent** events = impl->events->data();
    int i = 0;
    for (; i < n; ++i) {
        spEvent* event = events[i];
        // An event earlier than the last position belongs after the wrap and is left for the
        // second loop.
        if (event->time < trackLastWrapped) break;
        if (event->time > end) continue;
        Queue(self, SP_ANIMATION_EVENT, entry, event);
    }
    // A loop completes when the position has wrapped back below the last one. Without looping, the
    // test on animationLast makes it fire on the first arrival at the end and not on each later
    // frame.
    const bool complete = entry->loop ? (duration == 0 || trackLastWrapped > std::fmod(entry->trackTime, duration))
                                      : (animationTime >= end && entry->animationLast < end);
    if (complete) Queue(self, SP_ANIMATION_COMPLETE, entry);
    for (; i < n; ++i) {
        if (events[i]->time < start) continue;
        Queue(self, SP_ANIMATION_EVENT, entry, events[i]);
    }
}

// The fired-events list holds every event one application of the animation can
// fire: each event frame at most twice (before and after a loop's wrap).
void ReserveEvents(StateImpl* impl, const spAnimation* animation)
{
    size_t needed = 0;
    for (int i = 0; i < animation->timelines->size; ++i) {
        const spTimeline* t = animation->timelines->items[i];
        if (t->type == SP_TIMELINE_EVENT) needed += size_t(t->frameCount) * 2;
    }
    // Grows only, and may move the buffer, so callers fetch the data pointer after this call.
    if (impl->events->size() < needed) impl->events->resize(needed);
}

// Applies the fading chain below an entry, oldest first, and returns how far the entry itself has
// mixed in, which the caller multiplies into its alpha.
float ApplyMixingFrom(spAnimationState* self, spTrackEntry* to, spSkeleton* skeleton, int blend)
{
    StateImpl* impl = Impl(self);
    spTrackEntry* from = to->mixingFrom;
    if (from->mixingFrom != nullptr) ApplyMixingFrom(self, from, skeleton, blend);
    float mix;
    if (to->mixDuration == 0) {
        mix = 1;
        // With no mix time the old entry gets zero strength in one step; blending from setup makes
        // its properties return there instead of staying as they were.
        if (blend == SP_MIX_BLEND_FIRST) blend = SP_MIX_BLEND_SETUP;
    } else {
        mix = std::fmin(1.0f, to->mixTime / to->mixDuration);
        if (blend != SP_MIX_BLEND_FIRST) blend = from->mixBlend;
    }
    // Below the threshold the old attachment or draw order stays in effect during the mix. A
    // threshold of 0 can never be met, so by default it gives way at once.
    const bool attachments = mix < from->attachmentThreshold, drawOrder = mix < from->drawOrderThreshold;
    spTimeline** timelines = from->animation->timelines->items;
    const int n = from->animation->timelines->size;
    // Strength for held and for fading timelines. With alpha 1, interruptAlpha 0.5 and a mix of
    // 0.25 they are 0.5 and 0.375.
    const float alphaHold = from->alpha * to->interruptAlpha, alphaMix = alphaHold * (1 - mix);
    const float animationLast = from->animationLast, animationTime = spTrackEntry_getAnimationTime(from);
    float applyTime = animationTime;
    spEvent** events = nullptr;
    ReserveEvents(impl, from->animation);
    // Reversed playback samples from the far end and leaves events null, so it fires none.
    if (from->reverse) applyTime = from->animation->duration - applyTime;
    else if (mix < from->eventThreshold) events = impl->events->data();
    if (blend == SP_MIX_BLEND_ADD) {
        for (int i = 0; i < n; ++i)
            spTimeline_apply(timelines[i], skeleton, animationLast, applyTime, events, &impl->eventsCount, alphaMix, blend,
                             SP_MIX_DIRECTION_OUT);
    } else {
        const int* modes = from->timelineMode->items;
        spTrackEntry** holdMix = from->timelineHoldMix->items;
        // The counts differ on the first apply and after SetCurrent has reset them, which starts
        // the direction memory anew.
        const bool firstFrame = from->timelinesRotationCount != n * 2;
        if (firstFrame) ResizeTimelinesRotation(from, n * 2);
        // Summed over the timelines below and read by UpdateMixingFrom to tell whether the entry
        // still shows.
        from->totalAlpha = 0;
        for (int i = 0; i < n; ++i) {
            spTimeline* timeline = timelines[i];
            int direction = SP_MIX_DIRECTION_OUT, timelineBlend;
            float alpha;
            // An entry that ComputeHold skipped can have a mode list shorter than its timelines;
            // those fall back to kFirst.
            const int mode = i < from->timelineMode->size ? modes[i] : kFirst;
            switch (mode) {
            case kSubsequent:
                if (!drawOrder && timeline->type == SP_TIMELINE_DRAWORDER) continue;
                timelineBlend = blend;
                alpha = alphaMix;
                break;
            case kFirst:
                timelineBlend = SP_MIX_BLEND_SETUP;
                alpha = alphaMix;
                break;
            case kHoldSubsequent:
                timelineBlend = blend;
                alpha = alphaHold;
                break;
            case kHoldFirst:
                timelineBlend = SP_MIX_BLEND_SETUP;
                alpha = alphaHold;
                break;
            default: {
                timelineBlend = SP_MIX_BLEND_SETUP;
                const spTrackEntry* hold = holdMix[i];
                // Fades with the later entry that lacks the property: at 0.3 of its 0.4 mix, a
                // quarter of the held strength remains. The clamp keeps it from going negative
                // after that mix is over.
                alpha = hold != nullptr ? alphaHold * std::fmax(0.0f, 1 - hold->mixTime / hold->mixDuration) : alphaHold;
            }
            }
            from->totalAlpha += alpha;
            if (timeline->type == SP_TIMELINE_ROTATE) {
                ApplyRotateTimeline(timeline, skeleton, applyTime, alpha, timelineBlend, from->timelinesRotation, i << 1,
                                    firstFrame);
            } else if (timeline->type == SP_TIMELINE_ATTACHMENT) {
                ApplyAttachmentTimeline(self, timeline, skeleton, applyTime, timelineBlend, attachments);
            } else {
                if (drawOrder && timeline->type == SP_TIMELINE_DRAWORDER && timelineBlend == SP_MIX_BLEND_SETUP)
                    direction = SP_MIX_DIRECTION_IN;
                spTimeline_apply(timeline, skeleton, animationLast, applyTime, events, &impl->eventsCount, alpha,
                                 timelineBlend, direction);
            }
        }
    }
    // An entry replaced without mix time reports no more events or completion; whatever it fired
    // is discarded by the reset below.
    if (to->mixDuration > 0) QueueEvents(self, from, animationTime);
    impl->eventsCount = 0;
    // Kept apart from animationLast until the next update, so the last times describe the previous
    // frame throughout this one.
    from->nextAnimationLast = animationTime;
    from->nextTrackLast = from->trackTime;
    return mix;
}

}  // namespace

// ---------------------------------------------------------------- state data

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData)
{
    spAnimationStateData* self = SP_CALLOC(spAnimationStateData, 1);
    self->skeletonData = skeletonData;
    return self;
}

// Frees the list nodes only; the animations and the skeleton data belong to others.
void spAnimationStateData_dispose(spAnimationStateData* self)
{
    for (_spAnimationStateDataFromEntry* from = self->entries; from != nullptr;) {
        for (_spAnimationStateDataToEntry* to = from->toEntries; to != nullptr;) {
            _spAnimationStateDataToEntry* next = to->next;
            SP_FREE(to);
            to = next;
        }
        _spAnimationStateDataFromEntry* next = from->next;
        SP_FREE(from);
        from = next;
    }
    SP_FREE(self);
}

// Finds or creates the source node, then overwrites the duration for this destination or adds it,
// so a pair is listed once.
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration)
{
    _spAnimationStateDataFromEntry* fromEntry = self->entries;
    while (fromEntry != nullptr && fromEntry->animation != from) fromEntry = fromEntry->next;
    if (fromEntry == nullptr) {
        fromEntry = SP_CALLOC(_spAnimationStateDataFromEntry, 1);
        fromEntry->animation = from;
        fromEntry->next = self->entries;
        self->entries = fromEntry;
    }
    for (_spAnimationStateDataToEntry* toEntry = fromEntry->toEntries; toEntry != nullptr; toEntry = toEntry->next) {
        if (toEntry->animation == to) {
            toEntry->duration = duration;
            return;
        }
    }
    _spAnimationStateDataToEntry* toEntry = SP_CALLOC(_spAnimationStateDataToEntry, 1);
    toEntry->animation = to;
    toEntry->duration = duration;
    toEntry->next = fromEntry->toEntries;
    fromEntry->toEntries = toEntry;
}

void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName, float duration)
{
    spAnimation* from = spSkeletonData_findAnimation(self->skeletonData, fromName);
    spAnimation* to = spSkeletonData_findAnimation(self->skeletonData, toName);
    // An unknown name on either side leaves the table unchanged.
    if (from != nullptr && to != nullptr) spAnimationStateData_setMix(self, from, to, duration);
}

// Animations are matched by pointer, not by name. A pair stored with duration 0 returns 0 and does
// not fall back to the default.
float spAnimationStateData_getMix(const spAnimationStateData* self, const spAnimation* from, const spAnimation* to)
{
    for (const _spAnimationStateDataFromEntry* f = self->entries; f != nullptr; f = f->next) {
        if (f->animation != from) continue;
        for (const _spAnimationStateDataToEntry* t = f->toEntries; t != nullptr; t = t->next)
            if (t->animation == to) return t->duration;
    }
    return self->defaultMix;
}

// ---------------------------------------------------------------- state

spAnimationState* spAnimationState_create(spAnimationStateData* data)
{
    if (g_emptyAnimation == nullptr) g_emptyAnimation = spAnimation_create("<empty>", nullptr, 0);
    StateImpl* impl = SP_CALLOC(StateImpl, 1);
    spAnimationState* self = &impl->super;
    self->data = data;
    self->timeScale = 1;
    // The vector's size is room for timelines to write into; eventsCount says how much is in use.
    impl->events = new std::vector<spEvent*>(128);
    impl->queue = new std::vector<QueueItem>();
    impl->queue->reserve(16);
    impl->propertyIDsCapacity = 128;
    impl->propertyIDs = SP_CALLOC(spPropertyId, 128);
    return self;
}

// Frees entries directly, so listeners get no END or DISPOSE from it. Each entry's fading chain
// goes before the entry, and then the queued ones follow.
void spAnimationState_dispose(spAnimationState* self)
{
    StateImpl* impl = Impl(self);
    for (int i = 0; i < self->tracksCount; ++i) {
        for (spTrackEntry* entry = self->tracks[i]; entry != nullptr;) {
            for (spTrackEntry* from = entry->mixingFrom; from != nullptr;) {
                spTrackEntry* next = from->mixingFrom;
                FreeEntry(from);
                from = next;
            }
            spTrackEntry* next = entry->next;
            FreeEntry(entry);
            entry = next;
        }
    }
    SP_FREE(self->tracks);
    delete impl->queue;
    delete impl->events;
    SP_FREE(impl->propertyIDs);
    SP_FREE(impl);
}

void spAnimationState_disposeStatics()
{
    if (g_emptyAnimation != nullptr) spAnimation_dispose(g_emptyAnimation);
    g_emptyAnimation = nullptr;
}

// Moves time forward without touching a skeleton. Call it before each apply, since it is what
// turns the times recorded by the last apply into the previous frame's times.
void spAnimationState_update(spAnimationState* self, float delta)
{
    delta *= self->timeScale;
    for (int i = 0; i < self->tracksCount; ++i) {
        spTrackEntry* current = self->tracks[i];
        if (current == nullptr) continue;
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0) continue;
            // Time left over after the delay is not lost: a delay of 0.1 and a step of 0.25 start
            // the entry at 0.15.
            currentDelta = -current->delay;
            current->delay = 0;
        }
        spTrackEntry* next = current->next;
        if (next != nullptr) {
            // The queued delay counts from the start of the current entry. It is compared with the
            // last applied time, so the current entry has been posed at or past that point before
            // it hands over.
            const float nextTime = current->trackLast - next->delay;
            if (nextTime >= 0) {
                next->delay = 0;
                // The new entry catches up on the overshoot, converted from the old time scale: an
                // overshoot of 0.1 at scale 0.5 is 0.2, plus a delta of 0.02 gives 0.22. A scale
                // of 0 would divide by zero.
                next->trackTime += current->timeScale == 0 ? 0 : (nextTime / current->timeScale + delta) * next->timeScale;
                current->trackTime += currentDelta;
                SetCurrent(self, i, next, 1);
                // SetCurrent has just set mixTime to 0 and this branch skips UpdateMixingFrom, so
                // the whole chain gets its step here.
                for (spTrackEntry* e = next; e->mixingFrom != nullptr; e = e->mixingFrom) e->mixTime += delta;
                continue;
            }
        } else if (current->trackLast >= current->trackEnd && current->mixingFrom == nullptr) {
            // The track empties only with nothing queued and nothing fading, after its end time
            // has been applied.
            self->tracks[i] = nullptr;
            Queue(self, SP_ANIMATION_END, current);
            continue;
        }
        // The mix is over, so what remains of the chain is cut loose and ended. The entries keep
        // their links to each other, as they are freed later, in Drain.
        if (current->mixingFrom != nullptr && UpdateMixingFrom(self, current, delta)) {
            spTrackEntry* from = current->mixingFrom;
            current->mixingFrom = nullptr;
            if (from != nullptr) from->mixingTo = nullptr;
            while (from != nullptr) {
                Queue(self, SP_ANIMATION_END, from);
                from = from->mixingFrom;
            }
        }
        current->trackTime += currentDelta;
    }
    // Listeners run after the loop, so they can change tracks without disturbing it.
    Drain(self);
}

// Poses the skeleton from the tracks in ascending order and returns 1 if at least one entry was
// applied. Track 0 always uses the first blend, whatever the entry's mixBlend says.
int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton)
{
    StateImpl* impl = Impl(self);
    if (impl->animationsChanged) {
        impl->animationsChanged = 0;
        AnimationsChanged(self);
    }
    int applied = 0;
    for (int i = 0; i < self->tracksCount; ++i) {
        spTrackEntry* current = self->tracks[i];
        if (current == nullptr || current->delay > 0) continue;
        applied = 1;
        const int blend = i == 0 ? SP_MIX_BLEND_FIRST : current->mixBlend;
        // Scaled below by the progress of a running mix. An entry past its end with nothing queued
        // gets 0 instead, which takes its effect off the pose before update removes it.
        float mix = current->alpha;
        if (current->mixingFrom != nullptr) mix *= ApplyMixingFrom(self, current, skeleton, blend);
        else if (current->trackTime >= current->trackEnd && current->next == nullptr) mix = 0;

        const float animationLast = current->animationLast, animationTime = spTrackEntry_getAnimationTime(current);
        float applyTime = animationTime;
        ReserveEvents(impl, current->animation);
        spEvent** events = impl->events->data();
        if (current->reverse) {
            applyTime = current->animation->duration - applyTime;
            events = nullptr;
        }
        spTimeline** timelines = current->animation->timelines->items;
        const int n = current->animation->timelines->size;
        // At full strength on the lowest track, or when adding, there is no need for modes or
        // direction memory, so the timelines are applied directly.
        if ((i == 0 && mix == 1) || blend == SP_MIX_BLEND_ADD) {
            for (int k = 0; k < n; ++k) {
                if (timelines[k]->type == SP_TIMELINE_ATTACHMENT)
                    ApplyAttachmentTimeline(self, timelines[k], skeleton, applyTime, blend, true);
                else
                    spTimeline_apply(timelines[k], skeleton, animationLast, applyTime, events, &impl->eventsCount, mix,
                                     blend, SP_MIX_DIRECTION_IN);
            }
        } else {
            const int* modes = current->timelineMode->items;
            const bool firstFrame = current->timelinesRotationCount != n * 2;
            if (firstFrame) ResizeTimelinesRotation(current, n << 1);
            for (int k = 0; k < n; ++k) {
                spTimeline* timeline = timelines[k];
                const int mode = k < current->timelineMode->size ? modes[k] : kFirst;
                // The first timeline to key a property starts from setup, so values left from the
                // last frame do not leak into a partial mix.
                const int timelineBlend = mode == kSubsequent ? blend : SP_MIX_BLEND_SETUP;
                if (timeline->type == SP_TIMELINE_ROTATE)
                    ApplyRotateTimeline(timeline, skeleton, applyTime, mix, timelineBlend, current->timelinesRotation, k << 1,
                                        firstFrame);
                else if (timeline->type == SP_TIMELINE_ATTACHMENT)
                    ApplyAttachmentTimeline(self, timeline, skeleton, applyTime, timelineBlend, true);
                else
                    spTimeline_apply(timeline, skeleton, animationLast, applyTime, events, &impl->eventsCount, mix,
                                     timelineBlend, SP_MIX_DIRECTION_IN);
            }
        }
        QueueEvents(self, current, animationTime);
        impl->eventsCount = 0;
        current->nextAnimationLast = animationTime;
        current->nextTrackLast = current->trackTime;
    }
    // Slots whose keyed attachment was not claimed by a current timeline go back to setup. Slots
    // no timeline touched carry an older stamp and keep what they have.
    const int setupState = self->unkeyedState + kSetup;
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        spSlot* slot = skeleton->slots[i];
        if (slot->attachmentState != setupState) continue;
        const char* name = slot->data->attachmentName;
        spSlot_setAttachment(slot, name == nullptr ? nullptr
                                                   : spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index, name));
    }
    self->unkeyedState += 2;
    Drain(self);
    return applied;
}

// Replaces whatever plays or waits on the track. Returns null for a null animation or a negative
// track.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop)
{
    if (animation == nullptr || trackIndex < 0) return nullptr;
    int interrupt = 1;
    spTrackEntry* current = ExpandToIndex(self, trackIndex);
    if (current != nullptr) {
        if (current->nextTrackLast == -1) {
            // Never applied: replaced without mixing from it.
            self->tracks[trackIndex] = current->mixingFrom;
            Queue(self, SP_ANIMATION_INTERRUPT, current);
            Queue(self, SP_ANIMATION_END, current);
            DisposeNext(self, current);
            // Takes the entry the discarded one was mixing from, so the new one fades from what
            // was last visible. The discarded entry can still be read, as Drain has not run yet.
            current = current->mixingFrom;
            // The entry underneath was already reported as interrupted when the discarded one
            // replaced it.
            interrupt = 0;
        } else {
            DisposeNext(self, current);
        }
    }
    spTrackEntry* entry = NewEntry(self, trackIndex, animation, loop, current);
    SetCurrent(self, trackIndex, entry, interrupt);
    Drain(self);
    return entry;
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* animationName, int loop)
{
    // A name the skeleton lacks starts nothing.
    return spAnimationState_setAnimation(self, trackIndex, spSkeletonData_findAnimation(self->data->skeletonData, animationName),
                                         loop);
}

spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay)
{
    if (animation == nullptr || trackIndex < 0) return nullptr;
    spTrackEntry* last = ExpandToIndex(self, trackIndex);
    // New entries go to the end of the queue, and the mix duration is looked up against that last
    // entry.
    if (last != nullptr)
        while (last->next != nullptr) last = last->next;
    spTrackEntry* entry = NewEntry(self, trackIndex, animation, loop, last);
    if (last == nullptr) {
        SetCurrent(self, trackIndex, entry, 1);
        Drain(self);
    } else {
        last->next = entry;
        entry->previous = last;
        // A delay of 0 or less is measured from the last entry's completion, less the mix: with a
        // length of 2 and a mix of 0.2, 0 becomes 1.8 and -0.5 becomes 1.3.
        if (delay <= 0) delay += spTrackEntry_getTrackComplete(last) - entry->mixDuration;
    }
    entry->delay = delay;
    return entry;
}

spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop, float delay)
{
    return spAnimationState_addAnimation(self, trackIndex,
                                         spSkeletonData_findAnimation(self->data->skeletonData, animationName), loop, delay);
}

// Fades a track out to nothing. Ending the entry at the mix duration lets update clear the track
// once the fade is done.
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration)
{
    spTrackEntry* entry = spAnimationState_setAnimation(self, trackIndex, g_emptyAnimation, 0);
    if (entry == nullptr) return nullptr;
    entry->mixDuration = mixDuration;
    entry->trackEnd = mixDuration;
    return entry;
}

spTrackEntry* spAnimationState_addEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration, float delay)
{
    spTrackEntry* entry = spAnimationState_addAnimation(self, trackIndex, g_emptyAnimation, 0, delay);
    if (entry == nullptr) return nullptr;
    // The delay was computed with the mix duration from the table, so that part is swapped for the
    // requested one: 1.8 with 0.2 replaced by 0.5 becomes 1.5.
    if (delay <= 0) entry->delay += entry->mixDuration - mixDuration;
    entry->mixDuration = mixDuration;
    entry->trackEnd = mixDuration;
    return entry;
}

void spAnimationState_setEmptyAnimations(spAnimationState* self, float mixDuration)
{
    StateImpl* impl = Impl(self);
    // The old value is restored, not simply cleared, so that a call made from a listener does not
    // restart delivery inside the running drain.
    const int old = impl->drainDisabled;
    impl->drainDisabled = 1;
    for (int i = 0; i < self->tracksCount; ++i)
        if (self->tracks[i] != nullptr) spAnimationState_setEmptyAnimation(self, i, mixDuration);
    impl->drainDisabled = old;
    Drain(self);
}

// Ends the current entry and its fading chain and disposes of the queued ones. The skeleton keeps
// its last pose; an empty animation is the way to fade it out.
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= self->tracksCount) return;
    spTrackEntry* current = self->tracks[trackIndex];
    if (current == nullptr) return;
    Queue(self, SP_ANIMATION_END, current);
    DisposeNext(self, current);
    for (spTrackEntry* entry = current;;) {
        spTrackEntry* from = entry->mixingFrom;
        if (from == nullptr) break;
        Queue(self, SP_ANIMATION_END, from);
        entry->mixingFrom = nullptr;
        from->mixingTo = nullptr;
        entry = from;
    }
    self->tracks[trackIndex] = nullptr;
    Drain(self);
}

void spAnimationState_clearTracks(spAnimationState* self)
{
    StateImpl* impl = Impl(self);
    const int old = impl->drainDisabled;
    impl->drainDisabled = 1;
    for (int i = 0; i < self->tracksCount; ++i) spAnimationState_clearTrack(self, i);
    // The array stays allocated and is reused when a track is next added.
    self->tracksCount = 0;
    impl->drainDisabled = old;
    Drain(self);
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* self, int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= self->tracksCount) return nullptr;
    return self->tracks[trackIndex];
}

void spAnimationState_clearListenerNotifications(spAnimationState* self) { Impl(self)->queue->clear(); }

// Only lifts the block; what is waiting goes out with the next call that drains.
void _spAnimationState_enableQueue(spAnimationState* self) { Impl(self)->drainDisabled = 0; }
void _spAnimationState_disableQueue(spAnimationState* self) { Impl(self)->drainDisabled = 1; }

// Maps track time into the animation's range. Looping from 1 to 3 at track time 5 gives 1 past the
// start, so 2. Without looping the time stops at the end.
float spTrackEntry_getAnimationTime(const spTrackEntry* entry)
{
    if (entry->loop) {
        const float duration = entry->animationEnd - entry->animationStart;
        if (duration == 0) return entry->animationStart;
        return std::fmod(entry->trackTime, duration) + entry->animationStart;
    }
    return std::fmin(entry->trackTime + entry->animationStart, entry->animationEnd);
}

// The track time at which the current pass ends: a loop of length 2 at time 5 completes at 6. A
// single play past its end, or a zero length, returns the track time itself.
float spTrackEntry_getTrackComplete(const spTrackEntry* entry)
{
    const float duration = entry->animationEnd - entry->animationStart;
    if (duration != 0) {
        if (entry->loop) return duration * (1 + std::trunc(entry->trackTime / duration));
        if (entry->trackTime < duration) return duration;
    }
    return entry->trackTime;
}

// The functions from here on give outside callers access to the internals above. Without a mix
// this returns 1, which leaves the caller's alpha unchanged.
float _spAnimationState_applyMixingFrom(spAnimationState* self, spTrackEntry* to, spSkeleton* skeleton, int blend)
{
    return to->mixingFrom != nullptr ? ApplyMixingFrom(self, to, skeleton, blend) : 1;
}

void _spAnimationState_applyRotateTimeline(spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, int blend,
                                           float* timelinesRotation, int i, int firstFrame)
{
    ApplyRotateTimeline(timeline, skeleton, time, alpha, blend, timelinesRotation, i, firstFrame != 0);
}

void _spAnimationState_applyAttachmentTimeline(spAnimationState* self, spTimeline* timeline, spSkeleton* skeleton, float time,
                                               int blend, int attachments)
{
    ApplyAttachmentTimeline(self, timeline, skeleton, time, blend, attachments != 0);
}

void _spAnimationState_queueEvents(spAnimationState* self, spTrackEntry* entry, float animationTime)
{
    QueueEvents(self, entry, animationTime);
}

// Rebuilds at once but leaves the stale mark set, so a pending change still causes a rebuild on
// the next apply.
void _spAnimationState_animationsChanged(spAnimationState* self) { AnimationsChanged(self); }

// Does not clear the id set, so the result depends on the ids added before the call.
void _spTrackEntry_computeHold(spTrackEntry* entry, spAnimationState* state) { ComputeHold(Impl(state), entry); }

int _spAnimationState_addPropertyID(spAnimationState* self, spPropertyId id) { return AddPropertyID(Impl(self), id); }

int _spAnimationState_addPropertyIDs(spAnimationState* self, const spPropertyId* ids, int count)
{
    return AddPropertyIDs(Impl(self), ids, count);
}

// The count is in floats, so pass twice the number of timelines.
void _spAnimationState_resizeTimelinesRotation(spTrackEntry* entry, int count) { ResizeTimelinesRotation(entry, count); }
