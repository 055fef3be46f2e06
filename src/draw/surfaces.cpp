#include "draw/surfaces.h"

int32_t g_ApplicationSurface = -1;

void GR_Surface_FreeAll() {}
