// The physics world: step, write-back, contacts into collision events, the
// collision categories, bodies from fixture definitions, joints and the
// library's debug view.
//
// The library's own checks stop the program, so every value that could fail
// one is checked here first and refused with a report.
#include "world/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_draw.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world_callbacks.h>

#include "core/console.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/run_state.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "script/code_error.h"
#include "world/physics_debug_render.h"
#include "world/physics_joint.h"
#include "world/physics_object.h"

namespace {

// One switch shared by all worlds in the process. It decides how LibraryCheckFailed reports, not
// whether a bad value is refused.
bool s_debugMode = false;

constexpr int32_t EVENT_OTHER_END_OF_PATH = 8;

// Reads back the instance pointer that CreateBody stores in the body's user data. It is null for a
// body that carries no instance, so callers test the result.
CInstance* BodyInstance(b2Body* body) { return reinterpret_cast<CInstance*>(body->GetUserData().pointer); }

// The logical fixture behind a library fixture. All pieces built from one definition carry the
// same pointer, so contacts on different pieces lead to one record.
CPhysicsBodyFixture* Logical(b2Fixture* fixture)
{
    return reinterpret_cast<CPhysicsBodyFixture*>(fixture->GetUserData().pointer);
}

bool FiniteValue(float v) { return std::isfinite(v); }

// Turns v by an angle in radians. A zero vector returns early, so it stays exactly zero even when
// the angle is not finite; otherwise the cosine and sine would turn it into NaN.
b2Vec2 Rotate(b2Vec2 v, float angle)
{
    if (v.x == 0.0f && v.y == 0.0f) return v;
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Twice the signed area of the triangle o, a, b: positive when the path o to a to b turns
// counterclockwise in x-right, y-up axes, zero when the three lie on one line. For (0,0), (1,0),
// (1,1) it gives 1.
float Cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

// Convex hull by sorting the points and building a lower and an upper chain. The result winds so
// that Area is positive and holds no point lying on a straight side. Fewer than three points come
// back when the input is too small, welded together or all on one line, so callers must check the
// size.
std::vector<b2Vec2> PhysicsConvexHull(std::vector<b2Vec2> points)
{
    // Points closer than half the library's slop count as one. b2PolygonShape::Set welds with the
    // same distance, so a hull that kept such pairs could lose corners there and fall below three.
    const float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> unique;
    for (const b2Vec2& p : points) {
        bool near = false;
        for (const b2Vec2& q : unique) near = near || b2DistanceSquared(p, q) < weld * weld;
        if (!near) unique.push_back(p);
    }
    // Order by x, then by y. The chain building depends on this order: the first and last points
    // are then certain to be hull corners.
    std::sort(unique.begin(), unique.end(), [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (unique.size() < 3) return unique;
    // A point can enter once in each chain, so twice the count is enough room for both before the
    // cut at the end.
    std::vector<b2Vec2> hull(2 * unique.size());
    size_t k = 0;
    // Lower chain, left to right. A corner that does not turn counterclockwise is dropped before
    // the new point goes in. For a unit square the sorted order is (0,0), (0,1), (1,0), (1,1);
    // (0,1) is dropped when (1,0) arrives, which leaves (0,0), (1,0), (1,1).
    for (size_t i = 0; i < unique.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], unique[i]) <= 0.0f) --k;
        hull[k++] = unique[i];
    }
    // Upper chain, right to left, starting from the last point but one because the last already
    // ends the lower chain. The bound t keeps the popping from eating into the finished lower
    // chain.
    for (size_t i = unique.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], unique[i]) <= 0.0f) --k;
        hull[k++] = unique[i];
    }
    // The upper chain ends on the starting point again, so that duplicate is cut off. The unit
    // square has k = 5 here and keeps 4 corners; three points on one line have k = 3 and keep 2.
    hull.resize(k - 1);
    return hull;
}

namespace {

// Signed area by the shoelace sum, positive for the winding PhysicsConvexHull gives. The modulo
// joins the last corner to the first. An empty polygon gives 0, since the loop body never runs.
float Area(const std::vector<b2Vec2>& poly)
{
    float area = 0.0f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const b2Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - a.y * b.x;
    }
    return 0.5f * area;
}

// A margin above the epsilon the library demands of a polygon's area. PolygonPieces tests against
// it both for the whole hull and for each piece.
constexpr float kMinArea = 4.0f * b2_epsilon;

// The library shapes of a definition with the offset (metres) added. False with
// the reason when the library could not take them.
struct BuiltShapes {
    std::vector<b2CircleShape> circles;
    std::vector<b2PolygonShape> polygons;
    std::vector<b2EdgeShape> edges;
    // The whole hull of a box or polygon, before it is split into pieces. It stays empty for
    // circles, edges and chains.
    std::vector<b2Vec2> outline;
    // Gathers the shapes as base pointers. They point into the vectors above, so they hold only
    // while this object lives and no more shapes are added.
    std::vector<const b2Shape*> All() const
    {
        std::vector<const b2Shape*> all;
        for (const auto& s : circles) all.push_back(&s);
        for (const auto& s : polygons) all.push_back(&s);
        for (const auto& s : edges) all.push_back(&s);
        return all;
    }
};

// Turns points into one or more convex polygons the library accepts. A concave outline is filled
// out to its hull. Returns false when nothing usable remains, and out->outline is set only once
// the hull has passed.
bool PolygonPieces(const std::vector<b2Vec2>& points, BuiltShapes* out)
{
    std::vector<b2Vec2> hull = PhysicsConvexHull(points);
    const float area = Area(hull);
    // Written as !(area > kMinArea) so that a NaN area is refused too; area <= kMinArea would let
    // it through.
    if (hull.size() < 3 || !(area > kMinArea) || !std::isfinite(area)) return false;
    out->outline = hull;
    const size_t n = hull.size();
    if (n <= size_t(b2_maxPolygonVertices)) {
        out->polygons.emplace_back().Set(hull.data(), int32(n));
        return true;
    }
    // A fan from the first vertex: each piece takes it and up to 7 consecutive vertices.
    const size_t step = size_t(b2_maxPolygonVertices) - 2;
    // Each piece starts on the vertex the last one ended on, so that no gap opens between them.
    // With a limit of 8 the step is 6: a hull of 10 gives vertices 0, 1 to 7 and then 0, 7, 8, 9.
    // The loop stops when fewer than two vertices are left from first on, as they could not form a
    // triangle with vertex 0.
    for (size_t first = 1; first + 1 < n; first += step) {
        std::vector<b2Vec2> piece{hull[0]};
        for (size_t i = first; i < n && i <= first + step; ++i) piece.push_back(hull[i]);
        // A sliver is left out instead of failing the whole polygon, because Set would stop the
        // program on it. Only if every piece is a sliver does the function report failure.
        if (piece.size() < 3 || !(Area(piece) > kMinArea)) continue;
        out->polygons.emplace_back().Set(piece.data(), int32(piece.size()));
    }
    return !out->polygons.empty();
}

