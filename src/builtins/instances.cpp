// Instance query and lifetime built-ins over the runner's instance iteration, its
// collision queries and its create, destroy and change commands.
#include "builtins/instances.h"

#include <cmath>
#include <cstring>

#include "builtins/collision.h"
#include "builtins/tilemap_collision.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "layers/layer_manager.h"
#include "runner/collision_queries.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/option_main.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "script/variable_access.h"

// The pointers given as self and other can be null or stand for an object of another kind, so the
// kind is tested before instance fields are used.
bool IsInstance(const CInstance* i) { return i != nullptr && i->m_kind == OBJECT_KIND_INSTANCE; }
// An instance flagged as stage-skipped still turns up in the iterations, and the queries here
// filter it out with this test.
bool IsLive(const CInstance* i) { return IsInstance(i) && (i->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0; }

namespace {

// The id reported when a search finds nothing.
constexpr int32_t kNoInstance = -4;

void SetInstanceRef(RValue& result, int32_t id)
{
    FREE_RValue(&result);
    result = MakeRef(REF_INSTANCE, id);
}

// -1 and -2 as the ids of self and other where those are instances.
int32_t ResolveSelfOther(int32_t target, CInstance* self, CInstance* other)
{
    // Anything else passes through unchanged, including -1 or -2 when self or other is not an
    // instance.
    if (target == -1 && IsInstance(self)) return self->i_id;
    if (target == -2 && IsInstance(other)) return other->i_id;
    return target;
}

bool IsTilemapRef(const RValue& v) { return v.Kind() == VALUE_REF && RefType(v) == REF_TILEMAP; }

// A reference of a type no query takes: reported with the built-in's text, then read
// as a number.
void CheckHandle(const RValue& v, const char* message)
{
    if (v.Kind() == VALUE_REF && RefType(v) != REF_OBJECT && RefType(v) != REF_INSTANCE && !IsTilemapRef(v))
        QFError(message, RefType(v));
}

int32_t TargetOf(const RValue& v)
{
    // The conversion takes a modifiable value and the target is const, so it works on a copy.
    RValue copy = v;
    return INT32_RValue(&copy);
}

// True while the guard counter is raised and the instance is a managed one; destroying and
// changing such an instance is reported as an error.
bool ManagedGuarded(const CInstance* instance) { return g_nManagedObjectGuard > 0 && IsManagedInstance(instance); }

// ---------------------------------------------------------------- points and places

// The instances (and tilemaps) at the point, walked as instance_position walks them.
// Single form (list null): the first hit into *hit. List form: every hit to the list.
bool PositionSearch(float x, float y, int32_t domain, const RValue& target, CDS_List* list, RValue* hit,
                    const char* badHandle)
{
    // Tests one target. With a list, the query itself adds its hits there; without one, the hit is
    // written as a reference.
    auto one = [&](const RValue& t) {
        if (IsTilemapRef(t)) {
            if (!Tilemap_PointPlace(RefIndex(t), list, x, y)) return false;
            // A tilemap hit answers with the tilemap's own reference, as there is no instance to
            // name.
            if (hit != nullptr) *hit = t;
            return true;
        }
        CInstance* found = Command_InstancePosition(x, y, domain, TargetOf(t), list);
        if (found == nullptr) return false;
        if (hit != nullptr) *hit = MakeRef(REF_INSTANCE, found->i_id);
        return true;
    };
    if (target.Kind() == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = target.pArray;
        // Without a list the first element that hits ends the walk. With a list the walk goes
        // through to the end, and the false returned then says nothing about hits: the list holds
        // them.
        for (int32_t i = 0; array != nullptr && i < array->length; ++i)
            if (one(array->m_Array[i]) && list == nullptr) return true;
        return false;
    }
    // Applies to a single target; elements of an array are not checked for their type.
    CheckHandle(target, badHandle);
    return one(target);
}

// The place test's walk; with a list every hit goes to it.
bool PlaceSearch(CInstance* self, float x, float y, const RValue& target, CDS_List* list, int64_t* hit,
                 const char* badHandle)
{
    auto one = [&](const RValue& t) {
        if (IsTilemapRef(t)) {
            // Only an instance has a place to test.
            if (!IsInstance(self) || !Tilemap_InstancePlace(self, x, y, RefIndex(t), list, true)) return false;
            // Hands back the raw 64 bits of the reference, which carry its type along with its
            // index, so the caller can tell a tilemap from an instance.
            if (hit != nullptr) *hit = t.v64;
            return true;
        }
        // The position is where self would stand, so the query tests self's own shape there and
        // not a point.
        CInstance* found = Command_InstancePlace(self, x, y, TargetOf(t), list);
        if (found == nullptr) return false;
        if (hit != nullptr) *hit = MakeRef(REF_INSTANCE, found->i_id).v64;
        return true;
    };
    if (target.Kind() == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = target.pArray;
        for (int32_t i = 0; array != nullptr && i < array->length; ++i)
            if (one(array->m_Array[i]) && list == nullptr) return true;
        return false;
    }
    CheckHandle(target, badHandle);
    return one(target);
}

// The list forms' tail, once the ds list was fetched (before any other argument):
// every hit, the count and the append.
template <typename Search>
void ListForm(RValue& result, RValue* a, CDS_List* list, float x, float y, Search search)
{
    const bool ordered = QFGetBool(a, 4);
    // Hits are gathered apart from the script's list, so the count covers this call alone: a list
    // that already has 3 entries and gains 2 gives 2.
    CDS_List temp;
    search(&temp);
    // Counted before the append, which is given the temporary list to work on.
    SetResultReal(result, double(temp.Size()));
    AppendCollisionResults(&temp, list, ordered, x, y);
}

// Whether a point test of the target (already resolved) finds an instance.
bool PointMeets(CInstance* self, CInstance* other, const RValue& t, float x, float y)
{
    if (IsTilemapRef(t)) return Tilemap_PointPlace(RefIndex(t), nullptr, x, y);
    // Self and other are resolved here because the point query is given a plain target number.
    const int32_t target = ResolveSelfOther(TargetOf(t), self, other);
    return Command_CollisionPoint(self, x, y, target, true, false, nullptr) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- operations

void DoDestroy(CInstance* instance, bool runDestroyEvent, bool force)
{
    if (!IsInstance(instance)) return;
    if (ManagedGuarded(instance))
        QFError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
    // An instance already marked or deactivated is left alone, which keeps its events from running
    // twice and the marked count from rising twice.
    if ((instance->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_DEACTIVATED)) != 0) return;
    const bool managed = (instance->m_Instflags & INSTFLAG_MANAGED) != 0;
    // Real destruction happens for unmanaged instances, when forced, or while managed objects are
    // not in use. Otherwise the instance is just flagged below, so that a rollback can still bring
    // it back.
    if (!managed || force || !ManagedObjectsInUse()) {
        if (runDestroyEvent) {
            Command_Destroy(instance);
            return;
        }
        // Without the destroy event the clean-up event still runs, and it runs before the instance
        // is marked. Marking leaves the removal for later: the dirty flag tells that a list holds
        // marked instances.
        Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
        instance->m_Instflags |= INSTFLAG_MARKED;
        ++CInstance::ms_markedCount;
        if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0) g_DeactiveListDirty = true;
        else g_ActiveListDirty = true;
        return;
    }
    // A second request changes neither the frame nor the choice of event, and the count rises once
    // per instance.
    if ((instance->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED) != 0) return;
    instance->m_Instflags |= INSTFLAG_ROLLBACK_DESTROYED;
    ++CInstance::ms_provisionallyDeadCount;
    // Keeps the frame of the request and, in a flag, whether the destroy event was asked for,
    // since neither can be worked out later.
    instance->m_DestroyFrame = GetCurrentRollbackFrame();
    if (runDestroyEvent) instance->m_Instflags |= INSTFLAG_ROLLBACK_DESTROY_EVENT;
    else instance->m_Instflags &= ~INSTFLAG_ROLLBACK_DESTROY_EVENT;
}

void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force)
{
    // Destroying may run events that create or destroy others: step before acting.
    WithObjIterator it(target, self, other);
    while (CInstance* instance = *it) {
        it.Next();
        DoDestroy(instance, runDestroyEvent, force);
    }
}

