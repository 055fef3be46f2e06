// Particle systems as the runner's start-up, step, rooms and shut-down call them.
//
// Not done yet: particle systems, emitters and particles. Until a system can exist
// the step and room hooks have nothing to update or move.
#pragma once

#include <cstdint>

void INITIALIZE_Particle_Main();                  // empties the tables at start-up
void FINALIZE_Particle_Main();                    // frees every system and the shape textures
void ParticleSystem_UpdateAll();                  // the step's particle stage
void ParticleSystem_ChangeDepth(int id);          // moves a system queued for a depth change
void ParticleSystem_AddAllToLayers();             // at room start
void ParticleSystem_RemoveAllFromLayers();        // at room end

// ---- stand-ins for what sequences ask of particle systems, until systems exist: no
// system can be made (-1), so the rest has nothing to act on.
class CParticleSystem;
class CLayerParticleElement;
// A running system of the resource: on a layer (-1 none), persistent across rooms.
int32_t ParticleSystem_MakeInstance(CParticleSystem* asset, int32_t layer, bool persistent,
                                    CLayerParticleElement* element, int32_t depth);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_AutomaticDraw(int32_t id, bool on);
void ParticleSystem_AutomaticUpdate(int32_t id, bool on);
void ParticleSystem_SetMatrix(int32_t id, const float* matrix);   // 16 floats
void ParticleSystem_Update(int32_t id);
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
int32_t ParticleSystem_EmitterCount(int32_t id);
// Draws the emitter's next delay; true when it is live, enabled, bursts and is due now.
bool ParticleSystem_Emitter_RedrawDelay(int32_t id, int32_t emitter);
void ParticleSystem_Emitter_Burst(int32_t id, int32_t emitter);   // its own type and number
