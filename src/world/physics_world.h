// A room's physics world over the rigid-body library: unit conversion (room
// units, degrees and game steps against metres, radians and seconds), the step
// at the update speed with the write-back into instances, contacts turned into
// collision events, the 32 collision categories, bodies and joints.
//
// Relies on the runner for the collision-pair set, the object tree and events.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/b2_collision.h>
#include <box2d/b2_world.h>

#include "world/physics_fixture.h"
#include "world/physics_particles.h"

class IBuffer;
class CSprite;

class CInstance;
class CPhysicsObject;
class CPhysicsJoint;
class CRunnerContactListener;
class CPhysicsDebugRender;
struct CPhysicsBodyFixture;

constexpr float PHYSICS_PI = 3.1415927f;
constexpr int32_t PHYSICS_CATEGORY_SLOTS = 32;
constexpr int32_t PHYSICS_MAX_MANIFOLDS = 8;

// One pair of fixtures that touched during a game step, with every report of it.
struct CPhysicsContactEntry {
    int32_t manifoldCount = 0;                    // 1 to 8
    CPhysicsBodyFixture* fixtureA = nullptr;      // null once removed
    CPhysicsBodyFixture* fixtureB = nullptr;
    b2Manifold manifolds[PHYSICS_MAX_MANIFOLDS];
    b2WorldManifold worldManifolds[PHYSICS_MAX_MANIFOLDS];   // metres, normal from A to B
};

// The pairs of fixtures that touched during one game step, the latest pushed last.
// Emptied by dispatch and reused: its buffer only grows, by 10 entries at a time.
class ContactsStack {
public:
    ContactsStack();
    ~ContactsStack();
    ContactsStack(const ContactsStack&) = delete;
    ContactsStack& operator=(const ContactsStack&) = delete;

    // The contact's report joins its fixture pair's entry, or starts one.
    void Push(b2Contact* contact);
    // The last entry in use, taken off the stack, or null when it is empty; it stays
    // readable until the next push.
    CPhysicsContactEntry* Pop();
    void Clear() { m_count = 0; }
    // Nulls the fixture wherever an entry in use holds it.
    void InvalidateFixture(const CPhysicsBodyFixture* fixture);
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }

private:
    CPhysicsContactEntry* m_pEntries;             // from the memory manager
    int32_t m_count = 0;                          // entries in use
    int32_t m_capacity;                           // entries allocated
};

struct CPhysicsCategorySlot {
    int32_t objectIndex = -1;                     // -1: free
    uint64_t categoryBits = 0;                    // one bit
    uint64_t maskBits = 0;
};

class CPhysicsWorld {
public:
    float m_pixelToMetreScale;                    // metres per room unit
    int32_t m_updateSpeed;                        // library steps per simulated second
    int32_t m_iterations = 10;                    // velocity and position iterations
    bool m_paused = false;
    CPhysicsCategorySlot m_categories[PHYSICS_CATEGORY_SLOTS];

    CPhysicsWorld(float scale, int updateSpeed);
    explicit CPhysicsWorld(const CPhysicsWorld* other);   // scale, update speed, iterations and gravity
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    b2World* GetWorld() const { return m_pWorld.get(); }

    // One game step at the frame rate; paths too when some instance follows one.
    void Update(int frameRate, bool updatePaths);
    void SetGravity(float x, float y);            // metres per second squared
    bool SetPixelToMetreScale(float scale);       // refused (reported) unless above 0
    static void SetDebugMode(bool on);
    static bool GetDebugMode();
    // The library's check hook, which the stock library lacks: a check this side makes
    // for it fails with the check's text. In debug mode the text is raised as a runtime
    // error; otherwise it goes to the debug console. The caller refuses the operation.
    static void LibraryCheckFailed(const wchar_t* text);

    int BuildCollisionBits(int objectIndex);
    int AssignCollisionCategory(int objectIndex);
    int GetCollisionCategory(int objectIndex) const;