// Returns the raw bits of the hit's reference, or -1 for no hit. The target may be an instance, an
// object, a tilemap or an array of them; in an array the earliest element that hits wins.
int64_t PerformColTest(CInstance* self, float x, float y, const RValue& target)
{
    int64_t hit = -1;
    PlaceSearch(self, x, y, target, nullptr, &hit,
                "Collision test being called with handle that isn't a tilemap, instance or object %d\n");
    return hit;
}

bool QFTWS_instance_exists(CInstance* self, CInstance* other, const RValue& target)
{
    int32_t t;
    switch (target.Kind()) {
    case VALUE_ARRAY:
    case VALUE_UNDEFINED: return false;
    case VALUE_OBJECT:
        // A plain struct is no instance and so does not exist here, even though it is a valid
        // value.
        if (target.pObj == nullptr || target.pObj->m_kind != OBJECT_KIND_INSTANCE) return false;
        t = static_cast<CInstance*>(target.pObj)->i_id;
        break;
    case VALUE_REF:
        // References to other kinds, tilemaps included, answer false without an error.
        if (RefType(target) != REF_INSTANCE && RefType(target) != REF_OBJECT) return false;
        t = RefIndex(target);
        break;
    default: t = TargetOf(target);
    }
    // One live instance is enough. For an object target the iterator may offer several, and
    // stage-skipped ones do not count.
    for (WithObjIterator it(t, self, other); *it != nullptr; it.Next())
        if (IsLive(*it)) return true;
    return false;
}

