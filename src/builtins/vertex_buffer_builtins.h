// The script vertex-buffer built-ins, and the buffer area's three rows that read
// vertex buffers into binary buffers.
#pragma once

#include "core/rvalue.h"

class CInstance;

// Registers the vertex-buffer rows (their validating writers and submits).
void InitBufferVertexFunctions();
// Puts the validating or the fast writers, submits and freeze in place.
void Setup_VertexBufferFunctions(bool validate);

void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Copy_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
