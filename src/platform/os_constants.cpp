// The platform's built-in constants.
#include "platform/os_constants.h"

// TODO: nothing to register yet: the constants and the table that holds them come
// with the platform layer's built-ins.
void InitQuenforFunctionConstants() {}
