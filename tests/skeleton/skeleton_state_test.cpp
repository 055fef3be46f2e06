// The animation state: queues, delays, mixes, time scales and the order of listener
// notifications; and the slot, draw-order, event and constraint timelines it applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_animation_state.h"
#include "skeleton/skeleton_attachments.h"
#include "skeleton/skeleton_constraints.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton/skeleton_timelines.h"
#include "skeleton_fixture.h"

namespace {

// Shared by the tests because the listener is a plain function with no place for user data. The
// fixture's constructor empties it, and tests clear it again midway to look at later notifications
// alone.
std::vector<std::string> g_log;

// Writes one line per notification, such as "start walk" or, with an event, "event a e". The names
// are indexed by the type's value, so their order must match the enum. The text is copied at once
// and stays readable after the entry is disposed.
void Record(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event)
{
    static const char* names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
    std::string line = std::string(names[type]) + " " + entry->animation->name;
    if (event != nullptr) line += " " + std::string(event->data->name);
    g_log.push_back(line);
}

// Appends an animation to the data's own array, growing it by one, so the tests do not dispose it
// themselves. Earlier animation pointers stay valid, since only the array of pointers may move.
// Without a timeline the animation still has its duration, which is enough to test queues and
// delays.
spAnimation* AddAnimation(spSkeletonData* data, const char* name, float duration, spTimeline* timeline = nullptr)
{
    spTimelineArray* timelines = spTimelineArray_create(1);
    if (timeline != nullptr) spTimelineArray_add(timelines, timeline);
    spAnimation* animation = spAnimation_create(name, timelines, duration);
    data->animations = static_cast<spAnimation**>(_spRealloc(data->animations, sizeof(spAnimation*) * size_t(data->animationsCount + 1)));
    data->animations[data->animationsCount++] = animation;
    return animation;
}

// A single key at time 0 holds its angle for the whole animation, so the result does not depend on
// the track time. The angle is added to the setup rotation, which is 0 for the root used here.
spTimeline* Rotation(float degrees)
{
    spRotateTimeline* r = spRotateTimeline_create(1, 0, 0);
    spRotateTimeline_setFrame(r, 0, 0, degrees);
    return &r->super.super;
}

// Member order matters: the state data is built from the data and the state from the state data.
// The destructor body releases them in the opposite order, and the data goes last, as a member,
// once nothing refers to it.
struct StateFixture {
    SkeletonDataBuilder data{{{"root", -1}}};
    spAnimationStateData* stateData = spAnimationStateData_create(data.Data());
    spAnimationState* state = spAnimationState_create(stateData);
    spSkeleton* skeleton = nullptr;
    StateFixture()
    {
        g_log.clear();
        state->listener = Record;
    }
    ~StateFixture()
    {
        if (skeleton != nullptr) spSkeleton_dispose(skeleton);
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(stateData);
    }
    // Created on the first call and then reused, so the pose carries over from one application to
    // the next. Setup values that a skeleton copies at creation must be in place before that call.
    spSkeleton* Skeleton()
    {
        if (skeleton == nullptr) skeleton = spSkeleton_create(data.Data());
        return skeleton;
    }
};

TEST(SkeletonState, ReplacingAnUnappliedEntryAndMixTables)
{
    StateFixture f;
    spAnimation* walk = AddAnimation(f.data.Data(), "walk", 1);
    spAnimation* run = AddAnimation(f.data.Data(), "run", 1);
    spAnimationState_setAnimation(f.state, 0, walk, 1);
    // Walk has never been applied, so there is no pose to mix away from. It is interrupted, ended
    // and disposed at once, all before run starts, and run gets no mixingFrom.
    spAnimationState_setAnimation(f.state, 0, run, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"start walk", "interrupt walk", "end walk", "dispose walk", "start run"}));
    EXPECT_EQ(spAnimationState_getCurrent(f.state, 0)->mixingFrom, nullptr);
    // A track index past those in use gives null.
    EXPECT_EQ(spAnimationState_getCurrent(f.state, 5), nullptr);

    // The default holds only for pairs without a mix of their own; setting a pair again replaces
    // its value, so 0.4 wins over 0.3.
    f.stateData->defaultMix = 0.1f;
    EXPECT_FLOAT_EQ(spAnimationStateData_getMix(f.stateData, walk, run), 0.1f);
    spAnimationStateData_setMix(f.stateData, walk, run, 0.3f);
    spAnimationStateData_setMixByName(f.stateData, "walk", "run", 0.4f);
    spAnimationStateData_setMixByName(f.stateData, "walk", "fly", 0.9f);   // no such animation: nothing
    EXPECT_FLOAT_EQ(spAnimationStateData_getMix(f.stateData, walk, run), 0.4f);
}

