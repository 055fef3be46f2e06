// Instance motion, path following and image state, checked against a float32
// model of the motion rules written here, on seeded random inputs and on the
// cases that show the rules' edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/float_maths.h"
#include "core/instance.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "sequence/sequence.h"
#include "skeleton/skeleton_instance.h"
#include "support/float_reference.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/skeleton_support.h"
#include "world/path.h"

namespace {

// ---------------------------------------------------------------- the float32 model

float RefSnap(float v)
{
    // The whole number replaces v when it lies less than 0.0001 away: 12.00005 becomes 12, while
    // 53.130 stays as it is. The inner test turns a rounded -0 into +0, because SameMotion tells
    // the two zeros apart.
    const float whole = RefRound(v);
    if (std::fabs(v - whole) < 0.0001f) return whole == 0.0f ? 0.0f : whole;
    return v;
}

// The motion values and their setters as the rules state them.
struct RefMotion {
    // Everything starts at 0, as in a fresh CInstance. The tests pair a new instance with a new
    // RefMotion and copy nothing across, so the two initial states have to agree.
    float h = 0, v = 0, direction = 0, speed = 0;

    // Derives direction and speed from h and v. With both components 0 no branch assigns
    // direction, so the last one stays. The speed comes out of a square root, so a negative speed
    // is lost here and the direction turns to the way of travel instead.
    void Polar()
    {
        if (h != 0.0f) {
            // y grows downwards while directions run counterclockwise, so the angle is mirrored. h
            // 3, v -4 gives -53.13 degrees and direction 53.13; h 1, v 1 gives 45 and direction
            // 315. An angle of 0 is negated to -0, which RefSnap below turns into 0.
            const float deg = std::atan2(v, h) * 180.0f / kPi;
            direction = deg > 0.0f ? 360.0f - deg : -deg;
        } else if (v > 0.0f) {
            direction = 270.0f;
        } else if (v < 0.0f) {
            direction = 90.0f;
        }
        // Snapping comes before the modulus, so that a direction a hair under 360 first becomes
        // 360 and then 0. The other way round it would stay at 360.
        direction = std::fmod(RefSnap(direction), 360.0f);
        speed = RefSnap(std::sqrt(h * h + v * v));
    }
    // The reverse of Polar: h and v from direction and speed. The direction itself is left
    // unsnapped, and a speed of 0 clears both components without losing it.
    void Components()
    {
        const float r = direction * kPi / 180.0f;
        // Snapping removes what the cosine leaves at right angles. At direction 270 and speed 2
        // the product is tiny but not 0, and h becomes exactly 0; v becomes 2, which is down.
        h = RefSnap(speed * std::cos(r));
        v = RefSnap(-speed * std::sin(r));
    }
    void SetH(float x)
    {
        // The comma puts both assignments under the condition. An unchanged component skips Polar,
        // so a negative speed and its direction survive setting the value already there.
        if (x != h) h = x, Polar();
    }
    void SetV(float x)
    {
        if (x != v) v = x, Polar();
    }
    void SetSpeed(float x)
    {
        if (x != speed) speed = x, Components();
    }
    void SetDirection(float d)
    {
        // fmod keeps the sign of its first argument, so -450 becomes -90 and then 270. Unlike the
        // other setters there is no test for an unchanged value, and the components are worked out
        // again on each call.
        d = std::fmod(d, 360.0f);
        direction = d < 0.0f ? d + 360.0f : d;
        Components();
    }
    // Moves the speed towards 0 by the friction, on either side of 0. A negative friction speeds
    // the motion up: speed 2 with friction -0.5 becomes 2.5.
    void Friction(float friction)
    {
        if (friction == 0.0f || speed == 0.0f) return;
        const float next = speed > 0.0f ? speed - friction : speed + friction;
        // Friction that would carry the speed past 0 stops the motion instead. Speed 0.3 with
        // friction 0.5 would give -0.2, so everything but the direction becomes 0. Landing exactly
        // on 0 takes the second branch, where Components clears h and v.
        if ((speed > 0.0f) != (next > 0.0f) && next != 0.0f) {
            h = v = speed = 0.0f;
        } else if (next != speed) {
            speed = next;
            Components();
        }
    }
    // Adds a vector to the motion. The new h and v are deliberately not snapped, only the
    // direction and speed that Polar derives from them, so rounding the sums as well would change
    // the result.
    void Push(float dir, float amount)
    {
        const float r = dir * kPi / 180.0f;
        h += amount * std::cos(r);
        v -= amount * std::sin(r);
        Polar();
    }
};

::testing::AssertionResult SameMotion(const CInstance* inst, const RefMotion& ref)
{
    // Exact float comparison: the rules fix every rounding.
    if (inst->i_hspeed == ref.h && inst->i_vspeed == ref.v && inst->i_direction == ref.direction &&
        inst->i_speed == ref.speed && !std::signbit(inst->i_hspeed) == !std::signbit(ref.h) &&
        !std::signbit(inst->i_vspeed) == !std::signbit(ref.v))
        return ::testing::AssertionSuccess();
    // A difference that is only the sign of a zero component also ends here. It prints as 0
    // against -0, so the message still shows it.
    return ::testing::AssertionFailure() << "got h " << inst->i_hspeed << " v " << inst->i_vspeed << " dir "
                                         << inst->i_direction << " speed " << inst->i_speed << "; want h " << ref.h
                                         << " v " << ref.v << " dir " << ref.direction << " speed " << ref.speed;
}

// Floats that exercise snapping: plain values, whole numbers, zeros and values a
// hair away from whole numbers.
float Interesting(std::mt19937& rng)
{
    std::uniform_real_distribution<float> any(-20.0f, 20.0f);
    std::uniform_int_distribution<int> kind(0, 5), whole(-12, 12);
    // Kinds 3 to 5 share the default, so half of the draws are plain values from the range. Kind 2
    // draws again for the side of the whole number; both offsets are within the 0.0001 that snaps,
    // and around 0 the negative one checks that no -0 comes out.
    switch (kind(rng)) {
    case 0: return float(whole(rng));
    case 1: return 0.0f;
    case 2: return float(whole(rng)) + (kind(rng) < 3 ? 0.00005f : -0.00003f);
    default: return any(rng);
    }
}

// ---------------------------------------------------------------- fixture

class InstanceMotion : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override
    {
        // The sprites let their sequences go before the collector frees what is left.
        FINALIZE_Sprite_Main();
        // Tests do not delete the instances they get from Make; they go here.
        FreeEveryObject();
        Path_Quit();
    }

