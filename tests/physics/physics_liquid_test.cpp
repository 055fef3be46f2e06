// How the liquid particles behave: small scenes stepped through the world (a dam
// break, a spreading block, pushed and spinning groups, a poured heap, a flung
// droplet, mixing colours, a stream against a solid block) and the guards on what
// scripts give (positions that are not numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <box2d/b2_body.h>

#include "physics/physics_support.h"
#include "world/liquid_solver.h"
#include "world/physics_particles.h"

namespace {

#include "data/physics/liquid_pairs.inc"

constexpr float kLiquidScale = 0.1f;              // metres per room unit
// A particle is thus two room units across. The limits in the tests below are in room units and
// read against that size: 3.0 is one and a half particles, 0.02 a hundredth of one.
constexpr float kLiquidRadius = 0.1f;             // metres: one room unit

// Scenes are laid out in room units with y growing downward, while the particle system's own
// positions and velocities are in metres, so writing to them directly needs kLiquidScale. Each
// test starts under a gravity of 10 and calls Scene again for another.
class Liquid : public PhysicsRoom {
protected:
    void SetUp() override
    {
        PhysicsRoom::SetUp();
        Scene(10.0f);
    }
    // A fresh world with the given downward gravity.
    void Scene(float gravity)
    {
        MakeWorld(kLiquidScale, 60, 0.0f, gravity);
        // Set before a test makes its first particle, so that groups are filled and pairs are
        // found with the same size throughout.
        Parts().m_radius = kLiquidRadius;
    }
    // Looked up through the world on each call, because Scene gives the test another world; a
    // reference kept across Scene would belong to the earlier one.
    CPhysicsParticleSystem& Parts() { return World()->Particles(); }

    // A static box, room units.
    void Block(float x, float y, float halfWidth, float halfHeight, float friction = 0.2f)
    {
        CInstance* inst = Add(1, x, y);
        CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
        // The instance is placed in room units but the fixture's shape is in metres: a half width
        // of 80 is passed on as 8.
        f->SetBoxShape(halfWidth * kLiquidScale, halfHeight * kLiquidScale);
        f->m_density = 0.0f;
        f->m_friction = friction;
        BindAndRelease(f, inst);
    }
    // A tank whose inside runs from x0 to x1 (room units) above the floor at y = 100.
    void Tank(float x0, float x1)
    {
        // The walls' inner faces lie exactly at x0 and x1, and the floor runs on beneath both
        // walls so that no gap is left in the corners. Tank(0, 30) gives a floor from x = -10 to
        // 40 with its top at y = 100, and walls from -10 to 0 and from 30 to 40 that reach from y
        // = -10 to 110.
        Block(0.5f * (x0 + x1), 105.0f, 0.5f * (x1 - x0) + 10.0f, 5.0f);
        Block(x0 - 5.0f, 50.0f, 5.0f, 60.0f);
        Block(x1 + 5.0f, 50.0f, 5.0f, 60.0f);
    }
    // Angle comes last here because few scenes turn their box, but BeginParticleGroup takes it
    // before the velocities; keep the two orders apart when adding an argument. The box is given
    // by its centre and half sizes, and the group's id is returned.
    int BoxGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float halfWidth, float halfHeight,
                 float xv = 0.0f, float yv = 0.0f, float spin = 0.0f, float angle = 0.0f)
    {
        World()->BeginParticleGroup(flags, groupFlags, x, y, angle, xv, yv, spin, 0xFFFFFF, 1.0f, 1.0f, 0);
        World()->ParticleGroupBox(halfWidth, halfHeight);
        return World()->EndParticleGroup();
    }
    void Steps(int n)
    {
        // In a world made for 60 steps a second, each update at 60 frames a second is one step of
        // 1/60 s, so Steps(60) is one second.
        for (int i = 0; i < n; ++i) World()->Update(60, false);
    }
    // Positions in room units.
    std::vector<b2Vec2> Places(int first = 0, int count = -1)
    {
        std::vector<b2Vec2> out;
        // A negative count means up to the last particle, while a count of 0 gives an empty list.
        // Indices are those of the moment: removing a particle can move the ones after it.
        const int end = count < 0 ? Parts().Count() : first + count;
        for (int i = first; i < end; ++i) out.push_back((1.0f / kLiquidScale) * Parts().m_positions[size_t(i)]);
        return out;
    }
    bool AllFinite()
    {
        // Checked before the tests measure anything, because a NaN can slip through min and max:
        // std::min(top, NaN) keeps top, and the bad particle would go unseen.
        for (int i = 0; i < Parts().Count(); ++i) {
            const b2Vec2 p = Parts().m_positions[size_t(i)], v = Parts().m_velocities[size_t(i)];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(v.x) || !std::isfinite(v.y)) return false;
        }
        return true;
    }
};

