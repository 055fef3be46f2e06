// Collision queries over the running room's instances.
//
// Relies on the collision trees (collision_tree.h), the instances' shape tests and
// the object table's instance lists. The result slot and list are single globals, set
// by a tree query before its search and read by the search's callback.
#include "runner/collision_queries.h"

#include <algorithm>
#include <cfloat>

#include "core/instance.h"
#include "core/run_state.h"
#include "data/ds_list.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_error.h"

namespace {

// Answers each query either by a search of a collision tree or by a walk of instance lists,
// depending on the kind of query and its target. A tree search packs its arguments into a
// SearchRecord, which SearchTree passes to QueryHit; that callback filters and tests each entry
// and leaves its result in the two statics below. A walk goes through ForEachTargetInstance with a
// lambda that does the same filtering and stops at the first hit. UpdateTree has to run before a
// tree search, so that pending boxes are in the tree. Tests of a moved caller hold a TrialMove
// while they run.
constexpr uint32_t kQueryTreeObject = OBJECT_FLAG_IN_COLLISION | OBJECT_FLAG_COLLISION_ON_DEMAND;
constexpr const char* kNotInstance = "current self is not an instance";

CInstance* s_instancePtr = nullptr;               // the first hit of a tree query
CDS_List* s_instanceList = nullptr;               // receives every hit, or null

// Tested as a mask: one set bit out of INSTFLAG_STAGE_SKIPPED is enough for an instance to be
// passed over.
bool Flagged(const CInstance* instance) { return (instance->m_Instflags & INSTFLAG_STAGE_SKIPPED) != 0; }

// Accepts null, so callers can use it as the one check before they read fields of the caller.
bool IsLiveInstance(const CInstance* instance)
{
    return instance != nullptr && instance->m_kind == OBJECT_KIND_INSTANCE;
}

// Null for anything outside 0 to 99999, so TARGET_ALL and instance ids can be passed in without a
// check first; also null while there is no object table.
CObjectTW* FindObject(int32_t index)
{
    return g_ObjectHash != nullptr && index >= 0 && index < FIRST_INSTANCE_ID ? g_ObjectHash->FindObject(index)
                                                                               : nullptr;
}

// The instance's own index is compared first, so the climb through its object's ancestors is
// needed only for a descendant, and an instance with no object can still match by index.
bool IsOfObject(const CInstance* instance, int32_t object)
{
    return instance->i_objectindex == object ||
           (instance->m_pObject != nullptr && instance->m_pObject->IsDecendentOf(object));
}

// The tree holds instances of many objects, so a search has to check each entry against the target
// itself; a walk gets this from its choice of list. Target 7 accepts instances of object 7 and of
// its descendants, 100005 accepts only the instance with that id, and -1 accepts nothing.
bool MatchesTarget(const CInstance* instance, int32_t target)
{
    if (target == TARGET_ALL) return true;
    if (target >= FIRST_INSTANCE_ID) return instance->i_id == target;
    return target >= 0 && IsOfObject(instance, target);
}

// A hit is stored as a raw pointer, not as an instance id, so whoever reads the list has to take
// the value as VALUE_PTR.
void Append(CDS_List* list, CInstance* instance)
{
    RValue value;
    value.ptr = instance;
    value.flags = 0;
    value.kind = VALUE_PTR;
    list->Add(&value);
}

// Visits the target's instances (all: the active list; an id: that instance; an
// object: its own and its descendants' instances) until visit returns true.
template <class Visit>
void ForEachTargetInstance(int32_t target, Visit visit)
{
    if (target == TARGET_ALL) {
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr;) {
            // Read before the visit, so the walk goes on from the right place whatever the visit
            // does to this instance's links.
            CInstance* next = i->m_pNext;
            if (visit(i)) return;
            i = next;
        }
        return;
    }
    if (target >= FIRST_INSTANCE_ID) {
        // An id that is not found is no error: nothing is visited, and the query ends with no hit.
        if (CInstance* i = CInstance::Find(target)) visit(i);
        return;
    }
    CObjectTW* object = FindObject(target);
    if (object == nullptr) return;
    for (auto* n = object->m_Instances_Recursive.m_pFirst; n != nullptr;) {
        auto* next = n->m_pNext;
        if (visit(n->m_pObj)) return;
        n = next;
    }
}

