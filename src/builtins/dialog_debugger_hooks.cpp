// The dialog built-ins' table of the debugger link, empty until the link fills it.
#include "builtins/dialog_debugger_hooks.h"

#include "core/hook_missing.h"

DialogDebuggerHooks g_DialogDebuggerHooks = {nullptr, nullptr, nullptr};

void DialogDebuggerHookMissing(const char* entry) { HookMissing("DialogDebuggerHooks", entry, "the debugger link"); }
