// Joints, their factory and their values by index.
#include "world/physics_joint.h"

#include <cmath>
#include <map>

#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>

#include "world/physics_world.h"

namespace {

// The joints of all worlds by id. Each entry owns our record, while the library's joint belongs to
// the world named in it. DestroyJoint takes both away together; a library joint destroyed by
// another path would leave a record here with a dead pointer.
std::map<int32_t, CPhysicsJoint*> s_joints;
int32_t s_lastJointId = 0;

// The cast is not checked at run time: m_kind must have been tested first. A rope is held as a
// b2DistanceJoint, so that is the type to ask for with PHYSICS_JOINT_ROPE.
template <typename T>
T* As(b2Joint* joint)
{
    return static_cast<T*>(joint);
}

}  // namespace

// Only these three kinds have a motor in the library; for the others the call does nothing.
void CPhysicsJoint::EnableMotor(bool on)
{
    switch (m_kind) {
    case PHYSICS_JOINT_REVOLUTE: As<b2RevoluteJoint>(m_pJoint)->EnableMotor(on); break;
    case PHYSICS_JOINT_PRISMATIC: As<b2PrismaticJoint>(m_pJoint)->EnableMotor(on); break;
    case PHYSICS_JOINT_WHEEL: As<b2WheelJoint>(m_pJoint)->EnableMotor(on); break;
    default: break;
    }
}

// Works from the stored frequency and ratio, so it must run again after either changes. The
// library's helpers also read the masses or inertias of both bodies as they are now, so a later
// change of mass does not reach the spring until the next call.
void CPhysicsJoint::ApplySpring()
{
    float stiffness = 0.0f, damping = 0.0f;
    b2Body* a = m_pJoint->GetBodyA();
    b2Body* b = m_pJoint->GetBodyB();
    switch (m_kind) {
    case PHYSICS_JOINT_DISTANCE: {
        auto* j = As<b2DistanceJoint>(m_pJoint);
        // For example, two bodies of mass 2 act as a mass of 1. At 1 hertz the angular frequency
        // is about 6.28, which gives a stiffness of about 39.5, and a ratio of 0.5 gives a damping
        // of about 6.28.
        if (m_frequency > 0.0f) {
            // A soft spring about its length, free of limits.
            b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
            j->SetMinLength(0.0f);
            j->SetMaxLength(100000.0f);   // no upper limit in practice
        } else {
            j->SetMinLength(j->GetLength());
            j->SetMaxLength(j->GetLength());
        }
        // With a frequency of 0 or less both values are still 0 here, which takes away a spring
        // set earlier.
        j->SetStiffness(stiffness);
        j->SetDamping(damping);
        break;
    }
    case PHYSICS_JOINT_WHEEL:
        if (m_frequency > 0.0f) b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
        As<b2WheelJoint>(m_pJoint)->SetStiffness(stiffness);
        As<b2WheelJoint>(m_pJoint)->SetDamping(damping);
        break;
    case PHYSICS_JOINT_WELD:
        // A weld resists turning, so its spring is worked out from the bodies' inertias, not their
        // masses.
        if (m_frequency > 0.0f) b2AngularStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
        As<b2WeldJoint>(m_pJoint)->SetStiffness(stiffness);
        As<b2WeldJoint>(m_pJoint)->SetDamping(damping);
        break;
    default:
        break;
    }
}

