// The event being dispatched, as error reports and the debugger see it, and the
// running of one event on every instance of the room.
// Not built yet: event dispatch and the event name tables; the dispatcher will set
// these globals around every event it runs.
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;  // Current_Event_Type while a time-line moment runs
constexpr int32_t EVENT_SHADER_COMPILE = -1;       // ... while a shader is compiled
constexpr int32_t EVENT_ROOM_CREATION = -2;        // ... while a room's creation code runs

constexpr int32_t EVENT_OTHER = 7;                 // the "other" event type
constexpr int32_t EVENT_OTHER_NO_MORE_LIVES = 6;   // its numbers the game runtime raises itself
constexpr int32_t EVENT_OTHER_NO_MORE_HEALTH = 9;

extern int32_t Current_Event_Type;                // event type, or one of the three above
extern int32_t Current_Event_Number;              // event number; the moment's step for a time line
extern int32_t Current_Action_Index;              // action within the event, from 0

// Display name of an event; never null.
const char* Get_Event_Name(int32_t type, int32_t number);

// Runs the event on every active instance of the current room; nothing without a room.
void Perform_Event_All(int32_t type, int32_t number);

// Until object types carry event code, running an event on an instance calls this
// observer (null: nothing runs). It is how the event's callers are checked.
typedef void (*PerformEventObserver)(CInstance* instance, int32_t type, int32_t number);
void SetPerformEventObserver(PerformEventObserver observer);   // null removes it
