// Compiling one GLSL stage and making programs current: what the platform's splash
// needs of the shader manager (shader_manager.h holds the rest).
#pragma once

#include <string>

// Compiles one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) of the source; the
// shader's name, or 0 with the compiler's log in *log (when log is given).
unsigned LoadShader(unsigned stage, const char* source, std::string* log);
// Makes the program current unless it already is.
void BindShader(unsigned program);
// Forgets the program made current last (a context was made or lost).
void ResetBoundShader();
