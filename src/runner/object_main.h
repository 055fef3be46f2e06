// Object types (CObjectTW) and the object table g_ObjectHash: flags, sprite, mask,
// depth, parent and children, physics settings, the event map (own, inherited and
// collision events expanded to descendants), the lists of live instances of each type;
// the OBJT chunk loader, the per-event object lists and the colliding-pair set.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/hash_table.h"
#include "core/linked_list.h"

class CInstance;
class CEvent;

// CObjectTW::m_Flags bits.
enum : uint32_t {
    OBJECT_FLAG_SOLID = 0x1,
    OBJECT_FLAG_VISIBLE = 0x2,
    OBJECT_FLAG_PERSISTENT = 0x4,
    OBJECT_FLAG_IN_COLLISION = 0x8,          // has a collision event or is the target of one
    OBJECT_FLAG_COLLISION_ENABLED = 0x10,
    OBJECT_FLAG_COLLISION_ON_DEMAND = 0x20,  // added to the collision tree on demand
    OBJECT_FLAG_COLLISIONS_EXPANDED = 0x40,
    OBJECT_FLAG_MANAGED = 0x80,
};

// Physics shape kinds.
enum : int32_t { PHYSICS_SHAPE_CIRCLE = 0, PHYSICS_SHAPE_BOX = 1, PHYSICS_SHAPE_POLYGON = 2 };

struct CPhysicsPoint {
    float x, y;
};

class CObjectTW {
public:
    char* m_pName = nullptr;                       // owned (QFStrDup), or null
    CObjectTW* m_pParent = nullptr;
    CHashMap<int32_t, CObjectTW*, 2> m_Children;   // direct children by index
    // Event key (EventKey) to event: own ones (deleted with the object) and inherited
    // ones (the ancestor's very record).
    CHashMap<uint64_t, CEvent*, 3> m_Events;
    std::vector<CEvent*> m_OwnedEvents;            // the events defined here, deleted with the object
    // Physics settings, copied unchanged into an instance's fixture.
    CPhysicsPoint* m_pPhysicsVertices = nullptr;   // owned (memory manager block), m_physicsVertexCount points
    int32_t m_physicsVertexCount = 0;
    bool m_physicsObject = false;                  // uses physics
    bool m_physicsSensor = false;
    bool m_physicsAwake = true;
    bool m_physicsKinematic = false;
    int32_t m_physicsShape = PHYSICS_SHAPE_CIRCLE;
    int32_t m_physicsGroup = 0;
    float m_physicsDensity = 0.0f;
    float m_physicsRestitution = 0.0f;
    float m_physicsLinearDamping = 0.0f;
    float m_physicsAngularDamping = 0.0f;
    float m_physicsFriction = 0.2f;
    // The live instances of this type, and of this type and all its descendants.
    LinkedList<CInstance> m_Instances;
    LinkedList<CInstance> m_Instances_Recursive;
    uint32_t m_Flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISION_ENABLED;
    int32_t m_SpriteIndex = -1;
    int32_t m_Depth = 0;
    int32_t m_ParentIndex = -1;
    int32_t m_MaskIndex = -1;                      // -1: the sprite is the mask
    int32_t m_ID;                                  // index in the object table

    explicit CObjectTW(int32_t index) : m_ID(index) {}
    ~CObjectTW();
    CObjectTW(const CObjectTW&) = delete;
    CObjectTW& operator=(const CObjectTW&) = delete;

    void SetName(const char* name);                // copies; empty or null leaves no name

    // Appends to the own list and to the recursive lists of this type and every ancestor.
    void AddInstance(CInstance* instance);
    // Removes from those lists; 1 when the own list held the instance, else 0.
    int RemoveInstance(CInstance* instance);
    // Whether the index is the parent or a farther ancestor (not the type itself).
    bool IsDecendentOf(int32_t index) const;

    // Reads an object record; false (nothing reported) when it does not fit in the file.
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base, uint32_t size, int version);
    CEvent* GetEventDirect(int32_t type, int32_t number);   // only when defined here
    CEvent* GetEventRecursive(int32_t type, int32_t number);
    bool HasEventRecursive(int32_t type, int32_t number);   // the type must lie in 0..14
    void CopyParentEvents();
    void ExpandCollisionEvents();
    void AddEventForChildrenRecursively(CEvent* event, CObjectTW* target, int32_t type);
    void ClearParentEvents();                      // drops the inherited and expanded entries
    void SetInCollisionRecursive();
};

extern Hash<CObjectTW>* g_ObjectHash;             // object index -> type; null before Object_Init
extern int32_t g_ObjectNumber;                    // indices handed out
extern int32_t Current_Object;                    // object type (or time line) whose code runs; negative: none

extern int32_t g_DummyObjectIndex;                // the internal object
extern bool g_AnyManagedObject;
// Loads every object of the OBJT chunk, links parents (refusing a cyclic chain), copies
// inherited events down, expands collision events and adds the internal object. False
// (reported, naming the chunk and the object) for a damaged chunk; the table is then
// left empty.
bool Object_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool Object_Prepare();
int32_t Object_Find(const char* name);            // first in table order; -1
// Appends every type but the internal ones ("__QFInternalObject__..."), in table order.
void Object_List(std::vector<int32_t>& indices);
void Object_Delete(int32_t index);

// Per-event object lists: for each type with lists and each number up to the type's
// limit, the objects (ascending) that have the event with code (alarms: any).
constexpr int32_t EVENT_LIST_NUMBERS = 256;
extern int32_t obj_numb_event[15][EVENT_LIST_NUMBERS];
struct SObjectEventList {
    int32_t capacity;
    int32_t* objects;                             // memory manager block
};
extern SObjectEventList obj_has_event[15][EVENT_LIST_NUMBERS];
// Colliding object pairs: key (max << 32) | min.
extern CHashMap<uint64_t, uint8_t, 3>* g_col_pairs;
void Create_Object_Lists();
void CreateList(int32_t type, int32_t limit);
void CreateColPairs();
void FINALIZE_Object_Lists();
void Object_Init();                               // an empty table (an old one is finalised)
int32_t Object_Add();                             // new type "__QFInternalObject__<n>" at index g_ObjectNumber; makes the table when missing
bool Object_Exists(int32_t index);
const char* Object_Name(int32_t index);           // "<undefined>" when no such object type
// Deletes every type and the table; live instances forget their types.
void FINALIZE_Object_Main();
