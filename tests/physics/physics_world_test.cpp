// The physics world: motion against the closed form of the library's integrator
// at three update speeds, write-back into instances, the collision categories of
// the worked examples, polygons over the library's vertex limit acting as one
// fixture, ray casts against analytic intersections, a pendulum's period and the
// contacts seen from inside collision events, and the contact stack over a plain
// library world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_prismatic_joint.h>

#include "physics/physics_support.h"
#include "support/output_capture.h"
#include "world/physics_joint.h"

namespace {

class Physics : public PhysicsRoom {
protected:
    // Two circles of radius 5 bound 100 apart on one line, for the joint cases.
    std::pair<CPhysicsObject*, CPhysicsObject*> TwoCircles()
    {
        CInstance* a = Add(1, 100.0f, 100.0f);
        BindCircle(a, 5.0f, 1.0f);
        CInstance* b = Add(2, 200.0f, 100.0f);
        BindCircle(b, 5.0f, 1.0f);
        return {a->m_pPhysicsObject, b->m_pPhysicsObject};
    }
};

// A table row of joint cases: the kind, and how to make one between two bodies.
struct JointCase {
    const char* kind;
    int (*make)(CPhysicsWorld*, CPhysicsObject*, CPhysicsObject*);
};

// Semi-implicit Euler (v += g h, then x += v h) over game steps made of a full
// sub-step a and a shortened one b (b = 0: none): after n game steps of T = a + b,
// x = x0 + v0 n T + g (T² n (n + 1) / 2 - n a b).
double ClosedForm(double x0, double v0, double g, double a, double b, int n)
{
    const double t = a + b;
    return x0 + v0 * n * t + g * (t * t * n * (n + 1) / 2.0 - n * a * b);
}

TEST_F(Physics, FreeFallAndProjectileFollowTheIntegratorsClosedForm)
{
    struct Case {
        int updateSpeed, frameRate;
        double a, b;                              // sub-steps of one game step, seconds
    };
    const Case cases[] = {
        {60, 60, 1.0 / 60, 0.0},
        {60, 30, 1.0 / 60, 1.0 / 60},
        {100, 60, 1.0 / 100, (100.0 / 60 - 1.0) / 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updateSpeed << "/" << c.frameRate);
        const float scale = 0.1f;
        MakeWorld(scale, c.updateSpeed, 0.0f, 10.0f);
        CInstance* faller = Add(2, 100.0f, 50.0f);
        CInstance* thrown = Add(2, 300.0f, 400.0f);
        BindCircle(faller, 4.0f, 1.0f);
        BindCircle(thrown, 4.0f, 1.0f);
        // Thrown up and right: 30 room units per second across, -120 up.
        thrown->m_pPhysicsObject->SetLinearVelocity(30.0f * scale, -120.0f * scale);
        for (int n = 1; n <= 90; ++n) {
            World()->Update(c.frameRate, false);
            if (n % 15 != 0) continue;
            // Metres in the closed form, room units in the instance.
            EXPECT_NEAR(faller->i_y, ClosedForm(5.0, 0.0, 10.0, c.a, c.b, n) / scale, 2e-3) << "step " << n;
            EXPECT_NEAR(faller->i_x, 100.0, 1e-4);
            EXPECT_NEAR(thrown->i_x, ClosedForm(30.0, 3.0, 0.0, c.a, c.b, n) / scale, 2e-3) << "step " << n;
            EXPECT_NEAR(thrown->i_y, ClosedForm(40.0, -12.0, 10.0, c.a, c.b, n) / scale, 2e-3) << "step " << n;
            EXPECT_NEAR(faller->m_pPhysicsObject->GetLinearVelocity().y, 10.0 * n * (c.a + c.b), 1e-4);
        }
        EXPECT_EQ(CollisionLog::Events().size(), 0u);
        m_room->ClearAllInstances(false);
    }
}

// A force acts over every sub-step of the game step it was applied in, and is gone by
// the next game step.
TEST_F(Physics, ForcesLastTheGameStepAndAreClearedAfterIt)
{
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    CInstance* inst = Add(2, 100.0f, 100.0f);
    BindCircle(inst, 4.0f, 1.0f);
    CPhysicsObject* body = inst->m_pPhysicsObject;
    const double mass = body->m_pBody->GetMass();
    ASSERT_GT(mass, 0.0);
    const b2Vec2 at = body->GetPosition();
    body->ApplyForce(at.x, at.y, 3.0f, 0.0f);
    World()->Update(30, false);                   // two sub-steps of 1/60 s
    const double expected = 3.0 / mass * (2.0 / 60.0);
    EXPECT_NEAR(body->GetLinearVelocity().x, expected, 1e-5);
    World()->Update(30, false);
    EXPECT_NEAR(body->GetLinearVelocity().x, expected, 1e-5) << "no force is left over";
}

TEST_F(Physics, UpdateSpeedZeroStillWritesBackAndFrameRateZeroDoesNothing)
{
    MakeWorld(0.5f, 0);
    CInstance* inst = Add(2, 10.0f, 20.0f);
    BindCircle(inst, 2.0f, 1.0f);
    inst->i_x = 99.0f;                            // moved behind the body's back
    World()->Update(0, false);
    EXPECT_EQ(inst->i_x, 99.0f) << "a frame rate below 1 does nothing";
    World()->Update(60, false);
    EXPECT_EQ(inst->i_x, 10.0f) << "no step, but the write-back runs";
    EXPECT_EQ(inst->i_y, 20.0f);

    World()->m_updateSpeed = 60;
    World()->m_paused = true;
    World()->Update(60, false);
    EXPECT_EQ(inst->i_y, 20.0f) << "a paused world keeps its bodies";
    World()->m_paused = false;
    World()->Update(60, false);
    EXPECT_GT(inst->i_y, 20.0f);
}

TEST_F(Physics, TheVisualOffsetTurnsWithTheBodyAndTheAngleIsNegated)
{
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    CInstance* inst = Add(2, 50.0f, 60.0f);
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetCircleShape(0.4f);
    f->m_density = 1.0f;
    ASSERT_EQ(World()->CreateBody(f, inst, 10.0f, 0.0f, true), 0);
    CPhysicsFixtureFactory::DestroyFixture(f->m_id);
    // The body stands so that the instance is its origin plus the offset.
    EXPECT_NEAR(inst->m_pPhysicsObject->GetPosition().x, 4.0f, 1e-6);
    inst->m_pPhysicsObject->SetRotation(90.0f);
    World()->Update(60, false);
    EXPECT_NEAR(inst->i_x, 40.0, 1e-4);
    EXPECT_NEAR(inst->i_y, 70.0, 1e-4);           // (10, 0) turned by a quarter
    EXPECT_NEAR(inst->i_imageangle, -90.0, 1e-3);  // the body's angle negated
}

TEST_F(Physics, AnInstanceMarkedForDeletionLosesItsBodyBeforeTheStep)
{
    MakeWorld(0.1f, 60);
    CInstance* wall = Add(1, 100.0f, 100.0f);
    BindBox(wall, 50.0f, 5.0f, 0.0f);
    CInstance* ball = Add(0, 100.0f, 90.0f);
    BindCircle(ball, 6.0f, 1.0f);
    ball->m_Instflags |= INSTFLAG_MARKED;
    World()->Update(60, false);
    EXPECT_EQ(ball->m_pPhysicsObject, nullptr);
    EXPECT_EQ(CollisionLog::Events().size(), 0u);
    ball->m_Instflags &= ~INSTFLAG_MARKED;
}

// A room that is not the current one may have its world destroyed (a persistent room
// freed at the end): its instances lose their bodies and its joints their ids, where
// they would be left naming what went with the world.
TEST_F(Physics, DestroyingAnotherRoomsWorldFreesItsBodiesAndJoints)
{
    CRoom* current = m_room;
    CRoom* other = new CRoom();
    m_room = other;                               // World(), Add and the binds reach it
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    CInstance* pivot = Add(1, 100.0f, 50.0f);
    BindCircle(pivot, 2.0f, 0.0f);
    CInstance* ball = Add(2, 100.0f, 150.0f);
    BindCircle(ball, 10.0f, 2.0f);
    const int joint = World()->CreateRevoluteJoint(pivot->m_pPhysicsObject, ball->m_pPhysicsObject, 100.0f, 50.0f,
                                                   0, 0, false, 0, 0, false, false);
    ASSERT_GT(joint, 0);
    ASSERT_NE(CPhysicsJointFactory::FindJoint(unsigned(joint)), nullptr);
    m_room = current;
    ASSERT_EQ(Run_Room, current);
    delete other->m_pPhysicsWorld;
    other->m_pPhysicsWorld = nullptr;
    EXPECT_EQ(pivot->m_pPhysicsObject, nullptr);
    EXPECT_EQ(ball->m_pPhysicsObject, nullptr);
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(unsigned(joint)), nullptr);
    other->ClearAllInstances(false);
    delete other;
}