// Needs at least one point, since the first one seeds both ends.
float LiquidSpan(const std::vector<b2Vec2>& ps)
{
    float lo = ps[0].x, hi = ps[0].x;
    for (const b2Vec2& p : ps) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    return hi - lo;
}

// The plain mean, which takes all particles as equally heavy; an empty list would divide by zero.
b2Vec2 LiquidCentre(const std::vector<b2Vec2>& ps)
{
    b2Vec2 c(0.0f, 0.0f);
    for (const b2Vec2& p : ps) c += p;
    return (1.0f / float(ps.size())) * c;
}

// Root-mean-square distance of a shape from another after the best rigid fit.
float LiquidShapeError(const std::vector<b2Vec2>& rest, const std::vector<b2Vec2>& now)
{
    // Both lists must hold the same particles in the same order. Taking the two centres away
    // removes any drift, so only the turn is left to find.
    const b2Vec2 cr = LiquidCentre(rest), cn = LiquidCentre(now);
    float s = 0.0f, c = 0.0f;
    for (size_t i = 0; i < rest.size(); ++i) {
        // For a shape turned by an angle, the cross products add up to its sine and the dot
        // products to its cosine, both times the same sum of squared distances. After a quarter
        // turn c is 0 and s is that whole sum, so dividing by norm gives r.s = 1 and r.c = 0. If
        // all points of a list coincide, norm is 0 and there is no turn to find.
        s += b2Cross(rest[i] - cr, now[i] - cn);
        c += b2Dot(rest[i] - cr, now[i] - cn);
    }
    const float norm = std::sqrt(s * s + c * c);
    b2Rot r;
    r.s = s / norm;
    r.c = c / norm;
    float sum = 0.0f;
    for (size_t i = 0; i < rest.size(); ++i) sum += b2DistanceSquared(cn + b2Mul(r, rest[i] - cr), now[i]);
    return std::sqrt(sum / float(rest.size()));
}

// Largest change of any pairwise distance between two placements.
float LiquidWorstStretch(const std::vector<b2Vec2>& a, const std::vector<b2Vec2>& b)
{
    // Distances between particles do not change when the whole shape moves or turns, so no fit is
    // needed here. Every pair is compared, which costs the square of the count and suits small
    // groups only.
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = i + 1; j < a.size(); ++j)
            worst = std::max(worst, std::fabs(b2Distance(a[i], a[j]) - b2Distance(b[i], b[j])));
    return worst;
}

