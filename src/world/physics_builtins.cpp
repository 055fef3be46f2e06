// The physics_* built-ins: the world, fixture definitions, bodies, joints, the
// ray cast and the debug views, in their registration order.
//
#include "world/physics_builtins.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "core/instance.h"
#include "core/object_model.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "core/with_obj_iterator.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "draw/sprite.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "world/physics_joint.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

using Args = RValue*;

// Messages shared by the checks in this file. A check helper reports through QFError and hands
// back null or false; its caller then just returns. A built-in that stores a default result before
// its checks therefore answers that default after an error, and one that does not leaves result as
// it came in.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNoJoint = "A joint does not exist";

// Quiet lookup: null both when no room is running and when the room has no world. Callers that
// need their own wording for the error use this and report themselves; NeedWorld is the variant
// with the standard message.
CPhysicsWorld* RoomWorld() { return Run_Room != nullptr ? Run_Room->m_pPhysicsWorld : nullptr; }

// The world, or null after the no-world report.
CPhysicsWorld* NeedWorld()
{
    // The message goes through "%s" so that it is never read as a format string itself; the same
    // form is used for the other shared messages.
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) QFError("%s", kNoWorld);
    return world;
}

// The cast drops the fraction, so a timer rate of 59.94 gives 59 and a rate below 1 gives 0. The
// value becomes the world's m_updateSpeed when a world is made or its scale is replaced.
int FrameRate() { return int(g_GameTimer.GetFPS()); }

// Short names for the argument readers. The index is the position in the script call, counted from
// 0, and nothing here compares it with the argument count, so a built-in must not read past what
// its row at the end of the file declares unless it looks at argc first, as the ray cast does.
float FloatArgOf(Args args, int i) { return QFGetFloat(args, i); }
int32_t IntArgOf(Args args, int i) { return QFGetInt32(args, i); }
bool BoolArgOf(Args args, int i) { return QFGetBool(args, i); }

// ---------------------------------------------------------------- world and debug

void F_PhysicsWorldCreate(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The room is tested first because the world is stored in it; without one there is nowhere to
    // put a new world or to look for an existing one.
    if (Run_Room == nullptr) {
        QFError("No room is available to create a physics world for");
        return;
    }
    const float scale = FloatArgOf(args, 0);
    // A second call in the same room does not build a second world. The existing one stays, with
    // what it contains, and just takes the new scale. If it accepts the scale, its update speed
    // goes back to the frame rate, which overrides an earlier physics_world_update_speed; if it
    // refuses, the speed stays as it was.
    if (Run_Room->m_pPhysicsWorld != nullptr) {
        if (Run_Room->m_pPhysicsWorld->SetPixelToMetreScale(scale))
            Run_Room->m_pPhysicsWorld->m_updateSpeed = FrameRate();
        return;
    }
    // Refused as replacing a world's scale is: with 0, a negative or an unbounded scale
    // no body position converts back to room units (they would come out infinite or NaN).
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        // The test is written as "not greater than 0" rather than "0 or less" because every
        // comparison with NaN is false: this form turns NaN away together with 0 and negative
        // numbers, and isfinite then catches infinity.
        QFError("The pixel to metre scale must be greater than 0");
        return;
    }
    // The room is handed the new world, and from here on RoomWorld finds it there. Nothing in this
    // file deletes it.
    Run_Room->SetPhysicsWorld(new CPhysicsWorld(scale, FrameRate()));
}

// The world of the four world built-ins, after their two checks.
CPhysicsWorld* WorldForSettings()
{
    // Tells a missing room from a room without a world, which NeedWorld alone would report with
    // the same message.
    if (Run_Room == nullptr) {
        QFError("No room is available to create a physics world for");
        return nullptr;
    }
    return NeedWorld();
}

// The two components are passed on as given. Unlike positions and sizes elsewhere in this file
// they are not multiplied by the pixel to metre scale.
void F_PhysicsWorldGravity(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* world = WorldForSettings()) world->SetGravity(FloatArgOf(args, 0), FloatArgOf(args, 1));
}

// Replaces the frame rate that physics_world_create stored. A script that wants its own speed must
// call this after the create call, since creating again with an accepted scale resets it.
void F_PhysicsWorldUpdateSpeed(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* world = WorldForSettings()) world->m_updateSpeed = IntArgOf(args, 0);
}

void F_PhysicsWorldUpdateIterations(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The argument is read before the world is looked up, so its conversion happens even when the
    // call then ends in the no-world error.
    const int32_t iterations = IntArgOf(args, 0);
    if (CPhysicsWorld* world = WorldForSettings()) world->m_iterations = iterations;
}

// The flags go to the world as an unsigned bit set, without being checked or interpreted here.
void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int, Args args)
{
    const uint32_t flags = QFGetUint32(args, 0);
    if (CPhysicsWorld* world = NeedWorld()) world->DebugRender(flags);
}

void F_PhysicsPauseEnable(RValue&, CInstance*, CInstance*, int, Args args)
{
    // Uses the quiet lookup so that the error can name the built-in; NeedWorld would give the bare
    // message.
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) {
        QFError("physics_pause_enable() %s", kNoWorld);
        return;
    }
    world->m_paused = BoolArgOf(args, 0);
}

void F_PhysicsDrawDebug(RValue&, CInstance* self, CInstance*, int, Args)
{
    CPhysicsWorld* world = NeedWorld();
    // A missing world has been reported by NeedWorld at this point. A caller without a physics
    // object is not an error: there is simply nothing to draw.
    if (world == nullptr || self == nullptr || self->m_pPhysicsObject == nullptr) return;
    // The body works in metres and drawing in room units, so the factor is the inverse of the
    // world's scale: with 0.1 metre per pixel it is 10, and a point at 3 metres is drawn at 30.
    self->m_pPhysicsObject->DebugRender(1.0f / world->m_pixelToMetreScale);
}

// The debug mode is a static setting of the class, not of one world, so this works without a room
// or a world and is not tied to the world that is current at the call.
void F_PhysicsDebug(RValue&, CInstance*, CInstance*, int, Args args) { CPhysicsWorld::SetDebugMode(BoolArgOf(args, 0)); }

// ---------------------------------------------------------------- fixture definitions

CPhysicsFixture* Fixture(Args args)
{
    // Looks up the fixture named by argument 0, which is where the fixture built-ins take their
    // id. An unknown id is reported here, so callers test for null and add no message of their
    // own.
    CPhysicsFixture* fixture = CPhysicsFixtureFactory::FindFixture(IntArgOf(args, 0));
    if (fixture == nullptr) QFError("%s", kNoFixture);
    return fixture;
}

