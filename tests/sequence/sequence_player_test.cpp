// Playing sequence elements: head traces of the three playback modes against their
// closed forms, the speed rules, and the tree of evaluated tracks (positions, parent
// merges, nested sequences at their own rate).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/code_variable.h"
#include "core/layer_elements.h"
#include "core/timing.h"
#include "script/variable_access.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/track_eval.h"
#include "sequence_support.h"

namespace {

class SequencePlayer : public SequenceModel {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        g_GameTimer.SetFrameRate(60.0);
    }
    void TearDown() override
    {
        for (CLayerSequenceElement* e : m_elements) delete e;
        SequenceModel::TearDown();
    }
    CSequence* NewSequence(int mode, float length, float speed, int speedType)
    {
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_playbackMode = mode;
        s->m_length = length;
        s->m_playbackSpeed = speed;
        s->m_playbackSpeedType = speedType;
        return s;
    }
    // An element playing sequence s from head.
    CLayerSequenceElement* Play(CSequence* s, float head, float direction = 1.0f)
    {
        auto* e = new CLayerSequenceElement();
        m_elements.push_back(e);
        CSequenceInstance* i = g_SequenceManager.GetNewInstance();
        i->m_sequence = s->m_id;
        i->m_headPosition = head;
        i->m_headDirection = direction;
        e->m_instanceIndex = i->m_id;
        return e;
    }
    static CSequenceInstance* Instance(CLayerSequenceElement* e)
    {
        return g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    }
    // A real sub-track with one plain keyframe per channel value, held over the sequence.
    static CSequenceRealTrack* Param(CSequenceBaseTrack* parent, int builtin, std::vector<float> values)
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
        return t;
    }
    std::vector<CLayerSequenceElement*> m_elements;
};

TEST_F(SequencePlayer, HeadsFollowTheirModesClosedForm)
{
    struct Case {
        int mode;
        float start, direction;
        float head, newDirection;
        bool finished, wrapped;
    };
    // Length 60, one frame a step, from 59.5.
    const Case cases[] = {
        {0, 59.5f, 1, 60.0f, 1, true, true},
        {1, 59.5f, 1, 0.5f, 1, false, true},
        {2, 59.5f, 1, 59.5f, -1, false, true},
        {2, 0.5f, -1, 0.5f, 1, false, true},
        {0, 0.5f, -1, 0.0f, -1, true, true},
        {0, 20.0f, 1, 21.0f, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.start);
        CLayerSequenceElement* e = Play(NewSequence(c.mode, 60.0f, 1.0f, 1), c.start, c.direction);
        CSequenceManager::EvaluateLayerSequenceElement(e, false);
        CSequenceInstance* i = Instance(e);
        EXPECT_EQ(i->m_headPosition, c.head);
        EXPECT_EQ(i->m_headDirection, c.newDirection);
        EXPECT_EQ(i->m_finished, c.finished);
        EXPECT_EQ(i->m_wrapped, c.wrapped);
    }

    // Long traces: loop is the head modulo the length, ping-pong a triangle wave.
    // Quarter frames keep every sum exact.
    std::mt19937 rng(24110);
    for (int round = 0; round < 20; ++round) {
        const float step = float(std::uniform_int_distribution<int>(1, 40)(rng)) * 0.25f;
        const float start = float(std::uniform_int_distribution<int>(0, 239)(rng)) * 0.25f;
        CLayerSequenceElement* loop = Play(NewSequence(1, 60.0f, step, 1), start);
        CLayerSequenceElement* bounce = Play(NewSequence(2, 60.0f, step, 1), start);
        for (int n = 1; n <= 200; ++n) {
            CSequenceManager::EvaluateLayerSequenceElement(loop, false);
            CSequenceManager::EvaluateLayerSequenceElement(bounce, false);
            const double travelled = double(start) + n * double(step);
            ASSERT_EQ(Instance(loop)->m_headPosition, float(std::fmod(travelled, 60.0))) << "step " << n;
            const double p = std::fmod(travelled, 120.0);
            ASSERT_EQ(Instance(bounce)->m_headPosition, float(p < 60.0 ? p : 120.0 - p)) << "step " << n;
            // A head that lands exactly on 0 going back turns only once it would pass it.
            ASSERT_EQ(Instance(bounce)->m_headDirection, p > 0.0 && p < 60.0 ? 1.0f : -1.0f) << "step " << n;
        }
    }
}