int32_t QFTWS_instance_number(CInstance* self, CInstance* other, int32_t target)
{
    // Self and other are single instances, so the count is 1 or 0; other targets are counted by
    // the runner.
    if (target == -1) return IsInstance(self) && IsLive(self) ? 1 : 0;
    if (target == -2) return IsInstance(other) && IsLive(other) ? 1 : 0;
    return Command_InstanceNumber(target);
}

int32_t QFTWS_instance_create(int32_t object, float x, float y)
{
    CInstance* instance = Command_Create(object, x, y);
    // A failed creation gives -1 here, not the -4 of the searches.
    return instance != nullptr ? instance->i_id : -1;
}

namespace {

// What the tree search hands to its callback: the target and point going in, the answer coming
// out.
struct FastMeeting {
    int32_t target;
    float x, y;
    bool found;
};

// Called for the candidates whose boxes meet the point. Returning true carries the search on,
// returning false stops it, so it ends at the first real hit.
bool FastMeetingHit(CInstance* candidate, void* context)
{
    auto& m = *static_cast<FastMeeting*>(context);
    if (!IsLive(candidate)) return true;
    // Targets from FIRST_INSTANCE_ID up name one instance; lower ones from 0 name an object, which
    // its descendants also satisfy. A negative target passes both tests and so accepts any live
    // candidate.
    if (m.target >= FIRST_INSTANCE_ID && candidate->i_id != m.target) return true;
    if (m.target >= 0 && m.target < FIRST_INSTANCE_ID && candidate->i_objectindex != m.target &&
        (candidate->m_pObject == nullptr || !candidate->m_pObject->IsDecendentOf(m.target)))
        return true;
    // The tree compares boxes only, so the instance itself is tested at the point before it
    // counts.
    if (!candidate->Collision_Point(m.x, m.y, true)) return true;
    m.found = true;
    return false;
}

}  // namespace

bool QFTWS_position_meeting(CInstance* self, CInstance* other, int32_t target, float x, float y)
{
    // Resolved first, because the choice of search below depends on the real target.
    target = ResolveSelfOther(target, self, other);
    CObjectTW* object = nullptr;
    const int32_t domain = GetCollisionDomainForContext(self);
    const int32_t mode = ShouldUseFastCollision(target, &object);
    // Mode 2 asks the runner directly, mode 1 uses the collision tree, and other modes mean that
    // nothing can be hit.
    if (mode == 2) return Command_ObjectAt(x, y, domain, target);
    if (mode != 1) return false;
    // The tree has to catch up with pending changes before it is searched, or instances would be
    // looked for at old places.
    UpdateTree();
    CollisionTree* tree = GetCollisionTreeForDomain(domain);
    // In compatibility mode the lookup box drops the fraction, towards zero: 10.7 becomes 10 and
    // -3.5 becomes -3. The candidate test still gets the point as given.
    const float qx = g_Collision_Compatibility_Mode ? std::trunc(x) : x;
    const float qy = g_Collision_Compatibility_Mode ? std::trunc(y) : y;
    // A box with equal corners, so the search finds the boxes that contain the point.
    const CollisionTree::Rect box{{qx, qy}, {qx, qy}};
    FastMeeting meeting{target, x, y, false};
    int32_t hits = 0;
    const CollisionTreeBusy busy(tree);
    tree->Search(tree->m_root, box, hits, FastMeetingHit, &meeting);
    return meeting.found;
}

