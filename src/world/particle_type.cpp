// Particle types and the built-in shape images: see particle_type.h.
#include "world/particle_type.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/embedded_images.h"
#include "gfx/graphics_texture.h"
#include "gfx/rom_disk.h"
#include "world/particle_effects.h"
#include "world/world_chunks.h"

// Keeps a global table of heap-allocated particle types and the images their built-in shapes are
// drawn with. Creating a type gives out an index, and the setters look the type up again by that
// index on each call and overwrite its fields. Destroying a type empties its slot without moving
// the others, so indices held elsewhere keep their meaning until the slot is reused. The images
// have their own life cycle: textures are made and freed as a set, while embedded images are
// looked up by shape name.
Texture* g_ParticleTextures[PARTICLE_TEXTURE_SLOTS] = {};
Texture* g_pFlatTexture = nullptr;
Texture* g_MouseCursor = nullptr;
EmbeddedImage* g_ParticleImages[PARTICLE_SHAPE_COUNT] = {};

namespace {

std::vector<RParticleType*> parttypes;            // owned; null: an empty slot
// Must change together with parttypes: lookups check bounds against this count, not against the
// vector's size.
int32_t ptcount = 0;                              // the number of slots: parttypes' length

// The position in this list is the shape number, so the order has to match the disk images loaded
// in Part_CreateTextures.
constexpr const char* kShapeNames[PARTICLE_SHAPE_COUNT] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// Zeroes the whole record, then sets the fields whose default is not zero. With keepSome, a
// cleared HSV type returns to mode 0 with p1 to p3 white, yet still holds its old p4 to p6 and
// blend flag.
void SetDefaults(RParticleType& t, bool keepSome)
{
    // These are read before the assignment below wipes them. Create passes a value-initialised
    // record, so the reads are defined there too.
    const bool additive = t.additive;
    const uint32_t p4 = t.colour[3], p5 = t.colour[4], p6 = t.colour[5];
    t = RParticleType{};
    t.sprite = -1;
    t.animate = true;
    t.sizeXMin = t.sizeXMax = t.sizeYMin = t.sizeYMax = 1.0f;
    t.xScale = t.yScale = 1.0f;
    t.lifeMin = t.lifeMax = 100;
    // Points down, but the amount stays 0, so there is no pull until ParticleType_Gravity sets
    // one.
    t.gravDir = 270.0f;
    t.colour[0] = t.colour[1] = t.colour[2] = 0xFFFFFF;
    t.alpha[0] = t.alpha[1] = t.alpha[2] = 1.0f;
    if (keepSome) {
        t.additive = additive;
        t.colour[3] = p4;
        t.colour[4] = p5;
        t.colour[5] = p6;
    }
}

constexpr int kWhiteSlot = 14;
constexpr int kCursorImage = 16;                  // the disk's image of the cursor
constexpr uint32_t kWhiteSide = 64;

// Writes the lowest byte first whatever the host's byte order: 64 becomes 40 00 00 00 in hex.
void PutU32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

void Part_CreateTextures()
{
    // Old pointers are dropped here, not freed. Slot 15 is not filled afterwards and stays null.
    for (Texture*& slot : g_ParticleTextures) slot = nullptr;
    // Shape n is image n + 1 of the disk.
    for (int n = 0; n < PARTICLE_SHAPE_COUNT; ++n) g_ParticleTextures[n] = RomDisk::LoadTexture(n + 1);
    g_MouseCursor = RomDisk::LoadTexture(kCursorImage);

    // A raw image: "RAW ", width, height, 0, then the RGBA pixels.
    // The record keeps the block and frees it with itself.
    const size_t size = 16 + kWhiteSide * kWhiteSide * 4;
    auto* image = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    // Makes every pixel opaque white. It also covers the header, so the header fields have to be
    // written after it.
    std::memset(image, 0xFF, size);
    std::memcpy(image, "RAW ", 4);
    PutU32(&image[4], kWhiteSide);
    PutU32(&image[8], kWhiteSide);
    PutU32(&image[12], 0);
    ImageInfo info;
    g_pFlatTexture = Graphics::CreateTextureFromFile(image, unsigned(size), &info, eTextureFormat(0), false);
    g_ParticleTextures[kWhiteSlot] = g_pFlatTexture;
}

void Part_FreeTextures()
{
    for (Texture*& slot : g_ParticleTextures) {
        Graphics::FreeTexture(slot);
        slot = nullptr;
    }
    // This is the same texture as slot 14, which the loop has already freed, so the pointer is
    // only cleared.
    g_pFlatTexture = nullptr;
}

void Part_SetupEmbeddedImages()
{
    // Uses the same n as g_ParticleTextures, so a shape's embedded image and its fallback texture
    // share one number.
    for (int n = 0; n < PARTICLE_SHAPE_COUNT; ++n) g_ParticleImages[n] = EmbeddedImage_Find(kShapeNames[n], true);
}

// ---------------------------------------------------------------- the table

int32_t ParticleType_Create()
{
    size_t slot = 0;
    while (slot < size_t(ptcount) && parttypes[slot] != nullptr) ++slot;
    if (slot == size_t(ptcount)) {
        parttypes.push_back(nullptr);
        ++ptcount;
    }
    auto* t = new RParticleType{};
    SetDefaults(*t, false);
    parttypes[slot] = t;
    return int32_t(slot);
}

// The pointer stays good while the table grows, since only the array of pointers moves, but not
// after the type is destroyed.
RParticleType* ParticleType_Get(int32_t index)
{
    return index >= 0 && index < ptcount ? parttypes[size_t(index)] : nullptr;
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }
int32_t ParticleType_Number() { return ptcount; }
// A later ParticleType_Create may reallocate the array, so fetch this pointer again after creating
// types.
RParticleType* const* ParticleType_Table() { return parttypes.data(); }

void ParticleType_Clear(int32_t index)
{
    // Resets the record in place, so its index and pointers to it remain valid.
    if (RParticleType* t = ParticleType_Get(index)) SetDefaults(*t, true);
}

void ParticleType_Destroy(int32_t index)
{
    RParticleType* t = ParticleType_Get(index);
    if (t == nullptr) return;
    delete t;
    // The slot has to become null: that is what marks it free for Create and stops DestroyAll from
    // deleting the type again.
    parttypes[size_t(index)] = nullptr;
}

void ParticleType_DestroyAll()
{
    for (RParticleType* t : parttypes) delete t;
    parttypes.clear();
    parttypes.shrink_to_fit();
    ptcount = 0;
    // Called once the table is already empty; the next type created gets index 0 again.
    Effect_TypesFreed();
}

// Slots {A, empty, C} give a result of 2, highest 2 and size 3. An empty table gives highest -1,
// and either pointer may be null.
int32_t CountParticleTypes(int32_t* highest, int32_t* size)
{
    int32_t used = 0, top = -1;
    for (int32_t i = 0; i < ptcount; ++i)
        if (parttypes[size_t(i)] != nullptr) {
            ++used;
            top = i;
        }
    if (highest != nullptr) *highest = top;
    if (size != nullptr) *size = ptcount;
    return used;
}

// ---------------------------------------------------------------- setters

#define WITH_TYPE(index) \
    RParticleType* t = ParticleType_Get(index); \
    if (t == nullptr) return

void ParticleType_Shape(int32_t index, int32_t shape)
{
    // The macro declares t and returns from the enclosing function when there is no such type, so
    // it suits only functions returning void.
    WITH_TYPE(index);
    t->shape = shape;
    // A sprite takes precedence over the shape, so it has to be removed for the shape to show.
    t->sprite = -1;
}

void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random)
{
    WITH_TYPE(index);
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->random = random;
}

