// An instance's rigid body: setters, forces, fixtures by index, ray cast and the
// per-instance debug view.
#include "world/physics_object.h"

#include <cmath>

#include <box2d/b2_distance_joint.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_shape.h>

#include "draw/primitives.h"
#include "script/code_error.h"
#include "world/physics_joint.h"
#include "world/physics_world.h"

// Takes the body apart in a fixed order: joints, then fixtures, then the body itself. The library
// destroys a body's remaining joints along with it, which would leave the factory's records
// pointing at freed joints, so those are destroyed here beforehand.
CPhysicsObject::~CPhysicsObject()
{
    // The body goes through the world that holds it, not the current room's: that one
    // may be another room's world or none, and the body would stay naming this instance.
    if (m_pBody == nullptr || m_pWorld == nullptr) return;
    // Our joints first, through the factory, so that their ids go too.
    for (b2JointEdge* edge = m_pBody->GetJointList(); edge != nullptr;) {
        b2JointEdge* next = edge->next;
        if (const CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(edge->joint)) {
            CPhysicsJointFactory::DestroyJoint(m_pWorld, unsigned(joint->m_id));
            // The next edge read above may belong to a gear that was just destroyed. Starting
            // again from the head avoids following it, and the walk still ends because each
            // restart has one joint fewer.
            next = m_pBody->GetJointList();   // a gear joint may have gone as well
        }
        edge = next;
    }
    // The world is told of each fixture while its pieces still exist; DestroyBody frees them.
    for (const auto& fixture : m_fixtures) m_pWorld->InvalidateFixture(fixture.get());
    m_pWorld->GetWorld()->DestroyBody(m_pBody);
    m_pBody = nullptr;
}

namespace {

// Values the library would carry into every later step (and trip its checks on) are
// refused with a report, as a failed library check is.
bool Finite(std::initializer_list<float> values)
{
    // One bad value refuses the whole call, so a setter never applies half of its arguments. The
    // report is made once, for the first bad value.
    for (float v : values)
        if (!std::isfinite(v)) {
            CPhysicsWorld::LibraryCheckFailed(L"A physics body was given a value that is not a finite number");
            return false;
        }
    return true;
}

}  // namespace

