// Registration of the particle built-ins (part_type_*, part_system_*, part_emitter_*,
// part_particles_*, effect_*).
#pragma once

// TODO: registers nothing until particle systems exist.
void InitParticlesFunctions();
