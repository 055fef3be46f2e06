// Event dispatch state. TODO: the event names come with the event tables of the
// game runtime; until then every event is unknown.
#include "runner/event_state.h"

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Action_Index = 0;

const char* Get_Event_Name(int32_t, int32_t) { return "<Unknown Event>"; }
