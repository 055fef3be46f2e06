#include "world/particle_builtins.h"

void InitParticlesFunctions() {}