// An instance of another room may lose its body while the current room has a world of
// its own, or none: the body and its joint go from the world that holds them.
TEST_F(Physics, ABodyOfAnotherRoomsWorldGoesFromThatWorld)
{
    struct Case {
        const char* name;
        bool currentHasWorld;
    };
    for (const Case& c : {Case{"current room with a world", true}, Case{"current room without one", false}}) {
        SCOPED_TRACE(c.name);
        CRoom* current = m_room;
        if (c.currentHasWorld) MakeWorld(0.1f, 60);
        CRoom* other = new CRoom();
        m_room = other;
        MakeWorld(0.1f, 60);
        CInstance* pivot = Add(1, 100.0f, 50.0f);
        BindCircle(pivot, 2.0f, 0.0f);
        CInstance* ball = Add(2, 100.0f, 150.0f);
        BindCircle(ball, 10.0f, 2.0f);
        const int joint = World()->CreateRevoluteJoint(pivot->m_pPhysicsObject, ball->m_pPhysicsObject, 100.0f,
                                                       50.0f, 0, 0, false, 0, 0, false, false);
        ASSERT_GT(joint, 0);
        m_room = current;
        ASSERT_EQ(Run_Room, current);
        delete ball->m_pPhysicsObject;
        ball->m_pPhysicsObject = nullptr;
        EXPECT_EQ(other->m_pPhysicsWorld->GetWorld()->GetBodyCount(), 1);
        EXPECT_EQ(other->m_pPhysicsWorld->GetWorld()->GetJointCount(), 0);
        EXPECT_EQ(CPhysicsJointFactory::FindJoint(unsigned(joint)), nullptr);
        if (c.currentHasWorld) {
            EXPECT_EQ(World()->GetWorld()->GetBodyCount(), 0);
        }
        other->ClearAllInstances(false);
        delete other;
        delete m_room->m_pPhysicsWorld;
        m_room->m_pPhysicsWorld = nullptr;
    }
}

// ---------------------------------------------------------------- categories

class Categories : public PhysicsRoom {};

TEST_F(Categories, TheWorkedExampleLinksAAndBBothWays)
{
    // Objects of the room: the ball collides with walls and balls; ghosts with nothing.
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    CInstance* ghost = Add(2, 0.0f, 0.0f);
    BindCircle(ghost, 2.0f, 1.0f);
    EXPECT_EQ(ghost->m_pPhysicsObject->m_collisionCategory, -1);
    EXPECT_EQ(ghost->m_pPhysicsObject->m_fixtures[0]->categoryBits, 0u);
    EXPECT_EQ(ghost->m_pPhysicsObject->m_fixtures[0]->maskBits, 0u);

    CInstance* wall = Add(1, 0.0f, 0.0f);
    BindBox(wall, 10.0f, 10.0f, 0.0f);
    // The wall comes first: slot 0, linked to nothing yet.
    EXPECT_EQ(World()->m_categories[0].objectIndex, 1);
    EXPECT_EQ(World()->m_categories[0].categoryBits, 1u);
    EXPECT_EQ(World()->m_categories[0].maskBits, 0u);
    CInstance* ball = Add(0, 0.0f, 0.0f);
    BindCircle(ball, 2.0f, 1.0f);
    EXPECT_EQ(World()->m_categories[1].objectIndex, 0);
    EXPECT_EQ(World()->m_categories[1].categoryBits, 2u);
    EXPECT_EQ(World()->m_categories[1].maskBits, 3u) << "balls meet walls and balls";
    EXPECT_EQ(World()->m_categories[0].maskBits, 2u);
    // The wall's existing fixture took the new mask.
    EXPECT_EQ(wall->m_pPhysicsObject->m_fixtures[0]->maskBits, 2u);
    EXPECT_EQ(ball->m_pPhysicsObject->m_fixtures[0]->maskBits, 3u);

    // The library's contacts follow: ball-wall touch, ghost-anything never.
    World()->Update(60, false);
    int ballWall = 0, ghostAny = 0;
    for (b2Contact* c = World()->GetWorld()->GetContactList(); c != nullptr; c = c->GetNext()) {
        const b2Body* a = c->GetFixtureA()->GetBody();
        const b2Body* b = c->GetFixtureB()->GetBody();
        auto is = [&](const CInstance* i) { return a == i->m_pPhysicsObject->m_pBody || b == i->m_pPhysicsObject->m_pBody; };
        if (is(ghost)) ++ghostAny;
        if (is(ball) && is(wall) && c->IsTouching()) ++ballWall;
    }
    EXPECT_EQ(ballWall, 1);
    EXPECT_EQ(ghostAny, 0);
}

TEST_F(Categories, AChildWithItsParentsPairCountSharesItsSlot)
{
    // Objects: 0 parent (collides with 2), 1 child of 0 (inherits it), 2 target,
    // 3 a second child with one more event (with 2's partner 4), 4 other.
    CodeStateScope code;
    CompiledTable table({CodeEntry("tws_Object_any_Collision", CollisionLog::Handler)});
    LoadedObjects objects({{"parent", -1, {{EVENT_COLLISION, 2, 0}}},
                           {"child", 0, {}},
                           {"target", -1, {}},
                           {"busy_child", 0, {{EVENT_COLLISION, 4, 0}}},
                           {"other", -1, {}}});
    ASSERT_TRUE(objects.Loaded());
    RebuildColPairs();
    MakeWorld(0.1f, 60);
    CInstance* child = Add(1, 0.0f, 0.0f);
    BindCircle(child, 2.0f, 1.0f);
    EXPECT_EQ(World()->m_categories[0].objectIndex, 0) << "the child climbs to its parent's slot";
    CInstance* busy = Add(3, 0.0f, 0.0f);
    BindCircle(busy, 2.0f, 1.0f);
    EXPECT_EQ(World()->GetCollisionCategory(3), 1) << "one more partner: a slot of its own";
    m_room->ClearAllInstances(false);
}