    // The fixture's index in the instance's physics object (made when it has none),
    // or -1. Offsets in room units.
    int CreateBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset, bool visualOffset);
    void DestroyBody(CPhysicsObject* object);
    bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const;

    void RegisterContactResult(b2Contact* contact);
    void InvalidateFixture(const CPhysicsBodyFixture* fixture);

    // Joints; positions and lengths in room units, angles in degrees. The id or -1.
    int CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                            bool collide);
    int CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                        float maxLength, bool collide);
    int CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                            bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide);
    int CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             float lower, float upper, bool limit, float maxMotorForce, float motorSpeed, bool motor,
                             bool collide);
    int CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1, float gx2, float gy2,
                          float lx1, float ly1, float lx2, float ly2, float ratio, bool collide);
    int CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY, bool motor,
                         float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
    int CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle, float frequency,
                        float dampingRatio, bool collide);
    int CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                            bool collide);
    int CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                        float ratio);
    void DeleteJoint(int id);

    // While a collision event of the world runs: the current contact's points
    // for an instance that owns one of its bodies (room units; normals point
    // away from the asking instance). 0 and false otherwise.
    int GetCurrentContactPointCount(const CInstance* instance) const;
    bool GetCurrentContactPosition(const CInstance* instance, int index, float* x, float* y) const;
    bool GetCurrentContactNormal(const CInstance* instance, int index, float* x, float* y) const;

    // The library's view of the world (script flags: 1 shapes, 2 joints, 4 centres
    // of mass, 8 bounding boxes, 64 broad-phase pairs), in room units.
    void DebugRender(unsigned flags);

    // Liquid particles; positions, lengths and velocities in room units, angles in
    // degrees, colours as scripts give them (red in the low byte) with an alpha 0..1.
    int CreateParticle(unsigned flags, float x, float y, float xv, float yv, unsigned colour, float alpha,
                       int category);
    void DeleteParticle(int index);
    void BeginParticleGroup(unsigned flags, unsigned groupFlags, float x, float y, float angle, float xv, float yv,
                            float angularVelocity, unsigned colour, float alpha, float strength, int category);
    void ParticleGroupCircle(float radius);
    void ParticleGroupBox(float halfWidth, float halfHeight);
    void ParticleGroupPoly();
    void ParticleGroupAddPoint(float x, float y);
    int EndParticleGroup();                       // the group id, or -1 when the shape holds no group
    void JoinParticleGroups(int a, int b);
    void DeleteParticleGroup(int id);
    void DeleteParticleCircleRegion(float x, float y, float radius);
    void DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlePolyRegion(const float* points, int count);   // count (x, y) pairs, at most 32 used
    void SetParticleFlags(int index, unsigned flags);
    void SetParticleCategoryFlags(int category, unsigned flags);
    void SetParticleGroupFlags(int id, unsigned flags);
    unsigned GetParticleGroupFlags(int id) const;
    int GetParticleGroupCount(int id) const;
    // Mass, inertia, centre x, centre y, velocity x, y, x, y, angular velocity, angle
    // (which: 0 to 9), in room units and degrees; 0 for no group.
    float GetParticleGroupValue(int id, int which) const;
    float GetParticleGroupMass(int id) const { return GetParticleGroupValue(id, 0); }
    float GetParticleGroupInertia(int id) const { return GetParticleGroupValue(id, 1); }
    float GetParticleGroupCentreX(int id) const { return GetParticleGroupValue(id, 2); }
    float GetParticleGroupCentreY(int id) const { return GetParticleGroupValue(id, 3); }
    float GetParticleGroupVelocityX(int id) const { return GetParticleGroupValue(id, 4); }
    float GetParticleGroupVelocityY(int id) const { return GetParticleGroupValue(id, 5); }
    float GetParticleGroupX(int id) const { return GetParticleGroupValue(id, 6); }
    float GetParticleGroupY(int id) const { return GetParticleGroupValue(id, 7); }
    float GetParticleGroupOmega(int id) const { return GetParticleGroupValue(id, 8); }
    float GetParticleGroupAngle(int id) const { return GetParticleGroupValue(id, 9); }
    // The particles [start, end) into the buffer at its position, which is kept.
    void GetParticleData(IBuffer* buffer, unsigned flags, int start, int end) const;
    void GetParticleData(IBuffer* buffer, unsigned flags) const { GetParticleData(buffer, flags, 0, GetParticleCount()); }
    void GetParticleDataParticle(int index, IBuffer* buffer, unsigned flags) const
    {
        GetParticleData(buffer, flags, index, index + 1);
    }
    void GetParticleDataGroup(int id, IBuffer* buffer, unsigned flags) const;
    int GetParticleCount() const { return m_pParticles->Count(); }
    // The selected particles (flags word 0 or sharing a bit; category 0 or equal) as
    // sprite quads of the frame; the second form scaled, turned (radians) and tinted.
    void DrawParticles(unsigned flags, int category, CSprite* sprite, int frame) const;
    void DrawParticlesExt(unsigned flags, int category, CSprite* sprite, int frame, float xScale, float yScale,
                          float angle, unsigned colour, float alpha) const;
    CPhysicsParticleSystem& Particles() { return *m_pParticles; }
    const CPhysicsParticleSystem& Particles() const { return *m_pParticles; }
    const CPhysicsParticleGroupDef& GroupDef() const { return m_groupDef; }
    int GroupSlots() const { return int(m_groupTable.size()); }

private:
    const CPhysicsParticleGroup* Group(int id) const;
    void UpdatePaths();
    void DispatchContactEvents();
    void RefreshFilters();
    const CPhysicsContactEntry* CurrentContactFor(const CInstance* instance, int index, int* point) const;

    class ContactFilter;

    ContactsStack m_contacts;
    CPhysicsContactEntry* m_pCurrent = nullptr;   // the popped entry whose events run
    std::unique_ptr<b2World> m_pWorld;
    std::unique_ptr<ContactFilter> m_pFilter;
    std::unique_ptr<CRunnerContactListener> m_pListener;
    std::unique_ptr<CPhysicsDebugRender> m_pDebugRender;
    std::unique_ptr<CPhysicsParticleSystem> m_pParticles;
    CPhysicsParticleGroupDef m_groupDef;          // filled between a group's begin and end
    std::vector<CPhysicsParticleGroup*> m_groupTable;   // id -> group; null: free
};