    // Ids count up from 100000, so no two instances of one test share an id. The caller does not
    // own the result and must not use it after TearDown.
    CInstance* Make(float x = 0.0f, float y = 0.0f) { return new CInstance(x, y, 100000 + m_nextId++, -1, false); }

    static int AddSprite(int frames)
    {
        const int index = Sprite_AddEmpty(nullptr);
        Sprite_Data(index)->i_numb = frames;
        return index;
    }

    // A sprite whose own sequence has a frames track with these keyframes.
    struct FrameKey {
        // key is the sequence position where a frame starts and length is how long it lasts. The
        // frame number is the entry's place in the list.
        float key, length;
    };
    int AddSequencedSprite(int frames, const std::vector<FrameKey>& keys)
    {
        const int index = AddSprite(frames);
        // A collected object: the global container keeps it until the sprite lets it go.
        auto* sequence = new CSequence();
        AddGlobalObject(sequence);
        auto* track = new CSequenceSpriteFramesTrack();
        sequence->AddTrack(track, true);
        for (const FrameKey& key : keys)
            track->m_keyframeStore->AddKeyframeCommon(key.key, key.length, false, false,
                                                      new CHashMap<int, CSpriteFramesTrackKey*, 0>());
        Sprite_Data(index)->i_sequence = sequence;
        // Remembered so that a test can reach into the sequence after the sprite has been built,
        // as ImageIndexSetsTheSequencePosition does to change the track type.
        m_sequences.push_back(sequence);
        return index;
    }

    int32_t m_nextId = 0;
    // Not owning: the pointers are stale once TearDown has run.
    std::vector<CSequence*> m_sequences;
    // Owns the skeleton data, to which the sprites hold plain pointers. As a member it is
    // destroyed after TearDown, so the data outlives the sprites and animations that refer to it.
    std::vector<std::unique_ptr<CSkeletonSprite>> m_skeletons;
    ErrorCapture m_errors;
};

// ---------------------------------------------------------------- motion

// The motion, shape and colour code round through RoundEven: it must answer as the C
// library's nearbyint does in the default mode, the sign of a zero included.
TEST(FloatMaths, RoundEvenIsTheLibrarysRounding)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. 0.49999997 is the
    // largest float below a half, which adding 0.5 and cutting off would turn into 1. 8388607.5 is
    // the last float with a fraction; from 8388608 on each float is whole. 1e-40 is subnormal.
    const float cases[] = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 0.3f, -0.3f, 0.49999997f, 127.5f,
                           254.49f, 255.51f, -16.0f, 8388607.5f, -8388607.5f, 8388608.0f, 8388609.0f, 1e30f, -1e30f,
                           1e-40f, -1e-40f, inf, -inf};
    for (float x : cases) {
        SCOPED_TRACE(x);
        const float expected = std::nearbyint(x);
        EXPECT_EQ(RoundEven(x), expected);
        // -0 and 0 compare equal, so the sign needs its own check: -0.3 has to round to -0.
        EXPECT_EQ(std::signbit(RoundEven(x)), std::signbit(expected));
    }
    // NaN equals nothing, itself included, so it cannot go through the table above.
    EXPECT_TRUE(std::isnan(RoundEven(std::numeric_limits<float>::quiet_NaN())));
    std::mt19937 random(2026);
    // Quarters up to one million are exact in a float, so the division by 4 below adds no rounding
    // of its own.
    std::uniform_int_distribution<int> quarters(-4000000, 4000000);
    for (int i = 0; i < 100000; ++i) {
        const float x = float(quarters(random)) / 4.0f;  // half of them whole or a half, ties to break
        ASSERT_EQ(RoundEven(x), std::nearbyint(x)) << x;
    }
}

TEST_F(InstanceMotion, ComponentsGiveDirectionAndSpeed)
{
    // The fixed seed repeats the same inputs on each run, so the iteration number in the trace is
    // enough to find a failing case again.
    std::mt19937 rng(1201);
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        CInstance* inst = Make();
        RefMotion ref;
        const float h = Interesting(rng), v = Interesting(rng);
        // Checking after each setter covers different branches of Polar. After the first only h
        // can be nonzero, giving direction 0 or 180; the second goes through the arc tangent, or
        // through straight up or down when h is 0.
        inst->SetHspeed(h);
        ref.SetH(h);
        ASSERT_TRUE(SameMotion(inst, ref)) << "after hspeed " << h;
        inst->SetVspeed(v);
        ref.SetV(v);
        ASSERT_TRUE(SameMotion(inst, ref)) << "after vspeed " << v;
    }
}

TEST_F(InstanceMotion, DirectionAndSpeedGiveComponents)
{
    std::mt19937 rng(1202);
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
    std::uniform_int_distribution<int> quarter(-8, 8), pick(0, 2);
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        CInstance* inst = Make();
        RefMotion ref;
        // One draw in three is a multiple of 45 degrees, where sine and cosine are 0 or equal in
        // size and snapping matters most. The others reach two full turns either way, to exercise
        // the wrap.
        const float d = pick(rng) == 0 ? float(quarter(rng) * 45) : angle(rng);
        const float s = Interesting(rng);
        inst->SetDirection(d);
        ref.SetDirection(d);
        ASSERT_TRUE(SameMotion(inst, ref)) << "after direction " << d;
        ASSERT_GE(inst->i_direction, 0.0f);
        // 360 itself is allowed: a tiny negative angle such as -0.00001 plus 360 rounds to 360 in
        // a float, and SetDirection takes no second modulus.
        ASSERT_LE(inst->i_direction, 360.0f);
        inst->SetSpeed(s);
        ref.SetSpeed(s);
        ASSERT_TRUE(SameMotion(inst, ref)) << "after speed " << s;
    }
}

