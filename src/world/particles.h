// Particle systems as the runner's start-up, step and shut-down call them.
//
// Not done yet: particle systems themselves come with the particles subsystem; until
// then there are none to update.
#pragma once

void INITIALIZE_Particle_Main();
void FINALIZE_Particle_Main();
void Part_CreateTextures();                       // the built-in particle textures
void ParticleSystem_UpdateAll();                  // one step of every particle system
void ParticleSystem_ChangeDepth(int id);          // moves the system to the layer of its new depth
