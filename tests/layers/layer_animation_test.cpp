// A step of layer element animation: backgrounds, sprite elements with and without a
// frames sequence, and the walk that a deactivated instance ends on room layers.
#include <string>
#include <tuple>

#include "layer_fixture.h"
#include "core/gc_containers.h"
#include "sequence/sequence.h"
#include "support/borrowed_sequence.h"
#include "support/sprite_support.h"

namespace {

class LayerAnimation : public LayerRoom {
protected:
    void TearDown() override
    {
        LayerRoom::TearDown();
        FINALIZE_Sprite_Main();
    }
    // A sprite of `frames` frames at `speed` frames per second (or per step).
    static int FramesSprite(int frames, float speed, int speedType)
    {
        const int index = AddSprite(0, 0, 0, 0);
        Sprite_Data(index)->i_numb = frames;
        Sprite_Data(index)->i_playbackspeed = speed;
        Sprite_Data(index)->i_playbackspeedtype = speedType;
        return index;
    }
    CLayerBackgroundElement* Background(CLayer* layer, int sprite, float index, float speed, int speedType)
    {
        auto* e = CLayerManager::GetNewBackgroundElement();
        e->m_pBackground = new CBackTW2();
        e->m_pBackground->index = sprite;
        e->m_pBackground->imageIndex = index;
        e->m_pBackground->imageSpeed = speed;
        e->m_pBackground->speedType = speedType;
        CLayerManager::AddNewElement(m_room, layer, e, false);
        return e;
    }
};

TEST_F(LayerAnimation, BackgroundsAdvanceAndWrapOnce)
{
    const int four = FramesSprite(4, 0, 0);
    const struct {
        float index, speed;
        int speedType;
        double fps;
        float expected;
    } cases[] = {
        {3.5f, 1, 1, 60, 0.5f},   {0.5f, -1, 1, 60, 3.5f}, {9, 0, 1, 60, 5},     // one wrap a step
        {1, 1, 1, 0, 2},          {1, 30, 0, 60, 1.5f},    {1, 30, 0, 0, 1},     // no advance at fps 0
        {-1, 30, 0, 0, 3},        {2, -120, 0, 60, 0},                           // ... but the wrap
    };
    for (const auto& c : cases) {
        CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
        CLayerBackgroundElement* e = Background(layer, four, c.index, c.speed, c.speedType);
        AnimateLayerElements(layer, c.fps);
        EXPECT_FLOAT_EQ(e->m_pBackground->imageIndex, c.expected) << c.index << " + " << c.speed << " type " << c.speedType;
    }
}

TEST_F(LayerAnimation, SpriteElementsFollowTheirSpritesSpeed)
{
    const struct {
        float playback;
        int type;
        float imageSpeed, index;
        double fps;
        float expected;
    } cases[] = {
        {30, 0, 1, 0, 60, 0.5f}, {30, 0, 2, 3.5f, 60, 0.5f}, {0.25f, 1, 1, 1, 60, 1.25f}, {0.25f, 1, 1, 1, 0, 1},
        {30, 0, 1, 5, 0, 1},     {30, 0, 1, -1, 0, 3},                           // no advance at fps 0, but the wrap
    };
    for (const auto& c : cases) {
        const int sprite = FramesSprite(4, c.playback, c.type);
        CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
        auto* e = CLayerManager::GetNewSpriteElement();
        e->m_spriteIndex = sprite;
        e->m_imageIndex = c.index;
        e->m_imageSpeed = c.imageSpeed;
        CLayerManager::AddNewElement(m_room, layer, e, false);
        AnimateLayerElements(layer, c.fps);
        EXPECT_FLOAT_EQ(e->m_imageIndex, c.expected) << c.playback << " type " << c.type;
    }
}

TEST_F(LayerAnimation, ASequenceDrivenSpriteShowsTheKeyUnderItsHead)
{
    // A looping sequence of 4 frames with keys at 0 (2 long, frame 4) and 3 (1 long,
    // frame 7): nothing covers 2..3; between keys the frame runs on toward the next.
    const int sprite = FramesSprite(2, 1, 1);
    // A collected object: the global container keeps it until the teardown frees everything.
    auto* sequence = new CSequence();
    AddGlobalObject(sequence);
    sequence->m_length = 4;
    sequence->m_playbackMode = ePlayback_Loop;
    auto* track = new CSequenceSpriteFramesTrack();
    sequence->AddTrack(track, true);
    for (auto [at, length, frame] : {std::tuple{0.0f, 2.0f, 4}, std::tuple{3.0f, 1.0f, 7}}) {
        auto* key = new CSpriteFramesTrackKey();
        key->m_imageIndex = frame;
        auto* channels = new CHashMap<int, CSpriteFramesTrackKey*, 0>();
        channels->Insert(0, key);
        track->m_keyframeStore->AddKeyframeCommon(at, length, false, false, channels);
    }
    BorrowedSequence borrowed(sprite, sequence);
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
    auto* e = CLayerManager::GetNewSpriteElement();
    e->m_spriteIndex = sprite;
    CLayerManager::AddNewElement(m_room, layer, e, false);
    const float expected[] = {5, -1, 7, 4, 5};    // heads 1, 2, 3, 4 -> 0 (looped), 1
    for (float index : expected) {
        AnimateLayerElements(layer, 60);
        EXPECT_FLOAT_EQ(e->m_imageIndex, index) << e->m_sequencePos;
    }
    // At 0 frames per second a per-second speed moves nothing: divided by 0 the head
    // would run off to infinity.
    Sprite_Data(sprite)->i_playbackspeedtype = 0;
    const float head = e->m_sequencePos;
    AnimateLayerElements(layer, 0);
    EXPECT_FLOAT_EQ(e->m_sequencePos, head);
    borrowed.GiveBack();
}

TEST_F(LayerAnimation, ADeactivatedInstanceEndsTheWalkOnRoomLayersOnly)
{
    const int four = FramesSprite(4, 0, 0);
    for (int kind : {LAYER_TYPE_ROOM, LAYER_TYPE_UI}) {
        CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr, kind);
        CLayerBackgroundElement* before = Background(layer, four, 0, 1, 1);
        CInstance* instance = MakeInstance(0);
        CLayerManager::AddInstanceToLayer(m_room, layer, instance);
        instance->m_Instflags |= INSTFLAG_DEACTIVATED;
        // Put a background after the instance.
        CLayerBackgroundElement* after = Background(layer, four, 0, 1, 1);
        layer->m_elements.Remove(after);
        layer->m_elements.Add(after);
        layer->m_elements.Remove(before);
        layer->m_elements.AddHead(before);
        AnimateLayerElements(layer, 60);
        EXPECT_EQ(before->m_pBackground->imageIndex, 1.0f) << kind;
        EXPECT_EQ(after->m_pBackground->imageIndex, kind == LAYER_TYPE_ROOM ? 0.0f : 1.0f) << kind;
    }
}

}  // namespace
