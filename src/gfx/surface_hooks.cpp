// Drawing's table of the GL device, empty until the surfaces fill it.
#include "gfx/surface_hooks.h"

#include "core/hook_missing.h"

SurfaceHooks g_SurfaceHooks = {nullptr};

void SurfaceHookMissing(const char* entry) { HookMissing("SurfaceHooks", entry, "the surfaces"); }
