// Events: the event record, the dispatch of an event on an instance (with inheritance,
// the room-change rules and the nesting limit), and the display names of events. The
// running event's context and the event numbers are the core's (core/run_state.h),
// which this file's start-up gives the dispatch.
//
// Relies on the object table (object_main.h) for event maps, on code entries to run.
#pragma once

#include <cstdint>

#include "core/run_state.h"

class CInstance;
class CCode;

// One event of an object, or one moment of a time line.
class CEvent {
public:
    CCode* m_pCode = nullptr;                     // null: the event runs nothing; not owned
    int32_t m_OwnerObjectID = -1;                 // the object that defines the event

    // Reads an action list (u32 count, u32 offsets of action records; the code index
    // is the s32 at byte 32 of the first). False when it lies outside the file.
    bool LoadFromChunk(const uint8_t* actionList, const uint8_t* base, uint32_t size);
    void Execute(CInstance* self, CInstance* other);
    void Clear() {}                               // the code is not the event's to forget
    bool Compile() { return true; }
};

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
