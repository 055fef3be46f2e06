// The platform's built-in constants (operating-system and device identifiers that
// scripts read by name).
//
// Not done yet: registering them. The constants come with the platform layer's
// built-ins, which also decide where a constant is registered.
#pragma once

// Registers the platform's built-in constants; called by the constants module's
// initialiser.
void InitQuenforFunctionConstants();