// 33 objects that each collide with themselves, a loner without partners and a child of
// the 33rd that climbs to it; the first 32 hold every slot.
class CategoriesFull : public Categories {
protected:
    void SetUp() override
    {
        Categories::SetUp();
        m_code = std::make_unique<CodeStateScope>();
        m_fullTable = std::make_unique<CompiledTable>(
            std::vector<SQFCodeEntry>{CodeEntry("tws_Object_any_Collision", CollisionLog::Handler)});
        static std::vector<std::string> names;
        names.clear();
        for (int i = 0; i < 33; ++i) names.push_back("obj" + std::to_string(i));
        std::vector<ObjectDef> defs;
        for (int i = 0; i < 33; ++i) defs.push_back({names[size_t(i)].c_str(), -1, {{EVENT_COLLISION, i, 0}}});
        defs.push_back({"loner", -1, {}});
        defs.push_back({"obj32_child", 32, {}});
        m_full = std::make_unique<LoadedObjects>(defs);
        ASSERT_TRUE(m_full->Loaded());
        RebuildColPairs();
        MakeWorld(0.1f, 60);
        for (int i = 0; i < 32; ++i) {
            CInstance* inst = Add(i, 0.0f, 0.0f);
            ASSERT_EQ(errors.During([&] { BindCircle(inst, 2.0f, 1.0f); }), "") << i;
            ASSERT_EQ(inst->m_pPhysicsObject->m_collisionCategory, i);
        }
    }
    void TearDown() override
    {
        m_room->ClearAllInstances(false);
        m_full.reset();
        m_fullTable.reset();
        m_code.reset();
        Categories::TearDown();
    }
    std::unique_ptr<CodeStateScope> m_code;
    std::unique_ptr<CompiledTable> m_fullTable;
    std::unique_ptr<LoadedObjects> m_full;
};

constexpr const char* kNoCategory = "Unable to assign a collision category for object obj32.\nConsider using "
                                    "parenting to reduce collision overheads where possible.";

TEST_F(CategoriesFull, ARaisedCategoryErrorEndsTheBindBeforeTheBodyIsMade)
{
    for (int object : {32, 34}) {   // the 33rd object, and a child that climbs to it
        CInstance* inst = Add(object, 0.0f, 0.0f);
        const size_t bodies = size_t(World()->GetWorld()->GetBodyCount());
        const std::string report = errors.During([&] { BindCircle(inst, 2.0f, 1.0f); });
        EXPECT_NE(report.find(kNoCategory), std::string::npos) << object << ": " << report;
        EXPECT_EQ(inst->m_pPhysicsObject, nullptr) << object;
        EXPECT_EQ(size_t(World()->GetWorld()->GetBodyCount()), bodies) << object;
    }
    // A body that already has a fixture keeps it alone when a further bind raises.
    CInstance* inst = Add(32, 0.0f, 0.0f);
    ASSERT_TRUE(ErrorCapture::Suppressed([&] { BindCircle(inst, 2.0f, 1.0f); }));
    ASSERT_NE(inst->m_pPhysicsObject, nullptr);
    EXPECT_NE(errors.During([&] { BindCircle(inst, 3.0f, 1.0f); }).find(kNoCategory), std::string::npos);
    EXPECT_EQ(inst->m_pPhysicsObject->m_fixtures.size(), 1u);
    EXPECT_EQ(inst->m_pPhysicsObject->m_pBody->GetFixtureList()->GetNext(), nullptr);
}

TEST_F(CategoriesFull, ASuppressedCategoryErrorGivesABodyThatCollidesWithNothing)
{
    struct Case {
        int object;
        bool reports;
    };
    for (const Case c : {Case{32, true}, Case{34, true}, Case{33, false}}) {
        CInstance* inst = Add(c.object, 0.0f, 0.0f);
        EXPECT_EQ(ErrorCapture::Suppressed([&] { EXPECT_EQ(BindCircle(inst, 2.0f, 1.0f), 0); }), c.reports)
            << c.object;
        ASSERT_NE(inst->m_pPhysicsObject, nullptr) << c.object;
        EXPECT_EQ(inst->m_pPhysicsObject->m_collisionCategory, -1) << c.object;
        EXPECT_EQ(inst->m_pPhysicsObject->m_fixtures[0]->categoryBits, 0u) << c.object;
        EXPECT_EQ(inst->m_pPhysicsObject->m_fixtures[0]->maskBits, 0u) << c.object;
    }
    // Once per body: a second body of the 33rd object reports again.
    CInstance* again = Add(32, 0.0f, 0.0f);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { BindCircle(again, 2.0f, 1.0f); }));
    for (int s = 0; s < 32; ++s) EXPECT_EQ(World()->m_categories[s].objectIndex, s) << "slot " << s;
}

// ---------------------------------------------------------------- chains

// A chain is built as one edge fixture a link, so an overlap test looks at every link:
// the library's test of a chain's first child alone misses a ball touching any other.
TEST_F(Physics, AnOverlapTestOfAChainLooksAtEveryLink)
{
    const float scale = 0.05f;
    MakeWorld(scale, 60);
    CInstance* wall = Add(1, 200.0f, 200.0f);
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetChainShape(false);
    for (const auto& [x, y] : {std::pair{-100.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, -100.0f}})
        ASSERT_TRUE(f->AddShapePoint(x * scale, y * scale));
    ASSERT_EQ(World()->CreateBody(f, wall, 0.0f, 0.0f, false), 0);
    CPhysicsFixtureFactory::DestroyFixture(f->m_id);
    CInstance* ball = Add(0, 0.0f, 0.0f);
    BindCircle(ball, 3.0f, 1.0f);
    const struct {
        float x, y;
        bool overlaps;
    } cases[] = {
        {150.0f, 201.0f, true},    // on the first link
        {202.0f, 150.0f, true},    // on the second link only
        {150.0f, 150.0f, false},   // in the corner's open side, clear of both
    };
    for (const auto& c : cases)
        EXPECT_EQ(World()->TestOverlap(ball, wall, c.x * scale, c.y * scale, 0.0f), c.overlaps) << c.x << "," << c.y;
}

// ---------------------------------------------------------------- polygons over 8 vertices

// A regular polygon of n vertices, clockwise on screen, the first at angle 0.
void AddRegularPolygon(CPhysicsFixture* f, int n, float radius, float scale)
{
    f->SetPolygonShape();
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        ASSERT_TRUE(f->AddShapePoint(float(radius * std::cos(a)) * scale, float(radius * std::sin(a)) * scale)) << i;
    }
}

