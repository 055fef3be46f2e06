// The built-in particle effects: see particle_effects.h.
#include "world/particle_effects.h"

#include <cmath>

#include "core/random.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/timing.h"
#include "world/particle_system.h"
#include "world/particle_type.h"

// Turns an effect kind, size and colour into ordinary particles: Effect_Create rewrites the
// settings of a particle type kept for that kind, then creates particles of it in the given
// system. The types and the two shared systems are made on demand by Eff_Check_Systems, which has
// to run before a type id is read. Effect_CreateShared and Effect_CreateOnLayer only choose the
// system and pass the rest on. Speeds are multiplied by one frame-rate factor and lifetimes
// divided by it, so an effect covers about the same distance in the same time at different rates.
int32_t ps_below = -1, ps_above = -1;

namespace {

// Says whether the ids in the arrays below can be used. Effect_TypesFreed clears it without
// touching the arrays, so old ids stay there until Eff_Create_Types overwrites them.
bool types_created = false;
// Three entries stand for small, medium and large; the explosion has two types per size, at 2k and
// 2k + 1.
int32_t pt_explosion[6], pt_ring[3], pt_ellipse[3], pt_firework[3], pt_smoke[3], pt_smokeup[3], pt_star[3],
    pt_spark[3], pt_flare[3], pt_cloud[3], pt_rain[1], pt_snow[1];

void Eff_Create_Types()
{
    for (int32_t* group : {pt_explosion, pt_ring, pt_ellipse, pt_firework, pt_smoke, pt_smokeup, pt_star, pt_spark,
                           pt_flare, pt_cloud})
        for (int k = 0; k < (group == pt_explosion ? 6 : 3); ++k) group[k] = ParticleType_Create();
    pt_rain[0] = ParticleType_Create();
    pt_snow[0] = ParticleType_Create();
    types_created = true;
}

// A life of L / f steps, rounded to the nearest.
int32_t Life(float l, float f) { return int32_t(std::lround(l / f)); }

// The factor is above 0: 15 steps at a factor of 0.5 become 30, and 10 steps at 0.75 become 13.
void Life(int32_t t, float l1, float l2, float f) { ParticleType_Life(t, Life(l1, f), Life(l2, f)); }
void Spin(int32_t t) { ParticleType_Orientation(t, 0, 360, 0, 0, false); }

void Make(int32_t system, int32_t type, uint32_t colour, float x, float y, int32_t n)
{
    ParticleSystem_Particles_Create_Color(system, x, y, type, colour, n);
}

}  // namespace

float Effect_FrameFactor(int32_t target, int32_t actual)
{
    if (target < 31 || actual < 31) return 1.0f;
    // A target of 60 measured at 55 has a ratio of 1.09 and gives 30 / 60 = 0.5; measured at 40
    // the ratio is 1.5 and gives 30 / 40 = 0.75, larger steps for fewer frames. The test above
    // also keeps a rate of 0 out of the division.
    return float(target) / float(actual) < 1.2f ? 30.0f / float(target) : 30.0f / float(actual);
}

void Eff_Check_Systems()
{
    // Tested by existence rather than against -1, so a shared system that was destroyed is made
    // anew and its id replaced.
    if (!ParticleSystem_Exists(ps_below)) {
        ps_below = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_Depth(ps_below, 50.0f);
    }
    if (!ParticleSystem_Exists(ps_above)) {
        ps_above = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_Depth(ps_above, -15000.0f);
    }
    if (!types_created) Eff_Create_Types();
}