// An entry still waiting out its delay is not applied, and an application of nothing
// else reports that nothing was applied.
TEST(SkeletonState, AnEntryInItsDelayIsNotApplied)
{
    StateFixture f;
    spAnimation* turn = AddAnimation(f.data.Data(), "turn", 1, Rotation(40));
    // On an empty track the added entry becomes current immediately but still keeps its delay of
    // 0.5.
    spTrackEntry* e = spAnimationState_addAnimation(f.state, 0, turn, 0, 0.5f);
    ASSERT_EQ(spAnimationState_getCurrent(f.state, 0), e);
    spSkeleton* s = f.Skeleton();
    spAnimationState_update(f.state, 0.25f);
    EXPECT_EQ(spAnimationState_apply(f.state, s), 0);
    EXPECT_EQ(s->root->rotation, 0);
    // The first update left 0.25 of the delay, and this one uses it up, so the entry now runs and
    // its constant 40 degrees reach the root.
    spAnimationState_update(f.state, 0.5f);
    EXPECT_EQ(spAnimationState_apply(f.state, s), 1);
    EXPECT_NEAR(s->root->rotation, 40, 1e-4);
}

TEST(SkeletonState, QueuedDelaysAndTimeScales)
{
    StateFixture f;
    spAnimation* a = AddAnimation(f.data.Data(), "a", 2);
    spAnimation* b = AddAnimation(f.data.Data(), "b", 1);
    spAnimationStateData_setMix(f.stateData, a, b, 0.5f);
    spAnimationState_setAnimation(f.state, 0, a, 0);
    // A delay of 0 asks for one computed from the entry before: its duration less the mix between
    // the two, 2 - 0.5 = 1.5.
    EXPECT_FLOAT_EQ(spAnimationState_addAnimation(f.state, 0, b, 0, 0)->delay, 1.5f);

    // Drops the current and queued entries, so the next case computes its delay from a fresh one.
    // Entry pointers from before this call must not be used again.
    spAnimationState_clearTracks(f.state);
    spTrackEntry* looping = spAnimationState_setAnimation(f.state, 0, a, 1);
    // 3.2 lies in the second pass of a loop 2 long, so the wait runs to the end of that pass, at
    // 4, less the mix.
    looping->trackTime = 3.2f;
    EXPECT_FLOAT_EQ(spAnimationState_addAnimation(f.state, 0, b, 0, 0)->delay, 3.5f);   // 2 * (1 + 1) - 0.5

    spAnimationState_clearTracks(f.state);
    spTrackEntry* scaled = spAnimationState_setAnimation(f.state, 0, a, 1);
    f.state->timeScale = 2;
    scaled->timeScale = 0.5f;
    // The state's and the entry's time scales multiply: 1 * 2 * 0.5 = 1.
    spAnimationState_update(f.state, 1);
    EXPECT_FLOAT_EQ(scaled->trackTime, 1);
}

