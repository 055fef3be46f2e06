// Instance tracks: the instances a playing sequence makes for its instance-track
// keys, shown while their keyframe is under the head and placed, turned, scaled and
// tinted from the track's world matrix as numpy computes it
// (tests/data/sequence/make_instance_tracks.py); replacing the object of the keys by
// another object or by an existing instance; clean-up with the element, in the order
// of the record map's slots, whose hash of the walk's path is checked against Python
// (tests/data/sequence/make_snapshot_hashes.py).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/hash_map.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/run_state.h"
#include "core/timing.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "sequence/sequence_builtins.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/track_eval.h"
#include "sequence_support.h"
#include "support/output_capture.h"

namespace {

#include "../data/sequence/instance_tracks.inc"
#include "../data/sequence/snapshot_hashes.inc"

class InstanceTracks : public SequenceModel {
protected:
    enum { Ship, Rock };
    LoadedObjects objects{{{"ship", -1, {}}, {"rock", -1, {}}}};
    int32_t savedMaxId = room_maxid;

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        SequenceModel::SetUp();
        g_GameTimer.SetFrameRate(60.0);
        CLayerManager::Init();
        room_maxid = 100000;
        m_room = new CRoom();
        Run_Room = m_room;
        m_layer = CLayerManager::AddLayer(m_room, 0, "Seqs");
    }
    void TearDown() override
    {
        m_room->ClearAllInstances(false);
        Run_Room = nullptr;
        delete m_room;
        room_maxid = savedMaxId;
        SequenceModel::TearDown();
        FINALIZE_Sprite_Main();
    }
    // A sequence stepping one frame a step, with an instance track on top.
    CSequence* Sequence(float length, CSequenceInstanceTrack*& track)
    {
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_playbackMode = ePlayback_Loop;
        s->m_length = length;
        s->m_playbackSpeed = 1.0f;
        s->m_playbackSpeedType = 1;
        track = new CSequenceInstanceTrack();
        s->AddTrack(track, true);
        return s;
    }
    static void Key(CSequenceInstanceTrack* track, float at, float length, int object, bool stretch = false)
    {
        auto* k = new CInstanceTrackKey();
        k->m_objectIndex = object;
        ASSERT_TRUE(AddKeyframe(track->m_keyframeStore, at, length, stretch, k));
    }
    static void Real(CSequenceBaseTrack* parent, int builtin, std::vector<float> values)
    {
        auto* t = new CSequenceRealTrack();
        t->m_builtinName = builtin;
        auto* channels = new CHashMap<int, CRealTrackKey*, 0>();
        for (size_t i = 0; i < values.size(); ++i) {
            auto* k = new CRealTrackKey();
            k->m_channel = int(i);
            k->m_value = values[i];
            channels->Insert(int(i), k);
        }
        t->m_keyframeStore->AddKeyframe(0.0f, 0.0f, true, false, channels);
        parent->AddTrack(t, true);
    }
    static void Colour(CSequenceBaseTrack* parent, int builtin, uint32_t colour)
    {
        auto* t = new CSequenceColorTrack();
        t->m_builtinName = builtin;
        auto* k = new CColorTrackKey();
        k->m_colour = colour;
        ASSERT_TRUE(AddKeyframe(t->m_keyframeStore, 0.0f, 0.0f, true, k));
        parent->AddTrack(t, true);
    }
    CLayerSequenceElement* Place(CSequence* s, float head)
    {
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_sequenceIndex = s->m_id;
        e->m_headPosition = head;
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(m_room, m_layer, e, true);
        CLayerManager::BuildElementRuntimeData(m_room, m_layer, e);
        return e;
    }
    static CSequenceInstance* Of(CLayerSequenceElement* e) { return g_SequenceManager.GetInstanceFromID(e->m_instanceIndex); }
    void Step() { CSequenceManager::UpdateInstancesForRoom(m_room); }
    std::vector<CInstance*> InstancesOf(int object)
    {
        std::vector<CInstance*> found;
        for (CInstance* i = m_room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if (i->i_objectindex == object && !(i->m_Instflags & INSTFLAG_MARKED)) found.push_back(i);
        return found;
    }
    static bool Visible(CInstance* i) { return (i->m_Instflags & INSTFLAG_VISIBLE) != 0; }

    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
};

TEST_F(InstanceTracks, InstancesFollowTheWorldMatrixAndColourAsNumpy)
{
    for (const InstanceTrackCase& c : kInstanceTrackCases) {
        SCOPED_TRACE(testing::Message() << "element at " << c.ex << "," << c.ey << " angle " << c.eangle << " scale "
                                        << c.exscale << "," << c.eyscale);
        CSequenceInstanceTrack* track = nullptr;
        CSequence* s = Sequence(60.0f, track);
        Key(track, 0.0f, 0.0f, Ship, true);
        Real(track, eT_Position, {c.tx, c.ty});
        Real(track, eT_Rotation, {c.trotation});
        Real(track, eT_Scale, {c.txscale, c.tyscale});
        Colour(track, eT_BlendMultiply, c.tcolour);
        CLayerSequenceElement* e = Place(s, 0.0f);
        e->m_x = c.ex;
        e->m_y = c.ey;
        e->m_imageAngle = c.eangle;
        e->m_imageScaleX = c.exscale;
        e->m_imageScaleY = c.eyscale;
        e->m_imageBlend = 0xFF000000u | c.eblend;
        e->m_imageAlpha = c.ealpha;
        Step();
        const int32_t id = Of(e)->m_activeTracks->m_eval.instanceId;
        CInstance* i = CInstance::Find(id);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->i_objectindex, Ship);
        EXPECT_TRUE(Visible(i));
        EXPECT_TRUE(i->m_Instflags & INSTFLAG_IN_SEQUENCE);
        EXPECT_EQ(i->m_pSequenceInstance, Of(e));
        EXPECT_NEAR(i->i_x, c.x, 1e-3);
        EXPECT_NEAR(i->i_y, c.y, 1e-3);
        EXPECT_NEAR(i->i_imageangle, c.angle, 1e-3);
        EXPECT_NEAR(i->i_imagescalex, c.xscale, 1e-5);
        EXPECT_NEAR(i->i_imagescaley, c.yscale, 1e-5);
        EXPECT_EQ(i->i_imageblend, c.blend);
        EXPECT_FLOAT_EQ(i->i_imagealpha, c.alpha);
        // Freeing the element destroys the instance it made.
        CLayerManager::RemoveElement(m_room, e, false, true, false);
        EXPECT_TRUE(CInstance::Find(id) == nullptr || (CInstance::Find(id)->m_Instflags & INSTFLAG_MARKED));
    }
}

