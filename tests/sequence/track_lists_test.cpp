// The track lists' own operations: taking a track out of a sequence's or a track's
// list, replacing an entry, a clip mask's replacement of its mask or subject, a track's
// tags, name number and id, the curve and parameter lookups, and the key ranges of a
// track between two head positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"
#include "support/output_capture.h"

namespace {

class TrackLists : public SequenceModel {
protected:
    // The list from its first entry, and from its last backwards, as ids; both must agree.
    template <typename Owner>
    static std::vector<int> Ids(CSequenceBaseTrack* head, CSequenceBaseTrack* tail, const Owner* owner)
    {
        std::vector<int> forward, backward;
        for (CSequenceBaseTrack* t = head; t != nullptr; t = t->m_next) {
            forward.push_back(t->m_trackId);
            EXPECT_EQ(t->m_parent, owner);
        }
        for (CSequenceBaseTrack* t = tail; t != nullptr; t = t->m_prev) backward.insert(backward.begin(), t->m_trackId);
        EXPECT_EQ(forward, backward);
        return forward;
    }
};

TEST_F(TrackLists, RemoveTrackTakesOnlyItsOwnEntriesOut)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    std::vector<CSequenceBaseTrack*> t;
    for (int i = 0; i < 3; ++i) {
        t.push_back(Sequence_NewTrack(eSTT_Graphic));
        s->AddTrack(t.back(), true);
    }
    CSequenceBaseTrack* other = Sequence_NewTrack(eSTT_Graphic);
    CSequenceBaseTrack* sub = Sequence_NewTrack(eSTT_Real);
    other->AddTrack(sub, true);
    s->RemoveTrack(sub);                          // another's: nothing
    EXPECT_EQ(sub->m_parent, other);
    struct Row {
        CSequenceBaseTrack* gone;
        std::vector<int> left;
    } rows[] = {{t[1], {t[0]->m_trackId, t[2]->m_trackId}}, {t[2], {t[0]->m_trackId}}, {t[0], {}}};
    for (const Row& r : rows) {
        s->RemoveTrack(r.gone);
        EXPECT_EQ(Ids(s->m_tracks, s->m_lastTrack, s), r.left);
        EXPECT_EQ(r.gone->m_parent, nullptr);
        EXPECT_EQ(r.gone->m_next, nullptr);
        EXPECT_EQ(r.gone->m_prev, nullptr);
    }
    other->RemoveTrack(sub);
    EXPECT_EQ(other->m_subTracks, nullptr);
    EXPECT_EQ(other->m_lastSubTrack, nullptr);
}

TEST_F(TrackLists, AClipMaskReplacesItsMaskOrSubjectInPlace)
{
    auto* clip = static_cast<CSequenceClipMaskTrack*>(Sequence_NewTrack(eSTT_ClipMask));
    CSequenceBaseTrack* mask = Sequence_NewTrack(eSTT_ClipMask_Mask);
    CSequenceBaseTrack* subject = Sequence_NewTrack(eSTT_ClipMask_Subject);
    clip->ReplaceTrack(mask, eSTT_ClipMask_Mask);          // none yet: appended
    clip->ReplaceTrack(subject, eSTT_ClipMask_Subject);
    EXPECT_EQ(Ids(clip->m_subTracks, clip->m_lastSubTrack, clip), (std::vector<int>{mask->m_trackId, subject->m_trackId}));
    // A new subject takes the old one's place, at the end of the list.
    CSequenceBaseTrack* next = Sequence_NewTrack(eSTT_ClipMask_Subject);
    clip->ReplaceTrack(next, eSTT_ClipMask_Subject);
    EXPECT_EQ(Ids(clip->m_subTracks, clip->m_lastSubTrack, clip), (std::vector<int>{mask->m_trackId, next->m_trackId}));
    EXPECT_EQ(subject->m_parent, nullptr);
    EXPECT_EQ(subject->m_prev, nullptr);
    // None in the mask's place takes the mask out.
    clip->ReplaceTrack(nullptr, eSTT_ClipMask_Mask);
    EXPECT_EQ(Ids(clip->m_subTracks, clip->m_lastSubTrack, clip), (std::vector<int>{next->m_trackId}));
    EXPECT_EQ(mask->m_parent, nullptr);
}

