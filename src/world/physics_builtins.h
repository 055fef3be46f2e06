// Registration of the physics built-ins (physics_*, physics_particle_*), in their
// fixed order; the liquid-particle rows are not available yet.
#pragma once

void InitPhysicsFunctions();
