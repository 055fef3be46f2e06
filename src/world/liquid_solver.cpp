// The liquid-particle solver: grid, pairs, pressure, the particle kinds, bodies and
// rigid groups (see liquid_solver.h).
#include "world/liquid_solver.h"

#include <cmath>
#include <type_traits>

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include "world/physics_particles.h"

namespace {

// Strengths of the relaxation, each the share of its error taken out in one step.
constexpr float kPressure = 0.05f;                // velocity per unit of excess weight, in diameters a step
constexpr float kRestWeight = 1.0f;               // weight of a particle inside a filled group
constexpr float kMaxExcess = 4.0f;                // excess weight beyond which pressure stops growing
constexpr float kPairRest = 0.25f;                // weight of a pair at a filled group's spacing
constexpr float kViscous = 0.25f;
constexpr float kPowder = 0.5f;
constexpr float kPowderFriction = 0.6f;           // Coulomb coefficient between grains
constexpr float kTensile = 2.0f;
constexpr float kSpring = 0.25f;
constexpr float kElastic = 0.25f;
constexpr float kEjection = 0.5f;                 // push out of a solid group, in diameters a step
constexpr float kBodyPush = 0.5f;                 // share of an overlap with a body undone a step
constexpr size_t kMaxPairsAhead = 32;            // a heap's pairs per particle; water has a few
constexpr float kLongestStep = 1.0f / 60.0f;     // seconds
constexpr float kGridLimit = float(1 << 28);      // cells beyond are clamped

b2Vec2 Perp(b2Vec2 n) { return b2Vec2(-n.y, n.x); }

// How close a particle comes to a body: its radius and up to 2% more, differing
// from particle to particle as a rough surface would. Particles against a wall then
// never line up exactly, and a column of them stacked on the wall falls over as it
// would in a liquid instead of standing on its exact alignment.
float Reach(float radius, int32_t particle)
{
    return radius * (1.0f + 0.02f * float((uint32_t(particle) * 0x9E3779B1u) >> 8) / float(1u << 24));
}

// A direction for two particles on the same spot, differing from pair to pair so
// that a heap spreads every way rather than along one line.
b2Vec2 ParticleSeparation(int32_t a, int32_t b)
{
    const uint32_t h = (uint32_t(a) * 0x9E3779B1u) ^ (uint32_t(b) * 0x85EBCA77u);
    const float angle = float(h >> 8) * (2.0f * b2_pi / float(1u << 24));
    return b2Vec2(std::cos(angle), std::sin(angle));
}

bool Flagged(const CPhysicsParticleGroup* g, uint32_t bit) { return g != nullptr && (g->groupFlags & bit) != 0; }

class FixtureCollector : public b2QueryCallback {
public:
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!fixture->IsSensor()) fixtures.push_back(fixture);
        return true;
    }
};

// The point of segment [a, b] nearest to p.
b2Vec2 NearestOnSegment(b2Vec2 a, b2Vec2 b, b2Vec2 p)
{
    const b2Vec2 e = b - a;
    const float len2 = b2Dot(e, e);
    const float t = len2 > 0.0f ? std::clamp(b2Dot(p - a, e) / len2, 0.0f, 1.0f) : 0.0f;
    return a + t * e;
}

