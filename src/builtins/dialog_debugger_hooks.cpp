// The dialog built-ins' table of the debugger link, empty until the link fills it.
#include "builtins/dialog_debugger_hooks.h"

#include <cstdlib>

#include "core/console.h"

DialogDebuggerHooks g_DialogDebuggerHooks = {nullptr, nullptr, nullptr};

void DialogDebuggerHookMissing(const char* entry)
{
    dbg_csol->Output("DialogDebuggerHooks.%s is empty: the debugger link fills it as the program starts, so the "
                     "debug library is not linked\n",
                     entry);
    std::abort();
}