TEST(SkeletonState, SwitchCarriesLeftoverTimeAndZeroMixEndsOnTheSecondUpdate)
{
    StateFixture f;
    spAnimation* a = AddAnimation(f.data.Data(), "a", 1);
    spAnimation* b = AddAnimation(f.data.Data(), "b", 1);
    spAnimationState_setAnimation(f.state, 0, a, 0);
    spTrackEntry* next = spAnimationState_addAnimation(f.state, 0, b, 0, 1);
    // This passes b's delay of 1, but the switch is judged by the track time last applied, which
    // is why an application has to follow before b can take over.
    spAnimationState_update(f.state, 1.1f);
    spAnimationState_apply(f.state, f.Skeleton());   // a's track time 1.1 is now its last
    g_log.clear();
    spAnimationState_update(f.state, 0.2f);
    EXPECT_EQ(spAnimationState_getCurrent(f.state, 0), next);
    // b starts with what a ran past the delay, 1.1 - 1 = 0.1, plus this update's 0.2. Without that
    // carry, queued animations would fall behind at every switch.
    EXPECT_NEAR(next->trackTime, 0.1f + 0.2f, 1e-6);
    EXPECT_EQ(g_log, (std::vector<std::string>{"interrupt a", "start b"}));
    // Even with a mix of no length, a stays linked as mixingFrom until b has been applied once.
    // The update after that ends and disposes it.
    spAnimationState_apply(f.state, f.Skeleton());
    spAnimationState_update(f.state, 0.2f);
    EXPECT_EQ(g_log.back(), "dispose a");
    EXPECT_EQ(next->mixingFrom, nullptr);
}

TEST(SkeletonState, TrackEndClearsAndListenersMayClear)
{
    StateFixture f;
    spAnimation* a = AddAnimation(f.data.Data(), "a", 1);
    spTrackEntry* e = spAnimationState_setAnimation(f.state, 0, a, 0);
    // The end is also compared with the track time last applied: 0.6 is past 0.5, yet the entry
    // gets its application before the next update clears the track.
    e->trackEnd = 0.5f;
    spAnimationState_update(f.state, 0.6f);
    spAnimationState_apply(f.state, f.Skeleton());
    EXPECT_NE(spAnimationState_getCurrent(f.state, 0), nullptr);   // cleared by the update after its last apply
    spAnimationState_update(f.state, 0.1f);
    EXPECT_EQ(spAnimationState_getCurrent(f.state, 0), nullptr);

    g_log.clear();
    // Clears the track from inside its own notification. Recording comes first, so the line is
    // written before the entry starts to go. The end and dispose notifications must still follow
    // the complete one, with the entry readable until the last.
    f.state->listener = [](spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event) {
        Record(state, type, entry, event);
        if (type == SP_ANIMATION_COMPLETE) spAnimationState_clearTrack(state, 0);
    };
    spAnimationState_setAnimation(f.state, 0, a, 0);
    // Runs past the duration of 1, which completes the animation although it does not loop.
    spAnimationState_update(f.state, 1.5f);
    spAnimationState_apply(f.state, f.Skeleton());
    EXPECT_EQ(g_log, (std::vector<std::string>{"start a", "complete a", "end a", "dispose a"}));
}

// From 170 to -170 the short way is 20 degrees through 180, the long way 340 through 0. Halfway
// through a mix of 1 the short way gives 170 + 10 = 180.
TEST(SkeletonState, RotationMixesTheShortWayAndKeepsItsDirection)
{
    StateFixture f;
    spAnimation* left = AddAnimation(f.data.Data(), "left", 1, Rotation(170));
    spAnimation* right = AddAnimation(f.data.Data(), "right", 1, Rotation(-170));
    spAnimationStateData_setMix(f.stateData, left, right, 1);
    spAnimationState_setAnimation(f.state, 0, left, 1);
    spSkeleton* s = f.Skeleton();
    // An update of 0 followed by an application marks the left entry as applied. Otherwise it
    // would simply be dropped when replaced, and nothing would be mixed.
    spAnimationState_update(f.state, 0);
    spAnimationState_apply(f.state, s);
    EXPECT_NEAR(s->root->rotation, 170, 1e-4);
    spAnimationState_setAnimation(f.state, 0, right, 1);
    spAnimationState_update(f.state, 0.5f);
    spAnimationState_apply(f.state, s);
    // Adding 360 and taking the remainder brings 180 and -180, which are the same direction, to
    // the same number.
    EXPECT_NEAR(std::fmod(s->root->rotation + 360, 360), 180, 1e-3);   // through 180, not 0
}