// The script gets the new fixture's id, not a pointer; later calls hand that id back and Fixture
// finds the definition again through the factory. It stays there until physics_fixture_delete is
// called with the id.
void F_PhysicsFixtureCreate(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetResultReal(result, CPhysicsFixtureFactory::CreateFixture()->m_id);
}

// Takes no on/off argument: it can only switch the flag on, and no built-in in this file switches
// it off again.
void F_PhysicsFixtureSetKinematic(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_kinematic = true;
}

void F_PhysicsFixtureSetAwake(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_awake = BoolArgOf(args, 1);
}

void F_PhysicsFixtureSetDensity(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_density = FloatArgOf(args, 1);
}

void F_PhysicsFixtureSetRestitution(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_restitution = FloatArgOf(args, 1);
}

void F_PhysicsFixtureSetFriction(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) {
        const float friction = FloatArgOf(args, 1);
        // Negative friction is stored as 0, so -0.5 becomes 0 while 0.5 is kept. SetMaterial
        // applies the same rule when the friction of a bound fixture is changed, so the two ways
        // of setting it agree.
        f->m_friction = friction < 0.0f ? 0.0f : friction;
    }
}

void F_PhysicsFixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int, Args args)
{
    // Keeps the low 16 bits and reads them as a signed number. Going through the unsigned types
    // makes the cut well defined for large and negative input: -1 stays -1, 65535 also becomes -1,
    // and 65537 becomes 1.
    if (CPhysicsFixture* f = Fixture(args)) f->m_collisionGroup = int16_t(uint16_t(uint32_t(IntArgOf(args, 1))));
}

void F_PhysicsFixtureSetSensor(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_sensor = BoolArgOf(args, 1);
}

void F_PhysicsFixtureSetLinearDamping(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_linearDamping = FloatArgOf(args, 1);
}

void F_PhysicsFixtureSetAngularDamping(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_angularDamping = FloatArgOf(args, 1);
}

void F_PhysicsFixtureSetCircleShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    // Lengths are turned into metres at the moment of the call, so a world must exist before the
    // shape is set. With a scale of 0.05 a radius of 16 is stored as 0.8. The definition keeps the
    // metres; changing the world's scale later does not convert them again.
    if (CPhysicsWorld* world = NeedWorld()) f->SetCircleShape(FloatArgOf(args, 1) * world->m_pixelToMetreScale);
}

void F_PhysicsFixtureSetBoxShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    // Both sizes use the same factor, read once, so the box keeps its proportions. Without a world
    // the fixture keeps the shape it had.
    if (CPhysicsWorld* world = NeedWorld()) {
        const float s = world->m_pixelToMetreScale;
        f->SetBoxShape(FloatArgOf(args, 1) * s, FloatArgOf(args, 2) * s);
    }
}

void F_PhysicsFixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    if (CPhysicsWorld* world = NeedWorld()) {
        const float s = world->m_pixelToMetreScale;
        // The four numbers are the x and y of the edge's two ends, in room units, and each is
        // scaled by the same factor.
        f->SetEdgeShape(FloatArgOf(args, 1) * s, FloatArgOf(args, 2) * s, FloatArgOf(args, 3) * s, FloatArgOf(args, 4) * s);
    }
}

void F_PhysicsFixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    // Needs no world because it hands over no lengths. The corners follow through
    // physics_fixture_add_point, and that call does need one for the scale.
    if (CPhysicsFixture* f = Fixture(args)) f->SetPolygonShape();
}

void F_PhysicsFixtureSetChainShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The flag is passed straight to the chain; its points, like a polygon's, are given one at a
    // time with physics_fixture_add_point after this call.
    if (CPhysicsFixture* f = Fixture(args)) f->SetChainShape(BoolArgOf(args, 1));
}

void F_PhysicsFixtureAddPoint(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The fixture is checked before the world, so with both missing the script hears about the
    // fixture. The shape built-ins that take lengths use the same order.
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = NeedWorld();
    if (world == nullptr) return;
    const float s = world->m_pixelToMetreScale;
    // The fixture itself judges whether the point fits the shape it has so far, and this call just
    // reports a refusal. The shape kind must therefore be chosen before the first point is added.
    if (!f->AddShapePoint(FloatArgOf(args, 1) * s, FloatArgOf(args, 2) * s))
        QFError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// The instances a target names that take part: not destroyed, pending or deactivated.
template <typename Fn>
void ForEachTarget(int target, CInstance* self, CInstance* other, Fn&& fn)
{
    // One mask for three reasons to pass an instance over; having one of the bits set is enough.
    // The ray cast uses a narrower mask of its own that does not include the deactivated bit.
    constexpr uint32_t kSkipped = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED | INSTFLAG_DEACTIVATED;
    // The iterator expands the target, which may stand for many instances, and self and other give
    // it the context for the special values. fn runs while the iteration is still under way, once
    // for each instance that passes the mask.
    for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
        CInstance* inst = *it;
        if ((inst->m_Instflags & kSkipped) == 0) fn(inst);
    }
}

void Bind(RValue& result, CInstance* self, CInstance* other, Args args, float xOffset, float yOffset)
{
    // The answer is -1 until a body has been made, so scripts get -1 for a missing fixture, a
    // missing world and a target that matches no usable instance.
    SetResultReal(result, -1.0);
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) {
        QFError("%s", kNoBindWorld);
        return;
    }
    int index = -1;
    // One definition is bound to every instance the target names. index is overwritten each time,
    // so with several instances the script receives the value of the last one: if the calls give
    // 0, 0 and 2, the result is 2.
    ForEachTarget(IntArgOf(args, 1), self, other,
                  [&](CInstance* inst) { index = world->CreateBody(f, inst, xOffset, yOffset, false); });
    SetResultReal(result, index);
}

void F_PhysicsFixtureBind(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    Bind(result, self, other, args, 0.0f, 0.0f);
}

void F_PhysicsFixtureBindExt(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    // The offsets are passed on as the script gave them, without the scale being applied here. The
    // plain bind is the same operation with both offsets at 0.
    Bind(result, self, other, args, FloatArgOf(args, 2), FloatArgOf(args, 3));
}

void F_PhysicsFixtureDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The id goes straight to the factory without the check in Fixture, so no "does not exist"
    // message comes from here.
    CPhysicsFixtureFactory::DestroyFixture(IntArgOf(args, 0));
}

// ---------------------------------------------------------------- bodies

