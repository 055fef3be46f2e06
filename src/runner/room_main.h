// Rooms as the rest of the runtime sees them: the running room with its instance
// lists and physics world, the pending room change and room names.
//
// Not done yet: the room table, views, layers, stored instances and entering and
// leaving rooms come with the game data loader and the game runtime. A CRoom holds
// only its size, its two instance lists and its physics world.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t ROOM_NONE = -1;                 // New_Room: no change pending
constexpr int32_t ROOM_ABORT = -400;              // New_Room: the run ends at the step's room-change check

class CInstance;
class CPhysicsWorld;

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
    CInstanceList m_Active;                       // in the room's instance order
    CInstanceList m_Deactive;
    CPhysicsWorld* m_pPhysicsWorld = nullptr;     // owned; null when the room has no physics

    CRoom() = default;
    ~CRoom();                                     // deletes the physics world; instances are the collector's
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Places an existing instance in the room: adds it to the global object set,
    // appends it to the active list and enters its id.
    void AddInstance(CInstance* instance);
    // Removes its id's entry, disconnects it from the pending sets, the collision
    // tree and its object type's lists, with release gives it back to the
    // collector, and unlinks it from its list (the deactivated one when its flag
    // 0x80000 says it lives there). With mustBeListed nothing happens unless the
    // instance is in that list. Not done yet: removal from layers.
    void DeleteInstance(CInstance* instance, bool release, bool removeFromLayers, bool mustBeListed);
};

extern CRoom* Run_Room;                           // the room running now; null until the first room starts
extern int32_t Current_Room;                      // index of the room running now
// The pending room change. Atomic: an error on another thread ends the game through it.
extern std::atomic<int32_t> New_Room;

const char* Room_Name(int32_t index);             // "<undefined>" when no such room
