// Particle-system resources from the "PSEM" and "PSYS" chunks of a game-data image
// written by Python's struct (tests/data/particles/particle_chunks.bin): what they
// load, the running systems they make, and damaged chunks refused; and the built-in
// effects' systems, types and particle counts.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/game_chunk.h"
#include "layers/sequence_particles.h"
#include "particle_fixture.h"
#include "support/suite_paths.h"

namespace {

// Holds a chunk image in memory and points the game-data globals at it, so that the loaders
// resolve their offsets inside it. The image opens with four words: the emitter chunk's offset and
// length, then the system chunk's. Tests follow the data from records to resources, from resources
// to running systems, and on to the particles those emit; the effect tests use only the room and
// layer of the base fixture. Emitters are loaded before systems.
class ParticleResources : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        std::ifstream in(std::string(TW_TEST_DATA) + "/particles/particle_chunks.bin", std::ios::binary);
        m_image.assign(std::istreambuf_iterator<char>(in), {});
        // The opening words alone take 16 bytes. A file that cannot be opened leaves the image
        // empty and fails here, before anything reads through it.
        ASSERT_GT(m_image.size(), 16u);
        m_savedBase = g_pWADBaseAddress;
        m_savedSize = g_nWADSize;
        g_pWADBaseAddress = m_image.data();
        g_nWADSize = uint32_t(m_image.size());
        // An error left by an earlier load would otherwise be taken for this test's own.
        GameData_ClearError();
    }
    void TearDown() override
    {
        // The globals point into m_image, which dies with the fixture, so the saved values go back
        // first.
        g_pWADBaseAddress = m_savedBase;
        g_nWADSize = m_savedSize;
        ParticleTest::TearDown();
    }
    // The argument is a byte offset from the start of the image, not a word index, and it is not
    // checked against the size.
    uint32_t Word(size_t at) const { return ReadU32(m_image.data() + at); }
    // The length is the caller's, not read here, so a test can claim a shorter chunk than the
    // image holds.
    bool LoadEmitters(uint32_t length) { return ParticleSystem_Emitters_Load(m_image.data() + Word(0), length, m_image.data()); }
    bool LoadSystems(uint32_t length) { return ParticleSystems_Load(m_image.data() + Word(8), length, m_image.data()); }
    bool LoadBoth() { return LoadEmitters(Word(4)) && LoadSystems(Word(12)); }

    std::vector<uint8_t> m_image;
    uint8_t* m_savedBase = nullptr;
    uint32_t m_savedSize = 0;
};