CPhysicsObject* SelfBody(CInstance* self)
{
    // The physics object and the body inside it are tested separately, as an instance may have the
    // first without the second. A non-null return promises both, and also that self is not null,
    // which F_PhysicsTestOverlap relies on when it reads self->i_id.
    CPhysicsObject* body = self != nullptr ? self->m_pPhysicsObject : nullptr;
    if (body == nullptr || body->m_pBody == nullptr) {
        QFError("%s", kNoBody);
        return nullptr;
    }
    return body;
}

// The calling instance's body and its world's scale, after both checks.
CPhysicsObject* SelfBodyInWorld(CInstance* self, float* scale)
{
    // The body is checked first, so an instance without one gets the body message even when the
    // world is missing too. *scale is written only on success; callers start it at 0 and use it
    // only when the returned pointer is not null.
    CPhysicsObject* body = SelfBody(self);
    if (body == nullptr) return nullptr;
    CPhysicsWorld* world = NeedWorld();
    if (world == nullptr) return nullptr;
    *scale = world->m_pixelToMetreScale;
    return body;
}

using PointAction = void (CPhysicsObject::*)(float, float, float, float);
// Shared by the four built-ins that act at a point; they differ only in the member function they
// pass in. The point is scaled to metres, the vector is not: with a scale of 0.1, arguments 200,
// 50, 10, 0 act at (20, 5) with the vector (10, 0).
void Apply(CInstance* self, Args args, PointAction action)
{
    float s = 0.0f;
    if (CPhysicsObject* body = SelfBodyInWorld(self, &s)) (body->*action)(FloatArgOf(args, 0) * s, FloatArgOf(args, 1) * s, FloatArgOf(args, 2), FloatArgOf(args, 3));
}

void F_PhysicsApplyForce(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyForce); }
void F_PhysicsApplyImpulse(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyImpulse); }
void F_PhysicsApplyLocalForce(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyLocalForce); }
void F_PhysicsApplyLocalImpulse(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyLocalImpulse); }

void F_PhysicsApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int, Args args)
{
    float s = 0.0f;
    // The scale is not needed, since an angular impulse has no position, but this call still
    // requires a world; physics_apply_torque checks the body alone.
    if (CPhysicsObject* body = SelfBodyInWorld(self, &s)) body->ApplyAngularImpulse(FloatArgOf(args, 0));
}

void F_PhysicsApplyTorque(RValue&, CInstance* self, CInstance*, int, Args args)
{
    if (CPhysicsObject* body = SelfBody(self)) body->ApplyTorque(FloatArgOf(args, 0));
}

void F_PhysicsMassProperties(RValue&, CInstance* self, CInstance*, int, Args args)
{
    float s = 0.0f;
    // The two middle arguments are a position and are scaled to metres. The first and the last are
    // passed unchanged, so they must already be in the units the body uses.
    if (CPhysicsObject* body = SelfBodyInWorld(self, &s)) body->SetMass(FloatArgOf(args, 0), FloatArgOf(args, 1) * s, FloatArgOf(args, 2) * s, FloatArgOf(args, 3));
}

void F_PhysicsTestOverlap(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    // Stored first so that a caller without a body or world gets 0, the same answer as for no
    // overlap, along with the error.
    SetResultReal(result, 0.0);
    float s = 0.0f;
    if (SelfBodyInWorld(self, &s) == nullptr) return;
    // Position in metres and angle in radians, as the world expects: with a scale of 0.1, x = 200
    // becomes 20, and 90 degrees becomes about 1.571.
    const float x = FloatArgOf(args, 0) * s, y = FloatArgOf(args, 1) * s, angle = FloatArgOf(args, 2) * PHYSICS_PI / 180.0f;
    int target = IntArgOf(args, 3);
    // The special value for self is replaced by the caller's own id before the iteration. self
    // cannot be null here, because SelfBodyInWorld has just returned a body for it.
    if (target == -1) target = self->i_id;
    bool overlap = false;
    // Needs no null test: SelfBodyInWorld has already made sure that the room has a world.
    CPhysicsWorld* world = RoomWorld();
    // The || stops the tests after the first hit, so the remaining instances are still visited but
    // cost no more overlap work. The result says that at least one overlaps, not which one.
    ForEachTarget(target, self, other,
                  [&](CInstance* inst) { overlap = overlap || world->TestOverlap(self, inst, x, y, angle); });
    SetResultReal(result, overlap ? 1.0 : 0.0);
}

void F_PhysicsRemoveFixture(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    SetResultReal(result, -1.0);
    if (RoomWorld() == nullptr) {
        QFError("%s", kNoBindWorld);
        return;
    }
    const int index = IntArgOf(args, 1);
    // Instances without a body are passed over without an error. Each one with a body overwrites
    // the result with 1 or 0, so for several instances it tells about the last; -1 means that no
    // instance with a body was found.
    ForEachTarget(IntArgOf(args, 0), self, other, [&](CInstance* inst) {
        if (inst->m_pPhysicsObject != nullptr && inst->m_pPhysicsObject->m_pBody != nullptr)
            SetResultReal(result, inst->m_pPhysicsObject->RemoveFixture(index) ? 1.0 : 0.0);
    });
}

using FixtureGetter = float (CPhysicsObject::*)(int) const;
// The three material getters come through here with a member function to call. -1 is stored first
// and stays when the caller has no body. The fixture index is not checked here but left to the
// getter.
void GetMaterial(RValue& result, CInstance* self, Args args, FixtureGetter getter)
{
    SetResultReal(result, -1.0);
    if (CPhysicsObject* body = SelfBody(self)) SetResultReal(result, (body->*getter)(IntArgOf(args, 0)));
}

using FixtureSetter = void (CPhysicsObject::*)(int, float);
// Counterpart of GetMaterial for writing. On success the result is 0; without a body it is not
// touched, whereas GetMaterial stores -1 in that case.
void SetMaterial(RValue& result, CInstance* self, Args args, FixtureSetter setter, bool clampToZero)
{
    CPhysicsObject* body = SelfBody(self);
    if (body == nullptr) return;
    float value = FloatArgOf(args, 1);
    // Only friction asks for this. Density and restitution pass false and so reach the body with
    // their sign.
    if (clampToZero && value < 0.0f) value = 0.0f;
    (body->*setter)(IntArgOf(args, 0), value);
    SetResultReal(result, 0.0);
}

