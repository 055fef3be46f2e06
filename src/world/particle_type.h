// Particle types: the recipes particles are made from, in one global table addressed
// by index, and the images particles of a type are drawn with when it names a
// built-in shape (the game data's embedded shape images, else fallback textures made
// at start-up from the built-in resource disk, and the plain white texture).
//
// Setters store what they are given unchecked; an index outside the table or naming
// an empty slot makes every operation do nothing.
#pragma once

#include <cstdint>

struct Texture;
struct EmbeddedImage;

constexpr int PARTICLE_SHAPE_COUNT = 14;          // pixel, disk, square, ... snow
constexpr int PARTICLE_TEXTURE_SLOTS = 16;        // 0-13 shapes, 14 the white texture

extern Texture* g_ParticleTextures[PARTICLE_TEXTURE_SLOTS];   // owned
extern Texture* g_pFlatTexture;                   // slot 14: 64 x 64 opaque white
extern Texture* g_MouseCursor;                    // the hardware cursor's texture, kept for the whole run
extern EmbeddedImage* g_ParticleImages[PARTICLE_SHAPE_COUNT];   // game data images named after the shapes

struct RParticleType {
    int32_t sprite;                               // -1: draws the shape
    int32_t subimage;
    bool animate, stretch, random;
    int32_t shape;                                // 0..13; anything else draws nothing without a sprite
    float sizeXMin, sizeXMax, sizeYMin, sizeYMax; // 1 = the image at its own size
    float sizeXIncr, sizeYIncr, sizeXWiggle, sizeYWiggle;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;                     // steps
    int32_t deathType, deathNumber;               // number -n: one with a chance of 1 in n
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncr, speedWiggle;   // pixels per step
    float dirMin, dirMax, dirIncr, dirWiggle;     // degrees, 0 right, 90 up
    float gravAmount, gravDir;
    float angMin, angMax, angIncr, angWiggle;     // drawing orientation, degrees
    bool angRelative;                             // orientation added to the direction of motion
    int32_t colourMode;                           // 0 one, 1 two, 2 three colours, 3 RGB, 4 HSV, 5 mix
    uint32_t colour[6];                           // p1..p6, meaning by the mode
    float alpha[3];                               // start, middle, end of life
    bool additive;
};

// ---- the table
int32_t ParticleType_Create();                    // lowest free slot, else the table grows by one
bool ParticleType_Exists(int32_t index);
int32_t ParticleType_Number();                    // slots, used or not
RParticleType* ParticleType_Get(int32_t index);   // null outside the table or for an empty slot
void ParticleType_Clear(int32_t index);           // keeps additive and p4..p6
void ParticleType_Destroy(int32_t index);
void ParticleType_DestroyAll();
int32_t CountParticleTypes(int32_t* highest, int32_t* size);
RParticleType* const* ParticleType_Table();       // for reference checks: ParticleType_Number() entries

// ---- setters
void ParticleType_Shape(int32_t index, int32_t shape);
void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Subimage(int32_t index, int32_t subimage);
void ParticleType_Size(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Size_X(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Size_Y(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t index, float xscale, float yscale);
void ParticleType_Life(int32_t index, int32_t min, int32_t max);
void ParticleType_Step(int32_t index, int32_t number, int32_t type);
void ParticleType_Death(int32_t index, int32_t number, int32_t type);
void ParticleType_Speed(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int32_t index, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int32_t index, float amount, float direction);
void ParticleType_Color1(int32_t index, uint32_t c1);
void ParticleType_Color2(int32_t index, uint32_t c1, uint32_t c2);
void ParticleType_Color3(int32_t index, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_Color_RGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax);
void ParticleType_Color_HSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax);
void ParticleType_Color_Mix(int32_t index, uint32_t c1, uint32_t c2);
void ParticleType_Alpha1(int32_t index, float a);
void ParticleType_Alpha2(int32_t index, float a1, float a2);
void ParticleType_Alpha3(int32_t index, float a1, float a2, float a3);
void ParticleType_Blend(int32_t index, bool additive);

// ---- shape images
// Once at start-up, before the game data is loaded. A texture the back end cannot
// make stays null.
void Part_CreateTextures();
// Frees the shape textures and the white texture (the particle module's shut-down).
void Part_FreeTextures();