TEST(SkeletonState, HalfMixedRotationWrapsItsDifferenceByWholeTurns)
{
    // Turns that fit an int are counted off (1e9 leaves 256 in float steps, not the
    // remainder 280); only past the int's range does the remainder of a turn stand in.
    struct {
        // The second number is half of what remains after whole turns are removed. For 1e9,
        // 2777777 turns are 999999720 degrees, which as a float is 999999744 and leaves 256, so
        // 128. For -1e9, one turn more is taken off and 64 remains, so 32.
        float key, rotation;
    } const cases[] = {{170, 85}, {1e9f, 128}, {-1e9f, 32}, {7.7e11f, 0}, {1e12f, 72}};
    // 7.7e11 is about 2.139 billion turns, just within an int, and their product rounds to the key
    // itself, leaving 0. 1e12 is about 2.778 billion turns, too many for an int, so the float's
    // true remainder of 144 is used and half of it is 72.
    for (const auto& c : cases) {
        StateFixture f;
        spAnimation* a = AddAnimation(f.data.Data(), "a", 1, Rotation(c.key));
        spAnimationState_setAnimation(f.state, 0, a, 1)->alpha = 0.5f;
        spSkeleton* s = f.Skeleton();
        spAnimationState_update(f.state, 0);
        spAnimationState_apply(f.state, s);
        EXPECT_FLOAT_EQ(s->root->rotation, c.rotation) << c.key;
    }
}

TEST(SkeletonState, EventsAroundALoopComeBeforeAndAfterComplete)
{
    StateFixture f;
    spEventData* data = spEventData_create("e");
    f.data.Data()->events = SP_CALLOC(spEventData*, 1);
    f.data.Data()->events[f.data.Data()->eventsCount++] = data;
    spEventTimeline* events = spEventTimeline_create(2);
    spEvent* early = spEvent_create(0.05f, data);
    spEvent* late = spEvent_create(1.95f, data);
    // The numbers identify the events in the recorded order. 0 is kept for the complete
    // notification, so no event may use it.
    early->intValue = 1;
    late->intValue = 2;
    spEventTimeline_setFrame(events, 0, early);
    spEventTimeline_setFrame(events, 1, late);
    spAnimation* a = AddAnimation(f.data.Data(), "a", 2, &events->super);
    std::vector<int> order;
    // A lambda converts to a plain function pointer only if it captures nothing, so it reaches the
    // local list through this static pointer. The pointer must be set before the first
    // notification.
    static std::vector<int>* s_order = nullptr;
    s_order = &order;
    f.state->listener = [](spAnimationState*, spEventType type, spTrackEntry*, spEvent* event) {
        if (type == SP_ANIMATION_EVENT) s_order->push_back(event->intValue);
        if (type == SP_ANIMATION_COMPLETE) s_order->push_back(0);
    };
    spAnimationState_setAnimation(f.state, 0, a, 1);
    spAnimationState_update(f.state, 0);
    spAnimationState_apply(f.state, f.Skeleton());     // time 0: fires the key at 0.05? not yet
    spAnimationState_update(f.state, 1.9f);
    spAnimationState_apply(f.state, f.Skeleton());     // (0, 1.9]: the early one
    spAnimationState_update(f.state, 0.2f);
    spAnimationState_apply(f.state, f.Skeleton());     // (1.9, 2] then [0, 0.1]
    // Time 2.1 wraps to 0.1. The late event at 1.95 belongs to the pass that ended and so precedes
    // the complete (0); the early one at 0.05 belongs to the new pass and comes after it.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 1}));
}

