// An instance's physics body: the fixtures bound to it, its visual offset and
// the body's state as the simulation leaves it.
//
// Not done yet: the body in the physics library, forces, contacts and fixture
// changes. Until the simulation exists the state is plain fields that only
// the body's maker and the setters below change; mass and inertia are not
// derived from the fixtures. The destructor only frees the record.
#pragma once

#include <cstdint>
#include <vector>

#include "world/physics_world.h"

// CPhysicsObject::m_bodyType.
enum : int32_t { PHYSICS_BODY_STATIC = 0, PHYSICS_BODY_KINEMATIC = 1, PHYSICS_BODY_DYNAMIC = 2 };

class CPhysicsObject {
public:
    std::vector<CPhysicsFixture> m_fixtures;      // copies, by index
    float m_visualOffsetX = 0.0f;                 // room units
    float m_visualOffsetY = 0.0f;

    // Body state, in physics units: metres, radians, seconds.
    CPhysicsVec m_position = {0.0f, 0.0f};        // the body's origin
    CPhysicsVec m_previousPosition = {0.0f, 0.0f};  // the origin before the last world step
    CPhysicsVec m_linearVelocity = {0.0f, 0.0f};  // metres per second
    CPhysicsVec m_localCentre = {0.0f, 0.0f};     // centre of mass from the origin, in body axes
    float m_angle = 0.0f;                         // radians
    float m_angularVelocity = 0.0f;               // radians per second
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_mass = 0.0f;                          // kilograms
    float m_inertia = 0.0f;                       // about the centre of mass, kg m²
    int32_t m_bodyType = PHYSICS_BODY_STATIC;
    bool m_bullet = false;
    bool m_fixedRotation = false;
    bool m_active = true;
    bool m_awake = true;

    CPhysicsObject() = default;
    ~CPhysicsObject();   // releases the body
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Angle in degrees and angular velocity in degrees per second; both wake the body.
    void SetRotation(float degrees);
    void SetAngularVelocity(float degreesPerSecond);
    // Position and linear velocity in physics units.
    void SetPosition(float x, float y);
    void SetLinearVelocity(float x, float y);

    // The centre of mass in world coordinates (metres).
    CPhysicsVec GetWorldCentre() const;
};