void F_PhysicsGetFriction(RValue& r, CInstance* self, CInstance*, int, Args a) { GetMaterial(r, self, a, &CPhysicsObject::GetFriction); }
void F_PhysicsGetDensity(RValue& r, CInstance* self, CInstance*, int, Args a) { GetMaterial(r, self, a, &CPhysicsObject::GetDensity); }
void F_PhysicsGetRestitution(RValue& r, CInstance* self, CInstance*, int, Args a) { GetMaterial(r, self, a, &CPhysicsObject::GetRestitution); }
void F_PhysicsSetFriction(RValue& r, CInstance* self, CInstance*, int, Args a) { SetMaterial(r, self, a, &CPhysicsObject::SetFriction, true); }
void F_PhysicsSetDensity(RValue& r, CInstance* self, CInstance*, int, Args a) { SetMaterial(r, self, a, &CPhysicsObject::SetDensity, false); }
void F_PhysicsSetRestitution(RValue& r, CInstance* self, CInstance*, int, Args a) { SetMaterial(r, self, a, &CPhysicsObject::SetRestitution, false); }

// Appends a hit record to the result, which becomes an array when it is not one.
void AddHit(RValue& result, CInstance* self, CInstance* other, double nx, double ny, double hx, double hy,
            double fraction, int32_t id)
{
    // The local value is given a defined type before the helpers turn it into an object, since
    // they may look at what it holds. After the constructor has run, pObj is the new script object
    // that the six fields are added to.
    RValue record;
    SetUndefined(&record);
    QFSetInstance(&record);
    JS_GenericObjectConstructor(record, self, other, 0, nullptr);
    record.pObj->Add("normalX", nx, 0);
    record.pObj->Add("normalY", ny, 0);
    record.pObj->Add("hitpointX", hx, 0);
    record.pObj->Add("hitpointY", hy, 0);
    record.pObj->Add("fraction", fraction, 0);
    record.pObj->Add("instance", double(id), 0);
    int index = 0;
    // The first hit finds the result in whatever state the caller passed it: the old value is
    // released and an empty array takes its place, with the record going to index 0. Later hits
    // find the array and use its length as the index, which appends: with 2 records present the
    // new one goes to index 2.
    if (result.Kind() != VALUE_ARRAY || result.pArray == nullptr) {
        FREE_RValue(&result);
        MakeArrayValue(&result, nullptr);
    } else {
        index = result.pArray->length;
    }
    SET_RValue_Array(&result, &record, nullptr, index);
    // Drops the local's hold on the record once it has been stored, so that it does not outlive
    // its use here. It must come after SET_RValue_Array, which still reads the record.
    FREE_RValue(&record);
}

void F_PhysicsRaycast(RValue& result, CInstance* self, CInstance* other, int argc, Args args)
{
    if (RoomWorld() == nullptr) {
        QFError("physics_raycast() %s", kNoWorld);
        return;
    }
    // The count is tested before an argument is read, because arguments 0 to 4 are used without
    // further checks. Until a hit is added the result is not written, so a cast that finds nothing
    // leaves it as it came in.
    if (argc < 5) {
        QFError("physics_raycast() :: must have at least 5 parameters");
        return;
    }
    // The ends stay in the script's units and in double precision; no scale is applied here before
    // they go to the body's Raycast.
    const double x1 = QFGetReal(args, 0), y1 = QFGetReal(args, 1), x2 = QFGetReal(args, 2), y2 = QFGetReal(args, 3);
    bool all = false;
    double maxFraction = 1.0;
    // The last two arguments are optional. Leaving one out and passing undefined mean the same, so
    // a script can give a maximum fraction and still keep the default for the "all" flag.
    if (argc > 5 && args[5].Kind() != VALUE_UNDEFINED) all = QFGetBool(args, 5);
    if (argc > 6 && args[6].Kind() != VALUE_UNDEFINED) maxFraction = QFGetReal(args, 6);
    std::vector<int32_t> targets;
    if (args[4].Kind() == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = args[4].pArray;
        // An array value without storage counts as empty. With no targets there is nothing to cast
        // against, and the function ends without an error and without a result.
        const int32_t n = array != nullptr ? array->length : 0;
        for (int32_t i = 0; i < n; ++i) targets.push_back(QFGetInt32(array->m_Array, i));
        if (targets.empty()) return;
    } else {
        targets.push_back(QFGetInt32(args, 4));
    }
    // State of the nearest-hit search: the normal, the fraction and the instance id. The numbers
    // mean nothing until haveBest is set. In "all" mode it is never set, so the final AddHit does
    // not run.
    bool haveBest = false;
    double bx = 0, by = 0, bf = 0;
    int32_t bid = 0;
    // Deactivated instances are not excluded by this mask, unlike in ForEachTarget; only those
    // marked as destroyed are.
    constexpr uint32_t kGone = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED;
    for (int32_t target : targets) {
        for (WithObjIterator it(target, self, other, true); *it != nullptr; it.Next()) {
            CInstance* inst = *it;
            // The iterator can also deliver script objects that are not instances; the kind is
            // tested first so that the instance fields are read only where they apply.
            if (inst->m_kind != OBJECT_KIND_INSTANCE || (inst->m_Instflags & kGone) != 0) continue;
            const CPhysicsObject* body = inst->m_pPhysicsObject;
            if (body == nullptr || body->m_pBody == nullptr) continue;
            double nx = 0, ny = 0, fraction = 0;
            // A false return means that the ray misses this body within maxFraction, and the three
            // outputs are then ignored.
            if (!body->Raycast(x1, y1, x2, y2, maxFraction, &nx, &ny, &fraction)) continue;
            if (all) {
                // The hit point is worked out from the fraction along the ray: from x1 = 0 to x2 =
                // 200 a fraction of 0.25 gives x = 50. Records come in the order the instances are
                // visited, not by distance, and an instance named by two of the targets is
                // recorded twice.
                AddHit(result, self, other, nx, ny, x1 + fraction * (x2 - x1), y1 + fraction * (y2 - y1), fraction,
                       inst->i_id);
            } else if (!haveBest || fraction < bf) {
                // Reached when this is the first hit or it lies strictly nearer to the start. With
                // equal fractions the instance found first is kept, so a tie is decided by the
                // order of targets and instances.
                haveBest = true;
                bx = nx, by = ny, bf = fraction, bid = inst->i_id;
            }
        }
    }
    // The nearest hit is also delivered as an array, of one record, so scripts read the result the
    // same way in both modes.
    if (haveBest) AddHit(result, self, other, bx, by, x1 + bf * (x2 - x1), y1 + bf * (y2 - y1), bf, bid);
}

// ---------------------------------------------------------------- joints

// -1 self, -2 other, below 100000 the object's first instance, else an id.
CInstance* ResolveInstance(int32_t value, CInstance* self, CInstance* other)
{
    // Other negative values match no branch and end as null, which the callers report as an
    // instance that cannot be found. An object that does not exist or has no instances gives null
    // as well. For example, 7 yields the first instance of object 7, and 100003 the instance with
    // that id.
    if (value == -1) return self;
    if (value == -2) return other;
    if (value >= 0 && value < 100000) {
        CObjectTW* type = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(value) : nullptr;
        return type != nullptr && type->m_Instances.m_pFirst != nullptr ? type->m_Instances.m_pFirst->m_pObj : nullptr;
    }
    return value >= 100000 ? CInstance::Find(value) : nullptr;
}

