/*
 * Lets scripts read the rollback state through getters that fill the caller's RValue at the moment
 * of each read, so nothing is cached here. Frame and event values come from the globals below, the
 * others from the session, the runtime's variables or a parameter. Static initialisation only
 * stores the registration function in a hook; the rows are added when that hook is called.
 */
#include "rollback/rollback_variables.h"

#include <string>

#include "rollback/rollback_runtime.h"
#include "runner/game_step.h"
#include "runner/global_variables.h"
#include "script/variable_builtin.h"

namespace Rollback {

int64_t current_frame = 0;
int64_t event_id = 0;
// The 0.0 clears the payload's bits, so the object kind starts with a null pointer.
RValue event_param = {{0.0}, 0, VALUE_OBJECT};

namespace {

// Overwrites payload, flags and kind, releasing nothing the value held before.
void SetInt64(RValue* value, int64_t v)
{
    value->v64 = v;
    value->flags = 0;
    value->kind = VALUE_INT64;
}

bool GV_RollbackCurrentFrame(CInstance*, int, RValue* value)
{
    SetInt64(value, current_frame);
    return true;
}

bool GV_RollbackConfirmedFrame(CInstance*, int, RValue* value)
{
    // Without a session the answer is -1, which cannot be mistaken for frame 0.
    SetInt64(value, multiplayer != nullptr ? int64_t(multiplayer->get_last_confirmed_frame()) : -1);
    return true;
}

bool GV_RollbackEventId(CInstance*, int, RValue* value)
{
    SetInt64(value, event_id);
    return true;
}

bool GV_RollbackEventParam(CInstance*, int, RValue* value)
{
    COPY_RValue(value, &event_param);
    return true;
}

bool GV_RollbackGameRunning(CInstance*, int, RValue* value)
{
    value->val = multiplayerVars.game_running ? 1.0 : 0.0;
    value->flags = 0;
    value->kind = VALUE_BOOL;
    return true;
}

bool GV_RollbackApiServer(CInstance*, int, RValue* value)
{
    const std::string given = GetParameterByKey("api_env");
    QFCreateString(value, ("https://" + (given.empty() ? api_env : given)).c_str());
    return true;
}

}  // namespace

void InitMultiplayerVariables()
{
    Variable_BuiltIn_Add("rollback_current_frame", GV_RollbackCurrentFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_RollbackConfirmedFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_id", GV_RollbackEventId, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_param", GV_RollbackEventParam, nullptr, false);
    Variable_BuiltIn_Add("rollback_game_running", GV_RollbackGameRunning, nullptr, false);
    Variable_BuiltIn_Add("rollback_api_server", GV_RollbackApiServer, nullptr, false);
}

}  // namespace Rollback

namespace {

// Filled as the program starts, so that the global built-in variables end with the
// rollback rows.
const bool g_rollbackVariableHooksFilled = (g_MultiplayerVariableHooks.addRows = Rollback::InitMultiplayerVariables, true);

}  // namespace
