// Compiling shader stages through OpenGL (entry points from libepoxy).
#include "gfx/shader_load.h"

#include <epoxy/gl.h>

namespace {
// Holds 0 at the start because a fresh context has no program current, so BindShader skips
// glUseProgram whenever the name asked for matches.
unsigned s_boundProgram = 0;
}

unsigned LoadShader(unsigned stage, const char* source, std::string* log)
{
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // Only a failed compile writes the log: the caller's string keeps its old text on success and
    // when glCreateShader gives 0.
    if (log) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        log->assign(size_t(length > 0 ? length : 0), '\0');
        if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log->data());
    }
    glDeleteShader(shader);
    return 0;
}

void BindShader(unsigned program)
{
    if (program == s_boundProgram) return;
    glUseProgram(program);
    s_boundProgram = program;
}

void ResetBoundShader()
{
    s_boundProgram = 0;
}