TEST_F(SequencePlayer, SpeedsPerSecondAndPerStep)
{
    struct Case {
        float speed;
        int type;
        float scale;
        float advance;
    };
    const Case cases[] = {{30, 0, 1, 0.5f}, {2, 1, 1, 2.0f}, {30, 0, 0, 0.0f}, {60, 0, -1, -1.0f}};
    for (const Case& c : cases) {
        CLayerSequenceElement* e = Play(NewSequence(1, 600.0f, c.speed, c.type), 100.0f);
        Instance(e)->m_speedScale = c.scale;
        CSequenceManager::EvaluateLayerSequenceElement(e, false);
        EXPECT_EQ(Instance(e)->m_headPosition, 100.0f + c.advance) << "speed " << c.speed << " type " << c.type;
    }
    // A finished element is not evaluated again; a paused one only when changed.
    CLayerSequenceElement* once = Play(NewSequence(0, 10.0f, 1.0f, 1), 9.5f);
    CSequenceManager::EvaluateLayerSequenceElement(once, false);
    ASSERT_TRUE(Instance(once)->m_finished);
    Instance(once)->m_headPosition = 3.0f;
    CSequenceManager::EvaluateLayerSequenceElement(once, false);
    EXPECT_EQ(Instance(once)->m_headPosition, 3.0f);
}

TEST_F(SequencePlayer, TracksEvaluateIntoTheNodeTree)
{
    CSequence* inner = NewSequence(1, 10.0f, 60.0f, 0);
    auto* innerGraphic = new CSequenceGraphicTrack();
    inner->AddTrack(innerGraphic, true);

    CSequence* outer = NewSequence(1, 100.0f, 30.0f, 0);
    auto* group = new CSequenceGroupTrack();
    outer->AddTrack(group, true);
    Param(group, eT_Position, {100, 50});
    Param(group, eT_Gain, {0.5f});
    auto* graphic = new CSequenceGraphicTrack();
    group->AddTrack(graphic, true);
    Param(graphic, eT_Position, {10, 0});
    Param(graphic, eT_Gain, {0.5f});
    auto* disabled = new CSequenceGraphicTrack();
    disabled->AddTag(new TagDisable());
    group->AddTrack(disabled, true);
    auto* nested = new CSequenceSequenceTrack();
    group->AddTrack(nested, true);
    auto* key = new CSequenceTrackKey();
    key->m_sequenceId = inner->m_id;
    auto* channels = new CHashMap<int, CSequenceTrackKey*, 0>();
    channels->Insert(0, key);
    nested->m_keyframeStore->AddKeyframeCommon(0.0f, 50.0f, false, false, channels);

    CLayerSequenceElement* e = Play(outer, 4.0f);
    CSequenceManager::EvaluateLayerSequenceElement(e, false);
    CSequenceInstance* i = Instance(e);
    EXPECT_EQ(i->m_headPosition, 4.5f);
    TrackEvalNode* top = i->m_activeTracks;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->m_track, group);
    EXPECT_EQ(top->m_next, nullptr);
    TrackEvalNode* g = top->m_firstChild;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_track, graphic);
    EXPECT_EQ(g->m_parent, top);
    // The gains multiply down the tree; positions reach children through the matrix.
    EXPECT_EQ(g->m_eval.gain, 0.25f);
    EXPECT_EQ(g->m_eval.x, 10.0f);
    const qfMatrix world = qfMatrix::Multiply(g->m_eval.matrix, top->m_eval.matrix);
    EXPECT_FLOAT_EQ(world.m[12], 110.0f);
    EXPECT_FLOAT_EQ(world.m[13], 50.0f);
    // The disabled track takes no node: the nested sequence track comes next.
    TrackEvalNode* n = g->m_next;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_track, nested);
    EXPECT_EQ(n->m_eval.sequenceId, inner->m_id);
    // Scripts see the sequence the node plays through its "sequence".
    RValue playing{};
    Variable_GetValue_Direct(n, Code_Variable_FindAlloc_Slot_From_Name(nullptr, "sequence"), ARRAY_INDEX_NO_INDEX,
                             &playing, false, false);
    EXPECT_EQ(playing.Kind(), VALUE_OBJECT);
    EXPECT_EQ(playing.pObj, inner);
    FREE_RValue(&playing);
    ASSERT_NE(n->m_firstChild, nullptr);
    EXPECT_EQ(n->m_firstChild->m_track, innerGraphic);
    // The inner sequence runs at 60 frames a second inside one at 30: twice the rate.
    EXPECT_FLOAT_EQ(n->m_firstChild->m_eval.lastHead, 9.0f);
}

