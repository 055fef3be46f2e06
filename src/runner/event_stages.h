// The event stages of a game step that belong to the event machinery: alarms, the
// three step events, the "other" events tested every step (outside room, boundary,
// views), the asynchronous stage (queued method calls and completed request
// records), time lines and time sources. The step (game_step.h) fixes their order.
//
// Relies on event dispatch (event_state.h), the per-event object lists
// (object_main.h), the request records (data/http_requests.h) and the time
// sources. The view events test against each view's camera rectangle.
#pragma once

#include <cstdint>

#include "core/instance.h"
#include "runner/event_state.h"
#include "runner/object_main.h"

struct RValue;
struct HTTP_REQ_CONTEXT;

// Takes the creation counter for a stage and advances it: instances created during
// the stage carry a larger value.
inline int64_t TakeCreateCounter() { return CInstance::ms_CurrentCreateCounter++; }

// Calls f(instance) for every instance of every object in the list of event
// (type, number), object by object in list order, each object's own instances in
// order (the successor read first), leaving out skipped instances and those created
// after stamp.
template <typename F>
void ForEachInstanceWithEvent(int32_t type, int32_t number, int64_t stamp, F&& f)
{
    if (type < 0 || type > MAX_EVENT_TYPE || number < 0 || number >= EVENT_LIST_NUMBERS) return;
    const int32_t count = obj_numb_event[type][number];
    for (int32_t i = 0; i < count; ++i) {
        CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(obj_has_event[type][number].objects[i])
                                                    : nullptr;
        if (object == nullptr) continue;
        for (auto* node = object->m_Instances.m_pFirst; node != nullptr;) {
            auto* next = node->m_pNext;
            CInstance* instance = node->m_pObj;
            if ((instance->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0 && instance->m_CreateCounter <= stamp)
                f(instance);
            node = next;
        }
    }
}

void HandleAlarm();
void HandleStep(int32_t number);                  // 0 step, 1 begin step, 2 end step
void HandleOther();
void HandleAsyncEvents();
void HandleWebEvent(int32_t number);              // asynchronous event (7, number) on sequences and instances
void HandleTimeLine();
void HandleTimeSources();

// Queues a call of the method for the next asynchronous stage; text, when given, is
// parsed as JSON into the call's one argument and then freed (QFStrDup block).
void AddAsyncMethod(const RValue* method, char* text);
// Calls queued and not yet made.
int32_t AsyncMethodCount();
// Builds a request's progress map ("id", "status" 1, "url", "contentLength",
// "sizeDownloaded"), stores its id and answers 62.
int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
