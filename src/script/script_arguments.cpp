/*
 * Shared state of the running script call, initially without arguments.
 */
#include "script/script_arguments.h"

RValue* Argument = nullptr;
int32_t g_ArgumentCount = 0;
bool Argument_Relative = false;
