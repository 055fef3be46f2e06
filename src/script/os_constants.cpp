// The platform's built-in constants.
#include "script/os_constants.h"

// TODO: nothing is registered, since no table of named constants exists to take them
// (see os_constants.h).
void InitQuenforFunctionConstants() {}
