// The collision tree's stand-in: an entry list and a dirty list threaded
// through the instances' own links, so that an instance is in each at most
// once and leaves both when removed.
#include "runner/collision_tree.h"

#include "core/instance.h"
#include "runner/room_main.h"

bool g_fast_collision_add_all_objects = false;

namespace {
SInstanceLink s_entries;                          // instances entered in the tree
SInstanceLink s_dirty;                            // instances waiting for a refresh
int32_t s_rebuilds = 0;

void LinkAtTail(SInstanceLink& head, SInstanceLink& link)
{
    if (!link.Empty()) return;
    link.m_pPrev = head.m_pPrev;
    link.m_pNext = &head;
    head.m_pPrev->m_pNext = &link;
    head.m_pPrev = &link;
}

void Unlink(SInstanceLink& link)
{
    link.m_pPrev->m_pNext = link.m_pNext;
    link.m_pNext->m_pPrev = link.m_pPrev;
    link.m_pNext = &link;
    link.m_pPrev = &link;
}
}  // namespace

void CollisionMarkDirty(CInstance* instance) { LinkAtTail(s_dirty, instance->m_dirtyLink); }

void CollisionRemove(CInstance* instance)
{
    Unlink(instance->m_collisionLink);
    Unlink(instance->m_dirtyLink);
    instance->m_Instflags &= ~INSTFLAG_IN_COLLISION_TREE;
}

void CollisionUpdate(CInstance* instance, const tagQFRECT&)
{
    LinkAtTail(s_entries, instance->m_collisionLink);
    Unlink(instance->m_dirtyLink);
    instance->m_Instflags |= INSTFLAG_IN_COLLISION_TREE;
}

void CollisionDeleteTrees()
{
    while (!s_entries.Empty()) {
        SInstanceLink* link = s_entries.m_pNext;
        Unlink(*link);
    }
    while (!s_dirty.Empty()) Unlink(*s_dirty.m_pNext);
}

void RebuildTree(bool)
{
    ++s_rebuilds;
    CollisionDeleteTrees();
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        i->m_Instflags &= ~INSTFLAG_IN_COLLISION_TREE;
        CollisionUpdate(i, i->i_bbox);
    }
}

int32_t CollisionTreeRebuilds() { return s_rebuilds; }