// Signed distance from the fixture child's surface to p (negative inside), with the
// surface point and the outward normal there; false when there is no direction.
// `from` is where the particle came from, which tells the side of a one-sided edge.
bool SurfaceDistance(const b2Fixture* fixture, int32_t child, b2Vec2 p, b2Vec2 from, float* distance, b2Vec2* point,
                     b2Vec2* normal)
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    const b2Vec2 local = b2MulT(xf, p);
    b2Vec2 near, out;                             // local: nearest point of the shape's core, way out
    float depth = 0.0f;                           // distance from the core, < 0 inside a polygon
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        near = static_cast<const b2CircleShape*>(shape)->m_p;
        out = local - near;
        depth = out.Normalize();
        if (depth <= b2_epsilon) out.Set(0.0f, -1.0f);
        break;
    }
    case b2Shape::e_polygon: {
        const auto* poly = static_cast<const b2PolygonShape*>(shape);
        float best = -b2_maxFloat;
        int32_t edge = 0;
        for (int32_t k = 0; k < poly->m_count; ++k) {
            const float s = b2Dot(poly->m_normals[k], local - poly->m_vertices[k]);
            if (s > best) best = s, edge = k;
        }
        if (best <= 0.0f) {                       // inside: out through the nearest side
            out = poly->m_normals[edge];
            depth = best;
            near = local - best * out;
            break;
        }
        depth = b2_maxFloat;
        for (int32_t k = 0; k < poly->m_count; ++k) {
            const b2Vec2 q = NearestOnSegment(poly->m_vertices[k], poly->m_vertices[(k + 1) % poly->m_count], local);
            const float d = b2Distance(q, local);
            if (d < depth) depth = d, near = q;
        }
        out = depth > b2_epsilon ? (1.0f / depth) * (local - near) : poly->m_normals[edge];
        break;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
        b2EdgeShape edge;
        if (shape->GetType() == b2Shape::e_edge) edge = *static_cast<const b2EdgeShape*>(shape);
        else static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        near = NearestOnSegment(edge.m_vertex1, edge.m_vertex2, local);
        out = local - near;
        depth = out.Normalize();
        if (depth <= b2_epsilon) {
            // On the edge: it leaves by the side it came from.
            out = Perp(edge.m_vertex2 - edge.m_vertex1);
            if (out.Normalize() <= b2_epsilon) return false;
            if (b2Dot(out, b2MulT(xf, from) - local) < 0.0f) out = -out;
        }
        break;
    }
    default: return false;
    }
    const float skin = shape->m_radius;
    *distance = depth - skin;
    *normal = b2Mul(xf.q, out);
    *point = b2Mul(xf, near + skin * out);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- grid

int32_t CLiquidGrid::CellOf(float coordinate, float inverseCell)
{
    float f = std::floor(coordinate * inverseCell);
    if (!(f >= -kGridLimit)) f = -kGridLimit;     // also a value that is not a number
    if (!(f <= kGridLimit)) f = kGridLimit;
    return int32_t(f);
}

size_t CLiquidGrid::LowerBound(uint64_t code) const
{
    return size_t(std::lower_bound(m_codes.begin(), m_codes.end(), code) - m_codes.begin());
}

void CLiquidGrid::Build(const std::vector<b2Vec2>& positions, float cell)
{
    const size_t n = positions.size();
    m_cell = cell;
    m_inverse = 1.0f / cell;
    m_lowX = m_lowY = int32_t(kGridLimit);
    m_highX = m_highY = -int32_t(kGridLimit);
    std::vector<int32_t>& xs = m_scratchIndices;
    xs.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const int32_t cx = CellOf(positions[i].x, m_inverse), cy = CellOf(positions[i].y, m_inverse);
        m_lowX = std::min(m_lowX, cx), m_highX = std::max(m_highX, cx);
        m_lowY = std::min(m_lowY, cy), m_highY = std::max(m_highY, cy);
        xs[2 * i] = cx, xs[2 * i + 1] = cy;
    }
    // Two cells of margin on the right keep a row's last cell and the next row's
    // first apart, so a sweep never takes one for the other's neighbour.
    m_width = uint64_t(int64_t(m_highX) - m_lowX) + 3;
    m_codes.resize(n);
    m_indices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_codes[i] = Code(xs[2 * i], xs[2 * i + 1]);
        m_indices[i] = int32_t(i);
    }
    // Least significant digit first, eleven bits a pass, as many passes as the
    // largest cell number needs.
    const uint64_t largest = n > 0 ? Code(m_highX, m_highY) : 0;
    m_scratchCodes.resize(n);
    std::vector<int32_t>& otherIndices = m_sortIndices;
    otherIndices.resize(n);
    constexpr int kBits = 11;
    constexpr size_t kDigits = size_t(1) << kBits;
    uint32_t counts[kDigits];
    for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += kBits) {
        std::fill(std::begin(counts), std::end(counts), 0u);
        for (size_t i = 0; i < n; ++i) ++counts[(m_codes[i] >> shift) & (kDigits - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint32_t at = counts[(m_codes[i] >> shift) & (kDigits - 1)]++;
            m_scratchCodes[at] = m_codes[i];
            otherIndices[at] = m_indices[i];
        }
        m_codes.swap(m_scratchCodes);
        m_indices.swap(otherIndices);
    }
    m_sorted.resize(n);
    for (size_t k = 0; k < n; ++k) m_sorted[k] = positions[size_t(m_indices[k])];
}

