// The physics_* built-ins: the world, fixture definitions, bodies, joints, the
// ray cast and the debug views, in their registration order.
//
// Not done yet: the liquid-particle rows, which report that they are not
// available yet.
#include "world/physics_builtins.h"

#include <cstdio>

#include "builtins/builtin_args.h"
#include "builtins/registration_rows.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/with_obj_iterator.h"
#include "script/code_error.h"
#include "world/physics_joint.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

using Args = RValue*;

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNoJoint = "A joint does not exist";

CPhysicsWorld* RoomWorld() { return Run_Room != nullptr ? Run_Room->m_pPhysicsWorld : nullptr; }

// The world, or null after the no-world report.
CPhysicsWorld* NeedWorld()
{
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) QFError("%s", kNoWorld);
    return world;
}

int FrameRate() { return int(g_GameTimer.GetFPS()); }

float F(Args args, int i) { return QFGetFloat(args, i); }
int32_t I(Args args, int i) { return QFGetInt32(args, i); }
bool B(Args args, int i) { return QFGetBool(args, i); }

// ---------------------------------------------------------------- world and debug

void F_PhysicsWorldCreate(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (Run_Room == nullptr) {
        QFError("No room is available to create a physics world for");
        return;
    }
    const float scale = F(args, 0);
    if (Run_Room->m_pPhysicsWorld != nullptr) {
        if (Run_Room->m_pPhysicsWorld->SetPixelToMetreScale(scale))
            Run_Room->m_pPhysicsWorld->m_updateSpeed = FrameRate();
        return;
    }
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        QFError("The pixel to metre scale must be greater than 0");
        return;
    }
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(scale, FrameRate());
}

// The world of the four world built-ins, after their two checks.
CPhysicsWorld* WorldForSettings()
{
    if (Run_Room == nullptr) {
        QFError("No room is available to create a physics world for");
        return nullptr;
    }
    return NeedWorld();
}

void F_PhysicsWorldGravity(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* world = WorldForSettings()) world->SetGravity(F(args, 0), F(args, 1));
}

void F_PhysicsWorldUpdateSpeed(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* world = WorldForSettings()) world->m_updateSpeed = I(args, 0);
}

void F_PhysicsWorldUpdateIterations(RValue&, CInstance*, CInstance*, int, Args args)
{
    const int32_t iterations = I(args, 0);
    if (CPhysicsWorld* world = WorldForSettings()) world->m_iterations = iterations > 0 ? iterations : 0;
}

void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int, Args args)
{
    const uint32_t flags = QFGetUint32(args, 0);
    if (CPhysicsWorld* world = NeedWorld()) world->DebugRender(flags);
}

void F_PhysicsPauseEnable(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) {
        QFError("physics_pause_enable() %s", kNoWorld);
        return;
    }
    world->m_paused = B(args, 0);
}

void F_PhysicsDrawDebug(RValue&, CInstance* self, CInstance*, int, Args)
{
    CPhysicsWorld* world = NeedWorld();
    if (world == nullptr || self == nullptr || self->m_pPhysicsObject == nullptr) return;
    self->m_pPhysicsObject->DebugRender(1.0f / world->m_pixelToMetreScale);
}

void F_PhysicsDebug(RValue&, CInstance*, CInstance*, int, Args args) { CPhysicsWorld::SetDebugMode(B(args, 0)); }

// ---------------------------------------------------------------- fixture definitions

CPhysicsFixture* Fixture(Args args)
{
    CPhysicsFixture* fixture = CPhysicsFixtureFactory::FindFixture(I(args, 0));
    if (fixture == nullptr) QFError("%s", kNoFixture);
    return fixture;
}

void F_PhysicsFixtureCreate(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetResultReal(result, CPhysicsFixtureFactory::CreateFixture()->m_id);
}

void F_PhysicsFixtureSetKinematic(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_kinematic = true;
}

void F_PhysicsFixtureSetAwake(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_awake = B(args, 1);
}

void F_PhysicsFixtureSetDensity(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_density = F(args, 1);
}

void F_PhysicsFixtureSetRestitution(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_restitution = F(args, 1);
}

void F_PhysicsFixtureSetFriction(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) {
        const float friction = F(args, 1);
        f->m_friction = friction < 0.0f ? 0.0f : friction;
    }
}

