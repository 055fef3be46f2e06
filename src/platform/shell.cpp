// The application shell. TODO: the SDL shell and its start-up state machine come
// with the platform layer; Terminate will stop the audio once it exists.
#include "platform/shell.h"

void Terminate() {}
