// Particle systems as the runner's start-up, step, rooms and shut-down call them.
//
// Not done yet: particle systems, emitters and particles. Until a system can exist
// the step and room hooks have nothing to update or move.
#pragma once

void INITIALIZE_Particle_Main();                  // empties the tables at start-up
void FINALIZE_Particle_Main();                    // frees every system and the shape textures
void ParticleSystem_UpdateAll();                  // the step's particle stage
void ParticleSystem_ChangeDepth(int id);          // moves a system queued for a depth change
void ParticleSystem_AddAllToLayers();             // at room start
void ParticleSystem_RemoveAllFromLayers();        // at room end
