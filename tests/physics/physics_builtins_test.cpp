// The physics built-ins through the built-in table: the messages and their order
// for a missing room, world, instance, body, fixture or joint; fixture settings;
// the joints' values by index; the ray cast's hit records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <box2d/b2_prismatic_joint.h>

#include "physics/physics_support.h"
#include "support/output_capture.h"
#include "world/physics_joint.h"

namespace {

// These texts are looked for inside a report, not compared with the whole of it, so a row may put
// the built-in's name in front of one and still share the wording.
const std::string kNoRoom = "No room is available to create a physics world for";
const std::string kNoWorld = "The current room does not have a physics world representation";
const std::string kNoFixture = "The physics fixture does not exist";
const std::string kNoBody = "The instance does not have an associated physics representation";
const std::string kNoBind = "Cannot bind a fixture if no physics world exists for the current room";
const std::string kNoJoint = "A joint does not exist";

// Calls built-ins by name through the table, so the tests cover argument handling as well as the
// physics behind it. Num gives the numeric result, Report gives what the call raised.
class PhysicsBuiltins : public PhysicsRoom {
protected:
    // Reads the result's number without looking at its kind, so it suits only built-ins that
    // return a number or whose result is ignored. A null self stands for a call made with no
    // calling instance.
    double Num(CInstance* self, const char* name, const std::vector<QFRValue>& args)
    {
        return CallOn(self, name, args).val;
    }
    // The report of the call, "" for none.
    std::string Report(CInstance* self, const char* name, const std::vector<QFRValue>& args)
    {
        return errors.During([&] { CallOn(self, name, args); });
    }
    // Makes a definition only: no body exists until a bind. The density decides the body type at
    // that point, 0 giving a static body and 1 a dynamic one. The caller deletes the definition by
    // the returned id.
    int NewCircle(float radius, float density)
    {
        const int id = int(Num(nullptr, "physics_fixture_create", {}));
        Num(nullptr, "physics_fixture_set_circle_shape", {R(id), R(radius)});
        Num(nullptr, "physics_fixture_set_density", {R(id), R(density)});
        return id;
    }
};

// Each row calls one built-in on an instance without a body. Where several things are missing at
// once, the row fixes which check speaks first: in a room without a world, circle_shape with id
// 999999 reports the fixture, and only a real id gets as far as the missing world.
TEST_F(PhysicsBuiltins, MessagesComeInTheirOrderForWhatIsMissing)
{
    CInstance* plain = Add(2, 10.0f, 10.0f);       // no body
    // Deliberately given no shape. The rows that add a point or bind with a world present depend
    // on this to reach their messages about missing shape data.
    const int fixture = int(Num(nullptr, "physics_fixture_create", {}));
    struct Case {
        const char* state;                        // "room": a room without a world; "none": no room
        const char* name;
        std::vector<QFRValue> args;
        std::string report;
    };
    // Within a row, state picks the setup, and an empty report means the call must stay silent. In
    // these calls -1 as an instance means the caller, which is the instance without a body.
    const std::vector<Case> cases = {
        {"none", "physics_world_gravity", {R(0), R(10)}, kNoRoom},
        {"none", "physics_world_update_speed", {R(60)}, kNoRoom},
        {"none", "physics_world_update_iterations", {R(8)}, kNoRoom},
        {"none", "physics_world_draw_debug", {R(1)}, kNoWorld},
        {"none", "physics_pause_enable", {R(1)}, "physics_pause_enable() " + kNoWorld},
        {"none", "physics_raycast", {R(0), R(0), R(1), R(1), R(-3)}, "physics_raycast() " + kNoWorld},
        {"none", "physics_debug", {R(1)}, ""},
        {"room", "physics_world_gravity", {R(0), R(10)}, kNoWorld},
        {"room", "physics_draw_debug", {}, kNoWorld},
        {"room", "physics_fixture_set_circle_shape", {R(999999), R(4)}, kNoFixture},
        {"room", "physics_fixture_set_circle_shape", {R(fixture), R(4)}, kNoWorld},
        {"room", "physics_fixture_add_point", {R(fixture), R(1), R(1)}, kNoWorld},
        {"room", "physics_fixture_bind", {R(999999), R(-1)}, kNoFixture},
        {"room", "physics_fixture_bind", {R(fixture), R(-1)}, kNoBind},
        {"room", "physics_remove_fixture", {R(-1), R(0)}, kNoBind},
        {"room", "physics_apply_force", {R(0), R(0), R(1), R(1)}, kNoBody},
        {"room", "physics_apply_torque", {R(1)}, kNoBody},
        {"room", "physics_get_friction", {R(0)}, kNoBody},
        {"room", "physics_joint_get_value", {R(999999), R(0)}, kNoJoint},
        {"room", "physics_joint_distance_create", {R(123456), R(-1), R(0), R(0), R(1), R(1), R(0)},
         "Unable to find instance: 123456"},
        {"room", "physics_joint_revolute_create",
         {R(-1), R(-1), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0)}, kNoWorld},
        {"world", "physics_joint_revolute_create",
         {R(-1), R(-1), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0)},
         "physics_joint_revolute_create: An instance does not have an associated physics representation"},
        {"world", "physics_joint_weld_create", {R(-1), R(-1), R(0), R(0), R(0), R(0), R(0), R(0)},
         "physics_joint_weld_create: An instance does not have an associated physics representation"},
        {"world", "physics_joint_gear_create", {R(-1), R(-1), R(999998), R(999999), R(1)},
         "physics_joint_gear_create: An instance does not have an associated physics representation"},
        {"world", "physics_raycast", {R(0), R(0), R(1), R(1)}, "physics_raycast() :: must have at least 5 parameters"},
        {"world", "physics_fixture_add_point", {R(fixture), R(1), R(1)},
         "physics_fixture_add_point called without shape having been set"},
        {"world", "physics_joint_delete", {R(999999)}, ""},
        {"world", "physics_fixture_bind", {R(fixture), R(2)}, "No fixture shape data present for "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.name);
        const std::string state = c.state;
        // Run_Room is what the built-ins see as the current room. For "none" it is null while
        // m_room itself lives on, so the next row can put it back.
        Run_Room = state == "none" ? nullptr : m_room;
        // The world is rebuilt for each row, so nothing a call leaves in it can reach the next
        // one. Deleting a null world on the first pass is harmless.
        delete m_room->m_pPhysicsWorld;
        m_room->m_pPhysicsWorld = state == "world" ? new CPhysicsWorld(0.1f, 60) : nullptr;
        const std::string report = Report(plain, c.name, c.args);
        // An empty expectation needs its own exact comparison: find("") succeeds at position 0 in
        // any string, so the substring check would accept every report.
        if (c.report.empty()) EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
    // Puts the room back whichever state the last row used, so rows can be reordered or added
    // without leaving Run_Room null.
    Run_Room = m_room;
    // Debug mode is static and outlives both the world and this test, and one row calls
    // physics_debug with 1.
    CPhysicsWorld::SetDebugMode(false);
    // Definitions belong to the factory and not to a world, which is why this one survived the
    // worlds deleted in the loop and has to be removed by hand.
    Num(nullptr, "physics_fixture_delete", {R(fixture)});
}

