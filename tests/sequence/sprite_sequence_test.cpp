// Instances whose sprite's frames come from the sprite's sequence: the animation moves
// the sequence position (wrapped by the sequence's mode) and shows the frames track's
// frame there; a frame set by a script moves the position to where that frame shows.
// The frames track used throughout holds frames 0, 1, 2, 3 at keys 0, 2, 4, 6 (length
// 2 each), so position p shows frame p / 2 and frame i shows at 2 i.
#include <gtest/gtest.h>

#include <cmath>

#include "core/instance.h"
#include "core/qf_value.h"
#include "core/timing.h"
#include "draw/sprite.h"
#include "runner/game_step.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"

namespace {

class SpriteSequences : public SequenceModel {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        g_GameTimer.SetFrameRate(60.0);
        m_sequence = NewSpriteSequence();
        m_sequence->m_playbackMode = ePlayback_Loop;
        m_sequence->m_length = 8.0f;
        m_sequence->m_playbackSpeed = 1.0f;
        m_sequence->m_playbackSpeedType = 1;
        auto* frames = new CSequenceSpriteFramesTrack();
        for (int f = 0; f < 4; ++f) {
            auto* k = new CSpriteFramesTrackKey();
            k->m_imageIndex = f;
            ASSERT_TRUE(AddKeyframe(frames->m_keyframeStore, 2.0f * float(f), 2.0f, false, k));
        }
        m_sequence->AddTrack(frames, true);
        const int index = Sprite_AddEmpty("spr_timed");
        CSprite* sprite = Sprite_Data(index);
        sprite->i_numb = 4;
        sprite->i_sequence = m_sequence;
        m_instance = CInstance::Alloc(0.0f, 0.0f, 100001, -1, false);
        m_instance->i_spriteindex = index;
    }
    void TearDown() override
    {
        delete m_instance;
        SequenceModel::TearDown();
        FINALIZE_Sprite_Main();
    }
    CSequence* m_sequence = nullptr;
    CInstance* m_instance = nullptr;
};

TEST_F(SpriteSequences, ImageIndicesMapToTheirKeyframes)
{
    struct Case {
        float index, position;
    };
    // f = frac(index / 4) (negative from the top), t = 4 f: key trunc(t) plus the rest of
    // its length; a rest within epsilon of 1 is the next key's start, the last key kept.
    const Case cases[] = {{0, 0}, {1, 2}, {1.5f, 3}, {3, 6}, {3.5f, 7}, {5, 2}, {-1, 6}, {-0.5f, 7}, {4, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(m_instance, c.index), c.position) << c.index;
    // Within epsilon of the next key: that key's start, but never past the last key.
    const double saved = g_TWSMathEpsilon;
    g_TWSMathEpsilon = 0.01;
    EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(m_instance, 1.99f), 4.0f);
    EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(m_instance, 3.99f), 6.0f);
    EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(m_instance, 1.9f), 3.8f);
    g_TWSMathEpsilon = saved;
    // Without a sequence the index is the position.
    Sprite_Data(m_instance->i_spriteindex)->i_sequence = nullptr;
    EXPECT_EQ(ConvertImageIndexToSequencePos(m_instance, 2.5f), 2.5f);
    Sprite_Data(m_instance->i_spriteindex)->i_sequence = m_sequence;
    // A sprite without frames has no fraction of its count to map: the index stays, not NaN.
    Sprite_Data(m_instance->i_spriteindex)->i_numb = 0;
    for (const float index : {0.0f, 2.5f, -1.0f})
        EXPECT_EQ(ConvertImageIndexToSequencePos(m_instance, index), index) << index;
    Sprite_Data(m_instance->i_spriteindex)->i_numb = 4;
}

TEST_F(SpriteSequences, AnimationFollowsTheSequenceAndScriptFrames)
{
    CInstance* i = m_instance;
    // One frame of the sequence a step: position n (mod 8), frame n / 2.
    for (int n = 1; n <= 10; ++n) {
        Instance_Animate(i);
        const float p = float(n % 8);
        ASSERT_EQ(i->i_sequencePos, p) << "step " << n;
        ASSERT_FLOAT_EQ(i->i_imageindex, p / 2.0f) << "step " << n;
    }
    // A script shows frame 3: the position jumps to 6, then the step advances it.
    i->i_imageindex = 3.0f;
    Instance_Animate(i);
    EXPECT_EQ(i->i_sequencePos, 7.0f);
    EXPECT_FLOAT_EQ(i->i_imageindex, 3.5f);
    // Half speed, per second: 30 frames a second at 60 steps a second.
    m_sequence->m_playbackSpeedType = 0;
    m_sequence->m_playbackSpeed = 30.0f;
    i->i_imagespeed = 2.0f;
    Instance_Animate(i);
    EXPECT_EQ(i->i_sequencePos, 0.0f);              // 7 + 1 wraps
    // Ping-pong turns at the end and comes back.
    m_sequence->m_playbackMode = ePlayback_PingPong;
    SetNewSequencePosition(i, 9.0f, false);
    EXPECT_EQ(i->i_sequencePos, 7.0f);
    EXPECT_EQ(i->i_sequenceDir, -1.0f);
    EXPECT_EQ(i->i_lastSequencePos, 0.0f);
}

}  // namespace