TEST_F(InstanceTracks, OnlyTheKeyUnderTheHeadShows)
{
    // Two keyframes holding the same object: two instances, one visible at a time.
    CSequenceInstanceTrack* track = nullptr;
    CSequence* s = Sequence(20.0f, track);
    Key(track, 0.0f, 10.0f, Ship);
    Key(track, 10.0f, 10.0f, Ship);
    Real(track, eT_Position, {40.0f, 30.0f});
    CLayerSequenceElement* e = Place(s, 0.0f);
    struct Case {
        int steps;
        float head;
        int visible;   // index of the shown instance in creation order
    };
    const Case cases[] = {{1, 1.0f, 0}, {8, 9.0f, 0}, {1, 10.0f, 1}, {9, 19.0f, 1}, {1, 0.0f, 0}};
    std::vector<CInstance*> made;
    for (const Case& c : cases) {
        for (int n = 0; n < c.steps; ++n) Step();
        if (made.empty()) made = InstancesOf(Ship);
        ASSERT_EQ(made.size(), 2u);
        ASSERT_EQ(Of(e)->m_headPosition, c.head);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(Visible(made[k]), k == c.visible) << "head " << c.head << " instance " << k;
            EXPECT_TRUE(made[k]->m_Instflags & INSTFLAG_IN_SEQUENCE);
        }
        EXPECT_EQ(Of(e)->m_activeTracks->m_eval.instanceId, made[c.visible]->i_id) << "head " << c.head;
        EXPECT_EQ(made[c.visible]->i_x, 40.0f);
        EXPECT_EQ(made[c.visible]->i_y, 30.0f);
    }
    // Pausing takes the instances out of the sequence until the next evaluation.
    Of(e)->Pause();
    for (CInstance* i : made) EXPECT_FALSE(i->m_Instflags & INSTFLAG_IN_SEQUENCE);
    EXPECT_EQ(InstancesOf(Ship).size(), 2u);
}

