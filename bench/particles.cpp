// 10,000 live particles of one type stepped (life, motion with gravity and wiggle,
// size, colour and alpha) and drawn into the vertex batch as textured quads, against
// the same update and quads over a plain array of structs (the floor any particle
// system pays). The batch closes without drawing: this is the CPU side only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/random.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/vertex_batch.h"
#include "peer_ratio.h"
#include "world/particle_system.h"
#include "world/particle_type.h"

namespace {

constexpr int kParticles = 10000;
constexpr float kPi = 3.14159265358979f;

// The texture table holds a pointer to this, so it has static storage and the slot is cleared when
// a run ends.
Texture s_shape;
uint8_t s_pixels[16];

// A system holding kParticles long-lived particles of one moving type.
int32_t MakeSystem()
{
    INITIALIZE_Particle_Main();
    // The same seed as the plain array's run, so each side repeats its own start from run to run.
    InitRandom(7);
    s_shape.width = s_shape.height = 2;
    s_shape.pixels = s_pixels;
    g_ParticleTextures[1] = &s_shape;
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, 1);
    // A life of 1 << 30 steps is far longer than a run, so the number of particles stays constant
    // while it is timed.
    ParticleType_Life(t, 1 << 30, 1 << 30);
    ParticleType_Speed(t, 1, 2, 0, 0.5f);
    ParticleType_Direction(t, 0, 360, 0, 10);
    ParticleType_Gravity(t, 0.05f, 270);
    ParticleType_Size(t, 0.1f, 0.3f, 0.0001f, 0.05f);
    ParticleType_Color2(t, 0x0000FF, 0xFF0000);
    ParticleType_Alpha3(t, 1, 0.5f, 0);
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Particles_Create(ps, 160, 112, t, kParticles);
    return ps;
}

void BM_Particles_System(benchmark::State& state)
{
    g_GraphicsInitialised = false;
    const int32_t ps = MakeSystem();
    for (auto _ : state) {
        ParticleSystem_Update(ps);
        ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
        Graphics::Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    // The library may call this function several times while it settles the iteration count, and
    // each call builds its system anew.
    INITIALIZE_Particle_Main();
    g_ParticleTextures[1] = nullptr;
}
BENCHMARK(BM_Particles_System)->Name("BM_Particles/System")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the peer

struct Plain {
    int32_t age, life, seed;
    float x, y, speed, direction, size, alpha;
    uint32_t colour;
};

// Turns a ramp from 0 to 4 into a triangle wave: 1 stays 1, 2 is the peak, 3 comes back as 1.
float Fold(float v) { return v > 2.0f ? 4.0f - v : v; }

// Blends the three low bytes separately, rounding each: 0x0000FF and 0xFF0000 at t = 0.5 give
// 0x800080. The top byte stays 0, leaving room for the alpha.
uint32_t Merge(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const float c = float((a >> s) & 0xFF) * (1 - t) + float((b >> s) & 0xFF) * t;
        out |= uint32_t(std::lround(c)) << s;
    }
    return out;
}

void BM_Particles_PlainArray(benchmark::State& state)
{
    InitRandom(7);
    std::vector<Plain> particles(kParticles);
    // Speed 1 to 2, direction 0 to 360 and size 0.1 to 0.3 follow the ranges given to the particle
    // type in MakeSystem.
    for (Plain& p : particles)
        p = {0, 1 << 30, int32_t(QFRandom(100000)), 160, 112, 1 + float(fQFRandom(1)), float(fQFRandom(360)),
             0.1f + 0.2f * float(fQFRandom(1)), 1, 0x0000FF};
    std::vector<TexturedVertex> vertices(size_t(kParticles) * 6);
    for (auto _ : state) {
        for (Plain& p : particles) {
            ++p.age;
            // Directions run anticlockwise in degrees while y grows downwards, hence the minus
            // signs on the sines. Gravity at 270 degrees therefore adds 0.05 to vy.
            const float d = p.direction * kPi / 180, g = 270 * kPi / 180;
            const float vx = p.speed * std::cos(d) + 0.05f * std::cos(g), vy = -p.speed * std::sin(d) - 0.05f * std::sin(g);
            p.speed = std::sqrt(vx * vx + vy * vy);
            const float a = std::atan2(vy, vx) * 180 / kPi;
            // Brings the angle back to 0 up to 360 with y flipped again: straight down, vx = 0 and
            // vy = 1, gives a = 90 and a direction of 270.
            p.direction = a > 0 ? 360 - a : -a;
            // Two waves between -1 and 1, repeating every 24 and 20 steps, with the seed shifting
            // each particle's phase. They bend only this step's move; the stored direction and
            // speed stay free of them, so the wiggle does not build up.
            const float w1 = Fold(float((p.age + 3 * p.seed) % 24) / 6) - 1, w2 = Fold(float((p.age + 4 * p.seed) % 20) / 5) - 1;
            const float md = (p.direction + w1 * 10) * kPi / 180, s = p.speed + w2 * 0.5f;
            p.x += s * std::cos(md);
            p.y -= s * std::sin(md);
            p.size += 0.0001f;
            // Only the first half of the three-point alpha, from 1 to 0.5, is computed. That holds
            // while age is below half of life, 1 << 29 steps.
            const float t = 2.0f * float(p.age) / float(p.life);
            p.alpha = 1 * (1 - t) + 0.5f * t;
            p.colour = Merge(0x0000FF, 0xFF0000, float(p.age) / float(p.life));
        }
        for (size_t i = 0; i < particles.size(); ++i) {
            const Plain& p = particles[i];
            // Half the quad's side, with a size wiggle that repeats every 16 steps: at size 0.2 it
            // swings around 6.4, reaching 8 when ws is 2.
            const float ws = Fold(float((p.age + p.seed) % 16) * 0.25f), h = 32 * (p.size + (ws - 1) * 0.05f);
            // Alpha goes in the top byte, cut to a whole number: 0.5 becomes 127.
            const uint32_t c = uint32_t(p.alpha * 255) << 24 | p.colour;
            const float x = float(int32_t(p.x)), y = float(int32_t(p.y));
            TexturedVertex* v = &vertices[i * 6];
            v[0] = {x - h, y - h, 0, c, 0, 0};
            v[1] = {x + h, y - h, 0, c, 1, 0};
            v[2] = {x + h, y + h, 0, c, 1, 1};
            // Two triangles share the diagonal, so corners 2 and 0 are written twice, six vertices
            // for each particle.
            v[3] = v[2];
            v[4] = {x - h, y + h, 0, c, 0, 1};
            v[5] = v[0];
        }
        benchmark::DoNotOptimize(vertices.data());
        // Makes the compiler treat the vertices as read, so it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_Particles_PlainArray)->Name("BM_Particles/PlainArray")->Unit(benchmark::kMillisecond);

}  // namespace

// These texts must match the endings of the names registered above.
TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/System", "/PlainArray"});
