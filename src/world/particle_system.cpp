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
