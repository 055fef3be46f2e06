// Registration of the physics built-ins (physics_*, physics_particle_*), in their
// fixed order; drawing liquid particles is not available yet.
#pragma once

void InitPhysicsFunctions();
