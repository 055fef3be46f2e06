// Liquid particles and their groups: storage, groups filled from shapes, and the
// moves that keep indices dense.
#include "world/physics_particles.h"

#include <algorithm>
#include <cmath>

#include "world/liquid_solver.h"
#include "world/physics_fixture.h"

namespace {

// Below 1, so neighbours in a fill sit closer than one diameter and overlap a little.
constexpr float kStride = 0.75f;                  // grid step of a filled group, in diameters

// Walks the edges and rejects p once it lies right of one, so the hull must run counter-clockwise.
// For the edge (0, 0) to (1, 0) and p = (0.5, -0.1) the cross product is -0.1: outside. A point
// exactly on an edge counts as inside.
bool InsideConvex(const std::vector<b2Vec2>& hull, b2Vec2 p)
{
    if (hull.size() < 3) return false;
    for (size_t i = 0; i < hull.size(); ++i) {
        const b2Vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        if (b2Cross(b - a, p - a) < 0.0f) return false;
    }
    return true;
}

bool FiniteVec(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

CPhysicsParticleSystem::CPhysicsParticleSystem() : m_solver(std::make_unique<CLiquidSolver>()) {}

// Defaulted here, not in the header, because deleting m_solver needs the complete CLiquidSolver
// type, which the header only declares.
CPhysicsParticleSystem::~CPhysicsParticleSystem() = default;

float CPhysicsParticleSystem::Stride() const { return kStride * 2.0f * m_radius; }

// A particle stands for one square of the fill grid, not for its own disc: radius 1 and density 1
// give a stride of 1.5 and a mass of 2.25.
float CPhysicsParticleSystem::ParticleMass() const
{
    const float stride = Stride();
    return m_density * stride * stride;
}

// Builds the polygon's hull anew on each call, so loops over many particles should build it once
// and use InsideConvex, as DestroyInShape does.
bool CPhysicsParticleSystem::InsideShape(const CPhysicsParticleShape& shape, b2Vec2 local)
{
    switch (shape.kind) {
    case CPhysicsParticleShape::Circle: return b2Dot(local, local) <= shape.radius * shape.radius;
    case CPhysicsParticleShape::Polygon: return InsideConvex(PhysicsConvexHull(shape.points), local);
    default: return false;
    }
}

// Appends one entry to each of the seven per-particle arrays, which must stay equally long because
// one index addresses them all. Both refusals come before the first push, so a refused particle
// leaves nothing half added.
int CPhysicsParticleSystem::Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, std::array<uint8_t, 4> colour,
                                   int32_t category)
{
    if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
    if (!FiniteVec(position) || !FiniteVec(velocity)) return -1;
    m_positions.push_back(position);
    m_velocities.push_back(velocity);
    m_flags.push_back(flags);
    m_colours.push_back(colour);
    m_categories.push_back(category);
    m_groupOf.push_back(nullptr);
    m_rigidLocal.emplace_back(0.0f, 0.0f);
    return Count() - 1;
}

// Every move and removal of particles ends here. moved is the inverse of order, with -1 for
// dropped particles: of four particles, order {0, 3, 1} gives moved {0, 2, -1, 1}, so a spring 1-3
// becomes 2-1 and a spring 2-3 is erased. order must not repeat an index, and the kept particles
// must point only to living groups, as Reindex follows those pointers.
void CPhysicsParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    std::vector<int32_t> moved(m_positions.size(), -1);
    for (size_t k = 0; k < order.size(); ++k) moved[size_t(order[k])] = int32_t(k);
    // Reads from a copy, since writing in place would overwrite entries that a later k still
    // needs.
    auto permute = [&](auto& v) {
        auto copy = v;
        v.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k) v[k] = copy[size_t(order[k])];
    };
    permute(m_positions);
    permute(m_velocities);
    permute(m_flags);
    permute(m_colours);
    permute(m_categories);
    permute(m_groupOf);
    permute(m_rigidLocal);
    // Springs and triangles follow their particles and go with any of them.
    auto follow = [&](int32_t& i) { return (i = moved[size_t(i)]) >= 0; };
    // Every end is remapped, also after one is found gone.
    std::erase_if(m_springs, [&](CPhysicsParticleSpring& s) {
        const bool a = follow(s.a), b = follow(s.b);
        return !(a && b);
    });
    std::erase_if(m_triads, [&](CPhysicsParticleTriad& t) {
        const bool a = follow(t.a), b = follow(t.b), c = follow(t.c);
        return !(a && b && c);
    });
    Reindex();
}