void F_PhysicsFixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_collisionGroup = int16_t(uint16_t(uint32_t(I(args, 1))));
}

void F_PhysicsFixtureSetSensor(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_sensor = B(args, 1);
}

void F_PhysicsFixtureSetLinearDamping(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_linearDamping = F(args, 1);
}

void F_PhysicsFixtureSetAngularDamping(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->m_angularDamping = F(args, 1);
}

void F_PhysicsFixtureSetCircleShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    if (CPhysicsWorld* world = NeedWorld()) f->SetCircleShape(F(args, 1) * world->m_pixelToMetreScale);
}

void F_PhysicsFixtureSetBoxShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    if (CPhysicsWorld* world = NeedWorld()) {
        const float s = world->m_pixelToMetreScale;
        f->SetBoxShape(F(args, 1) * s, F(args, 2) * s);
    }
}

void F_PhysicsFixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    if (CPhysicsWorld* world = NeedWorld()) {
        const float s = world->m_pixelToMetreScale;
        f->SetEdgeShape(F(args, 1) * s, F(args, 2) * s, F(args, 3) * s, F(args, 4) * s);
    }
}

void F_PhysicsFixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->SetPolygonShape();
}

void F_PhysicsFixtureSetChainShape(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsFixture* f = Fixture(args)) f->SetChainShape(B(args, 1));
}

void F_PhysicsFixtureAddPoint(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = NeedWorld();
    if (world == nullptr) return;
    const float s = world->m_pixelToMetreScale;
    if (!f->AddShapePoint(F(args, 1) * s, F(args, 2) * s))
        QFError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// The instances a target names that take part: not destroyed, pending or deactivated.
template <typename Fn>
void ForEachTarget(int target, CInstance* self, CInstance* other, Fn&& fn)
{
    constexpr uint32_t kSkipped = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED | INSTFLAG_DEACTIVATED;
    for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
        CInstance* inst = *it;
        if ((inst->m_Instflags & kSkipped) == 0) fn(inst);
    }
}

void Bind(RValue& result, CInstance* self, CInstance* other, Args args, float xOffset, float yOffset)
{
    SetResultReal(result, -1.0);
    CPhysicsFixture* f = Fixture(args);
    if (f == nullptr) return;
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) {
        QFError("%s", kNoBindWorld);
        return;
    }
    int index = -1;
    ForEachTarget(I(args, 1), self, other,
                  [&](CInstance* inst) { index = world->CreateBody(f, inst, xOffset, yOffset, false); });
    SetResultReal(result, index);
}

void F_PhysicsFixtureBind(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    Bind(result, self, other, args, 0.0f, 0.0f);
}

void F_PhysicsFixtureBindExt(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    Bind(result, self, other, args, F(args, 2), F(args, 3));
}

void F_PhysicsFixtureDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    CPhysicsFixtureFactory::DestroyFixture(I(args, 0));
}

// ---------------------------------------------------------------- bodies

CPhysicsObject* SelfBody(CInstance* self)
{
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
    CPhysicsObject* body = SelfBody(self);
    if (body == nullptr) return nullptr;
    CPhysicsWorld* world = NeedWorld();
    if (world == nullptr) return nullptr;
    *scale = world->m_pixelToMetreScale;
    return body;
}

using PointAction = void (CPhysicsObject::*)(float, float, float, float);
void Apply(CInstance* self, Args args, PointAction action)
{
    float s = 0.0f;
    if (CPhysicsObject* body = SelfBodyInWorld(self, &s)) (body->*action)(F(args, 0) * s, F(args, 1) * s, F(args, 2), F(args, 3));
}

void F_PhysicsApplyForce(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyForce); }
void F_PhysicsApplyImpulse(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyImpulse); }
void F_PhysicsApplyLocalForce(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyLocalForce); }
void F_PhysicsApplyLocalImpulse(RValue&, CInstance* self, CInstance*, int, Args args) { Apply(self, args, &CPhysicsObject::ApplyLocalImpulse); }

void F_PhysicsApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int, Args args)
{
    float s = 0.0f;
    if (CPhysicsObject* body = SelfBodyInWorld(self, &s)) body->ApplyAngularImpulse(F(args, 0));
}

