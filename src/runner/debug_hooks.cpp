// The debug library's table of the main loop, empty until the debug library fills it.
#include "runner/debug_hooks.h"

#include "core/hook_missing.h"

DebugHooks g_DebugHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void DebugHookMissing(const char* entry) { HookMissing("DebugHooks", entry, "the debug library"); }
