// SetDebugMode; see debug_mode.h.
#include "builtins/debug_mode.h"

#include "builtins/vertex_buffer_builtins.h"
#include "data/ds_tables.h"

// The flag is stored before either setup call, and both get the same value.
void SetDebugMode(bool debug)
{
    g_DebugMode = debug;
    Setup_SetupDataStructureFunctions(debug);
    Setup_VertexBufferFunctions(debug);
}