TEST(LiquidGrid, PairsAreTheOnesScipyFinds)
{
    std::vector<b2Vec2> points;
    for (const auto& p : kLiquidPairPoints) points.emplace_back(p[0], p[1]);
    CLiquidGrid grid;
    grid.Build(points, kLiquidPairReach);
    std::vector<LiquidPair> pairs;
    grid.FindPairs(pairs);
    // The grid hands out pairs cell by cell, in no order the test relies on; sorting by a and then
    // b lines them up with the table.
    std::sort(pairs.begin(), pairs.end(), [](const LiquidPair& x, const LiquidPair& y) {
        return std::pair(x.a, x.b) < std::pair(y.a, y.b);
    });
    ASSERT_EQ(pairs.size(), std::size(kLiquidPairs));
    for (size_t k = 0; k < pairs.size(); ++k) {
        const LiquidPair& p = pairs[k];
        ASSERT_EQ(std::pair(p.a, p.b), std::pair(kLiquidPairs[k].a, kLiquidPairs[k].b));
        // The weight falls in a straight line from 1 for points on one spot to 0 at the full
        // reach; at half the reach it is 0.5.
        EXPECT_NEAR(p.weight, 1.0 - kLiquidPairs[k].distance / kLiquidPairReach, 1e-5);
        const b2Vec2 d = points[size_t(p.b)] - points[size_t(p.a)];
        // The normal has length 1, so its dot product with the offset equals the distance only
        // when it points straight from a to b. Points on one spot have no direction to compare,
        // yet their normal must still have length 1, which the check after this one asks of every
        // pair.
        if (kLiquidPairs[k].distance > 0.0) {
            EXPECT_NEAR(b2Dot(d, p.normal), kLiquidPairs[k].distance, 1e-5);
        }
        EXPECT_NEAR(p.normal.Length(), 1.0f, 1e-5f);
    }
    // A box query visits every point inside it once, and only points of the cells it meets.
    const b2Vec2 lower(-0.3f, 0.2f), upper(0.1f, 0.5f);
    // Counting visits, and not just marking them, shows a point that is handed out twice. Points
    // outside the box but within one reach of it may be visited or not, since the query goes by
    // whole cells.
    std::vector<int> visits(points.size(), 0);
    grid.ForEachInBox(lower, upper, [&](int32_t i) { ++visits[size_t(i)]; });
    for (size_t i = 0; i < points.size(); ++i) {
        const b2Vec2 p = points[i];
        const bool inside = p.x >= lower.x && p.x <= upper.x && p.y >= lower.y && p.y <= upper.y;
        const bool near = p.x >= lower.x - kLiquidPairReach && p.x <= upper.x + kLiquidPairReach &&
                          p.y >= lower.y - kLiquidPairReach && p.y <= upper.y + kLiquidPairReach;
        EXPECT_LE(visits[i], 1);
        if (inside) {
            EXPECT_EQ(visits[i], 1) << i;
        }
        if (!near) {
            EXPECT_EQ(visits[i], 0) << i;
        }
    }

    // Thousands on one spot: pairs grow with the count, not its square.
    grid.Build(std::vector<b2Vec2>(3000, b2Vec2(0.5f, 0.5f)), kLiquidPairReach);
    grid.FindPairs(pairs);
    // That is between 48,000 and 96,000 pairs, where pairing everything with everything would give
    // 3000 * 2999 / 2 = 4,498,500.
    EXPECT_GE(pairs.size(), 3000u * 16u);
    EXPECT_LE(pairs.size(), 3000u * 32u);
}

TEST_F(Liquid, ADamBreakComesToALevelSurface)
{
    Tank(0.0f, 30.0f);
    // Centre (6, 76) with half sizes 6 and 24 covers x from 0 to 12 and y from 52 to 100, so the
    // column stands on the floor and against the wall.
    BoxGroup(0, 0, 6.0f, 76.0f, 6.0f, 24.0f);     // a column 12 wide, 48 high, at the left wall
    const int count = Parts().Count();
    Steps(420);
    ASSERT_TRUE(AllFinite());
    ASSERT_EQ(Parts().Count(), count);
    // The top of the water in five bins across the tank.
    float top[5];
    // A bin that no particle reaches keeps this huge value and so fails the check that water got
    // to the far wall.
    std::fill(std::begin(top), std::end(top), 1e9f);
    for (const b2Vec2& p : Places()) {
        ASSERT_GT(p.x, -0.5f);
        ASSERT_LT(p.x, 30.5f);
        ASSERT_LT(p.y, 100.5f) << "through the floor";
        // Particles may stand up to half a unit past a wall, so the bin is clamped: x = 30.4 would
        // give bin 5, which is past the end of the array.
        const int bin = std::clamp(int(p.x / 6.0f), 0, 4);
        top[bin] = std::min(top[bin], p.y);
    }
    // With y growing downward, the smallest value is the highest water: lowest is the top of the
    // tallest bin and highest that of the shallowest.
    const auto [lowest, highest] = std::minmax_element(std::begin(top), std::end(top));
    EXPECT_LT(*highest, 100.0f) << "water reaches the far wall";
    EXPECT_LT(*highest - *lowest, 3.0f) << "level within one and a half particle sizes, from a column 48 high";
    // Spread evenly, the column would be 48 * 12 / 30 = 19.2 deep with its surface at 80.8; with
    // the allowance of 6, no bin may rise above 74.8.
    EXPECT_GT(*lowest, 100.0f - 48.0f * 12.0f / 30.0f - 6.0f) << "not piled up";
}

