// An instance's rigid body: the link between the instance and the library body,
// the fixtures it received by index, and the body's setters, forces, material
// changes and ray cast, in the room's conventions (metres here, the callers
// convert room units).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

class CInstance;
class CPhysicsWorld;

// CPhysicsObject body types (the library's numbering).
enum : int32_t { PHYSICS_BODY_STATIC = 0, PHYSICS_BODY_KINEMATIC = 1, PHYSICS_BODY_DYNAMIC = 2 };

// One fixture as scripts see it: one library fixture, or the convex pieces of a
// polygon over the library's vertex limit, or the edges of a chain. Every piece's
// user data points here; the filter is ours (32-bit bits) and decided by the
// world's contact filter.
struct CPhysicsBodyFixture {
    std::vector<b2Fixture*> pieces;               // owned by the body
    int32_t index = -1;                           // in the physics object
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
    int16_t groupIndex = 0;
    std::vector<b2Vec2> outline;                  // polygons: the whole outline in the body frame, metres
};

class CPhysicsObject {
public:
    b2Body* m_pBody = nullptr;                    // user data: the instance
    CPhysicsWorld* m_pWorld = nullptr;            // the world the body lives in
    float m_visualOffsetX = 0.0f;                 // room units, before rotation
    float m_visualOffsetY = 0.0f;
    b2Vec2 m_previousPosition = {0.0f, 0.0f};     // metres, before the latest step
    int32_t m_collisionCategory = -1;             // slot of the world's table
    int32_t m_nextFixtureIndex = 0;
    std::vector<std::unique_ptr<CPhysicsBodyFixture>> m_fixtures;   // in index order, removed ones gone

    CPhysicsObject(CPhysicsWorld* world, b2Body* body) : m_pBody(body), m_pWorld(world) {}
    // Deletes the joints on the body, then the body.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Leaves the library body alone (its world is going).
    void Detach() { m_pBody = nullptr; }

    // Metres, radians, seconds.
    b2Vec2 GetPosition() const { return m_pBody->GetPosition(); }
    float GetAngle() const { return m_pBody->GetAngle(); }
    b2Vec2 GetLinearVelocity() const { return m_pBody->GetLinearVelocity(); }
    float GetAngularVelocity() const { return m_pBody->GetAngularVelocity(); }
    int32_t GetBodyType() const { return int32_t(m_pBody->GetType()); }

    void SetPosition(float x, float y);           // keeps the angle, wakes the body
    void SetRotation(float degrees);              // keeps the position, wakes the body
    void SetLinearVelocity(float vx, float vy);   // a static body turns kinematic for a non-zero velocity
    void SetAngularVelocity(float degreesPerSecond);
    void SetMass(float mass, float centreX, float centreY, float inertia);
    void SetLinearDamping(float damping) { m_pBody->SetLinearDamping(damping); }
    void SetAngularDamping(float damping) { m_pBody->SetAngularDamping(damping); }
    void SetBullet(bool on) { m_pBody->SetBullet(on); }
    void SetFixedRotation(bool on) { m_pBody->SetFixedRotation(on); }
    void SetActive(bool on) { m_pBody->SetEnabled(on); }

    // Dynamic bodies only; points and vectors in metres (world or body frame).
    void ApplyForce(float x, float y, float fx, float fy);
    void ApplyImpulse(float x, float y, float ix, float iy);
    void ApplyLocalForce(float x, float y, float fx, float fy);
    void ApplyLocalImpulse(float x, float y, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    // Enters the fixture under the next index (the counter rises either way).
    int GetFixtureIndex(CPhysicsBodyFixture* fixture);
    bool IsOurFixture(const CPhysicsBodyFixture* fixture) const;
    CPhysicsBodyFixture* FindFixture(int index) const;
    bool RemoveFixture(int index);

    float GetFriction(int index) const;
    float GetDensity(int index) const;
    float GetRestitution(int index) const;
    void SetFriction(int index, float friction);
    void SetDensity(int index, float density);    // and recomputes the mass
    void SetRestitution(int index, float restitution);

    // The nearest hit of the segment (room units) within maxFraction on the body's
    // shapes: the unit normal and the fraction.
    bool Raycast(double x1, double y1, double x2, double y2, double maxFraction, double* normalX, double* normalY,
                 double* fraction) const;

    // Shapes (lines and ellipse outlines) and joints, in room units (factor = 1 / scale).
    void DebugRender(float factor) const;
};
