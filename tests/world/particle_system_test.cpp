// Particle types, systems and emitters through the engine calls: the type table's slot
// reuse and clearing, the worked numbers of emission, motion and emitter life, timing
// of streams, bursts and delays, local and global space, and room changes.
#include <cmath>
#include <functional>
#include <vector>

#include "draw/sprite.h"
#include "particle_fixture.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton_runner/hero_fixture.h"
#include "support/output_capture.h"

namespace {

using ParticleSystems = ParticleTest;

TEST_F(ParticleSystems, TypeSlotsAreReusedLowestFirstAndClearKeepsTheBlend)
{
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 2);
    ParticleType_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(1));
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 3);
    EXPECT_EQ(ParticleType_Number(), 4);

    ParticleType_Blend(0, true);
    ParticleType_Color_RGB(0, 1, 2, 3, 4, 5, 6);
    ParticleType_Life(0, 5, 6);
    ParticleType_Clear(0);
    const RParticleType& t = *ParticleType_Get(0);
    EXPECT_TRUE(t.additive);
    EXPECT_EQ(t.lifeMin, 100);
    EXPECT_EQ(t.colour[0], 0xFFFFFFu);
    EXPECT_EQ(t.colour[3], 4u);                   // p4..p6 survive a clear
    EXPECT_EQ(t.colourMode, 0);

    ParticleType_Alpha2(2, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(ParticleType_Get(2)->alpha[0], 1.0f);
    EXPECT_FLOAT_EQ(ParticleType_Get(2)->alpha[1], 0.5f);
    EXPECT_FLOAT_EQ(ParticleType_Get(2)->alpha[2], 0.0f);

    ParticleType_Sprite(3, 7, true, false, false);
    ParticleType_Shape(3, 4);
    EXPECT_EQ(ParticleType_Get(3)->sprite, -1);
}

TEST_F(ParticleSystems, SystemIdsStartAtZeroAndAreReused)
{
    const int32_t a = ParticleSystem_Create(-1, true, -1);
    EXPECT_EQ(a, 0);
    ParticleSystem_Destroy(a);
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 0);
    // Room ids sit in their own sorted list.
    EXPECT_EQ(ParticleSystem_Create(-1, false, PARTICLE_ID_ROOM_MIN + 9), PARTICLE_ID_ROOM_MIN + 9);
    EXPECT_EQ(ParticleSystem_Create(-1, false, PARTICLE_ID_ROOM_MIN + 2), PARTICLE_ID_ROOM_MIN + 2);
    EXPECT_EQ(ParticleSystem_Create(-1, false, PARTICLE_ID_ROOM_MIN + 2), -1);   // already there
    EXPECT_EQ(ParticleSystem_Create(-1, false, 77), -1);                         // not a room id
    EXPECT_EQ(RParticleSystemManager::At(1)->id, PARTICLE_ID_ROOM_MIN + 2);
    EXPECT_EQ(RParticleSystemManager::At(2)->id, PARTICLE_ID_ROOM_MIN + 9);
    EXPECT_EQ(ParticleSystem_Number(), 3);
    // The table's own finders: room ids by their sorted position, dense ids never.
    RParticleSystem* found = nullptr;
    int32_t position = -1;
    EXPECT_TRUE(RParticleSystemManager::Find(PARTICLE_ID_ROOM_MIN + 9, &found, &position));
    EXPECT_EQ(found, RParticleSystemManager::At(2));
    EXPECT_EQ(position, 1);
    EXPECT_FALSE(RParticleSystemManager::Find(PARTICLE_ID_ROOM_MIN + 3, nullptr, nullptr));
    EXPECT_FALSE(RParticleSystemManager::Find(0, nullptr, nullptr));
    EXPECT_EQ(RParticleSystemManager::GetNext()->id, 1);
    EXPECT_EQ(RParticleSystemManager::Insert(PARTICLE_ID_ROOM_MIN + 9), nullptr);
}

// A depth change still queued for a destroyed system must not move the system that
// takes its id next: that one was made on a layer of its own choosing.
TEST_F(ParticleSystems, ADestroyedSystemsQueuedDepthDoesNotMoveItsSuccessor)
{
    const int32_t gone = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Depth(gone, 5.0f);
    ParticleSystem_Destroy(gone);
    const int32_t next = ParticleSystem_Create(m_layer->m_id, true, -1);
    ASSERT_EQ(next, gone);
    // The main loop's pass over the queue.
    for (int32_t id : std::vector<int32_t>(g_ParticleDepthChanges)) ParticleSystem_ChangeDepth(id);
    g_ParticleDepthChanges.clear();
    EXPECT_EQ(ParticleSystem_GetLayer(next), m_layer->m_id);
    ParticleSystem_Destroy(next);
}