// Replacing entry i of a sequence's or a track's list: the new track takes entry i's
// neighbours and the list's ends, leaves its old list, and entry i leaves; a null
// track, a negative i or one past the list changes nothing, and neither does a track
// put into the place it already holds.
TEST_F(TrackLists, ReplaceTrackTakesTheEntrysPlace)
{
    struct Row {
        const char* what;
        int index;
        bool null;                                // no track given
        int moved;                                // -1: a fresh track; else the list's own entry
        std::vector<int> after;                   // positions in the original list; 9 the new track
        int gone;                                 // original position that left, or -1
    } rows[] = {
        {"first", 0, false, -1, {9, 1, 2}, 0},   {"middle", 1, false, -1, {0, 9, 2}, 1},
        {"last", 2, false, -1, {0, 1, 9}, 2},    {"null", 1, true, -1, {0, 1, 2}, -1},
        {"negative", -1, false, -1, {0, 1, 2}, -1}, {"past the end", 3, false, -1, {0, 1, 2}, -1},
        {"itself", 1, false, 1, {0, 1, 2}, -1},  {"a neighbour", 1, false, 2, {0, 2}, 1},
    };
    for (bool sequence : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(sequence ? "sequence, " : "track, ") + r.what);
            CSequence* s = g_SequenceManager.GetNewSequence();
            CSequenceBaseTrack* group = Sequence_NewTrack(eSTT_Group);
            CSequenceBaseTrack* elsewhere = Sequence_NewTrack(eSTT_Group);
            std::vector<CSequenceBaseTrack*> t;
            for (int i = 0; i < 3; ++i) {
                t.push_back(Sequence_NewTrack(eSTT_Graphic));
                if (sequence) s->AddTrack(t.back(), true);
                else group->AddTrack(t.back(), true);
            }
            CSequenceBaseTrack* fresh = Sequence_NewTrack(eSTT_Graphic);
            elsewhere->AddTrack(fresh, true);
            CSequenceBaseTrack* given = r.null ? nullptr : r.moved >= 0 ? t[size_t(r.moved)] : fresh;
            if (sequence) s->ReplaceTrack(given, r.index);
            else group->ReplaceTrack(given, r.index);

            std::vector<int> want;
            for (int p : r.after) want.push_back(p == 9 ? fresh->m_trackId : t[size_t(p)]->m_trackId);
            const std::vector<int> got = sequence ? Ids(s->m_tracks, s->m_lastTrack, s)
                                                  : Ids(group->m_subTracks, group->m_lastSubTrack, group);
            EXPECT_EQ(got, want);
            EXPECT_EQ(sequence ? s->GetNumTracks() : group->GetNumTracks(), int32_t(want.size()));
            const bool took = given == fresh && r.gone >= 0;
            EXPECT_EQ(elsewhere->GetNumTracks(), took ? 0 : 1);
            if (r.gone >= 0) {
                EXPECT_EQ(t[size_t(r.gone)]->m_parent, nullptr);
                EXPECT_EQ(t[size_t(r.gone)]->m_next, nullptr);
                EXPECT_EQ(t[size_t(r.gone)]->m_prev, nullptr);
            }
        }
    }
}

TEST_F(TrackLists, TagsNamesIdsAndClipMaskParts)
{
    CSequenceBaseTrack* track = Sequence_NewTrack(eSTT_Graphic);
    // Hidden twice is one tag; shown again removes it. Disabling is the same.
    track->setVisible(false);
    track->setVisible(false);
    track->setEnabled(false);
    EXPECT_FALSE(track->visible());
    EXPECT_FALSE(track->enabled());
    EXPECT_EQ(track->m_tags->m_numUsed, 2);
    track->setVisible(true);
    EXPECT_TRUE(track->visible());
    EXPECT_FALSE(track->enabled());
    EXPECT_EQ(track->m_tags->m_numUsed, 1);
    track->setEnabled(true);
    track->setEnabled(true);
    EXPECT_TRUE(track->enabled());

    const struct {
        const char* name;
        int32_t number;
    } names[] = {{"IMAGE_Index", 18}, {"image_angle", 8}, {"Rotation", 8}, {"imageindex", 0}, {nullptr, 0}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name != nullptr ? n.name : "(none)");
        MemoryManager::Free(track->m_name);
        track->m_name = Sequence_CopyText(n.name);
        track->m_builtinName = 99;
        track->AssignBuiltinTrackName();
        EXPECT_EQ(track->m_builtinName, n.number);
    }

    const int32_t next = g_CurrTrackID;
    EXPECT_EQ(GetTrackID(), next);
    EXPECT_EQ(Sequence_NewTrack(eSTT_Bool)->m_trackId, next + 1);

    auto* clip = static_cast<CSequenceClipMaskTrack*>(Sequence_NewTrack(eSTT_ClipMask));
    EXPECT_EQ(clip->GetMaskTrack(), nullptr);
    EXPECT_EQ(clip->GetSubjectTrack(), nullptr);
    CSequenceBaseTrack* subjects[] = {Sequence_NewTrack(eSTT_ClipMask_Subject), Sequence_NewTrack(eSTT_ClipMask_Subject)};
    CSequenceBaseTrack* mask = Sequence_NewTrack(eSTT_ClipMask_Mask);
    for (CSequenceBaseTrack* t : {track, subjects[0], mask, subjects[1]}) clip->AddTrack(t, true);
    EXPECT_EQ(clip->GetMaskTrack(), mask);
    EXPECT_EQ(clip->GetSubjectTrack(), subjects[0]);
}

