// The images particles are drawn with when their type names a built-in shape: the
// fallback shape textures and the plain white texture, made at start-up from the
// built-in resource disk, and the mouse-cursor texture made with them.
//
// Not done yet: particle types themselves.
#pragma once

struct Texture;

constexpr int PARTICLE_SHAPE_COUNT = 14;          // pixel, disk, square, ... snow
constexpr int PARTICLE_TEXTURE_SLOTS = 16;        // 0-13 shapes, 14 the white texture

extern Texture* g_ParticleTextures[PARTICLE_TEXTURE_SLOTS];   // owned
extern Texture* g_pFlatTexture;                   // slot 14: 64 x 64 opaque white
extern Texture* g_MouseCursor;                    // the hardware cursor's texture, kept for the whole run

// Once at start-up, before the game data is loaded. A texture the back end cannot
// make stays null.
void Part_CreateTextures();
// Frees the shape textures and the white texture (the particle module's shut-down).
void Part_FreeTextures();
