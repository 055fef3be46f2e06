// The vertex_format_ built-ins: building formats element by element, deleting them
// and reading them back.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

constexpr int32_t REF_VERTEX_FORMAT = 0x08000003; // reference type of vertex formats

void InitVertexFormats();

// Argument i as a vertex format reference (any index: the callers check it exists).
int32_t VertexFormatArg(RValue* args, int i);

void F_VertexFormat_Begin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexFormat_Add_Custom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexFormat_End(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexFormat_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexFormat_Get_Info(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexFormat_Exists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
