// The collision tree's stand-in: an entry list and a dirty list threaded
// through the instances' own links, so that an instance is in each at most
// once and leaves both when removed.
#include "runner/collision_tree.h"

#include "core/instance.h"

bool g_fast_collision_add_all_objects = false;

namespace {
SInstanceLink s_entries;                          // instances entered in the tree
SInstanceLink s_dirty;                            // instances waiting for a refresh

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