// Without a room there is nowhere to put a system's element: none is made.
TEST_F(ParticleSystems, NoRoomMakesNoSystem)
{
    CRoom* room = Run_Room;
    Run_Room = nullptr;
    int32_t highest = 0, total = 0;
    CountParticleSystems(&highest, &total);
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), -1);
    int32_t after = 0;
    CountParticleSystems(&highest, &after);
    EXPECT_EQ(after, total);
    Run_Room = room;
}

TEST_F(ParticleSystems, TheWorkedNumbersOfEmissionMotionAndEmitterLife)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t t = StillType();

    // A relative emitter of number 10 on a 100 x 100 region: 10 x 10,000 x 0.00003 = 3.
    const int32_t e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, e, 0, 100, 0, 100, 0, 0);
    ParticleSystem_Emitter_Relative(ps, e, true);
    ParticleSystem_Emitter_Burst(ps, e, t, 10.0f);
    EXPECT_EQ(Emitter(ps, e).count, 3);

    // Gravity 0.5 at 270 on a particle at rest heading 0.
    const int32_t g = ParticleType_Create();
    ParticleType_Gravity(g, 0.5f, 270.0f);
    const int32_t e2 = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Burst(ps, e2, g, 1.0f);
    ParticleSystem_Emitter_Enable(ps, e, false);
    ParticleSystem_Update(ps);
    const RParticle p = Live(ps, e2)[0];
    EXPECT_FLOAT_EQ(p.speed, 0.5f);
    EXPECT_NEAR(p.direction, 270.0f, 1e-4);
    EXPECT_NEAR(p.y - p.yprev, 0.5f, 1e-5);       // down the screen

    // A destroyed emitter is freed only by an update that finds it empty.
    const int32_t e3 = ParticleSystem_Emitter_Create(ps);
    ASSERT_EQ(e3, 2);
    ParticleSystem_Emitter_Destroy(ps, e2);
    EXPECT_FALSE(ParticleSystem_Emitter_Exists(ps, e2));
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 3);
    ParticleType_Life(g, 1, 1);                   // the particle dies at the next update
    Emitter(ps, e2).particles[0].life = 1;
    ParticleSystem_Update(ps);
    EXPECT_EQ(Emitter(ps, e2).count, 0);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 1);

    // An emitter's running delay ends its turn, so a destroyed, empty one stays dying
    // until an update finds it past its delay.
    const int32_t ps2 = ParticleSystem_Create(-1, true, -1);
    const int32_t d = ParticleSystem_Emitter_Create(ps2);
    ParticleSystem_Emitter_Delay(ps2, d, 1, 2, 2);
    ParticleSystem_Emitter_Destroy(ps2, d);
    ParticleSystem_Update(ps2);                   // delay 2 -> 1
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps2), 1) << "still dying while its delay runs";
    ParticleSystem_Update(ps2);                   // delay 1 -> 0: the burst of a dead emitter makes nothing
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps2), 2) << "the delay's last step is still its turn";
    ParticleSystem_Update(ps2);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps2), 0) << "freed by the first turn past its delay";
    ParticleSystem_Destroy(ps2);
}

// An update passes a disabled emitter by: one destroyed while disabled never becomes free,
// and its index is not given out again.
TEST_F(ParticleSystems, ADisabledDyingEmitterIsNeverFreed)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t kept = ParticleSystem_Emitter_Create(ps), dying = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Enable(ps, dying, false);
    ParticleSystem_Emitter_Destroy(ps, dying);
    EXPECT_FALSE(ParticleSystem_Emitter_Exists(ps, dying));
    for (int i = 0; i < 5; ++i) ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 2);
    // Enabled, the same emitter is freed by the next update that finds it empty.
    ParticleSystem_Emitter_Destroy(ps, kept);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), kept);
    ParticleSystem_Destroy(ps);
}

