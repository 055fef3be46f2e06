// CInstance's life: construction, activation, the id table and the collector
// hooks. Binding the object type, copying and the physics body are the runner's
// (runner/instance_object.cpp).
//
// An instance is shared by several lists it does not own: its object type's
// instance lists, the pending activation set and object-change array, and the
// collision tree. It leaves all of them before it is freed (PreFree, on the
// main thread); the destructor leaves them again only on the main thread, as
// the collector thread must not touch them.
//
// Relies on the hooks of core/instance_hooks.h for the object type, the room's
// lists, the collision tree and the skeletons it owns, and on the static struct
// maker of code entries.
#include "core/instance.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/growing_array.h"
#include "core/instance_hooks.h"
#include "core/main_thread.h"
#include "core/object_model.h"
#include "core/runtime_error.h"
#include "core/tw_assert.h"

int64_t CInstance::ms_CurrentCreateCounter = 0;
int32_t CInstance::ms_markedCount = 0;
int32_t CInstance::ms_provisionallyDeadCount = 0;

CHashMap<CInstance*, CInstance*, 3> g_InstanceActivateDeactive;
bool g_ActiveListDirty = true;
bool g_DeactiveListDirty = true;
CInstanceChangeArray g_InstanceChangeArray;
QFObjectBase* g_pInstancePrototype = nullptr;
bool g_Collision_Compatibility_Mode = false;

namespace {

// The id table's teardown at exit deletes the instances still entered, maybe
// after the pending set above is gone: from then on they do not look for it.
constinit bool s_pendingSetAlive = true;
struct PendingSetLife {
    ~PendingSetLife() { s_pendingSetAlive = false; }
} s_pendingSetLife;   // defined after the set, so it goes first

void SetFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// The shared prototype, made again when the global container that kept it is
// gone (a game that ended).
QFObjectBase* InstancePrototype()
{
    if (!IsGlobalObject(g_pInstancePrototype)) {
        g_pInstancePrototype = Code_CreateStatic();
        g_pInstancePrototype->m_class = "[[Instance]]";
    }
    return g_pInstancePrototype;
}

}  // namespace

// ---------------------------------------------------------------- construction

CInstance::CInstance(float x, float y, int id, int objectIndex, bool addToObject)
    : QFObjectBase(g_nInstanceVariables, VALUE_UNSET),
      m_CreateCounter(ms_CurrentCreateCounter),
      i_id(id),
      i_objectindex(objectIndex),
      i_x(x), i_y(y), i_xstart(x), i_ystart(y), i_xprevious(x), i_yprevious(y)
{
    std::fill(std::begin(i_timer), std::end(i_timer), -1);
    try {
        if (g_InstanceRoomHooks.bindObject != nullptr) g_InstanceRoomHooks.bindObject(this, objectIndex, addToObject);
        else i_objectindex = objectIndex == -1 ? 0 : objectIndex;

        i_id = id;
        i_imageindex = 0.0f;
        i_imagespeed = 1.0f;
        i_imagescalex = 1.0f;
        i_imagescaley = 1.0f;
        i_imageangle = 0.0f;
        i_imagealpha = 1.0f;
        i_imageblend = 0xFFFFFF;
        i_x = i_xstart = i_xprevious = x;
        i_y = i_ystart = i_yprevious = y;
        i_direction = i_speed = i_friction = i_gravity = 0.0f;
        i_gravitydir = 270.0f;
        i_hspeed = i_vspeed = 0.0f;
        i_bbox = {0.0f, 0.0f, 0.0f, 0.0f};
        std::fill(std::begin(i_timer), std::end(i_timer), -1);
        m_nLayerID = -1;
        m_nMouseOver = 2;

        TakeSlot();
        m_kind = OBJECT_KIND_INSTANCE;
        m_pPrototype = InstancePrototype();
        DeterminePotentialRoot(this, m_pPrototype);
    } catch (...) {
        // The destructor does not run for a half-built instance: it must not be
        // left in the lists or the slot table.
        ReleaseOwned();
        throw;
    }
}

CInstance* CInstance::Alloc(float x, float y, int id, int objectIndex, bool addToObject)
{
    return new CInstance(x, y, id, objectIndex, addToObject);   // memory released if construction throws
}

// ---------------------------------------------------------------- activation

