// The per-domain collision trees and the dirty and test lists.
//
// Relies on the instance's box computation (which calls CollisionUpdate through
// the core's CollisionTreeHooks, filled here), the object table's flags and the
// running room's instance lists.
#include "runner/collision_tree.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "core/instance.h"
#include "core/instance_hooks.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "platform/os/display_size.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/vm_exec.h"

// Keeps one tree of instance boxes per collision domain and two linked lists of instances, one
// waiting for a box refresh and one for the next collision stage. Marking an instance only links
// it; UpdateTree later recomputes the marked boxes, and the box computation calls CollisionUpdate,
// which replaces the tree entry. INSTFLAG_IN_COLLISION_TREE on the instance records that it has an
// entry, so it must change together with the tree. RebuildTree starts again from empty trees and
// the room's lists, and runs whenever a rollback game starts or ends.
CollisionTree* g_collision_trees[int32_t(CollisionDomain::MAX) + 1] = {};
// Once true, CollisionUpdate enters instances whatever tree flags their object has, and
// CollisionLeaveUnlessKept no longer removes any.
bool g_fast_collision_add_all_objects = false;
// An instance with one of these bits is not entered by a query or by a rebuild.
// INSTFLAG_IN_COLLISION_TREE is among them to prevent double entries; INSTFLAG_MANAGED is added
// for the length of a rollback game.
uint32_t g_CollisionTestFlags =
    INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_IN_COLLISION_TREE | INSTFLAG_ROLLBACK_DESTROYED;

namespace {

// Either flag keeps an object's instances in the trees. They are separate because RebuildTree can
// clear the on-demand one and leave the other.
constexpr uint32_t kTreeObject = OBJECT_FLAG_IN_COLLISION | OBJECT_FLAG_COLLISION_ON_DEMAND;

SInstanceLink s_dirty_list;                       // boxes to refresh in the tree
SInstanceLink s_test_list;                        // instances for the next collision stage
int32_t s_rebuilds = 0;
bool s_rollbackGame = false;                      // managed objects in use

// Offsets of the two links within CInstance, taken from a live instance, as the
// class is not standard-layout.
std::ptrdiff_t s_dirtyOffset = 0;
std::ptrdiff_t s_testOffset = 0;

// Called before each linking, so the offsets are set by the time a list has a member for OwnerOf
// to resolve.
void RecordOffsets(CInstance* instance)
{
    s_dirtyOffset = reinterpret_cast<char*>(&instance->m_dirtyLink) - reinterpret_cast<char*>(instance);
    s_testOffset = reinterpret_cast<char*>(&instance->m_collisionLink) - reinterpret_cast<char*>(instance);
}

// The reverse of RecordOffsets: with a link 64 bytes into its instance, the instance starts 64
// bytes before the link. The offset must belong to the list the link was taken from.
CInstance* OwnerOf(SInstanceLink* link, std::ptrdiff_t offset)
{
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - offset);
}

// The link is left pointing at itself, so unlinking it again changes nothing. CollisionRemove
// relies on this and does not ask whether the instance is in a list.
void Unlink(SInstanceLink& link)
{
    link.m_pPrev->m_pNext = link.m_pNext;
    link.m_pNext->m_pPrev = link.m_pPrev;
    link.m_pNext = &link;
    link.m_pPrev = &link;
}

// At the head, leaving the old place first.
void LinkAtHead(SInstanceLink& head, SInstanceLink& link)
{
    // Marking an instance twice thus moves it to the front instead of listing it twice.
    if (!link.Empty()) Unlink(link);
    link.m_pNext = head.m_pNext;
    link.m_pPrev = &head;
    head.m_pNext->m_pPrev = &link;
    head.m_pNext = &link;
}

// Each link is taken out singly, as it lives inside an instance and would otherwise keep pointing
// into the old list.
void EmptyList(SInstanceLink& head)
{
    while (!head.Empty()) Unlink(*head.m_pNext);
}

bool TakesPartInCollisions(const CObjectTW* object)
{
    return object != nullptr && (object->m_Flags & OBJECT_FLAG_IN_COLLISION) != 0;
}

