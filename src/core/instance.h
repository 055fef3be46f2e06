// CInstance: one live instance of an object type in a room, the thing scripts
// address as self, other or by id. A collected object of kind 1: its script
// variables are the base's, and the collector frees it (PreFree on the main
// thread first, then Free or ThreadFree).
//
// The constructor enters the instance nowhere: its creators enter it in the id
// table (ms_ID2Instance) and the room's lists. Motion, image state and the lazy
// bounding box (bit 0x8 of m_Instflags) are in instance_motion.cpp. What needs the
// libraries above the core is theirs: members defined in runner/instance_object.cpp,
// runner/instance_save.cpp, world/instance_shape.cpp, world/instance_collision.cpp
// and world/instance_path.cpp, and the hooks of core/instance_hooks.h.
#pragma once

#include <cstdint>

#include "core/hash_map.h"
#include "core/hash_table.h"
#include "core/object_base.h"
#include "core/qf_rect.h"

class CObjectTW;
class CPhysicsObject;
class CSkeletonInstance;
class CCode;
class CRoom;

// m_Instflags bits.
enum : uint32_t {
    INSTFLAG_MARKED = 0x1,                 // destroyed, waiting for removal (counted in ms_markedCount)
    INSTFLAG_DEACTIVATED = 0x2,
    INSTFLAG_CREATED = 0x4,                // the create event has been started
    INSTFLAG_BBOX_DIRTY = 0x8,
    INSTFLAG_VISIBLE = 0x10,
    INSTFLAG_SOLID = 0x20,
    INSTFLAG_PERSISTENT = 0x40,
    INSTFLAG_DESTROY_BEGUN = 0x80,         // destroy and clean-up events run once
    INSTFLAG_RESTORED = 0x100,             // carried into the room: no create events
    INSTFLAG_PRECISE = 0x200,              // collisions use the precise mask or the skeleton
    INSTFLAG_ON_LAYER = 0x400,             // m_nLayerID names a layer
    INSTFLAG_TIMELINE_RUNNING = 0x800,
    INSTFLAG_TIMELINE_LOOP = 0x1000,
    INSTFLAG_OUTSIDE_ROOM = 0x2000,         // kept by the outside-room test
    INSTFLAG_UNTRANSFORMED = 0x4000,       // scales 1, angle 0, blend 0xFFFFFF, alpha 1
    INSTFLAG_IN_COLLISION_TREE = 0x8000,
    INSTFLAG_IN_SEQUENCE = 0x20000,
    INSTFLAG_OBJECT_CHANGED = 0x40000,     // object type changed, lists not yet relinked
    INSTFLAG_IN_DEACTIVE_LIST = 0x80000,
    INSTFLAG_ROLLBACK_DESTROYED = 0x100000,
    INSTFLAG_MANAGED = 0x200000,
    INSTFLAG_ROLLBACK_DESTROY_EVENT = 0x400000,
    INSTFLAG_DRAWN_BY_SEQUENCE = 0x1000000,
    INSTFLAG_UI_SPACE_1 = 0x2000000,
    INSTFLAG_UI_SPACE_2 = 0x4000000,
};
// Instances the event stages and collisions pass over: marked for removal, deactivated
// or destroyed by a rollback.
constexpr uint32_t INSTFLAG_STAGE_SKIPPED = INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_ROLLBACK_DESTROYED;

// Path and time-line state, made on first use.
struct InstancePathData {
    int32_t i_pathindex = -1;
    float i_pathposition = 0.0f;           // 0..1
    float i_pathpositionprevious = 0.0f;
    float i_pathspeed = 0.0f;              // path units per step
    float i_pathscale = 0.0f;
    float i_pathorientation = 0.0f;        // degrees
    int32_t i_pathend = 0;                 // end action: 0 stop, 1 restart, 2 continue, 3 reverse
    float i_pathxstart = 0.0f;             // room position of the path's origin
    float i_pathystart = 0.0f;
    int32_t i_timelineindex = -1;
    float i_timelineprevposition = 0.0f;
    float i_timelineposition = 0.0f;
    float i_timelinespeed = 1.0f;
};

// A list link that starts empty, pointing at itself.
struct SInstanceLink {
    SInstanceLink* m_pNext;
    SInstanceLink* m_pPrev;
    SInstanceLink() : m_pNext(this), m_pPrev(this) {}
    SInstanceLink(const SInstanceLink&) = delete;
    SInstanceLink& operator=(const SInstanceLink&) = delete;
    bool Empty() const { return m_pNext == this; }
};

