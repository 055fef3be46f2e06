// Fixture definitions and their factory.
#include "world/physics_fixture.h"

#include <map>

#include "core/instance.h"
#include "core/object_type.h"
#include "script/code_error.h"

namespace {
// The factory's fixtures by id. The map owns them: CreateFixture puts one in, the id passes
// through FindFixture to reach it, and DestroyFixture frees it, after which pointers handed out
// earlier are dead.
std::map<int32_t, CPhysicsFixture*> s_fixtures;
int32_t s_lastFixtureId = 0;
}  // namespace

void CPhysicsFixture::SetCircleShape(float radius)
{
    // Each shape setter drops the old points, so that a definition changed from one shape to
    // another does not carry them over.
    m_points.clear();
    m_shape = PHYSICS_FIXTURE_CIRCLE;
    m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    m_points.clear();
    m_shape = PHYSICS_FIXTURE_BOX;
    m_boxHalf = {halfWidth, halfHeight};
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    m_points.assign({b2Vec2(x1, y1), b2Vec2(x2, y2)});
    m_shape = PHYSICS_FIXTURE_EDGE;
}

void CPhysicsFixture::SetPolygonShape()
{
    m_points.clear();
    m_points.reserve(PHYSICS_MAX_POLYGON_POINTS);
    m_shape = PHYSICS_FIXTURE_POLYGON;
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    m_points.clear();
    m_shape = PHYSICS_FIXTURE_CHAIN;
    m_chainLoop = loop;
}

// A circle, box or edge refuses the point without a report; a chain takes any number.
bool CPhysicsFixture::AddShapePoint(float x, float y)
{
    switch (m_shape) {
    case PHYSICS_FIXTURE_NONE:
        QFError("physics_fixture_add_point called without shape having been set");
        return false;
    case PHYSICS_FIXTURE_CHAIN:
        m_points.emplace_back(x, y);
        return true;
    case PHYSICS_FIXTURE_POLYGON:
        break;
    default:
        return false;
    }
    if (int32_t(m_points.size()) >= PHYSICS_MAX_POLYGON_POINTS) return false;
    m_points.emplace_back(x, y);
    const size_t n = m_points.size();
    // Three points are needed before there is a turn to test.
    if (n < 3) return true;
    // Clockwise on screen (y down) means every other point lies on the right of each edge.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = i + 1 < n ? i + 1 : 0;
        const b2Vec2 pi = m_points[i], pj = m_points[j];
        for (size_t k = 0; k < n; ++k) {
            if (k == i || k == j) continue;
            const b2Vec2 pk = m_points[k];
            // The cross product of the edge and the line to the third point. From (0,0) to (1,0)
            // with (1,1) it is 1 and passes; from (0,0) to (1,1) with (1,0) it is -1 and is
            // reported. The small margin lets points on one straight line through.
            if ((pj.x - pi.x) * (pk.y - pi.y) - (pj.y - pi.y) * (pk.x - pi.x) <= -0.00001f) {
                QFError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
                return false;
            }
        }
    }
    return true;
}

bool CPhysicsFixture::Finalise(CInstance* instance)
{
    // The pieces themselves are built at each bind, from the points as they are then.
    if (m_shape != PHYSICS_FIXTURE_POLYGON || m_points.size() > 2) return true;
    // The instance serves only to name the object in the report, so null is allowed and gives an
    // empty name.
    QFError("Too few vertices in polygon shape fixture for %s", instance != nullptr ? Object_Name(instance->i_objectindex) : "");
    return false;
}

CPhysicsFixture* CPhysicsFixtureFactory::CreateFixture()
{
    // The counter is raised before use, so the first id is 1.
    CPhysicsFixture* fixture = new CPhysicsFixture(++s_lastFixtureId);
    s_fixtures[fixture->m_id] = fixture;
    return fixture;
}

CPhysicsFixture* CPhysicsFixtureFactory::FindFixture(int32_t id)
{
    auto it = s_fixtures.find(id);
    return it != s_fixtures.end() ? it->second : nullptr;
}

bool CPhysicsFixtureFactory::DestroyFixture(int32_t id)
{
    auto it = s_fixtures.find(id);
    if (it == s_fixtures.end()) return false;
    delete it->second;
    s_fixtures.erase(it);
    return true;
}
