// Input state. TODO: the input tables come with the platform's input layer; until
// then there is nothing to clear.
#include "platform/io_state.h"

void IO_Clear() {}
