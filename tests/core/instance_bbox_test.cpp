// Instance bounding boxes under both rule sets: plain, scaled, mirrored and
// rotated sprite boxes, masks, nine-slice sprites, skeletons, and boxes that
// cannot be entered in the collision tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/instance.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "skeleton/skeleton_instance.h"
#include "support/float_reference.h"
#include "support/gc_support.h"
#include "support/nineslice_support.h"
#include "support/output_capture.h"
#include "support/collision_support.h"
#include "support/sprite_support.h"

namespace {

// The box of the local extents x0..x1, y0..y1 turned by angle degrees about the
// origin at (x, y): extremes over the four turned corners.
tagQFRECT TurnedCorners(float x0, float x1, float y0, float y1, float x, float y, float angle, bool compat)
{
    // Screen y grows downward and the sine is subtracted from it, so a positive angle turns
    // counterclockwise on screen. At 90 degrees the corner (16, 0) lands 16 above the origin, not
    // below it.
    const float a = angle * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // The box starts inside out, so the first corner sets all four sides and later corners can
    // only widen it.
    tagQFRECT box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    // Trying each pairing of the extents makes their order irrelevant: a negative scale may pass
    // x0 greater than x1 and the result is still an ordered box.
    for (float cx : {x0, x1}) {
        for (float cy : {y0, y1}) {
            const float across = x + cx * c + cy * s;
            const float down = y + cy * c - cx * s;
            box.left = std::min(box.left, across);
            box.right = std::max(box.right, across);
            box.top = std::min(box.top, down);
            box.bottom = std::max(box.bottom, down);
        }
    }
    // The whole-pixel rule names the last covered pixel, so one is taken off right and bottom, and
    // only after rounding. Edges 100 and 116 become 100 and 115.
    if (compat) {
        box.left = RefRound(box.left);
        box.top = RefRound(box.top);
        box.right = RefRound(box.right) - 1.0f;
        box.bottom = RefRound(box.bottom) - 1.0f;
    }
    return box;
}

::testing::AssertionResult SameBox(const tagQFRECT& got, const tagQFRECT& want)
{
    // The comparison is exact, with no tolerance. Equal infinities match but a NaN side never
    // does, so expected values have to be built with float arithmetic that rounds the same way as
    // the code under test.
    if (got.left == want.left && got.top == want.top && got.right == want.right && got.bottom == want.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.left << ", " << got.top << ", " << got.right << ", "
                                         << got.bottom << "; want " << want.left << ", " << want.top << ", "
                                         << want.right << ", " << want.bottom;
}

bool Entered(CInstance* inst) { return InCollisionTree(inst); }

// ---------------------------------------------------------------- fixture

class InstanceBBox : public InstanceSpriteTest {
protected:
    // By default of a type with collision events, so that a box with a shape is entered.
    CInstance* Make(float x, float y) { return Make(x, y, CollidingType()); }
    // The running number gives each instance of a test its own id. Passing -1 as the object makes
    // an instance without a type, which the non-finite test uses.
    CInstance* Make(float x, float y, int object) { return new CInstance(x, y, 100000 + m_nextId++, object, false); }

    // Adds the type on the first call and hands the same index to later ones, so instances made by
    // the two-argument Make share one type. Entry in the tree depends on the type's flag as well
    // as on a shape, hence the flag is set before any instance exists.
    int CollidingType()
    {
        if (m_collidingType < 0) {
            m_collidingType = Object_Add();
            g_ObjectHash->FindObject(m_collidingType)->m_Flags |= OBJECT_FLAG_IN_COLLISION;
        }
        return m_collidingType;
    }
    // Negative means not made yet. GoogleTest builds a new fixture object for each test, so the
    // cached index is not carried from one test to the next.
    int m_collidingType = -1;

    // A 32 x 32 sprite with 8-pixel nine-slice margins.
    static int AddNineSlice(float l, float t, float r, float b, int ox = 0, int oy = 0)
    {
        // The collision box may be smaller than the image, as with 4..27 in a 32-pixel sprite, so
        // width and height are set separately from it. The nine-slice layout measures its margins
        // from the image's edges, not from the box's.
        const int index = AddSprite(l, t, r, b, ox, oy);
        CSprite* sprite = Sprite_Data(index);
        sprite->i_width = 32;
        sprite->i_height = 32;
        sprite->Set_NineSliceData(NewNineSlice(8, 8, 8, 8));
        return index;
    }

    // Used by name only in the non-finite test, where During returns the text reported while its
    // lambda runs.
    ErrorCapture m_errors;
};

// ---------------------------------------------------------------- plain boxes

TEST_F(InstanceBBox, NoShapeIsThePointAndStaysOutOfTheTree)
{
    const int sprite = AddSprite(0, 0, 15, 15);
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        // With -1 the block below is skipped and the instance has neither sprite nor mask. With 77
        // it does have a valid sprite, which shows that a mask naming nothing still replaces the
        // sprite instead of falling back to it. Fewer than 78 sprites may exist for this to hold.
        for (int mask : {-1, 77}) {   // no sprite at all; a mask that names no sprite
            CInstance* inst = Make(3.5f, 4.25f);
            if (mask >= 0) {
                inst->SetSpriteIndex(sprite);
                inst->Set_MaskIndex(mask);
            }
            // Set by hand beforehand, so that finding it clear afterwards proves the computation
            // removed it.
            inst->m_Instflags |= INSTFLAG_PRECISE;
            inst->Compute_BoundingBox(true);
            // The point stays fractional under both rules: 3.5 and 4.25 are not rounded in
            // whole-pixel mode either.
            EXPECT_TRUE(SameBox(inst->i_bbox, {3.5f, 4.25f, 3.5f, 4.25f})) << compat << " mask " << mask;
            // The type does have collision events, so the missing shape is what keeps the instance
            // out.
            EXPECT_FALSE(Entered(inst));
            EXPECT_EQ(inst->m_Instflags & (INSTFLAG_PRECISE | INSTFLAG_BBOX_DIRTY), 0u);
        }
    }
}

TEST_F(InstanceBBox, UnrotatedBoxesUnderBothRules)
{
    // The sprite box holds inclusive pixel indexes, so its far edges lie one further out: 0..15
    // covers 16 pixels. The wanted box is in room coordinates, after origin, scale and position.
    struct Case {
        const char* what;
        bool compat;
        tagQFRECT sprite;
        int ox, oy;
        float sx, sy, x, y;
        tagQFRECT want;
    };
    // For "origin and scale", left is 100 + 2 * (2 - 4) = 96 and right is 100 + 2 * (9 - 4 + 1) =
    // 112, or 111 with whole pixels. In the mirrored rows the sides are swapped before the one is
    // taken off: 50 and 34 become 34 and 50, then 49. With halves, 10.5 goes to 10 but 11.5 to 12,
    // and the right edge 26.5 to 26, less one.
    const Case cases[] = {
        {"whole pixels", true, {0, 0, 15, 15}, 0, 0, 1, 1, 10.4f, 20.6f, {10, 21, 25, 36}},
        {"exact edges", false, {0, 0, 15, 15}, 0, 0, 1, 1, 10.4f, 20.6f, {10.4f, 20.6f, 26.4f, 36.6f}},
        {"halves round to even", true, {0, 0, 15, 15}, 0, 0, 1, 1, 10.5f, 11.5f, {10, 12, 25, 27}},
        {"origin and scale", false, {2, 3, 9, 7}, 4, 5, 2, 3, 100, 50, {96, 44, 112, 59}},
        {"origin and scale, whole", true, {2, 3, 9, 7}, 4, 5, 2, 3, 100, 50, {96, 44, 111, 58}},
        {"mirrored swaps", false, {0, 0, 15, 15}, 0, 0, -1, 1, 50, 50, {34, 50, 50, 66}},
        {"mirrored swaps, whole", true, {0, 0, 15, 15}, 0, 0, -1, 1, 50, 50, {34, 50, 49, 65}},
        {"flipped swaps", false, {0, 0, 9, 9}, 0, 0, 1, -2, 0, 0, {0, -20, 10, 0}},
        {"flipped swaps, whole", true, {0, 0, 9, 9}, 0, 0, 1, -2, 0, 0, {0, -20, 9, -1}},
    };
    const int precise = AddSprite(0, 0, 1, 1, 0, 0, COLKIND_PRECISE);
    for (const Case& c : cases) {
        g_Collision_Compatibility_Mode = c.compat;
        const int sprite = AddSprite(c.sprite.left, c.sprite.top, c.sprite.right, c.sprite.bottom, c.ox, c.oy);
        CInstance* inst = Make(c.x, c.y);
        inst->SetSpriteIndex(sprite);
        inst->SetImageScaleX(c.sx);
        inst->SetImageScaleY(c.sy);
        // A sprite with a plain box has to clear this flag, so it is raised first.
        inst->m_Instflags |= INSTFLAG_PRECISE;
        inst->Compute_BoundingBox(true);
        EXPECT_TRUE(SameBox(inst->i_bbox, c.want)) << c.what;
        EXPECT_TRUE(Entered(inst)) << c.what;
        EXPECT_EQ(inst->m_Instflags & (INSTFLAG_PRECISE | INSTFLAG_BBOX_DIRTY), 0u) << c.what;

        // The same instance now takes a precise sprite, and the flag just cleared has to come
        // back: it follows the current sprite on each computation.
        inst->SetSpriteIndex(precise);
        inst->Compute_BoundingBox(true);
        EXPECT_NE(inst->m_Instflags & INSTFLAG_PRECISE, 0u) << c.what;
    }
}

TEST_F(InstanceBBox, RotatedBoxesMatchTheTurnedCorners)
{
    // The fixed seed repeats the same sequence on each run, so a failing case number can be run
    // again.
    std::mt19937 rng(1211);
    std::uniform_int_distribution<int> edge(0, 20), size(0, 30), origin(-10, 40), sign(0, 1);
    std::uniform_real_distribution<float> scale(0.25f, 3.0f), angle(0.5f, 359.5f), pos(-500.0f, 500.0f);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const bool compat = i % 2 == 1;
        g_Collision_Compatibility_Mode = compat;
        const float l = float(edge(rng)), t = float(edge(rng));
        // A size of zero is allowed and gives a box one pixel wide or high, because r and b are
        // inclusive.
        const float r = l + float(size(rng)), b = t + float(size(rng));
        const int ox = origin(rng), oy = origin(rng);
        const float sx = scale(rng) * (sign(rng) ? -1.0f : 1.0f), sy = scale(rng) * (sign(rng) ? -1.0f : 1.0f);
        // Every tenth case takes a multiple of 90: i = 0, 10, 20, 30 give 90, 180, 270, 360, then
        // the cycle repeats. These i are all even, so the multiples run under the exact rule only.
        // The random angles stay clear of 0 and 360.
        const float a = i % 10 == 0 ? float(90 * (i / 10 % 4) + 90) : angle(rng);
        const float x = pos(rng), y = pos(rng);

        const int sprite = AddSprite(l, t, r, b, ox, oy);
        CInstance* inst = Make(x, y);
        inst->SetSpriteIndex(sprite);
        inst->SetImageScaleX(sx);
        inst->SetImageScaleY(sy);
        inst->SetImageAngle(a);
        inst->Compute_BoundingBox(true);
        // Adding one to r and b turns the last pixel into its outer edge before scaling. With l =
        // 2, r = 9, origin 4 and scale 2 the extents are -4 and 12. With a negative scale they
        // arrive in reverse order, which TurnedCorners accepts.
        const tagQFRECT want =
            TurnedCorners(sx * (l - float(ox)), sx * (r - float(ox) + 1.0f), sy * (t - float(oy)),
                          sy * (b - float(oy) + 1.0f), x, y, a, compat);
        // The first mismatch ends the test, and the message carries the random inputs needed to
        // rebuild that case by hand.
        ASSERT_TRUE(SameBox(inst->i_bbox, want)) << "box " << l << "," << t << "," << r << "," << b << " origin "
                                                 << ox << "," << oy << " scale " << sx << "," << sy << " angle " << a
                                                 << (compat ? " whole" : " exact");
    }
}

