// Test helpers for the sequence model: a fixture that gives the objects their root
// and empties the registries afterwards, and short builders of stores.
#pragma once

#include <gtest/gtest.h>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "support/gc_support.h"

class SequenceModel : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override
    {
        FINALIZE_Sequence_Main();
        g_fGarbageCollection = 1;
        FreeEveryObject();
    }

    // A sequence of a sprite's own, as the sprite records make them: a global root while
    // collection is on, and the sprite's to let go when it is cleared.
    static CSequence* NewSpriteSequence()
    {
        auto* sequence = new CSequence();
        if (g_fGarbageCollection) AddGlobalObject(sequence);
        return sequence;
    }

    // A keyframe of a store of key class K with one key on channel 0.
    template <typename K>
    static bool AddKeyframe(CKeyFrameStore<K*>* store, float key, float length, bool stretch = false, K* k = nullptr)
    {
        auto* channels = new CHashMap<int, K*, 0>();
        if (k == nullptr) k = new K();
        k->m_channel = 0;
        channels->Insert(0, k);
        if (store->AddKeyframeCommon(key, length, stretch, false, channels)) return true;
        delete channels;
        return false;
    }
};
