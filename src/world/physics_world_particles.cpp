// The physics world's liquid-particle operations: room units and degrees in,
// metres and radians to the particle system, groups by id in the world's table.
#include <algorithm>
#include <cmath>

#include <cstring>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "world/physics_world.h"

namespace {

// Returns the bytes in the order red, green, blue, alpha, taking red from the low byte of the
// colour, so 0x0000FF gives {255, 0, 0, alpha}. GetParticleData and DrawParticles index the stored
// colour in this order.
std::array<uint8_t, 4> ParticleColour(unsigned colour, float alpha)
{
    // Held to 0..1 first: an alpha beyond it times 255 does not fit the byte (and a
    // float out of a byte's range converts to nothing defined).
    const float a = std::clamp(alpha, 0.0f, 1.0f) * 255.0f;
    // A NaN alpha passes through the clamp unchanged, so the finite test turns it into 0. The
    // fraction is cut off: alpha 0.5 gives 127.5 and is stored as 127.
    return {uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF),
            uint8_t(std::isfinite(a) ? a : 0.0f)};
}

}  // namespace

// Positions and velocities both take the metres-per-unit scale: at a scale of 0.1, x = 50 becomes
// 5 metres.
int CPhysicsWorld::CreateParticle(unsigned flags, float x, float y, float xv, float yv, unsigned colour, float alpha,
                                  int category)
{
    const float s = m_pixelToMetreScale;
    return m_pParticles->Create(flags, b2Vec2(x * s, y * s), b2Vec2(xv * s, yv * s), ParticleColour(colour, alpha),
                                category);
}

void CPhysicsWorld::DeleteParticle(int index) { m_pParticles->Destroy(index); }

// Fills the shared definition that the shape calls and EndParticleGroup work on. The shape is not
// touched here and keeps what the last shape call left, so a circle, box or polygon call has to
// come between begin and end.
void CPhysicsWorld::BeginParticleGroup(unsigned flags, unsigned groupFlags, float x, float y, float angle, float xv,
                                       float yv, float angularVelocity, unsigned colour, float alpha, float strength,
                                       int category)
{
    const float s = m_pixelToMetreScale;
    m_groupDef.flags = flags;
    m_groupDef.groupFlags = groupFlags;
    m_groupDef.position.Set(x * s, y * s);
    // The angle changes sign as well as unit: 90 degrees is stored as about -1.571 radians.
    m_groupDef.angle = -angle * PHYSICS_PI / 180.0f;
    m_groupDef.linearVelocity.Set(xv * s, yv * s);
    m_groupDef.angularVelocity = angularVelocity * PHYSICS_PI / 180.0f;
    m_groupDef.colour = ParticleColour(colour, alpha);
    m_groupDef.strength = strength;
    m_groupDef.destroyAutomatically = true;
    // The category travels in the group's user data.
    m_groupDef.userData = category;
}

void CPhysicsWorld::ParticleGroupCircle(float radius)
{
    // Replaces whatever shape the definition held, points included. The sign of the radius is
    // dropped.
    m_groupDef.shape = CPhysicsParticleShape{CPhysicsParticleShape::Circle, std::fabs(radius * m_pixelToMetreScale), {}};
}

void CPhysicsWorld::ParticleGroupBox(float halfWidth, float halfHeight)
{
    // A half extent of 0 is taken as one room unit.
    const float hx = (halfWidth == 0.0f ? 1.0f : halfWidth) * m_pixelToMetreScale;
    const float hy = (halfHeight == 0.0f ? 1.0f : halfHeight) * m_pixelToMetreScale;
    // The corners lie around the origin, since the group's place is held apart in the definition's
    // position.
    m_groupDef.shape = CPhysicsParticleShape{CPhysicsParticleShape::Polygon, 0.0f,
                                             {b2Vec2(-hx, -hy), b2Vec2(hx, -hy), b2Vec2(hx, hy), b2Vec2(-hx, hy)}};
}

// Starts an empty polygon and drops any earlier points, so it has to come before the first
// ParticleGroupAddPoint.
void CPhysicsWorld::ParticleGroupPoly() { m_groupDef.shape = CPhysicsParticleShape{CPhysicsParticleShape::Polygon, 0.0f, {}}; }

void CPhysicsWorld::ParticleGroupAddPoint(float x, float y)
{
    CPhysicsParticleShape& shape = m_groupDef.shape;
    // A point is ignored without a report when the current shape is a circle or the polygon is
    // already full.
    if (shape.kind != CPhysicsParticleShape::Polygon || shape.points.size() >= size_t(PHYSICS_MAX_POLYGON_POINTS)) return;
    shape.points.emplace_back(x * m_pixelToMetreScale, y * m_pixelToMetreScale);
}