void CInstance::Deactivate()
{
    if ((m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) == 0) g_InstanceActivateDeactive.Insert(this, this);
    SetDeactivated(true);
}

void CInstance::Activate()
{
    if ((m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0) g_InstanceActivateDeactive.Insert(this, this);
    SetDeactivated(false);
}

void CInstance::SetDeactivated(bool deactivated)
{
    const uint32_t before = m_Instflags;
    if (!deactivated && (before & INSTFLAG_DEACTIVATED) != 0) CollisionTreeMarkDirty(this);
    SetFlag(m_Instflags, INSTFLAG_DEACTIVATED, deactivated);
    if (m_Instflags != before) {
        g_DeactiveListDirty = true;
        g_ActiveListDirty = true;
    }
}

// ---------------------------------------------------------------- ids

void CInstance::SetID(int id, bool updateTable)
{
    // Read through a volatile copy: compared directly, the compiler knows this is never
    // null, warns, and drops the test.
    const void* volatile self = this;
    TW_ASSERT(self != nullptr && "this!=NULL");
    // Only this instance's node: another instance under the same id keeps its own.
    if (updateTable) ms_ID2Instance.Delete(i_id, this);
    i_id = id;
    if (updateTable) ms_ID2Instance.Insert(id, this);
}

// ---------------------------------------------------------------- collector hooks

bool CInstance::Mark4GC(uint32_t* map, int count)
{
    const bool marked = QFObjectBase::Mark4GC(map, count);
    if (marked && m_pSequenceInstance != nullptr) AddGCRefObj(m_pSequenceInstance, false, this, false);
    return marked;
}

void CInstance::LeaveSharedLists()
{
    if (g_InstanceRoomHooks.leaveRoom != nullptr) g_InstanceRoomHooks.leaveRoom(this, s_pendingSetAlive);
}

void CInstance::PreFree()
{
    LeaveSharedLists();
    if (g_InstanceShapeHooks.freeSkeletons != nullptr) g_InstanceShapeHooks.freeSkeletons(this);
    CollisionTreeRemove(this);
    QFObjectBase::PreFree();   // clears the weak references
}

void CInstance::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CInstance::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void CInstance::ReleaseOwned()
{
    // On the collector thread PreFree has already left the shared lists, which
    // belong to the main thread.
    if (IsMainThread()) LeaveSharedLists();
    delete pPath;
    pPath = nullptr;
    if (g_InstanceShapeHooks.freeSkeletons != nullptr) g_InstanceShapeHooks.freeSkeletons(this);
    m_pSequenceInstance = nullptr;
    if (m_slot >= 0) g_slotObjects.freeSlot(m_slot);
    m_slot = -1;
    if (IsMainThread()) CollisionTreeRemove(this);
}

CInstance::~CInstance() { ReleaseOwned(); }

// ---------------------------------------------------------------- private helpers

InstancePathData* CInstance::PathData()
{
    if (pPath == nullptr) pPath = new InstancePathData();
    return pPath;
}

void CInstance::MarkBoxDirty()
{
    m_Instflags |= INSTFLAG_BBOX_DIRTY;
    CollisionTreeMarkDirty(this);
}

// ---------------------------------------------------------------- shut-down

void FINALIZE_Instance_Class()
{
    // An instance may be entered under several ids, or under a key that is no
    // longer its id: every node goes, and every instance is deleted once.
    Hash<CInstance>& table = CInstance::ms_ID2Instance;
    std::vector<CInstance*> instances;
    std::unordered_set<CInstance*> seen;
    for (int32_t i = 0; i <= table.m_HashingMask; ++i) {
        while (Hash<CInstance>::Node* node = table.m_pHashingTable[i].m_pFirst) {
            CInstance* instance = node->m_pObj;
            table.DeleteNode(node);
            if (instance != nullptr && seen.insert(instance).second) instances.push_back(instance);
        }
    }
    for (CInstance* instance : instances) {
        // Deleted here rather than by the collector: it must leave the collector's sets first.
        RemoveGlobalObject(instance);
        if ((instance->m_flags & (OBJ_FLAG_GC_ROOT | OBJ_FLAG_GC_CONTAINER_ROOT)) != 0) RemoveGCRoot(instance);
        delete instance;
    }
    TW_ASSERT(table.m_Count == 0 && "m_Count == 0");
}
