// Drawing state other subsystems read, and the small helpers they share.
//
// Not done yet: drawing itself; only the state exists.
#pragma once

extern float GR_Depth;   // the current drawing depth

// Wraps value into 0..limit (limit excluded) as a float modulus. A value already
// in range, or a limit that is not positive, comes back unchanged.
float fwrap(float value, float limit);

// The drawing module's start-up state. Not done yet: drawing; nothing to set.
void INITIALIZE_Graphics_Draw();
