// Events: the event record, the running event's context, the dispatch of an event on
// an instance (with inheritance, the room-change rules and the nesting limit), and the
// display names of events.
//
// Relies on the object table (object_main.h) for event maps, on code entries to run.
#pragma once

#include <cstdint>

class CInstance;
class CCode;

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

// One event of an object, or one moment of a time line.
class CEvent {
public:
    CCode* m_pCode = nullptr;                     // null: the event runs nothing; not owned
    int32_t m_OwnerObjectID = -1;                 // the object that defines the event

    // Reads an action list (u32 count, u32 offsets of action records; the code index
    // is the s32 at byte 32 of the first). False when it lies outside the file.
    bool LoadFromChunk(const uint8_t* actionList, const uint8_t* base, uint32_t size);
    void Execute(CInstance* self, CInstance* other);
    bool Compile() { return true; }
};

extern int32_t Current_Event_Type;                // event type, or one of the three above
extern int32_t Current_Event_Number;              // event number; the moment's step for a time line
extern int32_t Current_Action_Index;              // action within the event, from 0
extern int32_t g_EventNestingDepth;               // event bodies running now

bool Perform_Event(CInstance* self, CInstance* other, int32_t type, int32_t number);
bool Perform_Event_Object(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number,
                          bool forced);
void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number);
// Runs the event on every active instance of the current room; nothing without a room
// or while a room change is pending.
void Perform_Event_All(int32_t type, int32_t number);
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
// The event the object defines or inherits; the defining object's index goes to owner.
CEvent* Find_Event(int32_t object, int32_t type, int32_t number, int32_t* owner);

// Display names (shared buffers: valid until the next call).
const char* Get_Event_Name(int32_t type, int32_t number);
const char* KeyToStr(int32_t key);
const char* MouseToStr(int32_t number);
const char* OtherToStr(int32_t number);
const char* WebToStr(int32_t number);
const char* StepToStr(int32_t number);

// Watches every event Perform_Event_All hands out (tests, the debugger); null: none.
typedef void (*PerformEventObserver)(CInstance* instance, int32_t type, int32_t number);
void SetPerformEventObserver(PerformEventObserver observer);
