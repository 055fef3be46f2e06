// What scripts ask of instances and rooms: creating (plain, at a depth), destroying
// and changing instances, and requesting room changes, the end of the game or a
// restart. Room changes are only requested here; the game step carries them out.
//
// Relies on room_main.h, run_main.h and the collision queries.
#pragma once

#include <cstdint>

class CInstance;
class QFObjectBase;

// Each create runs the pre-create event, gives the instance the struct's variables
// (none when null), marks it created and runs its create event; the new instance, or
// null. An owner is the sequence instance that made it (null: none).
CInstance* Command_Create(int32_t object, float x, float y);
CInstance* Command_Create_Depth(int32_t object, float x, float y, int32_t depth, QFObjectBase* owner = nullptr,
                                QFObjectBase* vars = nullptr);
// On the current room's layer with that id or name; null (reported) when there is none.
// A pending room change withholds the pre-create event and with it the variables and
// the create event.
CInstance* Command_Create_Layer(int32_t object, float x, float y, int32_t layerId, QFObjectBase* owner,
                                QFObjectBase* vars);
CInstance* Command_Create_Layer(int32_t object, float x, float y, const char* layerName, QFObjectBase* owner,
                                QFObjectBase* vars);
// Copies the struct's variables onto the destination; a method bound to the struct
// is bound to the destination in both.
void ShallowCopyVars(QFObjectBase* destination, QFObjectBase* source);
void Command_SetSprite(CInstance* instance, int32_t sprite);
// Position rounded (halves to even) to the cells; a cell of 0 or less leaves that axis.
void Command_Snap(CInstance* instance, float w, float h);
// Round the room's edges in the direction of motion, by the sprite's scaled size.
void Command_Wrap(CInstance* instance, bool horizontal, bool vertical);
void Command_MoveTowards(CInstance* instance, float x, float y, float speed);
// The window's contents as a PNG file.
void Command_ScreenShot(const char* fileName);
void Command_Destroy(CInstance* instance);
void Command_Change(CInstance* instance, int32_t object, bool performEvents);
// Destroys, or changes, every active instance whose precise shape holds the point.
void Command_DestroyAt(float x, float y);
void Command_ChangeAt(float x, float y, int32_t object, bool performEvents);
// Whether the instance moved to (x, y) is free: of every instance when all is set,
// else of solid ones.
bool Contact_TestFree(CInstance* instance, float x, float y, bool all);
// The same test for a bounce's positions.
bool Bounce_Test(CInstance* instance, float x, float y, bool all);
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