bool QFTWS_instance_waiting_for_activation(int32_t object)
{
    for (int32_t k = 0; k < g_InstanceActivateDeactive.m_curSize; ++k) {
        const auto& e = g_InstanceActivateDeactive.m_elements[k];
        // A hash of 0 marks an unused slot of the table, whose key must not be read.
        const CInstance* i = e.hash != 0 ? e.k : nullptr;
        if (i == nullptr || !IsLive(i)) continue;
        // Climbs the parents, so a waiting instance of a descendant object counts as well.
        for (const CObjectTW* o = i->m_pObject; o != nullptr; o = o->m_pParent) {
            if (o->m_ID == object) return true;
            // An object that is its own parent would otherwise keep this loop going forever.
            if (o->m_pParent == o) break;
        }
    }
    return false;
}

// ---------------------------------------------------------------- built-ins

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t target = QFGetInt32(a.get(), 0), n = QFGetInt32(a.get(), 1);
    int32_t id = kNoInstance, count = 0;
    if (n >= 0)
        for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
            if (!IsLive(*it)) continue;
            // Counts live instances from 0, so n = 2 picks the third one. An n past the last
            // leaves the id at -4, as a negative n does.
            if (count++ == n) {
                id = (*it)->i_id;
                break;
            }
        }
    SetInstanceRef(result, id);
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, QFTWS_instance_exists(self, other, a.get()[0]) ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, double(QFTWS_instance_number(self, other, QFGetInt32(a.get(), 0))));
}

void F_InstancePosition(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    // Starts as the answer for a miss, so a search without a hit needs no case of its own.
    RValue hit = MakeRef(REF_INSTANCE, kNoInstance);
    PositionSearch(x, y, GetCollisionDomainForContext(self), a.get()[2], nullptr, &hit,
                   "instance_position being called with handle that isn't a tilemap, instance or object %d\n");
    FREE_RValue(&result);
    result = hit;
}

void F_InstancePositionList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    CDS_List* list = F_DsListGetCDS(QFGetInt32(a.get(), 3));
    // With an invalid list nothing is searched and the result is left as it came in.
    if (list == nullptr) return;
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    ListForm(result, a.get(), list, x, y, [&](CDS_List* temp) {
        PositionSearch(x, y, GetCollisionDomainForContext(self), a.get()[2], temp, nullptr,
                       "instance_position_list being called with handle that isn't a tilemap, instance or object %d\n");
    });
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    CInstance* found = Command_InstanceNearest(QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1), QFGetInt32(a.get(), 2));
    SetInstanceRef(result, found != nullptr ? found->i_id : kNoInstance);
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    CInstance* found =
        Command_InstanceFurthest(QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1), QFGetInt32(a.get(), 2));
    SetInstanceRef(result, found != nullptr ? found->i_id : kNoInstance);
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    FREE_RValue(&result);
    result = MakeRef(REF_INSTANCE, kNoInstance);
    // Only the 64 bits are replaced: the result is already a reference, and the bits bring the
    // type, so a tilemap hit comes out as a tilemap reference.
    const int64_t hit = PerformColTest(self, x, y, a.get()[2]);
    if (hit != -1) result.v64 = hit;
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    CDS_List* list = F_DsListGetCDS(QFGetInt32(a.get(), 3));
    if (list == nullptr) return;
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    ListForm(result, a.get(), list, x, y, [&](CDS_List* temp) {
        PlaceSearch(self, x, y, a.get()[2], temp, nullptr,
                    "instance_place_list being called with handle that isn't a tilemap, instance or object %d\n");
    });
}