void CLiquidGrid::FindPairs(std::vector<LiquidPair>& pairs) const
{
    pairs.clear();
    const float reach2 = m_cell * m_cell;
    const size_t n = m_codes.size();
    // Particles heaped on one spot (a script may make thousands there) would give
    // pairs by the square of their number: each takes at most kMaxPairsAhead.
    size_t found = 0;
    auto consider = [&](size_t k, size_t m) {
        const b2Vec2 d = m_sorted[m] - m_sorted[k];
        const float d2 = b2Dot(d, d);
        if (!(d2 < reach2)) return;
        ++found;
        const float dist = std::sqrt(d2);
        int32_t a = m_indices[k], b = m_indices[m];
        b2Vec2 normal = dist > b2_epsilon ? (1.0f / dist) * d : ParticleSeparation(a, b);
        if (a > b) std::swap(a, b), normal = -normal;
        pairs.push_back({a, b, 1.0f - dist * m_inverse, normal});
    };
    // Each particle meets the rest of its cell and the cell to its right (both
    // after it in the sorted order), then the three cells below, whose start only
    // moves forward as the sweep does.
    size_t below = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint64_t code = m_codes[k];
        found = 0;
        for (size_t m = k + 1; m < n && m_codes[m] <= code + 1 && found < kMaxPairsAhead; ++m) consider(k, m);
        const uint64_t first = code + m_width - 1, last = code + m_width + 1;
        while (below < n && m_codes[below] < first) ++below;
        for (size_t m = below; m < n && m_codes[m] <= last && found < kMaxPairsAhead; ++m) consider(k, m);
    }
}

// ---------------------------------------------------------------- step

void CLiquidSolver::Step(CPhysicsParticleSystem& ps, float dt, b2Vec2 gravity, b2World* world)
{
    if (ps.Count() == 0 || !(dt > 0.0f) || !std::isfinite(dt)) return;
    // Longer steps are cut into parts of at most kLongestStep: what gravity packs
    // into one part then stays what pressure undoes in one.
    const int parts = int(std::min(std::ceil(dt / kLongestStep - 1e-3f), 8.0f));
    for (int k = 0; k < std::max(parts, 1); ++k) Part(ps, dt / float(std::max(parts, 1)), gravity, world);
}

void CLiquidSolver::Part(CPhysicsParticleSystem& ps, float dt, b2Vec2 gravity, b2World* world)
{
    const size_t n = size_t(ps.Count());
    m_diameter = 2.0f * ps.m_radius;
    const bool interact = m_diameter > 0.0f && std::isfinite(m_diameter);
    m_critical = m_diameter / dt;
    m_allFlags = 0;
    m_shares.resize(n);
    const b2Vec2 fall = (dt * ps.m_gravityScale) * gravity;
    for (size_t i = 0; i < n; ++i) {
        m_allFlags |= ps.m_flags[i];
        const bool wall = (ps.m_flags[i] & PHYSICS_PARTICLE_WALL) != 0;
        m_shares[i] = wall ? 0.0f : 1.0f;
        if (wall) ps.m_velocities[i].SetZero();
        else if (std::isfinite(fall.x) && std::isfinite(fall.y)) ps.m_velocities[i] += fall;
    }
    m_anyGroupFlags = false;
    for (const auto& g : ps.Groups()) m_anyGroupFlags |= (g->groupFlags & (PHYSICS_PARTICLE_GROUP_SOLID | PHYSICS_PARTICLE_GROUP_RIGID)) != 0;
    m_previous = ps.m_positions;
    m_pairs.clear();
    m_contacts.clear();
    if (interact) {
        m_grid.Build(ps.m_positions, m_diameter);
        m_grid.FindPairs(m_pairs);
        FindBodyContacts(ps, world, dt);
        Pressure(ps);
        PairKinds(ps);
        Springs(ps, dt);
        LimitSpeeds(ps);
        Bodies(ps, dt);
    }
    Rigid(ps, dt);
    Move(ps, dt);
    if (interact) MixColours(ps);
}

