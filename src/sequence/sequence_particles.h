// What sequences ask of particle systems for their particle tracks, gathered in one
// table so that the systems a sequence drives can be followed call by call. Particle
// systems are sequences' peers, so room layers fill it with the systems' own entries as
// the program starts (layers/sequence_particles.h).
#pragma once

#include <cstdint>

struct SequenceParticleCalls {
    int32_t (*makeInstance)(int32_t asset);       // a persistent system outside any layer; -1 none
    void (*destroy)(int32_t system);
    void (*automaticDraw)(int32_t system, bool on);
    void (*automaticUpdate)(int32_t system, bool on);
    void (*setMatrix)(int32_t system, const float* matrix);
    void (*update)(int32_t system);
    void (*draw)(int32_t system, uint32_t colour, float alpha);
    int32_t (*emitterCount)(int32_t system);
    bool (*emitterRedrawDelay)(int32_t system, int32_t emitter);   // true: burst now
    void (*emitterBurst)(int32_t system, int32_t emitter);
};

extern SequenceParticleCalls g_SequenceParticles;
