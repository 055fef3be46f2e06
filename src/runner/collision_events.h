// Collision events, as the game step runs them.
//
// Not done yet: the stage itself; it does nothing until the collision tree and its
// candidate search exist.
#pragma once

// Sends the collision events of the running room for this step.
void HandleCollision();
