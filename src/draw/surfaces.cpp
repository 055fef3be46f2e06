#include "draw/surfaces.h"

int32_t g_ApplicationSurface = -1;