// Expects one entry per particle. Survivors keep their relative order, so each group's particles
// remain one unbroken run.
void CPhysicsParticleSystem::RemoveIf(const std::vector<bool>& gone)
{
    std::vector<int32_t> order;
    order.reserve(gone.size());
    for (size_t i = 0; i < gone.size(); ++i)
        if (!gone[i]) order.push_back(int32_t(i));
    Reorder(order);
}

// Rebuilds the ranges from m_groupOf alone: {null, A, A, B} gives A first 1, count 2 and B first
// 3, count 1. This holds only while a group's particles are contiguous. An empty group ends with
// first = Count() and count 0, an empty range.
void CPhysicsParticleSystem::Reindex()
{
    for (auto& g : m_groups) {
        g->first = Count();
        g->count = 0;
        g->rigidShapeKept = false;                // its particles may have moved or gone
    }
    for (int i = 0; i < Count(); ++i) {
        CPhysicsParticleGroup* g = m_groupOf[size_t(i)];
        if (g == nullptr) continue;
        if (g->count == 0) g->first = i;
        ++g->count;
    }
}

// An index out of range is ignored. Later particles move down by one, so indices held by callers
// beyond this one go stale.
void CPhysicsParticleSystem::Destroy(int index)
{
    if (index < 0 || index >= Count()) return;
    std::vector<bool> gone(m_positions.size(), false);
    gone[size_t(index)] = true;
    RemoveIf(gone);
}

int CPhysicsParticleSystem::DestroyZombies()
{
    // Called on every step, so the usual case without zombies returns before anything is
    // allocated.
    if (std::none_of(m_flags.begin(), m_flags.end(), [](uint32_t f) { return (f & PHYSICS_PARTICLE_ZOMBIE) != 0; }))
        return 0;
    std::vector<bool> gone(m_positions.size(), false);
    int removed = 0;
    for (size_t i = 0; i < gone.size(); ++i) {
        gone[i] = (m_flags[i] & PHYSICS_PARTICLE_ZOMBIE) != 0;
        removed += gone[i] ? 1 : 0;
    }
    if (removed > 0) RemoveIf(gone);
    return removed;
}

// How far the shape reaches from its centre along either axis, and its outline
// when it is a polygon; false when it is no shape a group can be made from.
bool CPhysicsParticleSystem::ShapeReach(const CPhysicsParticleShape& shape, float* reach, std::vector<b2Vec2>* outline)
{
    *reach = 0.0f;
    if (shape.kind == CPhysicsParticleShape::Circle) {
        *reach = shape.radius;
        return true;
    }
    if (shape.kind != CPhysicsParticleShape::Polygon) return false;
    *outline = PhysicsConvexHull(shape.points);
    // The reach is measured from the origin, not from the polygon's middle: corners (0, 0), (4,
    // 0), (4, 1) give 4, and the fill then scans from -4 to 4 on both axes.
    for (const b2Vec2& p : *outline) *reach = std::max({*reach, std::fabs(p.x), std::fabs(p.y)});
    return outline->size() >= 3;
}

