// The event being dispatched, as error reports and the debugger see it.
// Not built yet: event dispatch and the event name tables; the dispatcher will set
// these globals around every event it runs.
#pragma once

#include <cstdint>

constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;  // Current_Event_Type while a time-line moment runs
constexpr int32_t EVENT_SHADER_COMPILE = -1;       // ... while a shader is compiled
constexpr int32_t EVENT_ROOM_CREATION = -2;        // ... while a room's creation code runs

extern int32_t Current_Event_Type;                // event type, or one of the three above
extern int32_t Current_Event_Number;              // event number; the moment's step for a time line
extern int32_t Current_Action_Index;              // action within the event, from 0

// Display name of an event; never null.
const char* Get_Event_Name(int32_t type, int32_t number);
