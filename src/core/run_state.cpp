// The running game's state, and the tables of what the libraries below the runner ask
// of it, empty until the runner fills them.
#include "core/run_state.h"

#include <cstdlib>

#include "core/console.h"

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Action_Index = 0;
int32_t Current_Object = -1;
int32_t Current_View = 0;
int32_t Fps = 0;
double Fps_Real = 0.0;
double g_TWS_DeltaTime = 0.0;

EventHooks g_EventHooks = {nullptr, nullptr};
InstanceCommandHooks g_InstanceCommandHooks = {nullptr, nullptr, nullptr, nullptr};
CollisionQueryHooks g_CollisionQueryHooks = {nullptr, nullptr, nullptr};

void RunStateHookMissing(const char* what)
{
    dbg_csol->Output("%s is empty: the runner fills it as the program starts, so the runner is not linked\n", what);
    std::abort();
}
