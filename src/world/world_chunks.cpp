// Particle chunks recorded for their tables. TODO: read them when particle systems are
// built.
#include "world/world_chunks.h"

GameDataChunk g_ParticleSystemChunk;
GameDataChunk g_ParticleEmitterChunk;

bool ParticleSystems_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_ParticleSystemChunk.Record(chunk, length); }
bool ParticleSystem_Emitters_Load(uint8_t* chunk, uint32_t length, uint8_t*)
{
    return g_ParticleEmitterChunk.Record(chunk, length);
}
void Part_SetupEmbeddedImages() {}

CParticleSystem* CParticleSystem::Get(int32_t) { return nullptr; }
int32_t CParticleSystem::Find(const char*) { return -1; }
void CParticleSystem::List(std::vector<int32_t>&) {}
