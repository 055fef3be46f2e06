// The shader built-ins (selecting a shader, its uniforms and samplers, texture stages
// and texel sizes) and the direct entries compiled scripts call.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

constexpr int32_t REF_SHADER = 0x01000008;        // reference type of shader assets

void InitShaderFunctions();

void F_Shader_Set(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Get_Name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Reset(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Current(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Get_Uniform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Get_Sampler_Index(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Uniform_I(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Uniform_I_Array(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Uniform_F(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Uniform_F_Array(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Uniform_F_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Uniform_Matrix(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Uniform_Matrix_Array(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Is_Compiled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shaders_Are_Supported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Shader_Set_Texture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Texture_Get_Texel_Width(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Texture_Get_Texel_Height(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Stands for a shader built-in a platform lacks: the result is -1.
void F_Dummy_Shader_Func(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Function_Not_Supported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Direct entries: as the built-ins of the same names. The uniform setters take the
// handle and up to four values in args.
void QFTWS_shader_set(int index);
void QFTWS_shader_reset();
int QFTWS_shader_current();                       // the selected index, or -1
void QFTWS_shader_set_uniform_i(int argc, RValue* args);
void QFTWS_shader_set_uniform_f(int argc, RValue* args);
