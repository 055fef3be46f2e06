// Liquid particles and their groups, with a small position-based solver.
#include "world/physics_particles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include "world/physics_fixture.h"

namespace {

constexpr float kStride = 0.75f;                  // grid step of a filled group, in diameters

bool InsideConvex(const std::vector<b2Vec2>& hull, b2Vec2 p)
{
    if (hull.size() < 3) return false;
    for (size_t i = 0; i < hull.size(); ++i) {
        const b2Vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        if (b2Cross(b - a, p - a) < 0.0f) return false;
    }
    return true;
}

// The nearest solid fixture along a particle's move.
class ClosestHit : public b2RayCastCallback {
public:
    bool hit = false;
    b2Vec2 point, normal;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& p, const b2Vec2& n, float fraction) override
    {
        if (fixture->IsSensor()) return -1.0f;
        hit = true;
        point = p;
        normal = n;
        return fraction;
    }
};

}  // namespace

float CPhysicsParticleSystem::ParticleMass() const
{
    const float stride = kStride * 2.0f * m_radius;
    return m_density * stride * stride;
}

bool CPhysicsParticleSystem::InsideShape(const CPhysicsParticleShape& shape, b2Vec2 local)
{
    switch (shape.kind) {
    case CPhysicsParticleShape::Circle: return b2Dot(local, local) <= shape.radius * shape.radius;
    case CPhysicsParticleShape::Polygon: return InsideConvex(PhysicsConvexHull(shape.points), local);
    default: return false;
    }
}

int CPhysicsParticleSystem::Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, std::array<uint8_t, 4> colour,
                                   int32_t category)
{
    if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
    m_positions.push_back(position);
    m_velocities.push_back(velocity);
    m_flags.push_back(flags);
    m_colours.push_back(colour);
    m_categories.push_back(category);
    m_groupOf.push_back(nullptr);
    return Count() - 1;
}

void CPhysicsParticleSystem::RemoveIf(const std::vector<bool>& gone)
{
    size_t to = 0;
    for (size_t from = 0; from < m_positions.size(); ++from) {
        if (gone[from]) continue;
        m_positions[to] = m_positions[from];
        m_velocities[to] = m_velocities[from];
        m_flags[to] = m_flags[from];
        m_colours[to] = m_colours[from];
        m_categories[to] = m_categories[from];
        m_groupOf[to] = m_groupOf[from];
        ++to;
    }
    m_positions.resize(to);
    m_velocities.resize(to);
    m_flags.resize(to);
    m_colours.resize(to);
    m_categories.resize(to);
    m_groupOf.resize(to);
    Reindex();
}

void CPhysicsParticleSystem::Reindex()
{
    for (auto& g : m_groups) {
        g->first = Count();
        g->count = 0;
    }
    for (int i = 0; i < Count(); ++i) {
        CPhysicsParticleGroup* g = m_groupOf[size_t(i)];
        if (g == nullptr) continue;
        if (g->count == 0) g->first = i;
        ++g->count;
    }
}

void CPhysicsParticleSystem::Destroy(int index)
{
    if (index < 0 || index >= Count()) return;
    std::vector<bool> gone(m_positions.size(), false);
    gone[size_t(index)] = true;
    RemoveIf(gone);
}

