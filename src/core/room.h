// Rooms as every library sees them: a room's size, views, instance lists, layers and
// the records of its effect layers and sequence instances; the room running now, the
// pending room change and the room table. Loading rooms, their instances, saved
// records and the rest of CRoom's members are the runner's (runner/room_main.cpp,
// room_save.cpp), which fills the table; the layers' contents are core/layer_elements.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/layer_list.h"
#include "core/tw_assert.h"

class CCode;
class CInstance;
class CLayer;
class CLayerElementBase;
class CLayerInstanceElement;
class CPhysicsWorld;
class IBuffer;

constexpr int32_t ROOM_NONE = -1;                 // New_Room: no change pending
constexpr int32_t ROOM_ABORT = -400;              // New_Room: the run ends at the step's room-change check

constexpr int32_t MAX_VIEWS = 8;

// One of a room's views: the region of the room it shows and the port it shows it in.
struct CViewTW {
    bool m_visible = false;
    float m_viewX = 0.0f;                         // the shown part of the room, room units
    float m_viewY = 0.0f;
    float m_viewW = 640.0f;
    float m_viewH = 480.0f;
    float m_angle = 0.0f;                         // degrees
    int32_t m_portX = 0;                          // where it is shown, window pixels
    int32_t m_portY = 0;
    int32_t m_portW = 640;
    int32_t m_portH = 480;
    int32_t m_hborder = 32;                       // how near the followed object may come to an edge
    int32_t m_vborder = 32;
    int32_t m_hspeed = -1;                        // most the view moves per step to follow, -1 no limit
    int32_t m_vspeed = -1;
    int32_t m_object = -1;                        // followed object or instance, -1 none
    int32_t m_surfaceId = -1;                     // surface drawn into, -1 the application surface
    int32_t m_cameraId = -1;                      // camera, -1 none

    // A saved game's view record: the rectangle truncated, the rest as it is.
    void Serialise(IBuffer* buffer) const;
    void DeSerialise(class SavedStreamReader& in);
};

// An intrusive list of instances through CInstance::m_pNext and m_pPrev.
struct CInstanceList {
    CInstance* m_pFirst = nullptr;
    CInstance* m_pLast = nullptr;
    int32_t m_Count = 0;

    void Append(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    void Unlink(CInstance* instance);             // the instance must be in this list
};

class CRoom {
public:
    int32_t m_width = 640;
    int32_t m_height = 480;
    char* m_caption = nullptr;                    // owned (QFStrDup); null: no caption
    bool m_persistent = false;
    bool m_enableViews = false;
    CViewTW m_Views[MAX_VIEWS];
    CInstanceList m_Active;                       // in the room's instance order
    CInstanceList m_Deactive;
    CPhysicsWorld* m_pPhysicsWorld = nullptr;     // owned; null when the room has no physics
    int32_t m_speed = 30;                         // steps per second
    bool m_clearViewBackground = false;
    bool m_clearDisplay = false;                  // a new room's, as Clear leaves it; the file sets a loaded room's
    CCode* m_pCreationCode = nullptr;             // not owned; null: none
    char* m_creationCodeName = nullptr;           // owned; an empty text when the game's code is compiled
    bool m_physicsEnabled = false;
    int32_t m_gravityX = 0, m_gravityY = 0;       // the file's floats truncated toward zero
    float m_pixelsToMetres = 0.1f;
    const uint8_t* m_pRoomData = nullptr;         // the record in the game data or m_ownedRoomData; null: none
    std::vector<uint8_t*> m_storedInstances;      // 48-byte records in the game data
    std::vector<int32_t> m_creationOrder;         // instance ids
    uint32_t m_layerList = 0;                     // file offsets for the layer builder and the sequence manager
    uint32_t m_sequenceList = 0;

    bool m_ownsRoomData = false;                  // its stored records are its own copies
    std::vector<uint8_t> m_ownedRoomData;         // the record of a room made at run time
    std::vector<uint8_t> m_ownedRecords;          // those copies, 48 bytes each
    std::vector<std::vector<uint8_t>> m_addedRecords;   // records added at run time, 48 bytes each

