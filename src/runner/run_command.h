// What scripts ask of instances and rooms: creating (plain, at a depth), destroying
// and changing instances, and requesting room changes, the end of the game or a
// restart. Room changes are only requested here; the game step carries them out.
//
// Relies on room_main.h, run_main.h and the collision queries. Not done yet: creating
// on a named layer (no entry point; the layer manager places by depth meanwhile).
#pragma once

#include <cstdint>

class CInstance;

CInstance* Command_Create(int32_t object, float x, float y);
CInstance* Command_Create_Depth(int32_t object, float x, float y, int32_t depth);
void Command_Destroy(CInstance* instance);
void Command_Change(CInstance* instance, int32_t object, bool performEvents);
// Destroys, or changes, every active instance whose precise shape holds the point.
void Command_DestroyAt(float x, float y);
void Command_ChangeAt(float x, float y, int32_t object, bool performEvents);
// Whether the instance moved to (x, y) is free: of every instance when all is set,
// else of solid ones.
bool Contact_TestFree(CInstance* instance, float x, float y, bool all);
// One-pixel steps along the direction (degrees) while the next place is free, from a
// free start; at most the maximum rounded, or 1000 when it is not positive.
void Command_MoveContact(CInstance* instance, float direction, float maximum, bool all);
// One-pixel steps along the direction while the instance is not free.
void Command_MoveOutside(CInstance* instance, float direction, float maximum, bool all);
void Command_Bounce(CInstance* instance, bool advanced, bool all);
void Command_PreviousRoom();
void Command_NextRoom();
void Command_CurrentRoom();
void Command_EndGame();
void Command_RestartGame();
