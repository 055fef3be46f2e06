// Compiling one GLSL stage and making programs current: what the platform's splash
// needs of the shader manager (shader_manager.h holds the rest).
#pragma once

#include <cstdint>
#include <string>

extern int32_t g_currentNativeShaderID;            // the program made current last; -1 none

// Compiles one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) of the source; the
// shader's name, or 0 with the compiler's log in *log (when log is given).
unsigned LoadShader(unsigned stage, const char* source, std::string* log);
// Makes the program current unless it already is: every batch's draw asks, and it
// nearly always is.
void UseProgram(unsigned program);
inline void BindShader(unsigned program)
{
    if (int32_t(program) != g_currentNativeShaderID) UseProgram(program);
}
// Forgets the program made current last (a context was made or lost).
void ResetBoundShader();
