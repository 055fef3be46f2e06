// The shell's table of the runner's start-up and end, empty until the shell fills it.
#include "runner/start_up_hooks.h"

#include "core/hook_missing.h"

StartUpHooks g_StartUpHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void StartUpHookMissing(const char* entry) { HookMissing("StartUpHooks", entry, "the shell"); }
