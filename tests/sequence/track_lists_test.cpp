// The track lists' own operations: taking a track out of a sequence's or a track's
// list, a clip mask's replacement of its mask or subject, the curve and parameter
// lookups, and the key ranges of a track between two head positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"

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
