// Two seconds of a physics scene (a pile of 200 boxes dropped on a floor): the room's
// world (its contact filter and listener, the contact stack, the write-back into
// instances and the dispatch) against the same scene on a plain library world whose
// step is followed by a copy of the positions.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "../tests/support/gc_support.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kColumns = 20, kRows = 10, kSteps = 120;
constexpr float kScale = 0.1f;

// Box (x, y) centre of body i, room units; the floor is index -1.
b2Vec2 BoxAt(int i) { return b2Vec2(100.0f + 12.0f * float(i % kColumns), 40.0f + 12.0f * float(i / kColumns)); }

void OurWorld(benchmark::State& state)
{
    MakeGlobalRoot();
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<CPhysicsWorld>(kScale, 60);
        std::vector<CInstance*> instances;
        auto bind = [&](float x, float y, float hw, float hh, float density) {
            CInstance* inst = new CInstance(x, y, 100000 + int(instances.size()), -1, false);
            CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
            f->SetBoxShape(hw * kScale, hh * kScale);
            f->m_density = density;
            f->m_collisionGroup = 1;              // no collision events here: a shared group makes them collide
            world->CreateBody(f, inst, 0.0f, 0.0f, false);
            CPhysicsFixtureFactory::DestroyFixture(f->m_id);
            instances.push_back(inst);
        };
        bind(220.0f, 300.0f, 200.0f, 5.0f, 0.0f);
        for (int i = 0; i < kColumns * kRows; ++i) bind(BoxAt(i).x, BoxAt(i).y, 5.0f, 5.0f, 1.0f);
        state.ResumeTiming();
        for (int n = 0; n < kSteps; ++n) world->Update(60, false);
        state.PauseTiming();
        benchmark::DoNotOptimize(instances.back()->i_y);
        state.counters["resting_y"] = instances.back()->i_y;   // the pile stands on the floor
        world.reset();
        state.ResumeTiming();
    }
    FreeEveryObject();
}

void PlainLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
        std::vector<b2Body*> bodies;
        std::vector<b2Vec2> written;
        auto add = [&](float x, float y, float hw, float hh, float density) {
            b2BodyDef def;
            def.type = density > 0.0f ? b2_dynamicBody : b2_staticBody;
            def.position.Set(x * kScale, y * kScale);
            b2Body* body = world->CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(hw * kScale, hh * kScale);
            body->CreateFixture(&box, density);
            bodies.push_back(body);
        };
        add(220.0f, 300.0f, 200.0f, 5.0f, 0.0f);
        for (int i = 0; i < kColumns * kRows; ++i) add(BoxAt(i).x, BoxAt(i).y, 5.0f, 5.0f, 1.0f);
        written.resize(bodies.size());
        state.ResumeTiming();
        for (int n = 0; n < kSteps; ++n) {
            world->Step(1.0f / 60.0f, 10, 10);
            for (size_t i = 0; i < bodies.size(); ++i) written[i] = (1.0f / kScale) * bodies[i]->GetPosition();
        }
        benchmark::DoNotOptimize(written.back().y);
        state.counters["resting_y"] = written.back().y;
    }
}

BENCHMARK(OurWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