// The list walk of the shape queries: unflagged instances of the domain (-1: any)
// that pass the test; the first hit, or every hit appended.
template <class Test>
CInstance* WalkQuery(CInstance* caller, int32_t target, int32_t domain, bool excludeSelf, CDS_List* list, Test test)
{
    // The only instance the target could name is the one left out, so nothing can match. Reading
    // caller is allowed here because callers of this walk pass excludeSelf as true only after
    // IsLiveInstance has accepted the caller.
    if (excludeSelf && target >= FIRST_INSTANCE_ID && caller->i_id == target) return nullptr;
    CInstance* first = nullptr;
    ForEachTargetInstance(target, [&](CInstance* i) {
        // The cheap checks come before the shape test, and returning false means go on to the next
        // instance.
        if ((excludeSelf && i == caller) || Flagged(i)) return false;
        if (domain >= 0 && InstanceCollisionDomain(i) != domain) return false;
        if (!test(i)) return false;
        // With a list the walk never stops early and first stays null, which gives the null result
        // that list queries promise.
        if (list != nullptr) {
            Append(list, i);
            return false;
        }
        first = i;
        return true;
    });
    return first;
}

// ---------------------------------------------------------------- tree searches

enum class Shape { Rectangle, Line, Place, Empty, Free };

// The arguments of one search, carried through the tree's untyped context pointer. It lives on the
// stack of the function that starts the search, which is enough because the search ends before
// that function returns. Only Rectangle and Line read the corners; the other shapes pass zeros, as
// there the moved caller is itself the shape.
struct SearchRecord {
    float x1, y1, x2, y2;
    bool precise;
    bool excludeSelf;
    CInstance* caller;
    int32_t target;
    Shape shape;
};

// Called for entries whose rectangle meets the one searched with, which is only a first sieve; the
// exact test is made here. Returning true lets the search continue, false ends it.
bool QueryHit(CInstance* entry, void* context)
{
    const SearchRecord& r = *static_cast<const SearchRecord*>(context);
    if (entry->m_kind != OBJECT_KIND_INSTANCE || Flagged(entry)) return true;
    bool hit = false;
    switch (r.shape) {
    case Shape::Rectangle:
    case Shape::Line:
        if (!MatchesTarget(entry, r.target) || (r.excludeSelf && entry == r.caller)) return true;
        hit = r.shape == Shape::Rectangle ? entry->Collision_Rectangle(r.x1, r.y1, r.x2, r.y2, r.precise)
                                          : entry->Collision_Line(r.x1, r.y1, r.x2, r.y2, r.precise);
        break;
    case Shape::Place:
        if (entry == r.caller || !MatchesTarget(entry, r.target)) return true;
        hit = r.caller->Collision_Instance(entry, false);
        break;
    case Shape::Empty:
    case Shape::Free:
        if (entry->i_id == r.caller->i_id || !MatchesTarget(entry, r.target)) return true;
        // A free test is blocked by solid instances alone, so others are dropped before the
        // costlier instance test.
        if (r.shape == Shape::Free && (entry->m_Instflags & INSTFLAG_SOLID) == 0) return true;
        hit = r.caller->Collision_Instance(entry, false);
        break;
    }
    if (!hit) return true;
    // Collecting hits must not end the search, so s_instancePtr stays null in this case; without a
    // list the first hit is enough.
    if (s_instanceList != nullptr) {
        Append(s_instanceList, entry);
        return true;
    }
    s_instancePtr = entry;
    return false;
}

// Runs a tree search in the domain's tree, busy while it runs; the first hit (or
// none, with a list).
CInstance* SearchTree(int32_t domain, const SearchRecord& record, CDS_List* list, const CollisionTree::Rect* rect,
                      const CollisionTree::Line* line)
{
    CollisionTree* tree = GetCollisionTreeForDomain(domain);
    // Cleared first, as a search without a hit never writes it and would otherwise return the hit
    // of an earlier query.
    s_instancePtr = nullptr;
    s_instanceList = list;
    int32_t hits = 0;
    {
        // CollisionUpdate returns early for a busy tree, so a box computed during the shape tests
        // cannot insert or remove entries in the nodes being searched. The inner scope ends the
        // busy state before the result is returned.
        const CollisionTreeBusy busy(tree);
        void* context = const_cast<SearchRecord*>(&record);
        if (rect != nullptr) tree->Search(tree->m_root, *rect, hits, QueryHit, context);
        else tree->SearchLine(tree->m_root, *line, hits, QueryHit, context);
    }
    // Dropped so that the static does not keep pointing at a list whose owner may free it after
    // the query.
    s_instanceList = nullptr;
    return s_instancePtr;
}

