#include "world/physics_builtins.h"

void InitPhysicsFunctions() {}
