// The core's hook table, empty until the libraries above fill it.
#include "core/core_hooks.h"

CoreHooks g_CoreHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