// Both bodies and the world for a joint built-in, after its checks in order.
bool JointBodies(const char* name, CInstance* self, CInstance* other, Args args, CPhysicsObject** a,
                 CPhysicsObject** b, CPhysicsWorld** world)
{
    // Arguments 0 and 1 name the two instances, and the first that cannot be found ends the check.
    // *a may already be filled when false is returned, so callers must not use the outputs then.
    for (int i = 0; i < 2; ++i) {
        CInstance* inst = ResolveInstance(IntArgOf(args, i), self, other);
        if (inst == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", IntArgOf(args, i));
            QFError("%s", text);
            return false;
        }
        (i == 0 ? *a : *b) = inst->m_pPhysicsObject;
    }
    *world = RoomWorld();
    // When a body is missing and there is no world either, the missing world is reported, since it
    // explains why the instance has no body. The message with the built-in's name is kept for the
    // case where a world exists.
    if (*a == nullptr || *b == nullptr || (*a)->m_pBody == nullptr || (*b)->m_pBody == nullptr) {
        if (*world == nullptr) QFError("%s", kNoWorld);
        else QFError("%s: An instance does not have an associated physics representation", name);
        return false;
    }
    // Catches the remaining case: both instances have bodies but the current room has no world to
    // create the joint in.
    if (*world == nullptr) {
        QFError("%s", kNoWorld);
        return false;
    }
    return true;
}

// Common start of the joint built-ins that join two bodies. It relies on parameters named result,
// self, other and args, declares a, b and world in the caller's scope, and returns from the caller
// when a check fails. It must therefore stand directly in the function body, once, before a, b or
// world is used. It stays a macro because a function could not make its caller return.
#define JOINT_PROLOGUE(name)                                                   \
    SetResultReal(result, -1.0);                                               \
    CPhysicsObject *a = nullptr, *b = nullptr;                                 \
    CPhysicsWorld* world = nullptr;                                            \
    if (!JointBodies(name, self, other, args, &a, &b, &world)) return;

// The joint's id is returned, or -1 from the prologue. As in the other joint built-ins, arguments
// 0 and 1 are used up by the body lookup, so the joint's own settings begin at index 2;
// coordinates and lengths go to the world without being scaled here.
void F_PhysicsJointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_distance_create")
    SetResultReal(result, world->CreateDistanceJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), BoolArgOf(args, 6)));
}

void F_PhysicsJointRopeCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_rope_create")
    SetResultReal(result, world->CreateRopeJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), FloatArgOf(args, 6),
                                                 BoolArgOf(args, 7)));
}

// The order of the arguments is the order of the script call. Floats and flags alternate in this
// list, so when it is changed, the reader chosen for each index has to move along with it.
void F_PhysicsJointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_revolute_create")
    SetResultReal(result, world->CreateRevoluteJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), BoolArgOf(args, 6),
                                                     FloatArgOf(args, 7), FloatArgOf(args, 8), BoolArgOf(args, 9), BoolArgOf(args, 10)));
}

// The longest list of the joints: indices 0 to 12, matching the 13 in its row of the table.
void F_PhysicsJointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_prismatic_create")
    SetResultReal(result, world->CreatePrismaticJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), FloatArgOf(args, 6),
                                                      FloatArgOf(args, 7), BoolArgOf(args, 8), FloatArgOf(args, 9), FloatArgOf(args, 10), BoolArgOf(args, 11),
                                                      BoolArgOf(args, 12)));
}

void F_PhysicsJointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_pulley_create")
    SetResultReal(result, world->CreatePulleyJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), FloatArgOf(args, 6),
                                                   FloatArgOf(args, 7), FloatArgOf(args, 8), FloatArgOf(args, 9), FloatArgOf(args, 10), BoolArgOf(args, 11)));
}

void F_PhysicsJointWheelCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_wheel_create")
    SetResultReal(result, world->CreateWheelJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), BoolArgOf(args, 6),
                                                  FloatArgOf(args, 7), FloatArgOf(args, 8), FloatArgOf(args, 9), FloatArgOf(args, 10), BoolArgOf(args, 11)));
}

// Does not use the shared prologue, because a gear connects two existing joints as well and its
// checks come in another order: instances, physics objects, joints, then the world. The result is
// -1 until the last of them has passed.
void F_PhysicsJointGearCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    SetResultReal(result, -1.0);
    CInstance* insts[2];
    for (int i = 0; i < 2; ++i) {
        insts[i] = ResolveInstance(IntArgOf(args, i), self, other);
        if (insts[i] == nullptr) {
            QFError("Unable to find instance: %d", IntArgOf(args, i));
            return;
        }
    }
    CPhysicsObject* a = insts[0]->m_pPhysicsObject;
    CPhysicsObject* b = insts[1]->m_pPhysicsObject;
    // Here the physics objects alone are tested, not the bodies inside them. As in JointBodies, a
    // missing world is named in preference to a missing physics object.
    if (a == nullptr || b == nullptr) {
        if (RoomWorld() == nullptr) QFError("%s", kNoWorld);
        else QFError("physics_joint_gear_create: An instance does not have an associated physics representation");
        return;
    }
    // Arguments 2 and 3 are ids from earlier joint create calls. The cast turns a negative id such
    // as -1, the answer of a failed create, into a very large number, 4294967295, when it is
    // looked up.
    CPhysicsJoint* j1 = CPhysicsJointFactory::FindJoint(unsigned(IntArgOf(args, 2)));
    CPhysicsJoint* j2 = CPhysicsJointFactory::FindJoint(unsigned(IntArgOf(args, 3)));
    if (j1 == nullptr || j2 == nullptr) {
        QFError("%s", kNoJoint);
        return;
    }
    CPhysicsWorld* world = NeedWorld();
    if (world == nullptr) return;
    SetResultReal(result, world->CreateGearJoint(a, b, j1, j2, FloatArgOf(args, 4)));
}

void F_PhysicsJointWeldCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_weld_create")
    SetResultReal(result, world->CreateWeldJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), FloatArgOf(args, 6),
                                                 BoolArgOf(args, 7)));
}

void F_PhysicsJointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_friction_create")
    SetResultReal(result, world->CreateFrictionJoint(a, b, FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), BoolArgOf(args, 6)));
}