// One application can fire more events than the 128 the state starts with room for:
// every one of 300 event frames passed in a single update reaches the listener, in order.
TEST(SkeletonState, AnUpdateFiringMoreThan128EventsDeliversThemAll)
{
    StateFixture f;
    spEventData* data = spEventData_create("e");
    f.data.Data()->events = SP_CALLOC(spEventData*, 1);
    f.data.Data()->events[f.data.Data()->eventsCount++] = data;
    constexpr int kFrames = 300;
    spEventTimeline* events = spEventTimeline_create(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        // The keys run from 0.001 to 0.7485. None is at 0, so the application at time 0 fires
        // nothing, and all lie before 0.9, so the next one has to deliver the whole set.
        spEvent* e = spEvent_create(0.001f + float(i) / 400.0f, data);
        // Numbering the events by frame makes a lost, repeated or reordered one show up in the
        // comparison.
        e->intValue = i;
        spEventTimeline_setFrame(events, i, e);
    }
    spAnimation* a = AddAnimation(f.data.Data(), "a", 1, &events->super);
    std::vector<int> order;
    static std::vector<int>* s_order = nullptr;
    s_order = &order;
    f.state->listener = [](spAnimationState*, spEventType type, spTrackEntry*, spEvent* event) {
        if (type == SP_ANIMATION_EVENT) s_order->push_back(event->intValue);
    };
    spAnimationState_setAnimation(f.state, 0, a, 0);
    spAnimationState_update(f.state, 0);
    spAnimationState_apply(f.state, f.Skeleton());
    spAnimationState_update(f.state, 0.9f);
    spAnimationState_apply(f.state, f.Skeleton());
    std::vector<int> expected(kFrames);
    for (int i = 0; i < kFrames; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(order, expected);
}

// An entry mixing out raises its events only while the mix is below its event
// threshold, 0 unless set: by default never.
TEST(SkeletonState, AMixingOutEntrysEventsWaitForItsThreshold)
{
    for (const float threshold : {0.0f, 1.0f}) {
        SCOPED_TRACE(threshold);
        StateFixture f;
        spEventData* data = spEventData_create("e");
        f.data.Data()->events = SP_CALLOC(spEventData*, 1);
        f.data.Data()->events[f.data.Data()->eventsCount++] = data;
        spEventTimeline* events = spEventTimeline_create(1);
        spEventTimeline_setFrame(events, 0, spEvent_create(0.5f, data));
        spAnimation* a = AddAnimation(f.data.Data(), "a", 1, &events->super);
        spAnimation* b = AddAnimation(f.data.Data(), "b", 1);
        spAnimationStateData_setMix(f.stateData, a, b, 1);
        spTrackEntry* first = spAnimationState_setAnimation(f.state, 0, a, 0);
        first->eventThreshold = threshold;
        // Applied once at time 0 so that a really mixes out. Had it never been applied, b would
        // replace it outright and neither threshold would matter.
        spAnimationState_update(f.state, 0);
        spAnimationState_apply(f.state, f.Skeleton());
        spAnimationState_setAnimation(f.state, 0, b, 0);
        g_log.clear();
        spAnimationState_update(f.state, 0.7f);   // a passes its event at 0.5 while mixing out
        spAnimationState_apply(f.state, f.Skeleton());
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), std::string("event a e")), threshold > 0 ? 1 : 0);
    }
}