TEST_F(InstanceMotion, FrictionAndGravityForOneStep)
{
    std::mt19937 rng(1203);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f), amount(-1.5f, 1.5f);
    std::uniform_int_distribution<int> pick(0, 3);
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        CInstance* inst = Make();
        RefMotion ref;
        const float d = angle(rng), s = Interesting(rng);
        // Each force is left out in a quarter of the rounds. The amounts may be negative, so
        // friction also accelerates and gravity also pushes away from its direction.
        const float friction = pick(rng) == 0 ? 0.0f : amount(rng);
        const float gravity = pick(rng) == 0 ? 0.0f : amount(rng);
        const float gravityDir = pick(rng) == 0 ? 270.0f : angle(rng);
        inst->SetDirection(d);
        inst->SetSpeed(s);
        ref.SetDirection(d);
        ref.SetSpeed(s);
        inst->i_friction = friction;
        inst->i_gravity = gravity;
        inst->i_gravitydir = gravityDir;
        // Friction has to come before gravity, as in the model below. A resting instance has no
        // speed for friction to act on, so it gains the full gravity; in the other order friction
        // would eat into it.
        inst->Adapt_Speed();
        ref.Friction(friction);
        // The test for 0 is not a shortcut. Push runs Polar even for an amount of 0, which would
        // turn direction 30 with speed -2 into direction 210 with speed 2.
        if (gravity != 0.0f) ref.Push(gravityDir, gravity);
        ASSERT_TRUE(SameMotion(inst, ref)) << "d " << d << " s " << s << " friction " << friction << " gravity "
                                           << gravity << " towards " << gravityDir;
    }
}

TEST_F(InstanceMotion, EdgeCases)
{
    CInstance* a = Make();
    a->SetHspeed(3.0f);
    a->SetVspeed(-4.0f);
    EXPECT_NEAR(a->i_direction, 53.130f, 0.0005f);
    EXPECT_NE(a->i_direction, std::nearbyint(a->i_direction));   // not snapped: too far from 53
    EXPECT_EQ(a->i_speed, 5.0f);

    CInstance* b = Make();
    b->SetDirection(-90.0f);
    EXPECT_EQ(b->i_direction, 270.0f);
    // At 270 degrees the cosine is not exactly 0 in a float, so the two checks on i_hspeed below
    // depend on the snap in the setter.
    b->SetSpeed(2.0f);
    EXPECT_EQ(b->i_hspeed, 0.0f);
    EXPECT_FALSE(std::signbit(b->i_hspeed)) << "a snapped component reads as 0, not -0";
    EXPECT_EQ(b->i_vspeed, 2.0f);

    // Moving right is direction 0, not -0.
    CInstance* right = Make();
    right->SetHspeed(4.0f);
    EXPECT_EQ(right->i_direction, 0.0f);
    EXPECT_FALSE(std::signbit(right->i_direction));

    // Both components 0 keep the last direction.
    CInstance* c = Make();
    c->SetDirection(135.0f);
    c->SetSpeed(2.0f);
    // Direction 135 at speed 2 gives two equal components, left and up. Clearing the vertical one
    // leaves motion to the left, direction 180; clearing the other then leaves nothing to derive a
    // direction from.
    c->SetVspeed(0.0f);
    EXPECT_EQ(c->i_direction, 180.0f);
    c->SetHspeed(0.0f);
    EXPECT_EQ(c->i_direction, 180.0f);
    EXPECT_EQ(c->i_speed, 0.0f);

    // Friction larger than the speed stops, whichever way the instance moves.
    for (float speed : {0.3f, -0.3f}) {
        CInstance* d = Make();
        d->SetDirection(30.0f);
        d->SetSpeed(speed);
        d->i_friction = 0.5f;
        // For -0.3 the friction is added, giving 0.2 on the other side of 0, so this case stops
        // just as 0.3 does.
        d->Adapt_Speed();
        EXPECT_EQ(d->i_speed, 0.0f) << speed;
        EXPECT_EQ(d->i_hspeed, 0.0f) << speed;
        EXPECT_EQ(d->i_vspeed, 0.0f) << speed;
        EXPECT_EQ(d->i_direction, 30.0f) << speed;
    }

    // Gravity pulls a resting instance down; added components are not snapped,
    // what is derived from them is.
    CInstance* e = Make();
    // i_gravitydir is left as the constructor set it, so the results below also pin its initial
    // value to 270, straight down.
    e->i_gravity = 0.5f;
    e->Adapt_Speed();
    EXPECT_EQ(e->i_vspeed, 0.5f);
    // The cosine of 270 degrees leaves a tiny remainder, and it must still be there: gravity adds
    // to the components without snapping. The direction derived from it is nevertheless exactly
    // 270.
    EXPECT_NE(e->i_hspeed, 0.0f);
    EXPECT_NEAR(e->i_hspeed, 0.0f, 1e-7f);
    EXPECT_EQ(e->i_direction, 270.0f);
    EXPECT_EQ(e->i_speed, 0.5f);
}

