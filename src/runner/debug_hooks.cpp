// The debug library's table of the main loop, empty until the debug library fills it.
#include "runner/debug_hooks.h"

#include <cstdlib>

#include "core/console.h"

DebugHooks g_DebugHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void DebugHookMissing(const char* entry)
{
    dbg_csol->Output("DebugHooks.%s is empty: the debug library fills it as the program starts, so it is not linked\n",
                     entry);
    std::abort();
}