TEST_F(InstanceBBox, QuarterTurn)
{
    // A 16-pixel square turned 90 degrees about its top-left corner at (100, 100)
    // stands above that corner.
    const int sprite = AddSprite(0, 0, 15, 15);
    // At 90 degrees a corner (cx, cy) lands at (100 + cy, 100 - cx), so the square spans 100..116
    // across and 84..100 down.
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        CInstance* inst = Make(100.0f, 100.0f);
        inst->SetSpriteIndex(sprite);
        inst->SetImageAngle(90.0f);
        inst->Compute_BoundingBox(true);
        // In float the cosine of 90 degrees is not exactly zero. Rounding removes that residue, so
        // the whole-pixel box can be compared exactly, while the exact box needs a tolerance.
        if (compat) {
            EXPECT_TRUE(SameBox(inst->i_bbox, {100, 84, 115, 99}));
        } else {
            EXPECT_NEAR(inst->i_bbox.left, 100.0f, 1e-4f);
            EXPECT_NEAR(inst->i_bbox.top, 84.0f, 1e-4f);
            EXPECT_NEAR(inst->i_bbox.right, 116.0f, 1e-4f);
            EXPECT_NEAR(inst->i_bbox.bottom, 100.0f, 1e-4f);
        }
    }
}

TEST_F(InstanceBBox, MaskReplacesTheSprite)
{
    // The test does not choose a rule itself. Its figures have exclusive far edges, so it needs
    // the compatibility mode to be off when it starts.
    const int sprite = AddSprite(0, 0, 31, 31, 0, 0, COLKIND_BOX);
    const int mask = AddSprite(2, 2, 5, 5, 1, 1, COLKIND_PRECISE);
    CInstance* inst = Make(10.0f, 10.0f);
    inst->SetSpriteIndex(sprite);
    inst->Set_MaskIndex(mask);
    inst->Compute_BoundingBox(true);
    // Both box and origin come from the mask: 10 + 2 - 1 = 11 and 10 + 5 - 1 + 1 = 15. The precise
    // flag follows the mask's kind too, although the sprite is a plain box.
    EXPECT_TRUE(SameBox(inst->i_bbox, {11, 11, 15, 15}));
    EXPECT_NE(inst->m_Instflags & INSTFLAG_PRECISE, 0u);
    inst->Set_MaskIndex(-1);
    inst->Compute_BoundingBox(true);
    EXPECT_TRUE(SameBox(inst->i_bbox, {10, 10, 42, 42}));
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_PRECISE, 0u);
}

