// What the running game is doing now, which the runner sets and every library reads:
// the event whose code runs and its object, the view being drawn, the frame rate and
// the last step's time; and the event dispatch that the runner offers the libraries
// below it (EventHooks). Event records, dispatch and event names are the runner's
// (runner/event_state.h).
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;  // Current_Event_Type while a time-line moment runs
constexpr int32_t EVENT_SHADER_COMPILE = -1;       // ... while a shader is compiled
constexpr int32_t EVENT_ROOM_CREATION = -2;        // ... while a room's creation code runs

enum : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEAN_UP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRE_CREATE = 14,
    MAX_EVENT_TYPE = 14,
};
constexpr int32_t EVENT_OTHER_NO_MORE_LIVES = 6;   // other-event numbers the runtime raises itself
constexpr int32_t EVENT_OTHER_NO_MORE_HEALTH = 9;
constexpr int32_t MAX_EVENT_NESTING = 32;          // event bodies running nested at most

// The 64-bit key of an event in an object's event map.
constexpr uint64_t EventKey(int32_t type, int32_t number)
{
    return (uint64_t(uint32_t(type)) << 32) | uint32_t(number);
}

extern int32_t Current_Event_Type;                // event type, or one of the three above
extern int32_t Current_Event_Number;              // event number; the moment's step for a time line
extern int32_t Current_Action_Index;              // action within the event, from 0
extern int32_t Current_Object;                    // object type (or time line) whose code runs; negative: none
extern int32_t Current_View;                      // the view being drawn
extern int32_t Fps;                               // frames counted in the last second
extern double Fps_Real;                           // the room's measured frame rate
extern double g_TWS_DeltaTime;                    // µs between the last two measurements (delta_time)

// Event dispatch, which runner/event_state.cpp fills as the program starts. Unlike the
// other hook tables there is no neutral answer: an event that silently does not run
// would hide a program built without the runner, so an empty entry stops it.
struct EventHooks {
    // Perform_Event: runs the event (inherited ones too) on self; whether one ran.
    bool (*perform)(CInstance* self, CInstance* other, int32_t type, int32_t number);
    // Perform_Event_All: on every active instance of the current room.
    void (*performAll)(int32_t type, int32_t number);
};
extern EventHooks g_EventHooks;

[[noreturn]] void RunStateHookMissing(const char* what);

inline bool EventPerform(CInstance* self, CInstance* other, int32_t type, int32_t number)
{
    if (g_EventHooks.perform == nullptr) RunStateHookMissing("EventHooks.perform");
    return g_EventHooks.perform(self, other, type, number);
}
inline void EventPerformAll(int32_t type, int32_t number)
{
    if (g_EventHooks.performAll == nullptr) RunStateHookMissing("EventHooks.performAll");
    g_EventHooks.performAll(type, number);
}
