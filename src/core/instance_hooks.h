// What an instance asks of the libraries above the core. Of the room around it, which
// the runner keeps: the collision trees (runner/collision_tree.h), and the object
// types' lists, the pending lists and the physics world (runner/object_main.cpp). Of
// its shape: what its sprite, mask and skeletons make of it (world/instance_shape.cpp).
// Each table is filled as the program starts, from a static initialiser in the file
// that owns what it asks about; an entry left null gives the answer named beside it,
// which is that of a program without rooms or sprites.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

class CInstance;
class CSkeletonInstance;

struct CollisionTreeHooks {
    void (*markDirty)(CInstance* inst);                              // queue a box refresh; null: nothing
    void (*update)(CInstance* inst, const tagQFRECT& previousBox);   // move the tree entry; null: nothing
    void (*remove)(CInstance* inst);                                 // out of the tree and lists; null: nothing
    // An instance that stopped being solid leaves the tree unless its object type is
    // kept there (collision events, a query's request, or every type kept). Null: nothing.
    void (*leaveUnlessKept)(CInstance* inst);
};
extern CollisionTreeHooks g_CollisionTreeHooks;

inline void CollisionTreeMarkDirty(CInstance* inst)
{
    if (g_CollisionTreeHooks.markDirty != nullptr) g_CollisionTreeHooks.markDirty(inst);
}
inline void CollisionTreeUpdate(CInstance* inst, const tagQFRECT& previousBox)
{
    if (g_CollisionTreeHooks.update != nullptr) g_CollisionTreeHooks.update(inst, previousBox);
}
inline void CollisionTreeRemove(CInstance* inst)
{
    if (g_CollisionTreeHooks.remove != nullptr) g_CollisionTreeHooks.remove(inst);
}
inline void CollisionTreeLeaveUnlessKept(CInstance* inst)
{
    if (g_CollisionTreeHooks.leaveUnlessKept != nullptr) g_CollisionTreeHooks.leaveUnlessKept(inst);
}

struct InstanceRoomHooks {
    // CInstance::SetObjectIndex: binds the object type of that index (entering its
    // lists when addToObject). Null: the index is stored (-1 as 0) and no type bound.
    void (*bindObject)(CInstance* inst, int objectIndex, bool addToObject);
    // Before the instance is freed, on the main thread: out of its object types'
    // lists, the collision tree, the physics world and, while they still exist
    // (pendingListsAlive), the pending activation and change lists. Null: nothing.
    void (*leaveRoom)(CInstance* inst, bool pendingListsAlive);
    void (*freeBody)(CInstance* inst);            // deletes the physics body; null: nothing
    // The bound object type's name ("" when it has none); null without a type. Null
    // entry: null.
    const char* (*objectName)(const CInstance* inst);
};
extern InstanceRoomHooks g_InstanceRoomHooks;

struct InstanceShapeHooks {
    // After i_spriteindex changed: drops the old sprite's skeleton animation, makes the
    // new one's, and gives the sprite's frame count. Null: 0.
    int32_t (*spriteChanged)(CInstance* inst);
    // Sets i_sequencePos to the place of that frame in the sprite's frames track, when
    // it has one. Null: nothing.
    void (*followFrame)(CInstance* inst, float frame);
    // GetImageIndex of an instance with a skeleton animation. Null: i_imageindex.
    float (*imageIndex)(CInstance* inst);
    float (*imageNumber)(CInstance* inst);                    // GetImageNumber; null: 0
    CSkeletonInstance* (*skeletonAnimation)(CInstance* inst); // made on first use; null: none
    // Whether the box must be computed again: marked out of date, or a posed
    // collision skeleton moved it. Null: the mark alone.
    bool (*boxOutOfDate)(CInstance* inst);
    // Sets i_bbox and the precise flag from the shape; false when there is no shape to
    // place (no sprite, or a skeleton not posed). Null: false.
    bool (*placeBox)(CInstance* inst);
    void (*freeSkeletons)(CInstance* inst);                   // deletes both skeletons; null: nothing
};
extern InstanceShapeHooks g_InstanceShapeHooks;