TEST_F(InstanceBBox, SpriteList)
{
    // A null name makes the list build one from the new index, while a given name is kept.
    const int first = Sprite_AddEmpty(nullptr);
    const int named = Sprite_AddEmpty("spr_car");
    EXPECT_EQ(named, first + 1);
    EXPECT_EQ(std::string(Sprite_Name(first)), "__newsprite" + std::to_string(first));
    EXPECT_EQ(std::string(Sprite_Name(named)), "spr_car");
    EXPECT_EQ(Sprite_Data(named)->i_index, named);
    EXPECT_EQ(Sprite_Data(named)->i_name, Sprite_Name(named));

    EXPECT_TRUE(Sprite_Delete(first));
    EXPECT_FALSE(Sprite_Delete(first));
    EXPECT_FALSE(Sprite_Delete(-1));
    EXPECT_FALSE(Sprite_Delete(named + 1));
    const int later = Sprite_AddEmpty(nullptr);
    EXPECT_EQ(later, named + 1);   // deleted slots are not reused
    // The count is the number of slots, deleted ones included, so it stays one above the highest
    // index and existing indexes keep their meaning after a delete.
    EXPECT_EQ(g_NumberOfSprites, later + 1);
    EXPECT_EQ(g_SpriteItems.length, g_NumberOfSprites);

    // Three ways to be invalid: a deleted slot, a negative index and one past the end. Each gives
    // a null sprite and a placeholder name, not a null name.
    for (int index : {first, -1, later + 1}) {
        EXPECT_FALSE(Sprite_Exists(index)) << index;
        EXPECT_EQ(Sprite_Data(index), nullptr) << index;
        EXPECT_EQ(std::string(Sprite_Name(index)), "<undefined>") << index;
    }
}

