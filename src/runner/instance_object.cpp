// The runner's side of an instance's life: binding its object type and changing
// it (the type's flags, sprite, mask and lists), copying one instance onto another,
// and the physics body built from the object type. The core binds a new instance
// and has a freed one leave the room's lists through InstanceRoomHooks
// (core/instance_hooks.h), which object_main.cpp fills with these.
//
// Relies on the object table, the collision tree, the room's physics world, the
// sprite list and the skeleton instances.
#include "core/instance.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/growing_array.h"
#include "core/runtime_error.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "skeleton/skeleton_instance.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

constexpr float CIRCLE_SCALE_TOLERANCE = 0.0001f;

void SetFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

}  // namespace

// ---------------------------------------------------------------- object type

void CInstance::ApplyObjectFlags()
{
    const uint32_t typeFlags = m_pObject->m_Flags;
    if ((typeFlags & OBJECT_FLAG_SOLID) != 0) {
        m_Instflags |= INSTFLAG_SOLID;
        MarkBoxDirty();
    } else {
        m_Instflags &= ~INSTFLAG_SOLID;
        CollisionLeaveUnlessKept(this);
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
    // After an object change the old type's lists still hold the instance until the
    // change pass relinks it; leaving the room drops it from that pass, so without this
    // the old type would keep a pointer to an instance about to be freed.
    if (m_pOldObject != nullptr && m_pOldObject != m_pObject) m_pOldObject->RemoveInstance(this);
    return m_pObject != nullptr ? m_pObject->RemoveInstance(this) : 0;
}

int CInstance::DisconnectFromLists()
{
    RemoveFromActiveLists(this);
    CollisionRemove(this);
    return RemoveFromObjectTypes();
}

// ---------------------------------------------------------------- copying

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