// The shape is tested first because the later tests use the reach it yields. The strength is not a
// reason to refuse; CreateGroup replaces one that is not finite.
const char* CPhysicsParticleSystem::GroupRefusal(const CPhysicsParticleGroupDef& def) const
{
    float reach = 0.0f;
    std::vector<b2Vec2> outline;
    if (!ShapeReach(def.shape, &reach, &outline))
        return "The group's shape needs a circle, a box or a polygon of 3 or more points";
    if (!FiniteVec(def.position) || !FiniteVec(def.linearVelocity) || !std::isfinite(def.angle) ||
        !std::isfinite(def.angularVelocity) || !std::isfinite(reach))
        return "The group's position, velocity or shape is not a finite number";
    // The fill visits every place of the shape's square: a shape far larger than its
    // particles would take the program's memory or time.
    // A radius of 0 or below spaces the fill by nothing: it has no places to visit.
    const float stride = Stride();
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(stride > 0.0f)) return "The particle radius must be above 0 to fill a group";
    // At the limit the fill scans 1001 by 1001 places. With a radius of 1 the stride is 1.5, so
    // shapes may reach 750 metres.
    if (reach / stride > float(kMaxGroupSide)) return "The group's shape is too large for its particle size";
    return nullptr;
}

// Scans the shape's square row by row, creates a particle at each place inside, and links it to
// neighbours already made. New particles go at the end of the arrays, so existing indices stay
// valid.
CPhysicsParticleGroup* CPhysicsParticleSystem::CreateGroup(const CPhysicsParticleGroupDef& def)
{
    if (GroupRefusal(def) != nullptr) return nullptr;
    const CPhysicsParticleShape& shape = def.shape;
    float reach = 0.0f;
    std::vector<b2Vec2> outline;
    ShapeReach(shape, &reach, &outline);
    auto group = std::make_unique<CPhysicsParticleGroup>();
    CPhysicsParticleGroup* g = group.get();
    g->groupFlags = def.groupFlags;
    g->position = def.position;
    g->angle = def.angle;
    g->strength = std::isfinite(def.strength) ? def.strength : 1.0f;
    g->first = Count();
    const float stride = Stride();
    const b2Rot rot(def.angle);
    // Rounded up so the grid covers the whole reach. A circle of radius 2 with stride 1.5 gets
    // steps = 2 and width 5, but only the centre and the four places 1.5 away are inside; (1.5,
    // 1.5) has squared length 4.5, above 4.
    const int steps = int(std::ceil(reach / stride));
    // Lattice neighbours become springs and triangles: the indices of the row above
    // and of this row, -1 where the shape left a hole.
    const size_t width = size_t(2 * steps + 1);
    std::vector<int32_t> above(width, -1), row(width, -1);
    const bool springs = (def.flags & PHYSICS_PARTICLE_SPRING) != 0, elastic = (def.flags & PHYSICS_PARTICLE_ELASTIC) != 0;
    bool full = false;
    for (int iy = -steps; iy <= steps && !full; ++iy) {
        // After the swap below, row still holds indices from two rows back, which would link
        // particles that are not neighbours.
        std::fill(row.begin(), row.end(), -1);
        for (int ix = -steps; ix <= steps; ++ix) {
            const b2Vec2 local(float(ix) * stride, float(iy) * stride);
            const bool inside = shape.kind == CPhysicsParticleShape::Circle ? b2Dot(local, local) <= reach * reach
                                                                            : InsideConvex(outline, local);
            if (!inside) continue;
            const b2Vec2 p = def.position + b2Mul(rot, local);
            // The turning part grows with the distance from the group's position, so the fill
            // starts out spinning as one body.
            const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
            const int k = Create(def.flags, p, v, def.colour, def.userData);
            // At the maximum count the fill stops but keeps what it has made, so the group can be
            // smaller than its shape, or even empty.
            if (k < 0) {
                full = true;
                break;
            }
            m_groupOf.back() = g;
            const size_t c = size_t(ix + steps);
            row[c] = k;
            // Looks only at the four neighbours visited earlier; the other four link back when
            // their turn comes, so each pair is joined once.
            const int32_t left = c > 0 ? row[c - 1] : -1, up = above[c];
            const int32_t upLeft = c > 0 ? above[c - 1] : -1, upRight = c + 1 < width ? above[c + 1] : -1;
            if (springs) {
                for (int32_t o : {left, up, upLeft, upRight})
                    if (o >= 0) m_springs.push_back({o, k, b2Distance(m_positions[size_t(o)], p), g->strength});
            }
            // Cuts each grid cell into two triangles along the diagonal from upLeft to k. Without
            // upLeft that diagonal is missing and the cell gets none.
            if (elastic && upLeft >= 0) {
                auto triad = [&](int32_t a, int32_t b) {
                    const b2Vec2 la = m_positions[size_t(a)], lb = m_positions[size_t(b)];
                    const b2Vec2 centre = (1.0f / 3.0f) * (la + lb + p);
                    m_triads.push_back({a, b, k, {la - centre, lb - centre, p - centre}, g->strength});
                };
                if (up >= 0) triad(upLeft, up);
                if (left >= 0) triad(upLeft, left);
            }
        }
        std::swap(above, row);
    }
    // Moving the unique_ptr leaves the group at the same address, so the pointers already stored
    // in m_groupOf stay good.
    m_groups.push_back(std::move(group));
    Reindex();
    return g;
}

