// Surfaces as the rest of the runtime sees them.
// Not done yet: surfaces themselves come with drawing; until the renderer makes
// the application surface its id is -1.
#pragma once

#include <cstdint>

extern int32_t g_ApplicationSurface;              // surface id of the application surface, -1 none

// Frees every surface and its textures. Not done yet: there are no surfaces to free.
void GR_Surface_FreeAll();
