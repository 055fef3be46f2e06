// The socket layer's table of the debugger link, empty until the link fills it.
#include "net/debugger_connection_hooks.h"

#include <cstdlib>

#include "core/console.h"

DebuggerConnectionHooks g_DebuggerConnectionHooks = {nullptr, nullptr, nullptr, nullptr, nullptr};

void DebuggerConnectionHookMissing(const char* entry)
{
    dbg_csol->Output("DebuggerConnectionHooks.%s is empty: the debugger link fills it as the program starts, so the "
                     "debug library is not linked\n",
                     entry);
    std::abort();
}