// The group must not be null, which in m_groupOf marks particles in no group. Its particles are
// marked before it is deleted and dropped before Reindex runs, so no pointer to it is followed
// afterwards.
void CPhysicsParticleSystem::DestroyGroup(CPhysicsParticleGroup* group)
{
    std::vector<bool> gone(m_positions.size(), false);
    for (size_t i = 0; i < gone.size(); ++i) gone[i] = m_groupOf[i] == group;
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.get() == group; }),
                   m_groups.end());
    RemoveIf(gone);
}

// With particles A, A, x, B, B the new order is {0, 1, 3, 4, 2}. Springs and triangles inside b
// survive with their own strength; those made over the seam take a's.
void CPhysicsParticleSystem::JoinGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b)
{
    if (a == b) return;
    // b's particles move to just after a's, so that a's stay together.
    std::vector<int32_t> order, ofB;
    for (size_t j = 0; j < m_positions.size(); ++j)
        if (m_groupOf[j] == b) ofB.push_back(int32_t(j));
    for (size_t i = 0; i < m_positions.size(); ++i) {
        if (m_groupOf[i] == b) continue;
        order.push_back(int32_t(i));
        const bool lastOfA = m_groupOf[i] == a && (i + 1 == m_positions.size() || m_groupOf[i + 1] != a);
        if (lastOfA) order.insert(order.end(), ofB.begin(), ofB.end());
    }
    // An empty a has no last particle for the loop to find, so b's go to the end instead of being
    // dropped.
    if (a->count == 0) order.insert(order.end(), ofB.begin(), ofB.end());
    // Must follow the loop above, which tells the two groups apart by these pointers, and precede
    // Reorder, whose Reindex would otherwise follow pointers to the deleted b.
    for (int32_t j : ofB) m_groupOf[size_t(j)] = a;
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.get() == b; }),
                   m_groups.end());
    // Taken before Reorder raises a->count to the joined total; it marks where b's particles
    // begin.
    const int32_t ofA = a->count;
    Reorder(order);
    BindAcross(a->first, a->first + ofA, a->first + a->count, a->strength);
}