void Effect_Create(int32_t system, int32_t kind, int32_t size, uint32_t colour, float x, float y)
{
    Eff_Check_Systems();
    const int k = size == 0 ? 0 : size == 2 ? 2 : 1;
    // Worked out on each call. Particles of the same type that are still alive take over the new
    // per-step increments too, since the step handlers read those from the type.
    const float f = Effect_FrameFactor(int32_t(g_GameTimer.GetFPS()), int32_t(Fps));
    auto pick = [k](float s, float m, float l) { return k == 0 ? s : k == 1 ? m : l; };
    switch (kind) {
    case 0: {
        const int32_t a = pt_explosion[2 * k], b = pt_explosion[2 * k + 1];
        const float l1 = pick(10, 12, 15), l2 = pick(15, 17, 20), v = pick(2, 4, 7);
        ParticleType_Shape(a, 10);
        const float s = pick(0.1f, 0.3f, 0.4f);
        ParticleType_Size(a, s, s, pick(0.05f, 0.1f, 0.2f) * f, 0);
        Spin(a);
        ParticleType_Direction(a, 0, 360, 0, 0);
        ParticleType_Speed(a, v * f, v * f, pick(-0.1f, -0.18f, -0.2f) * f, 0);
        ParticleType_Alpha2(a, 0.6f, 0.0f);
        Life(a, l1, l2, f);
        ParticleType_Shape(b, 10);
        ParticleType_Size(b, s, s, pick(0.1f, 0.2f, 0.4f) * f, 0);
        Spin(b);
        ParticleType_Alpha2(b, 0.8f, 0.0f);
        // The single black particle lives for l2, the longest life a coloured one can draw, so it
        // does not vanish before them.
        Life(b, l2, l2, f);
        Make(system, a, colour, x, y, 20);
        Make(system, b, 0, x, y, 1);
        break;
    }
    case 1:
    case 2: {
        const int32_t t = kind == 1 ? pt_ring[k] : pt_ellipse[k];
        ParticleType_Shape(t, 6);
        ParticleType_Alpha2(t, 1.0f, 0.0f);
        // Starts at size 0 and grows: a small ring at factor 1 gains 0.15 for 10 to 12 steps and
        // ends near 1.5 to 1.8.
        ParticleType_Size(t, 0, 0, (kind == 1 ? pick(0.15f, 0.25f, 0.4f) : pick(0.2f, 0.35f, 0.6f)) * f, 0);
        if (kind == 2) ParticleType_Scale(t, 1.0f, 0.5f);
        Life(t, pick(10, 13, 18), pick(12, 15, 20), f);
        Make(system, t, colour, x, y, 1);
        break;
    }
    case 3: {
        const int32_t t = pt_firework[1];
        ParticleType_Shape(t, 8);
        ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
        ParticleType_Speed(t, 0.5f * f, pick(3, 6, 8) * f, 0, 0);
        ParticleType_Direction(t, 0, 360, 0, 0);
        ParticleType_Alpha2(t, 1.0f, 0.4f);
        Life(t, pick(15, 20, 30), pick(25, 30, 40), f);
        ParticleType_Gravity(t, pick(0.1f, 0.15f, 0.17f) * f, 270);
        Make(system, t, colour, x, y, int32_t(pick(75, 150, 250)));
        break;
    }
    case 4:
    case 5: {
        const int32_t t = kind == 4 ? pt_smoke[k] : pt_smokeup[k];
        ParticleType_Shape(t, 10);
        ParticleType_Size(t, pick(0.2f, 0.4f, 0.4f), pick(0.4f, 0.7f, 1.0f), -0.01f * f, 0);
        ParticleType_Alpha2(t, 0.4f, 0.0f);
        const float l = pick(25, 30, 50);
        Life(t, l, l, f);
        if (kind == 5) {
            ParticleType_Speed(t, pick(3, 5, 6) * f, pick(4, 6, 7) * f, 0, 0);
            ParticleType_Direction(t, 90, 90, 0, 0);
        }
        const int32_t n = int32_t(pick(6, 11, 16)), r = int32_t(pick(10, 30, 60));
        for (int32_t i = 0; i < n; ++i) {
            // Each puff gets its own place in a square of side r centred on the point; r = 30
            // reaches about 15 to either side.
            const float px = x - float(r) / 2.0f + float(QFRandom(r));
            const float py = y - float(r) / 2.0f + float(QFRandom(r));
            Make(system, t, colour, px, py, 1);
        }
        break;
    }
    case 6:
    case 7:
    case 8: {
        const int32_t t = kind == 6 ? pt_star[k] : kind == 7 ? pt_spark[k] : pt_flare[k];
        ParticleType_Shape(t, kind == 6 ? 4 : kind == 7 ? 9 : 8);
        const float incr = pick(-0.02f, -0.03f, -0.04f) * f;
        if (kind == 6) ParticleType_Size(t, pick(0.4f, 0.75f, 1.2f), pick(0.3f, 0.75f, 1.2f), incr, 0);
        else ParticleType_Size(t, pick(0.4f, 0.75f, 1.2f), pick(0.4f, 0.75f, 1.2f), incr, 0);
        Spin(t);
        const float l = pick(20, 25, 30);
        Life(t, l, l, f);
        Make(system, t, colour, x, y, 1);
        break;
    }
    case 9: {
        const int32_t t = pt_cloud[k];
        ParticleType_Shape(t, 10);
        const float a = pick(2, 4, 8);
        ParticleType_Size(t, a, a, 0, 0);
        ParticleType_Scale(t, 1.0f, 0.5f);
        ParticleType_Alpha3(t, 0.0f, 0.3f, 0.0f);
        Life(t, 100, 100, f);
        Make(system, t, colour, x, y, 1);
        break;
    }
    case 10: {
        // Rain is laid out against the room, so without one nothing is made; the given x and y are
        // not used.
        if (Run_Room == nullptr) break;
        const int32_t t = pt_rain[0];
        ParticleType_Shape(t, 3);
        ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
        ParticleType_Orientation(t, 0, 0, 0, 0, true);
        ParticleType_Speed(t, 7 * f, 7 * f, 0, 0);
        ParticleType_Direction(t, 260, 260, 0, 0);
        ParticleType_Alpha1(t, 0.4f);
        // 7 f per step for height x 0.2 / f steps covers 1.4 heights whatever the factor: in a
        // room 600 high, 120 steps at factor 1 make 840 pixels, enough to pass the bottom.
        const float l = float(Run_Room->m_height) * 0.2f;
        Life(t, l, l, f);
        const int32_t n = int32_t(pick(2, 5, 9));
        for (int32_t i = 0; i < n; ++i) {
            // Direction 260 drifts left, so drops also start up to a fifth of the width beyond the
            // right edge.
            const float px = float(fQFRandom(1.0) * 1.2 * Run_Room->m_width);
            const float py = float(fQFRandom(20.0) - 30.0);
            Make(system, t, colour, px, py, 1);
        }
        break;
    }
    case 11: {
        if (Run_Room == nullptr) break;
        const int32_t t = pt_snow[0];
        ParticleType_Shape(t, 13);
        ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
        ParticleType_Alpha1(t, 0.6f);
        Spin(t);
        ParticleType_Speed(t, 2.5f * f, 3.0f * f, 0, 0);
        ParticleType_Direction(t, 240, 300, 0, 20);
        // At 2.5 to 3 per step this covers 1.25 to 1.5 heights, a margin for flakes that fall at a
        // slant.
        const float l = float(Run_Room->m_height) * 0.5f;
        Life(t, l, l, f);
        const int32_t n = int32_t(pick(1, 3, 7));
        for (int32_t i = 0; i < n; ++i) {
            const float px = float(fQFRandom(1.0) * 1.2 * Run_Room->m_width - 60.0);
            const float py = float(fQFRandom(20.0) - 30.0);
            Make(system, t, colour, px, py, 1);
        }
        break;
    }
    default: break;
    }
}

void Effect_CreateShared(bool above, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    // The id is read here, before Effect_Create does its own check, so on first use -1 would be
    // passed on without this call.
    if ((above ? ps_above : ps_below) == -1) Eff_Check_Systems();
    Effect_Create(above ? ps_above : ps_below, kind, size, colour, x, y);
}

void Effect_CreateOnLayer(CLayer* layer, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    if (layer == nullptr) return;
    Effect_Create(g_ParticleLayerHooks.effectSystem(layer), kind, size, colour, x, y);
}

void Effect_Clear()
{
    // Removes particles only: the systems, their ids and the types stay for the next effect.
    ParticleSystem_Particles_Clear(ps_below);
    ParticleSystem_Particles_Clear(ps_above);
}

void Effect_TypesFreed() { types_created = false; }