// The first pass runs on every visit, also while the head stands still: a text node's
// effects flag, set from outside, is worked out again from its effect values, and the
// anchor's share of the origin goes only into a fresh evaluation, so it does not grow.
TEST_F(SequencePlayer, TheFirstPassRunsOnEveryVisit)
{
    CSequence* s = NewSequence(1, 100.0f, 0.0f, 0);   // speed 0: the head stands
    auto* text = new CSequenceTextTrack();
    s->AddTrack(text, true);
    auto* key = new CTextTrackKey();
    key->m_channel = 0;
    key->m_origin = 4;                            // the centre of the block
    key->m_wrap = true;                           // the block is the frame
    auto* channels = new CHashMap<int, CTextTrackKey*, 0>();
    channels->Insert(0, key);
    text->m_keyframeStore->AddKeyframe(0.0f, 0.0f, true, false, channels);
    Param(text, eT_FrameSize, {40, 20});
    CLayerSequenceElement* e = Play(s, 10.0f);
    CSequenceManager::EvaluateLayerSequenceElement(e, false);
    TrackEvalNode* node = Instance(e)->m_activeTracks;
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_track, text);
    EXPECT_EQ(node->m_eval.xOrigin, 20.0f);
    EXPECT_EQ(node->m_eval.yOrigin, 10.0f);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        node->m_eval.textEffects->enabled = true;   // as a script's "effectsEnabled" = true
        CSequenceManager::EvaluateLayerSequenceElement(e, false);
        EXPECT_EQ(node->m_eval.lastHead, 10.0f);
        EXPECT_FALSE(node->m_eval.textEffects->enabled);
        EXPECT_EQ(node->m_eval.xOrigin, 20.0f);
        EXPECT_EQ(node->m_eval.yOrigin, 10.0f);
    }
}

// Once any text-effect track is evaluated, every effect is judged by its value: a text
// track with only a thickness of 0 turns on the glow and outline its record starts with
// (glow end 32, outline distance 1), and leaves the shadow, with no softness or offset, off.
TEST_F(SequencePlayer, AnyTextEffectTrackJudgesEveryEffectByItsValue)
{
    CSequence* s = NewSequence(1, 100.0f, 0.0f, 0);
    auto* text = new CSequenceTextTrack();
    s->AddTrack(text, true);
    auto* key = new CTextTrackKey();
    key->m_channel = 0;
    auto* channels = new CHashMap<int, CTextTrackKey*, 0>();
    channels->Insert(0, key);
    text->m_keyframeStore->AddKeyframe(0.0f, 0.0f, true, false, channels);
    Param(text, eT_TextEffect_Thickness, {0});
    CLayerSequenceElement* e = Play(s, 10.0f);
    CSequenceManager::EvaluateLayerSequenceElement(e, false);
    TrackEvalNode* node = Instance(e)->m_activeTracks;
    ASSERT_NE(node, nullptr);
    const TrackEvalTextEffects& fx = *node->m_eval.textEffects;
    EXPECT_TRUE(fx.glowEnabled);
    EXPECT_TRUE(fx.outlineEnabled);
    EXPECT_FALSE(fx.dropShadowEnabled);
    EXPECT_TRUE(fx.enabled);
}

}  // namespace