// Puts an instance of an object asked for into its domain's tree.
void EnterTree(CInstance* instance)
{
    // The mask includes INSTFLAG_IN_COLLISION_TREE, so an instance that already has an entry is
    // not inserted a second time. This lets ShouldUseFastCollision call this for whole lists
    // without checking.
    if ((instance->m_Instflags & g_CollisionTestFlags) != 0) return;
    // The entry must be made from a current box. The tree is left out of this computation, since
    // the insertion follows below.
    if ((instance->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(false);
    const CollisionTree::Rect rect = CollisionRect(instance->i_bbox);
    GetCollisionTreeForDomain(InstanceCollisionDomain(instance))->Insert(rect.m_min, rect.m_max, instance);
    // CollisionUpdate and CollisionRemove look for an entry to take out only when this bit is set,
    // so it has to go with every insertion.
    instance->m_Instflags |= INSTFLAG_IN_COLLISION_TREE;
}

// Moves the caller for a place, empty or free test and back again.
class TrialMove {
public:
    // The old position is copied by the initialisers before SetPosition overwrites it. The
    // destructor puts it back on each way out, so the tests can return from the middle of a walk.
    TrialMove(CInstance* caller, float x, float y) : m_caller(caller), m_x(caller->i_x), m_y(caller->i_y)
    {
        caller->SetPosition(x, y);
    }
    ~TrialMove() { m_caller->SetPosition(m_x, m_y); }
    TrialMove(const TrialMove&) = delete;
    TrialMove& operator=(const TrialMove&) = delete;

private:
    CInstance* m_caller;
    float m_x, m_y;
};

CollisionTree::Rect BoxOf(CInstance* instance) { return CollisionRect(instance->i_bbox); }

// The empty and free tests through the tree: the caller moved, its box entered.
bool TreeFindsNothing(CInstance* caller, float x, float y, int32_t target, Shape shape)
{
    // Has to come before the move: the caller may itself be waiting in the dirty list, and its
    // pending box must be refreshed at its real position, not at the trial one.
    UpdateTree();
    const TrialMove move(caller, x, y);
    if ((caller->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) caller->Compute_BoundingBox(true);
    const SearchRecord record{0, 0, 0, 0, false, false, caller, target, shape};
    const CollisionTree::Rect rect = BoxOf(caller);
    // With no list the search stops at the first hit, so null means nothing was touched. The
    // result is worked out before the TrialMove puts the caller back.
    return SearchTree(InstanceCollisionDomain(caller), record, nullptr, &rect, nullptr) == nullptr;
}

// The rectangle and line queries: a tree search when the target is kept in the
// trees, else a walk of the target's instances in the domain.
CInstance* TreeOrWalk(Shape shape, CInstance* caller, float x1, float y1, float x2, float y2, int32_t domain,
                      int32_t target, bool precise, bool excludeSelf, CDS_List* list)
{
    if (Run_Room == nullptr) return nullptr;
    // Switched off for a caller that is null or no instance, so the later reads of caller->i_id
    // are reached only with a live one.
    excludeSelf = excludeSelf && IsLiveInstance(caller);
    CObjectTW* object;
    const int32_t mode = ShouldUseFastCollision(target, &object);
    if (mode == -1) return nullptr;
    const bool rectangle = shape == Shape::Rectangle;
    if (mode == 2)
        return WalkQuery(caller, target, domain, excludeSelf, list, [&](CInstance* i) {
            return rectangle ? i->Collision_Rectangle(x1, y1, x2, y2, precise)
                             : i->Collision_Line(x1, y1, x2, y2, precise);
        });
    // An instance that moved since the last refresh still has its old rectangle in the tree and
    // could be missed. The walk above needs no refresh, as it does not look at the tree.
    UpdateTree();
    const SearchRecord record{x1, y1, x2, y2, precise, excludeSelf, caller, target, shape};
    if (rectangle) {
        // The line query leaves this case to its search.
        if (excludeSelf && target == caller->i_id) return nullptr;
        const CollisionTree::Rect rect = CollisionRect({x1, y1, x2, y2});
        return SearchTree(domain, record, list, &rect, nullptr);
    }
    // From the end with the smaller x (the second on a tie), so the x extent is never
    // negative.
    const CollisionTree::Line line = x1 < x2 ? CollisionTree::Line{{x1, y1}, x2 - x1, y2 - y1}
                                             : CollisionTree::Line{{x2, y2}, x1 - x2, y1 - y2};
    // A line from (10, 5) to (4, 9) is searched from (4, 9) with extents 6 and -4. The record
    // keeps the ends as they were given, for the exact test in QueryHit.
    return SearchTree(domain, record, list, nullptr, &line);
}

// False, with the report, when the caller of a place, empty or free test is no instance.
bool CallerIsInstance(const CInstance* caller)
{
    // Callers leave at once on false: the place test with null, the empty and free tests with
    // true.
    if (IsLiveInstance(caller)) return true;
    QFError("%s", kNotInstance);
    return false;
}

}  // namespace

// ---------------------------------------------------------------- tree membership

int32_t ShouldUseFastCollision(int32_t target, CObjectTW** object)
{
    *object = nullptr;
    if (ManagedObjectsInUse()) {
        // Managed instances are kept out of the trees while a rollback game runs, so a search
        // could not find them and their object has to be walked.
        CObjectTW* managed = FindObject(target);
        if (managed != nullptr && (managed->m_Flags & OBJECT_FLAG_MANAGED) != 0) return 2;
    }
    // An id names one instance, which a lookup finds directly; a tree search would gain nothing.
    if (target >= FIRST_INSTANCE_ID) return 2;
    if (target == TARGET_ALL) {
        if (g_fast_collision_add_all_objects) return 1;
        // Set once, by the first query for all instances; later ones return above without going
        // through the object table again. From then on CollisionUpdate also enters instances of
        // objects that carry neither tree flag.
        g_fast_collision_add_all_objects = true;
        if (g_ObjectHash == nullptr) return 1;
        g_ObjectHash->ForEach([](int32_t, CObjectTW* o) {
            if ((o->m_Flags & kQueryTreeObject) != 0) return;
            o->m_Flags |= OBJECT_FLAG_COLLISION_ON_DEMAND;
            // The object's own list is enough, because ForEach reaches its descendants as objects
            // in their own right.
            for (auto* n = o->m_Instances.m_pFirst; n != nullptr; n = n->m_pNext) {
                CInstance* i = n->m_pObj;
                // A mask index of 0 or more takes precedence over the sprite. Without sprite data
                // under the chosen index the instance is not entered.
                if (Sprite_Data(i->i_maskindex >= 0 ? i->i_maskindex : i->i_spriteindex) == nullptr) continue;
                EnterTree(i);
            }
        });
        return 1;
    }
    CObjectTW* found = FindObject(target);
    *object = found;
    // Also reached by negative targets other than TARGET_ALL, for which FindObject gives null.
    if (found == nullptr || found->m_Instances_Recursive.m_Count == 0) return -1;
    const int32_t count = found->m_Instances_Recursive.m_Count;
    // With fewer instances than the tree has levels, walking them is cheaper than descending. For
    // example, 3 instances against a root at level 4 are walked, while 5 instances against roots
    // at level 4 go on to the tree.
    if (count < GetCollisionTreeForDomain(0)->m_root->m_level || count < GetCollisionTreeForDomain(1)->m_root->m_level)
        return 2;
    // Objects already kept in the trees need no entering here, since box updates maintain their
    // entries.
    if ((found->m_Flags & kQueryTreeObject) != 0 || g_fast_collision_add_all_objects) return 1;
    found->SetInCollisionRecursive();
    for (auto* n = found->m_Instances_Recursive.m_pFirst; n != nullptr; n = n->m_pNext) EnterTree(n->m_pObj);
    return 1;
}

// ---------------------------------------------------------------- shapes

CInstance* Command_CollisionPoint(CInstance* caller, float x, float y, int32_t target, bool precise,
                                  bool excludeSelf, CDS_List* list)
{
    if (Run_Room == nullptr) return nullptr;
    excludeSelf = excludeSelf && IsLiveInstance(caller);
    // The domain is -1, so instances of every domain are tested, and the tree is not used.
    return WalkQuery(caller, target, -1, excludeSelf, list,
                     [&](CInstance* i) { return i->Collision_Point(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t domain,
                                      int32_t target, bool precise, bool excludeSelf, CDS_List* list)
{
    return TreeOrWalk(Shape::Rectangle, caller, x1, y1, x2, y2, domain, target, precise, excludeSelf, list);
}

CInstance* Command_CollisionEllipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool excludeSelf, CDS_List* list)
{
    if (Run_Room == nullptr) return nullptr;
    excludeSelf = excludeSelf && IsLiveInstance(caller);
    return WalkQuery(caller, target, -1, excludeSelf, list,
                     [&](CInstance* i) { return i->Collision_Ellipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* caller, float x1, float y1, float x2, float y2, int32_t domain,
                                 int32_t target, bool precise, bool excludeSelf, CDS_List* list)
{
    return TreeOrWalk(Shape::Line, caller, x1, y1, x2, y2, domain, target, precise, excludeSelf, list);
}

CInstance* Command_InstancePosition(float x, float y, int32_t domain, int32_t target, CDS_List* list)
{
    if (Run_Room == nullptr) return nullptr;
    // There is no caller here, which the walk allows because excludeSelf is false and it then
    // never reads the pointer.
    return WalkQuery(nullptr, target, domain, false, list, [&](CInstance* i) { return i->Collision_Point(x, y, true); });
}

bool Command_ObjectAt(float x, float y, int32_t domain, int32_t target)
{
    return Command_InstancePosition(x, y, domain, target, nullptr) != nullptr;
}

// ---------------------------------------------------------------- a moved instance

CInstance* Command_InstancePlace(CInstance* caller, float x, float y, int32_t target, CDS_List* list)
{
    if (Run_Room == nullptr) return nullptr;
    if (!CallerIsInstance(caller)) return nullptr;
    CObjectTW* object;
    const int32_t mode = ShouldUseFastCollision(target, &object);
    if (mode == -1) return nullptr;
    const int32_t domain = InstanceCollisionDomain(caller);
    if (mode == 1) {
        UpdateTree();
        if ((caller->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) caller->Compute_BoundingBox(true);
        // Taken after the box was brought up to date, so this is the box of the real position and
        // not a stale one.
        const tagQFRECT savedBox = caller->i_bbox;
        CInstance* hit;
        {
            const TrialMove move(caller, x, y);
            // The tree keeps the real box: this one is only searched with.
            if ((caller->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) caller->Compute_BoundingBox(false);
            const SearchRecord record{0, 0, 0, 0, false, false, caller, target, Shape::Place};
            const CollisionTree::Rect rect = BoxOf(caller);
            hit = SearchTree(domain, record, list, &rect, nullptr);
        }
        // Put back after the move is undone. The entry of an instance is looked up by its box, so
        // i_bbox must again be the one the tree was given, or a later removal would start from the
        // wrong rectangle.
        caller->i_bbox = savedBox;
        return hit;
    }
    const TrialMove move(caller, x, y);
    // The caller is left out inside the test, as excludeSelf is passed as false; a target naming
    // the caller itself therefore gives null.
    return WalkQuery(caller, target, domain, false, list,
                     [&](CInstance* i) { return i != caller && caller->Collision_Instance(i, true); });
}

bool Command_IsMeeting(CInstance* caller, int32_t target, float x, float y)
{
    return Command_InstancePlace(caller, x, y, target, nullptr) != nullptr;
}

bool Command_IsEmpty(CInstance* caller, float x, float y, int32_t target)
{
    if (Run_Room == nullptr) return true;
    if (!CallerIsInstance(caller)) return true;
    CObjectTW* object;
    // A result of -1 needs no case of its own: it goes on to the walk below, which then has
    // nothing to visit and answers true.
    if (ShouldUseFastCollision(target, &object) == 1) return TreeFindsNothing(caller, x, y, target, Shape::Empty);
    const int32_t domain = InstanceCollisionDomain(caller);
    const TrialMove move(caller, x, y);
    if (target >= FIRST_INSTANCE_ID) {
        CInstance* other = CInstance::Find(target);
        // An instance that is gone, flagged or in another domain cannot be in the way, so the
        // place counts as empty.
        if (other == nullptr || Flagged(other) || InstanceCollisionDomain(other) != domain) return true;
        return !caller->Collision_Instance(other, true);
    }
    bool empty = true;
    ForEachTargetInstance(target, [&](CInstance* i) {
        if (InstanceCollisionDomain(i) != domain || !caller->Collision_Instance(i, true)) return false;
        empty = false;
        return true;
    });
    return empty;
}

bool Command_IsFree(CInstance* caller, float x, float y)
{
    if (Run_Room == nullptr) return true;
    if (!CallerIsInstance(caller)) return true;
    // The target is not passed through ShouldUseFastCollision, because this test needs only solid
    // instances and CollisionUpdate enters those whatever tree flags their object has. In a
    // rollback game managed instances are missing from the trees, so the active list is walked
    // instead.
    if (!ManagedObjectsInUse()) return TreeFindsNothing(caller, x, y, TARGET_ALL, Shape::Free);
    const int32_t domain = InstanceCollisionDomain(caller);
    const TrialMove move(caller, x, y);
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if ((i->m_Instflags & INSTFLAG_SOLID) != 0 && InstanceCollisionDomain(i) == domain &&
            caller->Collision_Instance(i, true))
            return false;
    return true;
}

namespace {
// The comma expression fills the hooks during static initialisation; the constant exists only to
// have that happen. The functions must stay in the order of the hook struct's members.
const bool g_collisionQueryHooksFilled = (g_CollisionQueryHooks = {Command_IsMeeting, Command_IsEmpty, Command_IsFree}, true);
}

// ---------------------------------------------------------------- counts and distances

int32_t Command_InstanceNumber(int32_t target)
{
    if (Run_Room == nullptr) return 0;
    if (target >= FIRST_INSTANCE_ID) {
        const CInstance* i = CInstance::Find(target);
        return i != nullptr && !Flagged(i) ? 1 : 0;
    }
    // An unknown object is ruled out here, before the pending instances further down are compared
    // with its index.
    if (target != TARGET_ALL && FindObject(target) == nullptr) return 0;
    int32_t count = 0;
    ForEachTargetInstance(target, [&](CInstance* i) {
        if (!Flagged(i)) ++count;
        return false;
    });
    // The additions below are made for objects only; a count of all instances is that of the
    // active list.
    if (target == TARGET_ALL) return count;
    // Instances whose object change or activation is not yet reflected in the lists.
    for (int32_t k = 0; k < g_InstanceChangeArray.m_Count; ++k) {
        const CInstance* i = g_InstanceChangeArray.m_pArray[k];
        // Slots of the array can be null. With 3 listed instances, 1 changing to the object and 1
        // waiting to be activated, the result is 3 + 1 + 1 = 5.
        if (i != nullptr && IsOfObject(i, target)) ++count;
    }
    for (const CInstance* i = Run_Room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext)
        if ((i->m_Instflags & INSTFLAG_DEACTIVATED) == 0 && IsOfObject(i, target)) ++count;
    return count;
}

namespace {

// The first instance whose squared distance from (x, y) beats the others.
template <class Better>
CInstance* Extreme(float x, float y, int32_t target, float start, Better better)
{
    // An instance id is not a valid target here and gives null, even when that instance exists.
    if (Run_Room == nullptr || target >= FIRST_INSTANCE_ID) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = start;
    ForEachTargetInstance(target, [&](CInstance* i) {
        if (Flagged(i)) return false;
        const float dx = i->i_x - x, dy = i->i_y - y;
        // Squared distances sort in the same order as real ones, so no root is needed: offsets 3
        // and 4 give 25, which beats 36 for offsets 6 and 0 in a nearest lookup.
        const float d = dx * dx + dy * dy;
        // Both comparisons passed in are strict, so of instances at equal distance the one visited
        // first is kept.
        if (better(d, bestDistance)) {
            bestDistance = d;
            best = i;
        }
        return false;
    });
    return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    // Starts below zero because a squared distance can be 0: an instance exactly at (x, y) still
    // beats -1 and is returned when it is the only one.
    return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}