TEST_F(ParticleSystems, StreamsBurstsAndDelaysKeepTheirTiming)
{
    struct Case {
        const char* what;
        int32_t mode;
        double delay, intervalMin, intervalMax;
        std::vector<int> emittedAt;               // updates (1-based) that emit; empty: checked apart
    };
    const std::vector<Case> cases = {
        {"a stream with the default interval emits every update", -1, 0, 0, 0, {1, 2, 3, 4, 5, 6}},
        {"a burst emitter with a delay of 5 steps emits once, on the fifth", 1, 5, 0, 0, {5}},
        {"a stream with a delay starts on the delay and streams on", 0, 3, 0, 0, {3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        const int32_t ps = ParticleSystem_Create(-1, true, -1);
        const int32_t t = StillType();
        const int32_t e = ParticleSystem_Emitter_Create(ps);
        SEmitter& em = Emitter(ps, e);
        em.mode = c.mode;
        ParticleSystem_Emitter_Stream(ps, e, t, 1.0f);
        ParticleSystem_Emitter_Delay(ps, e, 1, c.delay, c.delay);
        ParticleSystem_Emitter_Interval(ps, e, 1, c.intervalMin, c.intervalMax);
        std::vector<int> at;
        for (int u = 1; u <= 6; ++u) {
            const int32_t before = em.count;
            ParticleSystem_Update(ps);
            if (em.count > before) at.push_back(u);
        }
        EXPECT_EQ(at, c.emittedAt) << c.what;
        ParticleSystem_Destroy(ps);
    }

    // An interval of 2 to 4 steps waits 2 or 3 steps between emissions.
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Stream(ps, e, StillType(), 1.0f);
    ParticleSystem_Emitter_Interval(ps, e, 1, 2, 4);
    std::vector<int> gaps;
    int last = 0;
    for (int u = 1; u <= 200; ++u) {
        const int32_t before = Emitter(ps, e).count;
        ParticleSystem_Update(ps);
        if (Emitter(ps, e).count > before) {
            if (last > 0) gaps.push_back(u - last);
            last = u;
        }
    }
    ASSERT_GT(gaps.size(), 50u);
    for (int g : gaps) EXPECT_TRUE(g == 2 || g == 3) << g;
    EXPECT_NE(std::count(gaps.begin(), gaps.end(), 2), 0);
    EXPECT_NE(std::count(gaps.begin(), gaps.end(), 3), 0);
}

TEST_F(ParticleSystems, FractionalAndNegativeNumbersEmitByChance)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t t = StillType();
    const int32_t e = ParticleSystem_Emitter_Create(ps);
    int threes = 0;
    for (int i = 0; i < 1000; ++i) {
        const int32_t before = Emitter(ps, e).count;
        ParticleSystem_Emitter_Burst(ps, e, t, 2.5f);
        const int32_t made = Emitter(ps, e).count - before;
        ASSERT_TRUE(made == 2 || made == 3) << made;
        threes += made == 3;
    }
    EXPECT_NEAR(threes, 500, 80);
    ParticleSystem_Particles_Clear(ps);
    for (int i = 0; i < 4000; ++i) ParticleSystem_Emitter_Burst(ps, e, t, -4.0f);
    EXPECT_NEAR(Emitter(ps, e).count, 1000, 120);
}

TEST_F(ParticleSystems, LifeSpawnsAndTheSameTypeRefusal)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t child = StillType();
    const int32_t parent = ParticleType_Create();
    ParticleType_Life(parent, 2, 2);
    ParticleType_Death(parent, 3, child);
    ParticleType_Step(parent, 1, child);
    ParticleSystem_Particles_Create(ps, 10, 20, parent, 1);
    ParticleSystem_Update(ps);                    // age 1: one step child, aged in the same pass
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 2);
    EXPECT_EQ(Live(ps, 0)[1].age, 1);
    ParticleSystem_Update(ps);                    // age 2: dies, three death children
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 4);
    for (const RParticle& p : Live(ps, 0)) EXPECT_EQ(p.type, child);

    const int32_t self = ParticleType_Create();
    ParticleType_Step(self, 1, self);
    ParticleSystem_Particles_Create(ps, 0, 0, self, 2);
    int reports = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string report = errors.During([&] { ParticleSystem_Update(ps); });
        reports += report.find("a particle cannot spawn another of the same type") != std::string::npos;
    }
    EXPECT_EQ(reports, 2);
}

// A spawn of a type that does not exist is counted but never made: the record it reuses,
// a particle that died, neither dies again nor bursts its death particles twice.
TEST_F(ParticleSystems, AnUnmadeParticleOnADeadRecordStaysDead)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t child = StillType();
    ParticleType_Step(child, 1, 999);  // no such type
    const int32_t parent = ParticleType_Create();
    ParticleType_Life(parent, 1, 1);
    ParticleType_Death(parent, 2, child);
    ParticleSystem_Particles_Create(ps, 10, 20, parent, 1);
    ParticleSystem_Update(ps);  // the parent dies into two children; its record lies past them
    ASSERT_EQ(ParticleSystem_Particles_Count(ps), 2);
    ParticleSystem_Update(ps);  // each child's unmade spawn takes a record, the first the parent's
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 2);
    for (const RParticle& p : Live(ps, 0)) EXPECT_EQ(p.type, child);
}