TEST_F(Physics, ATwentyVertexPolygonCollidesRaycastsAndOverlapsAsOneFixture)
{
    const float scale = 0.05f;
    MakeWorld(scale, 60);
    CInstance* wall = Add(1, 200.0f, 200.0f);
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    AddRegularPolygon(f, 20, 60.0f, scale);
    ASSERT_EQ(World()->CreateBody(f, wall, 0.0f, 0.0f, false), 0);
    CPhysicsFixtureFactory::DestroyFixture(f->m_id);
    const CPhysicsObject* body = wall->m_pPhysicsObject;
    ASSERT_EQ(body->m_fixtures.size(), 1u);
    EXPECT_EQ(body->m_fixtures[0]->pieces.size(), 3u) << "18 fan triangles in pieces of at most 8 vertices";
    EXPECT_EQ(body->m_fixtures[0]->outline.size(), 20u);

    // Ray cast: the leftmost vertex lies at x - r.
    double nx = 0, ny = 0, fraction = 0;
    ASSERT_TRUE(body->Raycast(20.0, 200.0, 200.0, 200.0, 1.0, &nx, &ny, &fraction));
    EXPECT_NEAR(20.0 + fraction * 180.0, 140.0, 1e-3);
    // Through the seam between two pieces, at the top right: one hit on the outline.
    const double a = 2.0 * M_PI * 3.5 / 20;       // mid-edge between vertices 3 and 4
    const double apothem = 60.0 * std::cos(M_PI / 20);
    const double ex = 200.0 + 1000.0 * std::cos(a), ey = 200.0 + 1000.0 * std::sin(a);
    ASSERT_TRUE(body->Raycast(ex, ey, 200.0, 200.0, 1.0, &nx, &ny, &fraction));
    EXPECT_NEAR(1000.0 * (1.0 - fraction), apothem, 1e-2);
    EXPECT_NEAR(nx, std::cos(a), 1e-4);
    EXPECT_NEAR(ny, std::sin(a), 1e-4);

    // Overlap: a small ball placed inside each piece's region and just outside.
    CInstance* ball = Add(0, 0.0f, 0.0f);
    BindCircle(ball, 3.0f, 1.0f);
    for (double angle : {0.3, 2.0, 4.5}) {
        const float inside = 40.0f, outside = 64.0f;
        auto at = [&](float r) {
            return World()->TestOverlap(ball, wall, float(200.0 + r * std::cos(angle)) * scale,
                                        float(200.0 + r * std::sin(angle)) * scale, 0.0f);
        };
        EXPECT_TRUE(at(inside)) << angle;
        EXPECT_FALSE(at(outside)) << angle;
    }

    // A ball dropped on it rests on top and raises one event per instance per step.
    ball->m_pPhysicsObject->SetPosition(200.0f * scale, 100.0f * scale);
    for (int n = 0; n < 240; ++n) World()->Update(60, false);
    EXPECT_NEAR(ball->i_y, 200.0 - 60.0 - 3.0, 1.0) << "resting on the top vertex";
    ASSERT_FALSE(CollisionLog::Events().empty());
    const size_t before = CollisionLog::Events().size();
    World()->Update(60, false);
    // Only the ball has collision events: one per step while it touches.
    EXPECT_LE(CollisionLog::Events().size() - before, 1u);
}

// ---------------------------------------------------------------- ray casts

// Where the segment p + t (q - p), t in [0, 1], first meets the circle; -1: never.
double CircleHit(double px, double py, double qx, double qy, double cx, double cy, double r)
{
    const double dx = qx - px, dy = qy - py, fx = px - cx, fy = py - cy;
    const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), c = fx * fx + fy * fy - r * r;
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return -1;
    const double t = (-b - std::sqrt(disc)) / (2 * a);
    return t >= 0 && t <= 1 ? t : -1;
}

// The same for an axis-aligned box (slabs).
double BoxHit(double px, double py, double qx, double qy, double x0, double y0, double x1, double y1)
{
    double lo = 0, hi = 1;
    const double p[2] = {px, py}, d[2] = {qx - px, qy - py}, mn[2] = {x0, y0}, mx[2] = {x1, y1};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (p[k] < mn[k] || p[k] > mx[k]) return -1;
            continue;
        }
        double t0 = (mn[k] - p[k]) / d[k], t1 = (mx[k] - p[k]) / d[k];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    return lo <= hi && lo > 0 ? lo : -1;
}

// The same for a segment (a to b).
double SegmentHit(double px, double py, double qx, double qy, double ax, double ay, double bx, double by)
{
    const double rx = qx - px, ry = qy - py, sx = bx - ax, sy = by - ay;
    const double den = rx * sy - ry * sx;
    if (den == 0) return -1;
    const double t = ((ax - px) * sy - (ay - py) * sx) / den;
    const double u = ((ax - px) * ry - (ay - py) * rx) / den;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1 ? t : -1;
}

TEST_F(Physics, RaycastHitPointsMatchAnalyticIntersections)
{
    const float scale = 0.1f;
    MakeWorld(scale, 60, 0.0f, 0.0f);
    CInstance* circle = Add(1, 100.0f, 100.0f);
    BindCircle(circle, 25.0f, 0.0f);
    CInstance* box = Add(1, 300.0f, 120.0f);
    BindBox(box, 40.0f, 15.0f, 0.0f);
    CInstance* edge = Add(1, 0.0f, 0.0f);
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetEdgeShape(150.0f * scale, 300.0f * scale, 250.0f * scale, 260.0f * scale);
    World()->CreateBody(f, edge, 0.0f, 0.0f, false);
    CPhysicsFixtureFactory::DestroyFixture(f->m_id);

    struct Ray {
        double x1, y1, x2, y2;
    };
    const Ray rays[] = {{0, 100, 200, 100},  {0, 0, 200, 200},    {100, 0, 110, 200}, {80, 130, 400, 130},
                        {300, 0, 290, 200},  {500, 100, 200, 125}, {200, 200, 200, 400}, {100, 400, 260, 250},
                        {0, 0, 10, 10},      {600, 600, 650, 600}};
    for (const Ray& r : rays) {
        SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " to " << r.x2 << "," << r.y2);
        const double expected[3] = {CircleHit(r.x1, r.y1, r.x2, r.y2, 100, 100, 25),
                                    BoxHit(r.x1, r.y1, r.x2, r.y2, 260, 105, 340, 135),
                                    SegmentHit(r.x1, r.y1, r.x2, r.y2, 150, 300, 250, 260)};
        const CInstance* insts[3] = {circle, box, edge};
        for (int k = 0; k < 3; ++k) {
            double nx = 0, ny = 0, fraction = -1;
            const bool hit = insts[k]->m_pPhysicsObject->Raycast(r.x1, r.y1, r.x2, r.y2, 1.0, &nx, &ny, &fraction);
            EXPECT_EQ(hit, expected[k] >= 0) << "shape " << k;
            if (!hit || expected[k] < 0) continue;
            const double len = std::hypot(r.x2 - r.x1, r.y2 - r.y1);
            EXPECT_NEAR(fraction * len, expected[k] * len, 1e-2) << "shape " << k;
            EXPECT_NEAR(std::hypot(nx, ny), 1.0, 1e-5);
        }
    }
    // A maximum fraction of one half drops hits in the second half.
    double nx, ny, fraction;
    EXPECT_FALSE(circle->m_pPhysicsObject->Raycast(0, 100, 100, 100, 0.5, &nx, &ny, &fraction));
    EXPECT_TRUE(circle->m_pPhysicsObject->Raycast(0, 100, 100, 100, 0.8, &nx, &ny, &fraction));
    EXPECT_NEAR(fraction, 0.75, 1e-5);
    EXPECT_NEAR(nx, -1.0, 1e-6);
    // Fractions the library's polygon cast stops on hit nothing; a zero fraction or a
    // zero-length ray is the library's own miss.
    for (const auto& [x2, maxFraction] : {std::pair{400.0, -0.5}, std::pair{400.0, double(NAN)}, std::pair{400.0, 0.0},
                                          std::pair{0.0, 1.0}}) {
        for (const CInstance* inst : {circle, box, edge})
            EXPECT_FALSE(inst->m_pPhysicsObject->Raycast(0, 120, x2, 120, maxFraction, &nx, &ny, &fraction))
                << x2 << " " << maxFraction;
    }
}

