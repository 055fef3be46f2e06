// The platform's built-in constants (operating-system and device identifiers that
// scripts read by name). This platform has none of its own.
#pragma once

// Registers the platform's built-in constants (InitQuenforConstantsM, empty here);
// called by the constants module's initialiser.
void InitQuenforFunctionConstants();
void InitQuenforConstantsM();
