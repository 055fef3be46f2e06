// The liquid particles of a physics world: particles (position, velocity, flags,
// colour, category) addressed by index, groups filled from a shape, deletes by
// index, group and region. The solver that moves them with the world's step is
// its own module, world/liquid_solver.h.
//
// Indices are kept dense: deleting particles moves the later ones down at once,
// and a group's particles stay together. Springs and triangles of elastic groups
// follow their particles through every such move.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/b2_math.h>

class b2World;
class CLiquidSolver;

// Particle flag bits the solver acts on (scripts pass every bit through; a word of
// 0 is plain water).
enum : uint32_t {
    PHYSICS_PARTICLE_ZOMBIE = 1u << 1,            // removed at the next step
    PHYSICS_PARTICLE_WALL = 1u << 2,              // never moves
    PHYSICS_PARTICLE_SPRING = 1u << 3,            // keeps its distance to its group neighbours
    PHYSICS_PARTICLE_ELASTIC = 1u << 4,           // keeps the shape of its group's triangles
    PHYSICS_PARTICLE_VISCOUS = 1u << 5,           // shares velocity with its neighbours
    PHYSICS_PARTICLE_POWDER = 1u << 6,            // granular: repels, rubs, never pulls
    PHYSICS_PARTICLE_TENSILE = 1u << 7,           // surface tension: neighbours attract
    PHYSICS_PARTICLE_COLOUR_MIXING = 1u << 8,     // exchanges colour with touching mixers
};
// Group flag bits.
enum : uint32_t {
    PHYSICS_PARTICLE_GROUP_SOLID = 1u << 0,       // other particles are kept out
    PHYSICS_PARTICLE_GROUP_RIGID = 1u << 1,       // moves and turns as one body
};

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
    b2Vec2 position = {0.0f, 0.0f};               // its transform: moved with a rigid group
    float angle = 0.0f;
    float strength = 1.0f;                        // scales its springs and triangles
    bool rigidShapeKept = false;                  // m_rigidLocal holds its particles' places
};

// Two particles held at their distance (spring particles of one group).
struct CPhysicsParticleSpring {
    int32_t a, b;
    float length;                                 // metres
    float strength;
};

// Three particles that keep their triangle's shape (elastic particles of one group).
struct CPhysicsParticleTriad {
    int32_t a, b, c;
    std::array<b2Vec2, 3> rest;                   // corners about their centroid, metres
    float strength;
};

class CPhysicsParticleSystem {
public:
    CPhysicsParticleSystem();
    ~CPhysicsParticleSystem();

    std::vector<b2Vec2> m_positions;              // metres
    std::vector<b2Vec2> m_velocities;             // metres per second
    std::vector<uint32_t> m_flags;
    std::vector<std::array<uint8_t, 4>> m_colours;   // r, g, b, a
    std::vector<int32_t> m_categories;            // the particles' integer user data
    std::vector<CPhysicsParticleGroup*> m_groupOf;   // null: in no group
    std::vector<b2Vec2> m_rigidLocal;             // place in its rigid group's frame, metres
    std::vector<CPhysicsParticleSpring> m_springs;
    std::vector<CPhysicsParticleTriad> m_triads;
    int32_t m_maxCount = 0;                       // 0 or below: no limit
    float m_radius = 1.0f;                        // metres
    float m_density = 1.0f;
    float m_damping = 1.0f;                       // share of an approach taken out per step
    float m_gravityScale = 1.0f;

    int Count() const { return int(m_positions.size()); }
    float ParticleMass() const;
    float Stride() const;                         // spacing of a filled group, metres

    // The new particle's index, or -1 at the maximum count or for a position or
    // velocity that is not finite.
    int Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, std::array<uint8_t, 4> colour, int32_t category);
    void Destroy(int index);
    // Fills the shape on a grid of 0.75 particle diameters; the new group (owned
    // here), or null when GroupRefusal gives a reason.
    CPhysicsParticleGroup* CreateGroup(const CPhysicsParticleGroupDef& def);
    // Why no group can be made from the definition, or null when one can.
    const char* GroupRefusal(const CPhysicsParticleGroupDef& def) const;
    void DestroyGroup(CPhysicsParticleGroup* group);   // its particles, then the group
    // b's particles join a, bound to a's where they meet; b is deleted.
    void JoinGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b);
    // Every particle inside the shape at the transform goes; the count removed.
    int DestroyInShape(const CPhysicsParticleShape& shape, b2Vec2 position, float angle);
    // Particles flagged as zombies go; the count removed.
    int DestroyZombies();
    const std::vector<std::unique_ptr<CPhysicsParticleGroup>>& Groups() const { return m_groups; }

    // Group properties (library units).
    float GroupMass(const CPhysicsParticleGroup* g) const;
    float GroupInertia(const CPhysicsParticleGroup* g) const;
    b2Vec2 GroupCentre(const CPhysicsParticleGroup* g) const;
    b2Vec2 GroupVelocity(const CPhysicsParticleGroup* g) const;
    float GroupAngularVelocity(const CPhysicsParticleGroup* g) const;

    // One solver step of dt seconds under the world's gravity, against its bodies.
    void Step(float dt, b2Vec2 gravity, b2World* world);

    static bool InsideShape(const CPhysicsParticleShape& shape, b2Vec2 local);
    // A group's shape reaches at most this many particle places from its centre.
    static constexpr int kMaxGroupSide = 500;

private:
    static bool ShapeReach(const CPhysicsParticleShape& shape, float* reach, std::vector<b2Vec2>* outline);
    void RemoveIf(const std::vector<bool>& gone);
    // Keeps the particles listed (old indices, in their new order) and drops the rest.
    void Reorder(const std::vector<int32_t>& order);
    void Reindex();                               // groups' ranges from m_groupOf
    // Springs and triangles between the particles [first, seam) and [seam, end) of
    // one group where they meet, as the fill made within each.
    void BindAcross(int32_t first, int32_t seam, int32_t end, float strength);
    std::vector<std::unique_ptr<CPhysicsParticleGroup>> m_groups;
    std::unique_ptr<CLiquidSolver> m_solver;      // scratch kept between steps
};
