// The header chunk's kept values. TODO: set by the header loader.
#include "runner/game_header.h"

char* g_pGameProjectName = nullptr;