void F_PhysicsApplyTorque(RValue&, CInstance* self, CInstance*, int, Args args)
{
    if (CPhysicsObject* body = SelfBody(self)) body->ApplyTorque(F(args, 0));
}

void F_PhysicsMassProperties(RValue&, CInstance* self, CInstance*, int, Args args)
{
    float s = 0.0f;
    if (CPhysicsObject* body = SelfBodyInWorld(self, &s)) body->SetMass(F(args, 0), F(args, 1) * s, F(args, 2) * s, F(args, 3));
}

void F_PhysicsTestOverlap(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    SetResultReal(result, 0.0);
    float s = 0.0f;
    if (SelfBodyInWorld(self, &s) == nullptr) return;
    const float x = F(args, 0) * s, y = F(args, 1) * s, angle = F(args, 2) * PHYSICS_PI / 180.0f;
    int target = I(args, 3);
    if (target == -1) target = self->i_id;
    bool overlap = false;
    CPhysicsWorld* world = RoomWorld();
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
    const int index = I(args, 1);
    ForEachTarget(I(args, 0), self, other, [&](CInstance* inst) {
        if (inst->m_pPhysicsObject != nullptr && inst->m_pPhysicsObject->m_pBody != nullptr)
            SetResultReal(result, inst->m_pPhysicsObject->RemoveFixture(index) ? 1.0 : 0.0);
    });
}

using FixtureGetter = float (CPhysicsObject::*)(int) const;
void GetMaterial(RValue& result, CInstance* self, Args args, FixtureGetter getter)
{
    SetResultReal(result, -1.0);
    if (CPhysicsObject* body = SelfBody(self)) SetResultReal(result, (body->*getter)(I(args, 0)));
}

using FixtureSetter = void (CPhysicsObject::*)(int, float);
void SetMaterial(RValue& result, CInstance* self, Args args, FixtureSetter setter, bool clampToZero)
{
    CPhysicsObject* body = SelfBody(self);
    if (body == nullptr) return;
    float value = F(args, 1);
    if (clampToZero && value < 0.0f) value = 0.0f;
    (body->*setter)(I(args, 0), value);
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
    if (result.Kind() != VALUE_ARRAY || result.pArray == nullptr) {
        FREE_RValue(&result);
        MakeArrayValue(&result, nullptr);
    } else {
        index = result.pArray->length;
    }
    SET_RValue_Array(&result, &record, nullptr, index);
    FREE_RValue(&record);
}

void F_PhysicsRaycast(RValue& result, CInstance* self, CInstance* other, int argc, Args args)
{
    if (RoomWorld() == nullptr) {
        QFError("physics_raycast() %s", kNoWorld);
        return;
    }
    if (argc < 5) {
        QFError("physics_raycast() :: must have at least 5 parameters");
        return;
    }
    const double x1 = QFGetReal(args, 0), y1 = QFGetReal(args, 1), x2 = QFGetReal(args, 2), y2 = QFGetReal(args, 3);
    bool all = false;
    double maxFraction = 1.0;
    if (argc > 5 && args[5].Kind() != VALUE_UNDEFINED) all = QFGetBool(args, 5);
    if (argc > 6 && args[6].Kind() != VALUE_UNDEFINED) maxFraction = QFGetReal(args, 6);
    std::vector<int32_t> targets;
    if (args[4].Kind() == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = args[4].pArray;
        const int32_t n = array != nullptr ? array->length : 0;
        for (int32_t i = 0; i < n; ++i) targets.push_back(QFGetInt32(array->m_Array, i));
        if (targets.empty()) return;
    } else {
        targets.push_back(QFGetInt32(args, 4));
    }
    bool haveBest = false;
    double bx = 0, by = 0, bf = 0;
    int32_t bid = 0;
    constexpr uint32_t kGone = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED;
    for (int32_t target : targets) {
        for (WithObjIterator it(target, self, other, true); *it != nullptr; it.Next()) {
            CInstance* inst = *it;
            if (inst->m_kind != OBJECT_KIND_INSTANCE || (inst->m_Instflags & kGone) != 0) continue;
            const CPhysicsObject* body = inst->m_pPhysicsObject;
            if (body == nullptr || body->m_pBody == nullptr) continue;
            double nx = 0, ny = 0, fraction = 0;
            if (!body->Raycast(x1, y1, x2, y2, maxFraction, &nx, &ny, &fraction)) continue;
            if (all) {
                AddHit(result, self, other, nx, ny, x1 + fraction * (x2 - x1), y1 + fraction * (y2 - y1), fraction,
                       inst->i_id);
            } else if (!haveBest || fraction < bf) {
                haveBest = true;
                bx = nx, by = ny, bf = fraction, bid = inst->i_id;
            }
        }
    }
    if (haveBest) AddHit(result, self, other, bx, by, x1 + bf * (x2 - x1), y1 + bf * (y2 - y1), bf, bid);
}