// The engine calls' console texts for what does not exist, each exactly as written: the
// console adds no line end of its own.
TEST_F(ParticleSystems, MissingSystemsEmittersTypesAndAssetsAreReportedOnTheConsole)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t t = StillType();
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {[&] { ParticleSystem_Emitter_Stream(ps + 50, 0, t, 1.0f); },
         "part_emitter_stream :: particle system does not exist!"},
        {[&] { ParticleSystem_Emitter_Stream(ps, 3, t, 1.0f); }, "part_emitter_stream :: specified emitter does not exist"},
        {[&] { ParticleSystem_Particles_Create(ps + 50, 0, 0, t, 1); },
         "part_particles_create :: particle system does not exist!"},
        {[&] { ParticleSystem_Particles_Create(ps, 0, 0, t + 50, 1); },
         "part_particles_create :: particle type does not exist!"},
        {[&] { ParticleSystem_Particles_Create_Color(ps, 0, 0, t + 50, 0xFF, 1); },
         "part_particles_create :: particle type does not exist!"},
        {[&] { ParticleSystem_Particles_Burst(ps + 50, 0, 0, 0); },
         "part_particles_burst :: particle system does not exist!"},
        {[&] { ParticleSystem_Particles_Burst(ps, 0, 0, 77); },
         "part_particles_burst :: particle system asset does not exist!"},
    };
    for (const Case& c : cases) {
        OutputCapture console;
        c.call();
        EXPECT_EQ(OutputCapture::Text(), c.text);
    }
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);
}

// However many particles are asked for, an emitter holds its bound at most; a type of
// life 1 whose death spawns its own type ends the update at the bound rather than never.
TEST_F(ParticleSystems, AnEmitterHoldsNoMoreThanItsBound)
{
    struct Case {
        const char* what;
        std::function<void(int32_t ps, int32_t type)> fill;
        int32_t made;                             // particles in the system afterwards
    };
    const Case cases[] = {
        {"part_particles_create of the largest count",
         [](int32_t ps, int32_t t) { ParticleSystem_Particles_Create(ps, 0, 0, t, INT32_MAX); }, kMaxParticlesPerEmitter},
        {"a burst of three billion",
         [](int32_t ps, int32_t t) { ParticleSystem_Emitter_Burst(ps, ParticleSystem_Emitter_Create(ps), t, 3e9f); },
         kMaxParticlesPerEmitter},
        {"a burst topping up a part-full emitter",
         [](int32_t ps, int32_t t) {
             ParticleSystem_Particles_Create(ps, 0, 0, t, kMaxParticlesPerEmitter - 5);
             ParticleSystem_Emitter_Burst(ps, 0, t, 100.0f);
         },
         kMaxParticlesPerEmitter},
        {"a death spawning its own type at life 1",
         [](int32_t ps, int32_t t) {
             ParticleType_Life(t, 1, 1);
             ParticleType_Death(t, 1, t);
             ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
             ParticleSystem_Update(ps);           // each spawn dies in the pass; the last is made at the bound
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t ps = ParticleSystem_Create(-1, true, -1);
        c.fill(ps, StillType());
        EXPECT_EQ(ParticleSystem_Particles_Count(ps), c.made);
        for (int32_t e = 0; e < ParticleSystem_EmitterCount(ps); ++e)
            EXPECT_LE(Emitter(ps, e).particles.size(), size_t(kMaxParticlesPerEmitter) + 100);
        ParticleSystem_Destroy(ps);
    }
}

TEST_F(ParticleSystems, ParticlesCreatedOnADisabledOnlyEmitterGetANewOne)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Enable(ps, e, false);
    ParticleSystem_Particles_Create_Color(ps, 5, 6, StillType(), 0x0000FF, 4);
    ASSERT_EQ(ParticleSystem_EmitterCount(ps), 2);
    EXPECT_EQ(Emitter(ps, 1).count, 4);
    EXPECT_EQ(Live(ps, 1)[3].colour, 0x0000FFu);
}

TEST_F(ParticleSystems, GlobalSpaceLeavesParticlesWhereTheyWereBorn)
{
    const int32_t t = StillType();
    for (bool global : {false, true}) {
        const int32_t ps = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_GlobalSpace(ps, global);
        ParticleSystem_Position(ps, 100, 50);
        ParticleSystem_Update(ps);
        const int32_t e = ParticleSystem_Emitter_Create(ps);
        ParticleSystem_Emitter_Region(ps, e, 10, 10, 20, 20, 0, 0);
        ParticleSystem_Emitter_Burst(ps, e, t, 1.0f);
        const RParticle p = Live(ps, e)[0];
        // Local space stores system coordinates; global space room ones.
        EXPECT_FLOAT_EQ(p.x, global ? 110.0f : 10.0f);
        EXPECT_FLOAT_EQ(p.y, global ? 70.0f : 20.0f);
        ParticleSystem_Destroy(ps);
    }
}

TEST_F(ParticleSystems, RoomLocalSystemsEndWithTheRoomAndPersistentOnesComeBackOnTheirLayer)
{
    const int32_t local = ParticleSystem_Create(m_layer->m_id, false, -1);
    const int32_t kept = ParticleSystem_Create(m_layer->m_id, true, -1);
    const int32_t loose = ParticleSystem_Create(-1, true, -1);
    EXPECT_EQ(ParticleSystem_GetLayer(kept), m_layer->m_id);
    EXPECT_FLOAT_EQ(System(kept).depth, 100.0f);
    ParticleSystem_RemoveAllFromLayers();
    EXPECT_FALSE(ParticleSystem_Exists(local));
    EXPECT_EQ(System(kept).element, -1);

    // The next room has no "Effects" layer: it is made at the system's depth.
    CRoom* next = new CRoom();
    CRoom* old = Run_Room;
    Run_Room = next;
    ParticleSystem_AddAllToLayers();
    CLayer* layer = CLayerManager::GetLayerFromID(next, ParticleSystem_GetLayer(kept));
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->m_pName, "Effects");
    EXPECT_EQ(layer->m_depth, 100);
    CLayer* dynamic = CLayerManager::GetLayerFromID(next, ParticleSystem_GetLayer(loose));
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->m_dynamic);
    EXPECT_EQ(dynamic->m_depth, 0);
    ParticleSystem_DestroyAll();
    Run_Room = old;
    delete next;
}

