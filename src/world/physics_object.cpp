#include "world/physics_object.h"

CPhysicsObject::~CPhysicsObject() = default;