// Builds the group from the definition and files it under the first free slot, whose index is the
// id. Slots are reused, so an id kept after its group was deleted or joined away can later name
// another group.
int CPhysicsWorld::EndParticleGroup()
{
    CPhysicsParticleGroup* group = m_pParticles->CreateGroup(m_groupDef);
    if (group == nullptr) return -1;
    auto free = std::find(m_groupTable.begin(), m_groupTable.end(), nullptr);
    if (free == m_groupTable.end()) {
        const size_t old = m_groupTable.size();
        // Grows by about half, and the added 3 makes an empty table grow too: sizes run 0, 1, 3,
        // 6, 10. New slots are null, which means free.
        m_groupTable.resize((3 * old + 3) / 2, nullptr);
        // The resize may move the storage and invalidate the iterator, so it is taken again at the
        // first new slot.
        free = m_groupTable.begin() + long(old);
    }
    *free = group;
    return int(free - m_groupTable.begin());
}

// The one check of an id: out of range and freed slots both give null. The methods that change a
// group call it first, then index the table directly for the non-const pointer.
const CPhysicsParticleGroup* CPhysicsWorld::Group(int id) const
{
    return id >= 0 && size_t(id) < m_groupTable.size() ? m_groupTable[size_t(id)] : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int a, int b)
{
    // A group joined into itself stays: freeing its slot would leave its particles in
    // a group no id names, and hand the slot to the next group.
    if (Group(a) == nullptr || Group(b) == nullptr || a == b) return;
    m_pParticles->JoinGroups(m_groupTable[size_t(a)], m_groupTable[size_t(b)]);
    // The id b stops naming a group and its slot can be handed out again; the joined group goes on
    // under the id a.
    m_groupTable[size_t(b)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int id)
{
    if (Group(id) == nullptr) return;
    m_pParticles->DestroyGroup(m_groupTable[size_t(id)]);
    // The slot is cleared so that the id cannot reach the destroyed group and EndParticleGroup can
    // reuse it.
    m_groupTable[size_t(id)] = nullptr;
}

void CPhysicsWorld::DeleteParticleCircleRegion(float x, float y, float radius)
{
    const float s = m_pixelToMetreScale;
    m_pParticles->DestroyInShape(CPhysicsParticleShape{CPhysicsParticleShape::Circle, std::fabs(radius * s), {}},
                                 b2Vec2(x * s, y * s), 0.0f);
}

void CPhysicsWorld::DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight)
{
    const float s = m_pixelToMetreScale;
    // Negative half extents count as positive ones. Unlike in ParticleGroupBox, a half extent of 0
    // stays 0.
    const float hx = std::fabs(halfWidth * s), hy = std::fabs(halfHeight * s);
    m_pParticles->DestroyInShape(
        CPhysicsParticleShape{CPhysicsParticleShape::Polygon, 0.0f,
                              {b2Vec2(-hx, -hy), b2Vec2(hx, -hy), b2Vec2(hx, hy), b2Vec2(-hx, hy)}},
        b2Vec2(x * s, y * s), 0.0f);
}

// The points are a flat x, y, x, y array, so the caller must supply at least 2 * count floats.
// Points past the polygon limit are ignored.
void CPhysicsWorld::DeleteParticlePolyRegion(const float* points, int count)
{
    CPhysicsParticleShape shape{CPhysicsParticleShape::Polygon, 0.0f, {}};
    for (int i = 0; i < std::min(count, int(PHYSICS_MAX_POLYGON_POINTS)); ++i)
        shape.points.emplace_back(points[2 * i] * m_pixelToMetreScale, points[2 * i + 1] * m_pixelToMetreScale);
    // The points are already room positions turned into metres, so the shape is placed at the
    // origin with no turn.
    m_pParticles->DestroyInShape(shape, b2Vec2(0.0f, 0.0f), 0.0f);
}

// Replaces the whole flags word rather than adding bits; an index out of range is ignored.
void CPhysicsWorld::SetParticleFlags(int index, unsigned flags)
{
    if (index >= 0 && index < m_pParticles->Count()) m_pParticles->m_flags[size_t(index)] = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int category, unsigned flags)
{
    // Category 0 selects every particle, not just those stored with category 0.
    for (int i = 0; i < m_pParticles->Count(); ++i)
        if (category == 0 || m_pParticles->m_categories[size_t(i)] == category) m_pParticles->m_flags[size_t(i)] = flags;
}