TEST_F(Physics, MaterialsTheLibraryCannotTakeBindAsZero)
{
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    CInstance* floor = Add(1, 100.0f, 200.0f);
    BindBox(floor, 100.0f, 5.0f, 0.0f);
    struct Case {
        float damping, friction, restitution, density;
        float wantDamping, wantFriction, wantRestitution;
    };
    const Case cases[] = {{0.5f, 0.3f, -0.2f, 1.0f, 0.5f, 0.3f, -0.2f},
                          {-1.0f, -0.3f, 0.1f, 1.0f, 0.0f, 0.0f, 0.1f},
                          {NAN, NAN, INFINITY, 1.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damping);
        CInstance* ball = Add(2, 100.0f, 190.0f);
        CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
        f->SetCircleShape(0.5f);
        f->m_linearDamping = f->m_angularDamping = c.damping;
        f->m_friction = c.friction;
        f->m_restitution = c.restitution;
        f->m_density = c.density;
        BindAndRelease(f, ball);
        const b2Body* body = ball->m_pPhysicsObject->m_pBody;
        EXPECT_EQ(body->GetLinearDamping(), c.wantDamping);
        EXPECT_EQ(body->GetAngularDamping(), c.wantDamping);
        EXPECT_EQ(body->GetFixtureList()->GetFriction(), c.wantFriction);
        EXPECT_EQ(body->GetFixtureList()->GetRestitution(), c.wantRestitution);
        for (int n = 0; n < 30; ++n) World()->Update(60, false);
        EXPECT_TRUE(std::isfinite(body->GetPosition().y) && std::isfinite(body->GetLinearVelocity().x));
        delete ball->m_pPhysicsObject;
        ball->m_pPhysicsObject = nullptr;
    }
    // A negative density on a dynamic body's second fixture counts as none.
    CInstance* ball = Add(2, 100.0f, 100.0f);
    BindCircle(ball, 5.0f, 1.0f);
    const float mass = ball->m_pPhysicsObject->m_pBody->GetMass();
    BindBox(ball, 40.0f, 40.0f, -5.0f);
    EXPECT_FLOAT_EQ(ball->m_pPhysicsObject->m_pBody->GetMass(), mass);
}

TEST_F(Physics, SetMassKeepsTheInertiaOnlyWhereTheCentreLeavesItPositive)
{
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    CInstance* ball = Add(1, 100.0f, 100.0f);
    BindCircle(ball, 5.0f, 1.0f);
    CPhysicsObject* object = ball->m_pPhysicsObject;
    // mass 2 at (1, 0): the inertia about the origin must pass 2 to leave any about the centre.
    for (const auto& [inertia, aboutCentre] : {std::pair{5.0f, 3.0f}, std::pair{2.0f, 0.0f}, std::pair{1.0f, 0.0f}}) {
        object->SetMass(2.0f, 1.0f, 0.0f, inertia);
        EXPECT_FLOAT_EQ(object->m_pBody->GetMass(), 2.0f) << inertia;
        EXPECT_NEAR(object->m_pBody->GetInertia() - 2.0f, aboutCentre, 1e-5) << inertia;
    }
}

// A value that is not a finite number never reaches the body: each setter refuses it
// with a report and leaves the body as it was, and the world steps on with numbers.
TEST_F(Physics, BodySettersRefuseValuesThatAreNotFiniteWithAReport)
{
    const float nan = NAN, inf = INFINITY;
    struct Case {
        const char* name;
        void (*set)(CPhysicsObject*, float bad);
    };
    const Case cases[] = {
        {"position", [](CPhysicsObject* o, float bad) { o->SetPosition(bad, 1.0f); }},
        {"rotation", [](CPhysicsObject* o, float bad) { o->SetRotation(bad); }},
        {"linear velocity x", [](CPhysicsObject* o, float bad) { o->SetLinearVelocity(bad, 0.0f); }},
        {"linear velocity y", [](CPhysicsObject* o, float bad) { o->SetLinearVelocity(1.0f, bad); }},
        {"angular velocity", [](CPhysicsObject* o, float bad) { o->SetAngularVelocity(bad); }},
        {"mass", [](CPhysicsObject* o, float bad) { o->SetMass(bad, 0.0f, 0.0f, 1.0f); }},
        {"centre of mass", [](CPhysicsObject* o, float bad) { o->SetMass(2.0f, 0.0f, bad, 1.0f); }},
        {"inertia", [](CPhysicsObject* o, float bad) { o->SetMass(2.0f, 0.0f, 0.0f, bad); }},
        {"force", [](CPhysicsObject* o, float bad) { o->ApplyForce(10.0f, 10.0f, bad, 0.0f); }},
        {"local impulse", [](CPhysicsObject* o, float bad) { o->ApplyLocalImpulse(bad, 0.0f, 1.0f, 0.0f); }},
        {"angular impulse", [](CPhysicsObject* o, float bad) { o->ApplyAngularImpulse(bad); }},
        {"density", [](CPhysicsObject* o, float bad) { o->SetDensity(0, bad); }},
        {"friction", [](CPhysicsObject* o, float bad) { o->SetFriction(0, bad); }},
        {"restitution", [](CPhysicsObject* o, float bad) { o->SetRestitution(0, bad); }},
    };
    for (const Case& c : cases)
        for (float bad : {nan, inf, -inf}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << bad);
            MakeWorld(0.1f, 60, 0.0f, 10.0f);
            CInstance* floor = Add(1, 100.0f, 110.0f);
            BindBox(floor, 100.0f, 5.0f, 0.0f);
            CInstance* ball = Add(0, 100.0f, 100.0f);
            BindCircle(ball, 5.0f, 1.0f);
            CPhysicsObject* object = ball->m_pPhysicsObject;
            object->SetLinearVelocity(1.0f, 0.0f);
            object->SetAngularVelocity(10.0f);
            const b2Body* body = object->m_pBody;
            const b2Vec2 position = body->GetPosition(), velocity = body->GetLinearVelocity();
            const float angle = body->GetAngle(), spin = body->GetAngularVelocity(), mass = body->GetMass(),
                        inertia = body->GetInertia();
            const float friction = object->GetFriction(0), restitution = object->GetRestitution(0),
                        density = object->GetDensity(0);

            CPhysicsWorld::SetDebugMode(true);       // raised, as a failed library check is there
            const std::string report = errors.During([&] { c.set(object, bad); });
            CPhysicsWorld::SetDebugMode(false);
            EXPECT_NE(report.find("A physics body was given a value that is not a finite number"), std::string::npos)
                << report;
            EXPECT_EQ(body->GetPosition(), position);
            EXPECT_EQ(body->GetLinearVelocity(), velocity);
            EXPECT_EQ(body->GetAngle(), angle);
            EXPECT_EQ(body->GetAngularVelocity(), spin);
            EXPECT_EQ(body->GetMass(), mass);
            EXPECT_EQ(body->GetInertia(), inertia);
            EXPECT_EQ(object->GetFriction(0), friction);
            EXPECT_EQ(object->GetRestitution(0), restitution);
            EXPECT_EQ(object->GetDensity(0), density);
            for (int n = 0; n < 60; ++n) World()->Update(60, false);
            EXPECT_TRUE(std::isfinite(body->GetPosition().x) && std::isfinite(body->GetPosition().y) &&
                        std::isfinite(body->GetLinearVelocity().x) && std::isfinite(body->GetAngularVelocity()));
            m_room->ClearAllInstances(false);
        }
}

