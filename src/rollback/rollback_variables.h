// Rollback multiplayer as the rest of the runtime sees it: the session's frame
// counters and the last event, read by scripts through built-in variables.
//
// Not done yet: sessions, frame confirmation and events come with the rollback
// subsystem; until then there is no session and no event.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

namespace Rollback {

extern int64_t current_frame;                     // the frame being simulated
extern int64_t event_id;                          // the last event's id
extern RValue event_param;                        // the last event's parameters (an object value); undefined before any

// Registers the read-only built-ins rollback_current_frame, rollback_confirmed_frame,
// rollback_event_id and rollback_event_param.
void InitMultiplayerVariables();

}  // namespace Rollback