void CLiquidSolver::FindBodyContacts(const CPhysicsParticleSystem& ps, b2World* world, float dt)
{
    if (world == nullptr || world->GetBodyCount() == 0) return;
    const float radius = 0.5f * m_diameter, reach = radius + m_diameter;   // a move is at most a diameter
    b2AABB all;
    all.lowerBound.Set(b2_maxFloat, b2_maxFloat);
    all.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
    for (const b2Vec2& p : ps.m_positions) {
        all.lowerBound = b2Min(all.lowerBound, p);
        all.upperBound = b2Max(all.upperBound, p);
    }
    const b2Vec2 margin(reach, reach);
    all.lowerBound -= margin;
    all.upperBound += margin;
    if (!all.IsValid()) return;
    FixtureCollector found;
    world->QueryAABB(&found, all);
    for (b2Fixture* fixture : found.fixtures) {
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            const b2AABB& box = fixture->GetAABB(child);
            const b2Vec2 lower = box.lowerBound - margin, upper = box.upperBound + margin;
            m_grid.ForEachInBox(lower, upper, [&](int32_t i) {
                const b2Vec2 p = ps.m_positions[size_t(i)];
                if ((ps.m_flags[size_t(i)] & PHYSICS_PARTICLE_WALL) || p.x < lower.x || p.y < lower.y || p.x > upper.x ||
                    p.y > upper.y)
                    return;
                BodyContact c{i, fixture, child, 0.0f, {}, {}};
                if (SurfaceDistance(fixture, child, p, p - dt * ps.m_velocities[size_t(i)], &c.distance,
                                    &c.point, &c.normal) &&
                    c.distance < reach)
                    m_contacts.push_back(c);
            });
        }
    }
}

void CLiquidSolver::Pressure(CPhysicsParticleSystem& ps)
{
    const size_t n = ps.m_positions.size();
    m_weights.assign(n, 0.0f);
    for (const LiquidPair& p : m_pairs) {
        m_weights[size_t(p.a)] += p.weight;
        m_weights[size_t(p.b)] += p.weight;
    }
    for (float& w : m_weights) w = kPressure * std::min(std::max(w - kRestWeight, 0.0f), kMaxExcess);
    m_pushes.resize(m_pairs.size());
    const float damping = std::isfinite(ps.m_damping) ? std::clamp(ps.m_damping, 0.0f, 1.0f) : 0.0f;
    std::vector<b2Vec2>& v = ps.m_velocities;
    // Pressure pushes apart; damping takes out part of an approach. Without wall
    // particles every pair splits its push evenly, which spares the most common
    // case the shares.
    auto pairs = [&](auto walls) {
        for (size_t k = 0; k < m_pairs.size(); ++k) {
            const LiquidPair& p = m_pairs[k];
            const size_t a = size_t(p.a), b = size_t(p.b);
            const float approach = b2Dot(v[b] - v[a], p.normal);
            const float push =
                p.weight * (2.0f * m_critical * (m_weights[a] + m_weights[b]) - damping * std::min(approach, 0.0f));
            m_pushes[k] = push;
            if constexpr (decltype(walls)::value) {
                const float sa = m_shares[a], sb = m_shares[b], split = sa + sb;
                if (split == 0.0f) {
                    m_pushes[k] = 0.0f;
                    continue;
                }
                const b2Vec2 dv = (push / split) * p.normal;
                v[a] -= sa * dv;
                v[b] += sb * dv;
            } else {
                const b2Vec2 dv = (0.5f * push) * p.normal;
                v[a] -= dv;
                v[b] += dv;
            }
        }
    };
    if (m_allFlags & PHYSICS_PARTICLE_WALL) pairs(std::true_type());
    else pairs(std::false_type());
}