// The position is in metres, not room units. The body is moved at once, without sweeping through
// what lies between, and keeps its angle.
void CPhysicsObject::SetPosition(float x, float y)
{
    if (!Finite({x, y})) return;
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    // Moving a body does not wake it in the library, so a sleeping one would stay still at its new
    // place.
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    if (!Finite({degrees})) return;
    // The library turns in radians: 90 degrees becomes about 1.571. The position is passed back
    // unchanged.
    m_pBody->SetTransform(m_pBody->GetPosition(), degrees * PHYSICS_PI / 180.0f);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (!Finite({vx, vy})) return;
    // The library ignores a velocity on a static body, so the type has to change before the
    // velocity is set. The body then stays kinematic, even if its velocity is later set to 0; a
    // zero velocity on a static body changes nothing.
    if ((vx != 0.0f || vy != 0.0f) && m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
    if (m_pBody->GetType() != b2_staticBody) m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (!Finite({degreesPerSecond})) return;
    // Unlike a linear velocity, a spin does not turn a static body into a kinematic one; it is
    // dropped.
    if (m_pBody->GetType() != b2_staticBody) m_pBody->SetAngularVelocity(degreesPerSecond * PHYSICS_PI / 180.0f);
    m_pBody->SetAwake(true);
}

// The centre is in the body's own space, and the inertia is taken about the body's origin, as the
// library's mass data expects. The values last until the library next works the mass out from the
// fixtures, as SetDensity and RemoveFixture make it do.
void CPhysicsObject::SetMass(float mass, float centreX, float centreY, float inertia)
{
    if (!Finite({mass, centreX, centreY, inertia})) return;
    if (m_pBody->GetType() != b2_dynamicBody) return;   // the library keeps other bodies massless
    b2MassData data;
    data.mass = mass > 0.0f ? mass : 1.0f;
    data.center.Set(centreX, centreY);
    // The inertia about the centre must stay positive, or the library stops.
    const float aboutCentre = inertia - data.mass * b2Dot(data.center, data.center);
    // An inertia of 0 makes the library skip that step and leaves the body with none, so torques
    // do not turn it.
    data.I = aboutCentre > 0.0f || m_pBody->IsFixedRotation() ? inertia : 0.0f;
    m_pBody->SetMassData(&data);
}

namespace {
bool Dynamic(b2Body* body) { return body->GetType() == b2_dynamicBody; }
bool DynamicAndFinite(b2Body* body, std::initializer_list<float> values)
{
    // The type is tested first, so a bad value given to a static or kinematic body, which would
    // not use it, is not reported.
    return Dynamic(body) && Finite(values);
}
}  // namespace

// Point and force are in world space, in metres. A point away from the centre of mass also turns
// the body. The force acts over the next step, so a steady push needs a call for each step.
void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy)
{
    if (DynamicAndFinite(m_pBody, {x, y, fx, fy})) m_pBody->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

// An impulse changes the velocity at once: 3 on a mass of 1.5 adds 2 metres per second. The same
// number as a force adds about 0.033 over a step of 1/60 second.
void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy)
{
    if (DynamicAndFinite(m_pBody, {x, y, ix, iy})) m_pBody->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

// Both the point and the force are in the body's space and turn with it. On a body rotated by 90
// degrees, a local force of (1, 0) pushes along (0, 1) in the world.
void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy)
{
    if (DynamicAndFinite(m_pBody, {x, y, fx, fy}))
        m_pBody->ApplyForce(m_pBody->GetWorldVector(b2Vec2(fx, fy)), m_pBody->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy)
{
    if (DynamicAndFinite(m_pBody, {x, y, ix, iy}))
        m_pBody->ApplyLinearImpulse(m_pBody->GetWorldVector(b2Vec2(ix, iy)), m_pBody->GetWorldPoint(b2Vec2(x, y)),
                                    true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (DynamicAndFinite(m_pBody, {torque})) m_pBody->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (DynamicAndFinite(m_pBody, {impulse})) m_pBody->ApplyAngularImpulse(impulse, true);
}

// ---------------------------------------------------------------- fixtures by index

int CPhysicsObject::GetFixtureIndex(CPhysicsBodyFixture* fixture)
{
    // The number is used up before the fixture is checked, so indices rise with each call but may
    // have gaps. A second call for the same fixture gives it a new index, and the old one no
    // longer finds it.
    const int index = m_nextFixtureIndex++;
    if (!IsOurFixture(fixture)) return index;
    fixture->index = index;
    return index;
}

bool CPhysicsObject::IsOurFixture(const CPhysicsBodyFixture* fixture) const
{
    if (fixture == nullptr || fixture->pieces.empty()) return false;
    // Looking for the first piece is enough, as the pieces of one fixture sit on one body.
    // Pointers are compared, so a fixture of another body with equal values does not match.
    for (const b2Fixture* f = m_pBody->GetFixtureList(); f != nullptr; f = f->GetNext())
        if (f == fixture->pieces.front()) return true;
    return false;
}

// The list keeps ownership: the pointer is good only until the fixture is removed or this object
// goes.
CPhysicsBodyFixture* CPhysicsObject::FindFixture(int index) const
{
    for (const auto& fixture : m_fixtures)
        if (fixture->index == index) return fixture.get();
    return nullptr;
}

bool CPhysicsObject::RemoveFixture(int index)
{
    for (auto it = m_fixtures.begin(); it != m_fixtures.end(); ++it) {
        if ((*it)->index != index) continue;
        // The order matters: the world is told while the record and its pieces are whole, then the
        // pieces leave the body, and the erase frees the record last. The other fixtures keep
        // their indices.
        m_pWorld->InvalidateFixture(it->get());
        for (b2Fixture* piece : (*it)->pieces) m_pBody->DestroyFixture(piece);
        m_fixtures.erase(it);
        return true;
    }
    return false;
}

// The setters write the same value to every piece, so the first piece speaks for the whole
// fixture, here and in the two getters below. A missing fixture reads 0, the same as a real 0.
float CPhysicsObject::GetFriction(int index) const
{
    const CPhysicsBodyFixture* f = FindFixture(index);
    return f != nullptr ? f->pieces.front()->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int index) const
{
    const CPhysicsBodyFixture* f = FindFixture(index);
    return f != nullptr ? f->pieces.front()->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int index) const
{
    const CPhysicsBodyFixture* f = FindFixture(index);
    return f != nullptr ? f->pieces.front()->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int index, float friction)
{
    CPhysicsBodyFixture* f = FindFixture(index);
    // A non-finite friction or restitution is carried by the contact solver into the
    // body's position and angle at the next step.
    if (f == nullptr || !Finite({friction})) return;
    // Contacts that already exist keep the friction they were made with; the new value counts for
    // contacts made afterwards.
    for (b2Fixture* piece : f->pieces) piece->SetFriction(friction);
}

void CPhysicsObject::SetDensity(int index, float density)
{
    CPhysicsBodyFixture* f = FindFixture(index);
    if (f == nullptr) return;
    if (!Finite({density})) return;
    // The library stops the program on a negative density (and a negative one would
    // give the body a negative inertia): it is stored as 0, as at the bind.
    for (b2Fixture* piece : f->pieces) piece->SetDensity(density < 0.0f ? 0.0f : density);
    // Setting a density does not change the body's mass by itself. This works mass, centre and
    // inertia out again from all the fixtures and replaces what SetMass gave.
    m_pBody->ResetMassData();
}

void CPhysicsObject::SetRestitution(int index, float restitution)
{
    CPhysicsBodyFixture* f = FindFixture(index);
    if (f == nullptr || !Finite({restitution})) return;
    for (b2Fixture* piece : f->pieces) piece->SetRestitution(restitution);
}

// ---------------------------------------------------------------- queries

bool CPhysicsObject::Raycast(double x1, double y1, double x2, double y2, double maxFraction, double* normalX,
                             double* normalY, double* fraction) const
{
    const float scale = m_pWorld->m_pixelToMetreScale;
    b2RayCastInput input;
    // The points come in room units and are scaled to metres. The fraction is a share of the way
    // from the first point to the second, so it needs no scaling back: on a ray from x 0 to x 100,
    // a hit at 25 gives 0.25.
    input.p1.Set(float(x1) * scale, float(y1) * scale);
    input.p2.Set(float(x2) * scale, float(y2) * scale);
    input.maxFraction = float(maxFraction);
    // The library's polygon cast stops the program on a negative or non-finite fraction.
    if (!(input.maxFraction >= 0.0f)) return false;
    bool hit = false;
    float best = 0.0f;
    b2Vec2 normal(0.0f, 0.0f);
    for (b2Fixture* f = m_pBody->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        // A chain has one child for each of its edges and each must be cast against by itself;
        // circles, polygons and single edges have one.
        const int children = f->GetShape()->GetChildCount();
        for (int child = 0; child < children; ++child) {
            b2RayCastOutput output;
            if (!f->RayCast(&output, input, child)) continue;
            // The library lists fixtures in no useful order, so all are tried and the smallest
            // fraction wins. For a polygon cut into pieces this gives the outer side the ray
            // enters by, not a seam inside.
            if (!hit || output.fraction < best) {
                hit = true;
                best = output.fraction;
                normal = output.normal;
            }
        }
    }
    // On a miss the three outputs are left as the caller had them.
    if (!hit) return false;
    *normalX = normal.x;
    *normalY = normal.y;
    *fraction = best;
    return true;
}

// The factor turns metres into drawing units. No colour is set here, so the lines take the current
// drawing colour.
void CPhysicsObject::DebugRender(float factor) const
{
    if (m_pBody == nullptr) return;
    const b2Transform& xf = m_pBody->GetTransform();
    for (const auto& fixture : m_fixtures) {
        const b2Shape* first = fixture->pieces.front()->GetShape();
        if (first->GetType() == b2Shape::e_circle) {
            const auto* circle = static_cast<const b2CircleShape*>(first);
            const b2Vec2 c = factor * b2Mul(xf, circle->m_p);
            const float r = factor * circle->m_radius;
            GR_Draw_Ellipse(c.x - r, c.y - r, c.x + r, c.y + r, true);
            continue;
        }
        if (first->GetType() != b2Shape::e_polygon) continue;   // edges and chains are not drawn
        // The outline is the whole polygon in the body's space, so one that was cut into pieces is
        // drawn without its inner seams.
        const std::vector<b2Vec2>& outline = fixture->outline;
        for (size_t i = 0; i < outline.size(); ++i) {
            const b2Vec2 a = factor * b2Mul(xf, outline[i]);
            const b2Vec2 b = factor * b2Mul(xf, outline[(i + 1) % outline.size()]);
            GR_Draw_Line(a.x, a.y, b.x, b.y);
        }
    }
    for (const b2JointEdge* edge = m_pBody->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const CPhysicsJoint* ours = CPhysicsJointFactory::FindJoint(joint);
        // A joint that the factory does not know gets kind 0, which matches no case and draws
        // nothing.
        const int kind = ours != nullptr ? ours->m_kind : 0;
        const b2Vec2 a = factor * joint->GetAnchorA();
        switch (kind) {
        case PHYSICS_JOINT_REVOLUTE:
            // A cross 4 units wide on the pivot. The size is added after scaling, so it stays the
            // same whatever the factor.
            GR_Draw_Line(a.x - 2.0f, a.y - 2.0f, a.x + 2.0f, a.y + 2.0f);
            GR_Draw_Line(a.x - 2.0f, a.y + 2.0f, a.x + 2.0f, a.y - 2.0f);
            break;
        case PHYSICS_JOINT_PRISMATIC: {
            const b2Vec2 o = factor * m_pBody->GetPosition();
            GR_Draw_Line(a.x, a.y, o.x, o.y);
            break;
        }
        case PHYSICS_JOINT_DISTANCE: {
            const b2Vec2 b = factor * joint->GetAnchorB();
            GR_Draw_Line(a.x, a.y, b.x, b.y);
            break;
        }
        case PHYSICS_JOINT_PULLEY: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            // A pulley hangs in the joint lists of both its bodies, and each body draws only its
            // own side of the rope. The line between the two ground points is drawn by either one.
            const bool isA = joint->GetBodyA() == m_pBody;
            const b2Vec2 own = factor * (isA ? joint->GetAnchorA() : joint->GetAnchorB());
            const b2Vec2 ground = factor * (isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB());
            const b2Vec2 gA = factor * pulley->GetGroundAnchorA(), gB = factor * pulley->GetGroundAnchorB();
            GR_Draw_Line(own.x, own.y, ground.x, ground.y);
            GR_Draw_Line(gA.x, gA.y, gB.x, gB.y);
            break;
        }
        // Gear, wheel, weld, friction and rope joints have no drawing.
        default:
            break;
        }
    }
}