// Adds one segment, or nothing when its ends lie within the slop of each other. Callers look at
// whether out->edges is empty to learn that no segment was long enough.
void AddEdge(b2Vec2 a, b2Vec2 b, BuiltShapes* out)
{
    if (b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop) return;
    out->edges.emplace_back().SetTwoSided(a, b);
}

// The error text, or empty when built.
std::string BuildShapes(const CPhysicsFixture& def, b2Vec2 offset, const char* objectName, BuiltShapes* out)
{
    // Works on a copy, so the definition keeps its own points and can be bound again with another
    // offset.
    std::vector<b2Vec2> points = def.m_points;
    for (b2Vec2& p : points) p += offset;
    // The check runs after the offset is added, so a non-finite offset is caught here as well
    // whenever there are points. Circles and boxes check their own values further down.
    for (const b2Vec2& p : points)
        if (!FiniteValue(p.x) || !FiniteValue(p.y)) return std::string("Invalid shape point in fixture for ") + objectName;
    switch (def.m_shape) {
    case PHYSICS_FIXTURE_CIRCLE: {
        // A negative radius counts by its size. The test below still refuses zero and NaN.
        const float r = std::fabs(def.m_radius);
        if (!(r > 0.0f) || !FiniteValue(r) || !FiniteValue(offset.x) || !FiniteValue(offset.y))
            return std::string("Invalid circle radius in fixture for ") + objectName;
        b2CircleShape& c = out->circles.emplace_back();
        c.m_radius = r;
        c.m_p = offset;
        return {};
    }
    case PHYSICS_FIXTURE_BOX: {
        // Half sizes, taken without sign. A box 2 by 1 metres has hx = 1 and hy = 0.5, and its
        // corners lie that far on each side of the offset.
        const float hx = std::fabs(def.m_boxHalf.x), hy = std::fabs(def.m_boxHalf.y);
        std::vector<b2Vec2> box{offset + b2Vec2(-hx, -hy), offset + b2Vec2(hx, -hy), offset + b2Vec2(hx, hy),
                                offset + b2Vec2(-hx, hy)};
        if (!FiniteValue(hx) || !FiniteValue(hy) || !PolygonPieces(box, out))
            return std::string("Invalid box size in fixture for ") + objectName;
        return {};
    }
    case PHYSICS_FIXTURE_POLYGON:
        // This counts the raw points; PolygonPieces then refuses those whose hull has under three
        // corners or too little area. Both cases give the same message.
        if (points.size() <= 2 || !PolygonPieces(points, out))
            return std::string("Too few vertices in polygon shape fixture for ") + objectName;
        return {};
    case PHYSICS_FIXTURE_EDGE:
        AddEdge(points[0], points[1], out);
        if (out->edges.empty()) return std::string("The edge shape fixture for ") + objectName + " has no length";
        return {};
    case PHYSICS_FIXTURE_CHAIN:
        // Two-sided edges: chains in our scripts collide from both sides.
        for (size_t i = 0; i + 1 < points.size(); ++i) AddEdge(points[i], points[i + 1], out);
        // The closing link needs more than two points: with two it would lay a second edge over
        // the first one.
        if (def.m_chainLoop && points.size() > 2) AddEdge(points.back(), points.front(), out);
        if (out->edges.empty()) return std::string("Too few vertices in chain shape fixture for ") + objectName;
        return {};
    default:
        return {};
    }
}

}  // namespace

// ---------------------------------------------------------------- filter and listener

class CPhysicsWorld::ContactFilter : public b2ContactFilter {
public:
    // Called by the library for pairs whose boxes overlap. The decision comes from the logical
    // fixtures' bits, not from the library's own filter data, so RefreshFilters has to change the
    // logical ones.
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override
    {
        const CPhysicsBodyFixture* a = Logical(fa);
        const CPhysicsBodyFixture* b = Logical(fb);
        if (a == nullptr || b == nullptr) return false;
        // A shared non-zero group overrides the categories: positive means the pair always
        // collides, negative means it never does. Two fixtures of group -1 pass through each other
        // whatever their masks say.
        if (a->groupIndex == b->groupIndex && a->groupIndex != 0) return a->groupIndex > 0;
        // Both sides must accept the other. With categories 1 and 2, masks 2 and 1 collide; if
        // either mask were 0 the pair would be dropped.
        return (a->maskBits & b->categoryBits) != 0 && (a->categoryBits & b->maskBits) != 0;
    }
};

// Feeds library contacts into the world's contact stack while a step runs. It only records;
// scripts run later from DispatchContactEvents, since the library forbids creating or destroying
// bodies during a step.
class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_pWorld(world) {}
    void BeginContact(b2Contact* contact) override
    {
        // The solver skips sensors, so PostSolve never comes for them and the start of the touch
        // is recorded here. Solid pairs are left to PostSolve, otherwise their first touch would
        // be recorded twice.
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
            m_pWorld->RegisterContactResult(contact);
    }
    // Separations report nothing, and the solver's contacts are left as it made them.
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    // Comes for every solved contact in each sub-step, so a resting pair is reported again every
    // step, while a sensor pair is reported only when the touch begins.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_pWorld->RegisterContactResult(contact); }

private:
    CPhysicsWorld* m_pWorld;
};

// ---------------------------------------------------------------- life