void CLiquidSolver::PairKinds(CPhysicsParticleSystem& ps)
{
    const uint32_t kinds = PHYSICS_PARTICLE_VISCOUS | PHYSICS_PARTICLE_POWDER | PHYSICS_PARTICLE_TENSILE;
    if ((m_allFlags & kinds) == 0 && !m_anyGroupFlags) return;
    std::vector<b2Vec2>& v = ps.m_velocities;
    for (size_t k = 0; k < m_pairs.size(); ++k) {
        const LiquidPair& p = m_pairs[k];
        const size_t a = size_t(p.a), b = size_t(p.b);
        const float sa = m_shares[a], sb = m_shares[b], split = sa + sb;
        if (split == 0.0f) continue;
        const uint32_t either = ps.m_flags[a] | ps.m_flags[b], both = ps.m_flags[a] & ps.m_flags[b];
        // Velocity shared between neighbours.
        if (either & PHYSICS_PARTICLE_VISCOUS) {
            const b2Vec2 dv = (kViscous * p.weight / split) * (v[b] - v[a]);
            v[a] += sa * dv;
            v[b] -= sb * dv;
        }
        float push = 0.0f;
        // Grains repel once closer than their spacing and never pull.
        if ((either & PHYSICS_PARTICLE_POWDER) && p.weight > kPairRest)
            push += kPowder * m_critical * (p.weight - kPairRest);
        // Surface tension: a pair pulls together beyond its spacing, pushes inside it.
        if (both & PHYSICS_PARTICLE_TENSILE) push += kTensile * m_critical * p.weight * (p.weight - kPairRest);
        // Nothing from outside a solid group comes closer, and what is in goes out.
        const CPhysicsParticleGroup *ga = ps.m_groupOf[a], *gb = ps.m_groupOf[b];
        if (ga != gb && (Flagged(ga, PHYSICS_PARTICLE_GROUP_SOLID) || Flagged(gb, PHYSICS_PARTICLE_GROUP_SOLID))) {
            const float approach = b2Dot(v[b] - v[a], p.normal);
            push += kEjection * m_critical * p.weight - std::min(approach, 0.0f);
        }
        if (push != 0.0f) {
            const b2Vec2 dv = (push / split) * p.normal;
            v[a] -= sa * dv;
            v[b] += sb * dv;
            m_pushes[k] += std::max(push, 0.0f);
        }
        // Grains rub: the sliding between them is stopped up to the friction the
        // pair's normal push allows.
        if (either & PHYSICS_PARTICLE_POWDER) {
            const b2Vec2 t = Perp(p.normal);
            const float slide = b2Dot(v[b] - v[a], t);
            const float limit = kPowderFriction * m_pushes[k];
            const float stop = std::clamp(-slide, -limit, limit);
            const b2Vec2 dv = (stop / split) * t;
            v[a] -= sa * dv;
            v[b] += sb * dv;
        }
    }
}

void CLiquidSolver::Springs(CPhysicsParticleSystem& ps, float dt)
{
    if ((m_allFlags & (PHYSICS_PARTICLE_SPRING | PHYSICS_PARTICLE_ELASTIC)) == 0) return;
    const float inverse = 1.0f / dt;
    std::vector<b2Vec2>& v = ps.m_velocities;
    auto ahead = [&](int32_t i) { return ps.m_positions[size_t(i)] + dt * v[size_t(i)]; };
    for (const CPhysicsParticleSpring& s : ps.m_springs) {
        const size_t a = size_t(s.a), b = size_t(s.b);
        if ((ps.m_flags[a] & ps.m_flags[b] & PHYSICS_PARTICLE_SPRING) == 0) continue;
        const float split = m_shares[a] + m_shares[b];
        const b2Vec2 d = ahead(s.b) - ahead(s.a);
        const float len = d.Length();
        if (split == 0.0f || len <= b2_epsilon) continue;
        const float k = std::clamp(kSpring * s.strength, 0.0f, 1.0f);
        const b2Vec2 dv = (k * (len - s.length) / len * inverse / split) * d;
        v[a] += m_shares[a] * dv;
        v[b] -= m_shares[b] * dv;
    }
    for (const CPhysicsParticleTriad& t : ps.m_triads) {
        const int32_t ids[3] = {t.a, t.b, t.c};
        if ((ps.m_flags[size_t(t.a)] & ps.m_flags[size_t(t.b)] & ps.m_flags[size_t(t.c)] & PHYSICS_PARTICLE_ELASTIC) == 0)
            continue;
        b2Vec2 q[3];
        for (int k = 0; k < 3; ++k) q[k] = ahead(ids[k]);
        const b2Vec2 centre = (1.0f / 3.0f) * (q[0] + q[1] + q[2]);
        // The rotation that best lays the rest triangle over the current one.
        float sine = 0.0f, cosine = 0.0f;
        for (int k = 0; k < 3; ++k) {
            sine += b2Cross(t.rest[size_t(k)], q[k] - centre);
            cosine += b2Dot(t.rest[size_t(k)], q[k] - centre);
        }
        const float norm = std::sqrt(sine * sine + cosine * cosine);
        if (norm <= b2_epsilon) continue;
        b2Rot r;
        r.s = sine / norm;
        r.c = cosine / norm;
        const float k = std::clamp(kElastic * t.strength, 0.0f, 1.0f) * inverse;
        for (int c = 0; c < 3; ++c) {
            const size_t i = size_t(ids[c]);
            v[i] += (k * m_shares[i]) * (centre + b2Mul(r, t.rest[size_t(c)]) - q[c]);
        }
    }
}

