// Fixture definitions: a shape in metres with its material and body settings,
// kept by a factory under ids that rise from 1 and are never reused.
//
// The rigid-body library's polygons hold 8 vertices; ours hold 32. A polygon
// with more is cut into convex pieces on one body (physics_shapes.h) that act
// as one fixture. Chains are built as two-sided edges, as scripts expect.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/b2_math.h>

class CInstance;

// CPhysicsFixture::m_shape.
enum : int32_t {
    PHYSICS_FIXTURE_NONE = 0,
    PHYSICS_FIXTURE_CIRCLE = 1,
    PHYSICS_FIXTURE_POLYGON = 2,                  // from points
    PHYSICS_FIXTURE_BOX = 3,                      // a polygon without a point list
    PHYSICS_FIXTURE_EDGE = 4,
    PHYSICS_FIXTURE_CHAIN = 5,
};

constexpr int32_t PHYSICS_MAX_POLYGON_POINTS = 32;

// The convex hull of the points, counter-clockwise in the library's sense, without
// points closer than the library welds together.
std::vector<b2Vec2> PhysicsConvexHull(std::vector<b2Vec2> points);

class CPhysicsFixture {
public:
    float m_linearDamping = 0.0f;                 // for the body the fixture creates
    float m_angularDamping = 0.0f;
    bool m_awake = true;
    bool m_kinematic = false;
    bool m_chainLoop = false;
    int32_t m_id;
    int32_t m_shape = PHYSICS_FIXTURE_NONE;
    float m_radius = 0.0f;                        // circle, metres
    b2Vec2 m_boxHalf = {0.0f, 0.0f};              // box half extents, metres
    std::vector<b2Vec2> m_points;                 // polygon, chain, edge: metres, in the order added
    float m_friction = 0.2f;
    float m_restitution = 0.0f;
    float m_density = 0.0f;
    bool m_sensor = false;
    int16_t m_collisionGroup = 0;

    explicit CPhysicsFixture(int32_t id) : m_id(id) {}

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // False when the point is refused: no shape (reported), a 33rd polygon point, or
    // a shape without a point list. A point that makes the polygon concave or
    // anti-clockwise is reported and kept.
    bool AddShapePoint(float x, float y);
    // Readies the point list for a bind to the instance; false, reported, when no
    // shape can be made of it (a polygon of 2 points or fewer).
    bool Finalise(CInstance* instance);
};

class CPhysicsFixtureFactory {
public:
    static CPhysicsFixture* CreateFixture();
    static CPhysicsFixture* FindFixture(int32_t id);   // null when there is none
    static bool DestroyFixture(int32_t id);            // false when there is none
};
