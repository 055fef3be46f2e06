// The path and particle chunks (PATH, PSYS, PSEM) as the chunk walk hands them over.
// Not built yet: paths and particle systems; each chunk is recorded for them.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

extern GameDataChunk g_PathChunk;
extern GameDataChunk g_ParticleSystemChunk;
extern GameDataChunk g_ParticleEmitterChunk;

void Path_Init();
bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool ParticleSystems_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool ParticleSystem_Emitters_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// After the embedded images are loaded. TODO: the particle textures come with particles.
void Part_SetupEmbeddedImages();
