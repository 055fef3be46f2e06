// Room state. TODO: names from the room table once the game data loader builds it;
// until then no room exists.
#include "runner/room_main.h"

CRoom* Run_Room = nullptr;
int32_t Current_Room = -1;
constinit std::atomic<int32_t> New_Room{ROOM_NONE};

const char* Room_Name(int32_t) { return "<undefined>"; }