CPhysicsWorld::CPhysicsWorld(float scale, int updateSpeed)
    : m_pixelToMetreScale(scale), m_updateSpeed(updateSpeed), m_pWorld(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))),
      m_pFilter(std::make_unique<ContactFilter>()), m_pListener(std::make_unique<CRunnerContactListener>(this)),
      m_pDebugRender(std::make_unique<CPhysicsDebugRender>(this)),
      m_pParticles(std::make_unique<CPhysicsParticleSystem>())
{
    m_pWorld->SetAutoClearForces(false);   // forces last the whole game step, over its sub-steps
    // The library keeps raw pointers to the filter, the listener and the debug view, so these must
    // stay alive as long as it can call them.
    m_pWorld->SetContactFilter(m_pFilter.get());
    m_pWorld->SetContactListener(m_pListener.get());
    m_pWorld->SetDebugDraw(m_pDebugRender.get());
}

// Copies settings only: scale, update speed, iterations and gravity. Bodies, joints, contacts and
// collision categories start out empty.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld* other) : CPhysicsWorld(other->m_pixelToMetreScale, other->m_updateSpeed)
{
    m_iterations = other->m_iterations;
    m_pWorld->SetGravity(other->m_pWorld->GetGravity());
}

CPhysicsWorld::~CPhysicsWorld()
{
    // Taking joints and bodies down can report contacts ending, so the listener is cut off before
    // anything goes.
    m_pWorld->SetContactListener(nullptr);
    // Joints through the factory, so that their ids go; gear joints go with their joints.
    for (b2Joint* j = m_pWorld->GetJointList(); j != nullptr;) {
        if (const CPhysicsJoint* ours = CPhysicsJointFactory::FindJoint(j)) {
            CPhysicsJointFactory::DestroyJoint(this, unsigned(ours->m_id));
            // Destroying one joint can take others with it, so a saved next pointer might be dead.
            // The walk starts again from the head of the list instead.
            j = m_pWorld->GetJointList();
        } else {
            j = j->GetNext();
        }
    }
    // Every instance with a body here loses it, whichever room it is in: kept, an
    // instance of another room would point at a body freed with this world.
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* inst = BodyInstance(b);
        // The last test makes sure the instance's object really belongs to this body before it is
        // deleted.
        if (inst == nullptr || inst->m_pPhysicsObject == nullptr || inst->m_pPhysicsObject->m_pBody != b) continue;
        // The object is detached before it is deleted because the loop still reads the body's next
        // pointer afterwards. The bodies themselves are freed together when the library world is
        // reset below.
        inst->m_pPhysicsObject->Detach();
        delete inst->m_pPhysicsObject;
        inst->m_pPhysicsObject = nullptr;
    }
    m_pWorld.reset();
}

void CPhysicsWorld::SetDebugMode(bool on) { s_debugMode = on; }
bool CPhysicsWorld::GetDebugMode() { return s_debugMode; }

// Raises an error in debug mode and otherwise only prints a line, so control may come back.
// Callers must still return without passing the bad value to the library.
void CPhysicsWorld::LibraryCheckFailed(const wchar_t* text)
{
    if (s_debugMode) QFError("%ls", text);
    else dbg_csol->Output("%ls\n", text);
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    if (!FiniteValue(x) || !FiniteValue(y)) {
        LibraryCheckFailed(L"physics_world_gravity: the gravity must be a finite vector");
        return;
    }
    m_pWorld->SetGravity(b2Vec2(x, y));
    if (x == 0.0f && y == 0.0f) return;
    // Sleeping bodies are not simulated and would go on hanging where they are under a new
    // gravity, so the dynamic ones are woken. Zero gravity gives them nothing new to react to and
    // returns before this.
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

bool CPhysicsWorld::SetPixelToMetreScale(float scale)
{
    if (!(scale > 0.0f) || !FiniteValue(scale)) {
        QFError("The pixel to metre scale must be greater than 0");
        return false;
    }
    // Bodies already in the world keep their place in metres. A body at 3.2 m shows at 32 pixels
    // with a scale of 0.1 and at 64 once the scale is 0.05, from the next write-back on.
    m_pixelToMetreScale = scale;
    return true;
}

// ---------------------------------------------------------------- step

void CPhysicsWorld::Update(int frameRate, bool updatePaths)
{
    // Guards the division by frameRate below.
    if (frameRate < 1) return;
    // Paths advance even while the physics is paused, which is why this comes before the pause
    // test.
    if (updatePaths) UpdatePaths();
    if (m_paused) return;
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr;) {
        b2Body* next = b->GetNext();   // the body may go now
        CInstance* inst = BodyInstance(b);
        if (inst != nullptr && inst->m_pPhysicsObject != nullptr && inst->m_pPhysicsObject->m_pBody == b) {
            // Instances marked for destruction lose their physics before the step, so they neither
            // push others nor produce new contacts in it.
            if ((inst->m_Instflags & INSTFLAG_MARKED) != 0) {
                delete inst->m_pPhysicsObject;
                inst->m_pPhysicsObject = nullptr;
            } else {
                // Where the body stood before this game step; it is taken once, ahead of all the
                // sub-steps.
                inst->m_pPhysicsObject->m_previousPosition = b->GetPosition();
            }
        }
        b = next;
    }
    if (m_updateSpeed > 0) {
        // e is the number of physics steps owed to this game step, and the last one may be a
        // fraction. At speed 60 and frame rate 30, e is 2: two steps of 1/60 s. At frame rate 45,
        // e is about 1.33: one step of 1/60 s and one of about 1/180 s, 1/45 s together.
        for (float e = float(m_updateSpeed) / float(frameRate); e > 0.0f; e -= 1.0f) {
            const float dt = std::min(e, 1.0f) / float(m_updateSpeed);
            m_pWorld->Step(dt, m_iterations, m_iterations);
            m_pParticles->Step(dt, m_pWorld->GetGravity(), m_pWorld.get());
        }
    }
    // Automatic clearing is off, so without this call forces would pile up from one game step to
    // the next.
    m_pWorld->ClearForces();
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* inst = BodyInstance(b);
        if (inst == nullptr || inst->m_pPhysicsObject == nullptr) continue;
        const CPhysicsObject* object = inst->m_pPhysicsObject;
        const float angle = b->GetAngle();
        // The visual offset is in pixels and turns with the body. CreateBody took it off the
        // body's position, and it is added back here.
        const b2Vec2 offset = Rotate(b2Vec2(object->m_visualOffsetX, object->m_visualOffsetY), angle);
        inst->i_x = b->GetPosition().x / m_pixelToMetreScale + offset.x;
        inst->i_y = b->GetPosition().y / m_pixelToMetreScale + offset.y;
        // The library's angles are radians of the opposite sense to image angles in degrees: a
        // body at pi/2 gives an image angle of -90. CreateBody applies the reverse.
        inst->SetImageAngle(-angle * 180.0f / PHYSICS_PI);
        inst->MarkBoxDirty();
    }
    // Events run after the write-back, so scripts see the new positions, and outside the library's
    // step, so they may create and destroy bodies.
    DispatchContactEvents();
}

