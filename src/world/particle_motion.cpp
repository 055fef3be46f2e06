// The particles themselves: creation from a type, region sampling, the per-step life,
// motion and shape handlers, and drawing into the vertex batch.
#include <algorithm>
#include <cmath>

#include "core/colour.h"
#include "core/console.h"
#include "core/random.h"
#include "core/timing.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/texture_draw.h"
#include "draw/transforms.h"
#include "gfx/embedded_images.h"
#include "gfx/graphics_frame.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "script/code_error.h"
#include "skeleton/skeleton_instance.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/world_chunks.h"

namespace {

// Carries particles from birth to drawing. CreateParticle fills one record from its type;
// HandleLife ages, spawns and removes, HandleMotion moves, HandleShape updates size, colour, alpha
// and frame, and DrawParticles reads the result without changing a record. The records in use are
// the first count entries of an emitter's array and the rest is spare room, so code that adds
// particles reserves first and then raises count. Increments, wiggles and alpha are read from the
// type again at each step, while speed, life and the colour settings are copied at birth.
constexpr double kDegToRad = M_PI / 180.0;
constexpr float kDegToRadF = float(M_PI / 180.0);

// A float as a whole number, truncated; NaN gives 0 and out-of-range values saturate.
int32_t Whole(float f)
{
    // Only NaN differs from itself. The upper limit below rounds to 2147483648 as a float, so the
    // two tests catch every value whose cast would be undefined.
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

float Rand() { return float(fQFRandom(1.0)); }

// min + rand x (max - min) when the range is above 0, else min.
float FromRange(float min, float max) { return max - min > 0.0f ? min + Rand() * (max - min) : min; }

// A spawn count: -k means one with a chance of 1 in k.
int32_t SpawnCount(int32_t n)
{
    if (n >= 0) return n;
    // For -4 the draw lies between 0 and 4 and truncates to 0 one time in four. The negation is
    // done in 64 bits because INT32_MIN has no positive counterpart in 32.
    return int64_t(Rand() * float(-int64_t(n))) == 0 ? 1 : 0;
}

// A triangle wave between 0 and 2: values above 2 fold back.
float Fold(float v) { return v > 2.0f ? 4.0f - v : v; }

// A gaussian fraction: u in [-3, 3) accepted with e^(-u^2/2).
float GaussianU()
{
    for (;;) {
        // Rejection sampling: a u of 1 is kept about 61 times in 100 and one of 2.5 about 4 times,
        // so the number of random draws varies from call to call.
        const float u = (Rand() - 0.5f) * 6.0f;
        if (Rand() < std::exp(-u * u / 2.0f)) return u;
    }
}

void AppendParticles(RParticleSystem& system, SEmitter& emitter, float x, float y, int32_t type, int32_t n)
{
    n = std::min(n, kMaxParticlesPerEmitter - emitter.count);   // see kMaxParticlesPerEmitter
    if (n <= 0) return;
    ReserveParticles(emitter, n);
    // count goes up even when the type does not exist and the slot is left unmade; HandleLife
    // drops such slots.
    for (int32_t k = 0; k < n; ++k) CreateParticle(system, x, y, type, emitter.particles[size_t(emitter.count++)]);
}

bool SpriteHasFrames(int32_t sprite)
{
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    return s != nullptr && s->i_numb > 0;
}

}  // namespace

void ReserveParticles(SEmitter& emitter, int32_t n)
{
    if (n <= 0) return;
    // Grows by 100 more than asked, so adding one at a time does not resize each time: 40 in use
    // plus 10 in an array of 50 gives 150. A resize moves the records, and pointers or references
    // to them taken earlier are then invalid.
    if (size_t(emitter.count) + size_t(n) >= emitter.particles.size())
        emitter.particles.resize(size_t(emitter.count) + size_t(n) + 100);
}

// ---------------------------------------------------------------- creation and colour

void CreateParticle(RParticleSystem& system, float x, float y, int32_t type, RParticle& p)
{
    const RParticleType* t = ParticleType_Get(type);
    if (t == nullptr) return;
    p.alive = true;
    p.type = type;
    p.x = p.xprev = x;
    p.y = p.yprev = y;
    p.speed = FromRange(t->speedMin, t->speedMax);
    p.direction = FromRange(t->dirMin, t->dirMax);
    p.angle = FromRange(t->angMin, t->angMax);
    p.life = Whole(FromRange(float(t->lifeMin), float(t->lifeMax)));
    p.age = 0;
    p.colourMode = t->colourMode;
    std::copy(t->colour, t->colour + 6, p.params);
    // Needs the life, age, mode and params set above: age 0 selects the branch that picks the
    // opening colour.
    Compute_Color(p);
    p.alpha = t->alpha[0];
    // One draw serves both axes, so width and height sit at the same point of their ranges: 1 to 3
    // and 2 to 4 with r = 0.5 give 2 and 3.
    const float r = Rand();
    p.sizeX = t->sizeXMin + (t->sizeXMax - t->sizeXMin) * r;
    p.sizeY = t->sizeYMin + (t->sizeYMax - t->sizeYMin) * r;
    p.startFrame = t->random ? int32_t(QFRandom(10000)) : t->subimage;
    p.frame = float(p.startFrame);
    // Turns the direction by the system's rotation: m[0] = 0 and m[4] = 1 add 90 degrees. The
    // position is taken as given, so a caller has to transform it beforehand.
    if (system.globalSpace) p.direction += float(std::atan2(system.matrix[4], system.matrix[0]) * 57.29578);
    // A fixed offset into the wiggle waves, so particles born together do not sway in step.
    p.seed = int32_t(QFRandom(100000));
}

void Compute_Color(RParticle& p)
{
    const uint32_t* c = p.params;
    // Birth, or a life that could not be divided by below. Modes 3, 4 and 5 pick their colour
    // here; the second switch has no case for them and so keeps the pick.
    if (p.age < 1 || p.life <= 0) {
        auto channel = [](uint32_t lo, uint32_t hi) { return Whole(FromRange(float(int32_t(lo)), float(int32_t(hi)))); };
        switch (p.colourMode) {
        case 0:
        case 1:
        case 2: p.colour = c[0]; break;
        case 3: {
            const int32_t r = channel(c[0], c[1]), g = channel(c[2], c[3]), b = channel(c[4], c[5]);
            const uint32_t word = Color_RGB(r, g, b);
            TRGB rgb{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)};
            p.colour = Color_RGBToColor(rgb);
            break;
        }
        case 4: {
            const int32_t h = channel(c[0], c[1]), s = channel(c[2], c[3]), v = channel(c[4], c[5]);
            THSV hsv = Color_HSV(float(h), float(s), float(v));
            p.colour = Color_HSVToColor(hsv);
            break;
        }
        case 5: p.colour = Color_Merge(c[0], c[1], Rand()); break;
        default: break;
        }
        return;
    }
    switch (p.colourMode) {
    case 0: p.colour = c[0]; break;
    case 1: p.colour = Color_Merge(c[0], c[1], std::min(1.0f, float(p.age) / float(p.life))); break;
    case 2: {
        // Runs from 0 to 2 over the life, one unit per pair of colours: age 15 of 20 gives 1.5,
        // halfway from c[1] to c[2].
        const float t = std::min(2.0f, 2.0f * float(p.age) / float(p.life));
        p.colour = t < 1.0f ? Color_Merge(c[0], c[1], t) : Color_Merge(c[1], c[2], t - 1.0f);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------- the step's handlers

void HandleLife(RParticleSystem& system, SEmitter& emitter)
{
    // count is read afresh on each pass, so particles spawned here are aged in the same step and
    // may spawn in turn. Nothing is removed before the packing, so count only grows and the
    // emitter's limit ends even a chain that keeps feeding itself.
    for (int32_t i = 0; i < emitter.count; ++i) {
        // Spawning may grow the array: index it afresh each time.
        RParticle* p = &emitter.particles[size_t(i)];
        // A record counted for a type that did not exist was never made (CreateParticle
        // leaves it as it was): a dead record reused so would die again, bursting its old
        // type's death particles a second time, and a fresh zero-filled one would die as a
        // particle of type 0, bursting that type's. It only goes at the packing below.
        if (!p->alive) continue;
        ++p->age;
        const RParticleType* t = ParticleType_Get(p->type);
        // The age has already been raised, so a life of 1 or less ends at the first step.
        if (p->age >= p->life) {
            p->alive = false;
            if (t != nullptr) {
                const float x = p->x, y = p->y;
                AppendParticles(system, emitter, x, y, t->deathType, SpawnCount(t->deathNumber));
            }
            continue;
        }
        if (t == nullptr) continue;
        const int32_t n = SpawnCount(t->stepNumber);
        // A type spawning itself would multiply at every step. The test needs a positive count, so
        // a step number of 0 passes without an error.
        if (n > 0 && t->stepType == p->type) {
            QFError("Error: a particle cannot spawn another of the same type");
            continue;
        }
        const float x = p->x, y = p->y;
        AppendParticles(system, emitter, x, y, t->stepType, n);
    }
    // Moves the living records to the front and keeps their order, which is the order
    // DrawParticles indexes them in: dead, B, C becomes B, C, dead with a count of 2. The array
    // keeps its size.
    int32_t live = 0;
    for (int32_t i = 0; i < emitter.count; ++i) {
        if (!emitter.particles[size_t(i)].alive) continue;
        if (live != i) std::swap(emitter.particles[size_t(live)], emitter.particles[size_t(i)]);
        ++live;
    }
    emitter.count = live;
}

void HandleMotion(RParticleSystem&, SEmitter& emitter)
{
    for (int32_t i = 0; i < emitter.count; ++i) {
        RParticle& p = emitter.particles[size_t(i)];
        const RParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.xprev = p.x;
        p.yprev = p.y;
        p.speed = std::max(0.0f, p.speed + t->speedIncr);
        p.direction += t->dirIncr;
        p.angle += t->angIncr;
        // Gravity is added as a vector and the sum turned back into speed and direction. y grows
        // downwards, hence the minus signs: speed 3 at 0 degrees with gravity 4 at 270 gives vx =
        // 3 and vy = 4, so speed 5 at about 306.9 degrees.
        if (t->gravAmount != 0.0f) {
            const float d = p.direction * kDegToRadF, g = t->gravDir * kDegToRadF;
            const float vx = p.speed * std::cos(d) + t->gravAmount * std::cos(g);
            const float vy = -p.speed * std::sin(d) - t->gravAmount * std::sin(g);
            p.speed = std::sqrt(vx * vx + vy * vy);
            if (vx == 0.0f) {
                p.direction = vy > 0.0f ? 270.0f : 90.0f;
            } else {
                const float a = std::atan2(vy, vx) / kDegToRadF;
                p.direction = a > 0.0f ? 360.0f - a : -a;
            }
            // Brings the angle into 0 to 360. Without gravity the direction is left unwrapped,
            // which sine and cosine accept.
            p.direction -= 360.0f * std::floor(p.direction / 360.0f);
        }
        // Triangle waves between -1 and 1 with periods of 24 and 20 steps: with seed 0, w1 is -1
        // at age 0, 0 at 6 and 1 at 12. They bend only this step's movement and are not stored, so
        // the wiggle does not build up in speed or direction.
        const float w1 = Fold(float((p.age + 3 * p.seed) % 24) / 6.0f) - 1.0f;
        const float w2 = Fold(float((p.age + 4 * p.seed) % 20) / 5.0f) - 1.0f;
        const float d = (p.direction + w1 * t->dirWiggle) * kDegToRadF;
        const float s = p.speed + w2 * t->speedWiggle;
        p.x += s * std::cos(d);
        p.y -= s * std::sin(d);
    }
}

void HandleShape(RParticleSystem&, SEmitter& emitter)
{
    for (int32_t i = 0; i < emitter.count; ++i) {
        RParticle& p = emitter.particles[size_t(i)];
        const RParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.sizeX = std::max(0.0f, p.sizeX + t->sizeXIncr);
        p.sizeY = std::max(0.0f, p.sizeY + t->sizeYIncr);
        Compute_Color(p);
        if (p.life >= 1) {
            // Two halves as in colour mode 2: alphas 1, 0.4 and 0 at age 5 of 20 give u = 0.5 and
            // an alpha of 0.7.
            const float u = 2.0f * float(p.age) / float(p.life);
            p.alpha = u < 1.0f ? t->alpha[0] * (1.0f - u) + t->alpha[1] * u
                               : t->alpha[1] * (2.0f - u) + t->alpha[2] * (u - 1.0f);
        } else {
            p.alpha = t->alpha[1];
        }
        if (!SpriteHasFrames(t->sprite)) continue;
        const CSprite* sprite = Sprite_Data(t->sprite);
        const bool skeleton = sprite->i_skeleton != nullptr;
        if (!t->animate) {
            p.frame = float(p.startFrame);
        } else if (t->stretch) {
            // A skeleton's frames are seconds of its first animation.
            const float span = skeleton ? sprite->i_skeleton->FirstAnimationDuration() : float(sprite->i_numb);
            // Plays the animation once over the life: 8 frames at age 10 of 40 put it 2 past the
            // start frame.
            p.frame = float(p.startFrame) + span * float(p.age) / float(p.life);
        } else if (skeleton) {
            const double fps = g_GameTimer.GetFPS();
            if (fps > 0.0) p.frame += float(1.0 / fps);
        } else {
            p.frame += 1.0f;
        }
    }
}

// ---------------------------------------------------------------- emission

void EmitParticlesFromRegion(RParticleSystem& system, SEmitter& emitter, int32_t shape, int32_t distribution,
                             int32_t type, float xmin, float ymin, float width, float height, float number)
{
    // A relative number is a density: a region of 200 x 100 with number 50 gives 30 particles.
    float n = emitter.relative ? width * height * number * 0.00003f : number;
    if (!(n == n)) return;
    if (n < 0.0f) {
        const int32_t k = Whole(-n);
        if (QFRandom(k) != 0) return;
        n = 1.0f;
    }
    int32_t whole = Whole(n);
    const float fraction = n - float(whole);
    // The fraction is the chance of one more: 2.3 makes 2, and 3 in about 30 calls of 100. The
    // INT32_MAX test keeps the increment from overflowing.
    if (fraction > 0.0f && Rand() <= fraction && whole < INT32_MAX) ++whole;
    if (whole <= 0) return;
    whole = std::min(whole, kMaxParticlesPerEmitter - emitter.count);   // see kMaxParticlesPerEmitter
    if (whole <= 0) return;
    ReserveParticles(emitter, whole);

    // The region's origin and its two side vectors; a point is the origin plus t times the first
    // and r times the second. In global space the system's position and matrix are worked in here,
    // which is why DrawParticles adds no offset to such particles.
    float ox = xmin, oy = ymin, axx = width, axy = 0.0f, ayx = 0.0f, ayy = height;
    if (system.globalSpace) {
        const float* m = system.matrix;
        const float gx = xmin + system.x, gy = ymin + system.y;
        ox = gx * m[0] + gy * m[4] + m[12];
        oy = gx * m[1] + gy * m[5] + m[13];
        axx = m[0] * width;
        axy = m[1] * width;
        ayx = m[4] * height;
        ayy = m[5] * height;
    }
    // A point rejected by a shape test is drawn again without counting, so the full number is
    // reached.
    for (int32_t made = 0; made < whole;) {
        float t, r;
        if (distribution == 1) {
            t = (GaussianU() + 3.0f) / 6.0f;
            r = (GaussianU() + 3.0f) / 6.0f;
        } else if (distribution == 2) {
            auto edge = [] {
                const float u = GaussianU();
                // Swaps the halves of the bell so that it peaks at both ends: u = 0.3 gives 0.05
                // and u = -0.3 gives 0.95.
                return u < 0.0f ? (u + 6.0f) / 6.0f : u / 6.0f;
            };
            t = edge();
            r = edge();
            if (shape != 3) {
                // With both values near an end the points would gather in the corners; making one
                // of them uniform spreads them along the sides.
                if (Rand() < 0.5f) t = Rand();
                else r = Rand();
            }
        } else {
            t = Rand();
            r = Rand();
        }
        // t and r span a unit square. Shape 1 keeps the circle of radius 0.5 in it and shape 2 the
        // diamond, and the side vectors stretch them to the region. The point (0.9, 0.9) fails
        // both, with 0.32 above 0.25 and 0.8 above 0.5.
        if (shape == 1 && (t - 0.5f) * (t - 0.5f) + (r - 0.5f) * (r - 0.5f) > 0.25f) continue;
        if (shape == 2 && std::fabs(t - 0.5f) + std::fabs(r - 0.5f) > 0.5f) continue;
        if (shape == 3) r = t;
        ReserveParticles(emitter, 1);
        CreateParticle(system, ox + t * axx + r * ayx, oy + t * axy + r * ayy, type,
                       emitter.particles[size_t(emitter.count++)]);
        ++made;
    }
}

namespace {

// The first enabled live emitter, else a new one; -1 for an unknown system.
int32_t TargetEmitter(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return -1;
    for (size_t i = 0; i < s->emitters.size(); ++i)
        if (s->emitters[i]->enabled && s->emitters[i]->live) return int32_t(i);
    return ParticleSystem_Emitter_Create(id);
}

// The particles made, as [first, end) of the emitter; empty when nothing was made.
std::pair<SEmitter*, int32_t> CreateMany(int32_t id, float x, float y, int32_t type, int32_t count)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) {
        dbg_csol->Output("part_particles_create :: particle system does not exist!");
        return {nullptr, 0};
    }
    if (!ParticleType_Exists(type)) {
        dbg_csol->Output("part_particles_create :: particle type does not exist!");
        return {nullptr, 0};
    }
    // Asked only after both checks, since it may add an emitter to the system.
    const int32_t index = TargetEmitter(id);
    SEmitter* e = ParticleSystem_GetEmitter(id, index);
    if (e == nullptr) return {nullptr, 0};
    const int32_t first = e->count;
    // A negative count makes nothing here; the one-in-k meaning applies to a type's spawn numbers.
    AppendParticles(*s, *e, x, y, type, std::max(0, count));
    return {e, first};
}

}  // namespace

void ParticleSystem_Particles_Create(int32_t id, float x, float y, int32_t type, int32_t count)
{
    CreateMany(id, x, y, type, count);
}

void ParticleSystem_Particles_Create_Color(int32_t id, float x, float y, int32_t type, uint32_t colour, int32_t count)
{
    auto [e, first] = CreateMany(id, x, y, type, count);
    if (e == nullptr) return;
    for (int32_t i = first; i < e->count; ++i) {
        RParticle& p = e->particles[size_t(i)];
        // Setting the colour alone would last only until the next Compute_Color, which rebuilds it
        // from the mode and params; mode 0 with params[0] keeps it for the whole life.
        p.colourMode = 0;
        p.params[0] = colour;
        p.colour = colour;
    }
}

void ParticleSystem_Particles_Burst(int32_t id, float x, float y, int32_t asset)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) {
        dbg_csol->Output("part_particles_burst :: particle system does not exist!");
        return;
    }
    CParticleSystem* a = CParticleSystem::Get(asset);
    if (a == nullptr) {
        dbg_csol->Output("part_particles_burst :: particle system asset does not exist!");
        return;
    }
    // The system's enabled emitters in order, topped up with new ones until each emitter of the
    // asset has a target.
    std::vector<int32_t> targets;
    for (size_t i = 0; i < s->emitters.size(); ++i)
        if (s->emitters[i]->enabled) targets.push_back(int32_t(i));
    while (targets.size() < a->m_emitters.size()) targets.push_back(ParticleSystem_Emitter_Create(id));
    size_t k = 0;
    // The asset's emitters go last to first while the targets go first to last: of three, number 2
    // feeds target 0 and number 0 feeds target 2. k also moves past a skipped one, so the other
    // pairs do not shift.
    for (size_t j = a->m_emitters.size(); j-- > 0; ++k) {
        const SEmitter* from = PSEmitter_Get(a->m_emitters[j]);
        SEmitter* to = ParticleSystem_GetEmitter(id, targets[k]);
        if (from == nullptr || to == nullptr || !from->enabled) continue;
        EmitParticlesFromRegion(*s, *to, from->shape, from->distribution, from->type, from->xmin + x, from->ymin + y,
                                from->xmax - from->xmin, from->ymax - from->ymin, from->number);
    }
}

