// An instance's physics body; see physics_object.h for what waits for the
// physics subsystem.
#include "world/physics_object.h"

#include <cmath>

static constexpr float kPi = 3.1415927f;

CPhysicsObject::~CPhysicsObject() = default;

void CPhysicsObject::SetRotation(float degrees)
{
    m_angle = degrees * kPi / 180.0f;
    m_awake = true;
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    m_angularVelocity = degreesPerSecond * kPi / 180.0f;
    m_awake = true;
}

void CPhysicsObject::SetPosition(float x, float y)
{
    m_position = {x, y};
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    m_linearVelocity = {x, y};
}

CPhysicsVec CPhysicsObject::GetWorldCentre() const
{
    const float c = std::cos(m_angle), s = std::sin(m_angle);
    return {m_position.x + c * m_localCentre.x - s * m_localCentre.y,
            m_position.y + s * m_localCentre.x + c * m_localCentre.y};
}
