// Fixture definitions and the physics world, as instances build their bodies
// from their object types' physics settings.
//
// Not done yet: the simulation and everything the physics subsystem adds on
// top: box, edge and chain shapes, convexity checks and their error reports,
// collision filters, joints and the world step. A body is a record of the
// fixtures bound to it (shapes and settings as given) and of its state, so
// that what an instance built can be read back; the current contacts are a
// list that the world step will fill.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CPhysicsObject;

// CPhysicsFixture::m_shape.
enum : int32_t { PHYSICS_FIXTURE_NONE = 0, PHYSICS_FIXTURE_CIRCLE = 1, PHYSICS_FIXTURE_POLYGON = 2 };

struct CPhysicsVec {
    float x, y;
};

// A fixture definition: a shape in metres with its material and body settings.
class CPhysicsFixture {
public:
    int32_t m_id;                                 // the factory's id
    int32_t m_shape = PHYSICS_FIXTURE_NONE;
    float m_radius = 0.0f;                        // circle, metres
    std::vector<CPhysicsVec> m_points;            // polygon, metres, in the order added
    float m_density = 0.0f;
    float m_restitution = 0.0f;
    float m_friction = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    int32_t m_collisionGroup = 0;
    bool m_sensor = false;
    bool m_awake = true;
    bool m_kinematic = false;

    explicit CPhysicsFixture(int32_t id) : m_id(id) {}

    void SetCircleShape(float radius);            // at (0, 0)
    void SetPolygonShape();                       // empty
    bool AddShapePoint(float x, float y);         // polygons only, at most 32 points
};

// Fixture definitions under running ids.
class CPhysicsFixtureFactory {
public:
    static CPhysicsFixture* CreateFixture();
    static CPhysicsFixture* FindFixture(int32_t id);   // null when there is none
    static bool DestroyFixture(int32_t id);            // false when there is none
};

// One contact point of the last world step.
struct CPhysicsContactPoint {
    CInstance* m_instance;                        // the instance whose body touches; not owned
    CPhysicsVec m_position;                       // room units
    CPhysicsVec m_normal;                         // unit length
};

class CPhysicsWorld {
public:
    float m_pixelToMetreScale;                    // metres per pixel
    std::vector<CPhysicsContactPoint> m_contacts; // the current contacts, in the order found

    explicit CPhysicsWorld(float pixelToMetreScale) : m_pixelToMetreScale(pixelToMetreScale) {}
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Binds a copy of the fixture to the instance's body, making the body (stored
    // in the instance) when it has none: at the instance's position, of the kind
    // and with the damping and awake state the fixture's settings give. With
    // visualOffset the offset (room units) is kept as the body's visual offset.
    // The fixture's index in the body, or -1 when the fixture has no shape.
    int CreateBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset, bool visualOffset);
    void DestroyBody(CPhysicsObject* body);

    // The instance's current contact points, and the position or normal of its
    // index-th one (false when it has no such contact; the outputs stay as they were).
    int GetCurrentContactPointCount(const CInstance* instance) const;
    bool GetCurrentContactPosition(const CInstance* instance, int index, float* x, float* y) const;
    bool GetCurrentContactNormal(const CInstance* instance, int index, float* x, float* y) const;
    // One step of the world at the frame rate. Not done yet: the simulation; nothing moves.
    void Update(int frameRate, bool flag);

private:
    const CPhysicsContactPoint* Contact(const CInstance* instance, int index) const;
};