// Moves path followers along and drags their static or kinematic bodies after them. A dynamic body
// is not placed by its path: the solver moves it, and the write-back in Update then sets the
// instance's position from it.
void CPhysicsWorld::UpdatePaths()
{
    if (Run_Room == nullptr) return;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
        // Taken before the event below, which may change the list.
        CInstance* next = inst->m_pNext;
        if (inst->pPath != nullptr && inst->pPath->i_pathindex >= 0) {
            const bool ended = inst->Adapt_Path();
            if (ended) EventPerform(inst, inst, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
            // Read only after the event, since the script may have removed or replaced the
            // instance's physics object.
            CPhysicsObject* object = inst->m_pPhysicsObject;
            if (object != nullptr && object->m_pBody != nullptr && object->GetBodyType() != PHYSICS_BODY_DYNAMIC)
                object->SetPosition(inst->i_x * m_pixelToMetreScale, inst->i_y * m_pixelToMetreScale);
        }
        inst = next;
    }
}

// ---------------------------------------------------------------- contacts

namespace {

constexpr int32_t kContactsGrowth = 10;   // the first capacity, and each growth

CPhysicsContactEntry* AllocContactEntries(int32_t count)
{
    return static_cast<CPhysicsContactEntry*>(
        MemoryManager::Alloc(sizeof(CPhysicsContactEntry) * size_t(count), __FILE__, __LINE__, false));
}

}  // namespace

// Starts with room for ten entries. The memory is raw, and Push constructs each entry in its slot
// as it is used.
ContactsStack::ContactsStack() : m_pEntries(AllocContactEntries(kContactsGrowth)), m_capacity(kContactsGrowth) {}

ContactsStack::~ContactsStack() { MemoryManager::Free(m_pEntries); }

// Entries are plain records, copied bytewise when the buffer grows.
static_assert(std::is_trivially_copyable_v<CPhysicsContactEntry>);
static_assert(std::is_trivially_destructible_v<CPhysicsContactEntry>);

