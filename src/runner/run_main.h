// The room lifecycle of a running game: preparing and starting the game, entering a
// room (a fresh copy of the room resource, or a kept persistent room revived),
// leaving it, the instances that travel between rooms, switching rooms, ending the
// game; and the deferred list changes applied between events.
//
// Relies on room_main.h for rooms and the room table, event_state.h for dispatch.
// Carried instances go back onto a layer of the name they left (by depth when that was
// a dynamic layer). Entering builds the room's camera list; leaving lets the room's
// cloned cameras go unless the room is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "core/room.h"                           // Run_Room_List

class CInstance;
class CRoom;

extern bool g_GameStarted;                        // a room has started

// The instances travelling from the room being left into the next one.
extern std::vector<CInstance*> persinst;
extern std::vector<char*> persinstlayernames;     // owned; null: no layer
extern int32_t persnumb;

extern int32_t Cursor_Subimage;

void Game_Prepare();
void StartGame(bool restart);
void StartRoom(int32_t room, bool gameStart);
void EndRoom(bool gameEnd);
void SwitchRoom(int32_t room);
// Loads the saved game Load_GameName names, with no room change pending and the input cleared.
void LoadGame();
void GeneratePersistentLists(bool carryPersistent);
void AddInstanceToPreserveList(CInstance* instance);
void RestorePersistentInstances();
void Run_EndGame();

// Applies the deferred activation, object-type and depth changes.
void UpdateActiveLists();
void ProcessActivateDeactiveLists();
