// The display's client libraries keep blocks for the life of the process: the leak
// checker is told to pass them over. Include in one source file of a test program.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libEGL_mesa.so\n";
}
#endif