// ---------------------------------------------------------------- nine-slice

TEST_F(InstanceBBox, ScaledSpriteBoxes)
{
    struct Case {
        const char* what;
        bool compat;
        bool nineSlice;
        tagQFRECT box;
        int origin;
        float sx, sy;
        tagQFRECT want;
    };
    // In a 32-pixel sprite stretched to 64, an edge inside an 8-pixel margin keeps its distance
    // from the nearer side: 4 stays 4, and 28 becomes 64 - 4 = 60. The middle 16 pixels take up
    // the rest, 48, so 16 maps to 8 + 8 * 3 = 32; at height 96 they fill 80 and 16 maps to 8 + 8 *
    // 5 = 48.
    const Case cases[] = {
        {"plain, mirrored", false, false, {0, 0, 9, 9}, 0, -1, 1, {-10, 0, 0, 10}},
        {"plain, whole pixels", true, false, {0, 0, 9, 9}, 2, 2, 1, {-4, -2, 15, 7}},
        {"full box", false, true, {0, 0, 31, 31}, 0, 2, 2, {0, 0, 64, 64}},
        {"full box, whole pixels", true, true, {0, 0, 31, 31}, 0, 2, 2, {0, 0, 63, 63}},
        {"edges in the margins stay put", false, true, {4, 4, 27, 27}, 0, 2, 2, {4, 4, 60, 60}},
        {"edges in the middle stretch", false, true, {16, 16, 31, 31}, 0, 2, 3, {32, 48, 64, 96}},
        {"origin scales", false, true, {0, 0, 31, 31}, 16, 2, 2, {-32, -32, 32, 32}},
        {"shrunk below the margins", false, true, {0, 0, 31, 31}, 0, 0.25f, 0.25f, {0, 0, 8, 8}},
        {"mirrored", false, true, {0, 0, 31, 31}, 0, -2, 1, {-64, 0, 0, 32}},
    };
    for (const Case& c : cases) {
        g_Collision_Compatibility_Mode = c.compat;
        const int index = c.nineSlice
                              ? AddNineSlice(c.box.left, c.box.top, c.box.right, c.box.bottom, c.origin, c.origin)
                              : AddSprite(c.box.left, c.box.top, c.box.right, c.box.bottom, c.origin, c.origin);
        // The result is relative to the origin, with neither position nor angle in it, and its
        // sides are ordered even for a negative scale.
        EXPECT_TRUE(SameBox(Sprite_Data(index)->GetScaledBoundingBox(c.sx, c.sy), c.want)) << c.what;
    }
}