// Calls the internal steps by hand, in roughly the order an application uses them. Later steps
// rely on what earlier ones left: the property ids, the timeline modes and the link from second to
// first.
TEST(SkeletonState, ApplyingStepsOneByOne)
{
    StateFixture f;
    // The property-id set: no duplicates; the plural is true only when the set grew.
    const spPropertyId ids[] = {1, 2};
    // The return value says whether the id was new, which tells a timeline whether it is the first
    // to key its property.
    EXPECT_TRUE(_spAnimationState_addPropertyID(f.state, 7));
    EXPECT_FALSE(_spAnimationState_addPropertyID(f.state, 7));
    EXPECT_TRUE(_spAnimationState_addPropertyIDs(f.state, ids, 2));
    EXPECT_FALSE(_spAnimationState_addPropertyIDs(f.state, ids, 2));

    spAnimation* a = AddAnimation(f.data.Data(), "a", 1, Rotation(90));
    spAnimation* b = AddAnimation(f.data.Data(), "b", 1, Rotation(-90));
    // Both animations rotate the same bone, so their timelines share a property id, and the mix
    // gives the pair a mixing-out and a mixing-in side.
    spAnimationStateData_setMix(f.stateData, a, b, 1);
    spTrackEntry* first = spAnimationState_setAnimation(f.state, 0, a, 1);
    spAnimationState_update(f.state, 0);
    spAnimationState_apply(f.state, f.Skeleton());
    spTrackEntry* second = spAnimationState_setAnimation(f.state, 0, b, 1);
    // The mixing-out entry's rotation is also keyed by the entry replacing it.
    _spAnimationState_animationsChanged(f.state);
    // An ASSERT, because the next check reads the element.
    ASSERT_EQ(first->timelineMode->size, 1);
    EXPECT_EQ(first->timelineMode->items[0], 3);   // HoldFirst
    EXPECT_EQ(second->timelineMode->items[0], 0);   // Subsequent: the older entry keys it first
    // Run alone, it finds the id still in the set from the pass above, so the timeline stays
    // Subsequent.
    _spTrackEntry_computeHold(second, f.state);
    EXPECT_EQ(second->timelineMode->items[0], 0);

    _spAnimationState_resizeTimelinesRotation(second, 4);
    EXPECT_EQ(second->timelinesRotationCount, 4);
    // A marker value. The memory holds the direction of rotations under way, so resizing to the
    // same count must not wipe it, or a mix could change direction partway.
    second->timelinesRotation[0] = 5;
    _spAnimationState_resizeTimelinesRotation(second, 4);   // same count: memory kept
    EXPECT_EQ(second->timelinesRotation[0], 5);

    spSkeleton* s = f.Skeleton();
    s->root->rotation = 0;
    float memory[2] = {};
    // Half strength from a setup rotation of 0 towards the key of -90 gives -45. The memory has
    // two floats per timeline; the second keeps the full difference, -90, unscaled by alpha, for
    // the next call to compare with.
    _spAnimationState_applyRotateTimeline(b->timelines->items[0], s, 0, 0.5f, SP_MIX_BLEND_SETUP, memory, 0, 1);
    EXPECT_FLOAT_EQ(s->root->rotation, -45);
    EXPECT_FLOAT_EQ(memory[1], -90);

    // Set by hand to the middle of a mix 1 long, so the returned mix is 0.5.
    second->mixTime = 0.5f;
    EXPECT_FLOAT_EQ(_spAnimationState_applyMixingFrom(f.state, second, s, SP_MIX_BLEND_FIRST), 0.5f);
    // A faded timeline would have counted 1 - 0.5 = 0.5 here. As both entries key this rotation,
    // fading the older one would let the bone sag towards the setup pose during the mix.
    EXPECT_FLOAT_EQ(first->totalAlpha, 1);   // held at full strength under the mix
}