void CPhysicsParticleSystem::BindAcross(int32_t first, int32_t seam, int32_t end, float strength)
{
    uint32_t both = 0;
    for (int32_t i = first; i < end; ++i) both |= m_flags[size_t(i)];
    // In strides, a diagonal neighbour is about 1.41 away and the next place in a row is 2, so 1.5
    // takes in the first and leaves out the second.
    const float reach = 1.5f * Stride();          // past a fill's diagonal
    if ((both & (PHYSICS_PARTICLE_SPRING | PHYSICS_PARTICLE_ELASTIC)) == 0 || !(reach > 0.0f) || seam == first ||
        seam == end)
        return;
    // From here on indices count from first, so they need first added back before they are stored
    // or used on the member arrays.
    const std::vector<b2Vec2> places(m_positions.begin() + first, m_positions.begin() + end);
    CLiquidGrid grid;
    grid.Build(places, reach);
    std::vector<LiquidPair> pairs;
    grid.FindPairs(pairs);
    std::vector<std::vector<int32_t>> near(places.size());
    for (const LiquidPair& p : pairs) {
        near[size_t(p.a)].push_back(p.b);
        near[size_t(p.b)].push_back(p.a);
    }
    // Sorted for the binary search below.
    for (auto& list : near) std::sort(list.begin(), list.end());
    const int32_t cut = seam - first;
    auto flags = [&](int32_t k) { return m_flags[size_t(first + k)]; };
    for (const LiquidPair& p : pairs) {
        const bool across = (p.a < cut) != (p.b < cut);
        if (across && (flags(p.a) & flags(p.b) & PHYSICS_PARTICLE_SPRING))
            m_springs.push_back({first + p.a, first + p.b, b2Distance(places[size_t(p.a)], places[size_t(p.b)]), strength});
        // Pairs on one side go on as well, since their third corner may lie over the seam.
        if ((flags(p.a) & flags(p.b) & PHYSICS_PARTICLE_ELASTIC) == 0) continue;
        // Triangles of three mutual neighbours that reach over the seam.
        for (int32_t k : near[size_t(p.a)]) {
            // Taking k only above p.b keeps a triangle from being added again from its other
            // pairs: for 2, 5, 9 with pairs listed low to high, only pair (2, 5) with k = 9
            // passes. Triangles wholly on one side are skipped, as that side's own fill made them.
            if (k <= p.b || !(flags(k) & PHYSICS_PARTICLE_ELASTIC) || (!across && (k < cut) == (p.a < cut)) ||
                !std::binary_search(near[size_t(p.b)].begin(), near[size_t(p.b)].end(), k))
                continue;
            const b2Vec2 pa = places[size_t(p.a)], pb = places[size_t(p.b)], pc = places[size_t(k)];
            const b2Vec2 centre = (1.0f / 3.0f) * (pa + pb + pc);
            m_triads.push_back({first + p.a, first + p.b, first + k, {pa - centre, pb - centre, pc - centre}, strength});
        }
    }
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
        // Brings the particle into the shape's own frame, so the shape is tested unrotated and
        // about the origin.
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

// Particles all weigh the same, so the plain mean is the centre of mass. An empty group gives (0,
// 0).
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

// Treats particles as points, so a single particle, or several at one place, has no inertia.
float CPhysicsParticleSystem::GroupInertia(const CPhysicsParticleGroup* g) const
{
    const b2Vec2 c = GroupCentre(g);
    float sum = 0.0f;
    for (int i = g->first; i < g->first + g->count; ++i) sum += b2DistanceSquared(m_positions[size_t(i)], c);
    return sum * ParticleMass();
}

// Angular momentum about the centre over inertia, with the group's mean velocity taken out.
// Particles at (-1, 0) and (1, 0) moving at (0, -2) and (0, 2) give 4 / 2 = 2 radians per second.
float CPhysicsParticleSystem::GroupAngularVelocity(const CPhysicsParticleGroup* g) const
{
    const float inertia = GroupInertia(g);
    // Avoids dividing by zero for an empty group or a single particle.
    if (!(inertia > 0.0f)) return 0.0f;
    const b2Vec2 c = GroupCentre(g), v = GroupVelocity(g);
    float sum = 0.0f;
    for (int i = g->first; i < g->first + g->count; ++i)
        sum += b2Cross(m_positions[size_t(i)] - c, m_velocities[size_t(i)] - v);
    return sum * ParticleMass() / inertia;
}

// Zombies go first, so the solver does not move them and works on dense indices.
void CPhysicsParticleSystem::Step(float dt, b2Vec2 gravity, b2World* world)
{
    DestroyZombies();
    m_solver->Step(*this, dt, gravity, world);
}
