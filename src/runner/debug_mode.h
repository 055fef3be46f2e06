// The runtime's debug switch: guarded or unguarded forms of the grid cell built-ins
// (and, once they exist, the vertex-buffer writers), and the grid's mixed-kind
// warnings.
//
// Not done yet: the vertex-buffer writers' forms; only the grid built-ins switch.
#pragma once

extern bool g_DebugMode;                          // true at start-up

// Stores the flag and switches the built-ins between their guarded and unguarded forms.
void SetDebugMode(bool debug);