// A static body given a speed becomes kinematic and moves; given a spin it stays static
// and still. Forces and impulses move neither a static nor a kinematic body.
TEST_F(Physics, OnlyDynamicBodiesTakeForcesAndAStaticOneGivenASpeedTurnsKinematic)
{
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    CInstance* turned = Add(1, 100.0f, 100.0f);
    BindBox(turned, 10.0f, 10.0f, 0.0f);
    CPhysicsObject* slider = turned->m_pPhysicsObject;
    ASSERT_EQ(slider->GetBodyType(), PHYSICS_BODY_STATIC);
    slider->SetLinearVelocity(2.0f, 0.0f);
    EXPECT_EQ(slider->GetBodyType(), PHYSICS_BODY_KINEMATIC);
    CInstance* spun = Add(1, 300.0f, 100.0f);
    BindBox(spun, 10.0f, 10.0f, 0.0f);
    CPhysicsObject* still = spun->m_pPhysicsObject;
    still->SetAngularVelocity(90.0f);
    EXPECT_EQ(still->GetBodyType(), PHYSICS_BODY_STATIC);
    EXPECT_EQ(still->m_pBody->GetAngularVelocity(), 0.0f);

    const struct {
        const char* name;
        void (*push)(CPhysicsObject*);
    } pushes[] = {
        {"force", [](CPhysicsObject* o) { o->ApplyForce(o->GetPosition().x, o->GetPosition().y, 50.0f, 50.0f); }},
        {"impulse", [](CPhysicsObject* o) { o->ApplyImpulse(o->GetPosition().x, o->GetPosition().y, 5.0f, 5.0f); }},
        {"local force", [](CPhysicsObject* o) { o->ApplyLocalForce(0.0f, 0.0f, 50.0f, 50.0f); }},
        {"local impulse", [](CPhysicsObject* o) { o->ApplyLocalImpulse(0.0f, 0.0f, 5.0f, 5.0f); }},
        {"torque", [](CPhysicsObject* o) { o->ApplyTorque(50.0f); }},
        {"angular impulse", [](CPhysicsObject* o) { o->ApplyAngularImpulse(5.0f); }},
    };
    for (const auto& p : pushes) {
        SCOPED_TRACE(p.name);
        for (CPhysicsObject* o : {slider, still}) p.push(o);
        World()->Update(60, false);
        EXPECT_EQ(slider->GetLinearVelocity().x, 2.0f);
        EXPECT_EQ(slider->GetLinearVelocity().y, 0.0f);
        EXPECT_EQ(slider->m_pBody->GetAngularVelocity(), 0.0f);
        EXPECT_EQ(still->GetLinearVelocity().x, 0.0f);
        EXPECT_EQ(still->GetLinearVelocity().y, 0.0f);
        EXPECT_EQ(still->m_pBody->GetAngularVelocity(), 0.0f);
    }
    EXPECT_GT(turned->i_x, 100.0f) << "the kinematic body moves at its speed";
    EXPECT_EQ(spun->i_x, 300.0f);
    EXPECT_EQ(spun->i_imageangle, 0.0f);
}

// The library stops the program on a negative density (and a negative inertia would
// follow from it): a bound fixture set to one takes 0, as a definition bound with one does.
TEST_F(Physics, ANegativeDensitySetOnAFixtureIsStoredAsZero)
{
    const struct {
        float given, stored;
    } cases[] = {{-1.0f, 0.0f}, {-1e-6f, 0.0f}, {-3e38f, 0.0f}, {0.0f, 0.0f}, {2.5f, 2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        MakeWorld(0.1f, 60, 0.0f, 10.0f);
        CInstance* floor = Add(1, 100.0f, 110.0f);
        BindBox(floor, 100.0f, 5.0f, 0.0f);
        CInstance* ball = Add(0, 100.0f, 100.0f);
        BindCircle(ball, 5.0f, 1.0f);
        CPhysicsObject* object = ball->m_pPhysicsObject;
        EXPECT_EQ(errors.During([&] { object->SetDensity(0, c.given); }), "");
        EXPECT_EQ(object->GetDensity(0), c.stored);
        EXPECT_GE(object->m_pBody->GetInertia(), 0.0f);
        for (int n = 0; n < 60; ++n) World()->Update(60, false);
        EXPECT_TRUE(std::isfinite(object->m_pBody->GetPosition().x) && std::isfinite(object->m_pBody->GetPosition().y));
        m_room->ClearAllInstances(false);
    }
}

// ---------------------------------------------------------------- joints in motion

TEST_F(Physics, ASmallSwingPendulumKeepsItsPeriod)
{
    // A bob of radius r on a rod of length L: T = 2 pi sqrt((L² + r²/2) / (g L)).
    const float scale = 0.01f;
    MakeWorld(scale, 60, 0.0f, 10.0f);
    CInstance* pivot = Add(1, 300.0f, 100.0f);
    BindCircle(pivot, 2.0f, 0.0f);
    const double length = 2.0, radius = 0.05, angle = 4.0 * M_PI / 180.0;
    CInstance* bob = Add(2, float(300.0 + length * std::sin(angle) / scale), float(100.0 + length * std::cos(angle) / scale));
    BindCircle(bob, float(radius / scale), 1.0f);
    ASSERT_GT(World()->CreateRevoluteJoint(pivot->m_pPhysicsObject, bob->m_pPhysicsObject, 300.0f, 100.0f, 0, 0,
                                           false, 0, 0, false, false),
              0);
    const double expected = 2 * M_PI * std::sqrt((length * length + radius * radius / 2) / (10.0 * length));
    std::vector<double> crossings;
    double previous = bob->i_x - 300.0;
    for (int n = 1; n <= 60 * 12; ++n) {
        World()->Update(60, false);
        const double x = bob->i_x - 300.0;
        if ((previous > 0) != (x > 0)) crossings.push_back((n - 1 + previous / (previous - x)) / 60.0);
        previous = x;
    }
    ASSERT_GE(crossings.size(), 7u);
    const double period = 2.0 * (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    EXPECT_NEAR(period, expected, expected * 0.01);
}

TEST_F(Physics, AHangingBodysJointReactionIsItsWeight)
{
    // The reaction force uses the step's true inverse time step (steps per second): a
    // ball hanging at rest on a distance joint pulls with its weight m g.
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    CInstance* pivot = Add(1, 100.0f, 50.0f);
    BindCircle(pivot, 2.0f, 0.0f);
    CInstance* ball = Add(2, 100.0f, 150.0f);
    BindCircle(ball, 10.0f, 2.0f);
    const int id = World()->CreateDistanceJoint(pivot->m_pPhysicsObject, ball->m_pPhysicsObject, 100, 50, 100, 150, false);
    for (int n = 0; n < 180; ++n) World()->Update(60, false);
    const CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(unsigned(id));
    ASSERT_NE(joint, nullptr);
    const double weight = ball->m_pPhysicsObject->m_pBody->GetMass() * 10.0;
    EXPECT_NEAR(std::fabs(joint->GetValue(5)), weight, weight * 0.02);
    EXPECT_NEAR(joint->GetValue(4), 0.0, weight * 0.02);
}

// The library stops the program on a joint whose two ends are one body; each kind
// refuses it with a report, and joins two bodies as before.
TEST_F(Physics, AJointOfABodyWithItselfIsRefused)
{
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    const auto [pa, pb] = TwoCircles();
    const JointCase cases[] = {
        {"distance", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreateDistanceJoint(p, q, 100, 100, 200, 100, false);
         }},
        {"rope", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreateRopeJoint(p, q, 100, 100, 200, 100, 150, false);
         }},
        {"revolute", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreateRevoluteJoint(p, q, 150, 100, 0, 0, false, 0, 0, false, false);
         }},
        {"prismatic", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreatePrismaticJoint(p, q, 150, 100, 1, 0, -10, 30, true, 0, 0, false, false);
         }},
        {"pulley", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreatePulleyJoint(p, q, 100, 50, 200, 50, 0, 0, 0, 0, 1, false);
         }},
        {"wheel", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreateWheelJoint(p, q, 150, 100, 0, 1, false, 0, 0, 4, 0.7f, false);
         }},
        {"weld", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreateWeldJoint(p, q, 150, 100, 0, 0, 0, false);
         }},
        {"friction", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreateFrictionJoint(p, q, 150, 100, 1, 1, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        int id = 0;
        // A failed check is raised in debug mode and written to the console otherwise.
        CPhysicsWorld::SetDebugMode(true);
        const std::string report = errors.During([&] { id = c.make(World(), pa, pa); });
        CPhysicsWorld::SetDebugMode(false);
        EXPECT_NE(report.find("A joint needs two different physics bodies"), std::string::npos) << report;
        std::string printed;
        EXPECT_EQ(errors.During([&] {
                      OutputCapture console;
                      id = c.make(World(), pa, pa);
                      printed = console.Text();
                  }),
                  "");
        EXPECT_NE(printed.find("A joint needs two different physics bodies\n"), std::string::npos) << printed;
        EXPECT_EQ(id, -1);
        EXPECT_EQ(pa->m_pBody->GetJointList(), nullptr);
        EXPECT_EQ(errors.During([&] { id = c.make(World(), pa, pb); }), "");
        ASSERT_GE(id, 0);
        EXPECT_NE(CPhysicsJointFactory::FindJoint(unsigned(id)), nullptr);
        World()->DeleteJoint(id);
    }
    for (int n = 0; n < 10; ++n) World()->Update(60, false);
    EXPECT_TRUE(std::isfinite(pa->m_pBody->GetPosition().y));
}

