// A room with one layer, the particle built-ins registered and the particle tables
// emptied around every test; helpers to reach systems, emitters and particles.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "builtins/builtin_call.h"
#include "core/colour.h"
#include "core/object_model.h"
#include "core/random.h"
#include "core/rvalue_convert.h"
#include "layers/layer_manager.h"
#include "runner/room_main.h"
#include "world/particle_builtins.h"
#include "world/particle_effects.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/world_chunks.h"

// Registers the particle built-ins once per suite, then gives each test a new room, current
// through Run_Room, with reset particle tables and a fixed random seed. TearDown empties the
// tables while the room still exists, then clears Run_Room before deleting it. A derived fixture
// runs this SetUp before its own and this TearDown after its own.
class ParticleTest : public BuiltinTest {
protected:
    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        // Another suite in the same process may have registered the built-ins already, so they are
        // looked up first.
        if (!Code_Function_Find("part_type_create", &id)) InitParticlesFunctions();
    }
    void SetUp() override
    {
        BuiltinTest::SetUp();
        CLayerManager::Init();
        m_room = new CRoom();
        Run_Room = m_room;
        m_layer = CLayerManager::AddLayer(m_room, 100, "Effects");
        INITIALIZE_Particle_Main();
        ps_below = ps_above = -1;
        InitRandom(12345);
    }
    void TearDown() override
    {
        INITIALIZE_Particle_Main();
        ParticleResources_Clear();
        Run_Room = nullptr;
        delete m_room;
        g_LayerElementDeletedList.clear();
        BuiltinTest::TearDown();
    }

    static int32_t Id(const QFRValue& ref) { return RefIndex(ref); }
    // The lookup is dereferenced unchecked, so the id must name an existing system.
    static RParticleSystem& System(int32_t id) { return *RParticleSystemManager::Get(id); }
    static SEmitter& Emitter(int32_t system, int32_t emitter) { return *ParticleSystem_GetEmitter(system, emitter); }
    static std::vector<RParticle> Live(int32_t system, int32_t emitter)
    {
        // Records past count are dead, so the vector's size is not the particle count; the result
        // is a copy.
        const SEmitter& e = Emitter(system, emitter);
        return {e.particles.begin(), e.particles.begin() + e.count};
    }
    // A type that stays where it is made and lives long.
    static int32_t StillType()
    {
        const int32_t t = ParticleType_Create();
        ParticleType_Life(t, 1000, 1000);
        return t;
    }

    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
};
