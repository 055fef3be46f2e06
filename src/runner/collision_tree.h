// The instance collision tree, as instances tell it about their bounding boxes.
//
// Not done yet: the tree itself. Entering and removing only keep the instance's
// "entered" flag (0x8000); dirty marks are dropped until the tree exists.
#pragma once

#include "core/qf_rect.h"

class CInstance;

extern bool g_fast_collision_add_all_objects;     // every object type takes part in collisions

// Queues the instance so its entry is refreshed from its box at the next tree update.
void CollisionMarkDirty(CInstance* instance);
// Takes the instance out of the tree (harmless when it is not entered).
void CollisionRemove(CInstance* instance);
// Moves the instance's entry from the old box to its current i_bbox, entering it when needed.
void CollisionUpdate(CInstance* instance, const tagQFRECT& oldBox);