// Adds a contact to the stack, one entry per pair of logical fixtures. Further contacts of the
// same pair, from other pieces or later sub-steps, become extra manifolds of that entry, so the
// pair gets its collision events once per dispatch and not once per contact.
void ContactsStack::Push(b2Contact* contact)
{
    CPhysicsBodyFixture* a = Logical(contact->GetFixtureA());
    CPhysicsBodyFixture* b = Logical(contact->GetFixtureB());
    if (a == nullptr || b == nullptr) return;
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const b2Manifold& manifold = *contact->GetManifold();
    for (int32_t i = 0; i < m_count; ++i) {
        CPhysicsContactEntry& entry = m_pEntries[i];
        const bool same = entry.fixtureA == a && entry.fixtureB == b;
        const bool swapped = entry.fixtureA == b && entry.fixtureB == a;
        if (!same && !swapped) continue;
        // A full entry drops the new manifold with a warning; those already held stay and the
        // events still run.
        if (entry.manifoldCount > PHYSICS_MAX_MANIFOLDS - 1) {
            dbg_csol->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        // Pieces of one fixture may meet the other in the library's other order: turned,
        // the normal still points from the first fixture to the second.
        if (swapped) world.normal = -world.normal;
        entry.manifolds[entry.manifoldCount] = manifold;
        entry.worldManifolds[entry.manifoldCount] = world;
        ++entry.manifoldCount;
        return;
    }
    // Grows by a fixed ten entries, so 10 becomes 20 and then 30. The old buffer is freed here, so
    // pointers to entries do not survive a Push that grows.
    if (m_count == m_capacity) {
        const int32_t capacity = m_capacity + kContactsGrowth;
        CPhysicsContactEntry* grown = AllocContactEntries(capacity);
        std::memcpy(static_cast<void*>(grown), m_pEntries, sizeof(CPhysicsContactEntry) * size_t(m_count));
        MemoryManager::Free(m_pEntries);
        m_pEntries = grown;
        m_capacity = capacity;
    }
    // Constructed afresh because the slot holds raw memory or an entry popped earlier.
    CPhysicsContactEntry* entry = new (&m_pEntries[m_count++]) CPhysicsContactEntry();
    entry->manifoldCount = 1;
    entry->fixtureA = a;
    entry->fixtureB = b;
    entry->manifolds[0] = manifold;
    entry->worldManifolds[0] = world;
}

// Returns the newest entry first, or null when empty. The pointer leads into the buffer: its
// contents stay good only until the next Push, which may reuse the slot or free the buffer.
CPhysicsContactEntry* ContactsStack::Pop() { return m_count > 0 ? &m_pEntries[--m_count] : nullptr; }

// Clears the fixture out of waiting entries without removing them. DispatchContactEvents skips any
// entry with a null side, so it never follows a pointer to a destroyed fixture.
void ContactsStack::InvalidateFixture(const CPhysicsBodyFixture* fixture)
{
    for (int32_t i = 0; i < m_count; ++i) {
        CPhysicsContactEntry& entry = m_pEntries[i];
        if (entry.fixtureA == fixture) entry.fixtureA = nullptr;
        if (entry.fixtureB == fixture) entry.fixtureB = nullptr;
    }
}

void CPhysicsWorld::RegisterContactResult(b2Contact* contact) { m_contacts.Push(contact); }

void CPhysicsWorld::InvalidateFixture(const CPhysicsBodyFixture* fixture)
{
    m_contacts.InvalidateFixture(fixture);
    // The entry whose events run is off the stack already.
    if (m_pCurrent == nullptr) return;
    if (m_pCurrent->fixtureA == fixture) m_pCurrent->fixtureA = nullptr;
    if (m_pCurrent->fixtureB == fixture) m_pCurrent->fixtureB = nullptr;
}

// Runs the collision events for each recorded pair, newest first, until the stack is empty. While
// a pair's events run, m_pCurrent names its entry, and the GetCurrentContact functions answer from
// it.
void CPhysicsWorld::DispatchContactEvents()
{
    constexpr uint32_t kGone = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED;
    while (CPhysicsContactEntry* entry = m_contacts.Pop()) {
        // An earlier event of this loop may have destroyed one of the fixtures and nulled it here.
        if (entry->fixtureA == nullptr || entry->fixtureB == nullptr) continue;
        CInstance* a = BodyInstance(entry->fixtureA->pieces.front()->GetBody());
        CInstance* b = BodyInstance(entry->fixtureB->pieces.front()->GetBody());
        if (a == nullptr || b == nullptr || (a->m_Instflags & kGone) != 0 || (b->m_Instflags & kGone) != 0) continue;
        m_pCurrent = entry;
        try {
            // Each side gets the event with the other's object index as its subtype, so both
            // objects' handlers for the other can run.
            EventPerform(a, b, EVENT_COLLISION, b->i_objectindex);
            EventPerform(b, a, EVENT_COLLISION, a->i_objectindex);
        } catch (...) {
            m_pCurrent = nullptr;
            m_contacts.Clear();
            throw;
        }
        m_pCurrent = nullptr;
    }
}

// Finds the running contact entry when the instance's body takes part in it, otherwise null. An
// index below 0 skips the search for a point and leaves point untouched. Otherwise point receives
// manifold * 2 + point within it, which callers split again with / 2 and % 2.
const CPhysicsContactEntry* CPhysicsWorld::CurrentContactFor(const CInstance* instance, int index, int* point) const
{
    if (m_pCurrent == nullptr || instance == nullptr || instance->m_pPhysicsObject == nullptr) return nullptr;
    const CPhysicsContactEntry& current = *m_pCurrent;
    if (current.fixtureA == nullptr || current.fixtureB == nullptr) return nullptr;
    const b2Body* body = instance->m_pPhysicsObject->m_pBody;
    if (body != current.fixtureA->pieces.front()->GetBody() && body != current.fixtureB->pieces.front()->GetBody())
        return nullptr;
    if (index < 0) return &current;   // the count
    int first = 0;
    // Counts through the manifolds as if their points formed one list. With manifolds of 1 and 2
    // points, index 2 falls in the second one: first is 1, so point becomes 1 * 2 + 1 = 3. Index 3
    // is past the end and gives null.
    for (int m = 0; m < current.manifoldCount; ++m) {
        const int count = current.manifolds[m].pointCount;
        if (index < first + count) {
            *point = m * 2 + (index - first);
            return &current;
        }
        first += count;
    }
    return nullptr;
}

// The sum over all manifolds of the entry, and the upper bound for the index of the two functions
// below. A sensor contact has no points, so it gives 0 although its event runs.
int CPhysicsWorld::GetCurrentContactPointCount(const CInstance* instance) const
{
    int unused = 0;
    const CPhysicsContactEntry* entry = CurrentContactFor(instance, -1, &unused);
    if (entry == nullptr) return 0;
    int count = 0;
    for (int m = 0; m < entry->manifoldCount; ++m) count += entry->manifolds[m].pointCount;
    return count;
}

bool CPhysicsWorld::GetCurrentContactPosition(const CInstance* instance, int index, float* x, float* y) const
{
    int point = 0;
    // A negative index means "count only" to CurrentContactFor, so it must be refused before the
    // call.
    if (index < 0) return false;
    const CPhysicsContactEntry* entry = CurrentContactFor(instance, index, &point);
    if (entry == nullptr) return false;
    // World manifold points are in metres; the division by the scale turns them into room pixels.
    const b2Vec2 p = entry->worldManifolds[point / 2].points[point % 2];
    *x = p.x / m_pixelToMetreScale;
    *y = p.y / m_pixelToMetreScale;
    return true;
}

bool CPhysicsWorld::GetCurrentContactNormal(const CInstance* instance, int index, float* x, float* y) const
{
    int point = 0;
    if (index < 0) return false;
    const CPhysicsContactEntry* entry = CurrentContactFor(instance, index, &point);
    if (entry == nullptr) return false;
    b2Vec2 n = entry->worldManifolds[point / 2].normal;
    // The stored normal points from fixture A to fixture B. For the instance that owns B it is
    // turned, so either side reads a normal pointing from itself to the other. It is a direction
    // and is not scaled to pixels.
    if (instance->m_pPhysicsObject->IsOurFixture(entry->fixtureB)) n = -n;
    *x = n.x;
    *y = n.y;
    return true;
}

// ---------------------------------------------------------------- categories

int CPhysicsWorld::BuildCollisionBits(int objectIndex)
{
    // Gives the object a category slot and links it with the partners it has collision events
    // with. Returns -1 when the object has no pairs or no slot is left; CreateBody then leaves the
    // fixture's bits at their defaults.
    if (g_col_pairs == nullptr) return -1;
    std::vector<int32_t> partners;
    auto eachPair = [](auto&& fn) {
        for (int32_t i = 0; i < g_col_pairs->m_curSize; ++i) {
            const auto& e = g_col_pairs->m_elements[i];
            // A zero hash marks an empty slot of the table. The key packs the two object indices,
            // one in the upper and one in the lower 32 bits.
            if (e.hash == 0) continue;
            fn(int32_t(e.k >> 32), int32_t(e.k & 0xFFFFFFFFu));
        }
    };
    eachPair([&](int32_t a, int32_t b) {
        if (b == objectIndex) partners.push_back(a);
        else if (a == objectIndex) partners.push_back(b);
    });
    if (partners.empty()) return -1;
    // Climb to the ancestor with as many pairs. A child inherits its ancestors' collision
    // events and takes part in those aimed at them, so its partners hold theirs: the
    // same number is the same partners.
    const size_t n = partners.size();
    int32_t representative = objectIndex;
    // Objects whose parent has the same pairs share the parent's slot, which saves slots. The
    // guard ends the climb should the parent links ever form a loop.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        CObjectTW* type = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(representative) : nullptr;
        const int32_t parent = type != nullptr ? type->m_ParentIndex : -1;
        if (parent < 0 || !Object_Exists(parent)) break;
        size_t theirs = 0;
        eachPair([&](int32_t a, int32_t b) {
            if (a == parent || b == parent) ++theirs;
        });
        if (theirs != n) break;
        representative = parent;
    }
    const int c = AssignCollisionCategory(representative);
    if (c < 0) return -1;
    // Masks are set on both sides, since ShouldCollide wants both to agree. A partner without a
    // slot yet is passed over; the link is made when its own first body is built, because the pair
    // is then found from the other end.
    for (int32_t partner : partners) {
        for (int s = 0; s < PHYSICS_CATEGORY_SLOTS; ++s) {
            if (m_categories[s].objectIndex != partner) continue;
            m_categories[c].maskBits |= m_categories[s].categoryBits;
            m_categories[s].maskBits |= m_categories[c].categoryBits;
        }
    }
    return c;
}

