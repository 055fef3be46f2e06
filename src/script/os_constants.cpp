// The platform's built-in constants.
#include "script/os_constants.h"

// This platform adds no constants of its own.
void InitQuenforConstantsM() {}

void InitQuenforFunctionConstants() { InitQuenforConstantsM(); }