// ---------------------------------------------------------------- joints

// -1 self, -2 other, below 100000 the object's first instance, else an id.
CInstance* ResolveInstance(int32_t value, CInstance* self, CInstance* other)
{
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
    for (int i = 0; i < 2; ++i) {
        CInstance* inst = ResolveInstance(I(args, i), self, other);
        if (inst == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", I(args, i));
            QFError("%s", text);
            return false;
        }
        (i == 0 ? *a : *b) = inst->m_pPhysicsObject;
    }
    *world = RoomWorld();
    if (*a == nullptr || *b == nullptr || (*a)->m_pBody == nullptr || (*b)->m_pBody == nullptr) {
        if (*world == nullptr) QFError("%s", kNoWorld);
        else QFError("%s: An instance does not have an associated physics representation", name);
        return false;
    }
    if (*world == nullptr) {
        QFError("%s", kNoWorld);
        return false;
    }
    return true;
}

#define JOINT_PROLOGUE(name)                                                   \
    SetResultReal(result, -1.0);                                               \
    CPhysicsObject *a = nullptr, *b = nullptr;                                 \
    CPhysicsWorld* world = nullptr;                                            \
    if (!JointBodies(name, self, other, args, &a, &b, &world)) return;

void F_PhysicsJointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_distance_create")
    SetResultReal(result, world->CreateDistanceJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)));
}

void F_PhysicsJointRopeCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_rope_create")
    SetResultReal(result, world->CreateRopeJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                                 B(args, 7)));
}

void F_PhysicsJointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_revolute_create")
    SetResultReal(result, world->CreateRevoluteJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6),
                                                     F(args, 7), F(args, 8), B(args, 9), B(args, 10)));
}

void F_PhysicsJointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_prismatic_create")
    SetResultReal(result, world->CreatePrismaticJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                                      F(args, 7), B(args, 8), F(args, 9), F(args, 10), B(args, 11),
                                                      B(args, 12)));
}

void F_PhysicsJointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_pulley_create")
    SetResultReal(result, world->CreatePulleyJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                                   F(args, 7), F(args, 8), F(args, 9), F(args, 10), B(args, 11)));
}

void F_PhysicsJointWheelCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_wheel_create")
    SetResultReal(result, world->CreateWheelJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6),
                                                  F(args, 7), F(args, 8), F(args, 9), F(args, 10), B(args, 11)));
}

void F_PhysicsJointGearCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    SetResultReal(result, -1.0);
    CInstance* insts[2];
    for (int i = 0; i < 2; ++i) {
        insts[i] = ResolveInstance(I(args, i), self, other);
        if (insts[i] == nullptr) {
            QFError("Unable to find instance: %d", I(args, i));
            return;
        }
    }
    CPhysicsObject* a = insts[0]->m_pPhysicsObject;
    CPhysicsObject* b = insts[1]->m_pPhysicsObject;
    if (a == nullptr || b == nullptr) {
        if (RoomWorld() == nullptr) QFError("%s", kNoWorld);
        else QFError("physics_joint_gear_create: An instance does not have an associated physics representation");
        return;
    }
    CPhysicsJoint* j1 = CPhysicsJointFactory::FindJoint(unsigned(I(args, 2)));
    CPhysicsJoint* j2 = CPhysicsJointFactory::FindJoint(unsigned(I(args, 3)));
    if (j1 == nullptr || j2 == nullptr) {
        QFError("%s", kNoJoint);
        return;
    }
    CPhysicsWorld* world = NeedWorld();
    if (world == nullptr) return;
    SetResultReal(result, world->CreateGearJoint(a, b, j1, j2, F(args, 4)));
}