TEST_F(InstanceBBox, NineSliceInstances)
{
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        const int sprite = AddNineSlice(0, 0, 31, 31);
        CInstance* inst = Make(10.0f, 20.0f);
        inst->SetSpriteIndex(sprite);
        inst->SetImageScaleX(2.0f);
        inst->SetImageScaleY(0.5f);
        inst->Compute_BoundingBox(true);
        // The stretched box is taken from the function that ScaledSpriteBoxes checks against fixed
        // numbers, so this test covers only how an instance places and turns it.
        const tagQFRECT scaled = Sprite_Data(sprite)->GetScaledBoundingBox(2.0f, 0.5f);
        EXPECT_TRUE(SameBox(inst->i_bbox, {10 + scaled.left, 20 + scaled.top, 10 + scaled.right, 20 + scaled.bottom}))
            << compat;

        // Turned, the stretched box is turned as a whole, right and bottom exclusive.
        inst->SetImageAngle(30.0f);
        inst->Compute_BoundingBox(true);
        // The whole-pixel box ends on its last pixel, for instance 63. The extra one restores the
        // outer edge, 64, before the turn, and TurnedCorners takes it off again after rounding.
        const float extra = compat ? 1.0f : 0.0f;
        const tagQFRECT want =
            TurnedCorners(scaled.left, scaled.right + extra, scaled.top, scaled.bottom + extra, 10, 20, 30, compat);
        EXPECT_TRUE(SameBox(inst->i_bbox, want)) << compat;
    }
}

// ---------------------------------------------------------------- invalid boxes

