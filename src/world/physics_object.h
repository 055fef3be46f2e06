// An instance's physics body: the fixtures bound to it and its visual offset.
//
// Not done yet: the body in the physics library, its motion setters, forces,
// contacts and fixture changes; the destructor only frees the record.
#pragma once

#include <vector>

#include "world/physics_world.h"

class CPhysicsObject {
public:
    std::vector<CPhysicsFixture> m_fixtures;      // copies, by index
    float m_visualOffsetX = 0.0f;                 // room units
    float m_visualOffsetY = 0.0f;

    CPhysicsObject() = default;
    ~CPhysicsObject();   // releases the body
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;
};
