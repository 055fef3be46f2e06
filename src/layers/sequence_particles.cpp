// The particle entry points of sequences: see sequence_particles.h.
#include "layers/sequence_particles.h"

#include "world/particle_system.h"
#include "world/world_chunks.h"

namespace {

int32_t MakeInstance(int32_t asset)
{
    CParticleSystem* resource = CParticleSystem::Get(asset);
    // An asset that CParticleSystem::Get does not find gives -1, so no instance is made from a
    // null resource.
    return resource != nullptr ? ParticleSystem_MakeInstance(resource, -1, true, nullptr, -1) : -1;
}

}  // namespace

SequenceParticleCalls SequenceParticles_Defaults()
{
    // Filled by position, so this order has to match SequenceParticleCalls; two swapped entries of
    // equal signature would still compile.
    return {MakeInstance,           ParticleSystem_Destroy, ParticleSystem_AutomaticDraw,
            ParticleSystem_AutomaticUpdate, ParticleSystem_SetMatrix, ParticleSystem_Update,
            ParticleSystem_Draw,    ParticleSystem_EmitterCount, ParticleSystem_Emitter_RedrawDelay,
            ParticleSystem_Emitter_Burst};
}
