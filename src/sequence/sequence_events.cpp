// Sequence messages: see sequence_events.h. TODO: deliver the messages once sprites
// can be driven by sequences.
#include "sequence/sequence_events.h"

void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}