TEST_F(PhysicsBuiltins, WorldCreateKeepsTheBodiesOfAnExistingWorld)
{
    // No world is made with a scale by which no length converts back to room units.
    for (double scale : {0.0, -0.1, double(INFINITY), double(NAN)}) {
        // NaN is in the list because each ordered comparison with it is false: a test written as
        // scale <= 0 would let it through.
        const std::string report = Report(nullptr, "physics_world_create", {R(scale)});
        EXPECT_NE(report.find("The pixel to metre scale must be greater than 0"), std::string::npos) << scale;
        EXPECT_EQ(World(), nullptr) << scale;
    }
    EXPECT_EQ(Report(nullptr, "physics_world_create", {R(0.1)}), "");
    ASSERT_NE(World(), nullptr);
    EXPECT_FLOAT_EQ(World()->m_pixelToMetreScale, 0.1f);
    CInstance* ball = Add(0, 50.0f, 50.0f);
    const int id = NewCircle(5, 1);
    // The result is the fixture's index on its body, counted from 0, so a first fixture gives 0.
    EXPECT_EQ(Num(ball, "physics_fixture_bind", {R(id), R(-1)}), 0);
    // Kept to tell an updated world from a replaced one. The second create must change the scale
    // in place, since a new world would leave the ball's body behind.
    CPhysicsWorld* world = World();
    EXPECT_EQ(Report(nullptr, "physics_world_create", {R(0.05)}), "");
    EXPECT_EQ(World(), world);
    EXPECT_FLOAT_EQ(World()->m_pixelToMetreScale, 0.05f);
    EXPECT_NE(ball->m_pPhysicsObject, nullptr);
    EXPECT_NE(Report(nullptr, "physics_world_create", {R(0)}), "") << "a scale of 0 is refused";
    // The refusal comes before anything is stored: the scale is still 0.05 from the last accepted
    // call.
    EXPECT_FLOAT_EQ(World()->m_pixelToMetreScale, 0.05f);
    Num(nullptr, "physics_fixture_delete", {R(id)});
}

