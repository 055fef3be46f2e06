// Event built-ins: scripts run object events by hand on self, or queue an
// asynchronous event with a map of their own.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventUser(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Direct entries for compiled code; each does what its built-in does.
void QFTWS_event_inherited(CInstance* self, CInstance* other);
void QFTWS_event_perform(CInstance* self, CInstance* other, int32_t type, int32_t number);
// Queues asynchronous event 'number' for the next step's asynchronous stage, with
// async_load = map; the stage destroys the map after the event.
void QFTWS_event_perform_async(CInstance* self, CInstance* other, int32_t number, int32_t map);
void QFTWS_event_user(CInstance* self, CInstance* other, int32_t n);
void QFTWS_event_object(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number);