// Takes the instance's entry out of the tree of its domain. An entry whose rectangle
// went stale is found by the whole-tree search; one left in another domain's tree
// (the instance moved to a layer of another kind) is looked for there too, so that
// no tree keeps an instance that is gone.
void RemoveEntry(CInstance* instance, const CollisionTree::Rect& rect)
{
    const int32_t domain = InstanceCollisionDomain(instance);
    // The instance's present flags give the most likely tree, so that one is tried first, and the
    // others only when it has no such entry.
    if (GetCollisionTreeForDomain(domain)->Remove(rect.m_min, rect.m_max, instance, true)) return;
    for (int32_t d = 0; d <= int32_t(CollisionDomain::MAX); ++d)
        if (d != domain && GetCollisionTreeForDomain(d)->Remove(rect.m_min, rect.m_max, instance, true)) return;
}

void MakeTrees()
{
    // The instances' flags are not touched here, so RebuildTree has to clear the bits that refer
    // to the deleted trees.
    for (CollisionTree*& tree : g_collision_trees) {
        delete tree;
        tree = new CollisionTree(COLLISION_TREE_BLOCK_NODES);
    }
}

}  // namespace

// ---------------------------------------------------------------- domains and trees

int32_t InstanceCollisionDomain(const CInstance* instance)
{
    // Checked first, so an instance with both flags belongs to GuiUI.
    if ((instance->m_Instflags & INSTFLAG_UI_SPACE_2) != 0) return int32_t(CollisionDomain::GuiUI);
    if ((instance->m_Instflags & INSTFLAG_UI_SPACE_1) != 0) return int32_t(CollisionDomain::ViewUI);
    return int32_t(CollisionDomain::Room);
}

CollisionTree* GetCollisionTreeForDomain(int32_t domain)
{
    TW_ASSERT(domain >= 0 && domain <= int32_t(CollisionDomain::MAX));
    CollisionTree*& tree = g_collision_trees[domain];
    // Made on first use, so callers get a tree even after DeleteCollisionTrees has cleared the
    // slots.
    if (tree == nullptr) tree = new CollisionTree(COLLISION_TREE_BLOCK_NODES);
    return tree;
}

// Boxes and query corners may come with their sides swapped, while the tree needs min not above
// max: left 10 and right 4 become 4 to 10.
CollisionTree::Rect CollisionRect(const tagQFRECT& box)
{
    return {{std::min(box.left, box.right), std::min(box.top, box.bottom)},
            {std::max(box.left, box.right), std::max(box.top, box.bottom)}};
}

// ---------------------------------------------------------------- marking

void CollisionMarkDirty(CInstance* instance)
{
    const CObjectTW* object = instance->m_pObject;
    if (object == nullptr) return;
    // A solid instance is refreshed even if its object has no tree flag, because free tests search
    // the tree for solid instances.
    if ((object->m_Flags & kTreeObject) == 0 && (instance->m_Instflags & INSTFLAG_SOLID) == 0) return;
    RecordOffsets(instance);
    LinkAtHead(s_dirty_list, instance->m_dirtyLink);
    // Makes its own, narrower check: an object kept in the trees only on demand gets its box
    // refreshed but takes no part in the collision stage.
    CollisionMarkTest(instance);
}

void CollisionMarkTest(CInstance* instance)
{
    if (!TakesPartInCollisions(instance->m_pObject)) return;
    RecordOffsets(instance);
    LinkAtHead(s_test_list, instance->m_collisionLink);
}

void CollisionInsert(CInstance* instance)
{
    instance->Compute_BoundingBox(true);
    CollisionMarkTest(instance);
}

// previousBox is the box the existing entry was made with; by now i_bbox holds the new one, which
// would not lead to that entry.
void CollisionUpdate(CInstance* instance, const tagQFRECT& previousBox)
{
    const uint32_t flags = instance->m_Instflags;
    const bool inTree = (flags & INSTFLAG_IN_COLLISION_TREE) != 0;
    const CObjectTW* object = instance->m_pObject;
    // A flagged instance is not newly entered, but one that already has an entry still gets it
    // moved.
    if ((!inTree && (flags & INSTFLAG_STAGE_SKIPPED) != 0) || object == nullptr) return;
    CollisionTree* tree = GetCollisionTreeForDomain(InstanceCollisionDomain(instance));
    // A search is running in this tree, and changing its nodes would pull them from under it. The
    // old entry stays as it is.
    if (tree->m_busy) return;
    if ((object->m_Flags & OBJECT_FLAG_COLLISION_ENABLED) == 0) return;
    if ((object->m_Flags & kTreeObject) == 0 && !g_fast_collision_add_all_objects && (flags & INSTFLAG_SOLID) == 0)
        return;
    // Matches the mask set at the start of a rollback game: managed instances get no entry while
    // it runs.
    if ((flags & INSTFLAG_MANAGED) != 0 && s_rollbackGame) return;
    if (inTree) RemoveEntry(instance, CollisionRect(previousBox));
    const CollisionTree::Rect rect = CollisionRect(instance->i_bbox);
    tree->Insert(rect.m_min, rect.m_max, instance);
    instance->m_Instflags |= INSTFLAG_IN_COLLISION_TREE;
}

