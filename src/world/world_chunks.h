// The particle chunks (PSYS, PSEM) as the chunk walk hands them over. Not built yet:
// particle systems; each chunk is recorded for them.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

extern GameDataChunk g_ParticleSystemChunk;
extern GameDataChunk g_ParticleEmitterChunk;

bool ParticleSystems_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool ParticleSystem_Emitters_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// After the embedded images are loaded. TODO: the particle textures come with particles.
void Part_SetupEmbeddedImages();
