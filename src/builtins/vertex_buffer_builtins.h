// The script vertex-buffer built-ins, and the buffer area's three rows that read
// vertex buffers into binary buffers.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;
struct Buffer_Vertex;

// Registers the vertex-buffer rows (their validating writers and submits).
void InitBufferVertexFunctions();
// Puts the validating or the fast writers, submits and freeze in place.
void Setup_VertexBufferFunctions(bool validate);

// The validating writers' common entry: sets the result to 0 and checks the argument
// count, the buffer (present, not frozen) and that writing has begun; at the start of
// a vertex it makes room for one more. The buffer being written, or null after the
// report.
Buffer_Vertex* Init_Vertex_Write(RValue& result, int argc, RValue* args, int expected);

void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Copy_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Compiled code's direct entries. Begin and end make vertex_begin's and vertex_end's
// checks, with their messages. The writers check nothing but the slot (an index
// outside the table does nothing) and write like the fast writers: each element in
// the format's declared order, the values in the element's bytes.
void QFTWS_vertex_begin(int buffer, int format);
void QFTWS_vertex_end(int buffer);
void QFTWS_vertex_position(int buffer, float x, float y);
void QFTWS_vertex_position_3d(int buffer, float x, float y, float z);
void QFTWS_vertex_colour(int buffer, uint32_t colour, float alpha);   // colour 0xBBGGRR, alpha 0 to 1
void QFTWS_vertex_argb(int buffer, uint32_t argb);
void QFTWS_vertex_texcoord(int buffer, float u, float v);
void QFTWS_vertex_normal(int buffer, float x, float y, float z);
void QFTWS_vertex_float1(int buffer, float a);
void QFTWS_vertex_float2(int buffer, float a, float b);
void QFTWS_vertex_float3(int buffer, float a, float b, float c);
void QFTWS_vertex_float4(int buffer, float a, float b, float c, float d);
void QFTWS_vertex_ubyte4(int buffer, int32_t x, int32_t y, int32_t z, int32_t w);
