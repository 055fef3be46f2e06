// What scripts ask of instances and rooms: creating (plain, at a depth), destroying
// and changing instances, and requesting room changes, the end of the game or a
// restart. Room changes are only requested here; the game step carries them out.
//
// Relies on room_main.h and run_main.h. Not done yet: creating on a layer (layers
// are not built), the commands at a point, and the motion commands.
#pragma once

#include <cstdint>

class CInstance;

CInstance* Command_Create(int32_t object, float x, float y);
CInstance* Command_Create_Depth(int32_t object, float x, float y, int32_t depth);
void Command_Destroy(CInstance* instance);
void Command_Change(CInstance* instance, int32_t object, bool performEvents);
void Command_PreviousRoom();
void Command_NextRoom();
void Command_CurrentRoom();
void Command_EndGame();
void Command_RestartGame();