TEST_F(PhysicsBuiltins, FixtureSettingsAndBinds)
{
    MakeWorld(0.1f, 60);
    const int id = int(Num(nullptr, "physics_fixture_create", {}));
    const int next = int(Num(nullptr, "physics_fixture_create", {}));
    EXPECT_EQ(next, id + 1) << "ids rise by one";
    // Deletes the highest id before creating again. A factory that took the highest living id plus
    // one would hand out the same number, and a script's stale id would then name a different
    // fixture.
    Num(nullptr, "physics_fixture_delete", {R(next)});
    EXPECT_EQ(Num(nullptr, "physics_fixture_create", {}), next + 1) << "and are never reused";
    Num(nullptr, "physics_fixture_delete", {R(next + 1)});

    // Negative friction is stored as 0, as the check on m_friction below shows.
    Num(nullptr, "physics_fixture_set_friction", {R(id), R(-1)});
    // The group is kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
    Num(nullptr, "physics_fixture_set_collision_group", {R(id), R(70000)});
    Num(nullptr, "physics_fixture_set_box_shape", {R(id), R(10), R(5)});
    // Density 0 without the kinematic flag is what makes the first bodies below static.
    Num(nullptr, "physics_fixture_set_density", {R(id), R(0)});
    const CPhysicsFixture* f = CPhysicsFixtureFactory::FindFixture(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_friction, 0.0f);
    EXPECT_EQ(f->m_collisionGroup, 4464);

    // A target naming no instance: -1 and no report.
    std::string report;
    // Filled from inside the lambda so that one call yields both its report and its result. Using
    // Report and then Num would bind twice.
    double result = 0;
    report = errors.During([&] { result = Num(nullptr, "physics_fixture_bind", {R(id), R(123456)}); });
    EXPECT_EQ(report, "");
    EXPECT_EQ(result, -1);
    // Two instances of an object both get a body; the result is the last bind's index.
    CInstance* a = Add(1, 10.0f, 10.0f);
    CInstance* b = Add(1, 60.0f, 10.0f);
    // Each instance gets a body of its own with its own numbering, so the last bind gives 0 and
    // not 1.
    EXPECT_EQ(Num(nullptr, "physics_fixture_bind", {R(id), R(1)}), 0);
    ASSERT_NE(a->m_pPhysicsObject, nullptr);
    ASSERT_NE(b->m_pPhysicsObject, nullptr);
    EXPECT_EQ(a->m_pPhysicsObject->GetBodyType(), PHYSICS_BODY_STATIC);
    // A second fixture joins the same body: indices 0, 1, and 2 after removing 0.
    EXPECT_EQ(Num(a, "physics_fixture_bind_ext", {R(id), R(-1), R(20), R(0)}), 1);
    // The first removal answers 1. Repeating it finds index 0 gone and answers 0, though the body
    // still holds fixture 1.
    EXPECT_EQ(Num(a, "physics_remove_fixture", {R(-1), R(0)}), 1);
    EXPECT_EQ(Num(a, "physics_remove_fixture", {R(-1), R(0)}), 0);
    // A freed index is not handed out again: 0 is vacant, yet the new fixture becomes 2. Indices a
    // script has stored therefore keep their meaning.
    EXPECT_EQ(Num(a, "physics_fixture_bind", {R(id), R(-1)}), 2);
    EXPECT_EQ(Num(a, "physics_get_friction", {R(0)}), 0) << "a removed index reads 0";
    // The setter on a bound fixture limits its value as the definition does, so -3 reads back as
    // 0.
    EXPECT_EQ(Num(a, "physics_set_friction", {R(2), R(-3)}), 0);
    EXPECT_EQ(Num(a, "physics_get_friction", {R(2)}), 0);
    Num(a, "physics_set_restitution", {R(2), R(0.5)});
    EXPECT_EQ(Num(a, "physics_get_restitution", {R(2)}), 0.5);

    // Kinematic and dynamic by the definition's density and flag.
    Num(nullptr, "physics_fixture_set_kinematic", {R(id)});
    // A body's type is settled when it is made, so a fresh instance is needed for each combination
    // of density and flag.
    CInstance* k = Add(2, 100.0f, 10.0f);
    Num(k, "physics_fixture_bind", {R(id), R(-1)});
    EXPECT_EQ(k->m_pPhysicsObject->GetBodyType(), PHYSICS_BODY_KINEMATIC);
    // The kinematic flag is still set here. A density above 0 outweighs it, and the body comes out
    // dynamic.
    Num(nullptr, "physics_fixture_set_density", {R(id), R(1)});
    CInstance* d = Add(2, 140.0f, 10.0f);
    Num(d, "physics_fixture_bind", {R(id), R(-1)});
    EXPECT_EQ(d->m_pPhysicsObject->GetBodyType(), PHYSICS_BODY_DYNAMIC);
    // Values the library would carry on as not-a-number are refused with a report: raised
    // in debug mode, written to the console otherwise.
    CPhysicsWorld::SetDebugMode(true);
    // With debug mode on, the refusal is raised as an error, which is where Report looks for it.
    EXPECT_NE(Report(d, "physics_apply_force", {R(0), R(0), R(NAN), R(0)}).find("not a finite number"), std::string::npos);
    EXPECT_NE(Report(d, "physics_world_gravity", {R(INFINITY), R(0)}), "");
    CPhysicsWorld::SetDebugMode(false);
    std::string printed;
    // Two captures are nested: the outer one proves that nothing was raised, the inner one
    // collects the console text. The text is copied to printed before the inner capture goes out
    // of scope.
    EXPECT_EQ(errors.During([&] {
                  OutputCapture console;
                  CallOn(d, "physics_world_gravity", {R(NAN), R(0)});
                  printed = console.Text();
              }),
              "");
    EXPECT_NE(printed.find("physics_world_gravity: the gravity must be a finite vector\n"), std::string::npos) << printed;
    EXPECT_TRUE(std::isfinite(d->m_pPhysicsObject->GetLinearVelocity().x));

    // Polygon points: 32 taken, the 33rd refused with the built-in's message.
    const int poly = int(Num(nullptr, "physics_fixture_create", {}));
    Num(nullptr, "physics_fixture_set_polygon_shape", {R(poly)});
    for (int i = 0; i < 32; ++i) {
        // With y pointing down on screen, a rising angle runs clockwise, which is the winding the
        // built-in accepts. The 32 points also form a convex outline, so none is refused for its
        // shape.
        const double angle = 2.0 * M_PI * i / 32;
        EXPECT_EQ(Report(nullptr, "physics_fixture_add_point", {R(poly), R(50 * std::cos(angle)), R(50 * std::sin(angle))}), "") << i;
    }
    EXPECT_NE(Report(nullptr, "physics_fixture_add_point", {R(poly), R(0), R(0)})
                  .find("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"),
              std::string::npos);
    // (0,0) (0,10) (10,10) runs anti-clockwise on screen: reported at the third point.
    Num(nullptr, "physics_fixture_set_polygon_shape", {R(poly)});
    // Choosing the polygon shape again starts an empty list: the earlier 32 points are gone, and
    // the count after these three is 3.
    Num(nullptr, "physics_fixture_add_point", {R(poly), R(0), R(0)});
    Num(nullptr, "physics_fixture_add_point", {R(poly), R(0), R(10)});
    const std::string concave = Report(nullptr, "physics_fixture_add_point", {R(poly), R(10), R(10)});
    EXPECT_NE(concave.find("is concave or ordered anti-clockwise"), std::string::npos) << concave;
    EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(poly)->m_points.size(), 3u) << "the point stays";
    // Too few points at bind: reported, and no fixture is made.
    Num(nullptr, "physics_fixture_set_polygon_shape", {R(poly)});
    Num(nullptr, "physics_fixture_add_point", {R(poly), R(0), R(0)});
    // Two points are enough to pass each add, since winding and convexity can only be judged from
    // the third. The shortage shows at the bind.
    Num(nullptr, "physics_fixture_add_point", {R(poly), R(10), R(0)});
    CInstance* few = Add(2, 0.0f, 0.0f);
    EXPECT_NE(Report(few, "physics_fixture_bind", {R(poly), R(-1)}).find("Too few vertices in polygon shape fixture for ghost"),
              std::string::npos);
    // The refused bind must not leave an empty body on the instance either.
    EXPECT_EQ(few->m_pPhysicsObject, nullptr);
    // The definition readies its points for a bind itself: refused below 3, taken at 3.
    CPhysicsFixture* definition = CPhysicsFixtureFactory::FindFixture(poly);
    bool readied = false;
    EXPECT_NE(errors.During([&] { definition->Finalise(few); }).find("Too few vertices in polygon shape fixture for ghost"),
              std::string::npos);
    // Completes (0,0) (10,0) (10,10), which runs clockwise on screen, so the same definition now
    // passes.
    Num(nullptr, "physics_fixture_add_point", {R(poly), R(10), R(10)});
    EXPECT_EQ(errors.During([&] { readied = definition->Finalise(few); }), "");
    EXPECT_TRUE(readied);
    Num(nullptr, "physics_fixture_delete", {R(poly)});
    Num(nullptr, "physics_fixture_delete", {R(id)});
}