CPhysicsParticleGroup* CPhysicsParticleSystem::CreateGroup(const CPhysicsParticleGroupDef& def)
{
    const CPhysicsParticleShape& shape = def.shape;
    std::vector<b2Vec2> outline;
    float reach = 0.0f;
    if (shape.kind == CPhysicsParticleShape::Circle) {
        reach = shape.radius;
    } else if (shape.kind == CPhysicsParticleShape::Polygon) {
        outline = PhysicsConvexHull(shape.points);
        if (outline.size() < 3) return nullptr;
        for (const b2Vec2& p : outline) reach = std::max({reach, std::fabs(p.x), std::fabs(p.y)});
    } else {
        return nullptr;
    }
    auto group = std::make_unique<CPhysicsParticleGroup>();
    CPhysicsParticleGroup* g = group.get();
    g->groupFlags = def.groupFlags;
    g->position = def.position;
    g->angle = def.angle;
    g->first = Count();
    const float stride = kStride * 2.0f * m_radius;
    const b2Rot rot(def.angle);
    const int steps = int(std::ceil(reach / stride));
    for (int iy = -steps; iy <= steps && stride > 0.0f; ++iy) {
        for (int ix = -steps; ix <= steps; ++ix) {
            const b2Vec2 local(ix * stride, iy * stride);
            const bool inside = shape.kind == CPhysicsParticleShape::Circle ? b2Dot(local, local) <= reach * reach
                                                                            : InsideConvex(outline, local);
            if (!inside) continue;
            const b2Vec2 p = def.position + b2Mul(rot, local);
            const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
            if (Create(def.flags, p, v, def.colour, def.userData) < 0) break;
            m_groupOf.back() = g;
        }
    }
    m_groups.push_back(std::move(group));
    Reindex();
    return g;
}

void CPhysicsParticleSystem::DestroyGroup(CPhysicsParticleGroup* group)
{
    std::vector<bool> gone(m_positions.size(), false);
    for (size_t i = 0; i < gone.size(); ++i) gone[i] = m_groupOf[i] == group;
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.get() == group; }),
                   m_groups.end());
    RemoveIf(gone);
}

void CPhysicsParticleSystem::JoinGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b)
{
    if (a == b) return;
    // b's particles move to just after a's, so that a's stay together.
    std::vector<size_t> order;
    for (size_t i = 0; i < m_positions.size(); ++i) {
        if (m_groupOf[i] == b) continue;
        order.push_back(i);
        const bool lastOfA = m_groupOf[i] == a && (i + 1 == m_positions.size() || m_groupOf[i + 1] != a);
        if (lastOfA)
            for (size_t j = 0; j < m_positions.size(); ++j)
                if (m_groupOf[j] == b) order.push_back(j);
    }
    if (a->count == 0)
        for (size_t j = 0; j < m_positions.size(); ++j)
            if (m_groupOf[j] == b) order.push_back(j);
    auto permute = [&](auto& v) {
        auto copy = v;
        for (size_t k = 0; k < order.size(); ++k) v[k] = copy[order[k]];
    };
    permute(m_positions);
    permute(m_velocities);
    permute(m_flags);
    permute(m_colours);
    permute(m_categories);
    permute(m_groupOf);
    for (auto& owner : m_groupOf)
        if (owner == b) owner = a;
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.get() == b; }),
                   m_groups.end());
    Reindex();
}

int CPhysicsParticleSystem::DestroyInShape(const CPhysicsParticleShape& shape, b2Vec2 position, float angle)
{
    const b2Transform xf(position, b2Rot(angle));
    std::vector<bool> gone(m_positions.size(), false);
    int removed = 0;
    const CPhysicsParticleShape* test = &shape;
    CPhysicsParticleShape hull;
    if (shape.kind == CPhysicsParticleShape::Polygon) {
        hull.kind = CPhysicsParticleShape::Polygon;
        hull.points = PhysicsConvexHull(shape.points);
        test = &hull;
    }
    for (size_t i = 0; i < gone.size(); ++i) {
        const b2Vec2 local = b2MulT(xf, m_positions[i]);
        const bool inside = test->kind == CPhysicsParticleShape::Polygon ? InsideConvex(test->points, local)
                                                                         : InsideShape(*test, local);
        gone[i] = inside;
        removed += inside ? 1 : 0;
    }
    if (removed > 0) RemoveIf(gone);
    return removed;
}

float CPhysicsParticleSystem::GroupMass(const CPhysicsParticleGroup* g) const { return float(g->count) * ParticleMass(); }

b2Vec2 CPhysicsParticleSystem::GroupCentre(const CPhysicsParticleGroup* g) const
{
    b2Vec2 sum(0.0f, 0.0f);
    for (int i = g->first; i < g->first + g->count; ++i) sum += m_positions[size_t(i)];
    return g->count > 0 ? (1.0f / float(g->count)) * sum : sum;
}