// Returns the object's slot, taking the first free one if it has none. Slot s owns bit s, so slot
// 3 has category 8, and its mask starts empty until BuildCollisionBits fills it. Slots are not
// given back here, so the limit is on distinct objects over the world's life.
int CPhysicsWorld::AssignCollisionCategory(int objectIndex)
{
    const int found = GetCollisionCategory(objectIndex);
    if (found >= 0) return found;
    for (int s = 0; s < PHYSICS_CATEGORY_SLOTS; ++s) {
        if (m_categories[s].objectIndex != -1) continue;
        m_categories[s] = {objectIndex, uint64_t(1) << s, 0};
        return s;
    }
    QFError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            Object_Name(objectIndex));
    return -1;
}

int CPhysicsWorld::GetCollisionCategory(int objectIndex) const
{
    for (int s = 0; s < PHYSICS_CATEGORY_SLOTS; ++s)
        if (m_categories[s].objectIndex == objectIndex) return s;
    return -1;
}

// Copies the category table into the fixtures of every bound body. It is needed after each bind,
// because a new category widens the masks of partners whose bodies already exist.
void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* b = m_pWorld->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* inst = BodyInstance(b);
        if (inst == nullptr || inst->m_pPhysicsObject == nullptr || inst->m_pPhysicsObject->m_pBody != b) continue;
        const int c = inst->m_pPhysicsObject->m_collisionCategory;
        if (c < 0) continue;
        for (const auto& fixture : inst->m_pPhysicsObject->m_fixtures) {
            const uint32_t category = uint32_t(m_categories[c].categoryBits);
            const uint32_t mask = uint32_t(m_categories[c].maskBits);
            // Unchanged fixtures are skipped, since Refilter makes the library look at all
            // contacts of the piece again.
            if (fixture->categoryBits == category && fixture->maskBits == mask) continue;
            fixture->categoryBits = category;
            fixture->maskBits = mask;
            for (b2Fixture* piece : fixture->pieces) piece->Refilter();
        }
    }
}

// ---------------------------------------------------------------- bodies

int CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset,
                              bool visualOffset)
{
    // Binds a fixture definition to an instance: the first bind makes the body, later ones add
    // fixtures to it. Returns the new fixture's index, or -1 after a refusal. Shapes, position and
    // category are all settled before the body is made, so a refusal leaves no half-built body.
    if (fixture == nullptr || instance == nullptr) return -1;
    const char* name = Object_Name(instance->i_objectindex);
    if (!fixture->Finalise(instance)) return -1;
    if (fixture->m_shape == PHYSICS_FIXTURE_NONE) {
        QFError("No fixture shape data present for %s\n", name);
        return -1;
    }
    const float angle = -instance->i_imageangle * PHYSICS_PI / 180.0f;
    const b2Vec2 offset = Rotate(b2Vec2(xOffset * m_pixelToMetreScale, yOffset * m_pixelToMetreScale), angle);
    CPhysicsObject* object = instance->m_pPhysicsObject;
    const bool newBody = object == nullptr || object->m_pBody == nullptr;
    // On a first bind with a visual offset the body itself is shifted and the shape stays centred
    // on it; otherwise the shape is shifted. With the instance at x = 100, offset 10, scale 0.1
    // and angle 0, the body goes to 9 m, and the write-back gives 9 / 0.1 + 10 = 100 again.
    const b2Vec2 shapeOffset = newBody && visualOffset ? b2Vec2(0.0f, 0.0f) : offset;
    BuiltShapes shapes;
    const std::string problem = BuildShapes(*fixture, shapeOffset, name, &shapes);
    if (!problem.empty()) {
        QFError("%s", problem.c_str());
        return -1;
    }
    const b2Vec2 position = newBody && visualOffset
                                ? m_pixelToMetreScale * b2Vec2(instance->i_x, instance->i_y) - offset
                                : m_pixelToMetreScale * b2Vec2(instance->i_x, instance->i_y);
    if (newBody && (!FiniteValue(position.x) || !FiniteValue(position.y) || !FiniteValue(angle))) {
        QFError("The instance of %s has no finite position for a physics body", name);
        return -1;
    }

    // A raised category error ends the bind here, before anything of the body exists.
    const int c = BuildCollisionBits(instance->i_objectindex);
    // Density decides first: a positive one makes the body dynamic even if the kinematic flag is
    // set. Without density the flag chooses between kinematic and static.
    const b2BodyType type = fixture->m_density > 0.0f ? b2_dynamicBody
                            : fixture->m_kinematic    ? b2_kinematicBody
                                                      : b2_staticBody;
    if (newBody) {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        def.angle = angle;
        // The library's body constructor stops the program on a negative or non-finite damping.
        def.linearDamping = FiniteValue(fixture->m_linearDamping) ? std::max(fixture->m_linearDamping, 0.0f) : 0.0f;
        def.angularDamping = FiniteValue(fixture->m_angularDamping) ? std::max(fixture->m_angularDamping, 0.0f) : 0.0f;
        def.allowSleep = true;
        def.awake = fixture->m_awake;
        def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        b2Body* body = m_pWorld->CreateBody(&def);
        // An object may be left over without a body; it is removed before the new one takes its
        // place.
        delete instance->m_pPhysicsObject;
        object = new CPhysicsObject(this, body);
        object->m_visualOffsetX = visualOffset ? xOffset : 0.0f;
        object->m_visualOffsetY = visualOffset ? yOffset : 0.0f;
        object->m_previousPosition = body->GetPosition();
        object->m_collisionCategory = c;
        // An existing body takes the new definition's type only when it has no fixtures left.
        // Otherwise its first type stands, whatever the density of the added fixture.
        instance->m_pPhysicsObject = object;
    } else if (object->m_pBody->GetFixtureList() == nullptr) {
        object->m_pBody->SetType(type);
    }

    auto logical = std::make_unique<CPhysicsBodyFixture>();
    if (c >= 0) {
        logical->categoryBits = uint32_t(m_categories[c].categoryBits);
        logical->maskBits = uint32_t(m_categories[c].maskBits);
    }
    logical->groupIndex = fixture->m_collisionGroup;
    logical->outline = shapes.outline;
    b2FixtureDef fd;
    // A negative friction mixes into a contact's friction as a square root of a negative,
    // and a non-finite material spreads through the solver; a negative density also enters
    // a dynamic body's mass, where the library stops on the inertia it gives.
    fd.friction = FiniteValue(fixture->m_friction) ? std::max(fixture->m_friction, 0.0f) : 0.0f;
    fd.restitution = FiniteValue(fixture->m_restitution) ? fixture->m_restitution : 0.0f;
    fd.density = FiniteValue(fixture->m_density) ? std::max(fixture->m_density, 0.0f) : 0.0f;
    fd.isSensor = fixture->m_sensor;
    // The library fixtures keep this raw address. It stays valid when the unique_ptr is moved into
    // the object's list below, since only the pointer moves and not the record.
    fd.userData.pointer = reinterpret_cast<uintptr_t>(logical.get());
    for (const b2Shape* shape : shapes.All()) {
        fd.shape = shape;
        // CreateFixture clones the shape, so the local shapes may go when this function returns.
        logical->pieces.push_back(object->m_pBody->CreateFixture(&fd));
    }
    CPhysicsBodyFixture* added = logical.get();
    object->m_fixtures.push_back(std::move(logical));
    const int index = object->GetFixtureIndex(added);
    RefreshFilters();
    return index;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) { delete object; }

