// Particle-system hooks: see particle_system.h. TODO: the system table and its
// update come with particle systems.
#include "world/particle_system.h"

#include "world/particle_type.h"

void INITIALIZE_Particle_Main() {}
void FINALIZE_Particle_Main() { Part_FreeTextures(); }
void ParticleSystem_UpdateAll() {}
void ParticleSystem_ChangeDepth(int) {}
void ParticleSystem_AddAllToLayers() {}
void ParticleSystem_RemoveAllFromLayers() {}

int32_t ParticleSystem_MakeInstance(CParticleSystem*, int32_t, bool, CLayerParticleElement*, int32_t) { return -1; }
void ParticleSystem_Destroy(int32_t) {}
void ParticleSystem_AutomaticDraw(int32_t, bool) {}
void ParticleSystem_AutomaticUpdate(int32_t, bool) {}
void ParticleSystem_SetMatrix(int32_t, const float*) {}
void ParticleSystem_Update(int32_t) {}
void ParticleSystem_Draw(int32_t, uint32_t, float) {}
int32_t ParticleSystem_EmitterCount(int32_t) { return 0; }
bool ParticleSystem_Emitter_RedrawDelay(int32_t, int32_t) { return false; }
void ParticleSystem_Emitter_Burst(int32_t, int32_t) {}
