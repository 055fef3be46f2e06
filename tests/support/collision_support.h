// Looking into the collision trees from tests: whether an instance's entry is in the
// tree of its domain, and how many entries the trees hold.
#pragma once

#include <cstdint>

#include "core/instance.h"
#include "runner/collision_tree.h"

// Searched under the instance's current box, so the box must be the one entered.
inline bool InCollisionTree(CInstance* inst)
{
    if ((inst->m_Instflags & INSTFLAG_IN_COLLISION_TREE) == 0) return false;
    CollisionTree* tree = GetCollisionTreeForDomain(InstanceCollisionDomain(inst));
    struct Find {
        CInstance* wanted;
        bool found;
    } find{inst, false};
    int32_t hits = 0;
    tree->Search(
        tree->m_root, CollisionRect(inst->i_bbox), hits,
        [](CInstance* i, void* context) {
            auto* f = static_cast<Find*>(context);
            f->found = f->found || i == f->wanted;
            return !f->found;
        },
        &find);
    return find.found;
}

// Entries of every domain's tree.
inline int32_t CollisionTreeEntries()
{
    int32_t count = 0;
    const CollisionTree::Rect everywhere{{-1e30f, -1e30f}, {1e30f, 1e30f}};
    for (int32_t d = 0; d <= int32_t(CollisionDomain::MAX); ++d) {
        CollisionTree* tree = GetCollisionTreeForDomain(d);
        tree->Search(tree->m_root, everywhere, count, nullptr, nullptr);
    }
    return count;
}
