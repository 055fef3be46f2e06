// The runtime's debug switch: guarded or unguarded forms of the grid cell built-ins
// and the vertex-buffer writers, and the grid's mixed-kind warnings.
#pragma once

#include "core/debug_flag.h"                      // g_DebugMode

// Stores the flag and switches the built-ins between their guarded and unguarded forms.
void SetDebugMode(bool debug);
