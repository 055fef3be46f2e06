// The particle chunks (PSYS, PSEM) as the chunk walk hands them over. Not built yet:
// particle systems; each chunk is recorded for them, and the particle system resources
// are an empty list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/game_chunk.h"

extern GameDataChunk g_ParticleSystemChunk;
extern GameDataChunk g_ParticleEmitterChunk;

bool ParticleSystems_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool ParticleSystem_Emitters_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// After the embedded images are loaded. TODO: the particle textures come with particles.
void Part_SetupEmbeddedImages();

// A particle system resource. Not done yet: everything but its name and index.
class CParticleSystem {
public:
    const char* m_pName = nullptr;
    int32_t m_index = -1;

    static CParticleSystem* Get(int32_t index);   // the resource in that slot; null out of range or empty
    static int32_t Find(const char* name);        // first slot whose resource has that name; -1
    static void List(std::vector<int32_t>& indices);  // appends every filled slot, in order
};
