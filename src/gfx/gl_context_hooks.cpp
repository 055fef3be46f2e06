// The GL device's table of the shell's window, empty until the shell fills it.
#include "gfx/gl_context_hooks.h"

#include <cstdlib>

#include "core/console.h"

GLContextHooks g_GLContextHooks = {nullptr, nullptr};

void GLContextHookMissing(const char* entry)
{
    dbg_csol->Output("GLContextHooks.%s is empty: the shell's window fills it as the program starts, so the shell "
                     "is not linked\n",
                     entry);
    std::abort();
}