// The checks run on one slot without resetting it, so each starts from what the one before left.
// Reordering them changes what they prove.
TEST(SkeletonTimelines, SlotColoursAttachmentsAndDrawOrder)
{
    SkeletonDataBuilder b({{"root", -1}});
    spSlotData* slotData = b.AddSlot("a", 0, "one");
    b.AddSlot("b", 0);
    slotData->color.a = 0.5f;
    spSkin* skin = b.AddSkin("default");
    spPointAttachment* one = spPointAttachment_create("one");
    spPointAttachment* two = spPointAttachment_create("two");
    spSkin_setAttachment(skin, 0, "one", &one->super);
    spSkin_setAttachment(skin, 0, "two", &two->super);
    spSkeleton* s = spSkeleton_create(b.Data());
    spSlot* slot = s->slots[0];

    spRGBATimeline* rgba = spRGBATimeline_create(1, 0, 0);
    // Red 2 and blue-green -1 are out of range on purpose: after the application they must read 1
    // and 0.
    spRGBATimeline_setFrame(rgba, 0, 0, 2, -1, 0.5f, 1);
    spTimeline_apply(&rgba->super.super, s, 0, 0, nullptr, nullptr, 1, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN);
    EXPECT_EQ((std::vector<float>{slot->color.r, slot->color.g, slot->color.b, slot->color.a}),
              (std::vector<float>{1, 0, 0.5f, 1}));
    spRGBTimeline* rgb = spRGBTimeline_create(1, 0, 0);
    // The key is at 1 and the timeline is applied at 0.5, so Setup restores the slot's setup
    // colour. The previous timeline left alpha at 1; reading 0.5 shows that it was written
    // although this kind has no alpha key.
    spRGBTimeline_setFrame(rgb, 0, 1, 0, 0, 0);
    spTimeline_apply(&rgb->super.super, s, 0, 0.5f, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
    EXPECT_EQ(slot->color.a, 0.5f);   // before its key, the setup alpha too

    spAttachmentTimeline* attach = spAttachmentTimeline_create(1, 0);
    spAttachmentTimeline_setFrame(attach, 0, 1, "two");
    spTimeline_apply(&attach->super, s, 0, 2, nullptr, nullptr, 1, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN);
    EXPECT_EQ(slot->attachment, &two->super);
    spTimeline_apply(&attach->super, s, 0, 0, nullptr, nullptr, 1, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN);
    EXPECT_EQ(slot->attachment, &two->super);   // before its key: Replace changes nothing
    spTimeline_apply(&attach->super, s, 0, 2, nullptr, nullptr, 1, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_OUT);
    EXPECT_EQ(slot->attachment, &two->super);   // mixing out without Setup: nothing
    // Same time and direction as the earlier call that changed nothing; only the blend differs.
    // First restores the setup attachment before the first key, where Replace leaves the slot
    // alone.
    spTimeline_apply(&attach->super, s, 0, 0, nullptr, nullptr, 1, SP_MIX_BLEND_FIRST, SP_MIX_DIRECTION_IN);
    EXPECT_EQ(slot->attachment, &one->super);

    spDrawOrderTimeline* order = spDrawOrderTimeline_create(2, 2);
    // Position in the array is the place in the drawing order and the value is the slot, so {1, 0}
    // draws slot 1 first. A null order, as in the second frame, stands for the setup order.
    const int swapped[] = {1, 0};
    spDrawOrderTimeline_setFrame(order, 0, 0, swapped);
    spDrawOrderTimeline_setFrame(order, 1, 1, nullptr);
    spTimeline_apply(&order->super, s, 0, 0.5f, nullptr, nullptr, 1, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN);
    EXPECT_EQ(s->drawOrder[0], s->slots[1]);
    spTimeline_apply(&order->super, s, 0, 1, nullptr, nullptr, 1, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN);
    EXPECT_EQ(s->drawOrder[0], s->slots[0]);

    // These timelines were never put into an animation, so the test has to dispose them itself.
    for (spTimeline* t : {&rgba->super.super, &rgb->super.super, &attach->super, &order->super}) spTimeline_dispose(t);
    spSkeleton_dispose(s);
}

// Before its first key under Setup, the four-channel two-colour kind clamps the dark
// colour it copies from the setup; the three-channel kind copies it as it is.
TEST(SkeletonTimelines, TwoColourDarkSetupBeforeTheFirstKey)
{
    SkeletonDataBuilder b({{"root", -1}});
    spSlotData* slotData = b.AddSlot("a", 0);
    // Must be set before the skeleton is created, since a slot gets a dark colour of its own only
    // if its data has one.
    slotData->darkColor = spColor_create();
    *slotData->darkColor = spColor{1.5f, -0.25f, 0.5f, 1};   // hand-made: the loader clamps what it reads
    slotData->color = spColor{2, 0.5f, -1, 0.25f};
    spSkeleton* s = spSkeleton_create(b.Data());
    spSlot* slot = s->slots[0];
    ASSERT_NE(slot->darkColor, nullptr);

    spRGBA2Timeline* rgba2 = spRGBA2Timeline_create(1, 0, 0);
    // The key is at 1 with every colour 0, and the timelines are applied at 0.5, so a value taken
    // from the key by mistake could not pass for the setup's.
    spRGBA2Timeline_setFrame(rgba2, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    spRGB2Timeline* rgb2 = spRGB2Timeline_create(1, 0, 0);
    spRGB2Timeline_setFrame(rgb2, 0, 1, 0, 0, 0, 0, 0, 0);
    struct Case {
        spTimeline* timeline;
        std::vector<float> dark;
    } cases[] = {
        {&rgba2->super.super, {1, 0, 0.5f}},
        {&rgb2->super.super, {1.5f, -0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        *slot->darkColor = spColor{0.1f, 0.2f, 0.3f, 1};
        // Both colours start away from the setup values in each round, so a timeline that wrote
        // nothing would fail, and the second case cannot pass on what the first one left.
        slot->color = spColor{0, 0, 0, 0};
        spTimeline_apply(c.timeline, s, 0, 0.5f, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
        EXPECT_EQ((std::vector<float>{slot->darkColor->r, slot->darkColor->g, slot->darkColor->b}), c.dark);
        EXPECT_EQ(slot->color.r, 2);              // the light copy is never clamped
        EXPECT_EQ(slot->color.b, -1);
    }
    // This depends on the three-channel case running last: it keeps the 0 set in the loop, where
    // restoring the setup would give 0.25. The one-colour RGB timeline does restore alpha in the
    // same situation.
    EXPECT_EQ(slot->color.a, 0);                  // the three-channel kind leaves alpha
    for (const Case& c : cases) spTimeline_dispose(c.timeline);
    spSkeleton_dispose(s);
}

TEST(SkeletonTimelines, IkSettingsAndDeform)
{
    SkeletonDataBuilder b({{"root", -1}, {"arm", 0, 10}, {"target", 0}});
    b.AddIk("ik", {1}, 2);
    b.AddSlot("mesh", 0, "m");
    spMeshAttachment* mesh = spMeshAttachment_create("m");
    // Two vertices as x, y pairs. The memory is zeroed, so the setup positions are (10, 0) and (0,
    // 0).
    mesh->super.vertices = SP_CALLOC(float, 4);
    mesh->super.verticesCount = 4;
    mesh->super.vertices[0] = 10;
    spSkin_setAttachment(b.AddSkin("default"), 0, "m", &mesh->super.super);
    spSkeleton* s = spSkeleton_create(b.Data());

    spIkConstraintTimeline* ik = spIkConstraintTimeline_create(1, 0, 0);
    // After the frame index and time come mix 0.5, softness 2, bend -1, compress on and stretch
    // off.
    spIkConstraintTimeline_setFrame(ik, 0, 0, 0.5f, 2, -1, 1, 0);
    spTimeline_apply(&ik->super.super, s, 0, 0, nullptr, nullptr, 0.5f, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_OUT);
    EXPECT_EQ(s->ikConstraints[0]->bendDirection, 1);    // mixing out with Setup: the data's
    // The mix is blended by alpha: 1 + (0.5 - 1) * 0.5 = 0.75. Bend direction and compress have no
    // in-between values, so they are taken whole, and the mix direction decides from where.
    EXPECT_FLOAT_EQ(s->ikConstraints[0]->mix, 0.75f);
    spTimeline_apply(&ik->super.super, s, 0, 0, nullptr, nullptr, 0.5f, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
    EXPECT_EQ(s->ikConstraints[0]->bendDirection, -1);   // mixing in: the key's
    EXPECT_EQ(s->ikConstraints[0]->compress, 1);

    spDeformTimeline* deform = spDeformTimeline_create(1, 4, 0, 0, &mesh->super.super);
    // Keys hold whole vertex positions, not offsets, because the timeline's mesh has no bone
    // weights.
    const float keyed[] = {20, 2, 2, 2};
    spDeformTimeline_setFrame(deform, 0, 0, keyed);
    spSlot* slot = s->slots[0];
    spTimeline_apply(&deform->super.super, s, 0, 0, nullptr, nullptr, 0.5f, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN);
    ASSERT_EQ(slot->deformCount, 4);
    EXPECT_FLOAT_EQ(slot->deform[0], 15);   // an empty buffer mixes as Setup: 10 + (20 - 10) / 2
    EXPECT_FLOAT_EQ(slot->deform[1], 1);
    // Made for no attachment, while the slot shows the mesh. At full alpha it would have written
    // 20, so a deform still at 15 shows that it was passed over.
    spDeformTimeline* other = spDeformTimeline_create(1, 4, 0, 0, nullptr);
    spDeformTimeline_setFrame(other, 0, 0, keyed);
    spTimeline_apply(&other->super.super, s, 0, 0, nullptr, nullptr, 1, SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN);
    EXPECT_FLOAT_EQ(slot->deform[0], 15);   // not this attachment's deform: nothing
    for (spTimeline* t : {&ik->super.super, &deform->super.super, &other->super.super}) spTimeline_dispose(t);
    spSkeleton_dispose(s);
}

}  // namespace
