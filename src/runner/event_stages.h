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