void CPhysicsWorld::SetParticleGroupFlags(int id, unsigned flags)
{
    if (Group(id) != nullptr) m_groupTable[size_t(id)]->groupFlags = flags;
}

// A result of 0 can mean either no flags or no such group.
unsigned CPhysicsWorld::GetParticleGroupFlags(int id) const
{
    const CPhysicsParticleGroup* g = Group(id);
    return g != nullptr ? g->groupFlags : 0u;
}

int CPhysicsWorld::GetParticleGroupCount(int id) const
{
    const CPhysicsParticleGroup* g = Group(id);
    return g != nullptr ? g->count : 0;
}

// Lengths and velocities are divided by the scale, the reverse of the way in: at 0.1, a centre at
// 2 metres reads as 20 room units. Mass and inertia are passed on as the particle system gives
// them.
float CPhysicsWorld::GetParticleGroupValue(int id, int which) const
{
    const CPhysicsParticleGroup* g = Group(id);
    if (g == nullptr) return 0.0f;
    const float s = m_pixelToMetreScale;
    const CPhysicsParticleSystem& ps = *m_pParticles;
    switch (which) {
    case 0: return ps.GroupMass(g);
    case 1: return ps.GroupInertia(g);
    case 2: return ps.GroupCentre(g).x / s;
    case 3: return ps.GroupCentre(g).y / s;
    case 4: return ps.GroupVelocity(g).x / s;
    case 5: return ps.GroupVelocity(g).y / s;
    case 6: return g->position.x / s;
    case 7: return g->position.y / s;
    case 8: return ps.GroupAngularVelocity(g) * 180.0f / PHYSICS_PI;
    case 9: return g->angle * 180.0f / PHYSICS_PI;
    default: return 0.0f;
    }
}

// Writes the selected fields particle by particle, in the fixed order flags, position, velocity,
// colour, category. With bits 1, 2, 4, 8 and 16 all set that is seven values per particle, and a
// reader must step through them in the same order.
void CPhysicsWorld::GetParticleData(IBuffer* buffer, unsigned flags, int start, int end) const
{
    const CPhysicsParticleSystem& ps = *m_pParticles;
    // A bad range writes nothing at all rather than being cut to fit. The start must name an
    // existing particle, so an empty system always returns here.
    if (buffer == nullptr || start < 0 || start > end || start >= ps.Count() || end > ps.Count()) return;
    const int saved = buffer->m_Tell;
    const float s = m_pixelToMetreScale;
    RValue v;
    // Values pass through one reused RValue as doubles, which hold any 32-bit integer exactly.
    auto put = [&](eBuffer_Type type, double value) {
        SetReal(&v, value);
        buffer->Write(type, &v);
    };
    for (int i = start; i < end; ++i) {
        const size_t k = size_t(i);
        if (flags & 1) put(eBuffer_U32, ps.m_flags[k]);
        if (flags & 2) {
            put(eBuffer_F32, ps.m_positions[k].x / s);
            put(eBuffer_F32, ps.m_positions[k].y / s);
        }
        if (flags & 4) {
            put(eBuffer_F32, ps.m_velocities[k].x / s);
            put(eBuffer_F32, ps.m_velocities[k].y / s);
        }
        if (flags & 8) {
            const auto& c = ps.m_colours[k];
            // Alpha is in the top byte, then red, green and blue, so opaque red is written as
            // 0xFFFF0000. DrawParticles packs the same colour with red lowest, as 0xFF0000FF. The
            // casts keep the shift by 24 out of the sign bit of an int.
            put(eBuffer_U32, double(uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]));
        }
        if (flags & 16) put(eBuffer_S32, ps.m_categories[k]);
    }
    // The position goes back to where the data begins, so the caller can read it straight away,
    // and a second call without a seek overwrites it.
    buffer->Seek(eBuffer_Start, saved);
}

void CPhysicsWorld::GetParticleDataGroup(int id, IBuffer* buffer, unsigned flags) const
{
    const CPhysicsParticleGroup* g = Group(id);
    // A group's particles sit side by side in the system's arrays, so the group is simply the
    // range from first to first + count.
    if (g != nullptr) GetParticleData(buffer, flags, g->first, g->first + g->count);
}

// ---------------------------------------------------------------- drawing

