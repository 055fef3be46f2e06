// What the running game is doing now, which the runner sets and every library reads:
// the event whose code runs and its object, the view being drawn, the frame rate and
// the last step's time; and what the libraries below the runner ask it to do: run an
// event (EventHooks), make, destroy and draw an instance (InstanceCommandHooks) and
// test a place for collisions (CollisionQueryHooks). Event records, dispatch and event
// names are the runner's (runner/event_state.h).
#pragma once

#include <cstdint>

class CInstance;
class QFObjectBase;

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

// The tables below are filled as the program starts, from a static initialiser in the
// runner's file that defines each entry. Unlike the core's other hook tables they have
// no neutral answer: an event that silently does not run, or an instance never made,
// would hide a program built without the runner, so an empty entry stops it.

// Event dispatch (runner/event_state.cpp).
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

// Instances as scripts make, destroy and draw them (runner/run_command.cpp,
// runner/layer_element_draw.cpp).
struct InstanceCommandHooks {
    // Command_Create_Depth and Command_Create_Layer (a layer by id): the new instance
    // after its create events, or null. owner: the sequence instance that made it.
    CInstance* (*createDepth)(int32_t object, float x, float y, int32_t depth, QFObjectBase* owner,
                              QFObjectBase* vars);
    CInstance* (*createLayer)(int32_t object, float x, float y, int32_t layerId, QFObjectBase* owner,
                              QFObjectBase* vars);
    void (*destroy)(CInstance* instance);         // Command_Destroy
    void (*draw)(CInstance* instance);            // DrawInstance: its draw event, else its sprite
};
extern InstanceCommandHooks g_InstanceCommandHooks;

inline CInstance* InstanceCreateDepth(int32_t object, float x, float y, int32_t depth, QFObjectBase* owner,
                                      QFObjectBase* vars)
{
    if (g_InstanceCommandHooks.createDepth == nullptr) RunStateHookMissing("InstanceCommandHooks.createDepth");
    return g_InstanceCommandHooks.createDepth(object, x, y, depth, owner, vars);
}
inline CInstance* InstanceCreateLayer(int32_t object, float x, float y, int32_t layerId, QFObjectBase* owner,
                                      QFObjectBase* vars)
{
    if (g_InstanceCommandHooks.createLayer == nullptr) RunStateHookMissing("InstanceCommandHooks.createLayer");
    return g_InstanceCommandHooks.createLayer(object, x, y, layerId, owner, vars);
}
inline void InstanceDestroy(CInstance* instance)
{
    if (g_InstanceCommandHooks.destroy == nullptr) RunStateHookMissing("InstanceCommandHooks.destroy");
    g_InstanceCommandHooks.destroy(instance);
}
inline void InstanceDraw(CInstance* instance)
{
    if (g_InstanceCommandHooks.draw == nullptr) RunStateHookMissing("InstanceCommandHooks.draw");
    g_InstanceCommandHooks.draw(instance);
}

// Whether an instance moved to (x, y) collides (runner/collision_queries.cpp).
struct CollisionQueryHooks {
    bool (*meeting)(CInstance* caller, int32_t target, float x, float y);   // Command_IsMeeting
    bool (*empty)(CInstance* caller, float x, float y, int32_t target);     // Command_IsEmpty: meets no instance of target
    bool (*free)(CInstance* caller, float x, float y);                      // Command_IsFree: meets no solid instance
};
extern CollisionQueryHooks g_CollisionQueryHooks;

inline bool CollisionMeeting(CInstance* caller, int32_t target, float x, float y)
{
    if (g_CollisionQueryHooks.meeting == nullptr) RunStateHookMissing("CollisionQueryHooks.meeting");
    return g_CollisionQueryHooks.meeting(caller, target, x, y);
}
inline bool CollisionEmpty(CInstance* caller, float x, float y, int32_t target)
{
    if (g_CollisionQueryHooks.empty == nullptr) RunStateHookMissing("CollisionQueryHooks.empty");
    return g_CollisionQueryHooks.empty(caller, x, y, target);
}
inline bool CollisionFree(CInstance* caller, float x, float y)
{
    if (g_CollisionQueryHooks.free == nullptr) RunStateHookMissing("CollisionQueryHooks.free");
    return g_CollisionQueryHooks.free(caller, x, y);
}
