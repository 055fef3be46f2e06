// The particle systems' entries of sequences' particle calls (sequence/sequence_particles.h).
#pragma once

#include "sequence/sequence_particles.h"

SequenceParticleCalls SequenceParticles_Defaults();