namespace {

// What EmitQuads and the two draw methods need from a frame, whether it comes from a texture page
// or from a texture of its own.
struct ParticleFrame {
    Texture* texture;
    float u0, v0, u1, v1;                         // the source rectangle on the texture
    float xOffset, yOffset, width, height;        // the cropped image in the frame
};

// Finds the image for a frame, looking first for a texture page entry and then for the sprite's
// own texture. False means there is nothing to draw, and out is then left unset.
bool OpenParticleFrame(CSprite* sprite, int frame, ParticleFrame* out)
{
    if (sprite == nullptr || sprite->i_kind != SPRITE_KIND_BITMAP || sprite->i_numb == 0) return false;
    const int count = sprite->i_numb;
    // The frame wraps in both directions: with 4 frames, 5 gives 1, and -1 leaves a remainder of
    // -1 that the next line lifts to 3. A count of -1 uses frame 0.
    int f = count == -1 ? 0 : frame % count;
    if (f < 0) f += count;
    if (f >= 0 && size_t(f) < sprite->i_tpe.size() && sprite->i_tpe[size_t(f)] != nullptr) {
        QFTPageEntry* entry = sprite->i_tpe[size_t(f)];
        QFTPageEntry e;
        std::memcpy(&e, entry, sizeof e);     // entries in the game data need not be aligned
        RTexture* t = GR_Texture_Get(e.tp, false, false, false, true);
        if (t == nullptr) return false;
        // A cropped side of 0 is taken as 1, in the entry too.
        if (e.cropWidth == 0 || e.cropHeight == 0) {
            e.cropWidth = std::max<int16_t>(e.cropWidth, 1);
            e.cropHeight = std::max<int16_t>(e.cropHeight, 1);
            // The corrected copy is written back with memcpy, for the same alignment reason as the
            // read.
            std::memcpy(entry, &e, sizeof e);
        }
        *out = {t->pTexture, e.x * t->texelW, e.y * t->texelH, (e.x + e.w) * t->texelW, (e.y + e.h) * t->texelH,
                float(e.xOffset), float(e.yOffset), float(e.cropWidth), float(e.cropHeight)};
        return true;
    }
    // A frame with no texture of its own becomes id -1, which the existence test below is left to
    // turn away.
    const int32_t id = f >= 0 && size_t(f) < sprite->i_textures.size() ? sprite->i_textures[size_t(f)] : -1;
    if (!GR_Texture_Exists(id, false, false, false, true)) return false;
    RTexture* t = GR_Texture_Get(id, false, false, false, true);
    if (t == nullptr) return false;
    *out = {t->pTexture, 0.0f, 0.0f, t->width * t->texelW, t->height * t->texelH, 0.0f, 0.0f,
            float(std::max(sprite->i_width, 1)), float(std::max(sprite->i_height, 1))};
    return true;
}

// Corner k of a quad (top-left, top-right, bottom-right, bottom-left) marked as
// sprite quads are when vertex marking is on.
uint32_t Marked(uint32_t colour, int corner)
{
    static const uint32_t kMarks[4] = {0x00000, 0x00001, 0x10000, 0x10001};
    // Both mark bits are cleared before the corner's own are set, so the colour's own low bits
    // cannot pass for a mark.
    return g_MarkVerts == 1 ? (colour & ~0x10001u) | kMarks[corner] : colour;
}

// Emits the quads of the selected particles in batches of whole quads; corners(i, out)
// gives particle i's four corners (x, y) and colours.
template <typename Corners>
void EmitQuads(const std::vector<int>& drawn, const ParticleFrame& frame, Corners&& corners)
{
    // Rounded down to a multiple of 6 so that no quad is split between batches: a limit of 1000
    // vertices would give 996, or 166 quads.
    constexpr int kChunk = Graphics::GetMaxDynamicVertexCount() / 6 * 6;
    const float z = GR_Depth;
    const float us[4] = {frame.u0, frame.u1, frame.u1, frame.u0};
    const float vs[4] = {frame.v0, frame.v0, frame.v1, frame.v1};
    // Two triangles that share the diagonal from top-left to bottom-right.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (size_t done = 0; done < drawn.size();) {
        const int quads = int(std::min(drawn.size() - done, size_t(kChunk / 6)));
        // The 24 is the vertex size in bytes: x, y, z, colour, u and v at four bytes each. It has
        // to agree with TexturedVertex.
        auto* v = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_TriangleList, frame.texture, 24, quads * 6));
        for (int q = 0; q < quads; ++q, ++done) {
            b2Vec2 xy[4];
            uint32_t colours[4];
            corners(drawn[done], xy, colours);
            for (int k = 0; k < 6; ++k) {
                const int c = kOrder[k];
                v[q * 6 + k] = {xy[c].x, xy[c].y, z, colours[c], us[c], vs[c]};
            }
        }
    }
}