    // Layers (layers/layer_manager.h keeps them): UI layers first, then room layers,
    // each group by ascending depth; drawn from the tail.
    LayerLinkedList<CLayer> m_Layers{eDelete_UnlinkOnly};
    CHashMap<int32_t, CLayer*, 3> m_LayerLookup;                       // by layer id
    CHashMap<int32_t, CLayerElementBase*, 3> m_LayerElementLookup;     // by element id
    CHashMap<int32_t, CLayerInstanceElement*, 3> m_InstanceElementLookup;   // by instance id
    CLayerElementBase* m_pLastElementLookedUp = nullptr;              // one-entry cache of the element map
    std::vector<int32_t> m_effectLayerIDs;        // layers that carry effects
    std::vector<int32_t> m_seqInstances;          // sequence elements whose instance is built

    // Reads a room record; false (reported, naming the room) when it is damaged.
    bool LoadFromChunk(uint8_t* record, uint8_t* base, uint32_t size, int32_t index);
    // Copies a room's settings, views, physics settings, layers, stored instances (its
    // own copies when it owns its room data, else shared) and, for the first entry of
    // the first room, its creation order; with createInstances (a room being entered)
    // the stored records become instances.
    void Assign(const CRoom* source, bool clearFirst, bool createInstances);

    CRoom() = default;
    // Back to a new room's settings and views (surfaces kept), without stored or live
    // instances, layers, creation order or sequence elements; the collision trees are
    // rebuilt.
    void Clear();
    // With the running room set to this one: the clean-up events of the instances still
    // here, the travelling ones taken out whole, Clear, the physics world freed. The
    // collision trees are rebuilt only when no other room runs.
    ~CRoom();
    // The room takes the world; it must have none: a room is loaded once.
    void SetPhysicsWorld(CPhysicsWorld* world)
    {
        TW_ASSERT(m_pPhysicsWorld == NULL);
        m_pPhysicsWorld = world;
    }
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Places an existing instance (a copy) in the room: adds it to the global object set,
    // appends it to the active list, enters its id, puts it on its layer (by its layer id
    // or its depth; one already on a layer stays there) and enters it in the collision
    // tree. It gets no physics body.
    void AddInstance(CInstance* instance);
    // A new instance of the object with the next id (and, with the second form, that
    // depth), placed as above, its type's collision mark inherited, entered in the
    // collision tree.
    CInstance* AddInstance(float x, float y, int32_t object);
    CInstance* AddInstance(float x, float y, int32_t depth, int32_t object);
    // The same on that layer at its depth; null, making nothing, without a layer.
    CInstance* AddInstance(float x, float y, CLayer* layer, int32_t object);
    // Makes the instances of the stored records whose ids no carried instance holds,
    // with their stored placement and code, each joining the creation order unless the
    // source's file order is used (the first entry of the first room).
    void CreateStoredInstances(const CRoom* source);
    // Removes the marked instances in one batch; more than 250 at once rebuild the
    // collision tree instead of updating it per instance.
    void RemoveMarked(bool upToCurrentFrame);
    // Moves instances between the active and deactivated lists by their flag.
    void UpdateActive();
    // Takes the instance out of the room but keeps it whole (it travels on).
    void RemovePersistentInstance(CInstance* instance, bool fromLayers);
    // Clean-up events of the persistent active instances (the game ends).
    void CleanPersistent();
    // Clean-up events of the instances still here, then takes them off their layers
    // and releases them all (a room copy that is left and not kept).
    void ClearAllInstances(bool cleanUp);
    // Takes every instance of the active (deactivated) list off its layer, out of the id
    // table, the pending sets and its type's lists, and releases it to the collector;
    // with keepUILayerInstances the instances on a UI layer stay in the list.
    void ClearInstances(bool keepUILayerInstances);
    void ClearDeactiveInstances(bool keepUILayerInstances);
    // Appends a stored record at (x, y) of the object with the next id; it runs no
    // code. Before the first room has been made, the first room's new records also
    // join its creation order.
    int32_t AddInstanceToStorage(float x, float y, int32_t object);
    void AddToCreationOrderList(int32_t id, int32_t capacity);   // capacity of the first append; below 1: 256
    // Drops the stored instances: entering the room then makes none of them. Records
    // in the game data stay there; the room's own copies are freed.
    void ClearStorageInstances();
    // Takes it off its layer (when either flag is set), removes its id's entry,
    // disconnects it from the pending sets, the collision tree and its object type's
    // lists, with release gives it back to the collector, and unlinks it from its
    // list (the deactivated one when its flag 0x80000 says it lives there). With
    // mustBeListed nothing happens unless the instance is in that list.
    void DeleteInstance(CInstance* instance, bool release, bool removeFromLayers, bool mustBeListed);
    // Takes an instance destroyed elsewhere out of whichever list holds it and gives it
    // back to the collector. Whatever still names it (its layer element, its id's
    // entry, the pending sets, its type's lists) lets it go too, so nothing keeps its
    // pointer once it is freed; an instance in neither list is left alone.
    void RemoveDeadInstance(CInstance* instance);
    // Removes every active instance of a rollback-managed object (its flag
    // INSTFLAG_MANAGED) from the room, its layer, the id table and the pending sets,
    // and gives it back to the collector; persistent ones too.
    void ClearManagedInstances();
    // Gives a room made at run time an empty room-data record of its own: speed 30,
    // no stored instances.
    void CreateWADStorage();
    // "Dump active list", then a line per active instance, at most 1,000: its address,
    // depth and object name, on the debug console.
    void Debug();