class CInstance : public QFObjectBase {
public:
    int64_t m_CreateCounter;                      // ms_CurrentCreateCounter when made
    CObjectTW* m_pObject = nullptr;               // the object type, or null
    CPhysicsObject* m_pPhysicsObject = nullptr;   // owned; null when none
    CSkeletonInstance* m_pSkeletonAnimation = nullptr;   // owned
    CSkeletonInstance* m_pMaskSkeleton = nullptr;        // owned
    QFObjectBase* m_pSequenceInstance = nullptr;  // not owned, kept alive by marking
    uint32_t m_Instflags = INSTFLAG_DRAWN_BY_SEQUENCE;
    int32_t i_id;
    int32_t i_objectindex;
    int32_t i_spriteindex = -1;
    float i_sequencePos = 0.0f;
    float i_lastSequencePos = 0.0f;
    float i_sequenceDir = 1.0f;
    float i_imageindex = 0.0f;
    float i_imageWrapTotal = 0.0f;                // frames the animation has wrapped over
    float i_imageadvance = 0.0f;                  // frames advanced since the skeleton last consumed them
    float i_imagespeed = 1.0f;
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0.0f;
    float i_imagealpha = 1.0f;
    uint32_t i_imageblend = 0xFFFFFF;
    float i_x, i_y;
    float i_xstart, i_ystart;
    float i_xprevious, i_yprevious;
    float i_direction = 0.0f;
    float i_speed = 0.0f;
    float i_friction = 0.0f;
    float i_gravitydir = 270.0f;
    float i_gravity = 0.0f;
    float i_hspeed = 0.0f;
    float i_vspeed = 0.0f;
    tagQFRECT i_bbox = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t i_timer[12];                          // alarms in steps, -1 off
    int64_t m_DestroyFrame = -1;                  // rollback frame of a deferred destruction
    InstancePathData* pPath = nullptr;            // owned, made on first use
    CCode* m_pCreationCode = nullptr;
    CCode* m_pPreCreationCode = nullptr;
    CObjectTW* m_pOldObject = nullptr;            // type whose lists still hold it after a change
    int32_t m_nLayerID = -1;
    int32_t i_maskindex = -1;                     // -1: the sprite is the mask
    uint16_t m_nMouseOver = 2;
    CInstance* m_pNext = nullptr;                 // the room's active or deactivated list
    CInstance* m_pPrev = nullptr;
    SInstanceLink m_collisionLink, m_dirtyLink, m_withLink;
    float i_depth = 0.0f;
    float i_lastImageNumber = -1.0f;              // frame count last seen for the skeleton, -1 unknown
    int32_t m_collisionStamp = -1;

    static Hash<CInstance> ms_ID2Instance;        // id -> instance; owns nothing while the game runs
    static int64_t ms_CurrentCreateCounter;
    static int32_t ms_markedCount;
    static int32_t ms_provisionallyDeadCount;     // destroyed in a rollback frame, not yet confirmed

    // Object index -1 binds no object type and stores 0.
    CInstance(float x, float y, int id, int objectIndex, bool addToObject);
    ~CInstance() override;
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    static CInstance* Alloc(float x, float y, int id, int objectIndex, bool addToObject);

    // The instance with that id, or null.
    static CInstance* Find(int32_t id) { return ms_ID2Instance.FindObject(id); }

    // ---- object type, copying, lists, physics body (runner/instance_object.cpp)
    void SetObjectIndex(int index, bool addToObject);
    void ChangeObjectIndex(int index);            // lists relinked later by RelinkObjectTypes
    void RelinkObjectTypes();
    void Assign(CInstance* other, bool addToObject);
    int DisconnectFromLists();
    void CreatePhysicsBody(CRoom* room);
    void RebuildPhysicsBody(CRoom* room);
    void DestroyPhysicsBody(CRoom* room);         // through the room's world when it has one

    // ---- activation, id (instance.cpp)
    void Activate();
    void Deactivate();
    void SetDeactivated(bool deactivated);
    void SetID(int id, bool updateTable);

    // ---- collector hooks
    bool Mark4GC(uint32_t* map, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
    void PreFree() override;

    // ---- motion (instance_motion.cpp); every change marks the box out of date
    void SetPosition(float x, float y);
    void SetDirection(float direction);
    void SetSpeed(float speed);
    void SetHspeed(float hspeed);
    void SetVspeed(float vspeed);
    void Compute_Speed1();                        // direction and speed from the components
    void Compute_Speed2();                        // components from direction and speed
    void AddTo_Speed(float direction, float amount);
    void Adapt_Speed();                           // one step of friction and gravity

    // ---- paths (following one: world/instance_path.cpp)
    void SetPathIndex(int index);
    void SetPathPosition(float position);         // clamped to 0..1
    void SetPathPositionPrevious(float position); // clamped to 0..1
    void Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction);
    bool Adapt_Path();                            // true when the end was reached with a non-zero speed