TEST_F(Liquid, AViscousLiquidSpreadsSlowerThanWater)
{
    // Much wider than either block spreads in the time given, so that the walls do not cut the
    // comparison short.
    Tank(-100.0f, 100.0f);
    float spread[2];
    for (int viscous = 0; viscous < 2; ++viscous) {
        const int first = Parts().Count();
        BoxGroup(viscous ? PHYSICS_PARTICLE_VISCOUS : 0u, 0, 0.0f, 88.0f, 8.0f, 12.0f);
        const int count = Parts().Count() - first;
        Steps(90);
        spread[viscous] = LiquidSpan(Places(first, count));
        // Clears the tank between the rounds, so that the second liquid starts on a bare floor
        // like the first.
        World()->DeleteParticleBoxRegion(0.0f, 50.0f, 100.0f, 60.0f);
        ASSERT_TRUE(AllFinite());
    }
    EXPECT_GT(spread[0], 40.0f) << "water runs out from 16 wide";
    EXPECT_LT(spread[1], 0.7f * spread[0]);
}

TEST_F(Liquid, ElasticAndSpringGroupsSpringBackAfterAPush)
{
    Scene(0.0f);
    struct Case {
        uint32_t flags;
        float strength;
        bool back;
    };
    // Plain water shows that the push does leave a dent, and an elastic group of strength 0 shows
    // that the strength, not the flag alone, brings the shape back.
    for (const Case& c : {Case{0, 1.0f, false}, Case{PHYSICS_PARTICLE_ELASTIC, 1.0f, true},
                          Case{PHYSICS_PARTICLE_SPRING, 1.0f, true}, Case{PHYSICS_PARTICLE_ELASTIC, 0.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " strength " << c.strength);
        World()->BeginParticleGroup(c.flags, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f, c.strength, 0);
        World()->ParticleGroupBox(6.0f, 6.0f);
        const int id = World()->EndParticleGroup();
        // Each round deletes its group at the end, so the new group's particles start at index 0
        // and rest[i] is the starting place of particle i.
        const std::vector<b2Vec2> rest = Places();
        // The left half is pushed right.
        for (int i = 0; i < Parts().Count(); ++i)
            if (rest[size_t(i)].x < 0.0f) Parts().m_velocities[size_t(i)].x += 4.0f;
        Steps(180);
        ASSERT_TRUE(AllFinite());
        // The push also sends the group off: 4 m/s on half the particles is about 2 m/s, or 20
        // room units a second, for the whole, some 60 units in the three seconds. The rigid fit
        // leaves that drift and any turn out, so only the dent is measured.
        const float error = LiquidShapeError(rest, Places());
        if (c.back) {
            EXPECT_LT(error, 0.3f) << "back within a third of a particle";
        } else {
            EXPECT_GT(error, 1.0f) << "the dent stays";
        }
        World()->DeleteParticleGroup(id);
    }
}

TEST_F(Liquid, JoinedElasticGroupsSpringBackAsOne)
{
    Scene(0.0f);
    float error[2];
    for (int joined = 0; joined < 2; ++joined) {
        // Two elastic boxes side by side, one lattice step apart; the left one is pushed away.
        BoxGroup(PHYSICS_PARTICLE_ELASTIC, 0, -6.0f, 0.0f, 4.5f, 4.5f);
        const int left = Parts().Count();
        BoxGroup(PHYSICS_PARTICLE_ELASTIC, 0, 4.5f, 0.0f, 4.5f, 4.5f);
        // Relies on the two groups having the ids 0 and 1 in both rounds, so ids must be handed
        // out from 0 again once all groups are gone.
        if (joined) World()->JoinParticleGroups(0, 1);
        const std::vector<b2Vec2> rest = Places();
        for (int i = 0; i < left; ++i) Parts().m_velocities[size_t(i)].x -= 3.0f;
        Steps(180);
        ASSERT_TRUE(AllFinite());
        error[joined] = LiquidShapeError(rest, Places());
        World()->DeleteParticleGroup(0);
        World()->DeleteParticleGroup(1);
        // Holds for the joined round too, where both boxes have become one group: whichever id is
        // left must take all the particles with it.
        ASSERT_EQ(Parts().Count(), 0);
    }
    EXPECT_GT(error[0], 2.0f) << "apart, the pushed box goes its way";
    EXPECT_LT(error[1], 0.5f) << "joined, they hold together";
}

TEST_F(Liquid, ARigidGroupMovesAndTurnsAsOneBody)
{
    Scene(0.0f);
    // Thrown and spinning, free.
    const int id = BoxGroup(0, PHYSICS_PARTICLE_GROUP_RIGID, 50.0f, 50.0f, 9.0f, 3.0f, 30.0f, 0.0f, 90.0f);
    const std::vector<b2Vec2> start = Places();
    const b2Vec2 centre = LiquidCentre(start);
    Steps(60);
    EXPECT_LT(LiquidWorstStretch(start, Places()), 0.02f);
    // The spin does not move the centre of a free body, so the centre travels in a straight line
    // however the group turns.
    EXPECT_NEAR(LiquidCentre(Places()).x - centre.x, 30.0f, 0.3f) << "a second at 30 room units a second";
    EXPECT_NEAR(World()->GetParticleGroupValue(id, 9), 90.0f, 2.0f) << "a second at 90 degrees a second";
    EXPECT_NEAR(World()->GetParticleGroupValue(id, 8), 90.0f, 2.0f);
    World()->DeleteParticleGroup(id);

    // Dropped with one end over a ledge: it tips over the edge, still one body.
    Scene(10.0f);
    Block(40.0f, 60.0f, 10.0f, 5.0f);
    // The bar covers x from 43 to 67 and the ledge ends at 50. Its centre, at 55, is past the
    // edge, so on landing it must tip and cannot come to rest flat.
    const int bar = BoxGroup(0, PHYSICS_PARTICLE_GROUP_RIGID, 55.0f, 40.0f, 12.0f, 2.0f);
    const std::vector<b2Vec2> before = Places();
    Steps(60);
    EXPECT_LT(LiquidWorstStretch(before, Places()), 0.05f);
    EXPECT_GT(std::fabs(World()->GetParticleGroupValue(bar, 9)), 10.0f) << "turned about the edge";
}

TEST_F(Liquid, PowderPilesWithASlopeWhereWaterLies)
{
    float slope[2];
    for (int powder = 0; powder < 2; ++powder) {
        Scene(10.0f);
        // A floor without walls, so that nothing but friction holds a heap up; it is rougher than
        // the usual 0.2.
        Block(0.0f, 105.0f, 80.0f, 5.0f, 0.8f);
        BoxGroup(powder ? PHYSICS_PARTICLE_POWDER : 0u, 0, 0.0f, 88.0f, 4.0f, 12.0f);
        Steps(240);
        ASSERT_TRUE(AllFinite());
        // The heap's mean slope: its height over half its width.
        const std::vector<b2Vec2> ps = Places();
        float top = 100.0f;
        for (const b2Vec2& p : ps) top = std::min(top, p.y);
        // A heap 10 high and 40 wide gives 10 / 20 = 0.5.
        slope[powder] = (100.0f - top) / (0.5f * LiquidSpan(ps));
        while (Parts().Count() > 0) Parts().Destroy(0);
    }
    EXPECT_LT(slope[0], 0.05f) << "water lies flat";
    EXPECT_GT(slope[1], 0.2f) << "powder stands as a heap";
}

TEST_F(Liquid, TensileDropletsKeepTogether)
{
    Scene(0.0f);
    float growth[2];
    for (int tensile = 0; tensile < 2; ++tensile) {
        World()->BeginParticleGroup(tensile ? PHYSICS_PARTICLE_TENSILE : 0u, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0,
                                    1.0f, 1.0f, 0);
        World()->ParticleGroupCircle(6.0f);
        const int id = World()->EndParticleGroup();
        const std::vector<b2Vec2> start = Places();
        // Flung apart from the middle at up to 10 room units a second.
        for (int i = 0; i < Parts().Count(); ++i)
            Parts().m_velocities[size_t(i)] += (kLiquidScale * 10.0f / 6.0f) * start[size_t(i)];
        // The speeds grow with the distance from the middle, so a free droplet keeps its shape and
        // only swells: in two seconds the rim goes from 6 to 6 + 20 = 26, a growth of about 4.3.
        // That leaves the limit of 2 well clear.
        Steps(120);
        ASSERT_TRUE(AllFinite());
        auto spread = [](const std::vector<b2Vec2>& ps) {
            const b2Vec2 c = LiquidCentre(ps);
            float sum = 0.0f;
            for (const b2Vec2& p : ps) sum += b2DistanceSquared(p, c);
            return std::sqrt(sum / float(ps.size()));
        };
        growth[tensile] = spread(Places()) / spread(start);
        World()->DeleteParticleGroup(id);
    }
    EXPECT_GT(growth[0], 2.0f) << "water flies apart";
    EXPECT_LT(growth[1], 1.3f) << "a tensile droplet holds";
}

TEST_F(Liquid, ColourMixingAveragesTheColoursOfTouchingParticles)
{
    // The wall flag keeps the particles where they are put, so that which of them touch depends
    // only on the places given here.
    const uint32_t mix = PHYSICS_PARTICLE_COLOUR_MIXING | PHYSICS_PARTICLE_WALL;
    // Red, blue, and a green that does not mix, in a row 1.5 apart; a far white mixer.
    World()->CreateParticle(mix, 0.0f, 0.0f, 0, 0, 0x0000FF, 1.0f, 0);
    World()->CreateParticle(mix, 1.5f, 0.0f, 0, 0, 0xFF0000, 0.2f, 0);
    World()->CreateParticle(PHYSICS_PARTICLE_WALL, 3.0f, 0.0f, 0, 0, 0x00FF00, 1.0f, 0);
    World()->CreateParticle(mix, 30.0f, 0.0f, 0, 0, 0xFFFFFF, 1.0f, 0);
    Steps(1);
    const auto& c = Parts().m_colours;
    // The halves of 255 are 127 and 128. One particle must gain exactly what the other loses;
    // rounding each on its own could make or lose colour at every step.
    EXPECT_EQ(c[0][0] + c[1][0], 255) << "the sum is kept";
    EXPECT_NEAR(c[0][0], 127.5, 0.5);
    EXPECT_NEAR(c[1][2], 127.5, 0.5);
    // An alpha of 0.2 is stored as 51, so the two meet at (255 + 51) / 2 = 153.
    EXPECT_NEAR(c[0][3], (255 + 51) / 2.0, 0.5) << "alpha too";
    EXPECT_EQ(c[2], (std::array<uint8_t, 4>{0, 255, 0, 255})) << "a particle without the flag keeps its colour";
    EXPECT_EQ(c[3], (std::array<uint8_t, 4>{255, 255, 255, 255})) << "nothing touches it";
}

TEST_F(Liquid, ASolidGroupKeepsOtherParticlesOut)
{
    Scene(0.0f);
    int inside[2];
    for (int solid = 0; solid < 2; ++solid) {
        while (Parts().Count() > 0) Parts().Destroy(0);
        // A block of water from x = 0 to 12, and a fast stream shot into it from the left.
        const int block = BoxGroup(0, solid ? PHYSICS_PARTICLE_GROUP_SOLID : 0u, 6.0f, 0.0f, 6.0f, 6.0f);
        const int first = Parts().Count();
        // At 200 room units a second the stream moves 3.3 units a step, more than a particle's
        // size, so the block has to hold against particles that could step past its outer row.
        BoxGroup(0, 0, -30.0f, 0.0f, 20.0f, 3.0f, 200.0f, 0.0f);
        const int count = Parts().Count() - first;
        // The most stream particles at once with three of the block's closer than 0.6 of a size.
        inside[solid] = 0;
        for (int step = 0; step < 60; ++step) {
            // Looked at after every single step, because a particle that gets in may be out on the
            // other side by the end.
            Steps(1);
            const std::vector<b2Vec2> target = Places(0, first);
            int now = 0;
            for (const b2Vec2& p : Places(first, count)) {
                int near = 0;
                // 1.2 room units is 0.6 of a particle's size. A stream particle resting against
                // the surface may be this close to one or two of the block's; three at once means
                // that it sits among them.
                for (const b2Vec2& q : target) near += b2Distance(p, q) < 1.2f;
                now += near >= 3;
            }
            inside[solid] = std::max(inside[solid], now);
        }
        ASSERT_TRUE(AllFinite());
        World()->DeleteParticleGroup(block);
    }
    EXPECT_GT(inside[0], 0) << "without the flag the stream gets in";
    EXPECT_EQ(inside[1], 0);
}

TEST_F(Liquid, ParticlesAndBodiesPushEachOther)
{
    Scene(0.0f);
    CInstance* crate = Add(0, 50.0f, 0.0f);
    BindBox(crate, 5.0f, 5.0f, 1.0f);
    b2Body* body = crate->m_pPhysicsObject->m_pBody;
    // The jet's front starts at x = 26 and the crate's near side is at 45. At 2 units a step it
    // arrives after about ten of the forty steps, which leaves time to push.
    BoxGroup(0, 0, 20.0f, 0.0f, 6.0f, 4.0f, 120.0f, 0.0f);   // a jet at the crate's left side
    const int count = Parts().Count();
    Steps(40);
    EXPECT_GT(body->GetLinearVelocity().x, 0.05f) << "the crate is pushed along";
    for (const b2Vec2& p : Places()) EXPECT_FALSE(std::fabs(p.x - 50.0f) < 4.5f && std::fabs(p.y) < 4.5f) << "inside it";
    EXPECT_EQ(Parts().Count(), count);
}

TEST_F(Liquid, ALightCrateFloatsAndAHeavyOneSinks)
{
    // Water half a metre deep over a floor at 100; a crate 8 across dropped in.
    struct Case {
        float density;                            // the water's is 1
        float lowest, highest;                    // where its centre comes to rest
    };
    // A crate of half height 4 standing on the floor at 100 has its centre at about 96, so the
    // second range means sunk to the bottom and the first means held up well above it.
    for (const Case& c : {Case{0.3f, 75.0f, 86.0f}, Case{3.0f, 95.0f, 96.0f}}) {
        SCOPED_TRACE(c.density);
        Scene(10.0f);
        Tank(0.0f, 40.0f);
        BoxGroup(0, 0, 20.0f, 85.0f, 19.0f, 14.0f);
        // Two seconds for the water to settle, so that the crate meets a calm surface and not the
        // first splash.
        Steps(120);
        CInstance* crate = Add(0, 20.0f, 60.0f);
        BindBox(crate, 4.0f, 4.0f, c.density);
        Steps(300);
        const float y = crate->m_pPhysicsObject->m_pBody->GetPosition().y / kLiquidScale;
        EXPECT_GT(y, c.lowest);
        EXPECT_LT(y, c.highest);
        // The body goes before the next Scene replaces the world it belongs to, and the pointer is
        // cleared so that the instance does not keep hold of a freed object.
        delete crate->m_pPhysicsObject;
        crate->m_pPhysicsObject = nullptr;
    }
}

TEST_F(Liquid, ZombiesGoAndWallsStay)
{
    // Given a speed of 50 on purpose: a wall particle must stay put in spite of its velocity,
    // which the last check of this test confirms.
    World()->CreateParticle(PHYSICS_PARTICLE_WALL, 0.0f, 0.0f, 50.0f, 0.0f, 0, 1.0f, 1);
    World()->CreateParticle(0, 50.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f, 2);
    const int id = BoxGroup(PHYSICS_PARTICLE_SPRING, 0, 100.0f, 0.0f, 3.0f, 3.0f);
    const size_t springs = Parts().m_springs.size();
    ASSERT_GT(springs, 0u);
    World()->SetParticleFlags(1, PHYSICS_PARTICLE_ZOMBIE);
    World()->SetParticleFlags(2, PHYSICS_PARTICLE_ZOMBIE | PHYSICS_PARTICLE_SPRING);   // the group's first
    Steps(30);
    EXPECT_EQ(Parts().Count(), 1 + World()->GetParticleGroupCount(id));
    // The removed free particle had category 2 and the group has 0, so the value at index 1 tells
    // which of them is there now.
    EXPECT_EQ(Parts().m_categories[1], 0) << "the free particle went; the group follows the wall";
    EXPECT_LT(Parts().m_springs.size(), springs) << "the first particle's springs went with it";
    // Springs name their ends by index, so removing particles must renumber them. The group
    // started at index 2 and now starts at 1, behind the wall; an index left as it was could point
    // past the last particle.
    for (const CPhysicsParticleSpring& s : Parts().m_springs) {
        EXPECT_GE(s.a, 1);
        EXPECT_LT(s.b, Parts().Count());
    }
    EXPECT_EQ(Parts().m_positions[0], b2Vec2(0.0f, 0.0f)) << "the wall never moved";
}

TEST_F(Liquid, StableAtEveryUpdateSpeedUpToTheMaximumCount)
{
    // Update speed and frame rate: steps of 1/30, 1/60 and two of 1/120 s.
    for (const auto& [speed, frames] : {std::pair{30, 30}, std::pair{60, 60}, std::pair{120, 60}}) {
        SCOPED_TRACE(speed);
        // Made directly because Scene fixes the speed at 60, so the radius has to be set again
        // here. The maximum must be in place before the group is filled.
        MakeWorld(kLiquidScale, speed, 0.0f, 10.0f);
        Parts().m_radius = kLiquidRadius;
        Parts().m_maxCount = 600;
        Tank(0.0f, 40.0f);
        BoxGroup(0, 0, 20.0f, 65.0f, 19.0f, 30.0f);   // more than the maximum: filled up to it
        ASSERT_EQ(Parts().Count(), 600);
        // Five seconds: the fall, the slosh, the settling.
        float peak = 0.0f, mean = 0.0f;
        // At speed 120 and 60 frames a second this is 300 updates of two steps each, so all three
        // cases cover the same five seconds.
        for (int n = 0; n < 5 * frames; ++n) {
            World()->Update(frames, false);
            // Started anew for each frame: after the loop mean holds the last frame's average
            // speed, while peak keeps the largest of them.
            mean = 0.0f;
            for (const b2Vec2& v : Parts().m_velocities) mean += v.Length() / float(Parts().Count());
            peak = std::max(peak, mean);
        }
        ASSERT_TRUE(AllFinite());
        for (const b2Vec2& p : Places()) {
            EXPECT_GT(p.x, -1.0f);
            EXPECT_LT(p.x, 41.0f);
            EXPECT_LT(p.y, 101.0f);
        }
        EXPECT_GT(peak, 3.0f) << "it fell";
        EXPECT_LT(mean, 0.25f * peak) << "settling, not boiling";
    }
}

TEST_F(Liquid, AHeapOnOneSpotSpreads)
{
    Scene(0.0f);
    // With no distance between them the particles give no direction to be pushed in, so the solver
    // has to choose one itself without dividing by zero.
    for (int i = 0; i < 3000; ++i) World()->CreateParticle(0, 5.0f, 5.0f, 0.0f, 0.0f, 0, 1.0f, 0);
    Steps(3);
    ASSERT_TRUE(AllFinite());
    const b2Vec2 first = Parts().m_positions[0];
    EXPECT_TRUE(std::any_of(Parts().m_positions.begin(), Parts().m_positions.end(),
                            [&](b2Vec2 p) { return p != first; }))
        << "pushed apart";
}

TEST_F(Liquid, PositionsThatAreNotNumbersAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
    };
    const std::vector<Case> cases = {
        {"physics_particle_create", {R(0), R(nan), R(0), R(0), R(0), R(0), R(1), R(0)}},
        {"physics_particle_create", {R(0), R(0), R(0), R(inf), R(0), R(0), R(1), R(0)}},
        {"physics_particle_group_begin", {R(0), R(0), R(0), R(-inf), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(0)}},
        {"physics_particle_group_circle", {R(nan)}},
        {"physics_particle_group_box", {R(inf), R(1)}},
        {"physics_particle_group_add_point", {R(0), R(nan)}},
        {"physics_particle_delete_region_circle", {R(nan), R(0), R(10)}},
        {"physics_particle_delete_region_box", {R(0), R(0), R(inf), R(1)}},
    };
    // One particle at the origin makes both kinds of slip show in the count: a refused creation
    // must not add to it, and a refused deletion must not take this one away.
    World()->CreateParticle(0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find("not a finite number"), std::string::npos) << report;
        EXPECT_EQ(Parts().Count(), 1);
    }
    // The group definition kept nothing of the refused values.
    EXPECT_TRUE(std::isfinite(World()->GroupDef().position.y));
    // A shape of millions of particle places is refused rather than filled.
    Call("physics_particle_group_begin", {R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(0)});
    // Half sizes of 100,000 units give a square 200,000 across, room for some ten billion
    // particles two units wide. The refusal comes when the group is ended, which then returns -1
    // in place of an id.
    Call("physics_particle_group_box", {R(1e5), R(1e5)});
    std::string report = errors.During([&] { EXPECT_EQ(Call("physics_particle_group_end", {}).val, -1); });
    EXPECT_NE(report.find("too large for its particle size"), std::string::npos) << report;
    EXPECT_EQ(Parts().Count(), 1);
    // A position that went bad anyway (set from outside) meets a grid that clamps it.
    Parts().m_positions[0].Set(std::numeric_limits<float>::quiet_NaN(), 1e30f);
    World()->CreateParticle(0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f, 0);
    Steps(2);
    EXPECT_EQ(Parts().Count(), 2);
}

}  // namespace
