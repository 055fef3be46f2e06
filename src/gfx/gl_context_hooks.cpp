// The GL device's table of the shell's window, empty until the shell fills it.
#include "gfx/gl_context_hooks.h"

#include "core/hook_missing.h"

GLContextHooks g_GLContextHooks = {nullptr, nullptr};

void GLContextHookMissing(const char* entry) { HookMissing("GLContextHooks", entry, "the shell's window"); }
