// Path and particle chunks recorded for their tables. TODO: read them when paths and
// particle systems are built.
#include "world/world_chunks.h"

GameDataChunk g_PathChunk;
GameDataChunk g_ParticleSystemChunk;
GameDataChunk g_ParticleEmitterChunk;

void Path_Init() { g_PathChunk.Forget(); }
bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_PathChunk.Record(chunk, length); }
bool ParticleSystems_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_ParticleSystemChunk.Record(chunk, length); }
bool ParticleSystem_Emitters_Load(uint8_t* chunk, uint32_t length, uint8_t*)
{
    return g_ParticleEmitterChunk.Record(chunk, length);
}
void Part_SetupEmbeddedImages() {}