// An index that does not apply to the joint's kind reads 0, which a caller cannot tell from a real
// 0. Positions and lengths are divided by the scale to give room units: at 0.1 metres per pixel,
// an anchor at 5 metres reads 50.
float CPhysicsJoint::GetValue(int index) const
{
    const float scale = m_pWorld->m_pixelToMetreScale;
    // The library's inverse time step is steps per second: its reciprocal, 1 / update
    // speed, would scale the step's impulse by the step twice and read no force at all.
    const float invDt = float(m_pWorld->m_updateSpeed);
    b2Joint* j = m_pJoint;
    const int k = m_kind;
    switch (index) {
    case 0: return j->GetAnchorA().x / scale;
    case 1: return j->GetAnchorA().y / scale;
    case 2: return j->GetAnchorB().x / scale;
    case 3: return j->GetAnchorB().y / scale;
    // The library keeps the impulse of the last step and multiplies it by steps per second: an
    // impulse of 0.5 at 60 steps per second reads as a force of 30.
    case 4: return j->GetReactionForce(invDt).x;
    case 5: return j->GetReactionForce(invDt).y;
    case 6: return j->GetReactionTorque(invDt);
    case 7:
        if (k == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(j)->GetMotorSpeed();
        if (k == PHYSICS_JOINT_PRISMATIC) return As<b2PrismaticJoint>(j)->GetMotorSpeed();
        if (k == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(j)->GetMotorSpeed();
        return 0.0f;
    case 8:
        if (k == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(j)->GetJointAngle();
        if (k == PHYSICS_JOINT_WELD) return As<b2WeldJoint>(j)->GetReferenceAngle();
        return 0.0f;
    case 9:
        if (k == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(j)->GetMotorTorque(invDt);
        if (k == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(j)->GetMotorTorque(invDt);
        return 0.0f;
    case 10:
        if (k == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(j)->GetMaxMotorTorque();
        if (k == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(j)->GetMaxMotorTorque();
        return 0.0f;
    case 11:
        if (k == PHYSICS_JOINT_PRISMATIC) return As<b2PrismaticJoint>(j)->GetJointTranslation() / scale;
        if (k == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(j)->GetJointTranslation() / scale;
        return 0.0f;
    case 12:
        if (k == PHYSICS_JOINT_PRISMATIC) return As<b2PrismaticJoint>(j)->GetJointSpeed();
        if (k == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(j)->GetJointLinearSpeed();
        return 0.0f;
    case 13: return k == PHYSICS_JOINT_PRISMATIC ? As<b2PrismaticJoint>(j)->GetMotorForce(invDt) : 0.0f;
    case 14: return k == PHYSICS_JOINT_PRISMATIC ? As<b2PrismaticJoint>(j)->GetMaxMotorForce() : 0.0f;
    case 15:
        if (k == PHYSICS_JOINT_DISTANCE) return As<b2DistanceJoint>(j)->GetLength() / scale;
        if (k == PHYSICS_JOINT_PULLEY) return As<b2PulleyJoint>(j)->GetLengthA() / scale;
        return 0.0f;
    case 16: return k == PHYSICS_JOINT_PULLEY ? As<b2PulleyJoint>(j)->GetLengthB() / scale : 0.0f;
    case 17:
    case 18:
        if (k != PHYSICS_JOINT_DISTANCE && k != PHYSICS_JOINT_WHEEL && k != PHYSICS_JOINT_WELD) return 0.0f;
        // These come from our own fields, because the library holds only the stiffness and damping
        // made from them and the values could not be read back as given.
        return index == 17 ? m_dampingRatio : m_frequency;
    case 19:
        // The library keeps limits in radians. They are read here in degrees, and SetValue takes
        // them in degrees too.
        return k == PHYSICS_JOINT_REVOLUTE ? As<b2RevoluteJoint>(j)->GetLowerLimit() * 180.0f / PHYSICS_PI : 0.0f;
    case 20:
        return k == PHYSICS_JOINT_REVOLUTE ? As<b2RevoluteJoint>(j)->GetUpperLimit() * 180.0f / PHYSICS_PI : 0.0f;
    case 21: return k == PHYSICS_JOINT_REVOLUTE && As<b2RevoluteJoint>(j)->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22: return k == PHYSICS_JOINT_ROPE ? As<b2DistanceJoint>(j)->GetMaxLength() / scale : 0.0f;
    case 23: return k == PHYSICS_JOINT_FRICTION ? As<b2FrictionJoint>(j)->GetMaxTorque() : 0.0f;
    case 24: return k == PHYSICS_JOINT_FRICTION ? As<b2FrictionJoint>(j)->GetMaxForce() : 0.0f;
    default: return 0.0f;
    }
}

// Accepts a subset of GetValue's indices; the rest, such as anchors and reaction forces, are
// results of the simulation and are ignored. An index that does not fit the joint's kind is
// ignored as well.
void CPhysicsJoint::SetValue(int index, float value)
{
    const float scale = m_pWorld->m_pixelToMetreScale;
    b2Joint* j = m_pJoint;
    const int k = m_kind;
    // The library would carry a value that is no number into every later step.
    if (!std::isfinite(value)) {
        CPhysicsWorld::LibraryCheckFailed(L"b2IsValid(value)");
        return;
    }
    switch (index) {
    case 7:
        if (k == PHYSICS_JOINT_REVOLUTE) As<b2RevoluteJoint>(j)->SetMotorSpeed(value);
        if (k == PHYSICS_JOINT_PRISMATIC) As<b2PrismaticJoint>(j)->SetMotorSpeed(value);
        if (k == PHYSICS_JOINT_WHEEL) As<b2WheelJoint>(j)->SetMotorSpeed(value);
        break;
    case 10:
        if (k == PHYSICS_JOINT_REVOLUTE) As<b2RevoluteJoint>(j)->SetMaxMotorTorque(value);
        if (k == PHYSICS_JOINT_WHEEL) As<b2WheelJoint>(j)->SetMaxMotorTorque(value);
        break;
    case 14:
        if (k == PHYSICS_JOINT_PRISMATIC) As<b2PrismaticJoint>(j)->SetMaxMotorForce(value);
        break;
    case 15:
        if (k == PHYSICS_JOINT_DISTANCE) {
            As<b2DistanceJoint>(j)->SetLength(value * scale);
            // ApplySpring reads the length back from the joint when there is no frequency, so it
            // has to follow SetLength.
            ApplySpring();
        }
        break;
    case 17:
    case 18:
        if (k != PHYSICS_JOINT_DISTANCE && k != PHYSICS_JOINT_WHEEL && k != PHYSICS_JOINT_WELD) break;
        (index == 17 ? m_dampingRatio : m_frequency) = value;
        // The new value has no effect on the simulation until it has been turned into stiffness
        // and damping.
        ApplySpring();
        break;
    case 19:
    case 20:
        if (k == PHYSICS_JOINT_REVOLUTE) {
            auto* r = As<b2RevoluteJoint>(j);
            const float angle = value * PHYSICS_PI / 180.0f;
            // Each call moves one limit and keeps the other, so the order of two calls matters.
            // From 0 to 45 degrees, a lower limit of 90 is refused because it passes 45; setting
            // the upper limit to 120 first and then the lower to 90 works. Equal limits are
            // accepted.
            const float lower = index == 19 ? angle : r->GetLowerLimit();
            const float upper = index == 20 ? angle : r->GetUpperLimit();
            // The library stops the program on limits that cross: its check is reported
            // and both limits stay.
            if (!(lower <= upper)) {
                CPhysicsWorld::LibraryCheckFailed(L"lower <= upper");
                break;
            }
            r->SetLimits(lower, upper);
        }
        break;
    case 21:
        // Scripts pass a number for a switch: 1 turns the limit on and 0 turns it off, matching
        // what GetValue returns.
        if (k == PHYSICS_JOINT_REVOLUTE) As<b2RevoluteJoint>(j)->EnableLimit(value > 0.5f);
        break;
    case 22:
        if (k == PHYSICS_JOINT_ROPE) {
            auto* d = As<b2DistanceJoint>(j);
            d->SetLength(value * scale);
            // The maximum is what holds the rope, and it is what GetValue reads for this index.
            // The minimum is left alone, so that the bodies can still come closer together.
            d->SetMaxLength(value * scale);
        }
        break;
    // The library stops the program on a negative friction maximum: its check is
    // reported and the maximum stays.
    case 23:
        if (k != PHYSICS_JOINT_FRICTION) break;
        // A maximum of 0 passes the check.
        if (value < 0.0f) CPhysicsWorld::LibraryCheckFailed(L"b2IsValid(torque) && torque >= 0.0f");
        else As<b2FrictionJoint>(j)->SetMaxTorque(value);
        break;
    case 24:
        if (k != PHYSICS_JOINT_FRICTION) break;
        if (value < 0.0f) CPhysicsWorld::LibraryCheckFailed(L"b2IsValid(force) && force >= 0.0f");
        else As<b2FrictionJoint>(j)->SetMaxForce(value);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- factory

CPhysicsJoint* CPhysicsJointFactory::CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int32_t kind)
{
    // The record's frequency and ratio start at 0 whatever the definition holds, so indices 17 and
    // 18 read 0 until the fields are set.
    auto* joint = new CPhysicsJoint;
    joint->m_pWorld = world;
    joint->m_pJoint = world->GetWorld()->CreateJoint(&def);
    joint->m_id = ++s_lastJointId;
    joint->m_kind = kind;
    s_joints[joint->m_id] = joint;
    return joint;
}

// The world passed in is not used: the joint is destroyed in the world recorded when it was made.
bool CPhysicsJointFactory::DestroyJoint(CPhysicsWorld*, unsigned id)
{
    auto it = s_joints.find(int32_t(id));
    if (it == s_joints.end()) return false;
    CPhysicsJoint* joint = it->second;
    // The record leaves the map before the search below, which therefore sees only other joints.
    // The pointer taken above keeps it reachable.
    s_joints.erase(it);
    // A gear joint must not outlive the joints it couples.
    if (joint->m_kind == PHYSICS_JOINT_REVOLUTE || joint->m_kind == PHYSICS_JOINT_PRISMATIC) {
        for (bool found = true; found;) {
            found = false;
            for (const auto& [otherId, other] : s_joints) {
                if (other->m_kind != PHYSICS_JOINT_GEAR) continue;
                auto* gear = As<b2GearJoint>(other->m_pJoint);
                if (gear->GetJoint1() != joint->m_pJoint && gear->GetJoint2() != joint->m_pJoint) continue;
                DestroyJoint(other->m_pWorld, unsigned(otherId));
                found = true;
                // The inner call has erased the entry this loop stands on, so the loop must not go
                // on from it. The search starts again from the beginning until a full pass finds
                // no gear.
                break;
            }
        }
    }
    // The library's joint goes first, since the pointers to it and to its world are held in the
    // record.
    joint->m_pWorld->GetWorld()->DestroyJoint(joint->m_pJoint);
    delete joint;
    return true;
}

CPhysicsJoint* CPhysicsJointFactory::FindJoint(unsigned id)
{
    auto it = s_joints.find(int32_t(id));
    return it != s_joints.end() ? it->second : nullptr;
}

// Walks every joint of every world, so the cost grows with the total number of joints. Null means
// the library's joint was not made through the factory.
CPhysicsJoint* CPhysicsJointFactory::FindJoint(const b2Joint* joint)
{
    for (const auto& [id, ours] : s_joints)
        if (ours->m_pJoint == joint) return ours;
    return nullptr;
}