// Gives the indices in ascending order, which is also the order the quads are emitted in.
std::vector<int> Selected(const CPhysicsParticleSystem& ps, unsigned flags, int category)
{
    std::vector<int> drawn;
    for (int i = 0; i < ps.Count(); ++i) {
        const uint32_t f = ps.m_flags[size_t(i)];
        // A particle with no flags passes whatever is asked for; one with flags needs a bit in
        // common. Asking for flags 0 therefore selects just the particles without flags.
        if (f != 0 && (f & flags) == 0) continue;
        if (category != 0 && ps.m_categories[size_t(i)] != category) continue;
        drawn.push_back(i);
    }
    return drawn;
}

}  // namespace

void CPhysicsWorld::DrawParticles(unsigned flags, int category, CSprite* sprite, int frame) const
{
    ParticleFrame f;
    if (!OpenParticleFrame(sprite, frame, &f)) return;
    const CPhysicsParticleSystem& ps = *m_pParticles;
    const std::vector<int> drawn = Selected(ps, flags, category);
    if (drawn.empty()) return;
    const float s = m_pixelToMetreScale;
    // Puts the sprite's origin on the particle, allowing for the cropped margin: with an origin of
    // 16 and a crop offset of 4, the quad starts 12 units left of the particle.
    const float ox = f.xOffset - float(sprite->i_xorig), oy = f.yOffset - float(sprite->i_yorig);
    EmitQuads(drawn, f, [&](int i, b2Vec2* xy, uint32_t* colours) {
        const b2Vec2 p = (1.0f / s) * ps.m_positions[size_t(i)];
        const float x0 = p.x + ox, y0 = p.y + oy;
        xy[0].Set(x0, y0);
        xy[1].Set(x0 + f.width, y0);
        xy[2].Set(x0 + f.width, y0 + f.height);
        xy[3].Set(x0, y0 + f.height);
        const auto& c = ps.m_colours[size_t(i)];
        const uint32_t word = uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
        for (int k = 0; k < 4; ++k) colours[k] = Marked(word, k);
    });
}

// Here the quads take their colour and alpha from the arguments, not from the particles. The
// scaled and turned corners are the same for each particle, so they are worked out once and then
// moved to each position.
void CPhysicsWorld::DrawParticlesExt(unsigned flags, int category, CSprite* sprite, int frame, float xScale,
                                     float yScale, float angle, unsigned colour, float alpha) const
{
    ParticleFrame f;
    if (!OpenParticleFrame(sprite, frame, &f)) return;
    const CPhysicsParticleSystem& ps = *m_pParticles;
    const std::vector<int> drawn = Selected(ps, flags, category);
    if (drawn.empty()) return;
    const float s = m_pixelToMetreScale;
    // The scale applies to the distance from the origin: an origin of 16, a crop offset of 4 and a
    // scale of 2 put the left edge at -24. A negative scale mirrors the quad about the origin.
    const float left = -xScale * (float(sprite->i_xorig) - f.xOffset), top = -yScale * (float(sprite->i_yorig) - f.yOffset);
    const float right = left + xScale * f.width, bottom = top + yScale * f.height;
    const b2Vec2 local[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    b2Vec2 turned[4];
    // Turns below 0.001 radians are skipped and the corners used as they are.
    const bool turn = std::fabs(angle) >= 0.001f;
    const float ca = std::cos(angle), sa = std::sin(angle);
    for (int k = 0; k < 4; ++k)
        turned[k] = turn ? b2Vec2(local[k].x * ca + local[k].y * sa, -local[k].x * sa + local[k].y * ca) : local[k];
    const uint32_t* tint = Graphics::GetColourArray(colour, alpha);
    // Copied before any vertices are allocated, so the quads do not depend on what the returned
    // pointer refers to later.
    const uint32_t corners[4] = {tint[0], tint[1], tint[2], tint[3]};
    EmitQuads(drawn, f, [&](int i, b2Vec2* xy, uint32_t* colours) {
        const b2Vec2 p = (1.0f / s) * ps.m_positions[size_t(i)];
        for (int k = 0; k < 4; ++k) {
            xy[k] = p + turned[k];
            colours[k] = corners[k];
        }
    });
}