// A point is no part of a circle or an edge: the built-in gives its polygon message, and
// nothing says that no shape was set.
TEST_F(PhysicsBuiltins, APointAddedToACircleOrEdgeGetsOnlyThePolygonMessage)
{
    MakeWorld(0.1f, 60);
    for (const bool circle : {true, false}) {
        SCOPED_TRACE(circle ? "circle" : "edge");
        const int id = int(Num(nullptr, "physics_fixture_create", {}));
        if (circle) Num(nullptr, "physics_fixture_set_circle_shape", {R(id), R(4)});
        else Num(nullptr, "physics_fixture_set_edge_shape", {R(id), R(0), R(0), R(10), R(0)});
        // Counted beforehand because a shape may already hold points of its own; the test asks
        // that the number stays the same, not that it is 0.
        const size_t points = CPhysicsFixtureFactory::FindFixture(id)->m_points.size();
        const std::string report = Report(nullptr, "physics_fixture_add_point", {R(id), R(1), R(1)});
        EXPECT_NE(report.find("The fixture must be a polygon shape"), std::string::npos) << report;
        EXPECT_EQ(report.find("without shape"), std::string::npos) << report;
        EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(id)->m_points.size(), points) << "no point taken";
        Num(nullptr, "physics_fixture_delete", {R(id)});
    }
}

