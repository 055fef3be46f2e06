// Collision events, as the game step runs them: the instances on the test list are
// searched against their domain's tree, each overlapping pair whose objects have a
// collision event for each other is found once per stage (the collision stamps), and
// both events run, solid instances first moved back to where they were.
//
// Relies on collision_tree.h for the trees and the lists, and on the instance's
// collision test.
#pragma once

#include <cstdint>

class CInstance;

// One candidate pair: the instance taken from the test list and the one found in the tree.
struct SCollision {
    CInstance* m_pTested;
    CInstance* m_pFound;
};

// Sends the collision events of the running room for this step.
void HandleCollision();

// The stage stamp: incremented once per stage, never reset.
int32_t CollisionStageStamp();
