// A running room with a physics world for the physics suite: object types loaded
// from a small table (with their collision events), the collision-pair set built
// from them, and helpers that give instances bodies from fixture definitions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/instance.h"
#include "runner/loaded_objects.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "support/game_image.h"
#include "world/physics_builtins.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

// Collision events of the room's instances as (self id, other id), in the order run.
struct CollisionLog {
    static std::vector<std::pair<int32_t, int32_t>>& Events()
    {
        static std::vector<std::pair<int32_t, int32_t>> events;
        return events;
    }
    // What a handler may look at while it runs (set by the test, null: nothing).
    static void (*&Probe())(CInstance* self, CInstance* other)
    {
        static void (*probe)(CInstance*, CInstance*) = nullptr;
        return probe;
    }
    static void Handler(CInstance* self, CInstance* other)
    {
        Events().emplace_back(self->i_id, other->i_id);
        if (Probe() != nullptr) Probe()(self, other);
    }
};

class PhysicsRoom : public BuiltinTest {
protected:
    // Objects: 0 ball (collides with wall and ball), 1 wall, 2 ghost (no events).
    PhysicsRoom()
        : m_table({CodeEntry("tws_Object_any_Collision", CollisionLog::Handler)}),
          m_objects({{"ball", -1, {{EVENT_COLLISION, 0, 0}, {EVENT_COLLISION, 1, 0}}},
                     {"wall", -1, {}},
                     {"ghost", -1, {}}})
    {
    }

    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
    }
    void SetUp() override
    {
        BuiltinTest::SetUp();
        ASSERT_TRUE(m_objects.Loaded());
        RebuildColPairs();
        m_savedMaxId = room_maxid;
        room_maxid = 100000;
        m_room = new CRoom();
        Run_Room = m_room;
        CollisionLog::Events().clear();
        CollisionLog::Probe() = nullptr;
    }
    void TearDown() override
    {
        m_room->ClearAllInstances(false);
        delete m_room;
        Run_Room = nullptr;
        room_maxid = m_savedMaxId;
        BuiltinTest::TearDown();
    }

    // The pair set of the objects loaded now, without an earlier table's pairs.
    static void RebuildColPairs()
    {
        delete g_col_pairs;
        g_col_pairs = nullptr;
        CreateColPairs();
    }

    CPhysicsWorld* MakeWorld(float scale, int updateSpeed, float gx = 0.0f, float gy = 10.0f)
    {
        delete m_room->m_pPhysicsWorld;
        m_room->m_pPhysicsWorld = new CPhysicsWorld(scale, updateSpeed);
        m_room->m_pPhysicsWorld->SetGravity(gx, gy);
        return m_room->m_pPhysicsWorld;
    }
    CPhysicsWorld* World() const { return m_room->m_pPhysicsWorld; }

    CInstance* Add(int object, float x, float y) { return m_room->AddInstance(x, y, object); }

    // Binds a definition (room units, scaled here) and frees it; the fixture index.
    int BindCircle(CInstance* inst, float radius, float density, bool sensor = false)
    {
        CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
        f->SetCircleShape(radius * World()->m_pixelToMetreScale);
        f->m_density = density;
        f->m_sensor = sensor;
        return BindAndRelease(f, inst);
    }
    int BindBox(CInstance* inst, float halfWidth, float halfHeight, float density)
    {
        CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
        const float s = World()->m_pixelToMetreScale;
        f->SetBoxShape(halfWidth * s, halfHeight * s);
        f->m_density = density;
        return BindAndRelease(f, inst);
    }
    // Binds without an offset and frees the definition, also when the bind raises.
    int BindAndRelease(CPhysicsFixture* f, CInstance* inst)
    {
        struct Release {
            int32_t id;
            ~Release() { CPhysicsFixtureFactory::DestroyFixture(id); }
        } release{f->m_id};
        return World()->CreateBody(f, inst, 0.0f, 0.0f, false);
    }

    CodeStateScope m_code;
    CompiledTable m_table;
    LoadedObjects m_objects;
    CRoom* m_room = nullptr;
    int32_t m_savedMaxId = 0;
};
