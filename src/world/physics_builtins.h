// Registration of the physics built-ins (physics_*, physics_particle_*).
#pragma once

// TODO: registers nothing until the physics world steps.
void InitPhysicsFunctions();