// Links that come back on themselves end the walk after a bounded number of steps, and
// the store is still one of the chain's.
TEST_F(TrackLists, ALinkChainThatLoopsBackStillGivesAStore)
{
    const struct {
        const char* what;
        int length;
    } rows[] = {{"a track linked to itself", 1}, {"two tracks linking each other", 2}, {"a ring of three", 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<CSequenceBaseTrack*> ring;
        for (int i = 0; i < row.length; ++i) ring.push_back(Sequence_NewTrack(eSTT_Real));
        for (int i = 0; i < row.length; ++i) ring[i]->AddTag(new TagLink(ring[(i + 1) % row.length]->m_trackId));
        IKeyframeStore* store = ring[0]->getKeyframes();
        bool ours = false;
        for (CSequenceBaseTrack* t : ring) ours = ours || store == t->getKeyframeStore();
        EXPECT_TRUE(ours);
        EXPECT_NE(store, nullptr);
    }
}

// A link to a track not made yet finds nothing, and the track once it is made.
TEST_F(TrackLists, ALinkToATrackNotYetMadeResolvesOnceItExists)
{
    CSequenceBaseTrack* early = Sequence_NewTrack(eSTT_Real);
    const int32_t future = g_CurrTrackID;          // the id the next track takes
    early->AddTag(new TagLink(future));
    EXPECT_EQ(early->getLinkedTrack(), nullptr);
    EXPECT_EQ(early->getKeyframes(), early->getKeyframeStore()) << "its own keyframes meanwhile";
    CSequenceBaseTrack* later = Sequence_NewTrack(eSTT_Real);
    ASSERT_EQ(later->m_trackId, future);
    EXPECT_EQ(early->getLinkedTrack(), later);
    EXPECT_EQ(early->getKeyframes(), later->getKeyframeStore());
}

// A sequence whose sequence track names the sequence itself still lists its instance
// track's objects, once each.
TEST_F(TrackLists, ASequenceNestingItselfListsItsObjectsOnce)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* instances = static_cast<CSequenceInstanceTrack*>(Sequence_NewTrack(eSTT_Instance));
    const int32_t placed[] = {4, 9, 4};
    for (int i = 0; i < 3; ++i) {
        auto* k = new CInstanceTrackKey();
        k->m_objectIndex = placed[i];
        ASSERT_TRUE(AddKeyframe(instances->m_keyframeStore, 2.0f * float(i), 1.0f, false, k));
    }
    auto* nested = static_cast<CSequenceSequenceTrack*>(Sequence_NewTrack(eSTT_Sequence));
    auto* self = new CSequenceTrackKey();
    self->m_sequenceId = s->m_id;
    ASSERT_TRUE(AddKeyframe(nested->m_keyframeStore, 0.0f, 1.0f, false, self));
    s->AddTrack(nested, true);
    s->AddTrack(instances, true);
    int32_t count = 0;
    int32_t* objects = s->GetObjectIDs(count);
    EXPECT_EQ(std::vector<int32_t>(objects, objects + count), (std::vector<int32_t>{4, 9}));
    MemoryManager::Free(objects);
}

