// The runtime's debug switch, read by any library: guarded forms of built-ins and
// extra warnings. Set with the built-ins' forms by SetDebugMode (builtins/debug_mode.h).
#pragma once

extern bool g_DebugMode;                          // true at start-up
