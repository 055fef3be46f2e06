// The shell's table of the runner's start-up and end, empty until the shell fills it.
#include "runner/start_up_hooks.h"

#include <cstdlib>

#include "core/console.h"

StartUpHooks g_StartUpHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void StartUpHookMissing(const char* entry)
{
    dbg_csol->Output("StartUpHooks.%s is empty: the shell fills it as the program starts, so it is not linked\n",
                     entry);
    std::abort();
}