namespace {

// The optional struct of the create built-ins; null when none or refused.
QFObjectBase* CreateStruct(int argc, RValue* args)
{
    // A missing or undefined fifth argument means no struct and is no error; a value of another
    // kind is reported.
    if (argc < 5 || args[4].Kind() == VALUE_UNDEFINED) return nullptr;
    if (args[4].Kind() == VALUE_OBJECT && args[4].pObj != nullptr && args[4].pObj->m_kind == OBJECT_KIND_STRUCT)
        return args[4].pObj;
    QFError("argument 5 needs to be a struct");
    return nullptr;
}

}  // namespace

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before the checks, so a call with too few arguments leaves a reference to -1.
    SetInstanceRef(result, -1);
    // The built-in is registered without a fixed count, so the four required arguments are checked
    // here before they are read.
    if (argc <= 3) {
        QFError("Insufficient arguments for instance_create_depth");
        return;
    }
    QFObjectBase* vars = CreateStruct(argc, args);
    const float x = QFGetFloat(args, 0), y = QFGetFloat(args, 1);
    const int32_t depth = QFGetInt32(args, 2), object = QFGetInt32(args, 3);
    CInstance* made = Command_Create_Depth(object, x, y, depth, nullptr, vars);
    SetInstanceRef(result, made != nullptr ? made->i_id : -1);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetInstanceRef(result, -1);
    if (argc <= 3) {
        QFError("Insufficient arguments for instance_create_layer");
        return;
    }
    QFObjectBase* vars = CreateStruct(argc, args);
    const float x = QFGetFloat(args, 0), y = QFGetFloat(args, 1);
    const int32_t object = QFGetInt32(args, 3);
    // A string names the layer, any other value is read as its number.
    CInstance* made = args[2].Kind() == VALUE_STRING
                          ? Command_Create_Layer(object, x, y, QFGetString(args, 2), nullptr, vars)
                          : Command_Create_Layer(object, x, y, QFGetInt32(args, 2), nullptr, vars);
    // A creation that fails gives -4 here, while instance_create_depth gives -1.
    SetInstanceRef(result, made != nullptr ? made->i_id : kNoInstance);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (Run_Room == nullptr) {
        SetResultReal(result, -1.0);
        return;
    }
    if (!IsInstance(self)) {
        QFError("instance_copy : source is not an instance");
        return;
    }
    const bool runEvents = QFGetBool(a.get(), 0);
    // Raises the counter first, so the copy's id is a new one: a counter at 100005 gives 100006.
    const int32_t id = ++room_maxid;
    CInstance* copy = CInstance::Alloc(self->i_x, self->i_y, id, self->i_objectindex, true);
    copy->Assign(self, true);
    // The flag may have come over from the source, but the copy has not been put on a layer yet.
    // It is cleared, and the id set, before the room receives the copy.
    copy->m_Instflags &= ~INSTFLAG_ON_LAYER;
    copy->SetID(id, false);
    Run_Room->AddInstance(copy);
    if (runEvents) {
        // Pre-create runs first, then the created flag is set, then create runs. Without events
        // the copy keeps the state taken from the source and neither event is performed.
        Perform_Event(copy, copy, EVENT_PRE_CREATE, 0);
        copy->m_Instflags |= INSTFLAG_CREATED;
        Perform_Event(copy, copy, EVENT_CREATE, 0);
    }
    SetInstanceRef(result, id);
}

void QFTWS_instance_change(CInstance* self, int32_t object, bool runEvents)
{
    // The game's option is checked first, so with the feature off nothing else is tested or
    // changed.
    if (!g_Allow_Instance_Change) {
        QFError("Calling instance_change when it is marked as deprecated");
        return;
    }
    if (!IsInstance(self)) {
        QFError("instance_change() can only be called from an instance\n");
        return;
    }
    if (ManagedGuarded(self)) QFError("Unable to change managed object: %s", g_managedObjectGuardError);
    Command_Change(self, object, runEvents);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    QFTWS_instance_change(self, QFGetInt32(a.get(), 0), QFGetBool(a.get(), 1));
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc == 0) {
        // Without arguments the caller destroys itself, with its destroy event; when self is not
        // an instance the call does nothing.
        if (IsInstance(self)) DoDestroy(self, true, false);
        return;
    }
    int32_t target;
    if (args[0].Kind() == VALUE_OBJECT && args[0].pObj != nullptr && args[0].pObj->m_kind == OBJECT_KIND_INSTANCE)
        target = static_cast<CInstance*>(args[0].pObj)->i_id;
    else target = QFGetInt32(args, 0);
    // The destroy event runs unless the second argument turns it off; the clean-up event does not
    // depend on it.
    const bool runEvent = argc >= 2 ? QFGetBool(args, 1) : true;
    DoInstanceDestroy(self, other, target, runEvent, false);
}

