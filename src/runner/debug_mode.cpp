// SetDebugMode and the memory manager's error hook; see debug_mode.h.
#include "runner/debug_mode.h"

#include "builtins/vertex_buffer_builtins.h"
#include "data/ds_tables.h"
#include "script/code_error.h"

void SetDebugMode(bool debug)
{
    g_DebugMode = debug;
    Setup_SetupDataStructureFunctions(debug);
    Setup_VertexBufferFunctions(debug);
}

void MMErrorHandler(const char* text, bool) { QFError("%s", text != nullptr ? text : ""); }