TEST_F(InstanceBBox, NonFiniteBoxIsReportedAndNotEntered)
{
    g_Collision_Compatibility_Mode = false;
    Object_Init();
    const int object = Object_Add();
    const int sprite = AddSprite(0, 0, 15, 15);
    // Without a type the report says Object Index 0 and leaves out the name, although the instance
    // was made with -1.
    for (bool typed : {false, true}) {
        CInstance* inst = Make(0.0f, 5.0f, typed ? object : -1);
        inst->SetSpriteIndex(sprite);
        // Only x is infinite, so left and right become infinite while top and bottom stay at 5 and
        // 5 + 16 = 21. One bad axis is enough for the box to be refused.
        inst->SetPosition(INFINITY, 5.0f);
        const std::string report = m_errors.During([&] { inst->Compute_BoundingBox(true); });

        char want[256];
        if (typed)
            std::snprintf(want, sizeof want,
                          "Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top "
                          "5.000000 bottom 21.000000 left inf right inf\n",
                          inst->i_id, object, Object_Name(object));
        else
            std::snprintf(want, sizeof want,
                          "Attempting to set Instance id %d with Object Index 0 with invalid bound top 5.000000 "
                          "bottom 21.000000 left inf right inf\n",
                          inst->i_id);
        EXPECT_NE(report.find(want), std::string::npos) << report;
        EXPECT_FALSE(Entered(inst));
        EXPECT_EQ(inst->i_bbox.left, INFINITY);   // the box keeps what was computed
        EXPECT_EQ(inst->i_bbox.bottom, 21.0f);
        // The dirty mark is cleared even for a refused box, so it counts as computed until
        // something marks it again.
        EXPECT_EQ(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
    }
}

// ---------------------------------------------------------------- skeletons

TEST_F(InstanceBBox, SkeletonBoxes)
{
    const int posed = AddSkeletonSprite(AddSkeletonData(true, {-5, -10, 5, 0}));
    const int boxless = AddSkeletonSprite(AddSkeletonData(false));

    CInstance* inst = Make(100.0f, 100.0f);
    inst->SetSpriteIndex(posed);
    inst->SetImageScaleX(2.0f);
    inst->i_imageadvance = 1.0f;
    ASSERT_NE(inst->m_pSkeletonAnimation, nullptr);
    inst->Compute_BoundingBox(true);
    // The skeleton's box is relative to the instance and scaled with it: x runs from 100 - 2 * 5
    // to 100 + 2 * 5, y from 100 - 10 to 100.
    EXPECT_TRUE(SameBox(inst->i_bbox, {90, 90, 110, 100}));
    EXPECT_NE(inst->m_Instflags & INSTFLAG_PRECISE, 0u);
    EXPECT_TRUE(Entered(inst));
    EXPECT_EQ(inst->i_imageadvance, 0.0f);   // the pose consumed it
    EXPECT_EQ(CSkeletonSprite::ms_drawInstance, nullptr);

    CInstance* failed = Make(7.0f, 8.0f);
    failed->SetSpriteIndex(boxless);
    // Raised first to show that a skeleton without a box clears it and falls back to the bare
    // point, as an instance without a shape does.
    failed->m_Instflags |= INSTFLAG_PRECISE;
    failed->Compute_BoundingBox(true);
    EXPECT_TRUE(SameBox(failed->i_bbox, {7, 8, 7, 8}));
    EXPECT_EQ(failed->m_Instflags & INSTFLAG_PRECISE, 0u);
    EXPECT_FALSE(Entered(failed));
}

TEST_F(InstanceBBox, PosedSkeletonsRefreshACurrentBox)
{
    const int sprite = AddSkeletonSprite(AddSkeletonData(true, {0, 0, 4, 4}));
    const int plain = AddSprite(0, 0, 3, 3);

    CInstance* inst = Make(10.0f, 10.0f);
    inst->SetSpriteIndex(sprite);
    EXPECT_NE(inst->Maybe_Compute_BoundingBox(true), 0);
    EXPECT_TRUE(SameBox(inst->i_bbox, {10, 10, 14, 14}));
    EXPECT_EQ(inst->Maybe_Compute_BoundingBox(true), 0);   // nothing changed

    // A stored move alone leaves the box, but a new pose moves it.
    inst->i_x = 20.0f;
    // Writing i_x directly bypasses the setter, so nothing marks the box and the call returns 0
    // with the old one in place.
    EXPECT_EQ(inst->Maybe_Compute_BoundingBox(true), 0);
    EXPECT_TRUE(SameBox(inst->i_bbox, {10, 10, 14, 14}));
    inst->i_imageindex = 1.0f;
    // The changed image index alone triggers the refresh, and the new box then picks up the
    // earlier move as well: left goes from 10 to 20.
    EXPECT_NE(inst->Maybe_Compute_BoundingBox(true), 0);
    EXPECT_TRUE(SameBox(inst->i_bbox, {20, 10, 24, 14}));
    EXPECT_EQ(CSkeletonSprite::ms_drawInstance, nullptr);

    // Plain sprites recompute only after a setter marked the box.
    CInstance* other = Make(0.0f, 0.0f);
    other->SetSpriteIndex(plain);
    EXPECT_NE(other->Maybe_Compute_BoundingBox(true), 0);
    other->i_x = 5.0f;
    EXPECT_EQ(other->Maybe_Compute_BoundingBox(true), 0);
    EXPECT_TRUE(SameBox(other->i_bbox, {0, 0, 4, 4}));
    // The same kind of move through the setter marks the box, so the next call recomputes it: 6 +
    // 3 + 1 = 10 on the right.
    other->SetPosition(6.0f, 0.0f);
    EXPECT_NE(other->Maybe_Compute_BoundingBox(true), 0);
    EXPECT_TRUE(SameBox(other->i_bbox, {6, 0, 10, 4}));
}

TEST_F(InstanceBBox, SkeletonMasks)
{
    CSkeletonSprite* first = AddSkeletonData(true, {-1, -1, 1, 1});
    CSkeletonSprite* second = AddSkeletonData(true, {-3, -3, 3, 3});
    const int maskA = AddSkeletonSprite(first), maskB = AddSkeletonSprite(second);
    const int plainMask = AddSprite(0, 0, 1, 1);
    const int sprite = AddSprite(0, 0, 31, 31);

    CInstance* inst = Make(50.0f, 50.0f);
    inst->SetSpriteIndex(sprite);
    inst->Set_MaskIndex(maskA);
    // The mask decides this: the instance's own sprite is a plain one.
    EXPECT_TRUE(inst->UseSkeletonCollision());
    inst->i_imageindex = 3.0f;
    inst->Maybe_Compute_BoundingBox(true);
    ASSERT_NE(inst->m_pMaskSkeleton, nullptr);
    EXPECT_EQ(inst->m_pMaskSkeleton->GetSkeletonData(), first);
    EXPECT_EQ(inst->GetCollisionSkeleton(), inst->m_pMaskSkeleton);
    EXPECT_TRUE(SameBox(inst->i_bbox, {49, 49, 51, 51}));
    EXPECT_NE(inst->m_Instflags & INSTFLAG_PRECISE, 0u);

    // Another skeleton mask replaces the mask skeleton; a plain mask drops it.
    inst->Set_MaskIndex(maskB);
    inst->Maybe_Compute_BoundingBox(true);
    ASSERT_NE(inst->m_pMaskSkeleton, nullptr);
    EXPECT_EQ(inst->m_pMaskSkeleton->GetSkeletonData(), second);
    EXPECT_TRUE(SameBox(inst->i_bbox, {47, 47, 53, 53}));

    inst->Set_MaskIndex(plainMask);
    EXPECT_FALSE(inst->UseSkeletonCollision());
    inst->Maybe_Compute_BoundingBox(true);
    EXPECT_EQ(inst->m_pMaskSkeleton, nullptr);
    EXPECT_TRUE(SameBox(inst->i_bbox, {50, 50, 52, 52}));

    inst->Set_MaskIndex(maskA);
    // Called directly, without computing a box, to show that it builds the mask skeleton on
    // demand.
    inst->MaskCollisionSkeleton();
    EXPECT_NE(inst->m_pMaskSkeleton, nullptr);
    inst->m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    inst->Set_MaskIndex(-1);
    // Cleared again after the mask change, so that a mark found at the end can come only from
    // MaskCollisionSkeleton and not from the setter.
    inst->m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    EXPECT_EQ(inst->MaskCollisionSkeleton(), nullptr);
    EXPECT_NE(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);   // dropping it marks the box
}

}  // namespace