TEST_F(InstanceTracks, OverridesReplaceTheObjectOrTakeAnInstance)
{
    CInstance* existing = m_room->AddInstance(7.0f, 8.0f, Rock);
    ASSERT_NE(existing, nullptr);
    ASSERT_GE(existing->i_id, 10000);
    struct Case {
        int replacement;      // an object, or -1 for the existing instance
        int object;           // what the key's instance is
        bool survives;        // it stays when the element goes
    };
    for (const Case& c : {Case{Rock, Rock, false}, Case{-1, Rock, true}, Case{Ship, Ship, false}}) {
        const int replacement = c.replacement == -1 ? existing->i_id : c.replacement;
        SCOPED_TRACE(replacement);
        CSequenceInstanceTrack* track = nullptr;
        CSequence* s = Sequence(30.0f, track);
        Key(track, 0.0f, 0.0f, Ship, true);
        Real(track, eT_Position, {64.0f, 32.0f});
        CLayerSequenceElement* e = Place(s, 0.0f);
        std::vector<RValue> args(3);
        SetObjectResult(args[0], Of(e));
        SetReal(&args[1], Ship);
        SetReal(&args[2], replacement);
        RValue result;
        SetUndefined(&result);
        F_SequenceInstanceOverrideObject(result, nullptr, nullptr, 3, args.data());
        EXPECT_EQ(result.val, -1.0);
        Step();
        CInstance* i = CInstance::Find(Of(e)->m_activeTracks->m_eval.instanceId);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->i_objectindex, c.object);
        EXPECT_EQ(i == existing, c.replacement == -1);
        EXPECT_EQ(i->i_x, 64.0f);
        EXPECT_EQ(InstancesOf(Ship).size(), c.object == Ship ? 1u : 0u);
        const int32_t id = i->i_id;
        CLayerManager::RemoveElement(m_room, e, false, true, false);
        CInstance* after = CInstance::Find(id);
        EXPECT_EQ(after != nullptr && !(after->m_Instflags & INSTFLAG_MARKED), c.survives);
        if (c.survives) {
            EXPECT_FALSE(after->m_Instflags & INSTFLAG_IN_SEQUENCE);
        }
    }
}

// An override once the instances are set up: the key's own instance goes at once. Given
// an instance, the key uses it and does not own it; given an object, nothing is made
// for the key again while the sequence plays.
TEST_F(InstanceTracks, OverridesAfterSetUpDestroyTheOwnedInstanceAtOnce)
{
    for (const bool byInstance : {true, false}) {
        SCOPED_TRACE(byInstance ? "an instance" : "an object");
        CInstance* existing = m_room->AddInstance(7.0f, 8.0f, Rock);
        ASSERT_NE(existing, nullptr);
        CSequenceInstanceTrack* track = nullptr;
        CSequence* s = Sequence(30.0f, track);
        Key(track, 0.0f, 0.0f, Ship, true);
        CLayerSequenceElement* e = Place(s, 0.0f);
        Step();
        const std::vector<CInstance*> ships = InstancesOf(Ship);
        ASSERT_EQ(ships.size(), 1u);
        const int32_t owned = ships[0]->i_id;
        std::vector<RValue> args(3);
        SetObjectResult(args[0], Of(e));
        SetReal(&args[1], Ship);
        SetReal(&args[2], byInstance ? existing->i_id : Rock);
        RValue result;
        SetUndefined(&result);
        F_SequenceInstanceOverrideObject(result, nullptr, nullptr, 3, args.data());
        CInstance* gone = CInstance::Find(owned);
        EXPECT_TRUE(gone == nullptr || (gone->m_Instflags & INSTFLAG_MARKED)) << "destroyed by the override itself";
        for (int n = 0; n < 3; ++n) Step();
        EXPECT_TRUE(InstancesOf(Ship).empty());
        EXPECT_EQ(InstancesOf(Rock).size(), 1u) << "no instance made for the key";
        if (byInstance) {
            EXPECT_EQ(Of(e)->m_activeTracks->m_eval.instanceId, existing->i_id) << "the track drives the given one";
        }
        const int32_t kept = existing->i_id;
        CLayerManager::RemoveElement(m_room, e, false, true, false);
        CInstance* after = CInstance::Find(kept);
        EXPECT_TRUE(after != nullptr && !(after->m_Instflags & INSTFLAG_MARKED)) << "a given instance is not owned";
        m_room->ClearAllInstances(false);
    }
}

