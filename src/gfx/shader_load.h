// Compiling GLSL stages and making programs current, as the device's shader code
// and the platform's splash use them.
// Not done yet: the device's shader table; BindShader only skips re-binding the
// program made current last.
#pragma once

#include <string>

// Compiles one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) of the source; the
// shader's name, or 0 with the compiler's log in *log.
unsigned LoadShader(unsigned stage, const char* source, std::string* log);
// Makes the program current unless it already is.
void BindShader(unsigned program);
// Forgets the program made current last (a context was made or lost).
void ResetBoundShader();
