// Sequence events: see sequence_events.h. TODO: run the event functions and messages
// once sequence elements exist.
#include "sequence/sequence_events.h"

void PerformInstanceEvents(CRoom*, int, int) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}