void CLiquidSolver::LimitSpeeds(CPhysicsParticleSystem& ps)
{
    // A particle moves at most a diameter a step, or it could pass through its neighbours.
    const float limit2 = m_critical * m_critical;
    for (b2Vec2& v : ps.m_velocities) {
        const float s2 = b2Dot(v, v);
        if (s2 > limit2) v *= m_critical / std::sqrt(s2);
        else if (!(s2 >= 0.0f)) v.SetZero();
    }
}

void CLiquidSolver::Bodies(CPhysicsParticleSystem& ps, float dt)
{
    const float radius = 0.5f * m_diameter, inverse = 1.0f / dt;
    const float mass = ps.ParticleMass();
    if (!(mass > 0.0f)) return;
    std::vector<b2Vec2>& v = ps.m_velocities;
    for (const BodyContact& c : m_contacts) {
        const size_t i = size_t(c.particle);
        b2Body* body = c.fixture->GetBody();
        const b2Vec2 rel = v[i] - body->GetLinearVelocityFromWorldPoint(c.point);
        const float approach = b2Dot(rel, c.normal);
        // Free to close the gap to one radius this step, no more; an overlap is
        // undone on the positions after the move, which gives no speed.
        const float least = std::min(Reach(radius, c.particle) - c.distance, 0.0f) * inverse;
        const uint32_t flags = ps.m_flags[i];
        // A viscous liquid sticks to what it touches: its sliding along the surface is taken out in part.
        if ((flags & PHYSICS_PARTICLE_VISCOUS) && c.distance < radius * 1.5f) {
            const b2Vec2 t = Perp(c.normal);
            const b2Vec2 dv = (-kViscous * b2Dot(rel, t)) * t;
            v[i] += dv;
            if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * dv, c.point, true);
        }
        if (approach >= least) continue;
        // The change of the normal speed, shared by the particle and the body by mass.
        float bodyShare = 0.0f;
        if (body->GetType() == b2_dynamicBody) {
            const float arm = b2Cross(c.point - body->GetWorldCenter(), c.normal);
            const float inertia = body->GetInertia() - body->GetMass() * b2Dot(body->GetLocalCenter(), body->GetLocalCenter());
            bodyShare = (body->GetMass() > 0.0f ? 1.0f / body->GetMass() : 0.0f) +
                        (inertia > 0.0f ? arm * arm / inertia : 0.0f);
        }
        const float impulse = (least - approach) / (1.0f / mass + bodyShare);
        b2Vec2 dv = (impulse / mass) * c.normal;
        // Grains grip the surface as far as the fixture's friction allows.
        if (flags & PHYSICS_PARTICLE_POWDER) {
            const b2Vec2 t = Perp(c.normal);
            const float limit = c.fixture->GetFriction() * impulse / mass;
            dv += std::clamp(-b2Dot(rel, t), -limit, limit) * t;
        }
        v[i] += dv;
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * dv, c.point, true);
    }
}

void CLiquidSolver::Rigid(CPhysicsParticleSystem& ps, float dt)
{
    if (!m_anyGroupFlags) return;
    std::vector<b2Vec2>& p = ps.m_positions;
    std::vector<b2Vec2>& v = ps.m_velocities;
    for (const auto& owned : ps.Groups()) {
        CPhysicsParticleGroup* g = owned.get();
        if (!Flagged(g, PHYSICS_PARTICLE_GROUP_RIGID) || g->count == 0) continue;
        const size_t first = size_t(g->first), last = first + size_t(g->count);
        b2Vec2 centre(0.0f, 0.0f), velocity(0.0f, 0.0f);
        for (size_t i = first; i < last; ++i) centre += p[i], velocity += v[i];
        centre *= 1.0f / float(g->count);
        velocity *= 1.0f / float(g->count);
        if (!g->rigidShapeKept) {
            const b2Rot back(-g->angle);
            for (size_t i = first; i < last; ++i) ps.m_rigidLocal[i] = b2Mul(back, p[i] - centre);
            g->rigidShapeKept = true;
        }
        // The group's momentum and angular momentum decide how it moves as one body.
        float spin = 0.0f, inertia = 0.0f;
        for (size_t i = first; i < last; ++i) {
            const b2Vec2 r = p[i] - centre;
            spin += b2Cross(r, v[i] - velocity);
            inertia += b2Dot(r, r);
        }
        const float omega = inertia > 0.0f ? spin / inertia : 0.0f;
        const float angle = g->angle + omega * dt;
        const b2Vec2 moved = centre + dt * velocity;
        const b2Rot turn(angle);
        for (size_t i = first; i < last; ++i) {
            if (m_shares[i] == 0.0f) continue;
            v[i] = (1.0f / dt) * (moved + b2Mul(turn, ps.m_rigidLocal[i]) - p[i]);
        }
        g->position = moved + b2Mul(b2Rot(omega * dt), g->position - centre);
        g->angle = angle;
    }
}

