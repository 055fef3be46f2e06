// Stand-in collision-event stage.
#include "runner/collision_events.h"

void HandleCollision() {}