void CollisionRemove(CInstance* instance)
{
    if ((instance->m_Instflags & INSTFLAG_IN_COLLISION_TREE) != 0) {
        RemoveEntry(instance, CollisionRect(instance->i_bbox));
        // Cleared with the entry, so that a later update does not look for it and a query may
        // enter the instance again.
        instance->m_Instflags &= ~uint32_t(INSTFLAG_IN_COLLISION_TREE);
    }
    Unlink(instance->m_dirtyLink);
    Unlink(instance->m_collisionLink);
}

// The instance stays in the tree and in both lists if all objects are kept or its own object
// carries a tree flag.
void CollisionLeaveUnlessKept(CInstance* instance)
{
    const CObjectTW* object = instance->m_pObject;
    if (!g_fast_collision_add_all_objects && (object == nullptr || (object->m_Flags & kTreeObject) == 0))
        CollisionRemove(instance);
}

namespace {

// Filled as the program starts: every program linking the trees has instances keep them.
const bool g_collisionTreeHooksFilled =
    (g_CollisionTreeHooks = {CollisionMarkDirty, CollisionUpdate, CollisionRemove, CollisionLeaveUnlessKept}, true);

}  // namespace

// ---------------------------------------------------------------- refresh and rebuild

void UpdateTree()
{
    while (!s_dirty_list.Empty()) {
        SInstanceLink* link = s_dirty_list.m_pNext;
        // Taken out before the flag check, so skipped instances leave the list too and the loop
        // comes to its end.
        Unlink(*link);
        CInstance* instance = OwnerOf(link, s_dirtyOffset);
        if ((instance->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0) instance->Compute_BoundingBox(true);
    }
}

void RebuildTree(bool clearKept)
{
    ++s_rebuilds;
    MakeTrees();
    if (Run_Room == nullptr) return;
    // Objects entered only because a query asked for them lose that mark, and the next query for
    // one of them enters it again.
    if (clearKept && g_ObjectHash != nullptr)
        g_ObjectHash->ForEach(
            [](int32_t, CObjectTW* object) { object->m_Flags &= ~uint32_t(OBJECT_FLAG_COLLISION_ON_DEMAND); });
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        // The entries went with the old trees. Were the bit kept, the mask test below would pass
        // over the instance, and it would count as entered in a tree that does not hold it.
        i->m_Instflags = (i->m_Instflags & ~uint32_t(INSTFLAG_IN_COLLISION_TREE)) | INSTFLAG_BBOX_DIRTY;
        CollisionMarkDirty(i);
        if ((i->m_Instflags & g_CollisionTestFlags) == 0 && i->m_pObject != nullptr &&
            (i->m_pObject->m_Flags & OBJECT_FLAG_COLLISION_ENABLED) != 0)
            i->Compute_BoundingBox(true);
    }
    // Deactivated instances get no new entry; only the bit that refers to the old trees is
    // dropped.
    for (CInstance* i = Run_Room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext)
        i->m_Instflags &= ~uint32_t(INSTFLAG_IN_COLLISION_TREE);
}

int32_t CollisionTreeRebuilds() { return s_rebuilds; }

void CleanCollisions()
{
    // The next room rebuilds the trees; until then a use makes empty ones.
    DeleteCollisionTrees();
    EmptyList(s_dirty_list);
    EmptyList(s_test_list);
}

void DeleteCollisionTrees()
{
    for (CollisionTree*& tree : g_collision_trees) {
        delete tree;
        // Nulled so that a second call deletes nothing and GetCollisionTreeForDomain knows to make
        // a new tree.
        tree = nullptr;
    }
}

