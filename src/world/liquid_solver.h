// The liquid-particle solver: one step of a physics world's particles. Neighbour
// pairs come from a grid of particle-diameter cells, the particles sorted by cell
// and the rows swept; each particle's weight
// (the summed closeness of its neighbours) gives its pressure and the damping of
// approaching pairs; then the particle kinds (viscous, powder, tensile, spring,
// elastic, colour mixing), solid groups, contacts with the world's bodies in both
// directions, and rigid groups moved as one body. Velocities change first; the
// positions follow, so a step is the velocity-level relaxation of the textbooks'
// position-based fluids with a pressure from particle weight as in SPH.
//
// Wall particles never move. Speeds are held below a diameter a step, and a step
// longer than 1/60 s is taken in parts, which keeps it stable at any update speed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <box2d/b2_math.h>

class b2Fixture;
class b2World;
class CPhysicsParticleSystem;

// A pair of particles closer than a diameter: a < b.
struct LiquidPair {
    int32_t a, b;
    float weight;                                 // 1 - distance / diameter, in (0, 1]
    b2Vec2 normal;                                // unit, from a towards b
};

// A grid of square cells: the particles sorted by cell, row by row, and every pair
// closer than the cell size, found by sweeping the sorted cells. Cell coordinates
// are clamped before they become integers, so no position (however far or not a
// number) overflows one.
class CLiquidGrid {
public:
    void Build(const std::vector<b2Vec2>& positions, float cell);
    void FindPairs(std::vector<LiquidPair>& pairs) const;
    // The particles of the cells that meet the box (metres), each once.
    template <typename Visit>
    void ForEachInBox(b2Vec2 lower, b2Vec2 upper, Visit&& visit) const;

    static int32_t CellOf(float coordinate, float inverseCell);

private:
    // Cells numbered row by row over the box of cells that hold particles.
    uint64_t Code(int32_t cx, int32_t cy) const { return uint64_t(cy - m_lowY) * m_width + uint64_t(cx - m_lowX); }
    size_t LowerBound(uint64_t code) const;

    float m_cell = 0.0f, m_inverse = 0.0f;
    int32_t m_lowX = 0, m_lowY = 0, m_highX = -1, m_highY = -1;   // cells that hold particles
    uint64_t m_width = 0;                         // cells in a row
    std::vector<uint64_t> m_codes;                // sorted cell numbers
    std::vector<int32_t> m_indices;               // the particle of each
    std::vector<b2Vec2> m_sorted;                 // its position
    std::vector<uint64_t> m_scratchCodes;         // for the sort
    std::vector<int32_t> m_scratchIndices;        // cell coordinates while building
    std::vector<int32_t> m_sortIndices;           // the other half of the sort
};

class CLiquidSolver {
public:
    void Step(CPhysicsParticleSystem& ps, float dt, b2Vec2 gravity, b2World* world);

private:
    struct BodyContact {
        int32_t particle;
        b2Fixture* fixture;
        int32_t child;
        float distance;                           // particle centre to surface, metres; < 0 inside
        b2Vec2 normal;                            // unit, out of the body
        b2Vec2 point;                             // on the body's surface
    };
    void Part(CPhysicsParticleSystem& ps, float dt, b2Vec2 gravity, b2World* world);   // one part of a step
    void FindBodyContacts(const CPhysicsParticleSystem& ps, b2World* world, float dt);
    void Pressure(CPhysicsParticleSystem& ps);
    void LimitSpeeds(CPhysicsParticleSystem& ps);
    void PairKinds(CPhysicsParticleSystem& ps);
    void Bodies(CPhysicsParticleSystem& ps, float dt);
    void Springs(CPhysicsParticleSystem& ps, float dt);
    void Rigid(CPhysicsParticleSystem& ps, float dt);
    void Move(CPhysicsParticleSystem& ps, float dt);
    void MixColours(CPhysicsParticleSystem& ps);

    CLiquidGrid m_grid;
    std::vector<LiquidPair> m_pairs;
    std::vector<float> m_pushes;                  // normal velocity change of each pair this step
    std::vector<float> m_weights;                 // per particle: its weight, then its pressure
    std::vector<float> m_shares;                  // per particle: 1, or 0 for a wall particle
    std::vector<BodyContact> m_contacts;          // particle near a fixture, within a move
    std::vector<b2Vec2> m_previous;               // positions at the start of the step
    float m_diameter = 0.0f, m_critical = 0.0f;   // metres; metres per second (a diameter a step)
    uint32_t m_allFlags = 0;                      // every particle's flags together
    bool m_anyGroupFlags = false;                 // some group is solid or rigid
};

template <typename Visit>
void CLiquidGrid::ForEachInBox(b2Vec2 lower, b2Vec2 upper, Visit&& visit) const
{
    if (m_codes.empty()) return;
    const int32_t x0 = std::max(CellOf(lower.x, m_inverse), m_lowX), x1 = std::min(CellOf(upper.x, m_inverse), m_highX);
    const int32_t y0 = std::max(CellOf(lower.y, m_inverse), m_lowY), y1 = std::min(CellOf(upper.y, m_inverse), m_highY);
    if (x0 > x1 || y0 > y1) return;
    // A box of more rows than particles is cheaper to answer particle by particle.
    if (size_t(y1 - y0) >= m_codes.size()) {
        for (size_t k = 0; k < m_codes.size(); ++k) {
            const int32_t cx = int32_t(m_codes[k] % m_width) + m_lowX, cy = int32_t(m_codes[k] / m_width) + m_lowY;
            if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) visit(m_indices[k]);
        }
        return;
    }
    for (int32_t cy = y0; cy <= y1; ++cy) {
        const uint64_t last = Code(x1, cy);
        for (size_t k = LowerBound(Code(x0, cy)); k < m_codes.size() && m_codes[k] <= last; ++k) visit(m_indices[k]);
    }
}
