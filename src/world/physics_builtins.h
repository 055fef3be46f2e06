// Registration of the physics built-ins (physics_*, physics_particle_*), in their
// fixed order.
#pragma once

void InitPhysicsFunctions();
