// Stand-in particle systems: none exist yet.
#include "world/particles.h"

void INITIALIZE_Particle_Main() {}
void FINALIZE_Particle_Main() {}
void Part_CreateTextures() {}
void ParticleSystem_UpdateAll() {}
void ParticleSystem_ChangeDepth(int) {}
