// What the header and options chunks leave. TODO: set by their loaders.
#include "runner/game_header.h"

char* g_pGameProjectName = nullptr;
const char* g_pGameDisplayName = "Made with Tarnwick";
int32_t g_GameID = 0;
uint32_t g_GameHeaderFlags = GAME_HEADER_NO_DEBUG;
bool g_Collision_Compatibility_Mode = false;
