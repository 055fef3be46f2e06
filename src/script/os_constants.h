// The platform's built-in constants (operating-system and device identifiers that
// scripts read by name).
//
// Not done yet: registering them. No table of named constants takes them: the only
// lookup by name (script/code_constant.h) knows asset names, and compiled code holds
// the values it uses, so only the debug overlay's value entry would read them.
#pragma once

// Registers the platform's built-in constants; called by the constants module's
// initialiser.
void InitQuenforFunctionConstants();