TEST_F(InstanceTracks, OverrideRefusesBadArguments)
{
    CSequenceInstanceTrack* track = nullptr;
    CSequence* s = Sequence(30.0f, track);
    Key(track, 0.0f, 0.0f, Ship, true);
    CLayerSequenceElement* e = Place(s, 0.0f);
    constexpr int32_t kSpriteRef = 0x1000001;
    struct Case {
        int argc;
        bool validInstance;
        RValue object;
        const char* message;
    };
    const Case cases[] = {
        {2, true, MakeRef(0x1000000, Ship), "sequence_instance_override_object() - wrong number of arguments"},
        {3, false, MakeRef(0x1000000, Ship), "sequence_instance_override_object() - specified sequence instance is not valid"},
        // The object is a strict reference: of its own type and below the object count.
        {3, true, MakeRef(kSpriteRef, Ship), "argument 2 incorrect type"},
        {3, true, MakeRef(0x1000000, 99), "argument 2 invalid reference to"},
        {3, true, MakeRef(0x1000000, -1), "argument 2 invalid reference to"},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        std::vector<RValue> args(3);
        if (c.validInstance) SetObjectResult(args[0], Of(e));
        else SetReal(&args[0], 3);
        args[1] = c.object;
        SetReal(&args[2], Rock);
        RValue result;
        SetUndefined(&result);
        const std::string report =
            errors.During([&] { F_SequenceInstanceOverrideObject(result, nullptr, nullptr, c.argc, args.data()); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.message << ": " << report;
    }
    // Nothing was replaced: the ship is made.
    Step();
    EXPECT_EQ(InstancesOf(Ship).size(), 1u);
    EXPECT_TRUE(InstancesOf(Rock).empty());
}

TEST_F(InstanceTracks, ImageSpeedTimesTheSpritesOwnSequence)
{
    // The sprite's sequence S: 30 frames a second, a loop of 8 showing frames 0 to 3
    // from keys 0, 2, 4, 6. The outer sequence runs at 15 a second with image speed 1,
    // so S runs twice as fast: outer head h shows frame trunc(2 h / 2) mod 4.
    CSequence* S = NewSpriteSequence();
    S->m_playbackMode = ePlayback_Loop;
    S->m_length = 8.0f;
    S->m_playbackSpeed = 30.0f;
    S->m_playbackSpeedType = 0;
    auto* frames = new CSequenceSpriteFramesTrack();
    for (int f = 0; f < 4; ++f) {
        auto* k = new CSpriteFramesTrackKey();
        k->m_imageIndex = f;
        ASSERT_TRUE(AddKeyframe(frames->m_keyframeStore, 2.0f * float(f), 2.0f, false, k));
    }
    S->AddTrack(frames, true);
    const int sprite = Sprite_AddEmpty("spr_timed");
    Sprite_Data(sprite)->i_numb = 4;
    Sprite_Data(sprite)->i_sequence = S;

    CSequenceInstanceTrack* track = nullptr;
    CSequence* s = Sequence(100.0f, track);
    s->m_playbackSpeed = 15.0f;
    s->m_playbackSpeedType = 0;
    Key(track, 0.0f, 0.0f, Ship, true);
    Real(track, eT_ImageSpeed, {1.0f});
    CLayerSequenceElement* e = Place(s, 0.0f);
    Step();
    CInstance* i = CInstance::Find(Of(e)->m_activeTracks->m_eval.instanceId);
    ASSERT_NE(i, nullptr);
    i->i_spriteindex = sprite;
    struct Case {
        float head;     // after the step (a quarter frame a step)
        float frame;
    };
    struct Pass {
        int mode;
        float speed;  // S's
        std::vector<Case> cases;
    } passes[] = {
        {ePlayback_Loop, 30.0f, {{1.0f, 1}, {1.75f, 1}, {3.0f, 3}, {5.0f, 1}, {7.5f, 3}}},
        // Played backwards, ping-pong reflects the distance's size: t = -2 h.
        {ePlayback_PingPong, -30.0f, {{1.0f, 1}, {1.75f, 1}, {5.0f, 3}}},
    };
    for (const Pass& p : passes) {
        S->m_playbackMode = p.mode;
        S->m_playbackSpeed = p.speed;
        for (const Case& c : p.cases) {
            Of(e)->m_headPosition = c.head - 0.25f;
            Step();
            ASSERT_EQ(Of(e)->m_headPosition, c.head);
            EXPECT_EQ(i->i_imageindex, c.frame) << "mode " << p.mode << " head " << c.head;
            EXPECT_EQ(i->i_imagespeed, 1.0f);
        }
    }
    // An outer sequence standing at speed 0 leaves the frame as it was: the ratio would
    // divide by that speed.
    s->m_playbackSpeed = 0.0f;
    i->i_imageindex = 2.0f;
    Step();
    EXPECT_EQ(i->i_imageindex, 2.0f);
}

TEST(SequenceStackSnapshot, HashesAndComparesAsPython)
{
    for (const SnapshotHashCase& c : kSnapshotHashCases) {
        std::vector<uint64_t> items = c.items;
        CSeqStackSnapshot key;
        key.m_count = int32_t(items.size());
        key.m_items = items.data();
        SCOPED_TRACE(testing::Message() << items.size() << " items");
        EXPECT_EQ(CHashMapCalculateHash(key), c.hash);
        if (c.kept != 0) {
            EXPECT_EQ((CHashMap<CSeqStackSnapshot, int, 3>::StoredHash(key)), c.kept);
        }
        EXPECT_TRUE(CHashMapCompareKeys(key, key));
        if (items.empty()) continue;
        // One item more or one item changed is another path.
        std::vector<uint64_t> longer = items;
        longer.push_back(0);
        std::vector<uint64_t> changed = items;
        changed.back() ^= 1ull << 40;             // outside the hashed word: only the comparison tells
        for (std::vector<uint64_t>* other : {&longer, &changed}) {
            CSeqStackSnapshot o;
            o.m_count = int32_t(other->size());
            o.m_items = other->data();
            EXPECT_FALSE(CHashMapCompareKeys(key, o));
        }
    }
}

// The element's instances are destroyed walking the instance map's slots (what their
// destroy events see), not in the order they were made.
TEST_F(InstanceTracks, CleanUpDestroysInTheRecordMapsSlotOrder)
{
    CSequenceInstanceTrack* track = nullptr;
    CSequence* s = Sequence(60.0f, track);
    for (int k = 0; k < 7; ++k) Key(track, 8.0f * float(k), 8.0f, k % 2 == 0 ? Ship : Rock);
    CLayerSequenceElement* e = Place(s, 0.0f);
    Step();
    CSequenceInstance* instance = Of(e);
    ASSERT_EQ(instance->m_instanceRecords.m_numUsed, 7);
    std::vector<int32_t> slotOrder;
    const auto& map = instance->m_instanceRecords;
    for (int32_t i = 0; i < map.m_curSize; ++i) {
        if (map.m_elements[i].hash == 0) continue;
        // Each record sits where its path's hash sends it: root, track, keyframe, key.
        EXPECT_EQ(map.m_elements[i].k.m_count, 4);
        EXPECT_EQ(map.m_elements[i].k.m_items[0], uint64_t(reinterpret_cast<uintptr_t>(s)));
        EXPECT_EQ(map.m_elements[i].k.m_items[3], uint64_t(reinterpret_cast<uintptr_t>(map.m_elements[i].v.key)));
        slotOrder.push_back(map.m_elements[i].v.instanceId);
    }
    static std::vector<int32_t> destroyed;
    static void (*original)(CInstance*) = nullptr;
    destroyed.clear();
    original = g_InstanceCommandHooks.destroy;
    g_InstanceCommandHooks.destroy = [](CInstance* i) {
        destroyed.push_back(i->i_id);
        original(i);
    };
    CLayerManager::RemoveElement(m_room, e, false, true, false);
    g_InstanceCommandHooks.destroy = original;
    EXPECT_EQ(destroyed, slotOrder);
}

// An instance's destroy event may give the sequence more keys and set them up (here an
// override of another object, which makes the new keys' instances): the record map
// grows and moves while the clean-up walks it, so the walk must read it afresh.
TEST_F(InstanceTracks, CleanUpWalksOnWhenADestroyEventAddsRecords)
{
    CSequenceInstanceTrack* track = nullptr;
    CSequence* s = Sequence(120.0f, track);
    Key(track, 0.0f, 8.0f, Ship);
    Key(track, 8.0f, 8.0f, Ship);
    CLayerSequenceElement* e = Place(s, 0.0f);
    Step();
    static CSequenceInstance* instance = nullptr;
    static CSequenceInstanceTrack* grown = nullptr;
    static void (*original)(CInstance*) = nullptr;
    static const void* before = nullptr;
    static const void* after = nullptr;
    instance = Of(e);
    grown = track;
    ASSERT_EQ(instance->m_instanceRecords.m_numUsed, 2);
    before = instance->m_instanceRecords.m_elements;
    after = nullptr;
    original = g_InstanceCommandHooks.destroy;
    g_InstanceCommandHooks.destroy = [](CInstance* i) {
        if (after == nullptr) {
            for (int k = 0; k < 12; ++k) Key(grown, 16.0f + 8.0f * float(k), 8.0f, Ship);
            std::vector<RValue> args(3);
            SetObjectResult(args[0], instance);
            SetReal(&args[1], Rock);
            SetReal(&args[2], Rock);
            RValue result;
            SetUndefined(&result);
            F_SequenceInstanceOverrideObject(result, nullptr, nullptr, 3, args.data());
            after = instance->m_instanceRecords.m_elements;
        }
        original(i);
    };
    CLayerManager::RemoveElement(m_room, e, false, true, false);
    g_InstanceCommandHooks.destroy = original;
    ASSERT_NE(after, nullptr) << "no instance was destroyed";
    EXPECT_NE(after, before) << "the records did not move: the walk was not put to the test";
}

}  // namespace