TEST_F(Physics, CrossedPrismaticTranslationsAreMadeInOrder)
{
    // The library stops the program on lower > upper; the two ends keep their range.
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    const auto [pa, pb] = TwoCircles();
    for (const auto& [lower, upper] : {std::pair{-10.0f, 30.0f}, std::pair{30.0f, -10.0f}}) {
        const int id = World()->CreatePrismaticJoint(pa, pb, 150, 100, 1, 0, lower, upper, true, 0, 0, false, false);
        const CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(unsigned(id));
        ASSERT_NE(joint, nullptr) << lower;
        const auto* prismatic = static_cast<const b2PrismaticJoint*>(joint->m_pJoint);
        EXPECT_FLOAT_EQ(prismatic->GetLowerLimit(), -1.0f) << lower;
        EXPECT_FLOAT_EQ(prismatic->GetUpperLimit(), 3.0f) << lower;
        World()->DeleteJoint(id);
    }
}

// An axis is taken as given, (0, 0) too: the library makes such a joint and steps it
// without stopping, so the joint is made and nothing is reported.
TEST_F(Physics, JointsAlongAZeroAxisAreMade)
{
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    const auto [pa, pb] = TwoCircles();
    const JointCase cases[] = {
        {"prismatic", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreatePrismaticJoint(p, q, 150, 100, 0, 0, -10, 30, true, 5, 1, true, false);
         }},
        {"wheel", [](CPhysicsWorld* w, CPhysicsObject* p, CPhysicsObject* q) {
             return w->CreateWheelJoint(p, q, 150, 100, 0, 0, true, 5, 1, 4, 0.7f, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        int id = -1;
        std::string printed;
        CPhysicsWorld::SetDebugMode(true);
        EXPECT_EQ(errors.During([&] {
                      OutputCapture console;
                      id = c.make(World(), pa, pb);
                      for (int n = 0; n < 10; ++n) World()->Update(60, false);
                      printed = console.Text();
                  }),
                  "");
        CPhysicsWorld::SetDebugMode(false);
        EXPECT_EQ(printed, "");
        ASSERT_GE(id, 1);
        const CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(unsigned(id));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->GetValue(11), 0.0f) << "no translation along no axis";
        EXPECT_TRUE(std::isfinite(pb->m_pBody->GetPosition().y));
        World()->DeleteJoint(id);
    }
}

// ---------------------------------------------------------------- contacts

struct ProbeResult {
    int count = -1;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, nx = 0, ny = 0;
    bool third = true;
};
std::vector<ProbeResult> g_probes;

void ReadContact(CInstance* self, CInstance*)
{
    ProbeResult r;
    const CPhysicsWorld* world = Run_Room->m_pPhysicsWorld;
    r.count = world->GetCurrentContactPointCount(self);
    world->GetCurrentContactPosition(self, 0, &r.x0, &r.y0);
    world->GetCurrentContactPosition(self, 1, &r.x1, &r.y1);
    world->GetCurrentContactNormal(self, 0, &r.nx, &r.ny);
    float x, y;
    r.third = world->GetCurrentContactPosition(self, 2, &x, &y);
    g_probes.push_back(r);
}

TEST_F(Physics, ContactsAreReadFromInsideTheirCollisionEvents)
{
    // Two balls' boxes: the ball object collides with balls, a box on a box gives one
    // manifold of two points.
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    CInstance* lower = Add(0, 100.0f, 100.0f);
    BindBox(lower, 20.0f, 5.0f, 0.0f);
    CInstance* upper = Add(0, 100.0f, 89.0f);
    BindBox(upper, 10.0f, 5.0f, 1.0f);
    g_probes.clear();
    CollisionLog::Probe() = ReadContact;
    for (int n = 0; n < 30 && g_probes.size() < 2; ++n) World()->Update(60, false);
    CollisionLog::Probe() = nullptr;
    ASSERT_GE(g_probes.size(), 2u);
    const ProbeResult& first = g_probes[0];
    const ProbeResult& second = g_probes[1];
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(second.count, 2);
    EXPECT_FALSE(first.third);
    // The two corners of the upper box's bottom edge, at y = 95.
    EXPECT_NEAR(std::min(first.x0, first.x1), 90.0, 0.5);
    EXPECT_NEAR(std::max(first.x0, first.x1), 110.0, 0.5);
    EXPECT_NEAR(first.y0, 95.0, 0.6);
    // Each sees the normal pointing at the other.
    EXPECT_NEAR(first.nx, -second.nx, 1e-6);
    EXPECT_NEAR(first.ny, -second.ny, 1e-6);
    EXPECT_NEAR(std::fabs(first.ny), 1.0, 1e-4);
    // Outside the events nothing is there.
    EXPECT_EQ(World()->GetCurrentContactPointCount(upper), 0);
    ASSERT_EQ(CollisionLog::Events().size() % 2, 0u);
    EXPECT_EQ(CollisionLog::Events()[0].second, CollisionLog::Events()[1].first) << "A first, then B";
}

TEST_F(Physics, MoreThanEightReportsInAStepAreWarnedAndStillRaiseOneEventEach)
{
    // Ten sub-steps a game step: a resting pair reports ten times, two too many.
    MakeWorld(0.1f, 600, 0.0f, 10.0f);
    CInstance* floor = Add(1, 100.0f, 120.0f);
    BindBox(floor, 50.0f, 5.0f, 0.0f);
    CInstance* ball = Add(0, 100.0f, 109.0f);
    BindCircle(ball, 6.0f, 1.0f);
    for (int n = 0; n < 20; ++n) World()->Update(60, false);   // settle
    OutputCapture output;
    CollisionLog::Events().clear();
    World()->Update(60, false);
    EXPECT_EQ(CollisionLog::Events().size(), 1u) << "the ball's event; the floor has none";
    size_t warnings = 0;
    const std::string text = OutputCapture::Text();
    for (size_t at = text.find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
         at = text.find("WARNING: Too many manifolds in collision\n", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
}

// The stack on its own, over contacts of a plain library world: 25 balls resting on
// one ground, each pair its own entry.
TEST_F(Physics, TheContactStackMergesPairsGrowsByTenAndHandsBackTheLatestFirst)
{
    b2World library(b2Vec2(0.0f, 0.0f));
    constexpr int kBalls = 25;
    std::vector<CPhysicsBodyFixture> logical(kBalls + 1);
    const auto attach = [&](b2Body* body, const b2Shape& shape, CPhysicsBodyFixture& owner) {
        b2FixtureDef def;
        def.shape = &shape;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&owner);
        owner.pieces.push_back(body->CreateFixture(&def));
    };
    b2BodyDef groundDef;
    b2PolygonShape ground;
    ground.SetAsBox(100.0f, 1.0f);
    attach(library.CreateBody(&groundDef), ground, logical[kBalls]);
    for (int i = 0; i < kBalls; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(-90.0f + 6.0f * float(i), -1.5f);
        b2CircleShape ball;
        ball.m_radius = 1.0f;
        attach(library.CreateBody(&def), ball, logical[size_t(i)]);
    }
    library.Step(1.0f / 60.0f, 1, 1);
    std::vector<b2Contact*> contacts;
    for (b2Contact* c = library.GetContactList(); c != nullptr; c = c->GetNext())
        if (c->IsTouching()) contacts.push_back(c);
    ASSERT_EQ(contacts.size(), size_t(kBalls));
    const auto fixtures = [](b2Contact* c) {
        return std::pair(reinterpret_cast<CPhysicsBodyFixture*>(c->GetFixtureA()->GetUserData().pointer),
                         reinterpret_cast<CPhysicsBodyFixture*>(c->GetFixtureB()->GetUserData().pointer));
    };

    ContactsStack stack;
    EXPECT_EQ(stack.Pop(), nullptr) << "empty";
    EXPECT_EQ(stack.Capacity(), 10);
    for (b2Contact* c : contacts) stack.Push(c);
    EXPECT_EQ(stack.Count(), kBalls);
    EXPECT_EQ(stack.Capacity(), 30);
    // Reports of a pair already there join its entry, up to eight; later ones are warned of.
    OutputCapture output;
    for (int n = 0; n < 8; ++n) stack.Push(contacts[3]);   // the ninth report in all
    EXPECT_EQ(OutputCapture::Text(), "WARNING: Too many manifolds in collision\n");
    EXPECT_EQ(stack.Count(), kBalls);
    for (int i = kBalls - 1; i >= 0; --i) {
        const CPhysicsContactEntry* entry = stack.Pop();
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(std::pair(entry->fixtureA, entry->fixtureB), fixtures(contacts[size_t(i)])) << i;
        EXPECT_EQ(entry->manifoldCount, i == 3 ? 8 : 1) << i;
        EXPECT_EQ(entry->manifolds[0].pointCount, 1) << i;
        EXPECT_NEAR(std::fabs(entry->worldManifolds[0].normal.y), 1.0f, 1e-4f) << i;
    }
    EXPECT_EQ(stack.Pop(), nullptr);
    // The buffer stays for the next step, and a removed fixture is forgotten.
    stack.Push(contacts[0]);
    stack.Push(contacts[1]);
    stack.InvalidateFixture(&logical[kBalls]);
    EXPECT_EQ(stack.Capacity(), 30);
    for (int n = 0; n < 2; ++n) {
        const CPhysicsContactEntry* entry = stack.Pop();
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->fixtureA == nullptr || entry->fixtureB == nullptr);
        EXPECT_NE(entry->fixtureA == nullptr ? entry->fixtureB : entry->fixtureA, nullptr);
    }
}

// A fixture split into pieces: the library orders each piece's contact by its own
// records, so a box resting across two pieces may meet one of them as the contact's
// first fixture and the other as its second. Both reports join one entry whose normals
// point the same way, from the entry's first fixture to its second.
TEST_F(Physics, APiecesContactInTheOtherOrderHasItsNormalTurned)
{
    b2World library(b2Vec2(0.0f, 0.0f));
    CPhysicsBodyFixture floor, box;
    const auto attach = [](b2Body* body, const b2PolygonShape& shape, CPhysicsBodyFixture& owner) {
        b2FixtureDef def;
        def.shape = &shape;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&owner);
        owner.pieces.push_back(body->CreateFixture(&def));
        return owner.pieces.back();
    };
    b2BodyDef floorDef;
    b2Body* floorBody = library.CreateBody(&floorDef);
    b2PolygonShape left, right, top;
    left.SetAsBox(2.0f, 1.0f, b2Vec2(-2.0f, 0.0f), 0.0f);
    right.SetAsBox(2.0f, 1.0f, b2Vec2(2.0f, 0.0f), 0.0f);
    top.SetAsBox(1.0f, 1.0f);
    const b2Fixture* leftPiece = attach(floorBody, left, floor);
    b2BodyDef boxDef;
    boxDef.type = b2_dynamicBody;
    boxDef.position.Set(0.0f, 1.9f);
    attach(library.CreateBody(&boxDef), top, box);
    const b2Fixture* rightPiece = attach(floorBody, right, floor);   // made after the box
    library.Step(1.0f / 60.0f, 1, 1);
    std::vector<b2Contact*> contacts;
    for (b2Contact* c = library.GetContactList(); c != nullptr; c = c->GetNext())
        if (c->IsTouching()) contacts.push_back(c);
    ASSERT_EQ(contacts.size(), 2u);
    const auto floorFirst = [&](b2Contact* c) { return c->GetFixtureA() == leftPiece || c->GetFixtureA() == rightPiece; };
    ASSERT_NE(floorFirst(contacts[0]), floorFirst(contacts[1])) << "the library ordered both contacts alike";

    ContactsStack stack;
    for (b2Contact* c : contacts) stack.Push(c);
    const CPhysicsContactEntry* entry = stack.Pop();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(stack.Pop(), nullptr) << "one pair, one entry";
    ASSERT_EQ(entry->manifoldCount, 2);
    const b2Vec2 first = entry->worldManifolds[0].normal, second = entry->worldManifolds[1].normal;
    EXPECT_NEAR(std::fabs(first.y), 1.0f, 1e-4f);
    EXPECT_NEAR(b2Dot(first, second), 1.0f, 1e-4f);
    // From the entry's first fixture to its second: up from the floor, down from the box.
    EXPECT_NEAR(first.y, entry->fixtureA == &floor ? 1.0f : -1.0f, 1e-4f);
}

