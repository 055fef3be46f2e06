// The instance collision tree, as instances tell it about their bounding boxes.
//
// Not done yet: the tree itself and its collision spaces. An entered instance
// is on an entry list (its m_collisionLink) with its "entered" flag (0x8000); a
// dirty one is on a dirty list (its m_dirtyLink) until it is updated or removed.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

class CInstance;

extern bool g_fast_collision_add_all_objects;     // every object type takes part in collisions

// Queues the instance so its entry is refreshed from its box at the next tree update.
void CollisionMarkDirty(CInstance* instance);
// Takes the instance out of the tree (harmless when it is not entered).
void CollisionRemove(CInstance* instance);
// Moves the instance's entry from the old box to its current i_bbox, entering it when needed.
void CollisionUpdate(CInstance* instance, const tagQFRECT& oldBox);
// Drops every entry at once (a large batch of removals follows).
void CollisionDeleteTrees();
// Enters every active instance of the running room afresh; force also when nothing
// changed. Counted, so that batch rebuilds can be seen.
void RebuildTree(bool force);
int32_t CollisionTreeRebuilds();