void ParticleType_Subimage(int32_t index, int32_t subimage)
{
    WITH_TYPE(index);
    t->subimage = subimage;
}

// Replaces whatever was set for either axis alone.
void ParticleType_Size(int32_t index, float min, float max, float incr, float wiggle)
{
    ParticleType_Size_X(index, min, max, incr, wiggle);
    ParticleType_Size_Y(index, min, max, incr, wiggle);
}

void ParticleType_Size_X(int32_t index, float min, float max, float incr, float wiggle)
{
    WITH_TYPE(index);
    t->sizeXMin = min;
    t->sizeXMax = max;
    t->sizeXIncr = incr;
    t->sizeXWiggle = wiggle;
}

void ParticleType_Size_Y(int32_t index, float min, float max, float incr, float wiggle)
{
    WITH_TYPE(index);
    t->sizeYMin = min;
    t->sizeYMax = max;
    t->sizeYIncr = incr;
    t->sizeYWiggle = wiggle;
}

void ParticleType_Scale(int32_t index, float xscale, float yscale)
{
    WITH_TYPE(index);
    t->xScale = xscale;
    t->yScale = yscale;
}

void ParticleType_Life(int32_t index, int32_t min, int32_t max)
{
    WITH_TYPE(index);
    t->lifeMin = min;
    t->lifeMax = max;
}

