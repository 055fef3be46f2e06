// Joints between two bodies, kept by a factory under ids shared by all rooms
// (from 1, never reused), with their values read and written by index.
//
// The library here has no rope joint and gives springs as stiffness and damping;
// scripts think in a rope joint and in frequency and damping ratio. A rope is a
// distance joint whose length may shrink to 0, and each spring keeps the
// frequency and ratio it was given and turns them into the library's terms.
#pragma once

#include <cstdint>

class b2Joint;
struct b2JointDef;
class CPhysicsWorld;

// The joint kinds, with the numbers scripts' value indices test.
enum : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

class CPhysicsJoint {
public:
    CPhysicsWorld* m_pWorld = nullptr;
    b2Joint* m_pJoint = nullptr;
    int32_t m_id = 0;
    int32_t m_kind = 0;                           // PHYSICS_JOINT_*
    float m_frequency = 0.0f;                     // springs: hertz, as scripts gave it
    float m_dampingRatio = 0.0f;

    void EnableMotor(bool on);
    float GetValue(int index) const;
    void SetValue(int index, float value);
    // The spring's frequency and damping ratio into the library's stiffness and damping.
    void ApplySpring();
};

class CPhysicsJointFactory {
public:
    static CPhysicsJoint* CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int32_t kind);
    // Gear joints over this joint go first, as the library needs.
    static bool DestroyJoint(CPhysicsWorld* world, unsigned id);
    static CPhysicsJoint* FindJoint(unsigned id);
    static CPhysicsJoint* FindJoint(const b2Joint* joint);
};