TEST_F(ParticleResources, ChunksLoadEmittersTheirTypesAndSystems)
{
    ASSERT_TRUE(LoadBoth()) << GameData_LastError();
    // The count includes empty entries: entry 3 is null and still takes an index, so emitter 4
    // keeps its number.
    ASSERT_EQ(PSEmitter_Number(), 5);
    EXPECT_EQ(PSEmitter_Get(3), nullptr);
    const SEmitter& e1 = *PSEmitter_Get(0);
    EXPECT_EQ(e1.name, "e1");
    EXPECT_EQ(e1.mode, 0);
    EXPECT_FLOAT_EQ(e1.xmin, 8.0f);               // centre 10, width 4
    EXPECT_FLOAT_EQ(e1.xmax, 12.0f);
    EXPECT_FLOAT_EQ(e1.ymin, 16.0f);
    EXPECT_FLOAT_EQ(e1.ymax, 24.0f);
    const RParticleType& t = *ParticleType_Get(e1.type);
    EXPECT_EQ(t.colourMode, 2);
    EXPECT_EQ(t.colour[0], 0xFF0000FFu);
    EXPECT_FLOAT_EQ(t.alpha[0], 1.0f);
    // Alphas are held as fractions from 0 to 1, so 128 out of 255 becomes about 0.502.
    EXPECT_FLOAT_EQ(t.alpha[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(t.alpha[2], 0.0f);
    EXPECT_EQ(t.subimage, 2);                     // 2.9 rounded towards zero
    EXPECT_EQ(t.lifeMin, 10);
    EXPECT_TRUE(t.additive);
    EXPECT_FLOAT_EQ(t.gravAmount, 0.5f);

    ASSERT_EQ(CParticleSystem::Number(), 3);
    EXPECT_EQ(CParticleSystem::Get(1), nullptr);
    // Find gives the index in the list with the empty entry 1 counted, hence 2 for the second
    // named system.
    EXPECT_EQ(CParticleSystem::Find("ps_burst"), 2);
    // The resource keeps its emitters in stored order; they are turned round only when an instance
    // is made.
    EXPECT_EQ(CParticleSystem::Get(0)->m_emitters, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ParticleResources, InstancesReverseTheEmittersAndBurstOnTheirDelay)
{
    ASSERT_TRUE(LoadBoth());
    const int32_t fire = CParticleSystem::Get(0)->MakeInstance(-1, true, nullptr, -1);
    ASSERT_EQ(ParticleSystem_EmitterCount(fire), 3);
    EXPECT_EQ(Emitter(fire, 0).name, "e3");
    EXPECT_EQ(Emitter(fire, 2).name, "e1");
    EXPECT_FLOAT_EQ(System(fire).xorigin, 5.0f);
    // A stored draw order of 0 means old to new. Resource 2 stores 1, which is why its instance
    // below expects false.
    EXPECT_TRUE(System(fire).oldToNew);

    // A burst emitter with a delay of 3 steps bursts on the third update; the empty
    // entry the resource names is skipped.
    const int32_t burst = CParticleSystem::Get(2)->MakeInstance(-1, true, nullptr, -1);
    // Resource 2 names emitters 4 and 3, and 3 is the empty entry, so one emitter is left.
    ASSERT_EQ(ParticleSystem_EmitterCount(burst), 1);
    EXPECT_TRUE(System(burst).globalSpace);
    EXPECT_FALSE(System(burst).oldToNew);
    std::vector<int32_t> counts;
    for (int i = 0; i < 3; ++i) {
        // Each count is taken before its update, so entry i shows the state after i updates:
        // nothing after 0, 1 and 2, then 5 particles after the third.
        counts.push_back(ParticleSystem_Particles_Count(burst));
        ParticleSystem_Update(burst);
    }
    counts.push_back(ParticleSystem_Particles_Count(burst));
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 0, 5}));

    // particle_get_info on the resource lists e3, e2, e1.
    const QFRValue info = Call("particle_get_info", {R(0)});
    const RValue* list = info.pObj->FindValue("emitters");
    ASSERT_EQ(list->pArray->length, 3);
    EXPECT_EQ(TextOf(*list->pArray->m_Array[0].pObj->FindValue("name")), "e3");
    EXPECT_EQ(TextOf(*info.pObj->FindValue("name")), "ps_fire");
}

// One record of the system chunk makes one resource, appended to the list: its name (none
// for a name offset of 0), origin, draw order, space and emitter indices as stored.
TEST_F(ParticleResources, ASystemRecordMakesAResourceAppendedToTheList)
{
    struct Case {
        const char* what;
        int slot;                                 // the record's entry in the chunk
        bool clearName;
        const char* name;
        int32_t xorigin, yorigin, drawOrder;
        bool global;
        std::vector<int32_t> emitters;
    };
    const Case cases[] = {
        {"ps_fire", 0, false, "ps_fire", 5, 6, 0, false, {0, 1, 2}},
        {"ps_burst", 2, false, "ps_burst", 0, 0, 1, true, {4, 3}},
        {"ps_burst without its name", 2, true, nullptr, 0, 0, 1, true, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entries start 8 bytes into the chunk, 4 bytes each, and hold the record's offset
        // from the start of the image. Slot 2 is therefore read 16 bytes past the chunk's start.
        const uint32_t at = Word(Word(8) + 8 + 4 * size_t(c.slot));
        // The name offset is the record's first word. The change stays in m_image for the rest of
        // the test, so this case has to come after the one that expects the name.
        if (c.clearName) std::fill_n(m_image.begin() + at, 4, uint8_t(0));
        // Resources pile up from case to case, so the expected index is the count just before the
        // call, not a fixed number.
        const int32_t before = CParticleSystem::Number();
        CParticleSystem* s = CParticleSystem::CreateFromWAD(m_image.data() + at, m_image.data());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_index, before);
        EXPECT_EQ(CParticleSystem::Number(), before + 1);
        EXPECT_EQ(CParticleSystem::Get(before), s);
        if (c.name == nullptr) EXPECT_EQ(s->m_pName, nullptr);
        else EXPECT_STREQ(s->m_pName, c.name);
        EXPECT_EQ(s->m_xorigin, c.xorigin);
        EXPECT_EQ(s->m_yorigin, c.yorigin);
        EXPECT_EQ(s->m_drawOrder, c.drawOrder);
        EXPECT_EQ(s->m_globalSpace, c.global);
        // No emitters are loaded in this test, which shows that the indices are copied as they
        // stand and not looked up here.
        EXPECT_EQ(s->m_emitters, c.emitters);
    }
}

