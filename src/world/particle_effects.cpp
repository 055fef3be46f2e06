// Built-in particle effects: see particle_effects.h. TODO: the effects come with
// particle systems.
#include "world/particle_effects.h"

void Effect_Clear() {}