// A track whose parent is neither a sequence nor a track is reported and joins its new
// owner all the same; the old parent is left as it was.
TEST_F(TrackLists, ATrackWithAnInvalidParentIsReportedAndStillAdded)
{
    ErrorCapture errors;
    ShownErrors shown;
    CAnimCurve* notAnOwner = g_AnimCurveManager.GetNewCurve();
    const struct {
        const char* what;
        bool toSequence;
    } rows[] = {{"into a sequence", true}, {"into a track", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CSequence* s = g_SequenceManager.GetNewSequence();
        CSequenceBaseTrack* owner = Sequence_NewTrack(eSTT_Graphic);
        CSequenceBaseTrack* track = Sequence_NewTrack(eSTT_Real);
        track->m_parent = notAnOwner;
        const std::string report = errors.During([&] {
            if (row.toSequence) s->AddTrack(track, true);
            else owner->AddTrack(track, true);
        });
        EXPECT_NE(report.find("Sequence track has invalid parent"), std::string::npos) << report;
        if (row.toSequence) {
            EXPECT_EQ(Ids(s->m_tracks, s->m_lastTrack, s), std::vector<int>{track->m_trackId});
        } else {
            EXPECT_EQ(Ids(owner->m_subTracks, owner->m_lastSubTrack, owner), std::vector<int>{track->m_trackId});
        }
        EXPECT_EQ(notAnOwner->m_numChannels, 0);
    }
}

TEST_F(TrackLists, CurveAndParameterLookups)
{
    CSequenceBaseTrack* track = Sequence_NewTrack(eSTT_Graphic);
    CAnimCurve* a = g_AnimCurveManager.GetNewCurve();
    CAnimCurve* b = g_AnimCurveManager.GetNewCurve();
    track->AddCurve(a);
    track->AddCurve(b);
    EXPECT_EQ(track->GetCurve(b->m_id), b);
    EXPECT_EQ(track->GetCurve(a->m_id), a);
    EXPECT_EQ(track->GetCurve(99), nullptr);
    CSequenceBaseTrack* x = Sequence_NewTrack(eSTT_Real);
    CSequenceBaseTrack* y = Sequence_NewTrack(eSTT_Real);
    x->m_builtinName = y->m_builtinName = 14;     // "position"
    track->AddTrack(x, true);
    track->AddTrack(y, true);
    int index = 7;
    EXPECT_EQ(track->GetRemappedParameter(14, index), x);
    EXPECT_EQ(track->GetRemappedParameter(8, index), nullptr);
    EXPECT_EQ(index, 7);
}

// With the collector off a deleted track deletes the curves of its list that the curve
// registry still holds, and leaves alone one that already left it (freed there, or held
// by another list).
TEST_F(TrackLists, WithoutTheCollectorATrackDeletesOnlyItsRegisteredCurves)
{
    static int deleted = 0;
    struct CountedCurve : CAnimCurve {
        ~CountedCurve() override { ++deleted; }
    };
    g_fGarbageCollection = 0;
    deleted = 0;
    CAnimCurve* registered = g_AnimCurveManager.GetNewCurve();
    const int32_t id = registered->m_id;
    auto* loose = new CountedCurve();
    CSequenceBaseTrack* track = Sequence_NewTrack(eSTT_Real);
    track->AddCurve(registered);
    track->AddCurve(loose);
    SequenceObject_Delete(track);                 // the registered one goes with it
    EXPECT_EQ(g_AnimCurveManager.GetCurveFromID(id), nullptr);
    EXPECT_EQ(deleted, 0);
    delete loose;
    EXPECT_EQ(deleted, 1);
}

// The ranges are the store's for the sequence's mode and length, at the sequence's speed
// times the scale, from the last head to the head; a negative speed turns the direction.
TEST_F(TrackLists, KeyRangesOfATrackFollowTheSequencesSpeed)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 60.0f;
    s->m_playbackSpeed = 1.5f;
    auto* track = static_cast<CSequenceGraphicTrack*>(Sequence_NewTrack(eSTT_Graphic));
    for (float key : {0.0f, 10.0f, 20.0f, 40.0f}) ASSERT_TRUE(AddKeyframe<CGraphicTrackKey>(track->m_keyframeStore, key, 5.0f));
    struct Row {
        float head, lastHead, direction, scale;
        float rate, storeDirection;                // what the store is asked with
    } rows[] = {
        {22, 5, 1, 1, 1.5f, 1}, {22, 5, 1, 2, 3.0f, 1}, {5, 45, -1, -1, 1.5f, 1}, {45, 5, 1, -2, 3.0f, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scale);
        int starts[2], ends[2], wantStarts[2], wantEnds[2];
        ASSERT_TRUE(GetTrackKeyRanges(r.head, r.lastHead, r.direction, r.scale, track, s, starts, ends));
        track->m_keyframeStore->GetKeyframeIndexRanges(s->m_playbackMode, r.rate, s->m_length, r.lastHead, r.head,
                                                       r.storeDirection, wantStarts, wantEnds, false, false);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(starts[k], wantStarts[k]);
            EXPECT_EQ(ends[k], wantEnds[k]);
        }
    }
    int starts[2], ends[2];
    EXPECT_FALSE(GetTrackKeyRanges(1.0f, 0.0f, 1.0f, 1.0f, nullptr, s, starts, ends));
    EXPECT_FALSE(GetTrackKeyRanges(1.0f, 0.0f, 1.0f, 1.0f, track, nullptr, starts, ends));
    EXPECT_FALSE(GetTrackKeyRanges(1.0f, 0.0f, 1.0f, 1.0f, Sequence_NewTrack(eSTT_ClipMask), s, starts, ends));
}

}  // namespace
