/*
 * Defines one plain bool, constant-initialised, so static initialisers in other files already read
 * true.
 */
#include "core/debug_flag.h"

bool g_DebugMode = true;
