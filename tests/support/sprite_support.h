// Test helpers for instances that carry sprites: a sprite of one frame with a
// box and origin, skeleton data with or without a posed box, and a fixture that
// makes the global root and puts the collision rule set, object types and
// sprites back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/instance.h"
#include "core/qf_rect.h"
#include "draw/sprite.h"
#include "runner/object_main.h"
#include "skeleton/skeleton_instance.h"
#include "support/gc_support.h"
#include "support/skeleton_support.h"

// A sprite of one frame with the box (frame pixels, right and bottom inclusive) and
// origin; its size stays 1 x 1 unless a test sets it.
inline int AddSprite(float l, float t, float r, float b, int ox = 0, int oy = 0, int colkind = COLKIND_BOX)
{
    const int index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = Sprite_Data(index);
    sprite->i_numb = 1;
    sprite->i_bbox = {l, t, r, b};
    sprite->i_xorig = ox;
    sprite->i_yorig = oy;
    sprite->i_colkind = colkind;
    return index;
}

class InstanceSpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        m_compat = g_Collision_Compatibility_Mode;
    }
    void TearDown() override
    {
        FreeEveryObject();
        FINALIZE_Object_Main();
        FINALIZE_Sprite_Main();
        g_Collision_Compatibility_Mode = m_compat;
        CSkeletonSprite::ms_drawInstance = nullptr;
    }

    // Skeleton data the fixture keeps, with a bounding polygon over box when hasBox is set.
    CSkeletonSprite* AddSkeletonData(bool hasBox, tagQFRECT box = {})
    {
        m_skeletons.push_back(MakeSkeletonData(1.0f, hasBox, box));
        return m_skeletons.back().get();
    }

    static int AddSkeletonSprite(CSkeletonSprite* data)
    {
        const int index = AddSprite(0, 0, 0, 0, 0, 0, COLKIND_SKELETON);
        Sprite_Data(index)->i_kind = SPRITE_KIND_SKELETON;
        Sprite_Data(index)->i_skeleton = data;
        return index;
    }

    int32_t m_nextId = 1;
    bool m_compat = false;
    std::vector<std::unique_ptr<CSkeletonSprite>> m_skeletons;
};
