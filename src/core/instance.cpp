// CInstance's life: construction, the object type and its change, activation,
// copying, the id table, the physics body built from the object type, and the
// collector hooks.
//
// An instance is shared by several lists it does not own: its object type's
// instance lists, the pending activation set and object-change array, and the
// collision tree. It leaves all of them before it is freed (PreFree, on the
// main thread); the destructor leaves them again only on the main thread, as
// the collector thread must not touch them.
//
// Relies on the object table, the sprite list, the skeleton instances, the
// physics world and the static struct maker of code entries.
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
#include "core/main_thread.h"
#include "core/object_model.h"
#include "core/runtime_error.h"
#include "core/tw_assert.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "skeleton/skeleton_instance.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

int64_t CInstance::ms_CurrentCreateCounter = 0;
int32_t CInstance::ms_markedCount = 0;
int32_t CInstance::ms_provisionallyDeadCount = 0;

CHashMap<CInstance*, CInstance*, 3> g_InstanceActivateDeactive;
bool g_ActiveListDirty = false;
bool g_DeactiveListDirty = false;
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

constexpr uint32_t OBJECT_FLAGS_IN_COLLISION = OBJECT_FLAG_IN_COLLISION | OBJECT_FLAG_COLLISION_ON_DEMAND;
constexpr float CIRCLE_SCALE_TOLERANCE = 0.0001f;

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
        SetObjectIndex(objectIndex, addToObject);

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

// ---------------------------------------------------------------- object type

void CInstance::ApplyObjectFlags()
{
    const uint32_t typeFlags = m_pObject->m_Flags;
    if ((typeFlags & OBJECT_FLAG_SOLID) != 0) {
        m_Instflags |= INSTFLAG_SOLID;
        MarkBoxDirty();
    } else {
        m_Instflags &= ~INSTFLAG_SOLID;
        if ((typeFlags & OBJECT_FLAGS_IN_COLLISION) == 0 && !g_fast_collision_add_all_objects) CollisionRemove(this);
    }
    SetFlag(m_Instflags, INSTFLAG_VISIBLE, (typeFlags & OBJECT_FLAG_VISIBLE) != 0);
    SetFlag(m_Instflags, INSTFLAG_PERSISTENT, (typeFlags & OBJECT_FLAG_PERSISTENT) != 0);
    SetSpriteIndex(m_pObject->m_SpriteIndex);
}

void CInstance::SetObjectIndex(int index, bool addToObject)
{
    i_objectindex = index;
    if (m_pObject != nullptr) {
        m_pObject->RemoveInstance(this);
        m_pObject = nullptr;
    }
    if (index == -1) i_objectindex = 0;   // the lookup still uses -1 and finds nothing

    CObjectTW* type = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(index) : nullptr;
    if (type == nullptr) return;
    m_pObject = type;
    if (addToObject) type->AddInstance(this);
    i_maskindex = type->m_MaskIndex;
    i_depth = float(type->m_Depth);
    ApplyObjectFlags();
    SetFlag(m_Instflags, INSTFLAG_MANAGED, (type->m_Flags & OBJECT_FLAG_MANAGED) != 0);
    MarkBoxDirty();
}

void CInstance::ChangeObjectIndex(int index)
{
    CInstanceChangeArray& changes = g_InstanceChangeArray;
    if (std::find(changes.m_pArray, changes.m_pArray + changes.m_Count, this) == changes.m_pArray + changes.m_Count)
        AppendToArray(changes.m_pArray, changes.m_Count, changes.m_Capacity, this);

    i_objectindex = index;
    m_Instflags |= INSTFLAG_OBJECT_CHANGED;
    if (m_pOldObject == nullptr) m_pOldObject = m_pObject;   // its lists hold the instance until the relink

    CObjectTW* type = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(index) : nullptr;
    if (type == nullptr) {
        m_pObject = nullptr;
        return;
    }
    m_pObject = type;
    i_maskindex = type->m_MaskIndex;
    ApplyObjectFlags();

    DestroyPhysicsBody(Run_Room);
    if (type->m_physicsObject) CreatePhysicsBody(Run_Room);
    MarkBoxDirty();
}

void CInstance::RelinkObjectTypes()
{
    if (m_pOldObject != nullptr) {
        m_pOldObject->RemoveInstance(this);
        m_pOldObject = nullptr;
    }
    if (m_pObject != nullptr) m_pObject->AddInstance(this);
}