TEST_F(InstanceMotion, SettersMarkTheBoxOnlyOnChange)
{
    CInstance* inst = Make(5.0f, 6.0f);
    struct Case {
        const char* what;
        void (*run)(CInstance*);
        bool marks;
    };
    // The cases run in this order on one instance and build on each other. A "same" case repeats
    // the value left by the constructor or by an earlier case, so moving an entry can change what
    // it checks.
    const Case cases[] = {
        {"same position", [](CInstance* i) { i->SetPosition(5.0f, 6.0f); }, false},
        {"new position", [](CInstance* i) { i->SetPosition(7.0f, 6.0f); }, true},
        {"same hspeed", [](CInstance* i) { i->SetHspeed(i->i_hspeed); }, false},
        {"hspeed", [](CInstance* i) { i->SetHspeed(2.0f); }, true},
        {"vspeed", [](CInstance* i) { i->SetVspeed(2.0f); }, true},
        {"same speed", [](CInstance* i) { i->SetSpeed(i->i_speed); }, false},
        {"speed", [](CInstance* i) { i->SetSpeed(1.0f); }, true},
        {"direction, even unchanged", [](CInstance* i) { i->SetDirection(i->i_direction); }, true},
        {"same x scale", [](CInstance* i) { i->SetImageScaleX(1.0f); }, false},
        {"x scale", [](CInstance* i) { i->SetImageScaleX(2.0f); }, true},
        {"y scale", [](CInstance* i) { i->SetImageScaleY(2.0f); }, true},
        {"same angle", [](CInstance* i) { i->SetImageAngle(0.0f); }, false},
        {"angle", [](CInstance* i) { i->SetImageAngle(10.0f); }, true},
        {"same mask", [](CInstance* i) { i->Set_MaskIndex(-1); }, false},
        {"mask", [](CInstance* i) { i->Set_MaskIndex(3); }, true},
        {"same sprite", [](CInstance* i) { i->SetSpriteIndex(-1); }, false},
        {"sprite", [](CInstance* i) { i->SetSpriteIndex(4); }, true},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so that a mark left by an earlier one cannot count.
        inst->m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
        c.run(inst);
        // Sprite 4 and mask 3 are not created here: a changed index marks the box whether or not
        // such a sprite exists.
        EXPECT_EQ((inst->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0, c.marks) << c.what;
    }
}

TEST_F(InstanceMotion, TransformFlagFollowsScalesAndAngle)
{
    CInstance* inst = Make();
    inst->SetImageScaleX(2.0f);
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_UNTRANSFORMED, 0u);
    inst->SetImageScaleX(1.0f);
    EXPECT_NE(inst->m_Instflags & INSTFLAG_UNTRANSFORMED, 0u);
    inst->SetImageAngle(90.0f);
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_UNTRANSFORMED, 0u);
    inst->SetImageAngle(0.0f);
    EXPECT_NE(inst->m_Instflags & INSTFLAG_UNTRANSFORMED, 0u);
    inst->i_imagealpha = 0.5f;   // alpha and blend are set elsewhere, but count
    // Going through 1.5 makes the second call a real change, so the flag is worked out again with
    // scales and angle back at their defaults. Only the alpha of 0.5 then keeps it off.
    inst->SetImageScaleY(1.5f);
    inst->SetImageScaleY(1.0f);
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_UNTRANSFORMED, 0u);
}

TEST_F(InstanceMotion, NaNAngleIsReportedAndStored)
{
    CInstance* inst = Make();
    EXPECT_NE(m_errors.During([&] { inst->SetImageAngle(std::nanf("")); }).find("Attempting to set image angle to NaN"),
              std::string::npos);
    // When the report returns, the angle is stored.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { inst->SetImageAngle(std::nanf("")); }));
    EXPECT_TRUE(std::isnan(inst->i_imageangle));
    // A NaN already stored does not get in the way of a later angle, and a finite one reports
    // nothing.
    inst->SetImageAngle(45.0f);
    EXPECT_EQ(m_errors.Take(), "");
}

TEST_F(InstanceMotion, Alarms)
{
    CInstance* inst = Make();
    inst->SetTimer(3, 40);
    // 12 is one past the last alarm and -1 is before the first. Both calls must be ignored, which
    // the loop shows by finding -1 in each slot but the third. -1 is also the answer for an alarm
    // that does not exist.
    inst->SetTimer(12, 7);
    inst->SetTimer(-1, 7);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(inst->GetTimer(n), n == 3 ? 40 : -1) << n;
    EXPECT_EQ(inst->GetTimer(12), -1);
    EXPECT_EQ(inst->GetTimer(-1), -1);
}

// ---------------------------------------------------------------- paths

struct RefPath {
    int index;
    // position runs from 0 to 1 along the path's length, scale multiplies the path's size, and
    // orientation is in degrees.
    float position, speed, scale, orientation;
    // What happens at an end: 0 stops, 1 restarts, 2 goes on from where the path ended, 3 turns
    // back. Other values drop the path with the position set to 1.
    int end;
    // The point in the room on which the path's own start is laid. Only end action 2 moves it.
    float xstart, ystart;
    RefMotion motion;
    float x, y;
};

// One step along the path, as the rules state it; true when the end was reached.
bool RefAdaptPath(const CPath& path, RefPath& s)
{
    const float o = s.orientation * kPi / 180.0f;
    float px, py, factor;
    path.GetPosition(s.position, px, py, factor);
    // The advance is a share of the whole length, using the speed factor at the position before
    // the step, where 100 means unchanged. Speed 60 on a path 100 long advances 0.6. Dividing by
    // the scale keeps the speed in pixels: on a path drawn twice as large, 5 pixels are 2.5 path
    // units.
    s.position += factor / (100.0f * s.scale) * s.speed / path.GetPathLength();
    // The clamp gives exactly 0 or 1 once an end is passed, 0.6 + 0.6 becoming 1, which is why the
    // comparisons below can use ==.
    s.position = std::min(1.0f, std::max(0.0f, s.position));
    bool ended = false;
    if (s.position == 0.0f || s.position == 1.0f) {
        ended = s.speed != 0.0f;
        // An end counts only when the speed points out of the path there, so standing at the start
        // with a forward speed does not set off the end action.
        const bool atStart = s.position == 0.0f && s.speed < 0.0f;
        const bool atEnd = s.position == 1.0f && s.speed > 0.0f;
        if (s.end == 0) {
            if (atStart || atEnd) s.index = -1;
        } else if (s.end == 1) {
            if (atStart || atEnd) s.position = atStart ? 1.0f : 0.0f;
        } else if (s.end == 2) {
            if (atStart || atEnd) {
                // The vector from the path's first point to its last, turned and scaled like the
                // path itself, shifts the start. The next lap then begins where this one finished:
                // on a straight path 100 long xstart goes from 0 to 100, or to -100 backwards.
                const float dx = path.XPosition(1.0f) - path.XPosition(0.0f);
                const float dy = path.YPosition(1.0f) - path.YPosition(0.0f);
                const float ex = s.scale * (dx * std::cos(o) + dy * std::sin(o));
                const float ey = s.scale * (dy * std::cos(o) - dx * std::sin(o));
                const float sign = atStart ? -1.0f : 1.0f;
                s.xstart += sign * ex;
                s.ystart += sign * ey;
                s.position = atStart ? 1.0f : 0.0f;
            }
        } else if (s.end == 3) {
            if (atStart || atEnd) s.speed = -s.speed;
        } else {
            // This branch ignores the speed. An instance resting at position 0 also loses its path
            // and is placed at the far end, although no end is reported for it.
            s.index = -1;
            s.position = 1.0f;
        }
    }
    // Sampled again because both the advance and the end action may have changed the position.
    path.GetPosition(s.position, px, py, factor);
    px -= path.XPosition(0.0f);
    py -= path.YPosition(0.0f);
    // The offset from the path's start is turned, scaled and laid on xstart and ystart. With y
    // growing downwards, 90 degrees takes an offset of (100, 0) to (0, -100), which is up.
    const float x = s.xstart + s.scale * (px * std::cos(o) + py * std::sin(o));
    const float y = s.ystart + s.scale * (py * std::cos(o) - px * std::sin(o));
    // The displacement passes through the motion only to set the direction. Setting the speed to 0
    // afterwards clears both components but keeps that direction, so the instance is not moved a
    // second time by its own speed. x and y must still hold the old position here.
    s.motion.SetH(x - s.x);
    s.motion.SetV(y - s.y);
    s.motion.SetSpeed(0.0f);
    s.x = x;
    s.y = y;
    return ended;
}

