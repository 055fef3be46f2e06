// What the header and options chunks leave. TODO: set by their loaders.
#include "runner/game_header.h"

char* g_pGameProjectName = nullptr;
bool g_Collision_Compatibility_Mode = false;
