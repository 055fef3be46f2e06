// The socket layer's table of the debugger link, empty until the link fills it.
#include "net/debugger_connection_hooks.h"

#include "core/hook_missing.h"

DebuggerConnectionHooks g_DebuggerConnectionHooks = {nullptr, nullptr, nullptr, nullptr, nullptr};

void DebuggerConnectionHookMissing(const char* entry)
{
    HookMissing("DebuggerConnectionHooks", entry, "the debugger link");
}