// Finds the joint whose id is argument 0 and reports an unknown one, in the way Fixture does for
// fixtures. No world is needed, since the factory holds the joints by id.
CPhysicsJoint* Joint(Args args)
{
    CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(unsigned(IntArgOf(args, 0)));
    if (joint == nullptr) QFError("%s", kNoJoint);
    return joint;
}

void F_PhysicsJointEnableMotor(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsJoint* joint = Joint(args)) joint->EnableMotor(BoolArgOf(args, 1));
}

// The second argument selects which value is read, and the joint interprets it. With an unknown
// joint the result is not written.
void F_PhysicsJointGetValue(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsJoint* joint = Joint(args)) SetResultReal(result, joint->GetValue(IntArgOf(args, 1)));
}

void F_PhysicsJointSetValue(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsJoint* joint = Joint(args)) joint->SetValue(IntArgOf(args, 1), FloatArgOf(args, 2));
}

void F_PhysicsJointDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    // Deleting goes through the world and not through Joint, so it needs a world, and an unknown
    // id is left for DeleteJoint to deal with.
    if (CPhysicsWorld* world = NeedWorld()) world->DeleteJoint(IntArgOf(args, 0));
}


// ---------------------------------------------------------------- liquid particles

// The world, or null after "<prefix> <no-world message>".
CPhysicsWorld* ParticleWorld(const char* prefix)
{
    // The prefix names the built-in, so a script with many particle calls can tell which one
    // failed. The particle built-ins below use this in place of NeedWorld.
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) QFError("%s %s", prefix, kNoWorld);
    return world;
}

IBuffer* BufferArg(Args args, int i)
{
    // The reference is read as a buffer reference first, and then the buffer behind it is looked
    // up. The second step can still come back empty, and that is reported here so that callers
    // only have to skip their work.
    const int32_t index = QFGetRef(args, i, REF_BUFFER, g_BufferCount, nullptr, false, false);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) QFError("Illegal Buffer Index");
    return buffer;
}

uint32_t Uint32ArgOf(Args args, int i) { return QFGetUint32(args, i); }

// Positions, sizes and velocities are refused unless they are numbers the solver
// can carry (one that is not would spread to every particle it meets).
bool FiniteArgs(const char* prefix, Args args, std::initializer_list<int> indices)
{
    // The caller lists the argument positions to test, and the first one that fails ends the check
    // with a single error. The test is made on the float, the form in which the values reach the
    // world.
    for (int i : indices) {
        if (!std::isfinite(FloatArgOf(args, i))) {
            QFError("%s A position, size or velocity that is not a finite number was refused", prefix);
            return false;
        }
    }
    return true;
}

// The world when there is one and the arguments at the indices are finite.
CPhysicsWorld* FiniteParticleWorld(const char* prefix, Args args, std::initializer_list<int> indices)
{
    CPhysicsWorld* world = ParticleWorld(prefix);
    // The && keeps the order: without a world its error has been given and the arguments are not
    // examined, so a call produces one message, not two.
    return world != nullptr && FiniteArgs(prefix, args, indices) ? world : nullptr;
}

void F_PhysicsParticleCreate(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // -1 is the answer when there is no world or an argument is refused; otherwise the value
    // returned by CreateParticle takes its place.
    SetResultReal(result, -1.0);
    if (CPhysicsWorld* w = FiniteParticleWorld("physics_particle_create()", args, {1, 2, 3, 4}))
        SetResultReal(result, w->CreateParticle(Uint32ArgOf(args, 0), FloatArgOf(args, 1), FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), Uint32ArgOf(args, 5),
                                                FloatArgOf(args, 6), IntArgOf(args, 7)));
}

void F_PhysicsParticleDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete()")) w->DeleteParticle(IntArgOf(args, 0));
}

void F_PhysicsParticleDeleteRegionCircle(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The centre and radius are tested before anything is deleted, so a refused call removes no
    // particles.
    if (CPhysicsWorld* w = FiniteParticleWorld("physics_particle_delete_region_circle()", args, {0, 1, 2}))
        w->DeleteParticleCircleRegion(FloatArgOf(args, 0), FloatArgOf(args, 1), FloatArgOf(args, 2));
}

void F_PhysicsParticleDeleteRegionBox(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = FiniteParticleWorld("physics_particle_delete_region_box()", args, {0, 1, 2, 3}))
        w->DeleteParticleBoxRegion(FloatArgOf(args, 0), FloatArgOf(args, 1), FloatArgOf(args, 2), FloatArgOf(args, 3));
}

void F_PhysicsParticleDeleteRegionPoly(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_poly()");
    if (w == nullptr) return;
    const CDS_List* list = F_DsListGetCDS(IntArgOf(args, 0));
    // A list that does not exist and an empty list both end the call without an error: no polygon,
    // nothing to delete.
    if (list == nullptr || list->Size() == 0) return;
    // The numbers are read as x, y, x, y and so on, so an odd count would leave the last x without
    // its y.
    if (list->Size() % 2 != 0) {
        QFError("physics_particle_delete_region_poly() The list must hold x, y pairs, it holds %d numbers",
                list->Size());
        return;
    }
    // The list is copied into floats and checked completely before the world sees it; a bad number
    // in the middle therefore means that nothing is deleted, not that part of the polygon is used.
    std::vector<float> points;
    for (int i = 0; i < list->Size(); ++i) {
        points.push_back(float(list->GetValue(i)->asReal()));
        if (!std::isfinite(points.back())) {
            QFError("physics_particle_delete_region_poly() A position, size or velocity that is not a finite number "
                    "was refused");
            return;
        }
    }
    // The world takes the number of points, not of floats: a list of 8 numbers is a polygon of 4
    // points. The vector lives only until this function ends.
    w->DeleteParticlePolyRegion(points.data(), list->Size() / 2);
}

void F_PhysicsParticleSetFlags(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_flags()")) w->SetParticleFlags(IntArgOf(args, 0), Uint32ArgOf(args, 1));
}

void F_PhysicsParticleSetCategoryFlags(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_category_flags()"))
        w->SetParticleCategoryFlags(IntArgOf(args, 0), Uint32ArgOf(args, 1));
}

// Only the kind is checked: a sprite that does not exist (any index, a deleted one)
// draws nothing, without an error.
CSprite* ParticleSprite(Args args, int i)
{
    return Sprite_Data(QFGetRef(args, i, REF_SPRITE, g_NumberOfSprites, nullptr, true, false));
}

