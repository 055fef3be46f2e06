// Rooms as the runner keeps them: the room record (core/room.h) and the running room
// there, the room order and room names here; and the game-wide state shown beside a
// room (score, lives, health, cursor).
//
// The room table is loaded from the ROOM chunk: settings, views, stored instances and
// creation order per room, with names, lookups and the room order; rooms are added,
// duplicated and assigned. A room keeps its instance lists consistent: new and stored
// instances, the batch removal of marked ones, activation changes.
// Entering and leaving rooms is run_main.h. Room transitions are off: a room change
// keeps no transition kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/layer_elements.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/rvalue.h"

const char* Room_Name(int32_t index);             // "<undefined>" when no such room
int32_t Room_Find(const char* name);              // lowest index with that name, -1
int32_t Room_Find(const CRoom* room);             // the slot holding that very room, -1
int32_t CountRooms();
void Room_List(std::vector<int32_t>& indices);
extern bool g_DoneFirstRoomCreation;              // the first room has been entered once
bool isFirstRoom(const CRoom* room);              // the first room of the order, or a copy sharing its record
void InheritCollisionMark(CInstance* instance);   // the type takes an ancestor's collision mark
int32_t Room_Next(int32_t index);                 // -1 with fewer than two rooms in the order
int32_t Room_Previous(int32_t index);
int32_t Room_Add();                               // "__newroom%d"
int32_t Room_Duplicate(int32_t index);            // the copy's index, -1 without such a room
bool Room_Assign(int32_t dest, int32_t source);   // false unless both rooms exist
bool Room_Prepare();
void Room_Free();
void FINALIZE_Room_Main();

// The game's room order: room indices in the order the game runs them. Not owned here.
extern const int32_t* g_pRoomOrder;
extern int32_t g_RoomOrderCount;
// Instance and tile ids are handed out above these (from the header).
extern int32_t room_maxid;
extern int32_t room_maxtileid;
int32_t Room_Get_maxid();
void Room_Set_maxid(int32_t id);
int32_t Room_Get_maxtileid();
void Room_Set_maxtileid(int32_t id);
void Room_Init();
// The ROOM chunk into the room table; false (reported, naming the room) for a damaged
// chunk, with the table left empty.
bool Room_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Takes the header's room order: a count, then the room indices; a count of 0 leaves
// it empty. One that runs past the header is refused (reported, naming the header chunk).
bool Room_LoadOrder(const uint8_t* order, uint32_t length);
int32_t Room_First();                             // first room of the order, -1 when it is empty
int32_t Room_Last();                              // last room of the order, -1 when it is empty

// Requests a change to the room at the end of the current step; a room that does not
// exist is reported and ends the run; nothing once the game is ending.
// Transitions are off: the kind is not kept.
void Command_GotoRoom(int32_t room, int32_t transitionKind);

// Fills UI layers' hooks into the runner (ui_layer_instances.cpp); this file's start-up does.
void UILayerRunner_FillHooks();

// ---------------------------------------------------------------- game-wide state

extern int32_t Transition_Kind;                   // transition of the next room change; transitions are off: 0
extern int32_t Score;
extern int32_t Lives;
extern double Health;
extern bool Score_ShowCaption;                    // draw the score in the caption
extern bool Score_ShowCaptionSet;                 // the game set Score_ShowCaption itself
extern bool Lives_ShowCaption;
extern bool Health_ShowCaption;
extern RefString* Score_Caption;                  // one reference held; null: empty text
extern RefString* Lives_Caption;
extern RefString* Health_Caption;
extern char* Default_Caption;                     // the window caption without a room (QFStrDup); null: empty
extern int32_t Cursor_Sprite;                     // sprite drawn as the mouse cursor, -1 none
