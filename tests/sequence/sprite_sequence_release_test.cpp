// A sprite owns its sequence: every way a sprite is cleared (deleted, replaced, another
// sprite assigned onto it, the game's end) lets the sequence go once, to the collector
// with collection on (it leaves the global roots) or deleted with collection off. A
// copy of a sprite never takes the source's sequence, so no two sprites let one go.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "draw/sprite.h"
#include "sequence/sequence.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"

namespace {

// Counts its deletions: a sequence released twice is counted twice (and caught by the
// sanitizers), one never released is never counted.
int g_probesDeleted = 0;
struct ProbeSequence : CSequence {
    ~ProbeSequence() override { ++g_probesDeleted; }
};

// A 2 x 2 opaque red image, as Pillow writes it.
const char kRedPng[] =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP8z8Dwn4GBgYGJAQoAHxcCAk+Uzr4AAAAASUVORK5CYII=";

class SpriteSequenceRelease : public SequenceModel, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        g_fGarbageCollection = GetParam() ? 1 : 0;
        g_probesDeleted = 0;
    }
    void TearDown() override
    {
        FINALIZE_Sprite_Main();
        SequenceModel::TearDown();
    }

    // A sprite of its own name carrying a probe sequence as the sprite records give it.
    int AddSequenced(const char* name)
    {
        const int index = Sprite_AddEmpty(name);
        auto* sequence = new ProbeSequence();
        if (g_fGarbageCollection) AddGlobalObject(sequence);
        Sprite_Data(index)->i_sequence = sequence;
        return index;
    }
};

TEST_P(SpriteSequenceRelease, EveryWayASpriteIsClearedLetsItsSequenceGoOnce)
{
    struct Case {
        const char* what;
        std::function<void(int sprite)> clear;
        bool slotKeepsSprite;
    };
    const Case cases[] = {
        {"cleared", [](int s) { Sprite_Data(s)->Clear(); }, true},
        {"deleted", [](int s) { EXPECT_TRUE(Sprite_Delete(s)); }, false},
        {"assigned onto", [](int s) { EXPECT_TRUE(Sprite_Assign(s, Sprite_AddEmpty("spr_plain"))); }, true},
        {"replaced by an image",
         [](int s) { EXPECT_TRUE(Sprite_Replace(s, kRedPng, 1, false, false, false, false, 0, 0)); }, true},
        {"destroyed with the list", [](int) { FINALIZE_Sprite_Main(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_probesDeleted = 0;
        const int sprite = AddSequenced("spr_owner");
        CSequence* sequence = Sprite_Data(sprite)->i_sequence;
        c.clear(sprite);
        if (c.slotKeepsSprite) {
            ASSERT_NE(Sprite_Data(sprite), nullptr);
            EXPECT_EQ(Sprite_Data(sprite)->i_sequence, nullptr);
        }
        if (g_fGarbageCollection) {
            // Left to the collector: no longer a root, not yet freed.
            EXPECT_FALSE(IsGlobalObject(sequence));
            EXPECT_EQ(g_probesDeleted, 0);
        } else {
            EXPECT_EQ(g_probesDeleted, 1);
        }
        // Nothing later lets it go again.
        Sequence_FreeSpriteSequences();
        FINALIZE_Sprite_Main();
        if (!g_fGarbageCollection) {
            EXPECT_EQ(g_probesDeleted, 1);
        }
    }
}

TEST_P(SpriteSequenceRelease, ACopyLeavesTheSourceItsSequence)
{
    const int source = AddSequenced("spr_source");
    CSequence* sequence = Sprite_Data(source)->i_sequence;
    const int duplicate = Sprite_Duplicate(source);
    const int assigned = Sprite_AddEmpty("spr_assigned");
    ASSERT_TRUE(Sprite_Assign(assigned, source));
    for (int copy : {duplicate, assigned}) {
        SCOPED_TRACE(copy);
        ASSERT_NE(Sprite_Data(copy), nullptr);
        EXPECT_EQ(Sprite_Data(copy)->i_sequence, nullptr);
        EXPECT_TRUE(Sprite_Delete(copy));
    }
    // The copies' ends left the source's sequence alone.
    EXPECT_EQ(Sprite_Data(source)->i_sequence, sequence);
    EXPECT_EQ(g_probesDeleted, 0);
    if (g_fGarbageCollection) {
        EXPECT_TRUE(IsGlobalObject(sequence));
    }
}

TEST_P(SpriteSequenceRelease, TheGameEndReleasesEachSequenceOnce)
{
    const int sprites[] = {AddSequenced("spr_a"), AddSequenced("spr_b"), Sprite_AddEmpty("spr_none")};
    CSequence* sequences[] = {Sprite_Data(sprites[0])->i_sequence, Sprite_Data(sprites[1])->i_sequence};
    // The game's end: the sequences go before the sprites.
    FINALIZE_Sequence_Main();
    for (int s : sprites) EXPECT_EQ(Sprite_Data(s)->i_sequence, nullptr) << s;
    for (CSequence* s : sequences) EXPECT_FALSE(IsGlobalObject(s));
    FINALIZE_Sprite_Main();
    if (g_fGarbageCollection) {
        EXPECT_EQ(g_probesDeleted, 0);
        FreeEveryObject();
        MakeGlobalRoot();
    }
    EXPECT_EQ(g_probesDeleted, 2);
}

INSTANTIATE_TEST_SUITE_P(Collector, SpriteSequenceRelease, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

}  // namespace