TEST_F(PhysicsBuiltins, JointValuesByIndex)
{
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    CInstance* a = Add(1, 100.0f, 100.0f);
    CInstance* b = Add(2, 200.0f, 100.0f);
    const int id = NewCircle(5, 1);
    Num(a, "physics_fixture_bind", {R(id), R(-1)});
    Num(b, "physics_fixture_bind", {R(id), R(-1)});
    // The joint built-ins are given instance ids here, so each joint ties exactly these two
    // instances.
    const QFRValue ia = R(a->i_id), ib = R(b->i_id);

    const int distance = int(Num(nullptr, "physics_joint_distance_create", {ia, ib, R(100), R(100), R(200), R(100), R(0)}));
    ASSERT_GT(distance, 0);
    // Both helpers go through the built-ins, so a value passes the conversion between room units
    // and metres each way. At a scale of 0.1 a length of 100 is held as 10, hence the small
    // tolerances.
    auto get = [&](int joint, int index) { return Num(nullptr, "physics_joint_get_value", {R(joint), R(index)}); };
    auto set = [&](int joint, int index, double v) { Num(nullptr, "physics_joint_set_value", {R(joint), R(index), R(v)}); };
    // The anchors (100,100) and (200,100) are 100 apart, which becomes the joint's length.
    EXPECT_NEAR(get(distance, 15), 100, 1e-3);
    set(distance, 15, 50);
    EXPECT_NEAR(get(distance, 15), 50, 1e-3);
    EXPECT_EQ(get(distance, 11), 0) << "not a distance joint's value";
    // Indices 0 and 2 give the x of the two ends in room units.
    EXPECT_NEAR(get(distance, 0), 100, 1e-3);
    EXPECT_NEAR(get(distance, 2), 200, 1e-3);
    set(distance, 18, 4);
    EXPECT_EQ(get(distance, 18), 4);
    set(distance, 17, 0.5);
    EXPECT_EQ(get(distance, 17), 0.5);

    const int rope = int(Num(nullptr, "physics_joint_rope_create", {ia, ib, R(100), R(100), R(200), R(100), R(150), R(0)}));
    // This is the longest length allowed, as passed in, and not the present distance of 100. It
    // may also be set below that distance, as the 50 shows.
    EXPECT_NEAR(get(rope, 22), 150, 1e-3);
    set(rope, 22, 50);
    EXPECT_NEAR(get(rope, 22), 50, 1e-3);

    const int revolute = int(Num(nullptr, "physics_joint_revolute_create",
                                 {ia, ib, R(150), R(100), R(-30), R(60), R(1), R(10), R(2), R(1), R(0)}));
    // Limits go in and come out in degrees, while the joint's own angle at index 8 is in radians.
    EXPECT_NEAR(get(revolute, 19), -30, 1e-4);
    EXPECT_NEAR(get(revolute, 20), 60, 1e-4);
    set(revolute, 19, -45);
    EXPECT_NEAR(get(revolute, 19), -45, 1e-4);
    EXPECT_NEAR(get(revolute, 8), 0, 1e-6) << "the joint's angle, radians";
    // Index 21 holds a yes or no. Setting 0.4 counts as no and reads back as 0, not as 0.4.
    EXPECT_EQ(get(revolute, 21), 1);
    set(revolute, 21, 0.4);
    EXPECT_EQ(get(revolute, 21), 0);
    EXPECT_EQ(get(revolute, 7), 2);
    EXPECT_EQ(get(revolute, 10), 10);
    EXPECT_EQ(get(revolute, 25), 0) << "outside the indices";
    // Limits are taken as given, crossed too; a set that would cross them is the
    // library's failed check, reported, and both limits stay.
    const int crossed = int(Num(nullptr, "physics_joint_revolute_create",
                                {ia, ib, R(150), R(100), R(45), R(-45), R(1), R(0), R(0), R(0), R(0)}));
    // Shows that creation neither swaps nor refuses the limits 45 and -45, unlike the prismatic
    // joint further down.
    EXPECT_NEAR(get(crossed, 19), 45, 1e-4);
    EXPECT_NEAR(get(crossed, 20), -45, 1e-4);
    // Debug mode is off, so a failed check is printed. Clearing first makes sure the text found
    // below comes from this one call: -60 would fall under the lower limit of -45.
    OutputCapture::Clear();
    set(revolute, 20, -60);
    EXPECT_NE(OutputCapture::Text().find("lower <= upper"), std::string::npos) << OutputCapture::Text();
    EXPECT_NEAR(get(revolute, 19), -45, 1e-4);
    EXPECT_NEAR(get(revolute, 20), 60, 1e-4);
    Num(nullptr, "physics_joint_delete", {R(crossed)});

    const int weld = int(Num(nullptr, "physics_joint_weld_create", {ia, ib, R(150), R(100), R(90), R(0), R(0), R(0)}));
    // The 90 degrees given at creation show up in the joint's angle in radians and with the sign
    // turned: 90 * pi / 180 = 1.5708.
    EXPECT_NEAR(get(weld, 8), -1.5708, 1e-4);
    set(weld, 7, 5);
    EXPECT_EQ(get(weld, 7), 0) << "a weld joint has no motor";

    // A gear over a joint that is neither revolute nor prismatic is refused with -1 and
    // nothing else, in debug mode too; either joint may be the unfit one.
    for (const bool debug : {false, true}) {
        // The last pass leaves debug mode on, and the two checks after the loop rely on that.
        Num(nullptr, "physics_debug", {QFRValue(debug)});
        for (const auto& [j1, j2] : {std::pair{revolute, distance}, std::pair{distance, revolute}}) {
            const std::vector<QFRValue> wrongGear{ia, ib, R(j1), R(j2), R(1)};
            // One clear covers both calls below, so the console must stay empty after the pair of
            // them.
            OutputCapture::Clear();
            EXPECT_EQ(Report(nullptr, "physics_joint_gear_create", wrongGear), "") << debug;
            EXPECT_EQ(Num(nullptr, "physics_joint_gear_create", wrongGear), -1) << debug;
            EXPECT_EQ(OutputCapture::Text(), "") << debug;
        }
    }
    // Debug mode is still on, so the library's failed check arrives as a raised report and not as
    // console text. The two joints must differ, and here the revolute one is named twice.
    EXPECT_NE(Report(nullptr, "physics_joint_gear_create", {ia, ib, R(revolute), R(revolute), R(1)}).find("joint1 != joint2"),
              std::string::npos);
    // The ratio is 0 here, which fails the library's demand for one above its epsilon.
    EXPECT_NE(Report(nullptr, "physics_joint_pulley_create",
                     {ia, ib, R(100), R(0), R(200), R(0), R(0), R(0), R(0), R(0), R(0), R(0)})
                  .find("ratio > b2_epsilon"),
              std::string::npos);
    Num(nullptr, "physics_debug", {QFRValue(false)});
    const int prismatic = int(Num(nullptr, "physics_joint_prismatic_create",
                                  {ia, ib, R(150), R(100), R(1), R(0), R(-10), R(10), R(1), R(5), R(0), R(0), R(0)}));
    // Revolute with prismatic is a fitting pair. Its id must survive until the delete below, which
    // checks that the gear goes along with the prismatic joint.
    const int gear = int(Num(nullptr, "physics_joint_gear_create", {ia, ib, R(revolute), R(prismatic), R(2)}));
    EXPECT_GT(gear, prismatic);
    // Crossed translation limits are the two ends of one range, put in order.
    const int crossedSlide = int(Num(nullptr, "physics_joint_prismatic_create",
                                     {ia, ib, R(150), R(100), R(1), R(0), R(10), R(-10), R(1), R(5), R(0), R(0), R(0)}));
    const CPhysicsJoint* slide = CPhysicsJointFactory::FindJoint(unsigned(crossedSlide));
    ASSERT_NE(slide, nullptr);
    // The cast is sound because the id comes from the prismatic create just above; a joint of
    // another kind would make it undefined behaviour.
    const auto* slideJoint = static_cast<const b2PrismaticJoint*>(slide->m_pJoint);
    EXPECT_LT(slideJoint->GetLowerLimit(), 0.0f);
    // The limits 10 and -10 are equally far from 0, so comparing one with the negative of the
    // other needs no conversion to metres.
    EXPECT_FLOAT_EQ(slideJoint->GetUpperLimit(), -slideJoint->GetLowerLimit());

    const int wheel = int(Num(nullptr, "physics_joint_wheel_create",
                              {ia, ib, R(150), R(100), R(0), R(1), R(1), R(20), R(3), R(4), R(0.7), R(0)}));
    EXPECT_EQ(get(wheel, 18), 4);
    // 0.7 has no exact float value, so it needs a tolerance, while 0.5 and whole numbers such as 4
    // can be compared exactly.
    EXPECT_NEAR(get(wheel, 17), 0.7, 1e-6);
    const int friction = int(Num(nullptr, "physics_joint_friction_create", {ia, ib, R(150), R(100), R(3), R(4), R(0)}));
    EXPECT_EQ(get(friction, 24), 3);
    EXPECT_EQ(get(friction, 23), 4);
    // Negative maxima are made as given (the library's constructor takes them); the world
    // steps with them further down.
    const int backwards =
        int(Num(nullptr, "physics_joint_friction_create", {ia, ib, R(150), R(100), R(-3), R(-4), R(0)}));
    EXPECT_EQ(get(backwards, 24), -3);
    EXPECT_EQ(get(backwards, 23), -4);
    // Values the library refuses are its failed checks, reported; the joint keeps its own.
    for (const auto& [index, value, check] : {std::tuple{24, -1.0, "force >= 0.0f"}, std::tuple{23, -2.0, "torque >= 0.0f"},
                                              std::tuple{24, double(NAN), "b2IsValid(value)"}}) {
        // Cleared for each value, or the text of an earlier failed check could satisfy a later
        // one.
        OutputCapture::Clear();
        set(friction, index, value);
        EXPECT_NE(OutputCapture::Text().find(check), std::string::npos) << OutputCapture::Text();
    }
    EXPECT_EQ(get(friction, 24), 3);
    EXPECT_EQ(get(friction, 23), 4);
    const int pulley = int(Num(nullptr, "physics_joint_pulley_create",
                               {ia, ib, R(100), R(0), R(200), R(0), R(0), R(0), R(0), R(0), R(1), R(0)}));
    // The pulley's fixed points are (100,0) and (200,0), and the bodies sit at y 100 below them,
    // so each side is 100 long.
    EXPECT_NEAR(get(pulley, 15), 100, 1e-3);
    EXPECT_NEAR(get(pulley, 16), 100, 1e-3);
    // Comes after the readings because a step may move the bodies, and those values rest on the
    // positions given at creation. The negative friction joint is still in the world here.
    World()->Update(60, false);

    // Deleting the prismatic joint takes the gear joint over it too.
    Num(nullptr, "physics_joint_delete", {R(prismatic)});
    // In Box2D a gear joint keeps pointers to the two joints it couples, so it has to go before
    // either of them does.
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(unsigned(gear)), nullptr);
    EXPECT_EQ(Report(nullptr, "physics_joint_delete", {R(prismatic)}), "") << "a second delete does nothing";
    // A destroyed instance's body takes its joints with it.
    delete b->m_pPhysicsObject;
    // Cleared at once so that nothing reaches the freed body through the instance.
    b->m_pPhysicsObject = nullptr;
    // The ids must be unknown to the factory as well, not just gone from the world; otherwise a
    // script's id would lead to a freed joint. The prismatic and gear ids were dealt with above.
    for (int joint : {distance, rope, revolute, weld, wheel, friction, backwards, pulley})
        EXPECT_NE(Report(nullptr, "physics_joint_get_value", {R(joint), R(0)}).find(kNoJoint), std::string::npos);
    Num(nullptr, "physics_fixture_delete", {R(id)});
}

