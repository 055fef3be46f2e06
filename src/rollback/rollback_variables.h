// Rollback multiplayer as the rest of the runtime sees it: the session's frame
// counters and the last event, read by scripts through built-in variables.
//
// The confirmed frame is the runner's own copy (runner/game_step.h), which the
// session sets as it confirms frames: -1 while there is none.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

namespace Rollback {

extern int64_t current_frame;                     // the frame being simulated
extern int64_t event_id;                          // the last event's id
extern RValue event_param;                        // the last event's parameters: an object value, null before any

// Registers the read-only built-ins rollback_current_frame, rollback_confirmed_frame,
// rollback_event_id, rollback_event_param, rollback_game_running and rollback_api_server.
void InitMultiplayerVariables();

}  // namespace Rollback