TEST_F(ParticleResources, DamagedChunksAreRefusedAndLeaveNothing)
{
    struct Case {
        const char* what;
        bool emitters;                            // which chunk
        uint32_t length;
        size_t patchAt;                           // 0: none
        uint32_t patch;
    };
    // The table is built once from the undamaged image, so the lengths and offsets in it are the
    // true ones before any case patches a byte.
    const std::vector<Case> cases = {
        {"an emitter chunk with no count", true, 4, 0, 0},
        {"an emitter chunk shorter than its count", true, Word(4) - 4, 0, 0},
        {"an emitter record outside the file", true, Word(4), Word(0) + 8, 0xFFFFFF00u},
        {"a system chunk shorter than its count", false, Word(12) - 4, 0, 0},
        {"a negative emitter count in a system record", false, Word(12), 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> saved = m_image;
        if (c.patchAt != 0) std::memcpy(m_image.data() + c.patchAt, &c.patch, 4);
        // This record's place is found through two offsets, so it is worked out here instead of in
        // patchAt. The word "negative" in the label selects the patch and must stay in it.
        if (std::string(c.what).find("negative") != std::string::npos) {
            const uint32_t record = Word(Word(8) + 8);
            const int32_t minus = -5;
            // The emitter count is a signed word 20 bytes into the record.
            std::memcpy(m_image.data() + record + 20, &minus, 4);
        }
        GameData_ClearError();
        const bool ok = c.emitters ? LoadEmitters(c.length) : LoadSystems(c.length);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(GameData_Refused()) << c.what;
        // All three tables must be empty after every refusal, whichever chunk was damaged; a
        // partly loaded one would also spoil the cases that follow.
        EXPECT_EQ(PSEmitter_Number(), 0) << c.what;
        EXPECT_EQ(CParticleSystem::Number(), 0) << c.what;
        EXPECT_EQ(ParticleType_Number(), 0) << c.what;
        m_image = saved;
        // Assigning a vector may move its storage, so the base address is taken again.
        g_pWADBaseAddress = m_image.data();
    }
}

TEST_F(ParticleResources, EffectsMakeTheirSystemsOnceAndTheirParticleCounts)
{
    Call("effect_create_below", {R(0), R(100), R(100), R(0), R(0x0000FF)});
    ASSERT_TRUE(ParticleSystem_Exists(ps_below));
    // One effect below makes both shared systems, not just the one it emits into.
    ASSERT_TRUE(ParticleSystem_Exists(ps_above));
    EXPECT_FLOAT_EQ(System(ps_below).depth, 50.0f);
    EXPECT_FLOAT_EQ(System(ps_above).depth, -15000.0f);
    int32_t highest = -1;
    // The first effect makes the whole set of types; the same 35 are expected after the fireworks,
    // so later effects reuse them.
    EXPECT_EQ(CountParticleTypes(&highest, nullptr), 35);
    // A small explosion: 20 in the colour, 1 black.
    const std::vector<RParticle> made = Live(ps_below, 0);
    ASSERT_EQ(made.size(), 21u);
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const RParticle& p) { return p.colour == 0x0000FF; }), 20);
    EXPECT_EQ(made.back().colour, 0u);

    const int32_t below = ps_below;
    struct Case {
        double size;
        int32_t count;
    };
    int32_t fireworkType = -1;
    // Sizes 0, 1 and 2 give 75, 150 and 250 particles. A size outside them, here 5, counts as 1
    // and gives 150.
    for (const Case& c : std::vector<Case>{{0, 75}, {1, 150}, {5, 150}, {2, 250}}) {
        // Without the clear, each firework would add to the particles of the one before and the
        // counts would not match.
        Call("effect_clear", {});
        EXPECT_EQ(ParticleSystem_Particles_Count(ps_above), 0);
        Call("effect_create_above", {R(3), R(50), R(60), R(c.size), R(0xFFFFFF)});
        const std::vector<RParticle> fw = Live(ps_above, 0);
        EXPECT_EQ(int32_t(fw.size()), c.count) << c.size;
        for (const RParticle& p : fw) {
            // The first particle seen sets the type that every later one must share, across all
            // sizes.
            if (fireworkType < 0) fireworkType = p.type;
            EXPECT_EQ(p.type, fireworkType);
        }
    }
    // Clearing empties the systems but does not replace them, so the id is unchanged.
    EXPECT_EQ(ps_below, below);
    EXPECT_EQ(CountParticleTypes(&highest, nullptr), 35);

    // Rain spreads over 1.2 room widths above the room and lives a fifth of its height.
    m_room->m_width = 640;
    m_room->m_height = 480;
    Call("effect_clear", {});
    // With the room at 640 x 480, 640 * 1.2 gives the limit of 768 for x, and 480 / 5 gives the
    // life of 96.
    Call("effect_create_below", {R(10), R(0), R(0), R(2), R(0xFFFFFF)});
    const std::vector<RParticle> rain = Live(ps_below, 0);
    ASSERT_EQ(rain.size(), 9u);
    for (const RParticle& p : rain) {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LT(p.x, 768.0f);
        EXPECT_GE(p.y, -30.0f);
        EXPECT_LT(p.y, -10.0f);
        EXPECT_EQ(p.life, 96);
    }
}