TEST_F(PhysicsBuiltins, RaycastRecordsTheNearestHitOrEveryHit)
{
    MakeWorld(0.1f, 60, 0.0f, 0.0f);
    const int id = NewCircle(10, 0);
    CInstance* near = Add(1, 50.0f, 0.0f);
    CInstance* far = Add(1, 150.0f, 0.0f);
    // Binding to object 1 gives both instances a circle of radius 10, centred at x 50 and x 150.
    Num(nullptr, "physics_fixture_bind", {R(id), R(1)});
    // Reads one field of hit record i. It checks neither the kind nor the length, so the ASSERT
    // lines must come before its first use on a result.
    auto member = [](const RValue& array, int i, const char* name) {
        return array.pArray->m_Array[i].pObj->FindValue(name)->val;
    };
    // Without a sixth argument only the nearest hit is kept. The first circle begins at 50 - 10 =
    // 40, which is 40 / 200 = 0.2 of the ray, and its normal points back towards the start.
    QFRValue nearest = CallOn(nullptr, "physics_raycast", {R(0), R(0), R(200), R(0), R(1)});
    ASSERT_EQ(nearest.Kind(), VALUE_ARRAY);
    ASSERT_EQ(nearest.pArray->length, 1);
    EXPECT_NEAR(member(nearest, 0, "hitpointX"), 40, 1e-3);
    EXPECT_NEAR(member(nearest, 0, "hitpointY"), 0, 1e-6);
    EXPECT_NEAR(member(nearest, 0, "normalX"), -1, 1e-6);
    EXPECT_NEAR(member(nearest, 0, "fraction"), 0.2, 1e-5);
    EXPECT_EQ(member(nearest, 0, "instance"), near->i_id);

    // The sixth argument asks for every hit. The far instance is listed first on purpose, so an
    // order by distance would show up as a failure.
    QFRValue all = CallOn(nullptr, "physics_raycast", {R(0), R(0), R(200), R(0), ArrayOf({R(far->i_id), R(near->i_id)}), R(1)});
    ASSERT_EQ(all.Kind(), VALUE_ARRAY);
    ASSERT_EQ(all.pArray->length, 2);
    EXPECT_EQ(member(all, 0, "instance"), far->i_id) << "in the order the targets were visited";
    EXPECT_EQ(member(all, 1, "instance"), near->i_id);

    QFRValue none = CallOn(nullptr, "physics_raycast", {R(0), R(0), R(200), R(0), ArrayOf({})});
    EXPECT_NE(none.Kind(), VALUE_ARRAY) << "no targets: nothing stored";
    // The last two arguments bound the part of the ray that counts. From 0 to 0.1 covers x 0 to
    // 20, and the first surface lies at 40.
    QFRValue shortRay = CallOn(nullptr, "physics_raycast", {R(0), R(0), R(200), R(0), R(1), R(0), R(0.1)});
    EXPECT_NE(shortRay.Kind(), VALUE_ARRAY) << "nothing within the first tenth";

    // The calling instance's shapes placed elsewhere, against a target (-1: itself).
    EXPECT_EQ(Num(near, "physics_test_overlap", {R(145), R(0), R(0), R(far->i_id)}), 1);
    // The radii add up to 20. Placed at 145 the circle is 5 from the far centre and overlaps; at
    // 100 it is 50 away and does not.
    EXPECT_EQ(Num(near, "physics_test_overlap", {R(100), R(0), R(0), R(far->i_id)}), 0);
    // The target is the caller's own body where it really stands, at x 50, so the placed copy at
    // 55 overlaps it.
    EXPECT_EQ(Num(near, "physics_test_overlap", {R(55), R(0), R(0), R(-1)}), 1);
    Num(nullptr, "physics_fixture_delete", {R(id)});
}

}  // namespace
