// Animations and bone timelines: frame search, linear, stepped and Bézier curves
// (samples checked against the cubic's Bernstein form), blends, directions and loops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton/skeleton_timelines.h"
#include "skeleton_fixture.h"

namespace {

// A skeleton with a single bone, whose setup pose has rotation 10. The order of the members
// matters: the data is built before the skeleton that is created from it, and outlives it, because
// the destructor's body runs before members are destroyed.
struct Posed {
    SkeletonDataBuilder data{{{"root", -1, 0, 0, 0, 10}}};
    spSkeleton* skeleton = spSkeleton_create(data.Data());
    ~Posed() { spSkeleton_dispose(skeleton); }
    spBone* Root() const { return skeleton->bones[0]; }
};

// Wraps one timeline in an animation. The duration is given separately and need not be the time of
// the last key. The tests dispose the animation only, not the timeline they passed in.
spAnimation* Animate(spTimeline* timeline, float duration)
{
    spTimelineArray* timelines = spTimelineArray_create(1);
    spTimelineArray_add(timelines, timeline);
    return spAnimation_create("a", timelines, duration);
}

// Each one-value bone timeline stores a frame's time and value at frame x 2.
TEST(SkeletonAnimation, OneValueBoneTimelinesSetTheirFrames)
{
    // Each entry calls its own type's functions and returns the embedded base, so that one loop
    // can check them all.
    const std::function<spTimeline*()> kinds[] = {
        [] { auto* t = spTranslateXTimeline_create(2, 0, 0); spTranslateXTimeline_setFrame(t, 1, 0.5f, 7); return &t->super.super; },
        [] { auto* t = spTranslateYTimeline_create(2, 0, 0); spTranslateYTimeline_setFrame(t, 1, 0.5f, 7); return &t->super.super; },
        [] { auto* t = spScaleXTimeline_create(2, 0, 0); spScaleXTimeline_setFrame(t, 1, 0.5f, 7); return &t->super.super; },
        [] { auto* t = spScaleYTimeline_create(2, 0, 0); spScaleYTimeline_setFrame(t, 1, 0.5f, 7); return &t->super.super; },
        [] { auto* t = spShearXTimeline_create(2, 0, 0); spShearXTimeline_setFrame(t, 1, 0.5f, 7); return &t->super.super; },
        [] { auto* t = spShearYTimeline_create(2, 0, 0); spShearYTimeline_setFrame(t, 1, 0.5f, 7); return &t->super.super; },
    };
    for (const auto& make : kinds) {
        spTimeline* t = make();
        ASSERT_EQ(t->frameEntries, 2);
        // With two entries per frame, frame 1 starts at index 2: its time is there and its value
        // at index 3.
        EXPECT_EQ(t->frames->items[2], 0.5f) << t->type;
        EXPECT_EQ(t->frames->items[3], 7.0f) << t->type;
        spAnimation_dispose(Animate(t, 1));
    }
}

TEST(SkeletonAnimation, RotateBlendsAndFrameSearch)
{
    spRotateTimeline* rotate = spRotateTimeline_create(2, 0, 0);
    spRotateTimeline_setFrame(rotate, 0, 0.5f, 0);
    // A full turn over one second, so time 1.0 lies halfway, at 180. A blend that took the
    // shortest way round would see no difference between 0 and 360.
    spRotateTimeline_setFrame(rotate, 1, 1.5f, 360);
    spAnimation* animation = Animate(&rotate->super.super, 1.5f);
    // The kind of property sits in the upper 32 bits; the lower half is zero for this timeline on
    // bone 0.
    EXPECT_EQ(rotate->super.super.propertyIds[0], spPropertyId(SP_PROPERTY_ROTATE) << 32);
    EXPECT_FLOAT_EQ(spTimeline_getDuration(&rotate->super.super), 1.5f);

    struct Case {
        float time, alpha;
        int blend;
        float start, want;
    };
    // SETUP ignores the current rotation: 10 + 180 * 0.5 = 100. ADD starts from it and leaves the
    // setup pose out: 50 + 180 * 0.5 = 140. Before the first key, SETUP returns to 10, FIRST moves
    // towards it by alpha, 50 + (10 - 50) * 0.5 = 30, and the other two change nothing.
    const Case cases[] = {
        {1.0f, 1, SP_MIX_BLEND_SETUP, 50, 190},      // setup 10 + 180: no shortest-way wrapping
        {1.0f, 0.5f, SP_MIX_BLEND_SETUP, 50, 100},
        {1.0f, 0.5f, SP_MIX_BLEND_REPLACE, 50, 120},  // 50 + (10 + 180 - 50) / 2
        {1.0f, 0.5f, SP_MIX_BLEND_ADD, 50, 140},
        {0.1f, 1, SP_MIX_BLEND_REPLACE, 50, 50},      // before the first frame
        {0.1f, 1, SP_MIX_BLEND_ADD, 50, 50},
        {0.1f, 1, SP_MIX_BLEND_SETUP, 50, 10},
        {0.1f, 0.5f, SP_MIX_BLEND_FIRST, 50, 30},
        {1.5f, 1, SP_MIX_BLEND_SETUP, 0, 370},        // at the last frame; the last is stepped
        {9.0f, 1, SP_MIX_BLEND_SETUP, 0, 370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.alpha << " " << c.blend);
        // A new skeleton for each case, since applying changes the bone and most blends start from
        // what they find there.
        Posed posed;
        posed.Root()->rotation = c.start;
        spAnimation_apply(animation, posed.skeleton, 0, c.time, 0, nullptr, nullptr, c.alpha, c.blend,
                          SP_MIX_DIRECTION_IN);
        EXPECT_NEAR(posed.Root()->rotation, c.want, 1e-3);
    }
    spAnimation_dispose(animation);
}

TEST(SkeletonAnimation, LoopsWrapTimes)
{
    // Records the times each apply sees through a stepped rotate key at 1.
    spRotateTimeline* rotate = spRotateTimeline_create(2, 0, 0);
    spRotateTimeline_setFrame(rotate, 0, 0, 0);
    spRotateTimeline_setFrame(rotate, 1, 1, 100);
    // Frame 0 now holds its value until the key at 1 instead of sliding towards 100, so any time
    // below 1 gives exactly the setup rotation.
    spCurveTimeline_setStepped(&rotate->super, 0);
    spAnimation* animation = Animate(&rotate->super.super, 2);
    Posed posed;
    spAnimation_apply(animation, posed.skeleton, 3, 5, 1, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
    EXPECT_NEAR(posed.Root()->rotation, 110, 1e-4);   // time 5 plays as 1
    // This is the call that proves the wrap: 4.5 less two rounds of 2 is 0.5, before the second
    // key. Taken unwrapped, 4.5 would lie past the last key and give 110, as time 5 does either
    // way.
    spAnimation_apply(animation, posed.skeleton, 3, 4.5f, 1, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
    EXPECT_NEAR(posed.Root()->rotation, 10, 1e-4);    // 0.5: the stepped first key
    // Wrapping by a duration of 0 would have no usable remainder. The time stays 5, past the last
    // key, although the loop flag is set.
    animation->duration = 0;                          // no looping without a duration
    spAnimation_apply(animation, posed.skeleton, 3, 5, 1, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
    EXPECT_NEAR(posed.Root()->rotation, 110, 1e-4);
    const spPropertyId rotateId = spPropertyId(SP_PROPERTY_ROTATE) << 32, otherId = spPropertyId(SP_PROPERTY_X) << 32;
    EXPECT_TRUE(spAnimation_hasTimeline(animation, &rotateId, 1));
    EXPECT_FALSE(spAnimation_hasTimeline(animation, &otherId, 1));
    spAnimation_dispose(animation);
}

// The cubic worked out directly in double, as a reference that shares nothing with the runtime's
// way of sampling. At t = 0 it gives p0 and at t = 1 it gives p3.
double Bernstein(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1 - t;
    return p0 * u * u * u + 3 * p1 * u * u * t + 3 * p2 * u * t * t + p3 * t * t * t;
}

TEST(SkeletonAnimation, BezierSamplesLieOnTheCurve)
{
    spTranslateXTimeline* x = spTranslateXTimeline_create(2, 1, 0);
    spCurveTimeline1_setFrame(&x->super, 0, 0, 0);
    spCurveTimeline1_setFrame(&x->super, 1, 1, 100);
    const float cx1 = 0.1f, cy1 = 80, cx2 = 0.6f, cy2 = 120;
    // The curve runs from (0, 0) to (1, 100), time across and value up, with the two control
    // points between. Its samples fill the room reserved by the 1 passed to create.
    spTimeline_setBezier(&x->super.super, 0, 0, 0, 0, 0, cx1, cy1, cx2, cy2, 1, 100);
    const float* curves = x->super.curves->items;
    // A curved frame's entry is the curve code plus the index of its first sample. Two frames take
    // the first two entries, so the samples begin at 2.
    EXPECT_EQ(curves[0], SP_CURVE_BEZIER + 2);
    // Nine samples at t = 0.1 to 0.9 are stored as time and value pairs, from index 2 to index 19.
    // The end points are not among them, as the frames already hold those.
    for (int k = 0; k < 9; ++k) {
        const double t = 0.1 * (k + 1);
        EXPECT_NEAR(curves[2 + 2 * k], Bernstein(0, cx1, cx2, 1, t), 1e-5) << k;
        EXPECT_NEAR(curves[3 + 2 * k], Bernstein(0, cy1, cy2, 100, t), 1e-3) << k;
    }
    // Control points on the straight line: the same values as a linear curve.
    spTimeline_setBezier(&x->super.super, 0, 0, 0, 0, 0, 1 / 3.0f, 100 / 3.0f, 2 / 3.0f, 200 / 3.0f, 1, 100);
    // With controls at one and two thirds of the way, time and value both grow evenly with t, so
    // reading between samples must return 100 * t. The times fall before the first sample, between
    // samples and after the last.
    for (float t : {0.05f, 0.37f, 0.5f, 0.93f}) EXPECT_NEAR(spCurveTimeline1_getCurveValue(&x->super, t), 100 * t, 1e-3) << t;
    spTimeline_dispose(&x->super.super);
}

// The samples to the bit, as a model in numpy's float32 gives them: each product with
// one of the constants made in double and kept as single, every sum in single.
TEST(SkeletonAnimation, BezierSamplesRoundEachProductToSingle)
{
    spTranslateXTimeline* x = spTranslateXTimeline_create(2, 1, 0);
    spTimeline_setBezier(&x->super.super, 0, 0, 0, 0, 0, 0.1f, 80, 0.6f, 120, 1, 100);
    // Nine pairs in hexadecimal, which states each float exactly; the first is about 0.0415 and
    // 22.78. The comparison allows no tolerance, so reordering the sums or keeping products in
    // double can fail it while the curve still looks the same.
    const float curve[18] = {0x1.53f7d0p-5f, 0x1.6c7ae0p+4f, 0x1.a9fbe8p-4f, 0x1.5851eap+5f, 0x1.79db24p-3f,
                             0x1.e547acp+5f, 0x1.1eb852p-2f, 0x1.2e147ap+6f, 0x1.8cccccp-2f, 0x1.5e0000p+6f,
                             0x1.020c4ap-1f, 0x1.81eb84p+6f, 0x1.40c49cp-1f, 0x1.995c28p+6f, 0x1.810626p-1f,
                             0x1.a3d70ap+6f, 0x1.c147b0p-1f, 0x1.a0e148p+6f};
    for (int k = 0; k < 18; ++k) EXPECT_EQ(x->super.curves->items[2 + k], curve[k]) << k;
    spTimeline_dispose(&x->super.super);

    // A deform curve's percent from (time1, 0) to (time2, 1).
    spDeformTimeline* deform = spDeformTimeline_create(2, 4, 1, 0, nullptr);
    spTimeline_setBezier(&deform->super.super, 0, 0, 0, 0, 0, 0.25f, 0.1f, 0.75f, 0.9f, 1, 1);
    // The control points mirror each other about the middle, so the fifth pair would be 0.5 and
    // 0.5 in exact arithmetic. Single rounding leaves them one and two float steps below, and the
    // table keeps that.
    const float percent[18] = {0x1.4fdf3cp-4f, 0x1.9652bcp-5f, 0x1.6872b0p-3f, 0x1.0ff970p-3f, 0x1.1db22cp-2f,
                               0x1.edfa40p-3f, 0x1.8d4fdep-2f, 0x1.77318cp-2f, 0x1.fffffep-2f, 0x1.fffffcp-2f,
                               0x1.395810p-1f, 0x1.446736p-1f, 0x1.7126e8p-1f, 0x1.84816cp-1f, 0x1.a5e352p-1f,
                               0x1.bc01a0p-1f, 0x1.d60416p-1f, 0x1.e69ad0p-1f};
    for (int k = 0; k < 18; ++k) EXPECT_EQ(deform->super.curves->items[2 + k], percent[k]) << k;
    spTimeline_dispose(&deform->super.super);
}

TEST(SkeletonAnimation, TranslateAndScaleMixes)
{
    spTranslateTimeline* move = spTranslateTimeline_create(1, 0, 0);
    spTranslateTimeline_setFrame(move, 0, 0, 8, -4);
    spAnimation* moving = Animate(&move->super.super, 0);
    {
        Posed posed;
        posed.Root()->x = 1;
        // Half of the key is added to where the bone stands: x is 1 + 8 / 2 = 5, and y is 0 - 4 /
        // 2 = -2.
        spAnimation_apply(moving, posed.skeleton, 0, 0, 0, nullptr, nullptr, 0.5f, SP_MIX_BLEND_ADD, SP_MIX_DIRECTION_IN);
        EXPECT_FLOAT_EQ(posed.Root()->x, 5);
        EXPECT_FLOAT_EQ(posed.Root()->y, -2);
        // Runs on the same pose, where x is already 5. The result of 4 shows that SETUP counts
        // from the setup position, 0 + 8 / 2, and does not pile up over repeated calls.
        spAnimation_apply(moving, posed.skeleton, 0, 0, 0, nullptr, nullptr, 0.5f, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
        EXPECT_FLOAT_EQ(posed.Root()->x, 4);
    }
    spAnimation_dispose(moving);

    spScaleXTimeline* mirror = spScaleXTimeline_create(1, 0, 0);
    // A key of -1 flips the bone. Plain mixing at one half between 1 and -1 would give 0 and
    // flatten it, so the cases below check which sign is chosen as well as the size.
    spCurveTimeline1_setFrame(&mirror->super, 0, 0, -1);
    spAnimation* mirroring = Animate(&mirror->super.super, 0);
    struct Case {
        int blend, direction;
        float start, want;
    };
    // Mixing in takes the sign from the key and mixing out keeps the pose's own; the sizes are
    // then blended under that one sign. ADD does no such thing: it adds half the key's distance
    // from the setup scale and can leave the sign as it was.
    const Case cases[] = {
        {SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN, 1, -1},      // the key's sign at once
        {SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_OUT, 1, 1},      // the setup pose's sign kept
        {SP_MIX_BLEND_REPLACE, SP_MIX_DIRECTION_IN, 3, -2},    // b = -3, -3 + (-1 + 3) / 2
        {SP_MIX_BLEND_ADD, SP_MIX_DIRECTION_IN, 3, 2},         // 3 + (-1 - 1) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blend << " " << c.direction);
        Posed posed;
        posed.Root()->scaleX = c.start;
        spAnimation_apply(mirroring, posed.skeleton, 0, 0, 0, nullptr, nullptr, 0.5f, c.blend, c.direction);
        EXPECT_FLOAT_EQ(posed.Root()->scaleX, c.want);
    }
    spAnimation_dispose(mirroring);
}

}  // namespace