void F_PhysicsParticleDraw(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The sprite may be null, as ParticleSprite gives no error for one that does not exist, so
    // DrawParticles is passed whatever the lookup found.
    if (CPhysicsWorld* w = ParticleWorld("physics_particles_draw()"))
        w->DrawParticles(Uint32ArgOf(args, 0), IntArgOf(args, 1), ParticleSprite(args, 2), IntArgOf(args, 3));
}

void F_PhysicsParticleDrawExt(RValue&, CInstance*, CInstance*, int, Args args)
{
    // Argument 6 is an angle in degrees and is turned into radians here, so 180 becomes about
    // 3.1416. The other numbers are handed on unchanged.
    if (CPhysicsWorld* w = ParticleWorld("physics_particles_draw()"))
        w->DrawParticlesExt(Uint32ArgOf(args, 0), IntArgOf(args, 1), ParticleSprite(args, 2), IntArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5),
                            FloatArgOf(args, 6) * PHYSICS_PI / 180.0f, Uint32ArgOf(args, 7), FloatArgOf(args, 8));
}

void F_PhysicsParticleCount(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetResultReal(result, -1.0);
    // -1 stands for a missing world, so a script can tell that from a world with 0 particles.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_count()")) SetResultReal(result, w->GetParticleCount());
}

void F_PhysicsParticleGetData(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetResultReal(result, -1.0);
    CPhysicsWorld* w = ParticleWorld("physics_particle_data()");
    if (w == nullptr) return;
    // The data goes out through the buffer and not through the result, which keeps its -1. The
    // flags in the second argument are passed on for the world to choose what is written.
    if (IBuffer* b = BufferArg(args, 0)) w->GetParticleData(b, Uint32ArgOf(args, 1));
}

void F_PhysicsParticleGetDataParticle(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetResultReal(result, -1.0);
    CPhysicsWorld* w = ParticleWorld("physics_particle_get_data_particle()");
    if (w == nullptr) return;
    // The particle's index comes first and the buffer second; in physics_particle_get_data the
    // buffer is argument 0.
    const int index = IntArgOf(args, 0);
    if (IBuffer* b = BufferArg(args, 1)) w->GetParticleDataParticle(index, b, Uint32ArgOf(args, 2));
}

// Opens a group definition that the world keeps between calls. The shape and point built-ins that
// follow add to it, and physics_particle_group_end turns it into particles, so the calls must come
// in that order. When an argument is refused, BeginParticleGroup is not called and the world's
// definition stays as it was.
void F_PhysicsParticleGroupBegin(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = FiniteParticleWorld("physics_particle_group_begin()", args, {2, 3, 4, 5, 6, 7, 10}))
        w->BeginParticleGroup(Uint32ArgOf(args, 0), Uint32ArgOf(args, 1), FloatArgOf(args, 2), FloatArgOf(args, 3), FloatArgOf(args, 4), FloatArgOf(args, 5), FloatArgOf(args, 6),
                              FloatArgOf(args, 7), Uint32ArgOf(args, 8), FloatArgOf(args, 9), FloatArgOf(args, 10), IntArgOf(args, 11));
}

void F_PhysicsParticleGroupCircle(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = FiniteParticleWorld("physics_particle_group_circle()", args, {0})) w->ParticleGroupCircle(FloatArgOf(args, 0));
}

void F_PhysicsParticleGroupBox(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = FiniteParticleWorld("physics_particle_group_box()", args, {0, 1}))
        w->ParticleGroupBox(FloatArgOf(args, 0), FloatArgOf(args, 1));
}

// Sets the kind of shape only. The corners are added one by one with
// physics_particle_group_add_point.
void F_PhysicsParticleGroupPolygon(RValue&, CInstance*, CInstance*, int, Args)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_polygon()")) w->ParticleGroupPoly();
}

void F_PhysicsParticleGroupAddPoint(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = FiniteParticleWorld("physics_particle_group_add_point()", args, {0, 1}))
        w->ParticleGroupAddPoint(FloatArgOf(args, 0), FloatArgOf(args, 1));
}

void F_PhysicsParticleGroupEnd(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetResultReal(result, -1.0);
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_end()");
    if (w == nullptr) return;
    // The finished definition is examined before it is used: GroupRefusal gives null when it is
    // acceptable, else the reason as text, which becomes the error. A refused group creates no
    // particles and the script gets -1.
    if (const char* why = w->Particles().GroupRefusal(w->GroupDef())) {
        QFError("physics_particle_group_end() %s", why);
        return;
    }
    SetResultReal(result, w->EndParticleGroup());
}

void F_PhysicsParticleGroupJoin(RValue&, CInstance*, CInstance*, int, Args args)
{
    // The order of the two ids is kept as the script gave it.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_join()")) w->JoinParticleGroups(IntArgOf(args, 0), IntArgOf(args, 1));
}

void F_PhysicsParticleGroupDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_delete()")) w->DeleteParticleGroup(IntArgOf(args, 0));
}

void F_PhysicsParticleGroupCount(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetResultReal(result, -1.0);
    // Takes a group id, unlike physics_particle_count, which counts for the whole world. The -1
    // stored before remains only when there is no world.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_count()"))
        SetResultReal(result, w->GetParticleGroupCount(IntArgOf(args, 0)));
}

void F_PhysicsParticleGroupGetData(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetResultReal(result, -1.0);
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_get_data()");
    if (w == nullptr) return;
    const int id = IntArgOf(args, 0);
    if (IBuffer* b = BufferArg(args, 1)) w->GetParticleDataGroup(id, b, Uint32ArgOf(args, 2));
}

// One body for ten getters. Which picks the error prefix and is also the selector passed to
// GetParticleGroupValue, so the position in kPrefixes must agree with the meaning of that
// selector. The table at the end of the file lists the getters in another order, with 8 placed
// before 6, and there the number in the brackets decides, not the position.
template <int Which>
void F_PhysicsParticleGroupValue(RValue& result, CInstance*, CInstance*, int, Args args)
{
    static const char* const kPrefixes[] = {
        "physics_particle_group_get_mass()",    "physics_particle_group_get_inertia()",
        "physics_particle_group_get_centre_x()", "physics_particle_group_get_centre_y()",
        "physics_particle_group_get_vel_x()",   "physics_particle_group_get_vel_y()",
        "physics_particle_group_get_x()",       "physics_particle_group_get_y()",
        "physics_particle_group_get_ang_vel()", "physics_particle_group_get_angle()"};
    SetResultReal(result, -1.0);
    if (CPhysicsWorld* w = ParticleWorld(kPrefixes[Which])) SetResultReal(result, w->GetParticleGroupValue(IntArgOf(args, 0), Which));
}

void F_PhysicsParticleSetGroupFlags(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_group_flags()"))
        w->SetParticleGroupFlags(IntArgOf(args, 0), Uint32ArgOf(args, 1));
}

