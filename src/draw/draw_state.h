// Drawing state other subsystems read.
//
// Not done yet: drawing itself; only the state exists.
#pragma once

extern float GR_Depth;   // the current drawing depth
