// Readable logs of rollback game states on the debug console: a summary of a state
// (frame, room, instances, input and random state) and its bytes in hex.
#pragma once

class CInstance;

namespace Rollback {

void log_game_state_summary(const unsigned char* state, int size);
// "- <object>, x: <x>, y: <y>"
void log_instance_info(const CInstance* instance);

}  // namespace Rollback
