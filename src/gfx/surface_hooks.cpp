// Drawing's table of the GL device, empty until the surfaces fill it.
#include "gfx/surface_hooks.h"

#include <cstdlib>

#include "core/console.h"

SurfaceHooks g_SurfaceHooks = {nullptr};

void SurfaceHookMissing(const char* entry)
{
    dbg_csol->Output("SurfaceHooks.%s is empty: the surfaces fill it as the program starts, so drawing is not linked\n",
                     entry);
    std::abort();
}