    // ---- sprite and image state
    void SetSpriteIndex(int index);
    void Set_MaskIndex(int index);
    void SetImageIndexExt(float index);
    float GetImageIndex();
    float GetImageNumber();
    void SetImageScaleX(float scale);
    void SetImageScaleY(float scale);
    void SetImageAngle(float angle);
    // Bit 0x4000 (untransformed): scales 1, angle 0, alpha 1 and blend white.
    void UpdateUntransformed();
    int GetTimer(int n) const;                    // -1 outside 0..11
    void SetTimer(int n, int value);              // ignored outside 0..11

    // ---- skeleton state (all but SkeletonAnimation: world/instance_shape.cpp)
    CSkeletonInstance* SkeletonAnimation();
    bool CheckSkeletonAnimation();
    bool UseSkeletonCollision();
    CSkeletonInstance* MaskCollisionSkeleton();
    CSkeletonInstance* GetCollisionSkeleton();
    float CollisionImageIndex(bool consume);

    // ---- bounding box: Compute always recomputes (and gives 1); Maybe gives 0
    // when the box was current and no posed skeleton moved.
    int Compute_BoundingBox(bool updateTree);
    int Maybe_Compute_BoundingBox(bool updateTree);

    // ---- collision tests (world/instance_collision.cpp)
    // Each is true on contact. Instances flagged 0x1 or 0x100000 touch nothing;
    // precise asks for the mask or skeleton stage where the shape has one.
    bool Collision_Point(float x, float y, bool precise);
    bool Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise);   // corners in any order
    bool Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise);     // inscribed in the rectangle
    bool Collision_Line(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Instance(CInstance* other, bool updateBoxes);   // false: the stored boxes, even out of date
    bool Collision_Skeleton(CInstance* other, bool precise);       // needs this instance's collision skeleton

    // ---- save record (runner/instance_save.cpp)
    // Appends the record: fixed fields, the path record when there is one, the
    // layer, then the script variables by slot id.
    void Serialise(class IBuffer* buffer);
    // Reads a record into this instance. The whole record is read and checked
    // before anything changes: on bad data the error is reported, the instance
    // is left as it was and the result is false.
    bool DeSerialise(class IBuffer* buffer, bool addToObject);
    // Reads a record past and changes nothing, giving its id and object: a saved
    // game is checked whole before any of it is applied. False, with the reason in
    // why, on bad data; nothing is reported.
    static bool CheckSerialised(class IBuffer* buffer, int32_t* id, int32_t* objectIndex, char* why, size_t whySize);
    // The instance as text, for diagnostics.
    void Dump(struct tagIConsole& console);

    void MarkBoxDirty();                          // bit 0x8 and the collision tree's dirty mark
    int RemoveFromObjectTypes();                  // m_pObject's result, 0 without one (runner/instance_object.cpp)

private:
    InstancePathData* PathData();                 // made on first use
    void ApplyObjectFlags();                      // solid, visible, persistent and sprite from m_pObject (runner)
    void LeaveSharedLists();                      // pending sets, body, collision tree, object lists
    void ReleaseOwned();                          // what the destructor frees, shared lists first
};

// Whether the instance lives on a UI layer (screen space of either kind).
inline bool OnUILayer(const CInstance* i) { return (i->m_Instflags & (INSTFLAG_UI_SPACE_1 | INSTFLAG_UI_SPACE_2)) != 0; }

// Instances whose list membership must be reconsidered (a set; keys and values alike).
extern CHashMap<CInstance*, CInstance*, 3> g_InstanceActivateDeactive;
extern bool g_ActiveListDirty;
extern bool g_DeactiveListDirty;
// Instances whose object type changed this step and are not yet relinked.
struct CInstanceChangeArray {
    CInstance** m_pArray = nullptr;               // memory manager block
    int32_t m_Count = 0;
    int32_t m_Capacity = 0;
};
extern CInstanceChangeArray g_InstanceChangeArray;
extern QFObjectBase* g_pInstancePrototype;        // shared prototype, class "[[Instance]]"

// From the options chunk (runner/option_main.cpp): bounding boxes and collision tests
// follow the older, whole-pixel rules while set.
extern bool g_Collision_Compatibility_Mode;

// Deletes every instance in the id table and empties it (shut-down).
void FINALIZE_Instance_Class();

// The instance id of an object of kind 1.
inline int32_t InstanceId(const QFObjectBase* obj) { return static_cast<const CInstance*>(obj)->i_id; }