void CLiquidSolver::Move(CPhysicsParticleSystem& ps, float dt)
{
    std::vector<b2Vec2>& p = ps.m_positions;
    std::vector<b2Vec2>& v = ps.m_velocities;
    for (size_t i = 0; i < p.size(); ++i)
        if (m_shares[i] != 0.0f) p[i] += dt * v[i];
    // A particle from outside that ends the move deep in a solid group is put back
    // to the group's spacing from the particle it met.
    if (m_anyGroupFlags) {
        const float spacing = ps.Stride();
        for (const LiquidPair& pair : m_pairs) {
            const size_t a = size_t(pair.a), b = size_t(pair.b);
            const CPhysicsParticleGroup *ga = ps.m_groupOf[a], *gb = ps.m_groupOf[b];
            if (ga == gb || Flagged(ga, PHYSICS_PARTICLE_GROUP_SOLID) == Flagged(gb, PHYSICS_PARTICLE_GROUP_SOLID))
                continue;
            const size_t out = Flagged(ga, PHYSICS_PARTICLE_GROUP_SOLID) ? b : a, in = out == a ? b : a;
            if (m_shares[out] == 0.0f) continue;
            b2Vec2 d = p[out] - p[in];
            const float len = d.Normalize();
            if (len >= spacing) continue;
            if (len <= b2_epsilon) d = out == b ? pair.normal : -pair.normal;
            p[out] = p[in] + spacing * d;
        }
    }
    // A move that still crosses a body's surface ends on it, and a particle closer
    // than its radius to a surface is put back out; rigid groups answer bodies as a
    // whole through their velocities instead.
    const float radius = 0.5f * m_diameter;
    for (const BodyContact& c : m_contacts) {
        const size_t i = size_t(c.particle);
        if (Flagged(ps.m_groupOf[i], PHYSICS_PARTICLE_GROUP_RIGID)) continue;
        if (b2DistanceSquared(m_previous[i], p[i]) > 0.0f) {
            b2RayCastInput in{m_previous[i], p[i], 1.0f};
            b2RayCastOutput out;
            if (c.fixture->RayCast(&out, in, c.child)) {
                // Back onto the surface where the move met it; the slide along it stays.
                const b2Vec2 hit = m_previous[i] + out.fraction * (p[i] - m_previous[i]);
                p[i] += (b2Dot(hit - p[i], out.normal) + 0.01f * radius) * out.normal;
                v[i] -= std::min(b2Dot(v[i], out.normal), 0.0f) * out.normal;
            }
        }
        float distance;
        b2Vec2 point, normal;
        const float reach = Reach(radius, c.particle);
        if (SurfaceDistance(c.fixture, c.child, p[i], m_previous[i], &distance, &point, &normal) && distance < reach)
            p[i] += (kBodyPush * (reach - distance)) * normal;
    }
}

void CLiquidSolver::MixColours(CPhysicsParticleSystem& ps)
{
    if ((m_allFlags & PHYSICS_PARTICLE_COLOUR_MIXING) == 0) return;
    // Each touching pair of mixers meets halfway, which keeps the colours' sum.
    for (const LiquidPair& p : m_pairs) {
        if ((ps.m_flags[size_t(p.a)] & ps.m_flags[size_t(p.b)] & PHYSICS_PARTICLE_COLOUR_MIXING) == 0) continue;
        auto& ca = ps.m_colours[size_t(p.a)];
        auto& cb = ps.m_colours[size_t(p.b)];
        for (size_t k = 0; k < 4; ++k) {
            const int d = (int(cb[k]) - int(ca[k])) / 2;
            ca[k] = uint8_t(int(ca[k]) + d);
            cb[k] = uint8_t(int(cb[k]) - d);
        }
    }
}