// ---------------------------------------------------------------- context

namespace {

CInstance* AsInstance(QFObjectBase* object)
{
    // The kind is checked before the cast, since other objects share the base class.
    return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

// Falls back to the self of the running script when the object given is null or no instance; with
// neither, the result is null.
CInstance* ContextInstance(QFObjectBase* object)
{
    if (CInstance* instance = AsInstance(object)) return instance;
    return g_pCurrentExec != nullptr ? AsInstance(g_pCurrentExec->pSelf) : nullptr;
}

}  // namespace

int32_t GetCollisionDomainForContext(QFObjectBase* object)
{
    const CInstance* instance = ContextInstance(object);
    // With no instance to go by, domain 0 is used.
    return instance != nullptr ? InstanceCollisionDomain(instance) : 0;
}

bool OnCollisionDomain(QFObjectBase* object, int32_t domain)
{
    return domain == COLLISION_DOMAIN_ALL || GetCollisionDomainForContext(object) == domain;
}

// ---------------------------------------------------------------- rollback games

bool ManagedObjectsInUse() { return s_rollbackGame; }

void Runner_StartRollbackMultiplayerGame()
{
    // The flag and the mask are set before the rebuild because both are read during it; in the
    // other order managed instances would be entered again.
    s_rollbackGame = true;
    g_CollisionTestFlags |= INSTFLAG_MANAGED;
    RebuildTree(true);
}

void Runner_EndRollbackMultiplayerGame()
{
    // Cleared before the rebuild for the same reason, so that managed instances can get their
    // entries back.
    s_rollbackGame = false;
    g_CollisionTestFlags &= ~uint32_t(INSTFLAG_MANAGED);
    RebuildTree(true);
}

// ---------------------------------------------------------------- the test list

bool CollisionTestListEmpty() { return s_test_list.Empty(); }

CInstance* CollisionTestListHead()
{
    // Marking links at the head, so this is the instance marked last. It stays listed until
    // CollisionUnlinkTest or CollisionRemove takes it out.
    return s_test_list.Empty() ? nullptr : OwnerOf(s_test_list.m_pNext, s_testOffset);
}

void CollisionUnlinkTest(CInstance* instance) { Unlink(instance->m_collisionLink); }

// ---------------------------------------------------------------- debug drawing

void DrawCollisionTree(int32_t domain)
{
    if (domain < 0 || domain > int32_t(CollisionDomain::MAX)) return;
    // Colour words (alpha highest) for levels 1 to 11; deeper levels are transparent.
    static constexpr uint32_t kLevelColours[] = {0xFF00FF00, 0xFFFF0000, 0xFFFFFF00, 0xFF00FFFF,
                                                 0xFFFF00FF, 0xFF000088, 0xFF008800, 0xFF880000,
                                                 0xFF888800, 0xFF008888, 0xFF880088};
    const CollisionTree* tree = GetCollisionTreeForDomain(domain);
    // Only the area from the origin to the device size is passed as the window to draw.
    const CollisionTree::Rect window{{0.0f, 0.0f}, {float(g_DeviceWidth), float(g_DeviceHeight)}};
    // The line primitive takes its alpha from the drawing state, so each box sets it.
    const uint32_t savedColour = Draw_Color, savedAlpha = Draw_Alpha;
    tree->Draw(tree->m_root, window, kLevelColours, int32_t(std::size(kLevelColours)),
               [](const CollisionTree::Rect& r, uint32_t colour) {
                   // The top byte of the colour word is its alpha: 0xFF00FF00 shifted right by 24
                   // gives 255.
                   Draw_Alpha = colour >> 24;
                   const float l = r.m_min[0], t = r.m_min[1], rt = r.m_max[0], b = r.m_max[1];
                   GR_Draw_Line_Ext(l, t, rt, t, colour, colour);
                   GR_Draw_Line_Ext(rt, t, rt, b, colour, colour);
                   GR_Draw_Line_Ext(rt, b, l, b, colour, colour);
                   GR_Draw_Line_Ext(l, b, l, t, colour, colour);
               });
    // Drawing the boxes has changed the shared drawing state, which later drawing would otherwise
    // inherit.
    Draw_Color = savedColour;
    Draw_Alpha = savedAlpha;
}