void ParticleSystem_Particles_Clear(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return;
    for (const auto& e : s->emitters) {
        e->particles.clear();
        e->particles.shrink_to_fit();
        // Has to fall together with the array, as the loops index by count. The emitters
        // themselves stay.
        e->count = 0;
    }
}

int32_t ParticleSystem_Particles_Count(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return 0;
    int32_t total = 0;
    for (const auto& e : s->emitters) total += e->count;
    return total;
}

// ---------------------------------------------------------------- drawing

void DrawParticles(RParticleSystem& system, SEmitter& emitter, int32_t first, int32_t end, int32_t step,
                   uint32_t colour, float alpha)
{
    const float ox = system.globalSpace ? 0.0f : system.x, oy = system.globalSpace ? 0.0f : system.y;
    const uint32_t kept[4] = {g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend),
                              g_States.GetRenderState(eRS_SrcBlendAlpha), g_States.GetRenderState(eRS_DestBlendAlpha)};
    auto restore = [&kept] {
        g_States.SetRenderState(eRS_SrcBlend, kept[0]);
        g_States.SetRenderState(eRS_DestBlend, kept[1]);
        g_States.SetRenderState(eRS_SrcBlendAlpha, kept[2]);
        g_States.SetRenderState(eRS_DestBlendAlpha, kept[3]);
    };
    bool additive = false;
    // end is excluded and has to be met exactly: 0, count, 1 runs forwards and count - 1, -1, -1
    // backwards.
    for (int32_t i = first; i != end; i += step) {
        const RParticle& p = emitter.particles[size_t(i)];
        const RParticleType* t = ParticleType_Get(p.type);
        // A record left unmade (see HandleLife) is not drawn: it is a particle that died.
        if (!p.alive || p.life < 1 || t == nullptr) continue;
        CSprite* sprite = SpriteHasFrames(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        const bool shape = t->shape >= 0 && t->shape < PARTICLE_SHAPE_COUNT;
        if (sprite == nullptr && !shape) continue;

        float a = p.angle + (t->angRelative ? p.direction : 0.0f);
        // Angle and size sway in waves of 16 steps, shifted by different multiples of the seed;
        // the record keeps its own values.
        const float wa = Fold(float((p.age + 2 * p.seed) % 16) * 0.25f);
        a += (wa - 1.0f) * t->angWiggle;
        const float ws = Fold(float((p.age + p.seed) % 16) * 0.25f);
        const float sx = (p.sizeX + (ws - 1.0f) * t->sizeXWiggle) * t->xScale;
        const float sy = (p.sizeY + (ws - 1.0f) * t->sizeYWiggle) * t->yScale;

        // Blending is switched only where additive and other types meet, so a run of one sort
        // costs no state changes.
        if (t->additive && !additive) {
            GR_D3D_Set_Blend(1);
            additive = true;
        } else if (!t->additive && additive) {
            restore();
            additive = false;
        }
        const uint32_t c = Color_Multiply(system.colour, Color_Multiply(p.colour, colour));
        const float al = system.alpha * p.alpha * alpha;
        const float x = p.x + ox, y = p.y + oy;
        if (sprite != nullptr) {
            sprite->Draw(p.frame, x, y, sx, sy, a, c, al);
        } else if (g_ParticleImages[t->shape] != nullptr && g_ParticleImages[t->shape]->pageEntry != nullptr) {
            GR_Texture_Draw(g_ParticleImages[t->shape]->pageEntry, 32.0f, 32.0f, x, y, sx, sy, float(a * kDegToRad), c, al);
        } else if (Texture* tex = g_ParticleTextures[t->shape]) {
            const uint32_t* colours = Graphics::GetColourArray(c, al);
            const float cx = float(int32_t(x)), cy = float(int32_t(y));
            const float hx = 32.0f * sx, hy = 32.0f * sy;
            const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            float px[4], py[4];
            const bool rotate = std::fabs(a) >= 0.0001f;
            const float sn = rotate ? float(std::sin(a * kDegToRad)) : 0.0f, cs = rotate ? float(std::cos(a * kDegToRad)) : 1.0f;
            for (int k = 0; k < 4; ++k) {
                // Screen y grows downwards, so a positive angle turns counterclockwise: at 90
                // degrees the corner (10, 0) lands 10 above the centre.
                px[k] = cx + cs * corners[k][0] + sn * corners[k][1];
                py[k] = cy - sn * corners[k][0] + cs * corners[k][1];
            }
            auto* v = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_TriangleList, tex, 24, 6));
            // Two triangles sharing the diagonal from corner 0 to corner 2.
            static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
            for (int k = 0; k < 6; ++k) {
                const int q = kOrder[k];
                v[k] = {px[q], py[q], GR_Depth, colours[q], uv[q][0], uv[q][1]};
            }
        }
    }
    // Leaves the blend state as the caller had it when the last particle drawn was additive.
    if (additive) restore();
}
