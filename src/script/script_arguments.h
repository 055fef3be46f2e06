// The arguments of the script call being run. The interpreter and Script_Perform set
// them for the length of a call and put the caller's back afterwards; the argument
// built-in variables read and write them.
#pragma once

#include <cstdint>

struct RValue;

extern RValue* Argument;                          // g_ArgumentCount values; null when none
extern int32_t g_ArgumentCount;
extern bool Argument_Relative;                    // the relative flag of the current call