void F_PhysicsParticleGetGroupFlags(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetResultReal(result, -1.0);
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_get_group_flags()"))
        SetResultReal(result, w->GetParticleGroupFlags(IntArgOf(args, 0)));
}

// The system's parameters: 0 maximum count, 1 radius (room units), 2 density,
// 3 damping, 4 gravity scale.
template <int Which>
void F_PhysicsParticleGetParameter(RValue& result, CInstance*, CInstance*, int, Args)
{
    // Indexed by Which like the values array below; the two lists and the numbers in the table
    // rows have to stay in step.
    static const char* const kPrefixes[] = {"physics_particle_max_count()", "physics_particle_radius()",
                                            "physics_particle_density()", "physics_particle_damping()",
                                            "physics_particle_gravity_scale()"};
    SetResultReal(result, -1.0);
    CPhysicsWorld* w = ParticleWorld(kPrefixes[Which]);
    if (w == nullptr) return;
    const CPhysicsParticleSystem& ps = w->Particles();
    // All five are computed and one is picked. The radius is held in metres and is divided by the
    // scale to give room units: 0.5 with a scale of 0.1 reads as 5. The others are returned as
    // stored.
    const double values[] = {double(ps.m_maxCount), double(ps.m_radius / w->m_pixelToMetreScale), double(ps.m_density),
                             double(ps.m_damping), double(ps.m_gravityScale)};
    SetResultReal(result, values[Which]);
}

template <int Which>
void F_PhysicsParticleSetParameter(RValue&, CInstance*, CInstance*, int, Args args)
{
    static const char* const kPrefixes[] = {"physics_particle_set_max_count()", "physics_particle_set_radius()",
                                            "physics_particle_set_density()", "physics_particle_set_damping()",
                                            "physics_particle_set_gravity_scale()"};
    CPhysicsWorld* w = ParticleWorld(kPrefixes[Which]);
    if (w == nullptr) return;
    CPhysicsParticleSystem& ps = w->Particles();
    // The count is a whole number and is handled before the float path, so it needs no test for
    // NaN or infinity.
    if (Which == 0) {
        ps.m_maxCount = IntArgOf(args, 0);        // none above 0: no limit
        return;
    }
    const float value = FloatArgOf(args, 0);
    // Such a value is ignored without an error, and the old setting stays in force; the position
    // and velocity checks above do report it.
    if (!std::isfinite(value)) return;   // the solver would carry it into every particle
    switch (Which) {
    // The reverse of the getter's conversion, so a radius that was set reads back the same apart
    // from rounding: 5 is stored as 0.5 with a scale of 0.1. If the world's scale changes
    // afterwards, the metres stay and the value read in room units changes.
    case 1: ps.m_radius = value * w->m_pixelToMetreScale; break;
    case 2: ps.m_density = value; break;
    case 3: ps.m_damping = value; break;
    default: ps.m_gravityScale = value; break;
    }
}

// ---------------------------------------------------------------- the order

const BuiltinRow kPhysicsRows[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_debug", F_PhysicsDebug, 1},

    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},

    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    {"physics_raycast", F_PhysicsRaycast, 5},

    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},

    {"physics_particle_create", F_PhysicsParticleCreate, 8},
    {"physics_particle_delete", F_PhysicsParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_PhysicsParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_PhysicsParticleDraw, 4},
    {"physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9},
    {"physics_particle_count", F_PhysicsParticleCount, 0},
    {"physics_particle_get_data", F_PhysicsParticleGetData, 2},
    {"physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 3},
    {"physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12},
    {"physics_particle_group_circle", F_PhysicsParticleGroupCircle, 2},
    {"physics_particle_group_box", F_PhysicsParticleGroupBox, 3},
    {"physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 1},
    {"physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3},
    {"physics_particle_group_end", F_PhysicsParticleGroupEnd, 0},
    {"physics_particle_group_join", F_PhysicsParticleGroupJoin, 2},
    {"physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1},
    {"physics_particle_group_count", F_PhysicsParticleGroupCount, 1},
    {"physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3},
    {"physics_particle_group_get_mass", F_PhysicsParticleGroupValue<0>, 1},
    {"physics_particle_group_get_inertia", F_PhysicsParticleGroupValue<1>, 1},
    {"physics_particle_group_get_centre_x", F_PhysicsParticleGroupValue<2>, 1},
    {"physics_particle_group_get_centre_y", F_PhysicsParticleGroupValue<3>, 1},
    {"physics_particle_group_get_vel_x", F_PhysicsParticleGroupValue<4>, 1},
    {"physics_particle_group_get_vel_y", F_PhysicsParticleGroupValue<5>, 1},
    {"physics_particle_group_get_ang_vel", F_PhysicsParticleGroupValue<8>, 1},
    {"physics_particle_group_get_x", F_PhysicsParticleGroupValue<6>, 1},
    {"physics_particle_group_get_y", F_PhysicsParticleGroupValue<7>, 1},
    {"physics_particle_group_get_angle", F_PhysicsParticleGroupValue<9>, 1},
    {"physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1},
    {"physics_particle_get_max_count", F_PhysicsParticleGetParameter<0>, 0},
    {"physics_particle_get_radius", F_PhysicsParticleGetParameter<1>, 0},
    {"physics_particle_get_density", F_PhysicsParticleGetParameter<2>, 0},
    {"physics_particle_get_damping", F_PhysicsParticleGetParameter<3>, 0},
    {"physics_particle_get_gravity_scale", F_PhysicsParticleGetParameter<4>, 0},
    {"physics_particle_set_max_count", F_PhysicsParticleSetParameter<0>, 1},
    {"physics_particle_set_radius", F_PhysicsParticleSetParameter<1>, 1},
    {"physics_particle_set_density", F_PhysicsParticleSetParameter<2>, 1},
    {"physics_particle_set_damping", F_PhysicsParticleSetParameter<3>, 1},
    {"physics_particle_set_gravity_scale", F_PhysicsParticleSetParameter<4>, 1},
};
// Stops the build when a row is added or lost by accident. Someone who adds a built-in on purpose
// has to raise the number here, and should put the row where its place in the registration order
// belongs.
static_assert(sizeof(kPhysicsRows) / sizeof(kPhysicsRows[0]) == 100, "the physics area registers 100 built-ins");

}  // namespace

// The one function here that other code can call, as the rest sits in an unnamed namespace. The
// built-ins are reached through the pointers in the table, so one without a row cannot be called
// from a script.
void InitPhysicsFunctions() { RegisterRows(kPhysicsRows); }

#undef JOINT_PROLOGUE