TEST_F(Physics, ASensorReportsTheStartOfAnOverlapOnce)
{
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    CInstance* sensor = Add(0, 100.0f, 100.0f);
    BindCircle(sensor, 20.0f, 0.0f, true);
    CInstance* ball = Add(0, 100.0f, 100.0f);
    BindCircle(ball, 5.0f, 1.0f);
    for (int n = 0; n < 10; ++n) World()->Update(60, false);
    EXPECT_EQ(CollisionLog::Events().size(), 2u) << "one event each, at the start";
}

TEST_F(Physics, RemovingAFixtureDuringDispatchSkipsItsPendingContacts)
{
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    CInstance* floor = Add(1, 100.0f, 120.0f);
    BindBox(floor, 200.0f, 5.0f, 0.0f);
    for (int i = 0; i < 3; ++i) BindCircle(Add(0, 60.0f + 40.0f * i, 109.0f), 6.0f, 1.0f);
    CollisionLog::Probe() = [](CInstance* self, CInstance*) {
        if (self->m_pPhysicsObject != nullptr) self->m_pPhysicsObject->RemoveFixture(0);
    };
    for (int n = 0; n < 5; ++n) World()->Update(60, false);
    CollisionLog::Probe() = nullptr;
    EXPECT_GE(CollisionLog::Events().size(), 1u);
    for (CInstance* i = m_room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        if (i->i_objectindex == 0) {
            EXPECT_EQ(i->m_pPhysicsObject->m_fixtures.size(), 0u);
        }
    }
}

}  // namespace
