// Instance activation and deactivation built-ins over the instance flags and the
// runner's pending activation set.
#include "builtins/activation.h"

#include "builtins/instances.h"
#include "core/instance.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
#include "runner/collision_tree.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"

namespace {

// Handed out by reference, so a later rebuild changes the contents under a caller that still holds
// it.
std::vector<CInstance*> g_ActiveList;
// The domain the list was last built for; a request for another one forces a rebuild.
int32_t g_ActiveListDomain = -1;
std::vector<CInstance*> g_DeactiveList;
int32_t g_DeActiveListDomain = -1;

// The region pass under way.
struct Region {
    // Stored as edges, not as position and size: x2 and y2 already include the width and height.
    float x1, y1, x2, y2;
    // True picks the instances that touch the box, false those wholly outside it.
    bool inside;
};
// Kept at file scope because an InstanceAction receives nothing but the instance. RegionPass must
// fill it before a list getter runs a region action.
Region s_region;

constexpr uint32_t kDead = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED;

// One masked compare tests two things: the deactivated flag is set and neither dead flag is. A
// deactivated instance that is also marked fails.
bool DeactivatedOnly(const CInstance* i) { return (i->m_Instflags & (INSTFLAG_DEACTIVATED | kDead)) == INSTFLAG_DEACTIVATED; }

void Reactivate(CInstance* i)
{
    // A non-empty pending set is also what makes the list getters search the room's second list,
    // so the entry has to accompany the flag change.
    g_InstanceActivateDeactive.Insert(i, i);
    i->SetDeactivated(false);
}

// The comparisons are strict, so a box that just touches an edge counts as within: with x1 = 100,
// a right side of 100 is not outside, 99 is.
bool OutsideBox(CInstance* i)
{
    // A moved instance may carry a stale box; it is recomputed before i_bbox is read.
    if ((i->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) i->Compute_BoundingBox(true);
    const tagQFRECT& b = i->i_bbox;
    return b.right < s_region.x1 || b.bottom < s_region.y1 || b.left > s_region.x2 || b.top > s_region.y2;
}

void InstanceRegionDeactivate(CInstance* i)
{
    if (!IsLive(i)) return;
    // The two booleans differ exactly when the instance is on the chosen side: outside = false
    // with inside = true, or outside = true with inside = false.
    if (OutsideBox(i) != s_region.inside) i->Deactivate();
}

void InstanceRegionActivate(CInstance* i)
{
    if (!DeactivatedOnly(i)) return;
    bool outside;
    // With neither sprite nor mask there is no box to go by, so the instance's position is tested
    // as a point.
    if (i->i_spriteindex < 0 && i->i_maskindex < 0)
        outside = i->i_y > s_region.y2 || i->i_x > s_region.x2 || i->i_x < s_region.x1 || i->i_y < s_region.y1;
    else outside = OutsideBox(i);
    if (outside != s_region.inside) Reactivate(i);
}

// The optional domain: read only when exactly one more argument than the row's.
int32_t Domain(CInstance* self, int argc, RValue* args, int registered)
{
    // Uses the raw args, not a padded copy, so the exact count is what guarantees that
    // args[registered] exists. Two or more extra arguments fall back to the context's domain.
    if (argc == registered + 1) return QFGetInt32(args, registered);
    return GetCollisionDomainForContext(self);
}

void CollectInstances(CInstanceList& list, int32_t domain, bool (*take)(const CInstance*), InstanceAction action,
          std::vector<CInstance*>& out)
{
    // The next link is read after the action has run, so an action may change flags but must not
    // unlink the instance from the list.
    for (CInstance* i = list.m_pFirst; i != nullptr; i = i->m_pNext) {
        if (!take(i) || !OnCollisionDomain(i, domain)) continue;
        if (action != nullptr) action(i);
        // The filter ran before the action, so after a region pass the list may hold instances
        // that no longer satisfy it.
        out.push_back(i);
    }
}

bool ObjectOrDescendant(const CInstance* i, int32_t object)
{
    for (const CObjectTW* o = i->m_pObject; o != nullptr; o = o->m_pParent) {
        if (o->m_ID == object) return true;
        // An object that is its own parent would otherwise keep the loop running forever.
        if (o->m_pParent == o) break;
    }
    return false;
}

void RegionPass(float left, float top, float width, float height, bool inside)
{
    // Left 10 and width 20 give x1 = 10 and x2 = 30.
    s_region = {left, top, left + width, top + height, inside};
}

}  // namespace

const std::vector<CInstance*>& GetActiveList(int32_t domain, InstanceAction action)
{
    // A call with an action skips the cache even when it is clean, because the action has to run
    // on the candidates.
    if (action == nullptr && !g_ActiveListDirty && domain == g_ActiveListDomain) return g_ActiveList;
    if (g_ActiveList.capacity() == 0) g_ActiveList.reserve(32);
    g_ActiveList.clear();
    // Cleared before collecting, not after: an action that changes an activation marks the list
    // dirty again, and that mark must survive this call.
    g_ActiveListDirty = false;
    g_ActiveListDomain = domain;
    if (Run_Room == nullptr) return g_ActiveList;
    CollectInstances(Run_Room->m_Active, domain, IsLive, action, g_ActiveList);
    // While changes are pending, an instance that was just reactivated can still sit in the
    // deactive list with its flag already cleared.
    if (g_InstanceActivateDeactive.m_numUsed != 0)
        CollectInstances(Run_Room->m_Deactive, domain, IsLive, action, g_ActiveList);
    return g_ActiveList;
}

const std::vector<CInstance*>& GetDeactiveList(int32_t domain, InstanceAction action)
{
    if (action == nullptr && !g_DeactiveListDirty && domain == g_DeActiveListDomain) return g_DeactiveList;
    if (g_DeactiveList.capacity() == 0) g_DeactiveList.reserve(32);
    g_DeactiveList.clear();
    g_DeactiveListDirty = false;
    g_DeActiveListDomain = domain;
    if (Run_Room == nullptr) return g_DeactiveList;
    // The mirror case: an instance deactivated in this stage may still be linked in the room's
    // active list.
    if (g_InstanceActivateDeactive.m_numUsed != 0)
        CollectInstances(Run_Room->m_Active, domain, DeactivatedOnly, action, g_DeactiveList);
    CollectInstances(Run_Room->m_Deactive, domain, DeactivatedOnly, action, g_DeactiveList);
    return g_DeactiveList;
}

void QFTWS_instance_activate_object(CInstance* self, CInstance* other, int32_t target, int32_t domain)
{
    // Self and other are accepted even when not deactivated, and the domain is not consulted for
    // them. IsInstance comes first because the context need not be an instance.
    auto activateIfAlive = [](CInstance* i) {
        if (IsInstance(i) && (i->m_Instflags & kDead) == 0) Reactivate(i);
    };
    if (target == -1) return activateIfAlive(self);
    if (target == -2) return activateIfAlive(other);
    // From 100000 up the target is an instance id; it names a single instance, so the domain plays
    // no part here either.
    if (target >= 100000) {
        CInstance* i = CInstance::Find(target);
        if (i != nullptr && DeactivatedOnly(i)) Reactivate(i);
        return;
    }
    const std::vector<CInstance*>& list = GetDeactiveList(domain, nullptr);
    // Activation marks the cache dirty but leaves it whole: walk it by index.
    for (size_t k = 0; k < list.size(); ++k) {
        CInstance* i = list[k];
        // Flags are tested again because the list is a snapshot from before this loop's own
        // changes.
        if (!DeactivatedOnly(i)) continue;
        if (target == -3 || ObjectOrDescendant(i, target)) Reactivate(i);
    }
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const bool notMe = QFGetBool(a.get(), 0);
    const int32_t domain = Domain(self, argc, args, 1);
    const std::vector<CInstance*>& list = GetActiveList(domain, nullptr);
    // Walked by index with the liveness retested, since Deactivate changes the very state the
    // cached list was built from.
    for (size_t k = 0; k < list.size(); ++k)
        if (IsLive(list[k])) list[k]->Deactivate();
    // Self is deactivated with the rest and then brought back, rather than being skipped in the
    // loop.
    if (notMe && IsInstance(self) && (self->m_Instflags & kDead) == 0) self->Activate();
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t target = QFGetInt32(a.get(), 0);
    const int32_t domain = Domain(self, argc, args, 1);
    WithObjIterator it(target, self, other);
    while (CInstance* i = *it) {
        // Steps on before the instance is touched, so the iterator does not depend on one whose
        // state has just changed.
        it.Next();
        if (IsLive(i) && OnCollisionDomain(i, domain)) i->Deactivate();
    }
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    RValue* v = a.get();
    RegionPass(QFGetFloat(v, 0), QFGetFloat(v, 1), QFGetFloat(v, 2), QFGetFloat(v, 3), QFGetBool(v, 4));
    const bool notMe = QFGetBool(v, 5);
    // The returned list is ignored: the work is done by the action during collection, with
    // s_region filled just above.
    GetActiveList(Domain(self, argc, args, 6), InstanceRegionDeactivate);
    if (notMe && IsInstance(self) && DeactivatedOnly(self)) self->Activate();
}

void F_InstanceActivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // No registered arguments here, so a single argument is taken as the domain.
    const int32_t domain = Domain(self, argc, args, 0);
    const std::vector<CInstance*>& list = GetDeactiveList(domain, nullptr);
    for (size_t k = 0; k < list.size(); ++k)
        if (DeactivatedOnly(list[k])) Reactivate(list[k]);
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    QFTWS_instance_activate_object(self, other, QFGetInt32(a.get(), 0), Domain(self, argc, args, 1));
}

void F_InstanceActivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    RValue* v = a.get();
    RegionPass(QFGetFloat(v, 0), QFGetFloat(v, 1), QFGetFloat(v, 2), QFGetFloat(v, 3), QFGetBool(v, 4));
    GetDeactiveList(Domain(self, argc, args, 5), InstanceRegionActivate);
}

void InitActivationFunctions()
{
    // The number in a row is the registered argument count and must match the one its handler
    // passes to Domain; otherwise the optional domain would be read from the wrong position.
    static constexpr BuiltinRow kActivationRows[] = {
        {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
        {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
        {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
        {"instance_activate_all", F_InstanceActivateAll, 0},
        {"instance_activate_object", F_InstanceActivateObject, 1},
        {"instance_activate_region", F_InstanceActivateRegion, 5},
    };
    RegisterRows(kActivationRows);
}
