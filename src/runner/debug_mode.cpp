// g_DebugMode and SetDebugMode; see debug_mode.h.
#include "runner/debug_mode.h"

#include "builtins/vertex_buffer_builtins.h"
#include "data/ds_tables.h"

bool g_DebugMode = true;

void SetDebugMode(bool debug)
{
    g_DebugMode = debug;
    Setup_SetupDataStructureFunctions(debug);
    Setup_VertexBufferFunctions(debug);
}
