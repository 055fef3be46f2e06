// One step of settled water (1,000, 10,000 and 30,000 particles in a tank of three
// static boxes): our liquid solver's whole step (grid, pairs, pressure, damping,
// body contacts, the move) beside a plain loop that does only the pressure and
// damping arithmetic over the same pairs, found once beforehand: the limit of what
// the pair work can cost. The goal is 10,000 particles in under 2 ms on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "peer_ratio.h"
#include "world/liquid_solver.h"
#include "world/physics_particles.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr float kDt = 1.0f / 60.0f, kRadius = 0.1f;
const b2Vec2 kGravity(0.0f, 10.0f);

// Water of about `count` particles settled for three seconds in a tank twice its width.
struct Scene {
    std::unique_ptr<b2World> world = std::make_unique<b2World>(kGravity);
    CPhysicsParticleSystem particles;

    explicit Scene(int count)
    {
        particles.m_radius = kRadius;
        const float side = particles.Stride() * std::sqrt(float(count));
        b2BodyDef def;
        b2Body* tank = world->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(side + 1.0f, 0.5f, b2Vec2(0.0f, 0.5f), 0.0f);   // floor, top at y = 0
        tank->CreateFixture(&box, 0.0f);
        for (float x : {-side - 0.5f, side + 0.5f}) {
            box.SetAsBox(0.5f, side, b2Vec2(x, -side), 0.0f);
            tank->CreateFixture(&box, 0.0f);
        }
        particles.m_maxCount = count;
        CPhysicsParticleGroupDef group;
        group.position.Set(-0.5f * side, -0.5f * side - kRadius);
        const float h = 0.5f * side;
        group.shape.kind = CPhysicsParticleShape::Polygon;
        group.shape.points = {b2Vec2(-h, -h), b2Vec2(h, -h), b2Vec2(h, h), b2Vec2(-h, h)};
        particles.CreateGroup(group);
        for (int i = 0; i < 180; ++i) particles.Step(kDt, kGravity, world.get());
    }
};

void BM_Liquid_Ours(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.particles.Step(kDt, kGravity, scene.world.get());
        benchmark::DoNotOptimize(scene.particles.m_positions.data());
    }
    state.counters["particles"] = scene.particles.Count();
    state.SetItemsProcessed(int64_t(state.iterations()) * scene.particles.Count());
}
BENCHMARK(BM_Liquid_Ours)->Name("BM_Liquid/Ours")->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Weights, pressures and the pair pushes with damping, as plain arrays and loops.
void BM_Liquid_PlainLoop(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    CLiquidGrid grid;
    std::vector<LiquidPair> pairs;
    grid.Build(scene.particles.m_positions, 2.0f * kRadius);
    grid.FindPairs(pairs);
    std::vector<b2Vec2> v = scene.particles.m_velocities;
    std::vector<float> weight(v.size());
    const float critical = 2.0f * kRadius / kDt;
    for (auto _ : state) {
        std::fill(weight.begin(), weight.end(), 0.0f);
        for (const LiquidPair& p : pairs) {
            weight[size_t(p.a)] += p.weight;
            weight[size_t(p.b)] += p.weight;
        }
        for (float& w : weight) w = 0.05f * std::fmin(std::fmax(w - 1.0f, 0.0f), 4.0f);
        for (const LiquidPair& p : pairs) {
            const size_t a = size_t(p.a), b = size_t(p.b);
            float push = 2.0f * critical * (weight[a] + weight[b]) * p.weight;
            const float approach = b2Dot(v[b] - v[a], p.normal);
            if (approach < 0.0f) push -= p.weight * approach;
            const b2Vec2 dv = (0.5f * push) * p.normal;
            v[a] -= dv;
            v[b] += dv;
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["particles"] = double(v.size());
    state.counters["pairs"] = double(pairs.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_Liquid_PlainLoop)
    ->Name("BM_Liquid/PlainLoop")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Ours", "/PlainLoop"});