void QFTWS_instance_destroy(CInstance* self, CInstance* other, int argc, RValue** args)
{
    // Only the first two are read; the copies are views, never freed.
    RValue values[2];
    // Clamps the count to 0..2, the size of the array: 5 gives 2 and a negative count gives 0.
    const int used = argc < 2 ? (argc > 0 ? argc : 0) : 2;
    for (int i = 0; i < used; ++i) values[i] = *args[i];
    // The destroy built-in returns nothing, so this value just fills the result's place.
    RValue none;
    SetUndefined(&none);
    F_InstanceDestroy(none, self, other, used, values);
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t n = QFGetInt32(a.get(), 0);
    int32_t id = kNoInstance;
    // An index outside the active list, or no room at all, leaves the id at -4.
    if (Run_Room != nullptr && n >= 0 && n < Run_Room->m_Active.m_Count) {
        CInstance* i = Run_Room->m_Active.m_pFirst;
        // The list is linked, so reaching entry n takes n steps, and a script looping over the
        // indices pays that each time. Unlike instance_find, stage-skipped instances are counted.
        for (int32_t k = 0; k < n && i != nullptr; ++k) i = i->m_pNext;
        if (i != nullptr) id = i->i_id;
    }
    SetInstanceRef(result, id);
}

void F_PositionEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    // The test asks whether some instance lies at the point, so the answer is turned round.
    SetResultReal(result, Command_ObjectAt(x, y, GetCollisionDomainForContext(self), TARGET_ALL) ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const RValue& target = a.get()[2];
    bool met = false;
    if (target.Kind() == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = target.pArray;
        // Stops at the first element that is met; a null array counts as empty.
        for (int32_t i = 0; !met && array != nullptr && i < array->length; ++i)
            met = PointMeets(self, other, array->m_Array[i], x, y);
    } else {
        CheckHandle(target, "position_meeting being called with handle that isn't a tilemap, instance or object %d\n");
        met = PointMeets(self, other, target, x, y);
    }
    SetResultReal(result, met ? 1.0 : 0.0);
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    Command_DestroyAt(QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1));
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    // Uses the same option as instance_change, but the arguments are not converted when it is off.
    if (!g_Allow_Instance_Change) {
        QFError("Calling position_change when it is marked as deprecated");
        return;
    }
    Command_ChangeAt(QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1), QFGetInt32(a.get(), 2), QFGetBool(a.get(), 3));
}

void InitInstanceFunctions()
{
    // The number is the argument count; -1 leaves it open, and those three handlers look at argc
    // themselves before they read optional arguments.
    static constexpr BuiltinRow kInstanceRows[] = {
        {"instance_find", F_InstanceFind, 2},
        {"instance_exists", F_InstanceExists, 1},
        {"instance_number", F_InstanceNumber, 1},
        {"instance_position", F_InstancePosition, 3},
        {"instance_position_list", F_InstancePositionList, 5},
        {"instance_nearest", F_InstanceNearest, 3},
        {"instance_furthest", F_InstanceFurthest, 3},
        {"instance_place", F_InstancePlace, 3},
        {"instance_place_list", F_InstancePlaceList, 5},
        {"instance_create_depth", F_InstanceCreateDepth, -1},
        {"instance_create_layer", F_InstanceCreateLayer, -1},
        {"instance_copy", F_InstanceCopy, 1},
        {"instance_change", F_InstanceChange, 2},
        {"instance_destroy", F_InstanceDestroy, -1},
        {"instance_id_get", F_InstanceIdGet, 1},
        {"position_empty", F_PositionEmpty, 2},
        {"position_meeting", F_PositionMeeting, 3},
        {"position_destroy", F_PositionDestroy, 2},
        {"position_change", F_PositionChange, 4},
    };
    RegisterRows(kInstanceRows);
}