int CInstance::RemoveFromObjectTypes()
{
    // After an object change the old type's lists still hold the instance.
    if (m_pOldObject != nullptr && m_pOldObject != m_pObject) m_pOldObject->RemoveInstance(this);
    return m_pObject != nullptr ? m_pObject->RemoveInstance(this) : 0;
}

int CInstance::DisconnectFromLists()
{
    RemoveFromActiveLists(this);
    CollisionRemove(this);
    return RemoveFromObjectTypes();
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
    if (!deactivated && (before & INSTFLAG_DEACTIVATED) != 0) CollisionMarkDirty(this);
    SetFlag(m_Instflags, INSTFLAG_DEACTIVATED, deactivated);
    if (m_Instflags != before) {
        g_DeactiveListDirty = true;
        g_ActiveListDirty = true;
    }
}

// ---------------------------------------------------------------- copying and ids

void CInstance::Assign(CInstance* other, bool addToObject)
{
    // Copying onto itself would drop its object type and read its own freed skeletons.
    if (other == nullptr || other == this) return;

    if (m_pObject != nullptr) {
        m_pObject->RemoveInstance(this);
        m_pObject = nullptr;
    }
    i_lastImageNumber = -1.0f;

    i_id = other->i_id;
    i_spriteindex = other->i_spriteindex;
    i_sequencePos = other->i_sequencePos;
    i_lastSequencePos = other->i_lastSequencePos;
    i_sequenceDir = other->i_sequenceDir;
    i_imageindex = other->i_imageindex;
    i_imageadvance = other->i_imageadvance;
    i_imagespeed = other->i_imagespeed;
    i_imagescalex = other->i_imagescalex;
    i_imagescaley = other->i_imagescaley;
    i_imageangle = other->i_imageangle;
    i_imagealpha = other->i_imagealpha;
    i_imageblend = other->i_imageblend;
    i_maskindex = other->i_maskindex;
    i_depth = other->i_depth;
    i_x = other->i_x;
    i_y = other->i_y;
    i_xstart = other->i_xstart;
    i_ystart = other->i_ystart;
    i_xprevious = other->i_xprevious;
    i_yprevious = other->i_yprevious;
    i_direction = other->i_direction;
    i_speed = other->i_speed;
    i_friction = other->i_friction;
    i_gravitydir = other->i_gravitydir;
    i_gravity = other->i_gravity;
    i_hspeed = other->i_hspeed;
    i_vspeed = other->i_vspeed;

    SetFlag(m_Instflags, INSTFLAG_BBOX_DIRTY, (other->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0);
    if ((m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) CollisionMarkDirty(this);
    i_bbox = other->i_bbox;
    i_objectindex = other->i_objectindex;
    m_pObject = other->m_pObject;
    if (addToObject && m_pObject != nullptr) m_pObject->AddInstance(this);

    std::copy(std::begin(other->i_timer), std::end(other->i_timer), std::begin(i_timer));
    // Kept: restoring a state may copy onto an instance that has variables.
    if (other->m_qfvarsMap != nullptr) AssignVars(other, true);

    m_Instflags = other->m_Instflags;

    if (const InstancePathData* from = other->pPath) {
        InstancePathData* to = PathData();
        to->i_pathindex = from->i_pathindex;
        SetPathPosition(from->i_pathposition);   // clamped as scripts' positions are
        to->i_pathend = from->i_pathend;
        to->i_pathpositionprevious = from->i_pathpositionprevious;
        to->i_pathspeed = from->i_pathspeed;
        to->i_pathscale = from->i_pathscale;
        to->i_pathorientation = from->i_pathorientation;
        to->i_timelineindex = from->i_timelineindex;
        to->i_timelineprevposition = from->i_timelineprevposition;
        to->i_timelineposition = from->i_timelineposition;
        to->i_timelinespeed = from->i_timelinespeed;
    }

    m_pCreationCode = other->m_pCreationCode;
    m_pPreCreationCode = other->m_pPreCreationCode;

    if (other->m_pSkeletonAnimation != nullptr) {
        delete m_pSkeletonAnimation;
        m_pSkeletonAnimation = new CSkeletonInstance(*other->m_pSkeletonAnimation);
    }
    delete m_pMaskSkeleton;
    m_pMaskSkeleton = other->m_pMaskSkeleton != nullptr ? new CSkeletonInstance(*other->m_pMaskSkeleton) : nullptr;

    m_nLayerID = other->m_nLayerID;
}

void CInstance::SetID(int id, bool updateTable)
{
    // Only this instance's node: another instance under the same id keeps its own.
    if (updateTable) ms_ID2Instance.Delete(i_id, this);
    i_id = id;
    if (updateTable) ms_ID2Instance.Insert(id, this);
}

// ---------------------------------------------------------------- physics body

void CInstance::DestroyPhysicsBody(CRoom* room)
{
    if (m_pPhysicsObject == nullptr) return;
    if (room != nullptr && room->m_pPhysicsWorld != nullptr) room->m_pPhysicsWorld->DestroyBody(m_pPhysicsObject);
    else delete m_pPhysicsObject;   // no world to go through: the body must not outlive its link
    m_pPhysicsObject = nullptr;
}

void CInstance::CreatePhysicsBody(CRoom* room)
{
    CObjectTW* type = m_pObject;
    if (type == nullptr || !type->m_physicsObject || !Sprite_Exists(i_spriteindex) || room == nullptr ||
        room->m_pPhysicsWorld == nullptr)
        return;
    const int32_t count = type->m_pPhysicsVertices != nullptr ? type->m_physicsVertexCount : 0;
    if (count <= 0) {
        dbg_csol->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    CPhysicsWorld* world = room->m_pPhysicsWorld;
    const float scale = world->m_pixelToMetreScale;
    const CPhysicsPoint* points = type->m_pPhysicsVertices;

    CPhysicsFixture* fixture = CPhysicsFixtureFactory::CreateFixture();
    // The definition goes however this ends: a report leaves by an exception.
    struct Release {
        int32_t id;
        ~Release() { CPhysicsFixtureFactory::DestroyFixture(id); }
    } release{fixture->m_id};
    float offsetX = 0.0f, offsetY = 0.0f;
    switch (type->m_physicsShape) {
    case PHYSICS_SHAPE_BOX:
    case PHYSICS_SHAPE_POLYGON: {
        fixture->SetPolygonShape();
        const bool mirrored = i_imagescalex * i_imagescaley < 0.0f;   // reversed, so the winding survives
        for (int32_t n = 0; n < count; ++n) {
            const CPhysicsPoint& p = points[mirrored ? count - 1 - n : n];
            fixture->AddShapePoint(scale * p.x * i_imagescalex, scale * p.y * i_imagescaley);
        }
        break;
    }
    case PHYSICS_SHAPE_CIRCLE:
        if (count < 2) {
            QFError("Corrupt shape data for %s\n", Object_Name(type->m_ID));
            return;
        }
        if (!(std::fabs(i_imagescalex - i_imagescaley) < CIRCLE_SCALE_TOLERANCE)) {
            QFError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                    Object_Name(type->m_ID));
            return;
        }
        fixture->SetCircleShape(i_imagescalex * scale * points[1].x);
        offsetX = -points[0].x * i_imagescalex;
        offsetY = -points[0].y * i_imagescalex;
        break;
    default:
        break;
    }

    fixture->m_density = type->m_physicsDensity;
    fixture->m_restitution = type->m_physicsRestitution;
    fixture->m_friction = type->m_physicsFriction;
    fixture->m_linearDamping = type->m_physicsLinearDamping;
    fixture->m_angularDamping = type->m_physicsAngularDamping;
    fixture->m_collisionGroup = type->m_physicsGroup;
    fixture->m_sensor = type->m_physicsSensor;
    fixture->m_awake = type->m_physicsAwake;
    fixture->m_kinematic = type->m_physicsKinematic;
    world->CreateBody(fixture, this, offsetX, offsetY, true);
}

void CInstance::RebuildPhysicsBody(CRoom* room)
{
    DestroyPhysicsBody(room);
    if (m_pObject != nullptr && m_pObject->m_physicsObject) CreatePhysicsBody(room);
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
    if (s_pendingSetAlive) RemoveFromActiveLists(this);
    delete m_pPhysicsObject;
    m_pPhysicsObject = nullptr;
    CollisionRemove(this);
    RemoveFromObjectTypes();
}

void CInstance::PreFree()
{
    LeaveSharedLists();
    delete m_pMaskSkeleton;
    m_pMaskSkeleton = nullptr;
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
    CollisionRemove(this);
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
    delete m_pMaskSkeleton;
    m_pMaskSkeleton = nullptr;
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
    m_pSequenceInstance = nullptr;
    if (m_slot >= 0) g_slotObjects.freeSlot(m_slot);
    m_slot = -1;
    if (IsMainThread()) CollisionRemove(this);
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
    CollisionMarkDirty(this);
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