// Asks whether a would touch b if a stood at x, y with the given angle; neither body is moved.
// Position is in metres and angle in radians, as they go straight into the library's transform.
// Categories, groups and sensor flags play no part.
bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const
{
    if (a == nullptr || b == nullptr) return false;
    const CPhysicsObject* oa = a->m_pPhysicsObject;
    const CPhysicsObject* ob = b->m_pPhysicsObject;
    if (oa == nullptr || ob == nullptr || oa->m_pBody == nullptr || ob->m_pBody == nullptr) return false;
    if (!FiniteValue(x) || !FiniteValue(y) || !FiniteValue(angle)) return false;
    const b2Transform xfA(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& xfB = ob->m_pBody->GetTransform();
    // Every fixture's first child: a chain is one edge fixture a link here, so all its
    // links are tested, where the first child of a library chain is its first link alone.
    for (const b2Fixture* fa = oa->m_pBody->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
        for (const b2Fixture* fb = ob->m_pBody->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xfA, xfB)) return true;
    return false;
}

// ---------------------------------------------------------------- joints

namespace {

// Checks both ends of a joint and, on success, wakes both bodies so that the new joint acts at
// once. Because of that side effect the creators call it last, after their parameters have passed.
bool Joinable(const CPhysicsObject* a, const CPhysicsObject* b)
{
    if (a == nullptr || b == nullptr || a->m_pBody == nullptr || b->m_pBody == nullptr) return false;
    // The library stops the program on a joint whose two ends are one body.
    if (a->m_pBody == b->m_pBody) {
        CPhysicsWorld::LibraryCheckFailed(L"A joint needs two different physics bodies");
        return false;
    }
    a->m_pBody->SetAwake(true);
    b->m_pBody->SetAwake(true);
    return true;
}

// Refuses NaN and infinity before they reach a joint, from where they would spread into the
// bodies' positions. One bad value is enough, and it is reported once.
bool AllFinite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!FiniteValue(v)) {
            CPhysicsWorld::LibraryCheckFailed(L"A joint parameter is not a finite number");
            return false;
        }
    return true;
}

}  // namespace

// Anchors are given in room pixels and scaled to metres. Initialize takes the distance between
// them as the joint's length, so the bodies are held as far apart as they are now.
int CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                       bool collide)
{
    if (!AllFinite({x1, y1, x2, y2}) || !Joinable(a, b)) return -1;
    const float s = m_pixelToMetreScale;
    b2DistanceJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x1 * s, y1 * s), b2Vec2(x2 * s, y2 * s));
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    CPhysicsJoint* joint = CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_DISTANCE);
    // Run only once the joint exists, as it works on the created joint; the definition itself asks
    // for no spring.
    joint->ApplySpring();
    return joint->m_id;
}

int CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                   float maxLength, bool collide)
{
    if (!AllFinite({x1, y1, x2, y2, maxLength}) || !Joinable(a, b)) return -1;
    const float s = m_pixelToMetreScale;
    b2DistanceJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    def.localAnchorA = a->m_pBody->GetLocalPoint(b2Vec2(x1 * s, y1 * s));
    def.localAnchorB = b->m_pBody->GetLocalPoint(b2Vec2(x2 * s, y2 * s));
    // A rope: slack down to nothing, taut at the maximum length.
    def.length = std::max(maxLength * s, b2_linearSlop);
    def.minLength = 0.0f;
    def.maxLength = def.length;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    return CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_ROPE)->m_id;
}

int CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                       float upper, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                       bool collide)
{
    if (!AllFinite({x, y, lower, upper, maxMotorTorque, motorSpeed}) || !Joinable(a, b)) return -1;
    const float s = m_pixelToMetreScale;
    b2RevoluteJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s));
    // Limits come in degrees and go to the library in radians, so 90 becomes about 1.571.
    def.lowerAngle = lower * PHYSICS_PI / 180.0f;
    def.upperAngle = upper * PHYSICS_PI / 180.0f;
    def.enableLimit = limit;
    def.enableMotor = motor;
    def.motorSpeed = motorSpeed;
    def.maxMotorTorque = maxMotorTorque;
    def.collideConnected = collide;
    return CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_REVOLUTE)->m_id;
}

int CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                        float motorSpeed, bool motor, bool collide)
{
    if (!AllFinite({x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed}) || !Joinable(a, b)) return -1;
    const float s = m_pixelToMetreScale;
    b2PrismaticJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
    // Limits are distances along the axis, in pixels. With a scale of 0.1, 50 and -50 become 5 and
    // -5 metres, and the swap below turns them into -5 and 5.
    def.lowerTranslation = lower * s;
    def.upperTranslation = upper * s;
    // Crossed limits are put in order: the library's constructor stops the program on
    // lower > upper, and these are the two ends of the same range.
    if (def.lowerTranslation > def.upperTranslation) std::swap(def.lowerTranslation, def.upperTranslation);
    def.enableLimit = limit;
    def.enableMotor = motor;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collide;
    return CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_PRISMATIC)->m_id;
}

int CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1, float gx2, float gy2,
                                     float lx1, float ly1, float lx2, float ly2, float ratio, bool collide)
{
    if (!AllFinite({gx1, gy1, gx2, gy2, lx1, ly1, lx2, ly2, ratio})) return -1;
    // The test is negated so that every ratio not clearly above zero is refused. It stands before
    // Joinable, so a bad ratio wakes no body.
    if (!(ratio > b2_epsilon)) {
        LibraryCheckFailed(L"ratio > b2_epsilon");
        return -1;
    }
    if (!Joinable(a, b)) return -1;
    const float s = m_pixelToMetreScale;
    const b2Vec2 groundA(gx1 * s, gy1 * s), groundB(gx2 * s, gy2 * s);
    // Local anchors are in metres, turned by each body's rotation.
    const b2Vec2 anchorA = a->m_pBody->GetPosition() + b2Mul(a->m_pBody->GetTransform().q, b2Vec2(lx1, ly1));
    const b2Vec2 anchorB = b->m_pBody->GetPosition() + b2Mul(b->m_pBody->GetTransform().q, b2Vec2(lx2, ly2));
    b2PulleyJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, groundA, groundB, anchorA, anchorB, ratio);
    def.collideConnected = collide;
    return CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_PULLEY)->m_id;
}

int CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                    bool motor, float maxMotorTorque, float motorSpeed, float frequency,
                                    float dampingRatio, bool collide)
{
    if (!AllFinite({x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio}) || !Joinable(a, b))
        return -1;
    const float s = m_pixelToMetreScale;
    b2WheelJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collide;
    CPhysicsJoint* joint = CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_WHEEL);
    // Frequency and damping ratio are stored first because ApplySpring reads them from the joint.
    joint->m_frequency = frequency;
    joint->m_dampingRatio = dampingRatio;
    joint->ApplySpring();
    return joint->m_id;
}

int CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                                   float frequency, float dampingRatio, bool collide)
{
    if (!AllFinite({x, y, referenceAngle, frequency, dampingRatio}) || !Joinable(a, b)) return -1;
    const float s = m_pixelToMetreScale;
    b2WeldJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s));
    // Replaces the relative angle Initialize took from the bodies' present pose. The sign changes
    // as it does for image angles: 90 degrees becomes -pi/2.
    def.referenceAngle = -referenceAngle * PHYSICS_PI / 180.0f;
    def.collideConnected = collide;
    CPhysicsJoint* joint = CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_WELD);
    joint->m_frequency = frequency;
    joint->m_dampingRatio = dampingRatio;
    joint->ApplySpring();
    return joint->m_id;
}

int CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                       float maxTorque, bool collide)
{
    if (!AllFinite({x, y, maxForce, maxTorque}) || !Joinable(a, b)) return -1;
    const float s = m_pixelToMetreScale;
    b2FrictionJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s));
    // Force and torque limits are passed on as given; only the anchor is converted from pixels.
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_FRICTION)->m_id;
}

int CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                   CPhysicsJoint* joint2, float ratio)
{
    // The library can gear only revolute and prismatic joints, and stops the program on other
    // kinds.
    auto geared = [](const CPhysicsJoint* j) {
        return j->m_kind == PHYSICS_JOINT_REVOLUTE || j->m_kind == PHYSICS_JOINT_PRISMATIC;
    };
    if (joint1 == nullptr || joint2 == nullptr || !AllFinite({ratio})) return -1;
    if (!geared(joint1) || !geared(joint2)) return -1;
    // The library's own check, which would stop the program there.
    if (joint1 == joint2) {
        LibraryCheckFailed(L"joint1 != joint2");
        return -1;
    }
    if (!Joinable(a, b)) return -1;
    b2GearJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    // The gear keeps pointers to both joints, so it must not outlive either of them.
    def.joint1 = joint1->m_pJoint;
    def.joint2 = joint2->m_pJoint;
    def.ratio = ratio;
    def.collideConnected = false;
    return CPhysicsJointFactory::CreateJoint(this, def, PHYSICS_JOINT_GEAR)->m_id;
}

void CPhysicsWorld::DeleteJoint(int id) { CPhysicsJointFactory::DestroyJoint(this, unsigned(id)); }

// ---------------------------------------------------------------- debug view

void CPhysicsWorld::DebugRender(unsigned flags)
{
    // Translates the caller's flag values into the library's draw bits. Flags 65, which is 64 + 1,
    // draws shapes and pairs. Values 16 and 32 have no counterpart, and if nothing is left no
    // drawing is started.
    uint32 bits = 0;
    if (flags & 1) bits |= b2Draw::e_shapeBit;
    if (flags & 2) bits |= b2Draw::e_jointBit;
    if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
    if (flags & 8) bits |= b2Draw::e_aabbBit;
    if (flags & 64) bits |= b2Draw::e_pairBit;
    if (bits == 0) return;
    m_pDebugRender->SetFlags(bits);
    m_pWorld->DebugDraw();
    // Drawing happens inside DebugDraw, so the bits are only needed during that call.
    m_pDebugRender->SetFlags(0);
}
