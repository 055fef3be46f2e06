// The twelve built-in particle effects (explosion, ring, ellipse, firework, smoke,
// smoke up, star, spark, flare, cloud, rain, snow) in three sizes: two shared systems,
// one below the instances and one above, made on first use with the 35 types the
// effects share, and the effect systems of layers.
#pragma once

#include <cstdint>

class CLayer;

extern int32_t ps_below, ps_above;                // shared systems, -1 until first use

// Makes the shared systems and the effect types when missing.
void Eff_Check_Systems();
// Effect kind 0..11 in a system; size 0 small, 2 large, else medium.
void Effect_Create(int32_t system, int32_t kind, int32_t size, uint32_t colour, float x, float y);
void Effect_CreateShared(bool above, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// In the layer's effect system, made (room-local) when the layer has none.
void Effect_CreateOnLayer(CLayer* layer, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Effect_Clear();                              // empties the two shared systems
void Effect_TypesFreed();                         // every particle type was freed: make them again on next use
// The frame-rate factor: 30 / the target rate, or 30 / the measured rate when the
// game runs slower than 1 / 1.2 of its target; 1 below 31 frames per second.
float Effect_FrameFactor(int32_t target, int32_t actual);
