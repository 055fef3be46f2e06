// An instance's physics body.
//
// Not done yet: the physics world; a body is an empty record whose destructor
// releases it.
#pragma once

class CPhysicsObject {
public:
    CPhysicsObject() = default;
    ~CPhysicsObject();   // releases the body
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;
};