::testing::AssertionResult SamePath(const CInstance* inst, const RefPath& ref)
{
    const InstancePathData* p = inst->pPath;
    // An instance has no path record until a path or one of the path fields is set, so this is
    // checked before the record is read.
    if (p == nullptr) return ::testing::AssertionFailure() << "no path record";
    if (p->i_pathindex != ref.index || p->i_pathposition != ref.position || p->i_pathspeed != ref.speed ||
        p->i_pathxstart != ref.xstart || p->i_pathystart != ref.ystart || inst->i_x != ref.x || inst->i_y != ref.y)
        return ::testing::AssertionFailure()
               << "got index " << p->i_pathindex << " pos " << p->i_pathposition << " speed " << p->i_pathspeed
               << " start " << p->i_pathxstart << "," << p->i_pathystart << " at " << inst->i_x << "," << inst->i_y
               << "; want index " << ref.index << " pos " << ref.position << " speed " << ref.speed << " start "
               << ref.xstart << "," << ref.ystart << " at " << ref.x << "," << ref.y;
    return SameMotion(inst, ref.motion);
}

TEST_F(InstanceMotion, PathStepsFollowTheModel)
{
    std::mt19937 rng(1204);
    std::uniform_real_distribution<float> coord(-60.0f, 60.0f), factor(40.0f, 160.0f), speed(-9.0f, 9.0f),
        angle(0.0f, 360.0f), scale(0.25f, 3.0f);
    std::uniform_int_distribution<int> points(2, 5), end(0, 4), pick(0, 3);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const int index = Path_Add();
        CPath* path = Path_Data(index);
        path->SetClosed(pick(rng) == 0);
        for (int n = points(rng); n > 0; --n) path->AddPoint(coord(rng), coord(rng), factor(rng));
        // The model divides by the length, so a path without any is skipped.
        if (!(path->GetPathLength() > 0.0f)) continue;

        CInstance* inst = Make(coord(rng), coord(rng));
        const float sp = pick(rng) == 0 ? 0.0f : speed(rng);
        // The scale is never 0 here, which keeps the model's division away from 0 / 0. Those cases
        // have tests of their own below.
        const float sc = pick(rng) == 0 ? 1.0f : scale(rng);
        const float orient = pick(rng) == 0 ? 0.0f : angle(rng);
        const bool relative = pick(rng) < 2;
        const int action = end(rng);
        // A negative speed starts at the far end, position 1. A speed of 0 counts as forwards and
        // starts at 0.
        RefPath ref{index, sp < 0.0f ? 1.0f : 0.0f, sp, sc, orient, action, 0, 0, {}, inst->i_x, inst->i_y};
        if (relative) {
            // A relative path leaves the instance in place and is laid out from there.
            ref.xstart = inst->i_x, ref.ystart = inst->i_y;
        } else {
            // An absolute path moves the instance onto it at once. The point is taken as the path
            // stores it; scale and orientation come in with the first step.
            ref.x = path->XPosition(ref.position), ref.y = path->YPosition(ref.position);
            ref.xstart = path->XPosition(0.0f), ref.ystart = path->YPosition(0.0f);
        }
        inst->Assign_Path(index, sp, sc, orient, relative, action);
        // ref.motion is still all 0, so this also checks that assigning a path, even one that
        // moves the instance, sets no speed or direction.
        ASSERT_TRUE(SamePath(inst, ref)) << "after assigning";
        EXPECT_EQ(inst->pPath->i_pathpositionprevious, ref.position);
        EXPECT_EQ(inst->pPath->i_pathscale, sc);
        EXPECT_EQ(inst->pPath->i_pathorientation, orient);
        EXPECT_EQ(inst->pPath->i_pathend, action);

        // The loop ends when the model drops the path, since a step without one is not part of the
        // model.
        for (int step = 0; step < 80 && ref.index >= 0; ++step) {
            SCOPED_TRACE(step);
            const bool ended = RefAdaptPath(*path, ref);
            ASSERT_EQ(inst->Adapt_Path(), ended);
            ASSERT_TRUE(SamePath(inst, ref));
        }
    }
}

// An open straight path from (0, 0) to (100, 0) with speed factor 100.
int StraightPath()
{
    const int index = Path_Add();
    Path_Data(index)->SetClosed(false);
    Path_Data(index)->AddPoint(0.0f, 0.0f, 100.0f);
    Path_Data(index)->AddPoint(100.0f, 0.0f, 100.0f);
    return index;
}

