// Object types (CObjectTW) and the object table g_ObjectHash, as instances and
// variable access use them: flags, sprite, mask, depth, parent, physics settings,
// and the lists of live instances of each type.
//
// Not done yet: the OBJT chunk loader, events, parent linking and the event lists
// come with the game runtime; until then object types are made with Object_Add.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"
#include "core/hash_table.h"
#include "core/linked_list.h"

class CInstance;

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
};

extern Hash<CObjectTW>* g_ObjectHash;             // object index -> type; null before Object_Init
extern int32_t g_ObjectNumber;                    // indices handed out
extern int32_t Current_Object;                    // object type (or time line) whose code runs; negative: none

// The OBJT chunk as the walk met it. TODO: the object loader reads it into the table;
// until then it is only recorded.
extern GameDataChunk g_ObjectChunk;
bool Object_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void Object_Init();                               // an empty table (an old one is finalised)
int32_t Object_Add();                             // new type "__QFInternalObject__<n>" at index g_ObjectNumber; makes the table when missing
bool Object_Exists(int32_t index);
const char* Object_Name(int32_t index);           // "<undefined>" when no such object type
// Deletes every type and the table; live instances forget their types.
void FINALIZE_Object_Main();
