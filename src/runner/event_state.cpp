// Event dispatch state. TODO: the event names and the event code of object types
// come with the event tables of the game runtime; until then every event is
// unknown and running one only tells the observer.
#include "runner/event_state.h"

#include "core/instance.h"
#include "runner/room_main.h"

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Action_Index = 0;

namespace {

PerformEventObserver s_observer = nullptr;

}  // namespace

const char* Get_Event_Name(int32_t, int32_t) { return "<Unknown Event>"; }

void SetPerformEventObserver(PerformEventObserver observer) { s_observer = observer; }

void Perform_Event_All(int32_t type, int32_t number)
{
    if (Run_Room == nullptr) return;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
        // The event may take the instance out of the list.
        CInstance* next = inst->m_pNext;
        if ((inst->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_DEACTIVATED)) == 0 && s_observer != nullptr)
            s_observer(inst, type, number);
        inst = next;
    }
}
