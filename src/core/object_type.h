// Object types as every library sees them: CObjectTW (flags, sprite, mask, depth,
// parent and children, physics settings, the event map, the lists of live instances
// of each type) and the object table g_ObjectHash; the per-event object lists and the
// colliding-pair set. The runner loads the table and builds the lists
// (runner/object_main.h), and defines the members that read and inherit events.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/hash_table.h"
#include "core/instance.h"
#include "core/linked_list.h"
#include "core/run_state.h"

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
    // Event key (EventKey) to event: own ones and inherited ones (the ancestor's very
    // record). The object frees neither.
    CHashMap<uint64_t, CEvent*, 3> m_Events;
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

    // No name, no parent, empty instance lists and event map (capacity kept), visible
    // and collision-enabled, no sprite, mask or parent index, depth 0. The events stay
    // alive: inherited entries elsewhere point at them.
    void Clear();
    void SetName(const char* name);                // copies; empty or null leaves no name
    void SetNameRef(char* name);                   // takes the memory manager block as it is
    void ClearInstanceInfo();                      // empties both instance lists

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
extern int32_t g_DummyObjectIndex;                // the internal object
extern bool g_AnyManagedObject;
bool Object_Exists(int32_t index);
// The most steps a walk up parent links takes: a longer chain loops.
int32_t LongestParentChain();
const char* Object_Name(int32_t index);           // "<undefined>" when no such object type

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

// Takes the creation counter for a stage and advances it: instances created during
// the stage carry a larger value.
inline int64_t TakeCreateCounter() { return CInstance::ms_CurrentCreateCounter++; }

// Calls f(instance) for every instance of every object in the list of event
// (type, number), object by object in list order, each object's own instances in
// order (the successor read first), leaving out skipped instances and those created
// after stamp.
template <typename F>
void ForEachInstanceWithEvent(int32_t type, int32_t number, int64_t stamp, F&& f)
{
    if (type < 0 || type > MAX_EVENT_TYPE || number < 0 || number >= EVENT_LIST_NUMBERS) return;
    const int32_t count = obj_numb_event[type][number];
    for (int32_t i = 0; i < count; ++i) {
        CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(obj_has_event[type][number].objects[i])
                                                    : nullptr;
        if (object == nullptr) continue;
        for (auto* node = object->m_Instances.m_pFirst; node != nullptr;) {
            auto* next = node->m_pNext;
            CInstance* instance = node->m_pObj;
            if ((instance->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0 && instance->m_CreateCounter <= stamp)
                f(instance);
            node = next;
        }
    }
}
