// Fixture definitions and body records; see physics_world.h for what waits
// for the physics subsystem.
#include "world/physics_world.h"

#include <map>

#include "core/instance.h"
#include "world/physics_object.h"

namespace {
std::map<int32_t, CPhysicsFixture*> s_fixtures;
int32_t s_nextFixtureId = 0;
constexpr size_t MAX_POLYGON_POINTS = 32;
}  // namespace

void CPhysicsFixture::SetCircleShape(float radius)
{
    m_points.clear();
    m_shape = PHYSICS_FIXTURE_CIRCLE;
    m_radius = radius;
}

void CPhysicsFixture::SetPolygonShape()
{
    m_points.clear();
    m_shape = PHYSICS_FIXTURE_POLYGON;
    m_radius = 0.0f;
}

bool CPhysicsFixture::AddShapePoint(float x, float y)
{
    if (m_shape != PHYSICS_FIXTURE_POLYGON || m_points.size() >= MAX_POLYGON_POINTS) return false;
    m_points.push_back(CPhysicsVec{x, y});
    return true;
}

CPhysicsFixture* CPhysicsFixtureFactory::CreateFixture()
{
    CPhysicsFixture* fixture = new CPhysicsFixture(s_nextFixtureId++);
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

int CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset,
                              bool visualOffset)
{
    if (fixture == nullptr || instance == nullptr || fixture->m_shape == PHYSICS_FIXTURE_NONE) return -1;
    CPhysicsObject* body = instance->m_pPhysicsObject;
    if (body == nullptr) {
        body = new CPhysicsObject();
        body->m_position = {instance->i_x * m_pixelToMetreScale, instance->i_y * m_pixelToMetreScale};
        body->m_previousPosition = body->m_position;
        body->m_bodyType = fixture->m_kinematic        ? PHYSICS_BODY_KINEMATIC
                           : fixture->m_density == 0.0f ? PHYSICS_BODY_STATIC
                                                        : PHYSICS_BODY_DYNAMIC;
        body->m_linearDamping = fixture->m_linearDamping;
        body->m_angularDamping = fixture->m_angularDamping;
        body->m_awake = fixture->m_awake;
        if (visualOffset) {
            body->m_visualOffsetX = xOffset;
            body->m_visualOffsetY = yOffset;
        }
        instance->m_pPhysicsObject = body;
    }
    body->m_fixtures.push_back(*fixture);
    return int(body->m_fixtures.size()) - 1;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* body) { delete body; }

const CPhysicsContactPoint* CPhysicsWorld::Contact(const CInstance* instance, int index) const
{
    if (index < 0) return nullptr;
    for (const CPhysicsContactPoint& contact : m_contacts) {
        if (contact.m_instance != instance) continue;
        if (index-- == 0) return &contact;
    }
    return nullptr;
}

int CPhysicsWorld::GetCurrentContactPointCount(const CInstance* instance) const
{
    int count = 0;
    for (const CPhysicsContactPoint& contact : m_contacts) count += contact.m_instance == instance ? 1 : 0;
    return count;
}

bool CPhysicsWorld::GetCurrentContactPosition(const CInstance* instance, int index, float* x, float* y) const
{
    const CPhysicsContactPoint* contact = Contact(instance, index);
    if (contact == nullptr) return false;
    *x = contact->m_position.x;
    *y = contact->m_position.y;
    return true;
}

bool CPhysicsWorld::GetCurrentContactNormal(const CInstance* instance, int index, float* x, float* y) const
{
    const CPhysicsContactPoint* contact = Contact(instance, index);
    if (contact == nullptr) return false;
    *x = contact->m_normal.x;
    *y = contact->m_normal.y;
    return true;
}

void CPhysicsWorld::Update(int, bool) {}
