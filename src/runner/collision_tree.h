// The instance collision trees: one R-tree of instance boxes per collision domain,
// the dirty list (boxes to refresh in the tree) and the test list (instances to
// test in the next collision stage), threaded through each instance's m_dirtyLink
// and m_collisionLink.
//
// Only instances whose object takes part in collision events, whose object is kept
// in the tree (asked for by a query), or that are solid are in a tree; the queries
// find the others by walking lists. Main thread only.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"
#include "runner/rtree.h"

class CInstance;
class QFObjectBase;

using CollisionTree = RTree<CInstance*, float, float, 6, 2>;

// The room layer kind decides the domain: GUI-space UI layers 2, view-space UI
// layers 1, everything else 0. 3 (OnCollisionDomain only) means every domain.
enum class CollisionDomain : int32_t { Room = 0, ViewUI = 1, GuiUI = 2, MAX = 2 };
constexpr int32_t COLLISION_DOMAIN_ALL = 3;
constexpr int32_t COLLISION_TREE_BLOCK_NODES = 1024;

extern CollisionTree* g_collision_trees[int32_t(CollisionDomain::MAX) + 1];
extern bool g_fast_collision_add_all_objects;     // every object type is kept in the trees
// Instance flags that keep an instance out of the trees a query or rebuild fills.
extern uint32_t g_CollisionTestFlags;

int32_t InstanceCollisionDomain(const CInstance* instance);
CollisionTree* GetCollisionTreeForDomain(int32_t domain);   // made on first use

// Marks a tree busy while a search runs, so that box updates wait; cleared also when a
// shape test's report leaves the search by an exception.
class CollisionTreeBusy {
public:
    explicit CollisionTreeBusy(CollisionTree* tree) : m_tree(tree) { tree->m_busy = true; }
    ~CollisionTreeBusy() { m_tree->m_busy = false; }
    CollisionTreeBusy(const CollisionTreeBusy&) = delete;
    CollisionTreeBusy& operator=(const CollisionTreeBusy&) = delete;

private:
    CollisionTree* m_tree;
};

// The instance's box normalised (min <= max) as a tree rectangle.
CollisionTree::Rect CollisionRect(const tagQFRECT& box);

// Queues the instance for a box refresh (and for the collision stage when its
// object takes part in collision events).
void CollisionMarkDirty(CInstance* instance);
void CollisionMarkTest(CInstance* instance);
// An instance entering the room: its box with tree update, and the test list.
void CollisionInsert(CInstance* instance);
// Moves the instance's entry from the previous box to its current i_bbox, entering it
// when it qualifies. Called by the bounding-box computation.
void CollisionUpdate(CInstance* instance, const tagQFRECT& previousBox);
// Takes the instance out of its tree and off both lists (harmless when in none).
void CollisionRemove(CInstance* instance);
// An instance that stopped being solid leaves its tree unless its object type is kept
// there (collision events, a query's request, or every type kept).
void CollisionLeaveUnlessKept(CInstance* instance);
inline bool CollisionIsRemoved(CInstance*) { return false; }

// Refreshes the boxes of every instance on the dirty list and empties it.
void UpdateTree();
// Recreates the three trees from the room's active instances; clearKept also clears
// every object's kept-in-tree flag. Counted, so that batch rebuilds can be seen.
void RebuildTree(bool clearKept);
int32_t CollisionTreeRebuilds();
// Destroys the three trees and empties both lists (end of a room or game).
void CleanCollisions();
// Destroys the three trees; the next use makes empty ones.
void DeleteCollisionTrees();

// The domain of the object when it is an instance, else of the running code's self
// when that is one, else 0.
int32_t GetCollisionDomainForContext(QFObjectBase* object);
// Debugging aid: the domain's tree over the display, each box as four lines, inner
// boxes in a colour per level and instance boxes in white. A domain out of range
// draws nothing.
void DrawCollisionTree(int32_t domain);
bool OnCollisionDomain(QFObjectBase* object, int32_t domain);

// Whether managed objects take part in this run (a rollback game was set up).
bool ManagedObjectsInUse();
void Runner_StartRollbackMultiplayerGame();
void Runner_EndRollbackMultiplayerGame();

// ---- the two lists, for the collision stage
bool CollisionTestListEmpty();
CInstance* CollisionTestListHead();               // null when empty
void CollisionUnlinkTest(CInstance* instance);
