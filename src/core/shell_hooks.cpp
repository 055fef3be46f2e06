// The shell's hook table, empty until the shell fills it.
#include "core/shell_hooks.h"

ShellHooks g_ShellHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
