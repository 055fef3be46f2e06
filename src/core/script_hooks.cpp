// The script tables' hook table, empty until the script library fills it.
#include "core/script_hooks.h"

constinit ScriptTableHooks g_ScriptTableHooks = {nullptr, nullptr, nullptr, nullptr};