void F_PhysicsJointWeldCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_weld_create")
    SetResultReal(result, world->CreateWeldJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                                 B(args, 7)));
}

void F_PhysicsJointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int, Args args)
{
    JOINT_PROLOGUE("physics_joint_friction_create")
    SetResultReal(result, world->CreateFrictionJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)));
}

CPhysicsJoint* Joint(Args args)
{
    CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(unsigned(I(args, 0)));
    if (joint == nullptr) QFError("%s", kNoJoint);
    return joint;
}

void F_PhysicsJointEnableMotor(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsJoint* joint = Joint(args)) joint->EnableMotor(B(args, 1));
}

void F_PhysicsJointGetValue(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsJoint* joint = Joint(args)) SetResultReal(result, joint->GetValue(I(args, 1)));
}

void F_PhysicsJointSetValue(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsJoint* joint = Joint(args)) joint->SetValue(I(args, 1), F(args, 2));
}

void F_PhysicsJointDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (CPhysicsWorld* world = NeedWorld()) world->DeleteJoint(I(args, 0));
}

// ---------------------------------------------------------------- the order

const BuiltinRow kRows[] = {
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

    {"physics_particle_create", nullptr, 8},
    {"physics_particle_delete", nullptr, 1},
    {"physics_particle_delete_region_circle", nullptr, 3},
    {"physics_particle_delete_region_box", nullptr, 4},
    {"physics_particle_delete_region_poly", nullptr, 1},
    {"physics_particle_set_flags", nullptr, 2},
    {"physics_particle_set_category_flags", nullptr, 2},
    {"physics_particle_draw", nullptr, 4},
    {"physics_particle_draw_ext", nullptr, 9},
    {"physics_particle_count", nullptr, 0},
    {"physics_particle_get_data", nullptr, 2},
    {"physics_particle_get_data_particle", nullptr, 3},
    {"physics_particle_group_begin", nullptr, 12},
    {"physics_particle_group_circle", nullptr, 2},
    {"physics_particle_group_box", nullptr, 3},
    {"physics_particle_group_polygon", nullptr, 1},
    {"physics_particle_group_add_point", nullptr, 3},
    {"physics_particle_group_end", nullptr, 0},
    {"physics_particle_group_join", nullptr, 2},
    {"physics_particle_group_delete", nullptr, 1},
    {"physics_particle_group_count", nullptr, 1},
    {"physics_particle_group_get_data", nullptr, 3},
    {"physics_particle_group_get_mass", nullptr, 1},
    {"physics_particle_group_get_inertia", nullptr, 1},
    {"physics_particle_group_get_centre_x", nullptr, 1},
    {"physics_particle_group_get_centre_y", nullptr, 1},
    {"physics_particle_group_get_vel_x", nullptr, 1},
    {"physics_particle_group_get_vel_y", nullptr, 1},
    {"physics_particle_group_get_ang_vel", nullptr, 1},
    {"physics_particle_group_get_x", nullptr, 1},
    {"physics_particle_group_get_y", nullptr, 1},
    {"physics_particle_group_get_angle", nullptr, 1},
    {"physics_particle_set_group_flags", nullptr, 2},
    {"physics_particle_get_group_flags", nullptr, 1},
    {"physics_particle_get_max_count", nullptr, 0},
    {"physics_particle_get_radius", nullptr, 0},
    {"physics_particle_get_density", nullptr, 0},
    {"physics_particle_get_damping", nullptr, 0},
    {"physics_particle_get_gravity_scale", nullptr, 0},
    {"physics_particle_set_max_count", nullptr, 1},
    {"physics_particle_set_radius", nullptr, 1},
    {"physics_particle_set_density", nullptr, 1},
    {"physics_particle_set_damping", nullptr, 1},
    {"physics_particle_set_gravity_scale", nullptr, 1},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 100, "the physics area registers 100 built-ins");

}  // namespace

void InitPhysicsFunctions() { RegisterRows(kRows); }