TEST_F(ParticleSystems, SpriteFramesAnimateStretchOrStay)
{
    const int sprite = Sprite_AddEmpty(nullptr);
    Sprite_Data(sprite)->i_numb = 8;
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    struct Case {
        bool animate, stretch;
        float afterFour;                          // frame after four updates of a 16-step life
    };
    for (const Case& c : std::vector<Case>{{true, false, 6.0f}, {true, true, 2.0f + 8.0f * 4.0f / 16.0f}, {false, false, 2.0f}}) {
        const int32_t t = ParticleType_Create();
        ParticleType_Sprite(t, sprite, c.animate, c.stretch, false);
        ParticleType_Subimage(t, 2);
        ParticleType_Life(t, 16, 16);
        ParticleSystem_Particles_Clear(ps);
        ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
        for (int i = 0; i < 4; ++i) ParticleSystem_Update(ps);
        EXPECT_FLOAT_EQ(Live(ps, 0)[0].frame, c.afterFour) << c.animate << c.stretch;
    }
    FINALIZE_Sprite_Main();
}

// A skeleton sprite's particles stretch over its first animation's length in seconds
// (the hero's "wave": one second), not over its frame count.
TEST_F(ParticleSystems, SkeletonParticlesStretchOverTheFirstAnimation)
{
    const std::vector<uint8_t> block = SkeletonBlock(HeroJson(), HeroAtlas(), {{128, 64}});
    OutputCapture quiet;
    auto* skeleton = new CSkeletonSprite(block.data() + 20, int(HeroJson().size()), int(HeroAtlas().size()), 1, nullptr);
    ASSERT_TRUE(skeleton->HasData());
    const int sprite = Sprite_AddEmpty(nullptr);
    CSprite* data = Sprite_Data(sprite);
    data->i_kind = SPRITE_KIND_SKELETON;
    data->i_numb = 2147483647;
    data->i_skeleton = skeleton;
    data->i_ownskeleton = true;
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t t = ParticleType_Create();
    ParticleType_Sprite(t, sprite, true, true, false);
    ParticleType_Subimage(t, 2);
    ParticleType_Life(t, 16, 16);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    for (int i = 0; i < 4; ++i) ParticleSystem_Update(ps);
    EXPECT_FLOAT_EQ(Live(ps, 0)[0].frame, 2.0f + 1.0f * 4.0f / 16.0f);
    FINALIZE_Sprite_Main();
}

}  // namespace