// A re-initialised runner frees every particle type: the effects make theirs again, on
// new systems, rather than set and emit the freed ones.
TEST_F(ParticleResources, EffectsMakeTheirTypesAgainAfterTheRunnerIsReinitialised)
{
    Call("effect_create_below", {R(0), R(100), R(100), R(0), R(0x0000FF)});
    ASSERT_EQ(Live(ps_below, 0).size(), 21u);
    INITIALIZE_Particle_Main();
    EXPECT_EQ(CountParticleTypes(nullptr, nullptr), 0);
    EXPECT_FALSE(ParticleSystem_Exists(ps_below));
    Call("effect_create_below", {R(0), R(100), R(100), R(0), R(0x0000FF)});
    // Exactly 35 means the set was made once more in full, with none left over from before.
    EXPECT_EQ(CountParticleTypes(nullptr, nullptr), 35);
    ASSERT_TRUE(ParticleSystem_Exists(ps_below));
    EXPECT_EQ(Live(ps_below, 0).size(), 21u);
}

TEST_F(ParticleResources, TheFrameRateFactor)
{
    struct Case {
        int32_t target, actual;
        float factor;
    };
    // The factor is 30 over the actual rate, capped at 1: 60 and 40 give 0.75, while 60 and 20
    // would give 1.5 and yield 1. An actual rate close to the target counts as the target, so 55
    // against 60 gives 30 / 60 = 0.5, not 30 / 55.
    for (const Case& c : std::vector<Case>{{30, 30, 1.0f}, {60, 60, 0.5f}, {60, 40, 30.0f / 40.0f}, {60, 55, 0.5f},
                                           {60, 20, 1.0f}})
        EXPECT_FLOAT_EQ(Effect_FrameFactor(c.target, c.actual), c.factor) << c.target << " " << c.actual;
}

