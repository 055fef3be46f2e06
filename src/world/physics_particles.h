// The liquid particles of a physics world: particles (position, velocity, flags,
// colour, category) addressed by index, groups filled from a shape, deletes by
// index, group and region, and a small position-based solver that moves them with
// the world's step and keeps them out of bodies and apart from each other.
//
// Indices are kept dense: deleting particles moves the later ones down at once,
// and a group's particles stay together.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/b2_math.h>

class b2World;

// Particle flag bits the solver looks at (scripts pass every bit through).
enum : uint32_t { PHYSICS_PARTICLE_WALL = 1u << 2 };

struct CPhysicsParticleShape {
    enum Kind { None, Circle, Polygon } kind = None;
    float radius = 0.0f;                          // circle, metres, at (0, 0)
    std::vector<b2Vec2> points;                   // polygon, metres, up to 32 as added
};

struct CPhysicsParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position = {0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity = {0.0f, 0.0f};
    float angularVelocity = 0.0f;
    std::array<uint8_t, 4> colour = {0, 0, 0, 0};  // r, g, b, a
    float strength = 1.0f;
    CPhysicsParticleShape shape;                  // kept between groups
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

struct CPhysicsParticleGroup {
    int32_t first = 0;                            // particles [first, first + count)
    int32_t count = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position = {0.0f, 0.0f};               // the transform it was made with
    float angle = 0.0f;
};

class CPhysicsParticleSystem {
public:
    std::vector<b2Vec2> m_positions;              // metres
    std::vector<b2Vec2> m_velocities;             // metres per second
    std::vector<uint32_t> m_flags;
    std::vector<std::array<uint8_t, 4>> m_colours;   // r, g, b, a
    std::vector<int32_t> m_categories;            // the particles' integer user data
    std::vector<CPhysicsParticleGroup*> m_groupOf;   // null: in no group
    int32_t m_maxCount = 0;                       // 0: no limit
    float m_radius = 1.0f;                        // metres
    float m_density = 1.0f;
    float m_damping = 0.0f;
    float m_gravityScale = 1.0f;

    int Count() const { return int(m_positions.size()); }
    float ParticleMass() const;

    // The new particle's index, or -1 at the maximum count.
    int Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, std::array<uint8_t, 4> colour, int32_t category);
    void Destroy(int index);
    // Fills the shape on a grid of 0.75 particle diameters; the new group (owned
    // here), or null when the shape is not one a group can be made from.
    CPhysicsParticleGroup* CreateGroup(const CPhysicsParticleGroupDef& def);
    void DestroyGroup(CPhysicsParticleGroup* group);   // its particles, then the group
    void JoinGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b);   // b's particles join a; b is deleted
    // Every particle inside the shape at the transform goes; the count removed.
    int DestroyInShape(const CPhysicsParticleShape& shape, b2Vec2 position, float angle);

    // Group properties (library units).
    float GroupMass(const CPhysicsParticleGroup* g) const;
    float GroupInertia(const CPhysicsParticleGroup* g) const;
    b2Vec2 GroupCentre(const CPhysicsParticleGroup* g) const;
    b2Vec2 GroupVelocity(const CPhysicsParticleGroup* g) const;
    float GroupAngularVelocity(const CPhysicsParticleGroup* g) const;

    // One solver step of dt seconds under the world's gravity, against its bodies.
    void Step(float dt, b2Vec2 gravity, b2World* world);

    static bool InsideShape(const CPhysicsParticleShape& shape, b2Vec2 local);

private:
    void RemoveIf(const std::vector<bool>& gone);
    void Reindex();                               // groups' ranges from m_groupOf
    std::vector<std::unique_ptr<CPhysicsParticleGroup>> m_groups;
};
