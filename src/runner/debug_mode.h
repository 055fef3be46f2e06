// The runtime's debug switch: guarded or unguarded forms of the grid cell built-ins
// and the vertex-buffer writers, and the grid's mixed-kind warnings; and the memory
// manager's error hook.
#pragma once

#include "core/debug_flag.h"                      // g_DebugMode

// Stores the flag and switches the built-ins between their guarded and unguarded forms.
void SetDebugMode(bool debug);

// The memory manager's error hook (installed by Init): the text goes through the
// runtime's error report.
void MMErrorHandler(const char* text, bool recoverable);
