// Rooms as the rest of the runtime sees them: the current room, the pending room
// change and room names. Not built yet: the room table comes with the game data loader.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t ROOM_NONE = -1;                 // New_Room: no change pending
constexpr int32_t ROOM_ABORT = -400;              // New_Room: the run ends at the step's room-change check

class CRoom;

extern CRoom* Run_Room;                           // the room running now; null until the first room starts
extern int32_t Current_Room;                      // index of the room running now
// The pending room change. Atomic: an error on another thread ends the game through it.
extern std::atomic<int32_t> New_Room;

const char* Room_Name(int32_t index);             // "<undefined>" when no such room