// The number comes before the type, the reverse of the field order in the record; both are
// integers, so swapped arguments still compile. The type index is not checked against the table.
void ParticleType_Step(int32_t index, int32_t number, int32_t type)
{
    WITH_TYPE(index);
    t->stepNumber = number;
    t->stepType = type;
}

void ParticleType_Death(int32_t index, int32_t number, int32_t type)
{
    WITH_TYPE(index);
    t->deathNumber = number;
    t->deathType = type;
}

void ParticleType_Speed(int32_t index, float min, float max, float incr, float wiggle)
{
    WITH_TYPE(index);
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncr = incr;
    t->speedWiggle = wiggle;
}

void ParticleType_Direction(int32_t index, float min, float max, float incr, float wiggle)
{
    WITH_TYPE(index);
    t->dirMin = min;
    t->dirMax = max;
    t->dirIncr = incr;
    t->dirWiggle = wiggle;
}

void ParticleType_Orientation(int32_t index, float min, float max, float incr, float wiggle, bool relative)
{
    WITH_TYPE(index);
    t->angMin = min;
    t->angMax = max;
    t->angIncr = incr;
    t->angWiggle = wiggle;
    t->angRelative = relative;
}

void ParticleType_Gravity(int32_t index, float amount, float direction)
{
    WITH_TYPE(index);
    t->gravAmount = amount;
    t->gravDir = direction;
}

namespace {

// Overwrites only as many entries as it is given: a single colour after an RGB range leaves p2 to
// p6 as they were, and the mode tells which count. The array holds six, so no caller may pass
// more.
void SetColours(int32_t index, int32_t mode, std::initializer_list<uint32_t> values)
{
    WITH_TYPE(index);
    t->colourMode = mode;
    int i = 0;
    for (uint32_t v : values) t->colour[i++] = v;
}

}  // namespace

void ParticleType_Color1(int32_t index, uint32_t c1) { SetColours(index, 0, {c1}); }
void ParticleType_Color2(int32_t index, uint32_t c1, uint32_t c2) { SetColours(index, 1, {c1, c2}); }
void ParticleType_Color3(int32_t index, uint32_t c1, uint32_t c2, uint32_t c3) { SetColours(index, 2, {c1, c2, c3}); }

void ParticleType_Color_RGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax)
{
    // The ranges are stored as min, max pairs in p1 to p6. The casts are needed because braces
    // reject narrowing; a negative value wraps, -1 becoming 0xFFFFFFFF.
    SetColours(index, 3, {uint32_t(rmin), uint32_t(rmax), uint32_t(gmin), uint32_t(gmax), uint32_t(bmin), uint32_t(bmax)});
}

void ParticleType_Color_HSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax)
{
    SetColours(index, 4, {uint32_t(hmin), uint32_t(hmax), uint32_t(smin), uint32_t(smax), uint32_t(vmin), uint32_t(vmax)});
}

// Stores its colours just as ParticleType_Color2 does; only the mode tells the two apart.
void ParticleType_Color_Mix(int32_t index, uint32_t c1, uint32_t c2) { SetColours(index, 5, {c1, c2}); }

void ParticleType_Alpha1(int32_t index, float a) { ParticleType_Alpha3(index, a, a, a); }
// The middle value is the mean of the ends: 1 and 0 give 1, 0.5, 0.
void ParticleType_Alpha2(int32_t index, float a1, float a2) { ParticleType_Alpha3(index, a1, (a1 + a2) / 2.0f, a2); }

void ParticleType_Alpha3(int32_t index, float a1, float a2, float a3)
{
    WITH_TYPE(index);
    t->alpha[0] = a1;
    t->alpha[1] = a2;
    t->alpha[2] = a3;
}

void ParticleType_Blend(int32_t index, bool additive)
{
    WITH_TYPE(index);
    t->additive = additive;
}

#undef WITH_TYPE