    void SetCaption(const char* caption);        // copies; null leaves no caption
    void SetCreationCodeName(const char* name);  // copies; null leaves none
    // The room's layers in a saved game: a count, then each layer's record. Reading
    // adds the layers; false at the first damaged record (those before it stay).
    void SerialiseLayers(IBuffer* buffer);
    bool DeSerialiseLayers(IBuffer* buffer);
    // The room's record in a saved game: settings, views, layers, then its active and
    // deactivated instances; a physics world is not part of it.
    void Serialise(IBuffer* buffer);
    // Reads a record into a new room; its instances join the global object set and
    // its lists and go onto its layers, and with registerInstances (the room that
    // runs) into the id table and their object types' lists. False at damaged data.
    bool DeSerialise(IBuffer* buffer, bool registerInstances);
    // Reads a record past and changes nothing; false, with the reason in why, on
    // damage (short data, an instance of an unknown object). The instances' ids are
    // appended to ids, so that the caller can refuse an id held twice.
    static bool CheckSerialised(IBuffer* buffer, std::vector<int32_t>* ids, char* why, size_t whySize);
    void AddEffectLayerID(int32_t id);            // once
    void RemoveEffectLayerID(int32_t id);         // the last entry takes its place
    void ClearEffectLayerIDs() { m_effectLayerIDs.clear(); }
    void AddSeqInstance(int32_t elementId);
    void RemoveSeqInstance(int32_t elementId);    // the last entry takes its place
    // Scrolls the room's layers by their speeds and advances their elements' animation
    // (backgrounds, sprites, tilemaps) for one step.
    void UpdateLayers();

private:
    // The steps every creation shares: the global object set, the tail of the active
    // list, the id table.
    void EnlistInstance(CInstance* instance);
    // Clean-up events of the instances still here that are not marked, persistent, on a
    // UI layer or (in the active list) deactivated.
    void RunCleanUpEvents();
    void ClearContents();                          // Clear but for the collision trees
    void ClearCollisions();                        // rebuilds the trees, leaves the all-objects mode
};

extern CRoom* Run_Room;                           // the room running now; null until the first room starts
extern int32_t Current_Room;                      // index of the room running now
// The pending room change. Atomic: an error on another thread ends the game through it.
extern std::atomic<int32_t> New_Room;

// The instances whose depth changed during the step, each once; the step applies
// and empties it.
struct CInstanceChangeDepth {
    CInstance** m_pArray = nullptr;               // memory manager block
    int32_t m_Capacity = 0;                       // doubles when full
    int32_t m_Count = 0;
};
extern CInstanceChangeDepth g_InstanceChangeDepth;

// The room table, by room index; the runner's room loading fills it and owns its rooms.
extern std::vector<CRoom*> g_Rooms;               // null: an empty slot
int32_t Room_Number();                            // slots of the room table
bool Room_Exists(int32_t index);
CRoom* Room_Data(int32_t index);                  // null for an empty slot or out of range
// Slot i holds the running copy of room i while it is current, and keeps it after it
// is left when the room is persistent. The runner's room lifecycle fills it; the layer
// built-ins aim at a kept copy.
extern std::vector<CRoom*> Run_Room_List;