TEST_F(ParticleResources, RoomElementsSequencesAndBurstsMakeSystemsOfResources)
{
    ASSERT_TRUE(LoadBoth());
    // A particle element of the room data naming resource 0 gets its system at room start.
    CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
    e->m_psIndex = 0;
    // The element brings its own system id from the room range. It and the resource index must be
    // set before AddNewElement, which makes the system under that id.
    e->m_systemID = PARTICLE_ID_ROOM_MIN + 5;
    ASSERT_GE(CLayerManager::AddNewElement(m_room, m_layer, e, true), 0);
    ASSERT_TRUE(ParticleSystem_Exists(PARTICLE_ID_ROOM_MIN + 5));
    RParticleSystem& fromRoom = System(PARTICLE_ID_ROOM_MIN + 5);
    EXPECT_EQ(fromRoom.element, e->m_id);
    EXPECT_TRUE(fromRoom.roomLocal);
    EXPECT_EQ(fromRoom.asset, 0);
    EXPECT_EQ(ParticleSystem_EmitterCount(PARTICLE_ID_ROOM_MIN + 5), 3);

    // Sequences make persistent systems outside any layer.
    const int32_t fromSequence = SequenceParticles_Defaults().makeInstance(2);
    ASSERT_TRUE(ParticleSystem_Exists(fromSequence));
    EXPECT_FALSE(System(fromSequence).roomLocal);
    // An empty entry gives -1, not a system without emitters.
    EXPECT_EQ(SequenceParticles_Defaults().makeInstance(1), -1);   // the empty slot

    // A burst of a resource pairs its emitters, last first, with the system's own.
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    // The system starts with no emitters, so the burst has to add the three it needs.
    ParticleSystem_Particles_Burst(ps, 100, 200, 0);
    ASSERT_EQ(ParticleSystem_EmitterCount(ps), 3);
    const RParticle p = Live(ps, 0)[0];           // e3: centre (50, 60), 6 x 6, a diamond
    // The burst point is added to the emitter's centre: 100 + 50 = 150 and 200 + 60 = 260, each
    // give or take half of 6. The resource's origin of (5, 6) does not shift them.
    EXPECT_GE(p.x, 147.0f);
    EXPECT_LE(p.x, 153.0f);
    EXPECT_GE(p.y, 257.0f);
    EXPECT_LE(p.y, 263.0f);
    // Emitter 0 is e3 and emitter 2 is e1, so the counts also show that each burst went to its own
    // emitter.
    EXPECT_EQ(Emitter(ps, 0).count, 3);
    EXPECT_EQ(Emitter(ps, 2).count, 1);
}

TEST_F(ParticleResources, LayerAndDepthEffectsGetSystemsOfTheirOwn)
{
    Call("effect_create_layer", {S("Effects"), R(6), R(10), R(10), R(1), R(0xFFFFFF)});
    ASSERT_TRUE(ParticleSystem_Exists(m_layer->m_effectPS));
    EXPECT_TRUE(System(m_layer->m_effectPS).roomLocal);
    EXPECT_EQ(ParticleSystem_Particles_Count(m_layer->m_effectPS), 1);
    Call("effect_create_depth", {R(-300), R(7), R(10), R(10), R(1), R(0xFFFFFF)});
    // The fixture's only layer is at depth 100, so the layer found at -300 is one the effect call
    // made.
    CLayer* dynamic = CLayerManager::GetLayerWithDepth(m_room, -300, true);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(ParticleSystem_Particles_Count(dynamic->m_effectPS), 1);
    // effect_clear empties the shared systems only.
    Call("effect_create_below", {R(8), R(0), R(0), R(1), R(0xFFFFFF)});
    Call("effect_clear", {});
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 0);
    EXPECT_EQ(ParticleSystem_Particles_Count(m_layer->m_effectPS), 1);
    // An unknown layer name is reported as an error that names it; the text is caught here so the
    // test can check it.
    const std::string report = errors.During([&] { Call("effect_create_layer", {S("None"), R(0), R(0), R(0), R(0), R(0)}); });
    EXPECT_NE(report.find("layer name (None) does not exist"), std::string::npos) << report;
}

}  // namespace