b2Vec2 CPhysicsParticleSystem::GroupVelocity(const CPhysicsParticleGroup* g) const
{
    b2Vec2 sum(0.0f, 0.0f);
    for (int i = g->first; i < g->first + g->count; ++i) sum += m_velocities[size_t(i)];
    return g->count > 0 ? (1.0f / float(g->count)) * sum : sum;
}

float CPhysicsParticleSystem::GroupInertia(const CPhysicsParticleGroup* g) const
{
    const b2Vec2 c = GroupCentre(g);
    float sum = 0.0f;
    for (int i = g->first; i < g->first + g->count; ++i) sum += b2DistanceSquared(m_positions[size_t(i)], c);
    return sum * ParticleMass();
}

float CPhysicsParticleSystem::GroupAngularVelocity(const CPhysicsParticleGroup* g) const
{
    const float inertia = GroupInertia(g);
    if (!(inertia > 0.0f)) return 0.0f;
    const b2Vec2 c = GroupCentre(g), v = GroupVelocity(g);
    float sum = 0.0f;
    for (int i = g->first; i < g->first + g->count; ++i)
        sum += b2Cross(m_positions[size_t(i)] - c, m_velocities[size_t(i)] - v);
    return sum * ParticleMass() / inertia;
}

void CPhysicsParticleSystem::Step(float dt, b2Vec2 gravity, b2World* world)
{
    const size_t n = m_positions.size();
    if (n == 0 || !(dt > 0.0f)) return;
    const float diameter = 2.0f * m_radius;
    std::vector<b2Vec2> next(n);
    const float keep = std::max(0.0f, 1.0f - m_damping * dt);
    for (size_t i = 0; i < n; ++i) {
        if (m_flags[i] & PHYSICS_PARTICLE_WALL) {
            m_velocities[i].SetZero();
            next[i] = m_positions[i];
            continue;
        }
        m_velocities[i] = keep * (m_velocities[i] + dt * m_gravityScale * gravity);
        next[i] = m_positions[i] + dt * m_velocities[i];
    }
    // Particles closer than a diameter push each other apart (a grid of diameter cells).
    if (diameter > 0.0f) {
        std::unordered_map<int64_t, std::vector<size_t>> cells;
        auto key = [&](b2Vec2 p) {
            return (int64_t(std::floor(p.x / diameter)) << 32) ^ (int64_t(std::floor(p.y / diameter)) & 0xFFFFFFFF);
        };
        for (size_t i = 0; i < n; ++i) cells[key(next[i])].push_back(i);
        for (size_t i = 0; i < n; ++i) {
            const int64_t cx = int64_t(std::floor(next[i].x / diameter)), cy = int64_t(std::floor(next[i].y / diameter));
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    auto it = cells.find(((cx + dx) << 32) ^ ((cy + dy) & 0xFFFFFFFF));
                    if (it == cells.end()) continue;
                    for (size_t j : it->second) {
                        if (j <= i) continue;
                        b2Vec2 d = next[j] - next[i];
                        const float dist = d.Length();
                        if (dist >= diameter || dist <= b2_epsilon) continue;
                        const b2Vec2 push = (0.25f * (diameter - dist) / dist) * d;
                        if (!(m_flags[i] & PHYSICS_PARTICLE_WALL)) next[i] -= push;
                        if (!(m_flags[j] & PHYSICS_PARTICLE_WALL)) next[j] += push;
                    }
                }
        }
    }
    // Bodies stop a particle where its move meets them.
    for (size_t i = 0; i < n; ++i) {
        if (m_flags[i] & PHYSICS_PARTICLE_WALL) continue;
        if (world != nullptr && b2DistanceSquared(m_positions[i], next[i]) > 0.0f) {
            ClosestHit hit;
            world->RayCast(&hit, m_positions[i], next[i]);
            if (hit.hit) next[i] = hit.point + (0.01f * m_radius) * hit.normal;
        }
        m_velocities[i] = (1.0f / dt) * (next[i] - m_positions[i]);
        m_positions[i] = next[i];
    }
}