// A path scale of 0 with a path speed or a point speed factor of 0 makes the step 0 / 0:
// nothing advances, where the NaN clamped would send the position back to 0 and report
// an end at every step.
TEST_F(InstanceMotion, AStepThatComesToNaNAdvancesNothing)
{
    // With the scale at 0 the model's formula gives 100 / 0 * 0 for the first pair and 0 / 0 * 4
    // for the second. Both are NaN.
    for (const auto& [speed, factor] : {std::pair{0.0f, 100.0f}, std::pair{4.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed << ", factor " << factor);
        const int index = Path_Add();
        Path_Data(index)->SetClosed(false);
        Path_Data(index)->AddPoint(0.0f, 0.0f, factor);
        Path_Data(index)->AddPoint(100.0f, 0.0f, factor);
        CInstance* inst = Make(0.0f, 0.0f);
        inst->Assign_Path(index, speed, 0.0f, 0.0f, false, 0);
        // Stored directly and halfway along, where a jump to either end would show.
        inst->pPath->i_pathposition = 0.5f;
        EXPECT_FALSE(inst->Adapt_Path());
        EXPECT_EQ(inst->pPath->i_pathposition, 0.5f);
    }
}

TEST_F(InstanceMotion, PathEndActions)
{
    const int path = StraightPath();
    struct Case {
        const char* what;
        int end;
        float speed;
        int index;            // after the step that reaches the end
        float position;
        float pathSpeed;
        float xstart;
    };
    const Case cases[] = {
        {"stop", 0, 60.0f, -1, 1.0f, 60.0f, 0.0f},
        {"stop backwards", 0, -60.0f, -1, 0.0f, -60.0f, 0.0f},
        {"restart", 1, 60.0f, path, 0.0f, 60.0f, 0.0f},
        {"restart backwards", 1, -60.0f, path, 1.0f, -60.0f, 0.0f},
        {"continue", 2, 60.0f, path, 0.0f, 60.0f, 100.0f},
        {"continue backwards", 2, -60.0f, path, 1.0f, -60.0f, -100.0f},
        {"reverse", 3, 60.0f, path, 1.0f, -60.0f, 0.0f},
        {"reverse backwards", 3, -60.0f, path, 0.0f, 60.0f, 0.0f},
        {"unknown action", 7, -60.0f, -1, 1.0f, -60.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The y of 50 lies off the path, so the check for 0 after assigning proves that an
        // absolute path moves the instance.
        CInstance* inst = Make(0.0f, 50.0f);
        inst->Assign_Path(path, c.speed, 1.0f, 0.0f, false, c.end);
        EXPECT_EQ(inst->i_x, c.speed < 0.0f ? 100.0f : 0.0f);
        EXPECT_EQ(inst->i_y, 0.0f);
        EXPECT_FALSE(inst->Adapt_Path());   // 60 of 100 units
        // The second 60 units pass the end: 0.6 + 0.6 is held at 1, or 0.4 - 0.6 at 0 when going
        // backwards.
        EXPECT_TRUE(inst->Adapt_Path());
        EXPECT_EQ(inst->pPath->i_pathindex, c.index);
        EXPECT_EQ(inst->pPath->i_pathposition, c.position);
        EXPECT_EQ(inst->pPath->i_pathspeed, c.pathSpeed);
        EXPECT_EQ(inst->pPath->i_pathxstart, c.xstart);
        // For "continue" this is 100 + 0 and for its backwards case -100 + 100, the very points
        // where the first lap ended. "restart" gives 0 instead, a jump back.
        EXPECT_EQ(inst->i_x, c.xstart + 100.0f * c.position);
        EXPECT_EQ(inst->i_speed, 0.0f);   // the path moves it, not its speed
    }
}

TEST_F(InstanceMotion, PathStartsAndRefusals)
{
    const int path = StraightPath();
    const int empty = Path_Add();

    CInstance* inst = Make(10.0f, 20.0f);
    inst->Assign_Path(path, 5.0f, 2.0f, 90.0f, true, 0);
    EXPECT_EQ(inst->pPath->i_pathxstart, 10.0f);
    EXPECT_EQ(inst->pPath->i_pathystart, 20.0f);
    EXPECT_EQ(inst->i_x, 10.0f);
    inst->Adapt_Path();
    // Speed 5 at scale 2 covers 2.5 path units, 5 pixels; turned 90 degrees: up.
    EXPECT_NEAR(inst->i_x, 10.0f, 1e-5f);
    EXPECT_EQ(inst->i_y, 15.0f);
    // The step goes straight up, and the direction it gave remains although the speed is 0 again.
    EXPECT_EQ(inst->i_direction, 90.0f);

    struct Case {
        const char* what;
        int path;
        float scale;
        int index;
    };
    // A refused path stores -1, while a negative index passed in is kept as it is. The first case
    // names a valid path, so the scale alone is the reason for refusing it.
    const Case refused[] = {
        {"negative scale", path, -1.0f, -1},
        {"no such path", 99, 1.0f, -1},
        {"empty path", empty, 1.0f, -1},
        {"switched off", -3, 1.0f, -3},
    };
    for (const Case& c : refused) {
        CInstance* other = Make(10.0f, 20.0f);
        other->Assign_Path(c.path, 4.0f, c.scale, 0.0f, false, 0);
        EXPECT_EQ(other->pPath->i_pathindex, c.index) << c.what;
        // An absolute path that was accepted would have moved the instance to x 0.
        EXPECT_EQ(other->i_x, 10.0f) << c.what;
        EXPECT_FALSE(other->Adapt_Path()) << c.what;
        EXPECT_EQ(other->i_x, 10.0f) << c.what;
    }
}

TEST_F(InstanceMotion, PathWithoutScaleOrSpeedDoesNotBreak)
{
    // A record made by setting only the index has scale 0 and speed 0.
    const int path = StraightPath();
    CInstance* inst = Make(3.0f, 4.0f);
    inst->SetPathIndex(path);
    EXPECT_FALSE(inst->Adapt_Path());
    EXPECT_EQ(inst->pPath->i_pathposition, 0.0f);
    // A NaN position would spread into the coordinates.
    EXPECT_TRUE(std::isfinite(inst->i_x));
    EXPECT_TRUE(std::isfinite(inst->i_y));
    // A position a script set stays where it is: no advance is no jump back to the start.
    inst->SetPathPosition(0.5f);
    EXPECT_FALSE(inst->Adapt_Path());
    EXPECT_EQ(inst->pPath->i_pathposition, 0.5f);

    // Points of speed factor 0 followed at scale 0 come to 0 / 0 with any path speed: no
    // advance, and no end reached at every step.
    const int still = Path_Add();
    Path_Data(still)->SetClosed(false);
    Path_Data(still)->AddPoint(0.0f, 0.0f, 0.0f);
    Path_Data(still)->AddPoint(100.0f, 0.0f, 0.0f);
    CInstance* follower = Make(3.0f, 4.0f);
    follower->Assign_Path(still, 4.0f, 0.0f, 0.0f, true, 0);
    // A scale of 0 is accepted when a path is assigned; only a negative one is refused.
    ASSERT_EQ(follower->pPath->i_pathindex, still);
    follower->SetPathPosition(0.5f);
    EXPECT_FALSE(follower->Adapt_Path());
    EXPECT_EQ(follower->pPath->i_pathposition, 0.5f);
}

TEST_F(InstanceMotion, PathFieldSetters)
{
    CInstance* inst = Make();
    EXPECT_EQ(inst->pPath, nullptr);
    const struct {
        float in, out;
    } positions[] = {{0.25f, 0.25f}, {-2.0f, 0.0f}, {3.0f, 1.0f}, {std::nanf(""), 0.0f}};
    for (auto c : positions) {
        // The first call also creates the record, which was null just above. Values outside 0 to 1
        // are clamped, and NaN becomes 0.
        inst->SetPathPosition(c.in);
        inst->SetPathPositionPrevious(c.in);
        EXPECT_EQ(inst->pPath->i_pathposition, c.out) << c.in;
        EXPECT_EQ(inst->pPath->i_pathpositionprevious, c.out) << c.in;
    }
    // No path is added in this test, so the index is stored without being looked up.
    inst->SetPathIndex(7);
    EXPECT_EQ(inst->pPath->i_pathindex, 7);
}

TEST_F(InstanceMotion, PathPositions)
{
    float x, y, speed;
    CPath none;
    // A path without points answers the origin and the neutral speed factor 100.
    none.GetPosition(0.5f, x, y, speed);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(speed, 100.0f);

    CPath bent;
    bent.SetClosed(false);
    bent.AddPoint(0.0f, 0.0f, 100.0f);
    bent.AddPoint(30.0f, 40.0f, 50.0f);   // 50 long
    bent.AddPoint(30.0f, 90.0f, 150.0f);  // 50 more
    EXPECT_EQ(bent.GetPathLength(), 100.0f);
    // Position and speed factor are both interpolated by distance. At 0.25, 25 of 100 units are
    // half of the first leg: (15, 20), with a factor halfway between 100 and 50. Positions outside
    // 0 to 1 give the end points.
    const struct {
        float t, x, y, speed;
    } cases[] = {{0.0f, 0, 0, 100}, {0.25f, 15, 20, 75}, {0.5f, 30, 40, 50},
                 {0.75f, 30, 65, 100}, {1.0f, 30, 90, 150}, {-1.0f, 0, 0, 100}, {2.0f, 30, 90, 150}};
    for (auto c : cases) {
        bent.GetPosition(c.t, x, y, speed);
        EXPECT_EQ(x, c.x) << c.t;
        EXPECT_EQ(y, c.y) << c.t;
        EXPECT_EQ(speed, c.speed) << c.t;
    }
}

// ---------------------------------------------------------------- sprite and image state

TEST_F(InstanceMotion, SpriteChangeKeepsOrResetsTheFrame)
{
    // The first keyframe of the third sprite starts at 5, not 0, so that a reset to frame 0 shows
    // in the sequence position.
    const int four = AddSprite(4), eight = AddSprite(8), two = AddSequencedSprite(2, {{5.0f, 2.0f}, {7.0f, 1.0f}});
    struct Case {
        const char* what;
        int sprite;
        float frame;
        float want;
        float sequencePos;    // -1: unchanged
    };
    const Case cases[] = {
        {"more frames", eight, 2.5f, 2.5f, -1.0f},
        {"fewer frames", two, 2.5f, 0.0f, 5.0f},
        {"frame within the new count", two, 1.9f, 1.9f, -1.0f},
        {"no sprite", -1, 0.0f, 0.0f, -1.0f},
        {"deleted sprite", 99, 0.5f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        CInstance* inst = Make();
        inst->SetSpriteIndex(four);
        // Stale values for the change to deal with. Frame 2.5 fits eight frames and is kept, but
        // not two, where it goes back to 0 and the sequence to 5. 1.9 fits two frames and leaves
        // the sequence alone. The advance and the last count are reset in each case.
        inst->i_imageindex = c.frame;
        inst->i_imageadvance = 3.0f;
        inst->i_lastImageNumber = 4.0f;
        inst->i_sequencePos = -1.0f;
        inst->SetSpriteIndex(c.sprite);
        EXPECT_EQ(inst->i_spriteindex, c.sprite) << c.what;
        EXPECT_EQ(inst->i_imageindex, c.want) << c.what;
        EXPECT_EQ(inst->i_sequencePos, c.sequencePos) << c.what;
        EXPECT_EQ(inst->i_imageadvance, 0.0f) << c.what;
        EXPECT_EQ(inst->i_lastImageNumber, -1.0f) << c.what;
    }
}

TEST_F(InstanceMotion, ImageIndexSetsTheSequencePosition)
{
    // Keyframes start at 0, 1 and 3 and last 1, 2 and 1.
    const int sprite = AddSequencedSprite(3, {{0.0f, 1.0f}, {1.0f, 2.0f}, {3.0f, 1.0f}});
    // A frame's fraction is stretched over its keyframe's length: 1.5 is halfway through the
    // second, 1 + 0.5 * 2 = 2. Frames outside the range wrap by 3 for the sequence alone, so 4.5
    // acts as 1.5 and -0.5 as 2.5, while i_imageindex keeps the number it was given.
    const struct {
        float frame, sequencePos;
    } cases[] = {{0.0f, 0.0f}, {1.5f, 2.0f}, {2.25f, 3.25f}, {4.5f, 2.0f}, {-0.5f, 3.5f}, {-3.0f, 0.0f}};
    CInstance* inst = Make();
    inst->SetSpriteIndex(sprite);
    for (auto c : cases) {
        inst->SetImageIndexExt(c.frame);
        EXPECT_EQ(inst->i_imageindex, c.frame);
        EXPECT_EQ(inst->i_sequencePos, c.sequencePos) << c.frame;
    }
    // A frame that cannot be wrapped leaves the sequence where it was.
    inst->SetImageIndexExt(INFINITY);
    EXPECT_EQ(inst->i_sequencePos, 0.0f);
    EXPECT_EQ(inst->i_imageindex, INFINITY);

    // Without a frames track only the frame changes.
    const int plain = AddSequencedSprite(3, {{0.0f, 1.0f}});
    m_sequences.back()->m_tracks->m_type = 4;
    inst->SetSpriteIndex(plain);
    inst->i_sequencePos = 9.0f;
    inst->SetImageIndexExt(0.5f);
    EXPECT_EQ(inst->i_sequencePos, 9.0f);
}

TEST_F(InstanceMotion, WrapIntoRange)
{
    const struct {
        float value, limit, want;
    } cases[] = {{-1.0f, 4.0f, 3.0f}, {5.0f, 0.0f, 5.0f}, {9.5f, 4.0f, 1.5f}, {2.0f, 4.0f, 2.0f},
                 {4.0f, 4.0f, 0.0f},  {-8.0f, 4.0f, 0.0f}, {3.0f, -2.0f, 3.0f},
                 // a tiny negative value plus the limit rounds to the limit: the second modulus makes it 0
                 {-1e-9f, 4.0f, 0.0f}};
    // A limit of 0 or below returns the value as it is. Otherwise the result is at least 0 and
    // below the limit, so 4 in 4 gives 0.
    for (auto c : cases) EXPECT_EQ(fwrap(c.value, c.limit), c.want) << c.value << " in " << c.limit;
}

TEST_F(InstanceMotion, SkeletonAnimationFollowsTheSprite)
{
    // A third of a second: 10 frames at the sprite's 30 frames per second.
    m_skeletons.push_back(MakeSkeletonData(1.0f / 3.0f, false));
    CSkeletonSprite* data = m_skeletons.back().get();
    // The huge frame count shows which source answers: a working skeleton counts frames from its
    // animation and gives 10, while the broken one below falls back to this number.
    const int skeleton = AddSprite(2147483647);
    Sprite_Data(skeleton)->i_playbackspeed = 30.0f;
    Sprite_Data(skeleton)->i_playbackspeedtype = 0;
    Sprite_Data(skeleton)->i_kind = SPRITE_KIND_SKELETON;
    Sprite_Data(skeleton)->i_skeleton = data;
    const int broken = AddSprite(2147483647);   // a skeleton sprite whose skeleton could not be built
    Sprite_Data(broken)->i_kind = SPRITE_KIND_SKELETON;
    const int plain = AddSprite(3);

    CInstance* inst = Make();
    inst->SetSpriteIndex(skeleton);
    ASSERT_NE(inst->m_pSkeletonAnimation, nullptr);
    EXPECT_EQ(inst->m_pSkeletonAnimation->GetSkeletonData(), data);
    EXPECT_TRUE(inst->CheckSkeletonAnimation());
    EXPECT_EQ(inst->GetImageNumber(), 10.0f);

    // The animation doubles in frames: the frame keeps its relative place.
    inst->i_imageindex = 5.0f;
    inst->m_pSkeletonAnimation->m_frame = 4.0f;
    // The first reading only records the count of 10, as changing the sprite had reset it. Later
    // readings compare the current count with it.
    EXPECT_EQ(inst->GetImageIndex(), 5.0f);
    EXPECT_EQ(inst->i_lastImageNumber, 10.0f);
    Sprite_Data(skeleton)->i_playbackspeed = 60.0f;
    // 20 frames against the recorded 10 double both positions: the instance's 5 becomes 10 and the
    // animation's own 4 becomes 8. They start out different to show that each is scaled by itself.
    EXPECT_EQ(inst->GetImageIndex(), 10.0f);
    EXPECT_EQ(inst->m_pSkeletonAnimation->m_frame, 8.0f);
    EXPECT_EQ(inst->GetImageNumber(), 20.0f);

    // The sprite stops being a skeleton: the stale animation goes.
    Sprite_Data(skeleton)->i_kind = SPRITE_KIND_BITMAP;
    EXPECT_EQ(inst->GetImageIndex(), 10.0f);
    EXPECT_EQ(inst->m_pSkeletonAnimation, nullptr);
    Sprite_Data(skeleton)->i_kind = SPRITE_KIND_SKELETON;
    // Asking for the animation builds it again once the sprite is a skeleton.
    EXPECT_NE(inst->SkeletonAnimation(), nullptr);
    Sprite_Delete(skeleton);
    EXPECT_FALSE(inst->CheckSkeletonAnimation());
    EXPECT_EQ(inst->m_pSkeletonAnimation, nullptr);
    // The instance still carries the deleted sprite's index, which counts as having no frames.
    EXPECT_EQ(inst->GetImageNumber(), 0.0f);

    inst->SetSpriteIndex(broken);
    EXPECT_EQ(inst->SkeletonAnimation(), nullptr);
    EXPECT_EQ(inst->GetImageNumber(), 2147483647.0f);
    inst->SetSpriteIndex(plain);
    EXPECT_EQ(inst->SkeletonAnimation(), nullptr);
    EXPECT_EQ(inst->GetImageNumber(), 3.0f);

    // Positions keep a skeleton animation alive even when unchanged.
    m_skeletons.push_back(MakeSkeletonData(1.0f, false));
    const int again = AddSprite(1);
    Sprite_Data(again)->i_kind = SPRITE_KIND_SKELETON;
    Sprite_Data(again)->i_skeleton = m_skeletons.back().get();
    inst->i_spriteindex = again;   // as a direct store would leave it
    inst->m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    // For other sprites an unchanged position marks nothing. Here the call builds the missing
    // animation and marks the box as well.
    inst->SetPosition(inst->i_x, inst->i_y);
    EXPECT_NE(inst->m_pSkeletonAnimation, nullptr);
    EXPECT_NE(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
}

TEST_F(InstanceMotion, CollisionFrameConsumesTheAdvance)
{
    CInstance* inst = Make();
    inst->i_imageindex = 2.0f;
    inst->i_imageadvance = 1.5f;
    EXPECT_EQ(inst->CollisionImageIndex(false), 2.0f);
    // Passing true adds the advance, 2 + 1.5, and clears it, leaving i_imageindex at 2. A second
    // call therefore gives 2 again, while the call with false above had changed nothing.
    EXPECT_EQ(inst->CollisionImageIndex(true), 3.5f);
    EXPECT_EQ(inst->i_imageadvance, 0.0f);
    EXPECT_EQ(inst->CollisionImageIndex(true), 2.0f);

    const int mask = AddSprite(1);
    Sprite_Data(mask)->i_colkind = COLKIND_SKELETON;
    inst->Set_MaskIndex(mask);
    // The instance's own frame is still 2, so the 0 comes from the mask's skeleton collision kind.
    EXPECT_EQ(inst->CollisionImageIndex(true), 0.0f);
}

}  // namespace
